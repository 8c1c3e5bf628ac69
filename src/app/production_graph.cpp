#include "app/production_graph.h"

#include <system_error>

#include <QDateTime>

#include "config/fib_system_ini.h"
#include "config/paths.h"
#include "hub/hub_texts.h"
#include "refdata/err_msg_database.h"
#include "ui/form_socket.h"
#include "ui/form_stage_up_confirm.h"
#include "ui/form_sys_init_data.h"

namespace tarvel::app {

TProductionGraph::TProductionGraph(TGraphOptions options)
    : options_(std::move(options)),
      records_(RecordOptionsOf(this, options_.records)),
      vacRecord_(records_.Monitor),
      models_(vacRecord_),
      machineState_(records_, models_),
      link_(dispatcher_, models_),
      notifier_(windows_),
      notifications_(records_.Monitor, models_.Hard3, hardDefine_, notifier_),
      dispatcher_(models_, records_, link_, notifications_),
      commands_(link_, models_.Stage, machineState_),
      diagnostics_(link_, records_.LinkStatus),
      scanStarts_(commands_, models_.Scan),
      initData_(options_.findDataDir),
      hub_(link_, commands_, models_, records_, initData_, notifications_, options_.hub),
      dummy_(records_, models_, notifications_,
             [this](int machineType) -> base::Result<int> {
               base::Result<std::string> dir = initData_.DataDirOf(machineType);
               if (!dir.ok()) return dir.status();
               config::TFIBSystemINI ini(*dir);
               (void)ini.Load();  // a bad value takes its default, as for the configuration
               return ini.SystemType();
             }),
      apDataBase_(
          ApDataDir(),
          [this](const std::string& line) {
            hub_.MemoSocket().Add(hub::StampedLine(line, QDateTime::currentDateTime()));
          },
          options_.machineType),
      apControl_(models_, records_.Monitor, commands_, apDataBase_, notifications_, initData_,
                 [this](const std::string& line) {
                   hub_.MemoSocket().Add(hub::StampedLine(line, QDateTime::currentDateTime()));
                 }),
      headlessConfirm_([this](const std::string& line) {
        hub_.MemoSocket().Add(hub::StampedLine(line, QDateTime::currentDateTime()));
      }),
      stageSeq_({models_.Stage, records_.Stage, records_.Monitor, commands_, notifications_,
                 [this](int axis, double value) { stageServices_.ShowStageTarget(axis, value); },
                 [this](const std::string& line) {
                   hub_.MemoSocket().Add(hub::StampedLine(line, QDateTime::currentDateTime()));
                 }},
                headlessConfirm_),
      apertureServices_(hub_, models_.System, models_.Aperture, apControl_),
      hard3Services_(hub_, models_.Hard3, commands_),
      scanServices_(scanStarts_, notifications_, hub_.MemoScanBmp()),
      vacuumKeywords_(link_, [this] { return link_.SysInformation().SysHardType; }),
      vacuumServices_({hub_, vacuumKeywords_, link_, link_, models_.Vacuum, models_.Hard3,
                       commands_, records_.Monitor, notifications_}),
      stageServices_(hub_, models_.Stage, records_, commands_, notifications_, initData_,
                     stageSeq_),
      services_{apertureServices_, hard3Services_, scanServices_, vacuumKeywords_, vacuumServices_},
      hubAccess_(hub_),
      ports_{hubAccess_,      models_,        records_,       commands_,
             link_,           notifications_, dummy_,         scanStarts_,
             apControl_,      initData_,      windows_,       notifier_,
             vacuumKeywords_, stageSeq_,      stageServices_, hard3Services_.Settings()},
      automation_(options_.startMode, ports_, diagnostics_,
                  [this](const std::string& l) { Log(l); }),
      metricsSources_(
          diagnostics_, link_, records_.Monitor, [this](int n) { return AlarmText(n); }, notifier_,
          [this]() -> const automation::TAutomationServer* { return automation_.Server(); }) {
  hubReady_ = true;
  // The records were opened before the hub, so their failures reached only the log: say in the
  // memo too which ones the server runs without.
  for (const shm::MissingRecord& m : records_.LinkStatus.MissingRecords()) {
    RecordFailure("running without " + m.name + ", clients find no values there: " + m.why);
  }
  records_.Monitor.SetAlarmTextSource([this](int n) { return AlarmText(n); });
  // The Hard3 model converts the gauge inputs with the configured gauge types.
  initData_.OnGaugeTypeChanged = [this](int gauge, int type) {
    models_.Hard3.SetGaugeType(gauge, type);
  };
  link_.SetSecondFibSource([this] { return initData_.SecondFIB(); });
  // The vacuum page's system-error edit raises and clears alarms 1..32 as a vacuum report would.
  vacuumServices_.SetAlarmBits(
      [this](std::uint32_t bits) { dispatcher_.UpdateAlarmRange(bits, 1, 32); });
  // Debug mode or no link: the page's keywords and status edits go to the offline simulator.
  vacuumServices_.SetSimulator(
      [this](const std::string& keyword) { return dummy_.VacuumKeyword(keyword); },
      [this](int index, int value) {
        dummy_.StoreDeviceState(index, static_cast<std::int16_t>(value));
      });
  dummy_.SetOfflineTest([this] { return hub_.DebugMode() || !hub_.LinkReady(); });
  dummy_.SetApertureRowReader([this](const std::vector<std::string>& columns, int n) {
    return apDataBase_.Values(columns, n);
  });
  QObject::connect(&hub_, &hub::TSocketHub::MachineTypeChanged, &hub_, [this](int type) {
    apDataBase_.SetMachineType(type);
    dummy_.SetMachineType(static_cast<std::uint8_t>(type));
  });
  // The catalogue's own notifications (a refused scan start, a vacuum keyword) go to the service
  // like everyone else's.
  QObject::connect(&link_, &link::TOrvoComAna::OnDataChanged, &notifications_,
                   [this](int msgid) { notifications_.NotifyChange(msgid); });
  // Each new ion report reaches the ion object's client as an event carrying the report counter.
  QObject::connect(&link_, &link::TOrvoComAna::OnUpIonData, &hub_,
                   [this] { notifier_.FireIonEvent(models_.Ion.IonInformation().reportCounter); });
  hub_.SetMachineType(options_.machineType == 2 ? 2 : 1);
  if (options_.port) link_.Port = *options_.port;
  if (!options_.window) return;
  window_ = std::make_unique<ui::TFormSocket>(hub_, initData_, diagnostics_, services_);
  // The window starts hidden and minimised, so "can't connect" can bring it up.
  window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
  initWindow_ = std::make_unique<ui::TFormSysInitData>(initData_);
  initWindow_->Refresh();
  window_->SetInitDataWindow(initWindow_.get());
  window_->InstallDeactivationHandler();
  stageConfirm_ = std::make_unique<ui::TForm_StageUpConfirm>();
  stageSeq_.SetConfirm(*stageConfirm_);
}

std::filesystem::path TProductionGraph::ApDataDir() {
  base::Result<std::string> dir =
      options_.findDataDir
          ? options_.findDataDir(options_.machineType == 2 ? 2 : 1)
          : base::Result<std::string>(base::Status::Unavailable("no way to find it"));
  if (dir.ok()) return *dir;
  hub_.MemoSocket().Add(hub::StampedLine(
      "aperture tables: no data folder: " + dir.status().message(), QDateTime::currentDateTime()));
  return {};
}

shm::RecordOptions TProductionGraph::RecordOptionsOf(TProductionGraph* graph,
                                                     shm::RecordOptions o) {
  if (!o.log) o.log = [graph](const std::string& line) { graph->RecordFailure(line); };
  return o;
}

void TProductionGraph::RecordFailure(const std::string& line) {
  if (hubReady_) {
    hub_.MemoSocket().Add(
        hub::StampedLine("Shared records: " + line, QDateTime::currentDateTime()));
  } else {
    Log("Shared records: " + line);
  }
}

std::string TProductionGraph::AlarmText(int n) {
  // The hardware error log always reads the ORVO line's table. It is read once, on the first
  // alarm line, and kept: the log line is written on the receive path, where opening and
  // checking the store per line could wait on another program's lock.
  if (!alarmTexts_) {
    auto report = [this](const std::string& line) { RecordFailure(line); };
    base::Result<std::string> dir =
        options_.findDataDir
            ? options_.findDataDir(1)
            : base::Result<std::string>(base::Status::Unavailable("no data folder"));
    if (dir.ok()) {
      refdata::TErrMsgDataBase table(*dir, 1, report);
      alarmTexts_ = table.AllErrMsgs();
    } else {
      report("error messages: " + dir.status().message() + "; the built-in texts are used");
      alarmTexts_ = refdata::DefaultErrMsg(1);
    }
  }
  if (n < 1 || n > refdata::kAlarmTextCount) return " ";
  return (*alarmTexts_)[static_cast<std::size_t>(n - 1)];
}

TProductionGraph::~TProductionGraph() {
  hubReady_ = false;
  // The sequencer outlives the dialog: it must not ask a dialog that is gone.
  stageSeq_.Abort("the server is closing");
  stageSeq_.SetConfirm(headlessConfirm_);
  stageConfirm_.reset();
  initWindow_.reset();
  window_.reset();
}

void TProductionGraph::ReadInitialDataAtStart() {
  // The CL type and the stage constants follow the initial-data file; without this the System
  // page shows "Type-98" and "Save CL Type" fails until a client sets CurDir.
  std::error_code ec;
  const std::filesystem::path file =
      config::ResolveCaseInsensitive(config::NativePath(link_.Path) / "ORVOInitData.INI");
  if (!std::filesystem::exists(file, ec)) return;
  if (base::Status s = hub_.ReopenDataFiles(link_.Path); !s.ok()) {
    Log("initial data: " + s.message());
  }
}

base::Status TProductionGraph::StartCapture(const std::string& path) {
  if (capture_) return base::Status::InvalidArgument("a capture is already running");
  auto capture = std::make_unique<link::TLinkCapture>();
  if (base::Status s = capture->Open(path); !s.ok()) return s;
  capture_ = std::move(capture);
  dispatcher_.AddFrameListener([this](const link::ReceivedFrame& f) {
    if (!capture_->Active()) return;
    capture_->Received(f.body);
    if (!capture_->Active()) CaptureStopped();
  });
  link_.AddSentListener([this](std::initializer_list<std::span<const std::uint8_t>> parts) {
    if (!capture_->Active()) return;
    capture_->Sent(parts);
    if (!capture_->Active()) CaptureStopped();
  });
  // Buffered writes keep the link fast; a crash loses at most the last second.
  captureFlush_.setInterval(1000);
  QObject::connect(&captureFlush_, &QTimer::timeout, [this] {
    capture_->Flush();
    if (!capture_->Active()) CaptureStopped();
  });
  captureFlush_.start();
  Log("capturing the link to " + path);
  return base::Status::Ok();
}

void TProductionGraph::CaptureStopped() {
  captureFlush_.stop();
  const std::string why = capture_->Failure().value_or("capture stopped");
  if (hubReady_) {
    hub_.MemoSocket().Add(hub::StampedLine(why, QDateTime::currentDateTime()));
  } else {
    Log(why);
  }
}

void TProductionGraph::StartMetrics() {
  if (!options_.metrics || metricsServer_) return;
  auto server =
      std::make_unique<metrics::TMetricsServer>([this] { return metricsSources_.Collect(); });
  if (base::Status s = server->Start(*options_.metrics); !s.ok()) {
    Log(s.message() + "; running without the metrics endpoint");
    return;
  }
  metricsServer_ = std::move(server);
  Log("metrics: serving " + metricsServer_->Url());
}

base::Status TProductionGraph::Start() {
  // Scan state words start cleared for every client that opens the monitor record. A record
  // that could not be opened has already said why; the server runs without it.
  (void)records_.Monitor.SetScanState(0);
  (void)records_.Monitor.SetScanRunning(0);
  (void)records_.Monitor.SetScanState2(0);
  ReadInitialDataAtStart();
  if (!window_) hub_.FormShow();  // the hub part of showing: the scan timer by hardware type
  StartMetrics();
  return automation_.Start(
      options_.systemBus ? automation::TBusKind::kSystem : automation::TBusKind::kSession,
      options_.busName);
}

}  // namespace tarvel::app
