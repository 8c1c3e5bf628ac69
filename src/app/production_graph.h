// TProductionGraph: the whole running server, built in one place.
//
// `tarvel`'s main parses its options and builds this; the production-graph test builds the
// same graph headless. Members are declared in construction order: the shared records, the
// unit models, the command state over both, the link manager, the client windows and the
// notification delivery adapter, the hardware definitions, the notification service (the one
// home of alarms and client notification), the dispatcher (the link is built before it and only
// keeps its reference until frames flow; the pass publishes through the built link and raises
// through the service), the command catalogue (sending through the link, reading the command
// state), the link diagnostics (over the link and the link-status record), the scan starts, the
// configuration, the hub, the offline simulator, the aperture tables and the aperture
// controller, the headless services (src/services, bound to the hub's signals), the automation
// objects' access to the hub and the automation host with the objects' ports; then, when a
// window is wanted, the monitor window and the initial-data window. Every collaborator is a
// required reference of the part that uses it; nothing falls back to a stand-in.
//
// Record-layer failures (a record that cannot be opened or adopted, a skipped access, a mutex
// taken over) go to the socket memo, whose lines reach the log; before the hub exists, to the
// log, and each record the server runs without is named in the memo once the hub exists. Start-up
// steps run in Start(): the scan state words of the monitor record are cleared, the CL type is read
// from the initial-data file when the data folder has one, the automation server claims its bus
// name, and the metrics endpoint (when an address is given) starts listening; an endpoint that
// cannot listen is said in the log and the server runs on without it. Main thread only.
#pragma once

#include <QDBusConnection>
#include <QTimer>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/machine_state.h"
#include "app/socket_hub_access.h"
#include "app/vac_monitor_record.h"
#include "automation/automation_host.h"
#include "automation/client_notifier.h"
#include "automation/message_windows.h"
#include "config/sys_init_data.h"
#include "hub/notification_service.h"
#include "hub/socket_hub.h"
#include "link/dispatcher.h"
#include "link/link_capture.h"
#include "link/link_diagnostics.h"
#include "link/orvo_com_ana.h"
#include "link/scan_starts.h"
#include "metrics/metrics_address.h"
#include "metrics/metrics_server.h"
#include "metrics/metrics_sources.h"
#include "model/unit_models.h"
#include "refdata/alarm_texts.h"
#include "refdata/ap_data_base.h"
#include "refdata/hard_define.h"
#include "sequencers/ap_control.h"
#include "sequencers/stage_seq.h"
#include "sequencers/stage_up_confirm.h"
#include "services/services.h"
#include "services/stage_services.h"
#include "shm/shared_records.h"
#include "simulator/dummy.h"

namespace tarvel::ui {
class TFormSocket;
class TFormSysInitData;
class TForm_StageUpConfirm;
}  // namespace tarvel::ui

namespace tarvel::app {

struct TGraphOptions {
  automation::TStartMode startMode = automation::TStartMode::kUser;
  bool window = false;              // build the monitor and initial-data windows
  int machineType = 1;              // the hub's machine type at start
  std::optional<std::string> port;  // overrides the controller port (tests)
  hub::TSocketHub::Options hub;
  shm::RecordOptions records;
  // Finds the data folder of FIBSystem.INI for a machine type.
  std::function<base::Result<std::string>(int machineType)> findDataDir;
  bool systemBus = false;  // serve the automation objects on the system bus
  QString busName = automation::TAutomationServer::kServiceName;
  // Where the metrics endpoint listens; none: no endpoint (the default).
  std::optional<metrics::TMetricsAddress> metrics;
  // A line of the program's own, to be stamped. Memo lines (stamped already) go to hub.log.
  std::function<void(const std::string&)> log;
};

class TProductionGraph {
 public:
  explicit TProductionGraph(TGraphOptions options);
  ~TProductionGraph();
  TProductionGraph(const TProductionGraph&) = delete;
  TProductionGraph& operator=(const TProductionGraph&) = delete;

  // The start-up steps and the automation server. Fails only when the bus name cannot be
  // claimed; the caller decides whether that ends the program.
  base::Status Start();
  // Records every frame received and sent from now on into `path` (see link/link_capture.h).
  // Fails when the file cannot be created; a later write failure ends capturing with a memo
  // line, never the link.
  base::Status StartCapture(const std::string& path);
  const link::TLinkCapture* Capture() const { return capture_.get(); }

