// The "Socket Data" page's link diagnostics table: Qt's model tester through every kind of
// refresh, and the model over the production graph's own diagnostics.
#include "ui/pages/link_diagnostics_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <filesystem>

#include "support/headless_graph.h"
#include "support/temp_dir.h"

namespace tarvel::ui::pages {
namespace {

using M = TLinkDiagnosticsModel;
using Snapshot = link::TLinkDiagnostics::TSnapshot;
constexpr std::int64_t kSecond = 1'000'000'000;

QString Cell(const QAbstractItemModel& m, int row, int column) {
  return m.index(row, column).data().toString();
}

Snapshot At(std::int64_t now) {
  Snapshot s;
  s.takenNs = now;
  return s;
}

TEST(LinkDiagnosticsModel, UnitsJoinAsRowsInOrderAndAgesFollowTheSnapshot) {
  M model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  // Nothing yet: the link rows only, and nothing has happened.
  model.Refresh(At(100 * kSecond));
  ASSERT_EQ(model.rowCount(), M::kLinkRows);
  EXPECT_EQ(Cell(model, M::kLinkRow, M::kState), "down");
  EXPECT_EQ(Cell(model, M::kLinkRow, M::kAge), "never");
  EXPECT_EQ(Cell(model, M::kConnectionRow, M::kState), "generation 0");
  EXPECT_EQ(Cell(model, M::kConnectionRow, M::kAge), "never");
  EXPECT_EQ(Cell(model, M::kDispatchRow, M::kState), "no samples");

  // Connected at 90 s; units 3 and 10 reported, 3 before the connection.
  Snapshot s = At(100 * kSecond);
  s.linkUp = true;
  s.generation = 2;
  s.connectedNs = 90 * kSecond;
  s.lastFrameNs = 99 * kSecond;
  s.framesReceived = 12;
  s.units[3] = {2, 80 * kSecond};
  s.units[10] = {10, 99 * kSecond + kSecond / 2};
  s.dispatch.Add(2000);
  s.dispatch.Add(4000);
  model.Refresh(s);
  ASSERT_EQ(model.rowCount(), M::kLinkRows + 2);
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(model.UnitOfRow(M::kLinkRows), 3);
  EXPECT_EQ(model.UnitOfRow(M::kLinkRows + 1), 10);
  EXPECT_EQ(model.UnitOfRow(0), -1);
  EXPECT_EQ(Cell(model, M::kLinkRow, M::kState), "up");
  EXPECT_EQ(Cell(model, M::kLinkRow, M::kFrames), "12");
  EXPECT_EQ(Cell(model, M::kLinkRow, M::kAge), "1.000");
  EXPECT_EQ(Cell(model, M::kConnectionRow, M::kState), "generation 2");
  EXPECT_EQ(Cell(model, M::kConnectionRow, M::kAge), "10.000");
  EXPECT_EQ(Cell(model, M::kDispatchRow, M::kFrames), "2");
  EXPECT_EQ(Cell(model, M::kDispatchRow, M::kState), "mean 3.0 us, max 4.0 us");
  EXPECT_EQ(Cell(model, M::kLinkRows, M::kName), "Unit 3");
  EXPECT_EQ(Cell(model, M::kLinkRows, M::kFrames), "2");
  EXPECT_EQ(Cell(model, M::kLinkRows, M::kAge), "20.000");
  EXPECT_EQ(Cell(model, M::kLinkRows, M::kState), "silent since connect");
  EXPECT_EQ(Cell(model, M::kLinkRows + 1, M::kState), "reporting");
  EXPECT_EQ(Cell(model, M::kLinkRows + 1, M::kAge), "0.500");

  // Unit 5 joins between them; a later snapshot only ages the rest.
  s.takenNs = 105 * kSecond;
  s.units[5] = {1, 104 * kSecond};
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.Refresh(s);
  ASSERT_EQ(model.rowCount(), M::kLinkRows + 3);
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(inserted.last().at(1).toInt(), M::kLinkRows + 1);
  EXPECT_EQ(model.UnitOfRow(M::kLinkRows + 1), 5);
  EXPECT_EQ(Cell(model, M::kLinkRows + 2, M::kAge), "5.500");
  EXPECT_GE(changed.count(), 1);

  // The link went down: every unit row says so.
  s.linkUp = false;
  model.Refresh(s);
  EXPECT_EQ(Cell(model, M::kLinkRows + 1, M::kState), "link down");
  EXPECT_EQ(reset.count(), 0);

  // A snapshot that lost a unit (another source) resets the table rather than guess.
  Snapshot other = At(1);
  other.units[7] = {1, 1};
  model.Refresh(other);
  EXPECT_EQ(reset.count(), 1);
  ASSERT_EQ(model.rowCount(), M::kLinkRows + 1);
  EXPECT_EQ(model.UnitOfRow(M::kLinkRows), 7);
  EXPECT_EQ(model.headerData(M::kAge, Qt::Horizontal).toString(), "Last (s ago)");
}

class LinkDiagnosticsGraph : public tarvel::testing::TempDirTest {};

// The snapshot the page takes from the graph's diagnostics shows the frames the dispatcher saw.
TEST_F(LinkDiagnosticsGraph, TheModelShowsTheGraphsOwnDiagnostics) {
  std::filesystem::create_directories(dir_ / "Data");
  auto graph = tarvel::testing::MakeHeadlessGraph(tarvel::testing::FastHubOptions(),
                                                  (dir_ / "Data").string());
  M model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int i = 0; i < 3; ++i) graph->Dispatcher().Dispatch({12, {29, 1, 2}, {}, {}});
  model.Refresh(graph->Diagnostics().Snapshot());
  ASSERT_EQ(model.rowCount(), M::kLinkRows + 1);
  EXPECT_EQ(model.UnitOfRow(M::kLinkRows), 29);
  EXPECT_EQ(Cell(model, M::kLinkRows, M::kFrames), "3");
  EXPECT_NE(Cell(model, M::kLinkRows, M::kAge), "never");
  EXPECT_EQ(Cell(model, M::kLinkRow, M::kState), "down");
}

}  // namespace
}  // namespace tarvel::ui::pages
