// The custom controls: the operation log every button press writes (rotation at 1000 lines, a log
// that cannot be read, a folder that cannot be written), the button size steps and latching, and
// the power label's value format.
#include <QButtonGroup>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls/operation_log.h"
#include "ui/controls/orvo_button.h"
#include "ui/controls/orvo_label.h"
#include "ui/controls/power_label.h"

namespace tarvel::ui::controls {
namespace {

namespace fs = std::filesystem;

// Returns the lines without their newlines. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Overwrites the file with n lines "old 0" to "old n-1".
void WriteLines(const fs::path& p, int n) {
  std::ofstream out(p);
  for (int i = 0; i < n; ++i) out << "old " << i << "\n";
}

// Each test gets its own temporary folder, removed with the fixture. The fixed time at_ makes
// every line predictable.
class OperationLogTest : public ::testing::Test {
 protected:
  fs::path Dir() const { return fs::path(dir_.path().toStdString()); }
  QTemporaryDir dir_;
  const QDateTime at_{QDate(2026, 3, 4), QTime(5, 6, 7)};
};

TEST_F(OperationLogTest, LineNamesCaptionButtonAndForm) {
  EXPECT_EQ(TOperationLog::Line(at_, "Connect", "BtnConnect", "FormSocket"),
            "2026-03-04 05:06:07 Connect is Clicked. --- BtnConnect button in FormSocket form");
  // An empty caption is written as ten asterisks.
  EXPECT_EQ(TOperationLog::Line(at_, "", "OrvoBtn1", "FormSocket"),
            "2026-03-04 05:06:07 ********** is Clicked. --- OrvoBtn1 button in FormSocket form");
}

TEST_F(OperationLogTest, RotatesToTheBackupWhenTheLogHoldsAThousandLines) {
  struct TCase {
    int before;
    int after;   // lines in the log after one press
    int backup;  // lines in the backup (0: none)
  };
  const TCase cases[] = {
      {0, 1, 0}, {998, 999, 0}, {999, 1000, 0}, {1000, 1, 1000}, {1500, 1, 1500}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.before);
    QTemporaryDir dir;
    const fs::path d(dir.path().toStdString());
    TOperationLog log(d);
    if (c.before > 0) WriteLines(log.LogPath(), c.before);
    // A backup already present is left alone unless the log rotates, which replaces it.
    std::ofstream(log.BackupPath()) << "older backup\n";
    ASSERT_TRUE(log.Append("Quit", "BtnQuit", "FormSocket", at_).ok());
    const std::vector<std::string> lines = Lines(log.LogPath());
    ASSERT_EQ(static_cast<int>(lines.size()), c.after);
    EXPECT_EQ(lines.back(), TOperationLog::Line(at_, "Quit", "BtnQuit", "FormSocket"));
    const std::vector<std::string> backup = Lines(log.BackupPath());
    if (c.backup == 0) {
      EXPECT_EQ(backup, std::vector<std::string>{"older backup"});
    } else {
      ASSERT_EQ(static_cast<int>(backup.size()), c.backup);
      // The backup begins with the log's first line, so the whole log was moved, not only its last
      // 1000 lines.
      EXPECT_EQ(backup.front(), "old 0");
    }
  }
}

TEST_F(OperationLogTest, ThousandAndFirstPressStartsANewLog) {
  TOperationLog log(Dir());
  // The first 1000 presses fill the log. The 1001st finds 1000 lines and rotates.
  for (int i = 0; i < 1001; ++i) ASSERT_TRUE(log.Append("Go", "Btn", "Form", at_).ok());
  EXPECT_EQ(Lines(log.LogPath()).size(), 1u);
  EXPECT_EQ(Lines(log.BackupPath()).size(), 1000u);
}

TEST_F(OperationLogTest, UnreadableLogIsSetAsideAndThePressStillLogged) {
  TOperationLog log(Dir());
  std::vector<std::string> reported;
  log.SetReporter([&](const std::string& m) { reported.push_back(m); });
  // A folder where the log should be: it opens but cannot be read as a file.
  fs::create_directory(log.LogPath());
  std::ofstream(log.LogPath() / "kept") << "x";
  const base::Status st = log.Append("Go", "Btn", "Form", at_);
  // The failure is still returned, even though the press is written to a fresh log once the folder
  // has been moved aside.
  EXPECT_FALSE(st.ok());
  EXPECT_TRUE(fs::exists(log.AsidePath() / "kept"));  // renamed, never deleted
  EXPECT_EQ(Lines(log.LogPath()).size(), 1u);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("OperationLog.unreadable"), std::string::npos);
}