  shm::TSharedRecords& Records() { return records_; }
  model::TUnitModels& Models() { return models_; }
  TMachineState& MachineState() { return machineState_; }
  link::TDispatcher& Dispatcher() { return dispatcher_; }
  link::TOrvoCommands& Commands() { return commands_; }
  link::TOrvoComAna& Link() { return link_; }
  link::TLinkDiagnostics& Diagnostics() { return diagnostics_; }
  link::TScanStarts& ScanStarts() { return scanStarts_; }
  config::TSysInitData& InitData() { return initData_; }
  automation::TMessageWindows& Windows() { return windows_; }
  automation::TClientNotifier& Notifier() { return notifier_; }
  refdata::THardDefine& HardDefine() { return hardDefine_; }
  hub::TNotificationService& Notifications() { return notifications_; }
  hub::TSocketHub& Hub() { return hub_; }
  simulator::TDummy& Dummy() { return dummy_; }
  refdata::TApDataBase& ApDataBase() { return apDataBase_; }
  sequencers::TApControl& ApControl() { return apControl_; }
  sequencers::TStageSeq& StageSeq() { return stageSeq_; }
  services::TStageServices& StageServices() { return stageServices_; }
  services::TApertureServices& ApertureServices() { return apertureServices_; }
  services::THard3Services& Hard3Services() { return hard3Services_; }
  services::TScanServices& ScanServices() { return scanServices_; }
  services::TVacuumKeywords& VacuumKeywords() { return vacuumKeywords_; }
  const services::TServices& Services() const { return services_; }
  TSocketHubAccess& HubAccess() { return hubAccess_; }
  const automation::TAutomationPorts& Ports() const { return ports_; }
  automation::TAutomationHost& Automation() { return automation_; }
  const metrics::TMetricsSources& MetricsSources() const { return metricsSources_; }
  // The metrics endpoint once Start has opened it; nullptr without one.
  metrics::TMetricsServer* MetricsServer() { return metricsServer_.get(); }
  ui::TFormSocket* Window() { return window_.get(); }
  ui::TFormSysInitData* InitWindow() { return initWindow_.get(); }

 private:
  void Log(const std::string& line) const {
    if (options_.log) options_.log(line);
  }
  void ReadInitialDataAtStart();
  void StartMetrics();
  void CaptureStopped();
  // A failure of the record layer: the socket memo (and so the log) once the hub exists, the
  // log before.
  void RecordFailure(const std::string& line);
  // The text of alarm n for the hardware error log, from the error-message table (read once).
  std::string AlarmText(int n);
  static shm::RecordOptions RecordOptionsOf(TProductionGraph* graph, shm::RecordOptions o);
  // The data folder of the start machine type, where the aperture tables live; empty (and said
  // in the socket memo) when there is none.
  std::filesystem::path ApDataDir();

  TGraphOptions options_;
  bool hubReady_ = false;
  // The ORVO line's alarm texts, read from the table at the first alarm line.
  std::optional<std::array<std::string, refdata::kAlarmTextCount>> alarmTexts_;
  shm::TSharedRecords records_;
  TVacMonitorRecord vacRecord_;
  model::TUnitModels models_;
  TMachineState machineState_;
  // Made by StartCapture; declared before the dispatcher and the link, whose listeners use it.
  std::unique_ptr<link::TLinkCapture> capture_;
  QTimer captureFlush_;
  link::TOrvoComAna link_;
  // Client notification: the windows clients register, the delivery adapter over them, the
  // hardware definitions 1149 switches, and the service every part raises through.
  automation::TMessageWindows windows_;
  automation::TClientNotifier notifier_;
  refdata::THardDefine hardDefine_;
  hub::TNotificationService notifications_;
  link::TDispatcher dispatcher_;
  // The command catalogue, sending through the link; handed to everyone who sends commands.
  link::TOrvoCommands commands_;
  // The link's staleness figures, written into the link-status record and read by the
  // automation server's diagnostics interface.
  link::TLinkDiagnostics diagnostics_;
  // The scan starts, over the link and the scan model the command state reads.
  link::TScanStarts scanStarts_;
  config::TSysInitData initData_;
  hub::TSocketHub hub_;
  // The offline simulator; it follows the hub's machine type.
  simulator::TDummy dummy_;
  // The aperture tables and the aperture controller over them; their failures go to the socket
  // memo.
  refdata::TApDataBase apDataBase_;
  sequencers::TApControl apControl_;
  // The stage sequencer; it asks the operator through the window's dialog when there is one,
  // else through the headless stand-in, which refuses.
  sequencers::THeadlessStageUpConfirm headlessConfirm_;
  sequencers::TStageSeq stageSeq_;
  // The headless services, each listening to the hub's signals it needs; the window's pages take
  // theirs from services_.
  services::TApertureServices apertureServices_;
  services::THard3Services hard3Services_;
  services::TScanServices scanServices_;
  services::TVacuumKeywords vacuumKeywords_;
  services::TStageServices stageServices_;
  services::TServices services_;
  TSocketHubAccess hubAccess_;
  // What the automation objects reach.
  automation::TAutomationPorts ports_;
  automation::TAutomationHost automation_;
  // The figures a fleet's Prometheus scrapes, and the endpoint serving them when asked for.
  metrics::TMetricsSources metricsSources_;
  std::unique_ptr<metrics::TMetricsServer> metricsServer_;
  std::unique_ptr<ui::TFormSocket> window_;
  std::unique_ptr<ui::TForm_StageUpConfirm> stageConfirm_;
  // Created after the monitor window, destroyed before it.
  std::unique_ptr<ui::TFormSysInitData> initWindow_;
};

}  // namespace tarvel::app
