// The Service page: its two table models under Qt's model tester, and the page over a real hub
// (the delivery switch, the client-window labels, the counts), captured to PNG.
#include "ui/pages/service_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <filesystem>

#include "support/headless_graph.h"
#include "support/temp_dir.h"
#include "ui/pages/message_count_model.h"
#include "ui/pages/request_count_model.h"

namespace tarvel::ui::pages {
namespace {

namespace fs = std::filesystem;

// Reads a cell's display text. An out-of-range index gives an invalid QVariant, which turns into
// an empty string, so a blank cell and a missing row both read as "".
QString Cell(const QAbstractItemModel& m, int row, int column) {
  return m.index(row, column).data().toString();
}

// Each tester watches its model from construction, so every Update below is checked for consistent
// row and signal behaviour. Fatal mode stops the test at the first violation.
TEST(ServicePageModels, PassTheModelTesterThroughUpdates) {
  TRequestCountModel requests;
  QAbstractItemModelTester requestTester(&requests,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
  TMessageCountModel messages;
  QAbstractItemModelTester messageTester(&messages,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);

  // The {} zero-fills every count. Row r is unit r + 1, so index 9 is row 9, and rows run 0..19
  // (20 rows, so index 20 is invalid).
  TRequestCountModel::TCounts counts{};
  counts[9] = 12;  // unit 10, the stage
  QSignalSpy changed(&requests, &QAbstractItemModel::dataChanged);
  requests.Update(counts);
  // An identical second Update must emit no dataChanged, which keeps the spy at 1.
  requests.Update(counts);  // nothing new: nothing announced
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Cell(requests, 9, 0), "STAGE");
  // The count is right-aligned to six characters: four spaces and then "12".
  EXPECT_EQ(Cell(requests, 9, 1), "    12");
  EXPECT_EQ(Cell(requests, 15, 0), "");  // unit 16 has no name
  EXPECT_EQ(Cell(requests, 19, 0), "Aperture");
  EXPECT_FALSE(requests.index(20, 0).isValid());

  // Row 0 of the message grid is its header, so count index i shows in row i + 1. With row = id -
  // 1126 (as used below), index 1 is row 2, id 1128.
  TMessageCountModel::TCounts msgCounts{};
  msgCounts[1] = 3;  // 1128
  messages.Update(false, msgCounts);
  EXPECT_EQ(Cell(messages, 0, 0), "Message");
  EXPECT_EQ(Cell(messages, 0, 1), "Count");
  EXPECT_EQ(Cell(messages, 2, 0), "Change Stage");
  EXPECT_EQ(Cell(messages, 19, 0), "Show Alarm");
  // With the first argument false the Count column stays blank. With true, even zero counts read
  // "0".
  EXPECT_EQ(Cell(messages, 2, 1), "") << "nothing is counted while the switch is up";
  messages.Update(true, msgCounts);
  EXPECT_EQ(Cell(messages, 2, 1), "3");
  EXPECT_EQ(Cell(messages, 1, 1), "0");
  msgCounts[1] = 4;
  messages.Update(true, msgCounts);
  EXPECT_EQ(Cell(messages, 2, 1), "4");
}

// The page holds on to the hub of a headless graph rooted in a temp Data directory. Start's status
// is discarded, and the page is built only after it.
class TServicePageTest : public tarvel::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir_ / "Data");
    graph_ =
        tarvel::testing::MakeHeadlessGraph(hub::TSocketHub::Options{}, (dir_ / "Data").string());
    (void)graph_->Start();
    page_ = std::make_unique<TServicePage>(graph_->Hub());
  }
  void TearDown() override {
    // The page is destroyed before the graph whose hub it was built over.
    page_.reset();
    graph_.reset();
    TempDirTest::TearDown();
  }
  template <typename T>
  T* Find(const char* name) {
    // Searches the page's children recursively by objectName. A miss records a failure naming the
    // widget but still returns the null pointer.
    T* w = page_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  std::unique_ptr<app::TProductionGraph> graph_;
  std::unique_ptr<TServicePage> page_;
};

TEST_F(TServicePageTest, ShowsTheHubsClientNotificationState) {
  hub::TSocketHub& hub = graph_->Hub();
  auto* grid = Find<QTableView>("GridMsgCnt");
  QAbstractItemModelTester tester(grid->model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  Find<QPushButton>("BtnMsgCntUp")->click();
  // The click must reach the hub's client state, not just the page.
  ASSERT_TRUE(hub.Clients().MessageCountUp());

  hub.Clients().SetClientWindowTitle("Client Main");
  // Id 1136 lands in grid row 1136 - 1126 = 10, whose count should become 1.
  hub.Link().NotifyDataChanged(1136);
  page_->ShowClients();  // the window calls it on every hub change
  EXPECT_EQ(Find<QLabel>("LblMsgHdl")->text(), "Client Main");
  EXPECT_EQ(Find<QLabel>("LblHdlNo")->text(), "0");  // no such window: handle 0
  EXPECT_EQ(Find<QLabel>("LblMsgErr")->text(), "Message ID: 1136");
  EXPECT_EQ(Cell(*grid->model(), 1136 - 1126, 1), "1");

  // Request unit 10 shows in GridInfo row 9, padded to six characters. It is switched off again
  // after the read.
  hub.Link().CycleRequest(10, true);
  page_->Refresh();
  EXPECT_EQ(Cell(*Find<QTableView>("GridInfo")->model(), 9, 1), "     1");
  hub.Link().CycleRequest(10, false);

  // The fixed size keeps the capture the same from run to run. The output directory comes from the
  // TARVEL_SCREENS_DIR build definition.
  page_->resize(742, 467);
  const fs::path dir = TARVEL_SCREENS_DIR;
  fs::create_directories(dir);
  const QImage shot = page_->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString((dir / "service_page.png").string())));
}

}  // namespace
}  // namespace tarvel::ui::pages
