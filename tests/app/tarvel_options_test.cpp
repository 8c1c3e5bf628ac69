// tarvel's options: the parser by a table of cases, then the real program for what only it
// shows (exit status, one line on stderr, the help, the missing data folder at start).
#include "app/tarvel_options.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/temp_dir.h"
#include "app/data_folder.h"

namespace tarvel::app {
namespace {

using TOutcome = TParsedOptions::TOutcome;

// Every case must end as a refusal with exit code 2 and a single-line text naming the offending
// option or argument; note that "--exit-after 0" is refused while "--screenshot-after 0" is
// accepted below.
TEST(TarvelOptions, RefusesWhatIsNotAnOptionOrNotAValue) {
  struct Case {
    QStringList args;
    // A substring that must appear in the refusal text, whether it is the option or the stray
    // argument.
    const char* named;  // the refusal names this
  };
  const Case cases[] = {
      {{"--bogus"}, "bogus"},
      {{"-connect", "--nowindow"}, "nowindow"},
      {{"--exit-after", "abc"}, "--exit-after"},
      {{"--exit-after", "0"}, "--exit-after"},
      {{"--exit-after", "-3"}, "--exit-after"},
      {{"--exit-after", "nan"}, "--exit-after"},
      {{"--exit-after", "1e12"}, "--exit-after"},
      {{"--machine-type", "7"}, "--machine-type"},
      {{"--machine-type", "0"}, "--machine-type"},
      {{"--machine-type", "1x"}, "--machine-type"},
      {{"--screenshot-after", "-1"}, "--screenshot-after"},
      {{"--screenshot-after", "soon"}, "--screenshot-after"},
      {{"--page", "stage"}, "--page"},
      {{"--log"}, "--log"},
      {{"--log", ""}, "--log"},
      {{"stray"}, "stray"},
      {{"--metrics", "70000"}, "--metrics"},
      {{"--metrics", "lab-pc:9464"}, "--metrics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(" ").toStdString());
    // The first element stands for the program name, as in argv, so each case's arguments follow
    // it.
    const TParsedOptions r = ParseTarvelOptions(QStringList{"tarvel"} + c.args);
    EXPECT_EQ(r.outcome, TOutcome::kRefused);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.text.find(c.named), std::string::npos) << r.text;
    // No newline anywhere, so the refusal can be printed as one stderr line.
    EXPECT_EQ(r.text.find('\n'), std::string::npos) << "one line: " << r.text;
  }
}

TEST(TarvelOptions, AcceptedValuesReachTheOptions) {
  // With no options: machine type 1, no exit timer, page "sys" and a screenshot delay of 1500.
  const TParsedOptions none = ParseTarvelOptions({"tarvel"});
  ASSERT_EQ(none.outcome, TOutcome::kRun);
  EXPECT_EQ(none.options.machineType, 1);
  EXPECT_FALSE(none.options.exitAfterMs.has_value());
  EXPECT_EQ(none.options.page, "sys");
  EXPECT_EQ(none.options.screenshotAfterMs, 1500);

  // Every option at once, with values inside their accepted ranges, so a single refused one would
  // turn the outcome away from kRun.
  const TParsedOptions all = ParseTarvelOptions({"tarvel",
                                                 "--connect",
                                                 "--no-window",
                                                 "--machine-type",
                                                 "2",
                                                 "--exit-after",
                                                 "0.25",
                                                 "--log",
                                                 "out.log",
                                                 "--page",
                                                 "service",
                                                 "--screenshot",
                                                 "s.png",
                                                 "--screenshot-after",
                                                 "0",
                                                 "--can-log",
                                                 "--system-bus",
                                                 "--show",
                                                 "--sys-init-data",
                                                 "--metrics",
                                                 "0.0.0.0:9464"});
  ASSERT_EQ(all.outcome, TOutcome::kRun) << all.text;
  const TTarvelOptions& o = all.options;
  EXPECT_TRUE(o.connect && o.noWindow && o.canLog && o.systemBus && o.show && o.sysInitData);
  EXPECT_EQ(o.machineType, 2);
  // "--exit-after" is given in seconds and kept in milliseconds: 0.25 becomes 250.
  EXPECT_EQ(o.exitAfterMs, 250);
  EXPECT_EQ(o.logFile, "out.log");
  EXPECT_EQ(o.page, "service");
  EXPECT_EQ(o.screenshotFile, "s.png");
  EXPECT_EQ(o.screenshotAfterMs, 0);
  EXPECT_EQ(o.metrics, "0.0.0.0:9464");
  // Checked on the no-option parse: the metrics endpoint has no default.
  EXPECT_FALSE(none.options.metrics.has_value());  // no endpoint unless asked for
}

// Help ends with exit code 0; its text must mention every option, and the "<executable_name>"
// placeholder must not be left in it.
TEST(TarvelOptions, HelpListsEveryOption) {
  const TParsedOptions r = ParseTarvelOptions({"tarvel", "--help"});
  ASSERT_EQ(r.outcome, TOutcome::kHelp);
  EXPECT_EQ(r.exitCode, 0);
  for (const char* name :
       {"--connect", "--no-window", "--show", "--log", "--sys-init-data", "--screenshot", "--page",
        "--screenshot-after", "--machine-type", "--exit-after", "--can-log", "--system-bus",
        "--metrics", "/REGSERVER"}) {
    EXPECT_NE(r.text.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(r.text.find("<executable_name>"), std::string::npos);
}

// Runs the built program itself, for what only a real process shows: its exit status, its stderr
// and how it starts.
class TarvelProgram : public testing::TempDirTest {
 protected:
  struct Run {
    int exitCode = -1;
    // exitCode stays -1 when the program crashed or had to be killed.
    QString out, err;
  };
  // Runs tarvel in `work` (created), bounded; the records get this test process's suffix.
  Run Start(const QStringList& args, const std::filesystem::path& work) {
    std::filesystem::create_directories(work);
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(work.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Every start writes the automation registration: into the test's folder, not the user's.
    env.insert("XDG_DATA_HOME", QString::fromStdString((work / "xdg").string()));
    p.setProcessEnvironment(env);
    p.start(TARVEL_BIN, args);
    Run r;
    // After 30 s the program is killed and waited for up to 5 s, so no process outlives the test;
    // the run counts as a failure and returns exit code -1.
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished(5000);
      ADD_FAILURE() << "tarvel did not end";
      return r;
    }
    // A crash reports -1 instead of whatever code Qt gives for an abnormal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
  }
};

TEST_F(TarvelProgram, AMistypedOptionIsOneLineAndStatus2) {
  for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"--exit-after", "abc"},
                                  QStringList{"--machine-type", "7"}}) {
    SCOPED_TRACE(args.join(" ").toStdString());
    const Run r = Start(args, dir_ / "Exec");
    EXPECT_EQ(r.exitCode, 2);
    // SkipEmptyParts keeps a trailing newline from counting as a second line.
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith("tarvel: ")) << lines[0].toStdString();
  }
  const Run help = Start({"--help"}, dir_ / "Exec");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("--machine-type")) << help.out.toStdString();
}

