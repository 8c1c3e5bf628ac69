/*
 * Runs aperture changes and axis initialisations as a state machine driven by a repeating QTimer,
 * with state_ selecting what each tick does. Change validates the request, reads the table row and
 * sends CmdApertureTable then CmdApertureSelect. Only after both succeed does it publish state,
 * reset clock_ and the deadlines, and start ticking. ChangeTick first waits for both axes to stand
 * at the target, then asks LensesSettled, which calls CheckCLNow and then CheckOLNow on top of the
 * stateless ap:: checks; EndChange returns to idle. Initialise ticks InitTick, which finishes by
 * calling Change back to returnTo_. The grid_ cells and the ok_/ng_ counters are shared across all
 * of these.
 */
#include "sequencers/ap_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/notification_ids.h"
#include "base/notification_port.h"
#include "config/sys_init_data.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "refdata/ap_data_base.h"
#include "shm/monit_data.h"

namespace tarvel::sequencers {
namespace {

// Indexes of TApControl::kRowColumns.
enum Col {
  // The order must match kRowColumns: Values returns the row in the requested column order, and
  // these names index that row in r and row_.
  kCL,
  kOLC,
  kOLF,
  kOLSF,
  kStigmaX,
  kStigmaY,
  kShiftX,
  kShiftY,
  kAlign1ShiftX,
  kAlign1ShiftY,
  kContrast,
  kBrightness,
  kProbeCurrent,
  kApX,
  kApY
};

// Tested in both statusX and statusY of the aperture information; the aperture counts as moving if
// either axis has this bit set.
constexpr std::int32_t kAxisMovingBit = 0x1;
// The power unit whose state decides whether the lenses can settle.
constexpr int kColumnPowerUnit = 1;
// The I/O boards that carry the lens monitors on "HARD3" systems, and their channels.
constexpr int kBoardIos = 3;
// Chosen instead of kBoardIos when the Hard3 model's Ios2Selector() returns 2.
constexpr int kBoardIos2 = 6;
// Channels are addressed as board * 256 + channel, so the CL monitor is 782 on board 3 and 1550 on
// board 6; the OL monitor on board 3 is 780.
constexpr int kChannelCL = 14;
constexpr int kChannelOL = 12;

// fmt must take exactly one double; snprintf truncates the output to 63 characters.
std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// A position cell before the axes report: the target alone.
std::string TargetCell(std::int32_t target) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "******/%6d", target);
  return buf;
}

