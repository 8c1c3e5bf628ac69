// The "Version Info." and "Error Info." pages over the real tables, with their models checked
// by QAbstractItemModelTester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <filesystem>

#include "ui/pages/error_info_page.h"
#include "ui/pages/version_info_page.h"
#include "window_test.h"

namespace tarvel::ui::pages {
namespace {

namespace fs = std::filesystem;

// Builds only the graph, not the monitor form. The pages are constructed directly over its hub and
// initial data.
class SysInfoPagesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeGraph();
  }
};

TEST_F(SysInfoPagesTest, ErrorPageListsTheSetAlarmsInOrder) {
  TErrorInfoPage page(graph_->Hub(), graph_->InitData());
  QAbstractItemModelTester tester(&page.Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  shm::TOrvoMonitData& monitor = graph_->Records().Monitor;
  // Alarms are set out of order (87, 1, 130) and come back sorted: rows 0..2 hold 1, 87, 130. The
  // extra alarm 0 adds no row, so the count stays 3.
  for (int n : {87, 1, 130}) ASSERT_TRUE(monitor.SetAlarm(n).ok());
  ASSERT_TRUE(monitor.SetAlarm(0).ok());  // alarm 0 is not one the page lists
  page.UpdateClicked();
  ASSERT_EQ(page.Model().rowCount(), 3);
  EXPECT_EQ(page.Model().index(0, 0).data().toInt(), 1);
  EXPECT_EQ(page.Model().index(0, 1).data().toString(), "Vacuum Error 01: Gas Pressure");
  EXPECT_EQ(page.Model().index(1, 0).data().toInt(), 87);
  // Only a single character of alarm 87's text is checked, not the whole text.
  EXPECT_TRUE(page.Model().index(1, 1).data().toString().contains(QChar(0xFF01)));
  // An alarm with no known text gets the generic "ERROR No.<n>: Unknown error." form.
  EXPECT_EQ(page.Model().index(2, 1).data().toString(), "ERROR No.130: Unknown error.");
  EXPECT_FALSE(page.Model().index(3, 0).data().isValid());
  // The same update also records the three listed alarms in the hub's system-error memo.
  EXPECT_EQ(graph_->Hub().MemoSysErr().Count(), 3u);
  // The machine type chooses the texts.
  graph_->Hub().SetMachineType(2);
  page.UpdateClicked();
  EXPECT_EQ(page.Model().index(0, 1).data().toString(), "Vacuum Error 01: N2 Pres. Error");
  // Resetting alarm 1 drops its row, leaving 87 and 130.
  ASSERT_TRUE(monitor.ResetAlarm(1).ok());
  page.UpdateClicked();
  EXPECT_EQ(page.Model().rowCount(), 2);
}

TEST_F(SysInfoPagesTest, VersionPageListsOurBinariesOnly) {
  // Builds a tree with two binaries that carry version data (this test executable and the
  // controller simulator) plus a text file without any, which must not be listed.
  const fs::path exec = dir_ / "Exec";
  fs::create_directories(exec);
  fs::create_directories(dir_ / "ActiveX");
  // On Linux, /proc/self/exe links to the running test binary.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::copy_file(self, exec / "ui_tests");
  fs::copy_file(TARVEL_CONTROLLER_SIM_BINARY, dir_ / "ActiveX" / "sim");
  WriteAll(exec / "notes.txt", "no version here");
  TVersionInfoPage page(graph_->Hub(), graph_->InitData());
  QAbstractItemModelTester tester(&page.Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  page.UpdateClicked(exec);
  QComboBox* combo = page.Combo();
  // The text file is left out. The ActiveX entry sorts before the Exec one, and the first entry is
  // selected and shown.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0).toStdString(), (dir_ / "ActiveX" / "sim").string());
  EXPECT_EQ(combo->itemText(1).toStdString(), (exec / "ui_tests").string());
  EXPECT_EQ(combo->currentIndex(), 0);
  // Column 0 holds the field names and column 1 the values of the selected file.
  EXPECT_EQ(page.Model().index(0, 0).data().toString(), "CompanyName");
  EXPECT_EQ(page.Model().index(1, 1).data().toString(), "Machine controller simulator");
  // Selecting index 1 reloads the table from the test executable.
  page.VersionSelected(1);
  EXPECT_EQ(page.Model().index(1, 1).data().toString(), "Window tests");
  EXPECT_EQ(page.Model().index(9, 1).data().toString(), "");
  // Row 9 is empty for this binary, and row 11 gives the file size with a " Bytes" suffix.
  EXPECT_TRUE(page.Model().index(11, 1).data().toString().endsWith(" Bytes"));
  // A file gone drops out at the next Update.
  fs::remove(dir_ / "ActiveX" / "sim");
  // The combo is rebuilt from disk on each update, so the deleted simulator disappears and the
  // remaining file becomes the one shown.
  page.UpdateClicked(exec);
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(page.Model().index(1, 1).data().toString(), "Window tests");
}

}  // namespace
}  // namespace tarvel::ui::pages
