/*
 * Connects the controller link, the notification service, four Qt timers and, with ASEM, the CAN
 * dial panel. The precise main timer drives everything periodic: page refresh, the V1 close
 * countdown, memo trimming, the delayed start of scan polling, and, while Connect is down, a
 * four-phase start-up that runs one phase per tick. Connection failures are handled in two places.
 * The single-shot disconnect timer covers links that never come up, and ErrOccurred covers socket
 * errors. Both share connectWanted_, attemptCount_ and kMaxAttempts and end in GiveUpConnecting.
 * The view is optional; without it the hub runs headless and keeps its own visibility flag.
 */
#include "hub/socket_hub.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QPointer>

#include <cstdio>

#include "base/notification_ids.h"
#include "config/fib_system_ini.h"
#include "config/init_data_file.h"
#include "hub/hard3_panel.h"
#include "hub/hub_texts.h"

namespace tarvel::hub {
namespace {

QDateTime Now() {
  return QDateTime::currentDateTime();
}

// Unit id of the Hard3 reports that make the panel's dials follow the board readings.
constexpr std::int32_t kUnitHard3 = 23;
// The Hard3 output a running scan needs (the V1 close step resets it).
constexpr std::int32_t kScanOutputAddress = 768;
// Bit mask at kScanOutputAddress. It is set again on a controller scan start and reset when the V1
// close sequence ends.
constexpr std::int32_t kScanOutputBits = 16;

}  // namespace

TSocketHub::TSocketHub(link::TOrvoComAna& link, link::TOrvoCommands& commands,
                       model::TUnitModels& models, shm::TSharedRecords& records,
                       config::TSysInitData& initData, TNotificationService& notifications,
                       Options options, QObject* parent)
    : QObject(parent),
      link_(link),
      commands_(commands),
      models_(models),
      records_(records),
      initData_(initData),
      notifications_(notifications),
      options_(std::move(options)) {
  // Each memo's handler reads the hub's OnLog at call time, so replacing OnLog later still reaches
  // every memo.
  OnLog = options_.log;
  for (TMemoLines* m : {&memoSocket_, &memoCmdInfo_, &listMsg_, &memoSysErr_, &memoOS9_,
                        &memoError_, &memoHist_, &memoScanBmp_}) {
    m->OnLog = [this](const std::string& memo, const std::string& line) {
      if (OnLog) OnLog(memo, line);
    };
  }

  // Qt disconnects these when the hub goes, so nothing reaches a destroyed hub and nobody
  // clears another listener's handler.
  connect(&link_, &link::TOrvoComAna::OnErrOccurred, this,
          [this](int, int error, const std::string& msg) { ErrOccurred(error, msg); });
  connect(&link_, &link::TOrvoComAna::OnTimer, this, [this] { ComAnaTimer(); });
  connect(&link_, &link::TOrvoComAna::OnSendData, this,
          [this](const link::TOrvoComAna::SentFrame& sent) { ComAnaSendData(sent); });
  connect(&link_, &link::TOrvoComAna::OnLinkMessage, this,
          [this](const std::string& title, const std::string& text) {
            memoSocket_.Add(StampedLine(title + ": " + text, Now()));
          });
  connect(&link_, &link::TOrvoComAna::OnConnected, this, [this] { emit LinkUp(); });
  connect(&link_, &link::TOrvoComAna::OnDisconnected, this, [this] { emit LinkDown(); });
  connect(&notifications_, &TNotificationService::Notified, this,
          [this](int msgid) { Notified(msgid); });
  // The path and ini name must be set before LoadNetInfo. The address it loads becomes the edit
  // box's first text.
  link_.Path = "../Data";
  link_.IniFileName = "NetInfo.INI";
  link_.LoadNetInfo();
  editIPAdrs_ = link_.IPAddr;
  // A crash during an aperture change leaves the flag set in the record, and every client would
  // read aperture number -1 until the next change.
  if (base::Status s = records_.Monitor.SetApertureMoving(0); !s.ok()) {
    Note("aperture-changing flag not cleared: " + s.message());
  }

  const Intervals& iv = options_.intervals;
  timerMain_.setTimerType(Qt::PreciseTimer);
  timerMain_.setInterval(iv.mainMs);
  connect(&timerMain_, &QTimer::timeout, this, [this] { TimerMainTimer(); });
  timerScan_.setInterval(iv.scanMs);
  connect(&timerScan_, &QTimer::timeout, this, [this] { TimerScanTimer(); });
  // Single shot: the main tick starts it once per outage, and it gives up only if the link is
  // still down when it fires.
  timerDisconnect_.setSingleShot(true);
  timerDisconnect_.setInterval(iv.disconnectMs);
  connect(&timerDisconnect_, &QTimer::timeout, this, [this] { TimerDisconnectTimer(); });
  // The stage-sequence timeout only raises a flag; StartStgSeqTimeOut clears it and restarts the
  // timer.
  connect(&timerStgSeqTimeOut_, &QTimer::timeout, this, [this] { stgSeqTimedOut_ = true; });

  // An explicit option wins over the fixed INI value. The Hard3 model is told before any report
  // arrives.
  useASEM_ = options_.useASEM ? *options_.useASEM : config::TFIBSystemINI::FixedUseASEM();
  models_.Hard3.SetUseASEM(useASEM_);
  if (useASEM_) {
    dial::TOrvoCanDial::DialRecord dialRecord;
    dialRecord.get = [this](int i) { return records_.CanDial.GetDialWord(i); };
    dialRecord.set = [this](int i, std::int32_t v) { return records_.CanDial.SetDialWord(i, v); };
    dial_ = std::make_unique<dial::TOrvoCanDial>(dialRecord, this);
    // The panel's dials follow the Hard3 board readings after each Hard3 report. The
    // dispatcher outlives the hub, so the listener checks that the hub is still there.
    link_.Dispatcher().AddFrameListener(
        [self = QPointer<TSocketHub>(this), dialRecord](const link::ReceivedFrame& frame) {
          if (frame.ids.unit == kUnitHard3 && self && self->dial_) {
            ForwardHard3Panel(self->models_.Hard3, *self->dial_, dialRecord);
          }
        });
    dial_->OnMessage = [this](const std::string& title, const std::string& text) {
      memoSocket_.Add(StampedLine(title + ": " + text, Now()));
    };
    dial_->OnLog = [this](const std::string& line) { Note("CAN " + line); };
    // Opened only after its handlers are set, so messages produced while opening reach the memo
    // and the log.
    dial_->Open(options_.dialSearchDirs, iv.dialOpenDelayMs);
  }
  // Started last, so the first tick finds every connection and the dial already in place.
  timerMain_.start();
}

// The timers stop before members go, so no timeout runs on a half-destroyed hub.
TSocketHub::~TSocketHub() {
  timerMain_.stop();
  timerScan_.stop();
  timerDisconnect_.stop();
  timerStgSeqTimeOut_.stop();
  if (dial_) dial_->UnloadCanLibrary();
}

// True when any receiver is connected to the chosen signal, letting callers skip work nobody
// listens to.
bool TSocketHub::Listened(THubSignal signal) const {
  QMetaMethod m;
  switch (signal) {
    case THubSignal::kMainTick:
      m = QMetaMethod::fromSignal(&TSocketHub::MainTick);
      break;
    case THubSignal::kPhase3Step:
      m = QMetaMethod::fromSignal(&TSocketHub::Phase3Step);
      break;
    case THubSignal::kPhase4Step:
      m = QMetaMethod::fromSignal(&TSocketHub::Phase4Step);
      break;
    case THubSignal::kLinkUp:
      m = QMetaMethod::fromSignal(&TSocketHub::LinkUp);
      break;
    case THubSignal::kLinkDown:
      m = QMetaMethod::fromSignal(&TSocketHub::LinkDown);
      break;
    case THubSignal::kMachineTypeChanged:
      m = QMetaMethod::fromSignal(&TSocketHub::MachineTypeChanged);
      break;
  }
  return isSignalConnected(m);
}

void TSocketHub::Note(const std::string& text) {
  if (OnLog) OnLog("Hub", StampedLine(text, Now()));
}

void TSocketHub::FormShow() {
  refreshEnabled_ = true;
  // Scan polling runs only for HARD3 outside debug mode.
  if (HardType() == "HARD3" && !debugMode_) timerScan_.start();
  // At start the hard type is not known yet (nothing has been received): the main tick starts
  // the scan timer once the controller has said HARD3, so a server shown (or started headless)
  // before connecting polls the scan too.
  scanTimerAwaitsHardType_ = !timerScan_.isActive();
  Changed();
}

void TSocketHub::SetEditIPAdrs(std::string text) {
  editIPAdrs_ = std::move(text);
  Changed();
}

// Mirrors the two buttons' down states before acting. connectDown_ is what lets the main tick
// drive the link phases.
void TSocketHub::PressConnect() {
  connectDown_ = true;
  disconnectDown_ = false;
  BtnConnectClick();
}

void TSocketHub::PressDisconnect() {
  connectDown_ = false;
  disconnectDown_ = true;
  BtnDisconnectClick();
}

void TSocketHub::BtnConnectClick() {
  // Phase 1 is reset because every connect must run the start-up requests again. attemptCount_
  // grows by one per press, including automatic retries.
  if (editIPAdrs_ != link_.IPAddr) link_.IPAddr = editIPAdrs_;
  cantConnectNoted_ = false;
  link_.Connect();
  linkPhase_ = 1;
  editIPEnabled_ = false;
  if (view_) view_->SelectNetPage();
  ++attemptCount_;
  Changed();
}

void TSocketHub::BtnDisconnectClick() {
  link_.Disconnect();
  // Phase 1 again, so the next connect repeats the whole start-up.
  timerScan_.stop();
  linkPhase_ = 1;
  Changed();
}

void TSocketHub::SetDebugMode(bool on) {
  debugMode_ = on;
  Changed();
}

// Listeners see the new type before the page refresh is marked.
void TSocketHub::SetMachineType(int type) {
  machineType_ = type;
  emit MachineTypeChanged(type);
  Changed();
}

void TSocketHub::StartStgSeqTimeOut(int ms) {
  stgSeqTimedOut_ = false;
  timerStgSeqTimeOut_.start(ms);
}

void TSocketHub::StopStgSeqTimeOut() {
  timerStgSeqTimeOut_.stop();
}

void TSocketHub::StartV1Close() {
  // State 1 waits out v1CloseS seconds; state 2 is the closing stage; state 0 is idle.
  v1Deadline_ = QDeadlineTimer(std::chrono::seconds(options_.intervals.v1CloseS));
  v1State_ = 1;
}

void TSocketHub::StopV1Close() {
  v1Deadline_ = QDeadlineTimer(std::chrono::seconds(options_.intervals.v1CloseS));
  v1State_ = 0;
  v1Label_ = "xxx";
}

// Called once per main tick. Nothing happens while idle or while the initial data disables V1
// closing, and the label is left as it was.
void TSocketHub::V1CloseStep() {
  if (v1State_ == 0) return;
  if (!initData_.V1CloseEnabled()) return;
  const bool hard3 = HardType() == "HARD3";
  if (v1State_ == 1 && v1Deadline_.hasExpired()) {
    // A second FIB resets bit 0x4000 at address 1540. Otherwise the vacuum closes V1 and, when
    // valve state 32 reads 2, also FE.
    if (initData_.SecondFIB()) {
      (void)commands_.CmdHard3Bits(link::THard3BitOp::kReset, 1540, 0x4000);
    } else {
      (void)commands_.CmdVacCommand("VCLOSE_IG");
      // Vacuum state 32 of the monitor record; an unreadable record closes only V1.
      const base::Result<std::int16_t> fe = records_.Monitor.GetValveState(32);
      if (fe.ok() && *fe == 2) (void)commands_.CmdVacCommand("SE_VCLOSE_FE");
    }
    v1State_ = 2;
    // Only HARD3 gets a closing deadline. Other types leave state 2 for 0 on the next tick.
    if (hard3) v1Deadline_ = QDeadlineTimer(std::chrono::seconds(options_.intervals.v1ClosingS));
  } else if (v1State_ == 2) {
    if (!hard3) {
      v1State_ = 0;
    } else if (v1Deadline_.hasExpired()) {
      (void)commands_.CmdHard3Bits(link::THard3BitOp::kReset, kScanOutputAddress, kScanOutputBits);
      v1State_ = 0;
    }
  }
  if (v1State_ != 0) {
    char buf[16];
    // Shows the remaining whole seconds, right-aligned to width 3: 12500 ms left gives " 12".
    std::snprintf(buf, sizeof buf, "%3d", static_cast<int>(v1Deadline_.remainingTime() / 1000));
    v1Label_ = buf;
  } else {
    v1Label_ = "xxx";
  }
}

void TSocketHub::TimerMainTimer() {
  const Intervals& iv = options_.intervals;
  timerMain_.setInterval(iv.busyMs);
  if (view_) view_->RefreshPages();
  // What notifications changed since the last tick is shown once, here.
  if (notifications_.Clients().TakeChanged()) Changed();
  V1CloseStep();
  emit MainTick();
  TrimMemos();
  timerMain_.setInterval(iv.mainMs);
  // Completes the deferred start FormShow left pending once a connected controller has reported
  // HARD3.
  if (scanTimerAwaitsHardType_ && !debugMode_ && link_.IsConnected() != 0 &&
      HardType() == "HARD3") {
    scanTimerAwaitsHardType_ = false;
    timerScan_.start();
  }

  // Link handling runs only while Connect is down. A link that is not up only arms the disconnect
  // timer, and only if it is not already running.
  if (!connectDown_) return;
  if (link_.IsConnected() == 0) {
    if (!timerDisconnect_.isActive()) timerDisconnect_.start();
    return;
  }
  cantConnectNoted_ = false;
  // A link that came up ends a retry series, so the next outage again gets kMaxAttempts tries.
  if (connectWanted_) {
    connectWanted_ = false;
    attemptCount_ = 0;
  }
  // Phases 1, 2 and 3 each run once and advance linkPhase_; from then on phase 4 runs every tick.
  switch (linkPhase_) {
    case 1:
      Phase1();
      break;
    case 2:
      Phase2();
      break;
    case 3:
      Phase3();
      break;
    default:
      Phase4();
      break;
  }
}

void TSocketHub::Phase1() {
  timerMain_.setInterval(options_.intervals.phase1Ms);
  Changed();  // shows the comm-log flags on their check boxes
  link::TOrvoComAna& l = link_;
  link::TOrvoCommands& c = commands_;
  (void)l.CmdSysInfoRequest();
  (void)l.CmdStageRequest(1);
  (void)l.CmdVacRequest(1);
  (void)l.CmdVacRequest(3);
  (void)c.CmdOpticsMagRequest();
  (void)c.CmdScanConditionRequest();
  (void)c.CmdVacCommand("DC_BEEP_OFF");
  (void)c.CmdHard3MachineDataRequest(999, 999);
  // Sections 0..16 are sent with 1.0 here, and Phase2 sends the same sections with 0.0 a tick
  // later.
  for (int section = 0; section <= 16; ++section) (void)c.CmdHard3MachineData(section, 63, 1.0);
  linkPhase_ = 2;
  Note("Link phase 1: start-up requests sent");
}

void TSocketHub::Phase2() {
  timerMain_.setInterval(options_.intervals.phase2Ms);
  link::TOrvoComAna& l = link_;
  link::TOrvoCommands& c = commands_;
  // The PADO line skips the aperture requests. Power and ion requests are further limited to
  // non-HARD3 systems.
  if (!IsPado(SysName())) {
    (void)l.CmdApertureRequest(2);
    (void)l.CmdApertureRequest(4);
    (void)l.CmdApertureRequest(3);
    if (HardType() != "HARD3") {
      (void)c.CmdPowerRequest(1);
      (void)l.CmdIonDataRequest();
      (void)c.CmdIonPresetRequest();
    }
  }
  (void)c.CmdStageParamRequest();
  (void)l.CmdStageRequest(2);
  for (int section = 0; section <= 16; ++section) (void)c.CmdHard3MachineData(section, 63, 0.0);
  linkPhase_ = 3;
  Note("Link phase 2: aperture, power, ion and stage requests sent");
}

void TSocketHub::Phase3() {
  emit Phase3Step();
  link::TOrvoCommands& c = commands_;
  // The panel DACs are preset only on machine type 1 with ASEM.
  if (machineType_ == 1 && useASEM_) {
    static constexpr std::array<std::array<std::int32_t, 2>, 6> kPanelDacs = {
        {{2584, 0}, {2595, 2048}, {2587, 32768}, {2588, 32768}, {2579, 32768}, {2580, 32768}}};
    for (const auto& [address, value] : kPanelDacs) (void)c.CmdHard3SetDac(address, value);
  }
  linkPhase_ = 4;
  // Restores the normal interval that phases 1 and 2 replaced with their own.
  timerMain_.setInterval(options_.intervals.mainMs);
  Note("Link phase 3 done; phase 4 runs");
}

void TSocketHub::Phase4() {
  emit Phase4Step();
  // The beam was blanked for a long move: unblank once X, Y, Z, T and R have all finished.
  model::TOrvoStageInfo& stage = models_.Stage;
  // A non-zero spare flag means the beam was blanked. It is cleared and the beam unblanked only
  // when every axis 0..kAxisR reports its move done.
  if (stage.SpareFlag() != 0) {
    bool done = true;
    for (int axis = 0; axis <= model::TOrvoStageInfo::kAxisR; ++axis)
      done &= stage.IsMoveDone(axis);
    if (done) {
      stage.SetSpareFlag(0);
      (void)commands_.CmdOpticsForceBlanking(false);
    }
  }
}

void TSocketHub::TimerScanTimer() {
  // A lost link brings the window back instead of polling.
  if (link_.IsConnected() == 0) {
    if (view_) {
      view_->RestoreWindow();
      view_->RestoreApplication();
    }
    return;
  }
  (void)commands_.CmdScanConditionRequest();
  if (view_ && view_->WindowVisible()) view_->RefreshScanStatus();
}

void TSocketHub::TimerDisconnectTimer() {
  timerDisconnect_.stop();
  // A link that came up before the timer fired needs nothing more.
  if (link_.IsConnected() != 0) return;
  if (connectWanted_) {
    // Below kMaxAttempts the retries from ErrOccurred are left to run. At the limit the series
    // ends and the operator is told.
    if (attemptCount_ < kMaxAttempts) return;
    connectWanted_ = false;
    attemptCount_ = 0;
  }
  GiveUpConnecting();
}

void TSocketHub::GiveUpConnecting() {
  const auto addCantConnect = [this] {
    const std::string stamp = "<" + StampText(Now()) + ">:";
    memoSocket_.Add(stamp + "ORVO Controller can't connect!!!");
    memoSocket_.Add("  Check ORVO Controller or LAN.");
  };
  // Headless, the message is added once per outage; cantConnectNoted_ is cleared by a connect
  // press or a connected tick. A hidden, minimised window is raised on the network page with the
  // message. Otherwise only the application is raised and no line is added.
  if (!view_) {
    // No window to raise: tell the log once per outage.
    if (!cantConnectNoted_) addCantConnect();
    cantConnectNoted_ = true;
  } else if (view_->WindowHiddenAndMinimised()) {
    view_->SelectNetPage();
    view_->RestoreApplication();
    view_->RestoreWindow();
    addCantConnect();
  } else {
    view_->RestoreApplication();
  }
  Changed();
}

void TSocketHub::ErrOccurred(int error, const std::string& msg) {
  Note("Socket Error " + std::to_string(error) + ": " + msg);
  // Releasing Connect stops the main tick's phase handling and lets the operator edit the address
  // again.
  disconnectDown_ = true;
  connectDown_ = false;
  editIPEnabled_ = true;
  if (connectWanted_) {
    if (attemptCount_ >= kMaxAttempts) {
      // Retrying without end would only spin: give up as the disconnect tick would.
      connectWanted_ = false;
      attemptCount_ = 0;
      Note("Socket Retry stopped after " + std::to_string(kMaxAttempts) + " attempts");
      // Fast refusals never reach the disconnect tick: tell the operator here as it would.
      GiveUpConnecting();
    } else {
      memoSocket_.Add("<" + StampText(Now()) +
                      "> Socket Retry Count:" + std::to_string(attemptCount_));
      // The link has closed the failed socket; the new attempt starts from the event loop, not
      // inside the link's own error notification.
      if (!retryQueued_) {
        retryQueued_ = true;
        QTimer::singleShot(0, this, [this] {
          retryQueued_ = false;
          // The retry is dropped if retries were given up or Connect was pressed again in the
          // meantime; an open socket is closed first.
          if (!connectWanted_ || connectDown_) return;
          if (link_.Socket() != -1) link_.SDisconnect();
          PressConnect();
        });
      }
    }
  }
  Changed();
}

void TSocketHub::ComAnaTimer() {
  // Socket-memo trimming with hysteresis: start above 2000 lines, stop below 1500.
  if (memoSocket_.Count() > 2000) socketMemoTrimming_ = true;
  if (memoSocket_.Count() < 1500) socketMemoTrimming_ = false;
  // Hysteresis example: at 2001 lines, 5 lines go per tick until the count falls below 1500, with
  // no toggling near one limit.
  if (socketMemoTrimming_) memoSocket_.RemoveFirst(5);
  memoSocket_.Add(StampedLine(link_.StatusText(), Now()));
  Changed();
}

void TSocketHub::ComAnaSendData(const link::TOrvoComAna::SentFrame& sent) {
  // Only units 1..99 whose logging is switched on reach the socket memo.
  if (sent.ids.unit < 1 || sent.ids.unit >= 100 || !link_.IsLogged(sent.ids.unit)) return;
  memoSocket_.Add(CommandLogLine(sent, Now()));
}

void TSocketHub::BtnQuitClick() {
  SendToConsole("QUIT ORVO", std::string(1, '\x03'));
}

void TSocketHub::BtnRestartClick() {
  SendToConsole("START ORVO", "/h0/startORVO2\r");
}

void TSocketHub::SendToConsole(const std::string& button, const std::string& /*bytes*/) {
  // No console line exists yet; without this line the press would vanish, so the operator is
  // told nothing went out.
  memoOS9_.Add(
      StampedLine(button + ": no controller console line is open; nothing was sent", Now()));
}

void TSocketHub::AddListMessage(const std::string& text) {
  // Stamped with the time of day only, without the date.
  listMsg_.Add(Now().time().toString().toStdString() + ": " + text);
}

void TSocketHub::AddCmdInfoLine(const std::string& text) {
  const QTime t = Now().time();
  char ms[8];
  // Milliseconds are padded to width 3, so 7 ms shows as "  7".
  std::snprintf(ms, sizeof ms, "%3d", t.msec());
  memoCmdInfo_.Add(t.toString("hh:mm:ss ").toStdString() + ms + ": " + text);
}

void TSocketHub::TrimMemos() {
  // The command-info memo and the message list are not trimmed here.
  for (TMemoLines* m :
       {&memoSysErr_, &memoSocket_, &memoOS9_, &memoError_, &memoHist_, &memoScanBmp_}) {
    m->TrimLong();
  }
}

void TSocketHub::Notified(int msgid) {
  // A controller scan start ends any V1 countdown and logs the seconds since the last start
  // request (0.000 when none was made). It also sets the scan output again on HARD3 if it reads
  // clear. A stop starts the countdown except on machine type 2.
  if (msgid == base::kNotifyScanStarted) {
    StopV1Close();
    AddScanHistory("Scan Start From OS-9");
    char line[48];
    std::snprintf(line, sizeof line, "  Start Timer:%6.3f",
                  notifications_.SecondsSinceScanStartRequest());
    AddScanHistory(line);
    // The V1 close step resets this output; a scan the controller starts needs it set again.
    if (HardType() == "HARD3" && (models_.Hard3.GetDO(kScanOutputAddress) & kScanOutputBits) == 0)
      (void)commands_.CmdHard3Bits(link::THard3BitOp::kSet, kScanOutputAddress, kScanOutputBits);
  } else if (msgid == base::kNotifyScanStopped) {
    AddScanHistory("Scan Stop  From OS-9");
    if (machineType_ != 2) StartV1Close();
  }
}

void TSocketHub::Stamped(TMemoLines& memo, const std::string& text) {
  memo.Add(StampedLine(text, Now()));
}

void TSocketHub::ShowSocketStatus(bool on) {
  socketStatusLabel_ = on ? "TRUE" : "FALSE";
  Changed();
}

bool TSocketHub::MonitorVisible() const {
  // Headless, the visibility last asked for is reported.
  return view_ ? view_->WindowVisible() : visible_;
}

void TSocketHub::SetMonitorVisible(bool visible) {
  visible_ = visible;
  if (!view_) return;
  if (visible) {
    view_->RestoreWindow();
  } else {
    view_->HideWindow();
  }
}

base::Status TSocketHub::PanelAlarm(int alarm, bool raise) {
  // Raising uses kSetAndShowIfNew, so the alarm is shown only when it was clear before; clearing
  // always notifies.
  if (!raise) return notifications_.ClearAlarm(alarm, base::TClearNotice::kCleared);
  return notifications_.RaiseAlarm(alarm, base::TAlarmNotice::kSetAndShowIfNew).status();
}

void TSocketHub::CopyCLTypeToModel() {
  const auto type = records_.Monitor.GetCLType();
  if (!type.ok()) return;
  // The record is shared: a value no type has (left by a peer, or there before the file could be
  // read) would index the per-type tables. The model keeps the type it has.
  if (!model::CheckedIndex(*type, model::kCLTypes)) {
    Stamped(memoSocket_, "CL type " + std::to_string(*type) + " in the monitor record is not 0.." +
                             std::to_string(model::kCLTypes - 1) + "; kept " +
                             std::to_string(models_.System.SysInformation().CLType));
    return;
  }
  models_.System.SetCLType(static_cast<std::uint8_t>(*type));
}

base::Status TSocketHub::ReopenDataFiles(const std::string& dir) {
  records_.Monitor.HardwareLog().SetDataFolder(dir);
  // Both loads run even when the first fails. The monitor record's failure is returned first, then
  // the SEM coefficients' failure.
  const base::Status monitor = records_.Monitor.PublishInitData(config::TInitDataFile(dir).Read());
  const base::Status sem = records_.MonitoringSEM.LoadCoefficients(dir);
  // The CL type follows the initial-data file each time it is read.
  CopyCLTypeToModel();
  char id[16];
  // The id is the low 32 bits of the record memory's address in hexadecimal, padded to width 8.
  std::snprintf(
      id, sizeof id, "%8x",
      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(records_.Monitor.Memory().data()) &
                            0xFFFFFFFFu));
  Stamped(memoSocket_, "Monitor record " + records_.Monitor.SectionName() + " id " + id +
                           ", data files from " + dir);
  Changed();
  return monitor.ok() ? sem : monitor;
}

}  // namespace tarvel::hub