// Like Format, but fmt takes two doubles.
std::string Format2(const char* fmt, double a, double b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

namespace ap {

// On HARD3 the set value (0..10) maps linearly onto the type's volt range, then to kV. Type 1 with
// setValue 2 gives (2*31500/10 - 4000)/1000 = 2.3 kV and a limit of 0.092. A reading of 2.6 still
// passes through the setValue < 5.5 tolerance (difference 0.3 < 0.5). Otherwise setValue 5 expects
// -17.5 kV, and the sign-flipped factor gives a limit of 0.7. The clamp keeps the table index in
// range whatever the caller passes.
TLensCheck CheckCL(double setValue, double monitoredKV, bool hard3, int clType) {
  TLensCheck c;
  if (hard3) {
    const auto t = static_cast<std::size_t>(std::clamp(clType, 0, kCLTypes - 1));
    c.expected = (setValue * (kCLMax[t] - kCLMin[t]) / 10 + kCLMin[t]) / 1000;
    c.limit = c.expected * 0.04;
  } else {
    c.expected = setValue * -35 / 10;
    c.limit = c.expected * -0.04;
  }
  c.difference = std::fabs(monitoredKV - c.expected);
  c.pass = c.difference < c.limit || (setValue < 0.5 && c.difference < 0.7) ||
           (setValue < 5.5 && c.difference < 0.5);
  return c;
}

// The tests run in order, so CL type 5 gives -2 even for IOS2 optics on machine type 1.
double OLFactor(int clType, bool ios2, int machineType) {
  if (clType == 5) return -2;
  if (ios2 && machineType == 1) return -4.5;
  return -3.5;
}

// The three lens settings are weighted 0.9/0.09/0.009, then scaled by accV/30 and the factor. With
// olc 5, accV 30 and factor -3.5, the expected value is -15.75 kV and the limit 0.63. The limit
// never drops below 0.2 kV.
TLensCheck CheckOL(double olc, double olf, double olsf, double accVkV, double monitoredKV,
                   double factor) {
  TLensCheck c;
  const double o = olc * 0.9 + olf * 0.09 + olsf * 0.009;
  c.expected = accVkV / 30 * (o * factor);
  c.limit = std::max(std::fabs(c.expected * 0.04), 0.2);
  c.difference = std::fabs(monitoredKV - c.expected);
  c.pass = c.difference < c.limit;
  return c;
}

// NaN gives count 0. With F 16384, shift 0 gives 8192, and shift 10 gives 16384, clamped to 16383;
// with selector 2, shift 0 gives 4096.
std::int32_t ShiftCount(double shift, int fineSelector) {
  const double f = fineSelector == 2 ? 8192 : 16384;
  if (std::isnan(shift)) return 0;
  const double count = std::floor((shift + 10) * f / 20);
  return static_cast<std::int32_t>(std::clamp(count, 0.0, f - 1));
}

}  // namespace ap

// These are the table column headers, passed to TApDataBase::Values for every change.
const std::array<const char*, 15> TApControl::kRowColumns = {
    "C.L.",     "O.L.C",      "O.L.F",        "O.L.S.F",       "StigmaX",
    "StigmaY",  "ShiftX",     "ShiftY",       "Align1-ShiftX", "Align1-ShiftY",
    "Contrast", "Brightness", "ProbeCurrent", "AP-X address",  "AP-Y address"};

// Only references are stored, so every borrowed object must outlive the controller. The timer
// repeats, and each timeout runs Tick.
TApControl::TApControl(model::TUnitModels& models, shm::TOrvoMonitData& monitor,
                       link::TOrvoCommands& commands, refdata::TApDataBase& tables,
                       base::TNotificationPort& notifications, const config::TSysInitData& config,
                       MemoSink memo, TApIntervals intervals, QObject* parent)
    : QObject(parent),
      models_(models),
      monitor_(monitor),
      commands_(commands),
      tables_(tables),
      notifications_(notifications),
      config_(config),
      memo_(std::move(memo)),
      intervals_(intervals) {
  timer_.setSingleShot(false);
  connect(&timer_, &QTimer::timeout, this, &TApControl::Tick);
  // Gives the page a counter text before the first change.
  grid_.counters = "OK: 0(0); NG: 0";
}

TApControl::~TApControl() {
  timer_.stop();
}

// An empty sink drops the line.
void TApControl::Memo(const std::string& text) {
  if (memo_) memo_("Aperture: " + text);
}

// Every refusal goes through here, so it is both written to the memo and returned to the caller.
base::Status TApControl::Refuse(base::Status why) {
  Memo(why.message());
  return why;
}

// Callers ignore the result; the refusal that follows carries the reason.
base::Status TApControl::RaiseAlarm(int alarm) {
  return notifications_.RaiseAlarm(alarm, base::TAlarmNotice::kSetAndShow).status();
}

// start() restarts the countdown even when the timer is already running, so the new interval takes
// effect at once.
void TApControl::Restart(milliseconds interval) {
  timer_.setInterval(static_cast<int>(interval.count()));
  timer_.start();
}

bool TApControl::SelectTable(int index) {
  return tables_.Select(index);
}

// The offset is read only when Change builds its values, so a new offset applies from the next
// change.
bool TApControl::SetBrightnessOffset(double v) {
  if (!std::isfinite(v)) return false;
  brightnessOffset_ = v;
  return true;
}

// kInitAction is also sent as the initialisation mode.
base::Status TApControl::Start(int action) {
  if (action != kInitAction) {
    return Refuse(base::Status::InvalidArgument("start action " + std::to_string(action) +
                                                " is not the initialisation (" +
                                                std::to_string(kInitAction) + ")"));
  }
  return Initialise(kInitAction, link::TOrvoCommands::kApertureBothAxes);
}

// The checks run in order: range, stage, aperture axes, row readable, row finite. Every refusal
// returns before anything is sent, so a running change goes on untouched.
base::Status TApControl::Change(int n) {
  if (n < 0 || n >= ap::kApertures) {
    return Refuse(base::Status::OutOfRange("aperture number " + std::to_string(n) +
                                           " is outside 0..19; nothing sent"));
  }
  const bool secondFib = config_.SecondFIB();
  if (!models_.Stage.AllAxesInitialised(secondFib)) {
    (void)RaiseAlarm(kAlarmStageNotInitialised);
    return Refuse(base::Status::Unavailable("change to aperture " + std::to_string(n) +
                                            " refused: the stage is not initialised"));
  }
  if (!models_.Aperture.ApertureInitialised()) {
    (void)RaiseAlarm(kAlarmApertureNotInitialised);
    return Refuse(base::Status::Unavailable("change to aperture " + std::to_string(n) +
                                            " refused: the aperture axes are not initialised"));
  }
  // The row first: a table that cannot be read leaves everything as it was.
  const std::vector<std::string> columns(kRowColumns.begin(), kRowColumns.end());
  base::Result<std::vector<double>> row = tables_.Values(columns, n);
  if (!row.ok()) {
    return Refuse(row.status().InContext("change to aperture " + std::to_string(n) + " refused"));
  }
  for (std::size_t i = 0; i < kRowColumns.size(); ++i) {
    // A NaN or infinity in any column refuses the change; the message names both the column and
    // the table.
    if (!std::isfinite((*row)[i])) {
      return Refuse(base::Status::Corrupt("change to aperture " + std::to_string(n) +
                                          " refused: \"" + kRowColumns[i] + "\" of " +
                                          tables_.SelectedTable() + " is not a number"));
    }
  }
  std::array<double, 15> r{};
  std::copy(row->begin(), row->end(), r.begin());

  shm::TOrvoMonitData& monitor = monitor_;
  // Read before sending. A negative number means the model knows no aperture, which later sets
  // startedUnknown_.
  const int reachedBefore = models_.Aperture.Information().number;
  const int fineSelector = models_.Hard3.Ios2Selector();
  const std::int32_t countX = ap::ShiftCount(r[kShiftX], fineSelector);
  const std::int32_t countY = ap::ShiftCount(r[kShiftY], fineSelector);
  const double brightness = r[kBrightness] + brightnessOffset_;
  // floor, then a clamp to the int32 range, so the cast is defined: 1234.7 gives 1234, -0.5 gives
  // -1, and 1e12 gives 2147483647.
  auto address = [](double v) {
    return static_cast<std::int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
  };
  const std::int32_t targetX = address(r[kApX]);
  const std::int32_t targetY = address(r[kApY]);

  // Both commands go out before anything is published: a change that never reached the
  // controller leaves the record, the last reached number and the shifts as they were.
  const std::array<double, link::TOrvoCommands::kApertureTableValues> values = {
      double(targetY),  double(targetX),  r[kProbeCurrent], brightness,     r[kContrast],
      r[kAlign1ShiftY], r[kAlign1ShiftX], double(countY),   double(countX), r[kStigmaY],
      r[kStigmaX],      r[kOLSF],         r[kOLF],          r[kOLC],        r[kCL]};
  // The values follow the command's own order (Y before X, C.L. last), not kRowColumns. The select
  // is sent only when the table command succeeded.
  base::Status sent = commands_.CmdApertureTable(n, values);
  if (sent.ok()) sent = commands_.CmdApertureSelect(n);
  if (!sent.ok()) {
    // Not on the wire: nothing moved, so nothing waits for an arrival. A change still running
    // goes on; this one counts as failed.
    ++ng_;
    // A send failure counts as NG just like a time-out. state_, the deadlines and the timer are
    // left as they were.
    grid_.status = "Not Sent";
    grid_.counters = "OK: " + std::to_string(ok_) + "(" + std::to_string(okUnknown_) +
                     "); NG: " + std::to_string(ng_);
    Memo("change to aperture " + std::to_string(n) + " not sent: " + sent.message());
    emit Changed();
    emit ChangeEnded(n, false);
    return sent;
  }

  // From here on the change is live. clTypeNoted_ is reset so a bad CL type is noted once per
  // change.
  row_ = r;
  state_ = TState::kChanging;
  completion_ = false;
  clTypeNoted_ = false;
  // The clock and deadlines restart here, so SetIntervals only applies from the next start.
  clock_.start();
  changeDeadline_ = intervals_.changeDeadline;
  stopDeadline_ = intervals_.stopDeadline;
  grid_.changing = "Moving";
  grid_.cmpFlag = "CmpFlag:False";
  // EndChange clears this flag again.
  if (base::Status s = monitor.SetApertureMoving(1); !s.ok())
    Memo("aperture-changing flag not set: " + s.message());

  reachedBefore_ = reachedBefore;
  startedUnknown_ = reachedBefore_ < 0;
  target_ = n;
  targetX_ = targetX;
  targetY_ = targetY;

  // The beam shift follows the difference of the table's shifts, once a previous change set
  // them.
  if (reachedBefore_ >= 0 && prevShiftX_ >= -10.5 && prevShiftY_ >= -10.5) {
    const base::Result<double> bx = monitor.GetOpticsValue(8);
    const base::Result<double> by = monitor.GetOpticsValue(9);
    shiftCorrX_ = (bx.ok() ? *bx : 0.0) + (row_[kShiftX] - prevShiftX_);
    shiftCorrY_ = (by.ok() ? *by : 0.0) + (row_[kShiftY] - prevShiftY_);
  }
  // Updated even when the correction was skipped, so the next change has a baseline.
  prevShiftX_ = row_[kShiftX];
  prevShiftY_ = row_[kShiftY];

  grid_.number = std::to_string(n);
  grid_.position = {TargetCell(targetX_), TargetCell(targetY_)};
  grid_.values[0] = {Format("%7.3f", row_[kCL]), Format("%5.2f", row_[kOLC])};
  grid_.values[1] = {Format("%5.2f", row_[kOLF]), Format("%5.2f", row_[kOLSF])};
  grid_.values[2] = {Format("%4.1f", row_[kStigmaX]), Format("%4.1f", row_[kStigmaY])};
  // This row shows the DAC counts, not the shift volts.
  grid_.values[3] = {Format("%4.1f", double(countX)), Format("%4.1f", double(countY))};
  grid_.values[4] = {Format("%4.1f", row_[kAlign1ShiftX]), Format("%4.1f", row_[kAlign1ShiftY])};
  grid_.values[5] = {Format("%4.1f", row_[kContrast]), Format("%4.1f", brightness)};
  // Column 2 of the probe row is the probe current read back, which the page writes.
  grid_.values[6][0] = Format("%6.1f", row_[kProbeCurrent]);
  grid_.clStatus = "CL Waiting";
  grid_.olStatus = "OL Waiting";
  // Clears the lens text left over from the previous change.
  grid_.clVolt = grid_.clLimit = grid_.olVolt = grid_.olLimit = "";
  grid_.counters = "OK: " + std::to_string(ok_) + "(" + std::to_string(okUnknown_) +
                   "); NG: " + std::to_string(ng_);

  // The record says "no aperture" while moving; ChangeTick writes the target once it arrives.
  if (base::Status s = monitor.SetApertureNo(-1); !s.ok())
    Memo("aperture number not cleared: " + s.message());
  lastReached_ = -1;
  grid_.status = "Ap start";
  Memo("change to aperture " + std::to_string(n) + " started (" + tables_.SelectedTable() + ", X " +
       std::to_string(targetX_) + ", Y " + std::to_string(targetY_) + ")");
  Restart(intervals_.changeTick);
  emit Changed();
  return base::Status::Ok();
}

// Unlike Change, this makes no stage or model checks, and state changes only after the command is
// sent.
base::Status TApControl::Initialise(int mode, int axis) {
  if (axis < 0 || axis > link::TOrvoCommands::kApertureBothAxes) {
    return Refuse(base::Status::OutOfRange("aperture axis " + std::to_string(axis) +
                                           " is not 0 (X), 1 (Y) or 2 (both); nothing sent"));
  }
  if (base::Status s = commands_.CmdApertureInit(mode, axis); !s.ok()) {
    return Refuse(s.InContext("aperture initialisation not sent"));
  }
  state_ = TState::kInitialising;
  completion_ = false;
  initSeen_ = false;
  clock_.start();
  changeDeadline_ = intervals_.changeDeadline;
  stopDeadline_ = intervals_.stopDeadline;
  grid_.changing = "Moving";
  const int number = models_.Aperture.Information().number;
  // A model number of -1 returns to aperture 3.
  returnTo_ = number < 0 ? kDefaultAperture : number;
  Memo("initialisation started (mode " + std::to_string(mode) + ", axis " + std::to_string(axis) +
       "); aperture " + std::to_string(returnTo_) + " follows");
  Restart(intervals_.initTick);
  emit Changed();
  return base::Status::Ok();
}

void TApControl::Tick() {
  if (state_ == TState::kChanging) {
    ChangeTick();
  } else if (state_ == TState::kInitialising) {
    InitTick();
  } else {
    timer_.stop();
  }
}

// It takes two ticks: the one that sees the axes initialised, then one changeTick later, which
// falls through to the change. Past the deadline it changes back anyway.
void TApControl::InitTick() {
  const milliseconds elapsed{clock_.elapsed()};
  if (!initSeen_) {
    if (models_.Aperture.ApertureInitialised()) {
      // Reported done: one more short tick, then the change back.
      initSeen_ = true;
      Restart(intervals_.changeTick);
      return;
    }
    if (elapsed < changeDeadline_) return;
    Memo("initialisation not reported done within " +
         Format("%.1f s", static_cast<double>(intervals_.changeDeadline.count()) / 1000) +
         "; changing to aperture " + std::to_string(returnTo_) + " anyway");
  }
  // Goes idle first so Change starts from a clean state. Change's result is dropped; a refusal
  // writes its own memo.
  timer_.stop();
  state_ = TState::kIdle;
  grid_.changing = "";
  emit Changed();
  (void)Change(returnTo_);
}

// Completion is tested before the deadlines, so once the settle time has run the change ends OK on
// that tick. Either deadline reached first ends it as NG.
void TApControl::ChangeTick() {
  const model::ApertureInformation info = models_.Aperture.Information();
  // The last number this controller reached, then in brackets the model's current number.
  grid_.numbers = std::to_string(lastReached_) + "(" + std::to_string(info.number) + ")";
  const milliseconds elapsed{clock_.elapsed()};
  if (completion_ && elapsed >= stopDeadline_) {
    grid_.status = "Complete";
    EndChange(true, "aperture " + std::to_string(target_) + " reached and settled");
    return;
  }
  if (elapsed >= changeDeadline_ || elapsed >= stopDeadline_) {
    ++ng_;
    grid_.status = "Time Out";
    const bool arrived = lastReached_ == target_;
    EndChange(false,
              "change to aperture " + std::to_string(target_) + " timed out: " +
                  (arrived ? "the lenses did not settle"
                           : "the axes did not reach X " + std::to_string(targetX_) + ", Y " +
                                 std::to_string(targetY_) + " (at " + std::to_string(info.first.x) +
                                 ", " + std::to_string(info.first.y) + ")"));
    return;
  }
  // After arrival only settling is watched; with the column power off, the change ends OK at once.
  if (lastReached_ == target_) {
    const bool power = models_.PowerStatus(kColumnPowerUnit);
    grid_.power = power ? "Power:ON" : "Power:OFF";
    if (!power) {
      // Without the column power the lenses have nothing to settle.
      grid_.status = "Complete";
      EndChange(true, "aperture " + std::to_string(target_) + " reached (power off)");
      return;
    }
    if (!completion_ && LensesSettled()) {
      completion_ = true;
      grid_.cmpFlag = "CmpFlag:True";
      // For example, settled at 5200 ms with a 3000 ms settle time ends on the first tick at or
      // after 8200 ms.
      stopDeadline_ = elapsed + intervals_.settle;
    }
    emit Changed();
    return;
  }
  // A position read before arrivalDelay never counts, even if the axes already stand at the
  // target.
  if (elapsed > intervals_.arrivalDelay) {
    const bool moving =
        (info.first.statusX & kAxisMovingBit) || (info.first.statusY & kAxisMovingBit);
    // Each axis must be within one count of its target: 1001 for 1000 passes, 1002 does not. The
    // int64 subtraction cannot overflow at the int32 extremes.
    const bool there = std::llabs(std::int64_t{info.first.x} - targetX_) < 2 &&
                       std::llabs(std::int64_t{info.first.y} - targetY_) < 2;
    if (!moving && there) {
      ++ok_;
      if (startedUnknown_) ++okUnknown_;
      lastReached_ = target_;
      if (base::Status s = monitor_.SetApertureNo(target_); !s.ok())
        Memo("aperture number not written: " + s.message());
      grid_.status = "Ap finish";
      grid_.counters = "OK: " + std::to_string(ok_) + "(" + std::to_string(okUnknown_) +
                       "); NG: " + std::to_string(ng_);
    }
  }
  emit Changed();
}

// Leaves ok_ and ng_ alone; callers count time-outs before calling. ChangeEnded reports target_.
void TApControl::EndChange(bool ok, const std::string& line) {
  timer_.stop();
  state_ = TState::kIdle;
  completion_ = false;
  grid_.changing = "";
  grid_.cmpFlag = "CmpFlag:False";
  grid_.counters = "OK: " + std::to_string(ok_) + "(" + std::to_string(okUnknown_) +
                   "); NG: " + std::to_string(ng_);
  if (base::Status s = monitor_.SetApertureMoving(0); !s.ok())
    Memo("aperture-changing flag not cleared: " + s.message());
  Memo(line);
  emit Changed();
  emit ChangeEnded(target_, ok);
}

// CL passing is the precondition for reading OL at all.
bool TApControl::LensesSettled() {
  // The OL check waits for the CL check: nothing reads "Complete" while the CL still moves.
  if (!CheckCLNow(row_[kCL])) {
    grid_.olStatus = "OL Waiting";
    return false;
  }
  if (!CheckOLNow()) return false;
  grid_.status = "Complete";
  return true;
}

namespace {
// Both voltages are in kV.
struct Lenses {
  double clKV = 0, olKV = 0;
};

// The lens voltages read back (kV): on "HARD3" systems from the lens monitor channels of the IOS
// board (IOS2 when the board report selects it), otherwise from the Hard2 block's monitor inputs
// 2 and 4, as the Optics page shows them.
Lenses ReadLenses(const model::TUnitModels& models, bool hard3) {
  Lenses l;
  if (hard3) {
    const int board = models.Hard3.Ios2Selector() == 2 ? kBoardIos2 : kBoardIos;
    // The analog value is divided by 1000 to give kV.
    l.clKV = models.Hard3.GetAIValue(board * 256 + kChannelCL) / 1000;
    l.olKV = models.Hard3.GetAIValue(board * 256 + kChannelOL) / 1000;
  } else {
    // Hard2 monitor inputs are scaled by 10 to give kV.
    l.clKV = models.Hard2.Value(2) * 10;
    l.olKV = models.Hard2.Value(4) * 10;
  }
  return l;
}
}  // namespace

// HARD3 is decided by comparing the hardware-type string on every call. On non-HARD3 systems the
// CL type stays 0 and the voltage text is not written.
bool TApControl::CheckCLNow(double setValue) {
  const bool hard3 = models_.System.SysInformation().SysHardType == "HARD3";
  int clType = 0;
  if (hard3) {
    // The system model's CL type: the one the System page shows and steps.
    const int t = models_.System.SysInformation().CLType;
    if (t < 0 || t >= ap::kCLTypes) {
      // No voltage range to compare with: the check cannot pass.
      const std::string why = "CL type " + std::to_string(t) + " is outside 0..5";
      grid_.clStatus = "CL Type?";
      if (!clTypeNoted_) Memo("CL check of aperture " + std::to_string(target_) + ": " + why);
      clTypeNoted_ = true;
      return false;
    }
    clType = t;
  }
  const Lenses lenses = ReadLenses(models_, hard3);
  const TLensCheck c = ap::CheckCL(setValue, lenses.clKV, hard3, clType);
  if (hard3) {
    grid_.clVolt = Format2("Set:%5.2f Now:%5.2f", c.expected, lenses.clKV);
    grid_.clLimit = Format2("Dif:%5.2f Lim:%5.2f", c.difference, c.limit);
  }
  grid_.clStatus = c.pass ? "CL Good" : "CL Checking";
  return c.pass;
}

// The CL type is not range-checked here because OLFactor only compares it with 5. ios2 comes from
// the configuration, not from the board selector that ReadLenses uses. A missing or non-finite
// acceleration voltage keeps the check waiting.
bool TApControl::CheckOLNow() {
  const bool hard3 = models_.System.SysInformation().SysHardType == "HARD3";
  const int clType = models_.System.SysInformation().CLType;  // only type 5 changes the factor
  const bool ios2 = config_.OpticsType() == 1;
  const double factor = ap::OLFactor(clType, ios2, tables_.MachineType());
  const base::Result<double> accV = monitor_.GetRefAccV();
  if (!accV.ok() || !std::isfinite(*accV)) {
    grid_.olStatus = "OL AccV?";
    return false;
  }
  const Lenses lenses = ReadLenses(models_, hard3);
  const TLensCheck c = ap::CheckOL(row_[kOLC], row_[kOLF], row_[kOLSF], *accV, lenses.olKV, factor);
  grid_.olVolt = Format2("Set:%5.2f Now:%5.2f", c.expected, lenses.olKV);
  grid_.olLimit = Format2("Dif:%5.2f Lim:%5.2f", c.difference, c.limit);
  grid_.olStatus = c.pass ? "OL Good" : "OL Checking";
  return c.pass;
}

}  // namespace tarvel::sequencers
