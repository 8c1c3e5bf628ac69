// tarvel's command line: every option, its check and its meaning.
//
// ParseTarvelOptions reads the arguments (the program name first, as QCoreApplication keeps
// them) and either gives the options to run with, the help text, or a one-line refusal that
// names the option at fault. Nothing starts before the options are known to be sound: a
// mistyped option must not run a server other than the one asked for.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace tarvel::app {

struct TTarvelOptions {
  bool connect = false;
  bool noWindow = false;
  bool show = false;
  bool sysInitData = false;
  bool canLog = false;
  bool systemBus = false;
  std::optional<std::string> logFile;
  std::optional<std::string> screenshotFile;
  std::optional<std::string> captureFile;  // the link capture (link/link_capture.h)
  // Where the metrics endpoint listens (checked by metrics::ParseMetricsAddress); none: the
  // settings file decides, and without its key there is no endpoint.
  std::optional<std::string> metrics;
  std::string page = "sys";
  int screenshotAfterMs = 1500;
  int machineType = 1;
  std::optional<int> exitAfterMs;
};

struct TParsedOptions {
  enum class TOutcome { kRun, kHelp, kRefused };
  TOutcome outcome = TOutcome::kRun;
  TTarvelOptions options;
  // kHelp: the text to print; kRefused: one line naming the option.
  std::string text;
  // The exit status when the program does not run: 0 for help, 2 for a refusal.
  int exitCode = 0;
};

// The pages --page accepts, in the order the help lists them.
QStringList TarvelPages();

TParsedOptions ParseTarvelOptions(const QStringList& arguments);

}  // namespace tarvel::app
