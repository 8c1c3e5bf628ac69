/*
 * Simulates the stage unit: receive routes set frames to motion commands or parameter writes and
 * answers request frames through report. A motion command gives axes a target, and receiveMotion
 * starts a schedule in nextStep_. On each scheduled tick the unit moves every targeted axis by
 * stageSpeed times the elapsed seconds and pushes a full report, then drops the schedule after the
 * report in which the last axis arrived. Reports describe only the first axisCount axes, while
 * commands and accessors accept any of the kAxes slots. The fault fields are read from faults_ on
 * each tick and report.
 */
#include "controller_sim/stage_unit.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "controller_sim/command_names.h"

namespace tarvel::controller_sim {
namespace {

constexpr std::int32_t kItemFull = 1;
constexpr std::int32_t kItemText = 2;
constexpr std::int32_t kItemPositions = 5;
constexpr std::int32_t kItemParameters = 6;
constexpr std::int32_t kMotionItem = 7;
constexpr std::int32_t kItemStageWord = 9;
// Sub-command codes of the motion item's payload; receiveMotion applies the one sub of a command
// to each of its axis entries.
constexpr std::int32_t kSubStop = 0;
constexpr std::int32_t kSubLock = 1;
constexpr std::int32_t kSubInit = 2;
constexpr std::int32_t kSubMove = 3;
constexpr std::int32_t kSubJog = 4;
constexpr std::int32_t kSubMoveXY = 5;
constexpr std::int32_t kSubMagnet = 6;
constexpr std::int32_t kLockedBit = 0x08;  // status word 2
// Move modes: 0 adds the value to the current position, 1 subtracts it, and an entry with any
// other mode or none takes the value as an absolute target.
constexpr std::int32_t kModeRelPlus = 0;
constexpr std::int32_t kModeRelMinus = 1;
// kMoving is never stored but derived from a pending target when reporting; kAcknowledged is set
// by init and by each accepted jog or move.
constexpr std::int32_t kMoving = 0x1;
constexpr std::int32_t kAcknowledged = 0x8;
constexpr std::int32_t kContactStatus = 79;
constexpr int kMotionAxes = 5;
constexpr int kPadoAxes = 7;

// Lower and upper limits and starting positions: X, Y, Z, T, R, aperture X, aperture Y.
struct AxisSetup {
  std::int32_t range, lower, upper;
  double start;
};
// Rows are range, lower, upper, start; the constructor copies range, lower and upper into
// parameters 2, 4 and 5, so a later parameter write to 4 or 5 moves the limits that withinLimits
// and jogs use.
constexpr AxisSetup kSetup[kPadoAxes] = {
    {300000, 0, 300000, 150000}, {300000, 0, 300000, 150000}, {20000, 0, 21500, 10000},
    {60000, -3000, 60000, 0},    {720000, 0, 720000, 0},      {300000, 0, 300000, 1000},
    {300000, 0, 300000, 1000},
};

// Answers and unasked reports alike carry the stage unit, the item and the request mode; the
// writer's bytes become the payload.
OutFrame Report(std::int32_t item, base::ByteWriter& w) {
  return OutFrame{{link::kUnitStage, item, link::kModeRequest}, w.take()};
}

// Clamps before the cast because converting an out-of-range double to int32 is undefined; 3e9
// gives 2147483647, and 1.5 rounds to 2.
std::int32_t Rounded(double v) {
  return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

}  // namespace

// Only the seven axes of kSetup get starting values; slots 7 to 9 keep position 0, all-zero
// parameters (limits 0..0) and zero speed tables.
StageUnit::StageUnit(const SystemIdentity& identity, const UnitFaults& faults)
    : identity_(identity), faults_(faults) {
  for (int i = 0; i < kPadoAxes; ++i) {
    Axis& a = axes_[static_cast<std::size_t>(i)];
    a.position = kSetup[i].start;
    a.parameters.fill(1);
    a.parameters[1] = 8;
    a.parameters[2] = kSetup[i].range;
    a.parameters[4] = kSetup[i].lower;
    a.parameters[5] = kSetup[i].upper;
    for (auto& row : a.speeds) row.fill(1000);
  }
}

// A name containing PADO reports seven axes, any other five; this changes only the reports, not
// which axes commands may move.
int StageUnit::axisCount() const {
  return identity_.name.find("PADO") != std::string::npos ? kPadoAxes : kMotionAxes;
}

bool StageUnit::anyMoving() const {
  return std::any_of(axes_.begin(), axes_.end(),
                     [](const Axis& a) { return a.target.has_value(); });
}

// Targets set or cleared by commands pass here so onTarget sees them; arrivals in tick clear the
// target directly, without onTarget.
void StageUnit::setTarget(int axis, std::optional<float> target) {
  axes_[static_cast<std::size_t>(axis)].target = target;
  if (onTarget) onTarget(axis, target);
}

bool StageUnit::withinLimits(int axis, double t) const {
  const Axis& a = axes_[static_cast<std::size_t>(axis)];
  const double lower = a.parameters[4];
  const double upper = a.parameters[5];
  if (!std::isfinite(t)) return false;
  // When R's upper limit lies below its lower one the range wraps through zero: with lower 700000
  // and upper 20000, targets 710000 and 10000 pass and 300000 is refused.
  if (axis == 4 && upper < lower) return t >= lower || t <= upper;  // R through zero
  return t >= lower && t <= upper;
}

std::int32_t StageUnit::lockMode(int axis) const {
  return axis >= 0 && axis < kAxes ? axes_[static_cast<std::size_t>(axis)].lock : 0;
}

std::int32_t StageUnit::magnetMode(int axis) const {
  return axis >= 0 && axis < kAxes ? axes_[static_cast<std::size_t>(axis)].magnet : 0;
}

void StageUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                        std::vector<OutFrame>& replies) {
  // Requests are answered from report; an item it does not know gets no reply.
  if (ids.mode == link::kModeRequest) {
    (void)report(ids.item, replies);
    return;
  }
  if (ids.mode != link::kModeSet) return;
  if (ids.item == kMotionItem) receiveMotion(payload, replies);
  if (ids.item == kItemParameters) receiveParameterWrite(payload);
}

void StageUnit::receiveMotion(std::span<const std::uint8_t> payload,
                              std::vector<OutFrame>& replies) {
  const auto motion = DecodeStageMotion(payload);
  if (!motion) return;  // logged as received; a malformed command moves nothing
  for (const StageMotionEntry& e : motion->axes) {
    if (e.axis < 0 || e.axis >= kAxes) continue;
    Axis& a = axes_[static_cast<std::size_t>(e.axis)];
    if (motion->sub == kSubStop) {
      setTarget(e.axis, std::nullopt);
    } else if (motion->sub == kSubInit) {
      // Marks the axis initialised and acknowledged and appends a full report per entry, so an
      // init naming three axes appends three reports.
      a.status |= 0x4 | kAcknowledged;
      replies.push_back(fullReport());
    } else if (motion->sub == kSubLock && e.mode) {
      a.lock = *e.mode;
    } else if (motion->sub == kSubMagnet && e.mode) {
      a.magnet = *e.mode;
    } else if (motion->sub == kSubJog && e.mode) {
      // A jog runs toward the limit of its direction (0 plus, 1 minus) until stopped.
      const bool up = *e.mode == 0;
      a.status |= kAcknowledged;
      // The jog target is the limit itself, parameter 5 upward and 4 downward, so it is not
      // checked against the limits.
      setTarget(e.axis, static_cast<float>(a.parameters[up ? 5 : 4]));
    } else if ((motion->sub == kSubMove || motion->sub == kSubMoveXY) && e.value) {
      double t = *e.value;
      // Position 150000 with mode 1 and value 2000 gives target 148000; the resulting target, not
      // the raw value, is checked against the limits.
      if (e.mode == kModeRelPlus) t = a.position + *e.value;
      if (e.mode == kModeRelMinus) t = a.position - *e.value;
      if (!withinLimits(e.axis, t)) {
        // A refused entry leaves its axis untouched; the command's later entries are still
        // applied.
        if (onRefused) onRefused(e.axis, t);
        continue;
      }
      a.status |= kAcknowledged;
      setTarget(e.axis, static_cast<float>(t));
    }
  }
  // Schedules an immediate tick only when none is pending, so commands during a motion keep the
  // step clock; a stop keeps the pending tick, which sends the closing report.
  if (anyMoving() && !nextStep_) {
    // The first report goes out at once; the axes move from then on.
    lastStep_ = Clock::now();
    nextStep_ = lastStep_;
  }
}

void StageUnit::receiveParameterWrite(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  // Six big-endian int32 values: kind, axis, table, number, value, entry; a payload shorter than
  // 24 bytes changes nothing.
  std::int32_t v[6] = {};
  for (std::int32_t& x : v) {
    if (!r.readI32be(&x)) return;
  }
  const auto [kind, axis, table, number, value, entry] = v;
  if (kind != 2 || axis < 0 || axis >= kAxes) return;
  Axis& a = axes_[static_cast<std::size_t>(axis)];
  // Table 0 sets parameter `number`; table 1 sets speed row `number`, column `entry`; other tables
  // or out-of-range indexes are ignored.
  if (table == 0 && number >= 0 && number < kParameters) {
    a.parameters[static_cast<std::size_t>(number)] = value;
  } else if (table == 1 && number >= 0 && number < kSpeedRows && entry >= 0 &&
             entry < kSpeedColumns) {
    a.speeds[static_cast<std::size_t>(number)][static_cast<std::size_t>(entry)] = value;
  }
}

std::optional<SimUnit::Clock::time_point> StageUnit::nextTick() const {
  return nextStep_;
}

void StageUnit::tick(Clock::time_point now, std::vector<OutFrame>& out) {
  // The real time since the last tick sets the step, so a late wake moves the axes further; a
  // negative interval moves nothing.
  const double seconds = std::chrono::duration<double>(now - lastStep_).count();
  lastStep_ = now;
  // At the default speed 20000 and a 100 ms wake the step is 2000 units.
  const double step = static_cast<double>(faults_.stageSpeed) * std::max(seconds, 0.0);
  for (int i = 0; i < kAxes; ++i) {
    Axis& a = axes_[static_cast<std::size_t>(i)];
    if (!a.target) continue;
    double goal = *a.target;
    // The stuck axis aims kStuckShort units short on the side it comes from: from 0 toward 1000 it
    // stops at 980 and its target is cleared as on arrival.
    if (i == faults_.stuckAxis) goal += goal >= a.position ? -kStuckShort : kStuckShort;
    const double off = goal - a.position;
    // Within one step the axis lands on its goal, so it never overshoots.
    if (std::fabs(off) <= step) {
      a.position = goal;
      a.target.reset();  // arrived (or, for the stuck axis, stopped short)
    } else {
      a.position += off > 0 ? step : -step;
    }
  }
  // A report goes out on every tick, including the one in which the last axis arrived, which shows
  // everything stopped.
  out.push_back(fullReport());
  if (anyMoving()) {
    nextStep_ = now + kStep;
  } else {
    nextStep_.reset();
  }
}

OutFrame StageUnit::fullReport() const {
  const int n = axisCount();
  base::ByteWriter w;
  // Header: axis count, 1 while any of the kAxes slots has a target, then three zero words; each
  // reported axis follows in 20 bytes.
  w.i32be(n).i32be(anyMoving() ? 1 : 0).i32be(0).i32be(0).i32be(0);
  for (int i = 0; i < n; ++i) {
    const Axis& a = axes_[static_cast<std::size_t>(i)];
    std::int32_t status = (a.status & ~kMoving) | (a.target ? kMoving : 0);
    std::int32_t status2 = a.lock != 0 ? kLockedBit : 0;
    // Specimen contact overwrites both status words of axis 0 with 79, replacing its moving and
    // lock bits.
    if (i == 0 && faults_.specimenContact) status = status2 = kContactStatus;
    w.i32be(status).i32be(status2).i32be(0).i32be(Rounded(a.position));
    // The position goes out twice: rounded to int32, and as the bits of its float value.
    w.u32be(std::bit_cast<std::uint32_t>(static_cast<float>(a.position)));
  }
  return Report(kItemFull, w);
}

bool StageUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  base::ByteWriter w;
  switch (item) {
    case kItemFull:
      out.push_back(fullReport());
      return true;
    case kItemText: {
      static constexpr char kText[] = "SIM-STAGE 1.00";
      for (char c : kText) w.u8(static_cast<std::uint8_t>(c));  // with its terminator
      out.push_back(Report(kItemText, w));
      return true;
    }
    case kItemPositions: {
      const int n = axisCount();
      // Count, then per axis its index, rounded position and float bits, 12 bytes each.
      w.i32be(n);
      for (int i = 0; i < n; ++i) {
        const double p = axes_[static_cast<std::size_t>(i)].position;
        w.i32be(i).i32be(Rounded(p)).u32be(std::bit_cast<std::uint32_t>(static_cast<float>(p)));
      }
      out.push_back(Report(kItemPositions, w));
      return true;
    }
    case kItemParameters: {
      const int n = axisCount();
      // A leading 1, the axis count and the table sizes, then per axis 13 parameters and the 4 by
      // 6 speeds row by row, 37 words each.
      w.i32be(1).i32be(n).i32be(kParameters).i32be(kSpeedRows).i32be(kSpeedColumns);
      for (int i = 0; i < n; ++i) {
        const Axis& a = axes_[static_cast<std::size_t>(i)];
        for (std::int32_t p : a.parameters) w.i32be(p);
        for (const auto& row : a.speeds) {
          for (std::int32_t s : row) w.i32be(s);
        }
      }
      out.push_back(Report(kItemParameters, w));
      return true;
    }
    case kItemStageWord:
      w.i32be(faults_.stageWord);
      out.push_back(Report(kItemStageWord, w));
      return true;
    default:
      return false;
  }
}

std::optional<float> StageUnit::target(int axis) const {
  // Out-of-range axes read as no target here and as position 0.0 below, never failing.
  if (axis < 0 || axis >= kAxes) return std::nullopt;
  return axes_[static_cast<std::size_t>(axis)].target;
}

double StageUnit::position(int axis) const {
  if (axis < 0 || axis >= kAxes) return 0.0;
  return axes_[static_cast<std::size_t>(axis)].position;
}

}  // namespace tarvel::controller_sim