TEST_F(TarvelProgram, TheSettingsFileNamesTheMetricsEndpointAndABadOneIsRefused) {
  // The settings file goes into the Data folder beside the Exec working folder.
  const std::filesystem::path settings = dir_ / "Data" / "Tarvel.INI";
  // Port 0 leaves the choice of port to the system, so only the address prefix of the served line
  // is checked.
  WriteAll(settings, "[Metrics]\nAddress = 127.0.0.1:0\n");
  const Run served = Start({"--no-window", "--exit-after", "0.5"}, dir_ / "Exec");
  EXPECT_EQ(served.exitCode, 0) << served.err.toStdString();
  EXPECT_TRUE(served.err.contains("metrics: serving http://127.0.0.1:"))
      << served.err.toStdString();
  // --metrics wins over the file.
  WriteAll(settings, "[Metrics]\nAddress = instrument.lab:9464\n");
  // Exit 0 shows the option was used: the address now in the file is refused when no option
  // overrides it, as the next run shows.
  const Run given =
      Start({"--no-window", "--exit-after", "0.5", "--metrics", "127.0.0.1:0"}, dir_ / "Exec");
  EXPECT_EQ(given.exitCode, 0) << given.err.toStdString();
  // The bad file alone ends the start with status 2, and the last stderr line names the setting.
  const Run bad = Start({"--no-window", "--exit-after", "0.5"}, dir_ / "Exec");
  EXPECT_EQ(bad.exitCode, 2);
  const QStringList lines = bad.err.split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().contains("[Metrics] Address")) << bad.err.toStdString();
}

// No Data folder exists yet in this test's folder, so the start must mention it on exactly one
// line that carries the folder's path, and still exit 0.
TEST_F(TarvelProgram, AMissingDataFolderIsOneLineAndTheServerRuns) {
  const Run r = Start({"--no-window", "--exit-after", "0.5"}, dir_ / "Exec");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const std::string folder = (dir_ / "Data").string();
  int mentions = 0;
  // Lines are counted, not matches, so a warning printed twice fails the count of one.
  for (const QString& line : r.err.split('\n')) {
    if (line.contains("data folder")) {
      ++mentions;
      EXPECT_TRUE(line.contains(QString::fromStdString(folder))) << line.toStdString();
    }
  }
  EXPECT_EQ(mentions, 1) << r.err.toStdString();

  // With the folder there, nothing is said about it.
  std::filesystem::create_directories(dir_ / "Data");
  const Run quiet = Start({"--no-window", "--exit-after", "0.5"}, dir_ / "Exec");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_FALSE(quiet.err.contains("data folder")) << quiet.err.toStdString();
}

// When the finder itself fails, the line still appears and carries the finder's error text.
TEST(DataFolder, AFinderThatFailsIsNamedToo) {
  const auto line = MissingDataFolderLine(
      1, [](int) -> base::Result<std::string> { return base::Status::NotFound("OrvoDataPath=x"); });
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("OrvoDataPath=x"), std::string::npos);
}

}  // namespace
}  // namespace tarvel::app
