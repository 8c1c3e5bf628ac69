// The monitor window's pages as the window composes them: every page known by its key (the keys
// `tarvel --page` takes); the hardware sub-pages following
// the system's hard type; the debug-mode edits going through the hub; the common popup menu's
// items by page; and the place of the link diagnostics grid.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <vector>

#include "app/tarvel_options.h"
#include "ui/form_socket.h"
#include "ui/pages/monitor_page.h"
#include "ui/pages/socket_data_page.h"
#include "window_test.h"

namespace tarvel::ui {
namespace {

namespace fs = std::filesystem;

class MonitorPagesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeGraph();
    MakeForm();
  }
  // Captions of the hardware sub-pages shown.
  QStringList ShownHardwarePages() {
    QStringList shown;
    auto* tabs = Find<QTabWidget>("PageHardware");
    for (int i = 0; tabs && i < tabs->count(); ++i) {
      if (tabs->isTabVisible(i)) shown << tabs->tabText(i);
    }
    return shown;
  }
};

TEST_F(MonitorPagesTest, EveryPageComesToTheTopByItsKey) {
  std::vector<std::string> options;
  for (const QString& k : app::TarvelPages()) options.push_back(k.toStdString());
  EXPECT_EQ(form_->PageKeys(), options) << "--page and the window know different pages";

  ShowForm();
  for (const std::string& key : form_->PageKeys()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(form_->SelectPage(key));
    pages::TMonitorPage* page = form_->Page(key);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Key(), key);
    EXPECT_TRUE(page->isVisible()) << "selected but not on top";
  }
  // An unknown key changes nothing.
  ASSERT_TRUE(form_->SelectPage("net"));
  EXPECT_FALSE(form_->SelectPage("nosuchpage"));
  EXPECT_TRUE(form_->Page("net")->isVisible());
}

TEST_F(MonitorPagesTest, HardwarePagesFollowTheHardTypeOnEveryTick) {
  // Shown before anything was received: the hard type is not known yet.
  ShowForm();
  const QStringList hard3 = {"Vacuum", "Optics", "Aperture", "Stage", "Scan", "Hard3"};
  const QStringList hard2 = {"Vacuum", "Optics", "Aperture", "Stage", "Beam", "Scan", "Hard2"};
  EXPECT_EQ(ShownHardwarePages(), hard3);

  // The hard type arrives later: the pages follow at the next tick, without a new showing.
  hub_->Link().SystemInfo().SetHardType("HARD2");
  form_->RefreshPages();
  EXPECT_EQ(ShownHardwarePages(), hard2);
  hub_->Link().SystemInfo().SetHardType("HARD3");
  form_->RefreshPages();
  EXPECT_EQ(ShownHardwarePages(), hard3);
  // Hidden too: the pages are right when it is shown again.
  form_->hide();
  hub_->Link().SystemInfo().SetHardType("HARD2");
  form_->RefreshPages();
  EXPECT_EQ(ShownHardwarePages(), hard2);
}

TEST_F(MonitorPagesTest, DebugClicksEditTheModelOnlyInDebugMode) {
  ShowForm();
  form_->SelectPage("sys");
  auto& sys = hub_->Link().SystemInfo();
  sys.SetHardType("HARD2");
  sys.SetApertureType(3);
  auto* hard = Find<QLabel>("TxtHard2");
  auto* aperture = Find<QLabel>("TxtApType2");

  QTest::mouseClick(hard, Qt::LeftButton);
  QTest::mouseClick(aperture, Qt::LeftButton);
  EXPECT_EQ(sys.SysInformation().SysHardType, "HARD2");
  EXPECT_EQ(sys.SysInformation().SysApertureType, 3);

  hub_->SetDebugMode(true);
  const struct {
    const char* hardBefore;
    const char* hardAfter;
  } hardCases[] = {{"HARD2", "HARD3"}, {"HARD3", "HARD2"}, {"OTHER", "OTHER"}};
  for (const auto& c : hardCases) {
    SCOPED_TRACE(c.hardBefore);
    sys.SetHardType(c.hardBefore);
    QTest::mouseClick(hard, Qt::LeftButton);
    EXPECT_EQ(sys.SysInformation().SysHardType, c.hardAfter);
  }
  for (int expected : {4, 0, 1}) {
    QTest::mouseClick(aperture, Qt::LeftButton);
    EXPECT_EQ(sys.SysInformation().SysApertureType, expected);
  }
  // The page shows the edit at its next refresh, whatever sub-page of "Sys." is on top.
  form_->SelectPage("cmd");
  form_->RefreshPages();
  EXPECT_EQ(Find<QLabel>("TxtApType2")->text(), "1");
  EXPECT_EQ(Find<QLabel>("TxtHard2")->text(), "OTHER");
}

