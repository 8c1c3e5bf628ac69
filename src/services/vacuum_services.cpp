/*
 * Runs the vacuum service sequences on each hub main tick. Requests taken from the keyword object
 * start the vent, degas and Hard2 degas step machines, which read POWER board inputs and vacuum
 * device statuses and clear link flags when done. A Hard3 bit pulse, set and then reset on timers,
 * holds every sequence through pending_ and resumes at a chosen stage. The code also checks
 * keywords against a fixed list and sends them over the link or to an offline simulator, builds
 * the status page snapshot, and in debug mode edits list entries and the system error. view_
 * mirrors steps and inputs for a page.
 */
#include "services/vacuum_services.h"

#include <QTimer>

#include <algorithm>
#include <charconv>

#include "base/notification_ids.h"
#include "base/notification_port.h"
#include "hub/socket_hub.h"
#include "link/link_switches.h"
#include "link/orvo_commands.h"
#include "link/publication_link.h"
#include "model/orvo_hard3_info.h"
#include "model/orvo_vac_info.h"
#include "services/vacuum_keywords.h"
#include "shm/monit_data.h"

namespace tarvel::services {
namespace {

// A keyword and the numbered ones of a range ("MGS_OPEN_LINE", 1, 5: ..1 to ..5).
void AddRange(std::vector<std::string>& out, const std::string& stem, int first, int last) {
  // For example, ("MGS_OPEN_LINE", 6, 8) appends MGS_OPEN_LINE6 to MGS_OPEN_LINE8; when first is
  // greater than last, nothing is appended.
  for (int n = first; n <= last; ++n) out.push_back(stem + std::to_string(n));
}

// The order of the list is kept as given; SendKeyword tests only membership, so the order matters
// for display alone.
std::vector<std::string> BuildKeywords() {
  std::vector<std::string> k = {"VAC_START",
                                "VAC_TYPE",
                                "ROM_VER",
                                "START_MONITOR",
                                "STOP_MONITOR",
                                "EVAC_IG",
                                "VENT_IG",
                                "EVAC_MC",
                                "VENT_MC",
                                "EVAC_SUB",
                                "VENT_SUB",
                                "LIGHT_ON",
                                "LIGHT_OFF",
                                "VOPEN_IG",
                                "VCLOSE_IG",
                                "VOPEN_SUB",
                                "VCLOSE_SUB",
                                "SE_VOPEN_FE",
                                "SE_VCLOSE_FE",
                                "LOAD_IN",
                                "LOAD_OUT",
                                "UNLOAD_IN",
                                "UNLOAD_OUT",
                                "SE_VOPEN_FE_BAKING",
                                "SE_VCLOSE_FE_BAKING",
                                "SE_DOOR_OPEN",
                                "SE_DOOR_CLOSE",
                                "LIFT_UP",
                                "LIFT_NEUTRAL",
                                "LIFT_DOWN",
                                "UP_GAS",
                                "DOWN_GAS",
                                "OPEN_GAS",
                                "CLOSE_GAS",
                                "OPEN2_GAS",
                                "CLOSE2_GAS",
                                "DEGAS_GAS",
                                "UP_GAS2",
                                "DOWN_GAS2",
                                "OPEN_GAS2",
                                "CLOSE_GAS2",
                                "OPEN2_GAS2",
                                "CLOSE2_GAS2",
                                "DEGAS_GAS2",
                                "CS_REFRESH",
                                "RESET_ARM",
                                "MGS_DOWN_NOZZLE",
                                "MGS_UP_NOZZLE",
                                "MGS_OPEN_GAS",
                                "MGS_CLOSE_GAS"};
  AddRange(k, "MGS_OPEN_LINE", 1, 5);
  AddRange(k, "MGS_CLOSE_LINE", 1, 5);
  AddRange(k, "MGS_OPEN_GAS", 1, 5);
  AddRange(k, "MGS_CLOSE_GAS", 1, 5);
  for (const char* s : {"MGS_OPEN_WGAS", "MGS_CLOSE_WGAS", "MGS_OPEN_VEVAC", "MGS_CLOSE_VEVAC"}) {
    k.emplace_back(s);
  }
  AddRange(k, "MGS_4CH_OPEN_VEVAC", 1, 4);
  AddRange(k, "MGS_4CH_CLOSE_VEVAC", 1, 4);
  AddRange(k, "MGS_STATUS_4CH_VEVAC", 1, 4);
  AddRange(k, "MGS_4CH_OPEN_GAS", 1, 4);
  AddRange(k, "MGS_4CH_CLOSE_GAS", 1, 4);
  for (const char* s : {"SE_FRAME_LOCK_ON", "SE_FRAME_LOCK_OFF", "SE_MASK_LOCK_ON",
                        "SE_MASK_LOCK_OFF", "SE_ECHUCK_ON", "SE_ECHUCK_OFF"}) {
    k.emplace_back(s);
  }
  AddRange(k, "SE_ECHUCK_VTYPE", 1, 4);
  for (const char* s :
       {"ZSENS_SHUTTER_OPEN", "ZSENS_SHUTTER_CLOSE", "CCD_LASER_ON", "CCD_LASER_OFF",
        "LIFT_LEVEL_MOVE", "LIFT_VERTICAL_MOVE", "LIFT_TILT_STOP"}) {
    k.emplace_back(s);
  }
  AddRange(k, "MGS_OPEN_LINE", 6, 8);
  AddRange(k, "MGS_CLOSE_LINE", 6, 8);
  AddRange(k, "MGS_OPEN_GAS", 6, 8);
  AddRange(k, "MGS_CLOSE_GAS", 6, 8);
  AddRange(k, "MGS_4CH_OPEN_VEVAC", 5, 8);
  AddRange(k, "MGS_4CH_CLOSE_VEVAC", 5, 8);
  AddRange(k, "MGS_GUN_OPEN_VEVAC", 0, 2);
  AddRange(k, "MGS_GUN_CLOSE_VEVAC", 0, 2);
  return k;
}

}  // namespace

// The sequences advance only on MainTick; nothing runs between ticks except the pulse timers.
TVacuumServices::TVacuumServices(TPorts ports) : p_(ports) {
  connect(&p_.hub, &hub::TSocketHub::MainTick, this, [this] { Step(); });
}

// An empty keyword function makes offline sends fail as unavailable, and an empty status function
// leaves StepStatus without forwarding.
void TVacuumServices::SetSimulator(std::function<base::Status(const std::string&)> performKeyword,
                                   std::function<void(int, int)> storeStatus) {
  simulateKeyword_ = std::move(performKeyword);
  simulateStatus_ = std::move(storeStatus);
}

// ---- sequences

std::uint16_t TVacuumServices::PowerInputs() const {
  // Word 0 of the POWER board; a machine without one reads clear bits.
  return p_.hard3.GetDI(0);
}

// The status index is a row of the kDevices group of the vacuum model.
std::int16_t TVacuumServices::VacStatus(int index) const {
  return p_.vacuum.State(model::TVacGroup::kDevices, index);
}

// Needs the high-vacuum status at 1 and both the ready and interlock bits set.
bool TVacuumServices::IosReady() const {
  const std::uint16_t in = PowerInputs();
  return VacStatus(kStatusHvMc) == 1 && (in & kIosReadyBit) != 0 && (in & kIosInterlockBit) != 0;
}

// The vent step itself is not counted; the vent flag keeps the panel active.
bool TVacuumServices::Active() const {
  const link::TVacuumOperationFlags f = p_.flags.VacuumOperationFlags();
  return f.vent || f.evacuation || degasStep_ > 0 || hard2DegasStep_ > 0;
}

// While a pulse is pending, requests stay raised in the keyword object and are taken on the first
// tick after it ends.
void TVacuumServices::Step() {
  // A pulse or a wait holds every sequence until it is over.
  if (pending_) return;
  if (p_.keywords.TakeDegasRequest()) degasStep_ = 1;
  if (p_.keywords.TakeHard2DegasRequest()) hard2DegasStep_ = 1;
  if (p_.keywords.TakeVentRequest()) ventStep_ = 1;
  RunFrom(TStage::kStart);
}

// The stages fall through in order, so resuming at a later stage skips the earlier ones for that
// pass.
void TVacuumServices::RunFrom(TStage stage) {
  switch (stage) {
    case TStage::kStart: {
      // With nothing active, the panel and request marks are hidden and no step runs.
      if (!Active()) {
        view_.panelShown = false;
        view_.ventRequested = false;
        view_.evacRequested = false;
        return;
      }
      const std::uint16_t in = PowerInputs();
      const link::TVacuumOperationFlags f = p_.flags.VacuumOperationFlags();
      view_.panelShown = true;
      view_.vacuumReady = VacStatus(kStatusHvMc) == 1;
      view_.iosReady = (in & kIosReadyBit) != 0;
      view_.iosInterlock = (in & kIosInterlockBit) != 0;
      view_.ventRequested = f.vent;
      view_.evacRequested = f.evacuation;
      StepVent();
      view_.ventStep = ventStep_;
      // An evacuation flag with no vent sequence running calls for a follow-up. When IOS is ready,
      // a pulse runs first and the follow-up resumes at kEvacuationDone after it.
      evacFollowUp_ = f.evacuation && ventStep_ == 0;
      if (evacFollowUp_ && IosReady()) {
        StartPulse(TStage::kEvacuationDone, std::chrono::milliseconds(0));
        return;
      }
      [[fallthrough]];
    }
    case TStage::kEvacuationDone:
      // The exchange makes the follow-up act once. The vent and evacuation flags are cleared only
      // if the interlock bit is off, whether after the pulse or directly when IOS was not ready.
      if (std::exchange(evacFollowUp_, false) && (PowerInputs() & kIosInterlockBit) == 0) {
        p_.switches.SetVentFlag(false);
        p_.switches.SetEvacuationFlag(false);
      }
      [[fallthrough]];
    case TStage::kDegas:
      // True means StepDegas started a pulse, so the Hard2 degas step and the view update wait for
      // the resume at kHard2Degas.
      if (degasStep_ > 0 && StepDegas()) return;
      [[fallthrough]];
    case TStage::kHard2Degas:
      if (hard2DegasStep_ > 0) StepHard2Degas();
      view_.degasStep = degasStep_;
      view_.hard2DegasStep = hard2DegasStep_;
      view_.ventStep = ventStep_;
      return;
  }
}

// Step 1 starts a hold of kVentHold. Step 2 lasts while IOS stays ready and the hold has not
// passed, then starts a kVentSettle wait. Step 3 ends when that wait passes, and step 4 returns to
// idle on the next tick.
void TVacuumServices::StepVent() {
  switch (ventStep_) {
    case 1:
      ventDeadline_ = now_() + kVentHold;
      ventStep_ = 2;
      break;
    case 2:
      if (!(IosReady() && !Passed(ventDeadline_))) {
        ventDeadline_ = now_() + kVentSettle;
        ventStep_ = 3;
      }
      break;
    case 3:
      if (Passed(ventDeadline_)) ventStep_ = 4;
      break;
    case 4:
      ventStep_ = 0;
      break;
    default:
      ventStep_ = 0;
      break;
  }
}

// Waits for either degas status to turn on, then for both to be off, then for a cool-down. If the
// IOS ready bit is set in step 3, it overrides an expired cool-down in the same tick and starts
// the valve loop with a fresh kDegasValve deadline. Returns true only when a pulse was started.
bool TVacuumServices::StepDegas() {
  view_.degasShown = degasStep_;
  const std::uint16_t in = PowerInputs();
  switch (degasStep_) {
    case 1:
      if (VacStatus(kStatusDegas) == 1 || VacStatus(kStatusDegas2) == 1) degasStep_ = 2;
      break;
    case 2:
      if (VacStatus(kStatusDegas) == 0 && VacStatus(kStatusDegas2) == 0) {
        degasStep_ = 3;
        degasDeadline_ = now_() + kDegasCoolDown;
      }
      break;
    case 3:
      if (Passed(degasDeadline_)) degasStep_ = 6;
      if ((in & kIosReadyBit) != 0) {
        degasStep_ = 4;
        degasDeadline_ = now_() + kDegasValve;
      }
      break;
    case 4:
      // The deadline ends the valve loop whatever the inputs say.
      if (Passed(degasDeadline_)) {
        degasStep_ = 6;
      } else if (VacStatus(kStatusHvMc) == 1 && (in & kIosInterlockBit) != 0 &&
                 (in & kIosReadyBit) != 0) {
        degasStep_ = 5;
        StartPulse(TStage::kHard2Degas, kDegasSettle);
        return true;
      }
      break;
    case 5:
      if (Passed(degasDeadline_)) {
        degasStep_ = 6;
      } else {
        // The deadline here is still the valve deadline set when step 4 was first entered, so the
        // 4-5 loop cannot outlast it.
        degasStep_ = (in & kIosInterlockBit) != 0 ? 4 : 6;
      }
      break;
    case 6:
    default:
      degasStep_ = 0;
      p_.switches.SetDegasFlag(false);
      break;
  }
  return false;
}

// Turns the power unit's degas off once degas status 1 appears, waits for that status to drop,
// then turns the unit back on when high vacuum reads 1 and clears the degas flag.
void TVacuumServices::StepHard2Degas() {
  view_.degasShown = hard2DegasStep_;
  switch (hard2DegasStep_) {
    case 1:
      if (VacStatus(kStatusDegas) == 1) {
        (void)p_.commands.CmdPowerSet(kPowerUnitDegas, false);
        hard2DegasStep_ = 2;
      }
      break;
    case 2:
      if (VacStatus(kStatusDegas) == 0) hard2DegasStep_ = 3;
      break;
    case 3:
      if (VacStatus(kStatusHvMc) == 1) {
        (void)p_.commands.CmdPowerSet(kPowerUnitDegas, true);
        hard2DegasStep_ = 0;
        p_.switches.SetDegasFlag(false);
      }
      break;
    default:
      hard2DegasStep_ = 0;
      break;
  }
}

// Sets Hard3 bit 1, resets it after kPulseGap, and resumes after a further kPulseGap plus wait.
// With wait 0, the resume comes two gaps after the set. The timers use this object as context, so
// they do not fire after it is destroyed.
void TVacuumServices::StartPulse(TStage resume, std::chrono::milliseconds wait) {
  pending_ = true;
  view_.pulsePending = true;
  view_.degasShown = degasStep_;
  (void)p_.commands.CmdHard3Bits(link::THard3BitOp::kSet, 1, 1);
  QTimer::singleShot(kPulseGap, Qt::PreciseTimer, this, [this, resume, wait] {
    (void)p_.commands.CmdHard3Bits(link::THard3BitOp::kReset, 1, 1);
    QTimer::singleShot(kPulseGap + wait, Qt::PreciseTimer, this, [this, resume] {
      pending_ = false;
      view_.pulsePending = false;
      RunFrom(resume);
    });
  });
}

// ---- keyword list

const std::vector<std::string>& TVacuumServices::Keywords() {
  // Built once on first use; static local initialisation is thread-safe in C++11 and later.
  static const std::vector<std::string> keywords = BuildKeywords();
  return keywords;
}

// An unlisted keyword is refused before anything is noted. A listed one is noted, raising its
// requests and flags, before the send is tried, even if the send then fails.
base::Status TVacuumServices::SendKeyword(std::string_view keyword) {
  const std::vector<std::string>& list = Keywords();
  if (std::find(list.begin(), list.end(), keyword) == list.end()) {
    return base::Status::InvalidArgument("not a vacuum keyword of the list: \"" +
                                         std::string(keyword) + "\"");
  }
  p_.keywords.NoteVacuumKeyword(keyword);
  // The real link is used only outside debug mode with the link ready; otherwise the simulator
  // handles the keyword.
  if (!p_.hub.DebugMode() && p_.hub.LinkReady()) return p_.commands.CmdVacCommand(keyword);
  if (!simulateKeyword_) {
    return base::Status::Unavailable("no link and no offline simulator for " +
                                     std::string(keyword));
  }
  return simulateKeyword_(std::string(keyword));
}

// ---- status page

TVacuumStatus TVacuumServices::Status() const {
  // The model's counts are reordered to parts, statuses and sensors. Each list shows its reported
  // count cut to the smaller of its row count and kVacSlots, and a negative count shows no rows.
  // An unreadable entry becomes an empty optional.
  TVacuumStatus s;
  const model::VacInformation info = p_.vacuum.VacInformation();
  // Counts: N2 parts, N1 statuses, N3 sensors.
  s.reported = {info.counts[1], info.counts[0], info.counts[2]};
  for (int list = 0; list < 3; ++list) {
    const int shown = std::clamp(s.reported[static_cast<std::size_t>(list)], 0,
                                 std::min(kRows[static_cast<std::size_t>(list)], model::kVacSlots));
    auto& values = s.values[static_cast<std::size_t>(list)];
    values.reserve(static_cast<std::size_t>(shown));
    for (int i = 0; i < shown; ++i) {
      base::Result<std::int16_t> v = list == 0   ? p_.monitor.GetValveState(i)
                                     : list == 1 ? p_.monitor.GetDeviceState(i)
                                                 : p_.monitor.GetDeviceState3(i);
      values.push_back(v.ok() ? std::optional<std::int16_t>(*v) : std::nullopt);
    }
  }
  // A failed read leaves the snapshot's default value.
  if (base::Result<std::int32_t> v = p_.monitor.GetVacuumValue1(); v.ok()) s.errorCode = *v;
  if (base::Result<std::int32_t> v = p_.monitor.GetVacuumValue2(); v.ok()) {
    s.systemError = static_cast<std::uint32_t>(*v);
  }
  const Clock::time_point now = now_();
  // The time left is floored to whole seconds, so 2.9 s shows as 2; a deadline already past leaves
  // the default.
  if (p_.vacuum.WindowDeadline() >= now) {
    s.timeUpSeconds = static_cast<int>(
        std::chrono::floor<std::chrono::seconds>(p_.vacuum.WindowDeadline() - now).count());
  }
  return s;
}

// The pair is high vacuum ready and FE valve state equal to 2; an unreadable valve counts as not
// 2.
TVacuumServices::TFeValve TVacuumServices::FeValve() const {
  const base::Result<std::int16_t> fe = p_.monitor.GetValveState(kPartFeValve);
  return {VacStatus(kStatusHvMc) == 1, fe.ok() && *fe == 2};
}

// Edits are refused outside debug mode and for an index beyond the list's kRows entry.
base::Status TVacuumServices::DebugOnly(TVacList list, int index) const {
  if (!p_.hub.DebugMode()) return base::Status::Unavailable("vacuum edits work in debug mode only");
  const int rows = kRows[static_cast<std::size_t>(list)];
  if (index < 0 || index >= rows) {
    return base::Status::OutOfRange("vacuum list index " + std::to_string(index) + " outside 0.." +
                                    std::to_string(rows - 1));
  }
  return base::Status::Ok();
}

base::Status TVacuumServices::StepPartState(int index) {
  if (base::Status st = DebugOnly(TVacList::kParts, index); !st.ok()) return st;
  const base::Result<std::int16_t> v = p_.monitor.GetValveState(index);
  if (!v.ok()) return v.status();
  // Cycles 0, 1, 2, 3 and back to 0; any value outside 0..2, such as -1 or 7, becomes 0.
  const std::int16_t next = (*v >= 0 && *v < 3) ? static_cast<std::int16_t>(*v + 1) : 0;
  if (base::Status st = p_.monitor.SetValveState(index, next); !st.ok()) return st;
  (void)p_.monitor.SetValveChanged(index, -1);
  p_.notify.NotifyChange(base::kNotifyChangeVacuum);
  return base::Status::Ok();
}

// Rows are 1-based: index 44 is row 45, which steps up to 6. An unlisted row returns nothing and
// is not stepped.
std::optional<int> TVacuumServices::StatusMaximum(int index) {
  const int row = index + 1;
  if ((row >= 1 && row <= 4) || row == 8 || row == 73 || row == 77) return 4;
  if ((row >= 5 && row <= 7) || (row >= 9 && row <= 12) || (row >= 24 && row <= 26) || row == 33 ||
      (row >= 36 && row <= 39) || row == 46 || row == 61 || (row >= 78 && row <= 99) ||
      row == 114) {
    return 1;
  }
  if (row == 45) return 6;
  if (row == 100) return 3;
  return std::nullopt;
}

base::Status TVacuumServices::StepStatus(int index) {
  if (base::Status st = DebugOnly(TVacList::kStatuses, index); !st.ok()) return st;
  const std::optional<int> max = StatusMaximum(index);
  if (!max)
    return base::Status::NotFound("status row " + std::to_string(index + 1) + " is not stepped");
  const base::Result<std::int16_t> v = p_.monitor.GetDeviceState(index);
  if (!v.ok()) return v.status();
  // With maximum 1 the value alternates 0 and 1; with maximum 4, the value 4 wraps to 0.
  const std::int16_t next = (*v >= 0 && *v < *max) ? static_cast<std::int16_t>(*v + 1) : 0;
  if (base::Status st = p_.monitor.SetDeviceState(index, next); !st.ok()) return st;
  const int row = index + 1;
  // These rows are also passed to the offline simulator when one is set.
  if ((row == 33 || row == 73 || row == 77 || (row >= 78 && row <= 100) || row == 114) &&
      simulateStatus_) {
    simulateStatus_(index, next);
  }
  (void)p_.monitor.SetDeviceChanged(index, -1);
  p_.notify.NotifyChange(base::kNotifyChangeVacuum);
  return base::Status::Ok();
}

base::Status TVacuumServices::ToggleSensor(int index) {
  if (base::Status st = DebugOnly(TVacList::kSensors, index); !st.ok()) return st;
  const base::Result<std::int16_t> v = p_.monitor.GetDeviceState3(index);
  if (!v.ok()) return v.status();
  // XOR with 1 flips only the lowest bit, so 2 becomes 3; unlike the step edits, no change flag or
  // notification is set.
  return p_.monitor.SetDeviceState3(index, static_cast<std::int16_t>(*v ^ 1));
}

// Trims spaces and tabs and drops a leading 0x or 0X when digits follow. " 0x1F " stores 31. More
// than 8 digits, even leading zeros, or any trailing character is refused. The value is stored as
// a signed 32-bit word and then passed to the alarm-bits callback when one is set.
base::Result<std::uint32_t> TVacuumServices::SetSystemError(std::string_view hex) {
  std::string_view t = hex;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, 16);
  if (t.empty() || t.size() > 8 || ec != std::errc() || end != t.data() + t.size()) {
    return base::Status::InvalidArgument("not a hexadecimal number of 1 to 8 digits: \"" +
                                         std::string(hex) + "\"");
  }
  if (base::Status st = p_.monitor.SetVacuumValue2(static_cast<std::int32_t>(value)); !st.ok()) {
    return st;
  }
  if (alarmBits_) alarmBits_(value);
  return value;
}

// Every slot's valve and device flags are reset even after a failure; the first failure is
// returned.
base::Status TVacuumServices::ClearChangedFlags() {
  base::Status first = base::Status::Ok();
  for (int i = 0; i < model::kVacSlots; ++i) {
    for (base::Status st : {p_.monitor.SetValveChanged(i, 0), p_.monitor.SetDeviceChanged(i, 0)}) {
      if (first.ok() && !st.ok()) first = st;
    }
  }
  return first;
}

}  // namespace tarvel::services
