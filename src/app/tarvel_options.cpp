/*
 * Turns the program's argument list into a TParsedOptions. QCommandLineParser declares the
 * options, then the checks run in a fixed order, and the first one that fails returns a refusal. A
 * parse error or a stray positional argument is refused before help is looked at. Help comes
 * before every value check, so --help with a bad --page still prints help. Only when every check
 * passes does the result keep outcome kRun with the options filled in.
 */
#include "app/tarvel_options.h"

#include <QCommandLineParser>

#include <cmath>

#include "metrics/metrics_address.h"

namespace tarvel::app {
namespace {

// Builds a refusal: the options keep their defaults, and exitCode is set to 2.
TParsedOptions Refused(const std::string& line) {
  TParsedOptions r;
  r.outcome = TParsedOptions::TOutcome::kRefused;
  r.text = line;
  r.exitCode = 2;
  return r;
}

// The quotes make an empty value visible in the refusal, so an empty --page reads as "".
std::string Quoted(const QString& value) {
  return "\"" + value.toStdString() + "\"";
}

}  // namespace

// Both the --page check and the --page help text read this list, so a page added here is accepted
// and listed.
QStringList TarvelPages() {
  return {"sys", "version", "error", "cmd", "net", "data", "serial", "hardware", "service"};
}

TParsedOptions ParseTarvelOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Communication server of the FIB instrument.\n"
      "Also takes /REGSERVER, /UNREGSERVER and /AUTOMATION (automation registration and start).");
  // Single-dash long options are not ours; "-connect" must not read as -c -o -n ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // Help is an ordinary option here: parse() only records it, and the help branch below builds the
  // text itself.
  const QCommandLineOption helpOpt({"h", "help"}, "Show this list of options.");
  const QCommandLineOption connectOpt("connect", "Press Connect at start.");
  const QCommandLineOption noWindowOpt("no-window", "Run without any window.");
  const QCommandLineOption showOpt("show", "Show the monitor window at start (it starts hidden).");
  const QCommandLineOption logOpt("log", "Write the log to <file> instead of stderr.", "file");
  const QCommandLineOption initDataOpt("sys-init-data", "Show the System Initial Data window.");
  const QCommandLineOption screenshotOpt(
      "screenshot", "Write the shown window to <file> (PNG) once it is drawn.", "file");
  // The default "sys" means parser.value(pageOpt) returns "sys" when --page is absent, so the page
  // check below always has a value to test.
  const QCommandLineOption pageOpt(
      "page", "Page on top for --screenshot: " + TarvelPages().join(", ") + " (default sys).",
      "page", "sys");
  const QCommandLineOption screenshotAfterOpt(
      "screenshot-after", "Milliseconds before the monitor window is captured (default 1500).",
      "ms", "1500");
  // The default "1" gives the machine-type check below a value even when the option is absent.
  const QCommandLineOption machineOpt(
      "machine-type", "The machine type at start: 1 ORVO line (default), 2 PADO line.", "type",
      "1");
  const QCommandLineOption exitAfterOpt("exit-after", "Quit after <seconds>.", "seconds");
  const QCommandLineOption canLogOpt("can-log", "Log every frame sent to the operation panel.");
  const QCommandLineOption systemBusOpt(
      "system-bus", "Serve the automation objects on the system bus instead of the session bus.");
  const QCommandLineOption captureOpt(
      "capture", "Record every frame received and sent, time-stamped, into <file>.", "file");
  const QCommandLineOption metricsOpt(
      "metrics",
      "Serve GET /metrics (Prometheus) on <address>: PORT (loopback), HOST:PORT or [IPV6]:PORT.",
      "address");
  parser.addOptions({helpOpt, connectOpt, noWindowOpt, showOpt, logOpt, initDataOpt, screenshotOpt,
                     pageOpt, screenshotAfterOpt, machineOpt, exitAfterOpt, canLogOpt, systemBusOpt,
                     captureOpt, metricsOpt});

  if (!parser.parse(arguments)) {
    // Qt's text names the option ("Unknown option 'x'.", "Missing value after '--log'.").
    return Refused(parser.errorText().toStdString() + " (--help lists the options)");
  }
  // Every option is named, so any leftover word such as "connect" without dashes is refused.
  if (!parser.positionalArguments().isEmpty()) {
    return Refused("unexpected argument " + Quoted(parser.positionalArguments().first()) +
                   " (--help lists the options)");
  }
  if (parser.isSet(helpOpt)) {
    TParsedOptions r;
    r.outcome = TParsedOptions::TOutcome::kHelp;
    // Without an application object Qt cannot know the program's name.
    QString help = parser.helpText();
    // The first argument is the program name, and it replaces the placeholder Qt leaves in the
    // usage line.
    if (!arguments.isEmpty()) help.replace("<executable_name>", arguments.first());
    r.text = help.toStdString();
    return r;
  }

  TParsedOptions r;
  TTarvelOptions& o = r.options;
  o.connect = parser.isSet(connectOpt);
  o.noWindow = parser.isSet(noWindowOpt);
  o.show = parser.isSet(showOpt);
  o.sysInitData = parser.isSet(initDataOpt);
  o.canLog = parser.isSet(canLogOpt);
  o.systemBus = parser.isSet(systemBusOpt);
  if (parser.isSet(logOpt)) {
    // An option that takes a value can be given an empty one (--log=), which still counts as set;
    // that case is refused here.
    if (parser.value(logOpt).isEmpty()) return Refused("--log needs a file name");
    o.logFile = parser.value(logOpt).toStdString();
  }
  if (parser.isSet(captureOpt)) {
    if (parser.value(captureOpt).isEmpty()) return Refused("--capture needs a file name");
    o.captureFile = parser.value(captureOpt).toStdString();
  }
  if (parser.isSet(metricsOpt)) {
    const std::string address = parser.value(metricsOpt).toStdString();
    // Only the verdict is used; o.metrics keeps the address text as typed, not the parsed form.
    if (auto parsed = metrics::ParseMetricsAddress(address); !parsed.ok()) {
      return Refused("--metrics: " + parsed.status().message());
    }
    o.metrics = address;
  }
  if (parser.isSet(screenshotOpt)) {
    if (parser.value(screenshotOpt).isEmpty()) return Refused("--screenshot needs a file name");
    o.screenshotFile = parser.value(screenshotOpt).toStdString();
  }

  bool ok = false;
  const QString machine = parser.value(machineOpt);
  // toInt fails on text such as "1.0" or "two"; a whole number other than 1 or 2, such as 3, fails
  // the range test.
  o.machineType = machine.toInt(&ok);
  if (!ok || (o.machineType != 1 && o.machineType != 2)) {
    return Refused("--machine-type must be 1 (ORVO line) or 2 (PADO line), not " + Quoted(machine));
  }
  if (parser.isSet(exitAfterOpt)) {
    const QString text = parser.value(exitAfterOpt);
    const double seconds = text.toDouble(&ok);
    // A timer's interval is an int of milliseconds; beyond that it would wrap.
    constexpr double kMaxSeconds = 2000000;
    // isfinite together with !(seconds > 0) refuses NaN, infinities, zero and negatives, since
    // every comparison with NaN is false.
    if (!ok || !std::isfinite(seconds) || !(seconds > 0) || seconds > kMaxSeconds) {
      return Refused("--exit-after needs a number of seconds above 0 and at most 2000000, not " +
                     Quoted(text));
    }
    // ceil rounds up, so 0.0001 s gives 1 ms rather than 0. At the limit, 2000000 s gives
    // 2000000000 ms, which is still below the int maximum of 2147483647.
    o.exitAfterMs = static_cast<int>(std::ceil(seconds * 1000));
  }
  const QString after = parser.value(screenshotAfterOpt);
  // This is read even without --screenshot, so a bad value refuses the start on its own; absent,
  // it stays 1500.
  o.screenshotAfterMs = after.toInt(&ok);
  if (!ok || o.screenshotAfterMs < 0) {
    return Refused("--screenshot-after needs a number of milliseconds of 0 or more, not " +
                   Quoted(after));
  }
  const QString page = parser.value(pageOpt);
  // The page is checked even when --screenshot is not given.
  if (!TarvelPages().contains(page)) {
    return Refused("--page must be one of " + TarvelPages().join(", ").toStdString() + ", not " +
                   Quoted(page));
  }
  o.page = page.toStdString();
  // outcome and exitCode keep their defaults, kRun and 0.
  return r;
}

}  // namespace tarvel::app
