// The monitor window over a live link: a hub connected to the controller simulator on loopback
// fills the System, Net. and Service pages with the controller's values. The checks are on the
// widget texts; the PNG captures in the build folder's "screens" directory, and one of every
// page by its key in "captures", are for people to look at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "support/controller_sim.h"
#include "ui/form_socket.h"
#include "ui/pages/monitor_page.h"
#include "window_test.h"

namespace tarvel::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;

class FormSocketScreensTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(sim_.start());
    hub::TSocketHub::Options o = WindowHubOptions();
    o.intervals.mainMs = 50;
    o.intervals.phase1Ms = 200;
    o.intervals.phase2Ms = 100;
    MakeGraph(std::move(o));
    // The stage type label reads the installation's configuration.
    ASSERT_TRUE(graph_->InitData().LoadInitData(1).ok());
    MakeForm();
    form_->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    tarvel::testing::PressConnectTo(*graph_, sim_.port());
  }
  QString Label(const char* name) {
    auto* l = form_->findChild<QLabel*>(name);
    EXPECT_NE(l, nullptr) << name;
    return l ? l->text() : QString();
  }
  // Waits (bounded) until the hub's own refresh has written `want` into the label.
  bool WaitForLabel(const char* name, const QString& want) {
    return QTest::qWaitFor([&] { return Label(name) == want; }, kWaitMs);
  }
  // Writes the window as it shows now to screens/<file> and checks the file reads back whole.
  void Capture(const char* file) {
    const fs::path dir = TARVEL_SCREENS_DIR;
    fs::create_directories(dir);
    const QString path = QString::fromStdString((dir / file).string());
    // The layouts take the texts of the last refresh only when their posted requests run.
    QCoreApplication::processEvents();
    const QImage shot = form_->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    const QImage back(path);
    EXPECT_FALSE(back.isNull()) << path.toStdString();
    EXPECT_EQ(back.size(), shot.size());
  }
  // "%d(%d)": the count and the error count.
  static std::pair<long long, long long> Counts(const QString& text) {
    const auto m = QRegularExpression(R"(^(\d+)\((\d+)\)$)").match(text);
    if (!m.hasMatch()) return {-1, -1};
    return {m.captured(1).toLongLong(), m.captured(2).toLongLong()};
  }

  // The window and the graph go in TearDown, before the simulator they are connected to.
  tarvel::testing::ControllerSim sim_{{"--sys-name", "ORVO-SCREENS", "--sys-version", "4.56-走査",
                                       "--protocol", "2.10", "--hard-type", "HARD2",
                                       "--aperture-type", "3", "--detector-type", "1"}};
};

TEST_F(FormSocketScreensTest, PagesShowTheControllersValues) {
  form_->SelectPage("sys");
  ASSERT_TRUE(WaitForLabel("TxtName2", "ORVO-SCREENS")) << Label("TxtName2").toStdString();
  // CP932 on the wire, shown as the text it is.
  EXPECT_EQ(Label("TxtSoft2"), QString::fromUtf8("4.56-走査"));
  EXPECT_EQ(Label("TxtProtocol2"), "2.10");
  EXPECT_EQ(Label("TxtHard2"), "HARD2");
  EXPECT_EQ(Label("TxtApType2"), "3");
  EXPECT_EQ(Label("TxtDetType2"), "CPD");
  EXPECT_EQ(Label("TxtDataInit2"), "True");
  EXPECT_EQ(Label("LblMachinType"), "ORVO");
  EXPECT_EQ(Label("LblStgType2"), QString::fromStdString(graph_->InitData().StageTypeText()));
  // The versions the page's own requests bring back.
  EXPECT_TRUE(WaitForLabel("LblStgVer2", "SIM-STAGE 1.00")) << Label("LblStgVer2").toStdString();
  EXPECT_TRUE(WaitForLabel("LblVacVer2", "SIM-VACUUM READY")) << Label("LblVacVer2").toStdString();
  Capture("sys.png");

  form_->SelectPage("net");
  ASSERT_TRUE(WaitForLabel("TxtNetSts2", "TRUE"));
  EXPECT_EQ(Label("TxtAdrs2"), "127.0.0.1");
  Capture("net.png");

  form_->SelectPage("data");
  // Both directions have carried frames, none of them failed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Counts(Label("TxtSockIn2")).first > 0 && Counts(Label("TxtSockOut2")).first > 0;
      },
      kWaitMs))
      << Label("TxtSockOut2").toStdString() << " / " << Label("TxtSockIn2").toStdString();
  EXPECT_EQ(Counts(Label("TxtSockOut2")).second, 0);
  EXPECT_EQ(Counts(Label("TxtSockIn2")).second, 0);
  EXPECT_EQ(Label("LblSockTst2"), "0");
  Capture("net_data.png");

  // A client asks for cyclic stage reports: the STAGE row (unit 10) counts the request.
  hub_->Link().CycleRequest(10, true);
  form_->SelectPage("service");
  auto* grid = form_->findChild<QTableView*>("GridInfo");
  ASSERT_NE(grid, nullptr);
  const auto cell = [grid](int row, int column) {
    return grid->model()->index(row, column).data().toString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell(9, 1) == "     1"; }, kWaitMs))
      << cell(9, 1).toStdString();
  EXPECT_EQ(cell(9, 0), "STAGE");
  EXPECT_EQ(cell(0, 1), "     0");
  Capture("service.png");
  hub_->Link().CycleRequest(10, false);
}

TEST_F(FormSocketScreensTest, EveryPageIsCapturedByItsKey) {
  // The link phases have run: the pages have the controller's values to show.
  form_->SelectPage("sys");
  ASSERT_TRUE(WaitForLabel("TxtName2", "ORVO-SCREENS"));
  const fs::path dir = TARVEL_CAPTURES_DIR;
  fs::create_directories(dir);
  for (const std::string& key : form_->PageKeys()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(form_->SelectPage(key));
    pages::TMonitorPage* page = form_->Page(key);
    ASSERT_NE(page, nullptr);
    form_->RefreshPages();
    QCoreApplication::processEvents();
    const fs::path file = dir / (key + ".png");
    fs::remove(file);
    ASSERT_TRUE(page->grab().save(QString::fromStdString(file.string())));
    ASSERT_GT(fs::file_size(file), 0u);
    const QImage back(QString::fromStdString(file.string()));
    ASSERT_FALSE(back.isNull());
    EXPECT_FALSE(page->size().isEmpty());
    EXPECT_EQ(back.size(), page->size() * page->devicePixelRatio());
  }
  // A HARD2 system: Beam and Hard2 are shown, Hard3 is not.
  auto* hardware = form_->findChild<QTabWidget*>("PageHardware");
  ASSERT_NE(hardware, nullptr);
  QStringList shown;
  for (int i = 0; i < hardware->count(); ++i) {
    if (hardware->isTabVisible(i)) shown << hardware->tabText(i);
  }
  EXPECT_EQ(shown, (QStringList{"Vacuum", "Optics", "Aperture", "Stage", "Beam", "Scan", "Hard2"}));
}

}  // namespace
}  // namespace tarvel::ui