TEST_F(OperationLogTest, FolderThatCannotBeWrittenIsReportedOnceUntilAWriteSucceeds) {
  // A plain file stands where the folder should be.
  const fs::path blocker = Dir() / "notafolder";
  // A plain file at the folder's path makes creating the folder fail.
  std::ofstream(blocker) << "x";
  TOperationLog log(blocker / "data");
  std::vector<std::string> reported;
  log.SetReporter([&](const std::string& m) { reported.push_back(m); });
  EXPECT_FALSE(log.Append("Go", "Btn", "Form", at_).ok());
  EXPECT_FALSE(log.Append("Go", "Btn", "Form", at_).ok());
  // The second failure in a row is not reported again.
  EXPECT_EQ(reported.size(), 1u);
  fs::remove(blocker);
  fs::create_directories(blocker / "data");
  // A successful write clears the reported state, so the next failure is reported once more.
  EXPECT_TRUE(log.Append("Go", "Btn", "Form", at_).ok());
  fs::remove_all(blocker);
  EXPECT_FALSE(log.Append("Go", "Btn", "Form", at_).ok());
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(OperationLogTest, FolderFromTheEnvironmentUsedWhole) {
  // Longer than the original's 256-character buffer.
  const std::string part(100, 'd');
  const fs::path folder = Dir() / part / part / part;
  fs::create_directories(folder);
  ASSERT_EQ(setenv("OrvoDataPath", folder.c_str(), 1), 0);
  // The default constructor takes its folder from OrvoDataPath.
  TOperationLog log;
  EXPECT_EQ(log.Folder(), folder);
  EXPECT_TRUE(log.Append("Go", "Btn", "Form", at_).ok());
  EXPECT_TRUE(fs::exists(folder / "OperationLog.txt"));
  unsetenv("OrvoDataPath");
}

TEST_F(OperationLogTest, EveryMousePressOfAButtonIsLoggedAndAFailureNeverStopsIt) {
  // The folder does not exist yet, so the first press cannot be logged.
  ASSERT_EQ(setenv("OrvoDataPath", (Dir() / "missing" / "folder").c_str(), 1), 0);
  QWidget form;
  form.setObjectName("FormTest");
  auto* button = new TOrvoBtn("Vent", &form);
  button->setObjectName("BtnVent");
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  // Logging fails here, yet the click signal is still emitted.
  QTest::mouseClick(button, Qt::LeftButton);  // the log's folder is missing
  EXPECT_EQ(clicked.count(), 1);
  fs::create_directories(Dir() / "missing" / "folder");
  QTest::mouseClick(button, Qt::LeftButton);
  // A right-button press is logged too, although it is not a left click.
  QTest::mousePress(button, Qt::RightButton);
  QTest::mouseRelease(button, Qt::RightButton);
  const std::vector<std::string> lines = Lines(Dir() / "missing" / "folder" / "OperationLog.txt");
  // The second left click and the right-button press; the first click was lost.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" Vent is Clicked. --- BtnVent button in FormTest form"),
            std::string::npos);
  unsetenv("OrvoDataPath");
}

