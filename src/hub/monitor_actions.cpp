/*
 * Turns the monitor window's controls into changes on the hub's system model, monitor record and
 * link, so the window only reads snapshots and calls in. Each action reads what it needs through
 * the hub at call time and keeps no state of its own. The record is written before the controller
 * or the initial-data file is told, and a later step runs only if the earlier one succeeded.
 * Failures the operator must see are stamped into the socket memo and also returned.
 */
#include "hub/monitor_actions.h"

#include <QDateTime>

#include "config/init_data_file.h"
#include "hub/hub_texts.h"
#include "hub/socket_hub.h"

namespace tarvel::hub {
namespace {

// Stamps the line with the current local time before it enters the socket memo.
void SayInMemo(TSocketHub& hub, const std::string& text) {
  hub.MemoSocket().Add(StampedLine(text, QDateTime::currentDateTime()));
}

}  // namespace

// Starts from the struct's defaults (Hard3 and Stage on). "HARD2" replaces them outright. A PADO
// "HARD3" system narrows Stage: stageType 4 gives false, 6 gives true. Any other combination keeps
// the defaults.
THardwarePagesShown HardwarePagesShown(const std::string& hardType, const std::string& sysName,
                                       std::size_t stageType) {
  THardwarePagesShown shown;
  if (hardType == "HARD2") {
    shown.hard3 = false;
    shown.hard2 = true;
    shown.beam = true;
    return shown;
  }
  if (hardType == "HARD3" && IsPado(sysName)) {
    shown.stage = stageType >= 5 && stageType <= 7;
  }
  return shown;
}

THardwarePagesShown HardwarePagesShown(TSocketHub& hub) {
  const model::SysInformation info = hub.Link().SysInformation();
  return HardwarePagesShown(info.SysHardType, info.SysName, hub.InitData().StageType());
}

void RequestVersionReports(TSocketHub& hub) {
  if (hub.DebugMode()) return;
  link::TOrvoComAna& link = hub.Link();
  // The stage report is skipped on the PADO line; the vacuum report is always asked for outside
  // debug mode.
  if (!IsPado(link.SysInformation().SysName)) (void)link.CmdStageRequest(2);
  (void)link.CmdVacRequest(3);
}

void AdjustControllerTime(TSocketHub& hub) {
  (void)hub.Commands().CmdSysSetTime();
}

bool MagLockSet(TSocketHub& hub) {
  const base::Result<std::int16_t> lock = hub.Records().Monitor.GetMagLock();
  // A failed read and a zero value both count as unlocked.
  return lock.ok() && *lock != 0;
}

bool Ios2UnitPresent(TSocketHub& hub) {
  return hub.Models().Hard3.IsBoardPresent(model::TOrvoHard3Info::kIos2);
}

base::Status MagUnlock(TSocketHub& hub) {
  base::Status s = hub.Records().Monitor.SetMagLock(0);
  // The controller is told only after the record write succeeded. Either failure ends up in the
  // memo.
  if (s.ok() && !hub.DebugMode() && hub.LinkReady()) s = hub.Commands().CmdOpticsMagLock(false);
  if (!s.ok()) SayInMemo(hub, "Mag Unlock: " + s.message());
  return s;
}

void StepCLType(TSocketHub& hub) {
  auto& sys = hub.Link().SystemInfo();
  const std::uint8_t type = sys.SysInformation().CLType;
  // A value at kCLTypes - 1 or above, including one already out of range, wraps to 0.
  sys.SetCLType(type >= model::kCLTypes - 1 ? 0 : static_cast<std::uint8_t>(type + 1));
}

base::Status SaveCLType(TSocketHub& hub) {
  const int type = hub.Link().SystemInfo().SysInformation().CLType;
  // No initial-data file loaded yet, or a record that cannot be held: said, not swallowed.
  base::Status s = hub.Records().Monitor.SetCLType(type);
  // The file under the link's data path is written only once the record has accepted the value.
  if (s.ok()) s = config::TInitDataFile(hub.Link().Path).SaveCLType(type);
  if (!s.ok()) SayInMemo(hub, "Save CL Type: " + s.message());
  return s;
}

bool DebugToggleHardType(TSocketHub& hub) {
  if (!hub.DebugMode()) return false;
  auto& sys = hub.Link().SystemInfo();
  const std::string type = sys.SysInformation().SysHardType;
  if (type == "HARD2") sys.SetHardType("HARD3");
  if (type == "HARD3") sys.SetHardType("HARD2");
  return true;
}

bool DebugStepApertureType(TSocketHub& hub) {
  if (!hub.DebugMode()) return false;
  auto& sys = hub.Link().SystemInfo();
  const std::int32_t type = sys.SysInformation().SysApertureType;
  // 4 and anything larger go to 0; a negative value just steps up by one.
  sys.SetApertureType(type >= 4 ? 0 : type + 1);
  return true;
}

bool AlarmFlagSet(TSocketHub& hub, int n) {
  // The range is checked here, so the record is never asked about a number outside 0..150.
  if (n < 0 || n > 150) return false;
  // The flags are the monitor record's, as clients and other processes see them.
  const auto flag = hub.Records().Monitor.GetAlarm(n);
  return flag.ok() && *flag != 0;
}

base::Status ToggleAlarmAsShown(TSocketHub& hub, int n, bool shownSet) {
  // A panel that showed the alarm set asks for it to be cleared, and one that showed it clear asks
  // for it to be raised.
  base::Status s = hub.PanelAlarm(n, !shownSet);
  if (!s.ok()) SayInMemo(hub, "alarm " + std::to_string(n) + ": " + s.message());
  return s;
}

}  // namespace tarvel::hub