TEST_F(MonitorPagesTest, CommonMenuShowsTheItemsOfThePageOnTop) {
  auto* menu = Find<QMenu>("PopupMenuCommon");
  auto* hardware = Find<QTabWidget>("PageHardware");
  const auto shownItems = [&] {
    emit menu->aboutToShow();
    QStringList shown;
    for (QAction* a : menu->actions()) {
      if (a->isVisible()) shown << a->text();
    }
    return shown;
  };
  const struct {
    const char* page;
    const char* sub;  // hardware sub-page, or null
    QStringList items;
  } cases[] = {
      {"sys", nullptr, {"Adjust Time"}},
      {"cmd", nullptr, {"Adjust Time"}},
      {"data", nullptr, {"Clear Memo"}},
      {"serial", nullptr, {}},
      {"service", nullptr, {}},
      {"hardware", "Vacuum", {"Clear Vac. Changed Flag"}},
      {"hardware", "Optics", {"Change AccV "}},
      {"hardware", "Stage", {"Force Blanking", "BlankingControl"}},
      {"hardware", "Scan", {"Clear Memo"}},
      {"hardware", "Aperture", {}},
      {"hardware", "Hard3", {}},
  };
  using Case = std::remove_cvref_t<decltype(cases[0])>;
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(std::string(c.page) + (c.sub ? std::string("/") + c.sub : ""));
    ASSERT_TRUE(form_->SelectPage(c.page));
    for (int i = 0; c.sub && i < hardware->count(); ++i) {
      if (hardware->tabText(i) == c.sub) hardware->setCurrentIndex(i);
    }
    EXPECT_EQ(shownItems(), c.items);
  };
  for (const auto& c : cases) check(c);

  // The magnification lock set in the record, the IOS2 unit reported present by the controller.
  ASSERT_TRUE(hub_->Records().Monitor.SetMagLock(1).ok());
  std::vector<std::uint8_t> presence(16 * 4, 0);
  for (std::size_t i = 6 * 4; i < 7 * 4; ++i) presence[i] = 0xFF;  // board 6: -1
  hub_->Models().Hard3.Receive(link::FrameIds{23, 1, 2}, presence);
  const Case flagged[] = {
      {"hardware", "Optics", {"Mag Unlock", "Change AccV "}},
      {"hardware", "Hard3", {"Debug IOS2 Unit"}},
      {"hardware", "Stage", {"Force Blanking", "BlankingControl"}},
  };
  for (const auto& c : flagged) check(c);

  // "Mag Unlock" clears the record's flag (the link is not ready: nothing to tell).
  for (QAction* a : menu->actions()) {
    if (a->text() == "Mag Unlock") a->trigger();
  }
  EXPECT_EQ(*hub_->Records().Monitor.GetMagLock(), 0);
  check(Case{"hardware", "Optics", {"Change AccV "}});
}

// The Scan Status page's invalid-frame box and AxGen field show what the configuration holds
// once it is loaded (by whoever loads it), and a choice in the box is stored through it.
TEST_F(MonitorPagesTest, ScanTimersFollowTheConfiguration) {
  auto* combo = Find<QComboBox>("CmbInvalidTimer");
  auto* axGen = Find<QLineEdit>("EditAxGenWait");
  ASSERT_EQ(combo->count(), 21);  // 5..25
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(axGen->text(), "");
  const base::Result<std::string> data = graph_->InitData().DataDirOf(1);
  ASSERT_TRUE(data.ok());
  std::filesystem::create_directories(*data);
  {
    std::ofstream ini(std::filesystem::path(*data) / "AxGen.ini");
    ini << "[Grab]\nScanToGrabWaitTime=250\n";
  }
  // Choosing before the configuration is loaded stores nothing and says so.
  combo->setCurrentIndex(3);
  emit combo->activated(3);
  EXPECT_EQ(combo->currentIndex(), -1);

  ASSERT_TRUE(graph_->InitData().LoadInitData(1).ok());
  EXPECT_EQ(combo->currentText(), "12");
  EXPECT_EQ(axGen->text(), "250");
  // Beyond the initial-data window's menu (21..25) the box still stores the wait.
  combo->setCurrentIndex(16);
  emit combo->activated(16);
  EXPECT_EQ(graph_->InitData().InvFrame(), 21);
  EXPECT_EQ(graph_->InitData().InvFrameText(), "21");
  // A change made in the initial-data window shows here.
  ASSERT_TRUE(graph_->InitData().ChooseInvFrame(7).ok());
  EXPECT_EQ(combo->currentText(), "7");
}

TEST_F(MonitorPagesTest, SocketDataPageShowsTheGraphsLinkDiagnostics) {
  auto* page = dynamic_cast<pages::TSocketDataPage*>(form_->Page("data"));
  ASSERT_NE(page, nullptr);
  auto* grid = Find<QTableView>("GridLinkDiag");
  ASSERT_NE(grid->model(), nullptr);
  QAbstractItemModelTester tester(grid->model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  page->Refresh();
  // No unit has reported on a link that never connected: the link rows alone.
  EXPECT_EQ(grid->model()->rowCount(), pages::TLinkDiagnosticsModel::kLinkRows);
  EXPECT_FALSE(grid->model()->index(0, 0).data().toString().isEmpty());
}

}  // namespace
}  // namespace tarvel::ui