TEST(OrvoButtons, SizeStepsLatchingAndProgrammaticChanges) {
  TORVOSpeedButton b("Go");
  // A new button is 40 by 40. The width and height steps set the size directly.
  EXPECT_EQ(b.size(), QSize(40, 40));
  b.SetButtonWidth(TORVOButtonWidth::W240);
  b.SetButtonHeight(TORVOButtonHeight::H60);
  EXPECT_EQ(b.size(), QSize(240, 60));

  QWidget form;
  QButtonGroup group;
  auto* a = new TOrvoBtn("A", &form);
  auto* c = new TOrvoBtn("C", &form);
  a->JoinGroup(&group);
  c->JoinGroup(&group);
  QSignalSpy clickedA(a, &QAbstractButton::clicked);
  // Setting the state from code latches the button without emitting clicked.
  a->SetDown(true);  // a refresh following the machine: nothing sent
  EXPECT_TRUE(a->Down());
  EXPECT_EQ(clickedA.count(), 0);
  QTest::mouseClick(c, Qt::LeftButton);
  // Clicking c releases a within the group, and a still emits nothing.
  EXPECT_TRUE(c->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(clickedA.count(), 0);

  EXPECT_EQ(TOrvoBtn::ColoursFor(true, true).text, QColor(0, 255, 0));
  EXPECT_EQ(TOrvoBtn::ColoursFor(false, false).text, QColor(128, 128, 128));
}

TEST(OrvoLabel, EmbossColoursByFontColour) {
  // The theme colours are passed in, so EmbossFor depends only on its arguments.
  const QColor windowText(Qt::black), highlight(Qt::white), background(200, 200, 200);
  struct TCase {
    QColor font;
    bool enabled;
    QColor main, shadow;
    bool shadowOnTop;
  };
  // A black font gets a white shadow below. A white font gets a black shadow on top. Another
  // colour gets the inverse of each channel, for example (255, 0, 0) gives (0, 255, 255). A
  // disabled label takes the background colour with a black shadow.
  const TCase cases[] = {
      {Qt::black, true, Qt::black, Qt::white, false},
      {Qt::white, true, Qt::white, Qt::black, true},
      {QColor(255, 0, 0), true, QColor(255, 0, 0), QColor(0, 255, 255), false},
      {QColor(10, 20, 30), false, background, Qt::black, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.font.name().toStdString());
    const TOrvoLabel::TEmboss e =
        TOrvoLabel::EmbossFor(c.font, windowText, highlight, c.enabled, background);
    EXPECT_EQ(e.main, c.main);
    EXPECT_EQ(e.shadow, c.shadow);
    EXPECT_EQ(e.shadowOnTop, c.shadowOnTop);
  }
}

TEST(PowerLabel, ValueFormat) {
  using TParts = TPowerLabel::TParts;
  struct TCase {
    double value;
    const char* form;
    bool permitMinus;
    std::optional<TParts> shown;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The value splits into a mantissa and an exponent with no sign or leading zeros, for example
  // 2.0E+3 gives "2.0" and "3". A form that is not a single exponent form, or one that is too
  // wide, falls back to one decimal. Zero and negative values show nothing unless minus is
  // permitted. NaN and infinity never show.
  const TCase cases[] = {
      {5.1E-5, "%3.1e", false, TParts{"5.1", "-5"}},
      {2.0E+3, "%3.1e", false, TParts{"2.0", "3"}},
      {5.0, "%3.1e", false, TParts{"5.0", "0"}},
      {1.5E-10, "%5.2e", false, TParts{"1.50", "-10"}},
      {1.5E-10, "%s", false, TParts{"1.5", "-10"}},       // not an exponent form: the default
      {1.5E-10, "%3.1e%n", false, TParts{"1.5", "-10"}},  // nor this
      {1.5E-10, "%99.99e", false, TParts{"1.5", "-10"}},  // nor an oversized one
      {0.0, "%3.1e", false, std::nullopt},
      {-3.0, "%3.1e", false, std::nullopt},
      {-3.0, "%3.1e", true, TParts{"-3.0", "0"}},
      {std::nan(""), "%3.1e", true, std::nullopt},
      {inf, "%3.1e", true, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.form);
    EXPECT_EQ(TPowerLabel::Format(c.value, c.form, c.permitMinus), c.shown);
  }

  TPowerLabel label;
  // A new label shows 5.1E-5 in Pa.
  EXPECT_EQ(label.ShownText(), "5.1x10^-5 Pa");
  label.SetUnitForm("%d");
  // A form that is not an exponent form is refused, and the old one is kept.
  EXPECT_EQ(label.UnitForm(), "%3.1e");
  label.SetVacData(0);
  // Zero is masked while minus is not permitted.
  EXPECT_EQ(label.ShownText(), "*****");
  label.SetPermitMinus(true);
  label.SetUnitTitle("Torr");
  // Permitting minus lets zero show, with the new unit title.
  EXPECT_EQ(label.ShownText(), "0.0x10^0 Torr");
}

}  // namespace
}  // namespace tarvel::ui::controls
