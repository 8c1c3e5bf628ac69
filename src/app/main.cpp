// tarvel: the communication server.
//
// Checks its options, builds the production graph (records, models, dispatcher, link manager,
// hub, automation; the monitor window and the hidden System Initial Data window unless
// --no-window is given, when no widget exists at all), and with --connect presses Connect as
// the operator would. Every memo line also goes to the log
// (stderr, or the file given by --log).
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/data_folder.h"
#include "app/production_graph.h"
#include "app/tarvel_options.h"
#include "config/paths.h"
#include "config/profile_file.h"
#include "hub/hub_texts.h"
#include "metrics/metrics_address.h"
#include "model/fib_sys_info.h"
#include "ui/form_socket.h"
#include "ui/form_sys_init_data.h"

namespace {

std::FILE* g_log = stderr;
volatile std::sig_atomic_t g_stop = 0;  // set by SIGINT/SIGTERM, acted on by the main tick

void RawLine(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

// A line of the program's own, stamped as the memos stamp theirs.
void LogLine(const std::string& text) {
  RawLine(tarvel::hub::StampedLine(text, QDateTime::currentDateTime()));
}

}  // namespace

int main(int argc, char** argv) {
  const auto startMode = tarvel::automation::TRegistration::TakeStartSwitches(&argc, argv);
  if (auto code = tarvel::automation::TRegistration::RunSwitch(startMode)) return *code;
  // Options are checked before any application object exists, so a refusal is one line and
  // no display is touched.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const tarvel::app::TParsedOptions parsed = tarvel::app::ParseTarvelOptions(arguments);
  if (parsed.outcome == tarvel::app::TParsedOptions::TOutcome::kHelp) {
    std::fputs(parsed.text.c_str(), stdout);
    return parsed.exitCode;
  }
  if (parsed.outcome == tarvel::app::TParsedOptions::TOutcome::kRefused) {
    std::fprintf(stderr, "tarvel: %s\n", parsed.text.c_str());
    return parsed.exitCode;
  }
  const tarvel::app::TTarvelOptions& opts = parsed.options;

  // Without a window no widget (and no display connection) is ever created.
  const bool windowless = opts.noWindow;
  if (!windowless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  std::unique_ptr<QCoreApplication> appHolder(windowless ? new QCoreApplication(argc, argv)
                                                         : new QApplication(argc, argv));
  QCoreApplication& app = *appHolder;
  QCoreApplication::setApplicationName("tarvel");

  if (opts.logFile) {
    g_log = std::fopen(opts.logFile->c_str(), "a");
    if (!g_log) {
      std::fprintf(stderr, "tarvel: --log: cannot open %s\n", opts.logFile->c_str());
      return 2;
    }
  }

  if (auto line =
          tarvel::app::MissingDataFolderLine(opts.machineType, tarvel::model::FindDataDir)) {
    LogLine(*line);
  }
  // The metrics endpoint: --metrics, else the server's own settings file, else none.
  std::optional<std::string> metricsAddress = opts.metrics;
  const std::filesystem::path settings = tarvel::config::OrvoRoot() / "Data" / "Tarvel.INI";
  if (!metricsAddress) {
    const std::string value =
        tarvel::config::ProfileFile(settings).GetString("Metrics", "Address", "");
    if (!value.empty()) metricsAddress = value;
  }
  std::optional<tarvel::metrics::TMetricsAddress> metrics;
  if (metricsAddress) {
    auto parsed = tarvel::metrics::ParseMetricsAddress(*metricsAddress);
    if (!parsed.ok()) {
      std::fprintf(stderr, "tarvel: %s [Metrics] Address: %s\n", settings.c_str(),
                   parsed.status().message().c_str());
      return 2;
    }
    metrics = *parsed;
  }
  tarvel::automation::TAutomationHost::Prepare(startMode, LogLine);
  tarvel::app::TGraphOptions options;
  options.startMode = startMode;
  options.window = !windowless;
  options.machineType = opts.machineType;
  options.findDataDir = &tarvel::model::FindDataDir;
  options.systemBus = opts.systemBus;
  options.metrics = metrics;
  options.log = LogLine;
  options.hub.log = [](const std::string&, const std::string& line) { RawLine(line); };
  tarvel::app::TProductionGraph graph(std::move(options));
  if (opts.captureFile) {
    if (tarvel::base::Status s = graph.StartCapture(*opts.captureFile); !s.ok()) {
      std::fprintf(stderr, "tarvel: --capture: %s\n", s.message().c_str());
      return 2;
    }
  }
  tarvel::hub::TSocketHub& hub = graph.Hub();
  tarvel::link::TOrvoComAna& link = graph.Link();
  LogLine("controller address " + link.IPAddr + ":" + link.Port);
  if (hub.Dial()) hub.Dial()->CanLogging = opts.canLog;
  if (!graph.Start().ok() && startMode == tarvel::automation::TStartMode::kAutomation) return 3;

  if (tarvel::ui::TFormSocket* window = graph.Window()) {
    tarvel::ui::TFormSysInitData* initWindow = graph.InitWindow();
    if (opts.sysInitData) {
      initWindow->show();
      if (opts.screenshotFile) {
        const QString file = QString::fromStdString(*opts.screenshotFile);
        QTimer::singleShot(300, initWindow, [initWindow, file] {
          LogLine(initWindow->grab().save(file) ? "screenshot written to " + file.toStdString()
                                                : "screenshot failed: " + file.toStdString());
        });
      }
    }
    if (opts.show || (opts.screenshotFile && !opts.sysInitData)) {
      window->showNormal();
    }
    if (opts.screenshotFile && !opts.sysInitData) {
      const QString file = QString::fromStdString(*opts.screenshotFile);
      const QString page = QString::fromStdString(opts.page);
      // Long enough for the phases to have filled the pages when connected.
      QTimer::singleShot(opts.screenshotAfterMs, window, [window, file, page] {
        window->SelectPage(page.toStdString());
        window->RefreshPages();
        // Let the layouts take the refreshed texts before the capture.
        QCoreApplication::processEvents();
        LogLine(window->grab().save(file) ? "screenshot written to " + file.toStdString()
                                          : "screenshot failed: " + file.toStdString());
      });
    }
  }

  // A stop request is served from the event loop, never inside the signal handler.
  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, [] {
    if (g_stop) QCoreApplication::quit();
  });
  stopPoll.start(100);
  // Identity and a status line once a second while frames arrive, so a headless run is
  // observable beside the memo lines.
  QTimer status;
  std::int64_t lastFrames = -1;
  std::string lastIdentity = link.SystemInfo().IdentitySummary();
  QObject::connect(&status, &QTimer::timeout, [&] {
    const std::string identity = link.SystemInfo().IdentitySummary();
    if (identity != lastIdentity) {
      lastIdentity = identity;
      LogLine("controller: " + identity);
    }
    if (link.FramesReceived() == lastFrames) return;
    lastFrames = link.FramesReceived();
    LogLine("link " + std::string(link.IsConnected() != 0 ? "up" : "down") + ", phase " +
            std::to_string(hub.LinkPhase()) + ", frames received " +
            std::to_string(link.FramesReceived()) + ", sent " + std::to_string(link.SendCount()) +
            ", receive errors " + std::to_string(link.RecvErrorCount()) + ", send errors " +
            std::to_string(link.SendErrorCount()) + ", status \"" + link.StatusText() + "\"");
  });
  status.start(1000);
  // The connected moment, as the README's run shows it.
  QObject::connect(&link, &tarvel::link::TOrvoComAna::OnConnected, &app,
                   [&link] { LogLine("Connected to " + link.IPAddr + ":" + link.Port); });

  if (opts.connect) hub.PressConnect();
  if (opts.exitAfterMs) QTimer::singleShot(*opts.exitAfterMs, &app, &QCoreApplication::quit);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  return app.exec();
}
