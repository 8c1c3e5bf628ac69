/*
 * Decodes unit-10 report frames into the stage record and tracks the moves the server requested on
 * top of it. ReceiveAt dispatches mode-2 items: a full report refreshes the status words and the
 * per-axis values, then TrackMove decides per axis whether a requested move is still open, while
 * position and parameter reports update only their own fields. SetTarget, MarkCommandSent and the
 * pending queries come from the command side, and the next full report settles them: an
 * acknowledged bit clears pending, and a stop near the target ends the requested move.
 */
#include "model/orvo_stage_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/byte_reader.h"

namespace tarvel::model {
namespace {

using base::ByteReader;

// Item numbers of mode-2 reports; ReceiveAt ignores every other item.
enum StageItem : std::int32_t {
  kItemFullReport = 1,
  kItemText = 2,
  kItemPositions = 5,
  kItemParameters = 6,
  kItemStageWord = 9,
};
constexpr std::int32_t kModeReport = 2;
constexpr std::int32_t kParameterReport = 1;  // first integer of an item-6 report
constexpr int kAxisWords = 5;                 // item 1: status, status 2, status 3, position, raw

// Saturating: a real beyond the 32-bit range must not become an undefined conversion.
std::int32_t RoundToInt32(double v) {
  // Rounding comes before the clamp: 2147483647.6 rounds to 2147483648, which the clamp brings
  // back to the maximum instead of being cast out of range; 3e9 gives the maximum and -3e9 the
  // minimum.
  const double r = std::round(v);
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r < kMin ? kMin : (r > kMax ? kMax : r));
}

}  // namespace

void TOrvoStageInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                               Clock::time_point readAt) {
  // Only reports are read; frames of any other mode are dropped whole, whatever their item.
  if (ids.mode != kModeReport) return;
  switch (ids.item) {
    case kItemFullReport:
      ReceiveFullReport(payload, readAt);
      break;
    case kItemText: {
      ByteReader r(payload);
      std::string text;
      // When readCString fails, the previous stage text stays.
      if (r.readCString(&text)) info_.stageText = std::move(text);
      break;
    }
    case kItemPositions:
      ReceivePositions(payload);
      break;
    case kItemParameters:
      ReceiveParameters(payload);
      break;
    case kItemStageWord: {
      ByteReader r(payload);
      std::int32_t v = 0;
      if (r.readI32be(&v)) info_.stageWord = v;
      break;
    }
    default:
      break;
  }
}

void TOrvoStageInfo::ReceiveFullReport(std::span<const std::uint8_t> payload,
                                       Clock::time_point now) {
  ByteReader r(payload);
  std::int32_t count = 0;
  if (!r.readI32be(&count)) return;
  // The counter advances once for each report that carries at least its count word, before
  // anything else is read; at kMaxReportCount it restarts at 0.
  reportCounter_ = reportCounter_ >= kMaxReportCount ? 0 : reportCounter_ + 1;
  // A payload that ends among these words keeps the old values of the later ones, and the axis
  // count below then finds no room for any axis.
  for (std::int32_t& word : info_.stageStatus) {
    std::int32_t v = 0;
    if (!r.readI32be(&v)) break;
    word = v;
  }
  // A report may claim more axes than the stage has, or more than it carries: the record holds
  // the axes that were both.
  const int claimed = std::clamp<std::int32_t>(count, 0, kAxes);
  // Example: count 7 with 80 bytes left gives claimed 7 and carried 80 / 20 = 4, so axes 0..3 are
  // updated and axisCount is 4; a negative count gives no axes.
  const int carried = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(claimed), r.remaining() / (kAxisWords * sizeof(std::int32_t))));
  info_.axisCount = carried;
  for (int i = 0; i < carried; ++i) {
    std::int32_t v[kAxisWords] = {};
    for (std::int32_t& x : v) (void)r.readI32be(&x);  // whole: checked above
    AxisInformation& a = info_.axes[At(i)];
    a.status = v[0];
    a.status2 = v[1];
    a.status3 = v[2];
    a.position = v[3];
    a.rawPosition = static_cast<std::uint32_t>(v[4]);
    // An acknowledged axis stops being pending at once, without waiting for its deadline.
    if (a.status & kAxisAcknowledged) pending_[At(i)] = false;
    // moving_ takes the controller's bit before TrackMove can force it on, so IsMoving and
    // IsMoveDone can answer differently.
    moving_[At(i)] = (a.status & kAxisMoving) != 0;
    TrackMove(i, now);
  }
  // Every full report counts as a change, whatever it held.
  changed_ = true;
}

// Runs for each carried axis of a full report, after its status and position were stored. The
// give-up clock starts at the first report after SetTarget reset reportCount, not at the request
// itself; reportCount stops at the int32 maximum instead of wrapping to 0, which would restart
// that clock.
void TOrvoStageInfo::TrackMove(int axis, Clock::time_point now) {
  AxisInformation& a = info_.axes[At(axis)];
  if (!a.moveRequested) return;
  if (a.reportCount == 0) moveStart_[At(axis)] = now;
  if (a.reportCount < std::numeric_limits<std::int32_t>::max()) ++a.reportCount;
  if ((a.status & kAxisMoving) == 0) {
    const double off = std::fabs(static_cast<double>(a.position) - a.target);
    const bool arrived =
        off < kArrivedDistance || (axis == kAxisR && kFullTurn - off < kArrivedDistance);
    // While the controller still reports moving, neither arrival nor the give-up time ends the
    // move.
    if (arrived || now - moveStart_[At(axis)] >= kMoveGiveUp) a.moveRequested = false;
  }
  // Until it arrives or gives up, the axis keeps reporting "moving".
  if (a.moveRequested) a.status |= kAxisMoving;
}

void TOrvoStageInfo::ReceivePositions(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  std::int32_t count = 0;
  // A count of zero or less updates nothing. Each entry is an axis, a position and a raw word, and
  // a short entry ends the pass with the earlier entries kept.
  if (!r.readI32be(&count) || count <= 0) return;
  for (std::int32_t n = 0; n < count; ++n) {
    std::int32_t axis = 0, position = 0, raw = 0;
    if (!r.readI32be(&axis) || !r.readI32be(&position) || !r.readI32be(&raw)) return;
    // The entry has already been read whole, so the entries after it stay aligned.
    if (!Valid(axis)) continue;  // an axis the stage does not have
    AxisInformation& a = info_.axes[At(axis)];
    a.position = position;
    a.rawPosition = static_cast<std::uint32_t>(raw);
  }
}

// Only kind 1 is read. For each reported axis the wire holds params parameter words, then rows x
// columns speed words row by row; parameters past index 12 and cells outside 4 x 6 are read and
// dropped.
void TOrvoStageInfo::ReceiveParameters(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  std::int32_t kind = 0, axes = 0, params = 0, rows = 0, columns = 0;
  if (!r.readI32be(&kind) || kind != kParameterReport) return;
  if (!r.readI32be(&axes) || !r.readI32be(&params) || !r.readI32be(&rows) ||
      !r.readI32be(&columns)) {
    return;
  }
  if (axes < 0 || params < 0 || rows < 0 || columns < 0) return;
  // The wire layout follows the reported counts; only what fits the arrays is stored, and every
  // read is bounded by the payload (each step reads, so no count can spin without data).
  const std::int64_t tableEntries = static_cast<std::int64_t>(rows) * columns;
  // Reported axes past kAxes are left unread, since nothing after them is stored.
  const int storedAxes = std::min<std::int32_t>(axes, kAxes);
  for (int i = 0; i < storedAxes; ++i) {
    AxisInformation& a = info_.axes[At(i)];
    for (std::int32_t p = 0; p < params; ++p) {
      std::int32_t v = 0;
      if (!r.readI32be(&v)) return;
      if (p < kStageParameters) a.parameters[static_cast<std::size_t>(p)] = v;
    }
    for (std::int64_t e = 0; e < tableEntries; ++e) {
      std::int32_t v = 0;
      if (!r.readI32be(&v)) return;
      // Example: with 6 columns, entry 13 is row 2, column 1; with 8 columns, entry 7 is row 0,
      // column 7 and is dropped.
      const std::int64_t row = e / columns;
      const std::int64_t column = e % columns;
      if (row < kSpeedRows && column < kSpeedColumns) {
        a.speeds[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = v;
      }
    }
  }
}

bool TOrvoStageInfo::IsMoveDone(int axis) const {
  // An axis the stage does not have counts as done, so a wait on it ends at once.
  if (!Valid(axis)) return true;
  const AxisInformation& a = info_.axes[At(axis)];
  return !a.moveRequested && (a.status & kAxisMoving) == 0;
}

bool TOrvoStageInfo::IsMoving(int axis) const {
  return Valid(axis) && moving_[At(axis)];
}

bool TOrvoStageInfo::SetTarget(int axis, double value) {
  if (!Valid(axis)) return false;
  AxisInformation& a = info_.axes[At(axis)];
  // Reduced arithmetically: a subtraction loop never ends for a huge target.
  if (axis == kAxisR && std::isfinite(value) && value >= kFullTurn) {
    value = std::fmod(value, kFullTurn);
  }
  // A target no single-precision real can hold is outside every limit.
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    a.moveRequested = false;
    return false;
  }
  a.target = static_cast<float>(value);
  // A closer target leaves moveRequested and reportCount as they were, so an open move stays open
  // with its new target.
  if (std::fabs(static_cast<double>(a.position) - static_cast<double>(a.target)) > kMoveThreshold) {
    a.moveRequested = true;
    a.reportCount = 0;
  }
  const bool inRange = InRange(axis);
  // The out-of-range target stays recorded, but no move is left requested.
  if (!inRange) a.moveRequested = false;
  return inRange;
}

bool TOrvoStageInfo::InRange(int axis) const {
  if (!Valid(axis)) return false;
  return CheckLimit(axis, info_.axes[At(axis)].target);
}

bool TOrvoStageInfo::CheckLimit(int axis, double value) const {
  if (!Valid(axis) || !std::isfinite(value)) return false;
  const AxisInformation& a = info_.axes[At(axis)];
  const double lower = a.parameters[4];
  const double upper = a.parameters[5];
  // Example on R: lower 350000 and upper 10000 accept 355000 and 5000 but refuse 100000; on other
  // axes an inverted pair accepts nothing.
  if (axis == kAxisR && upper < lower) return value >= lower || value <= upper;
  return lower <= value && value <= upper;
}

void TOrvoStageInfo::CancelMove(int axis) {
  if (!Valid(axis)) return;
  AxisInformation& a = info_.axes[At(axis)];
  a.target = static_cast<float>(a.position);
  a.moveRequested = false;
}

double TOrvoStageInfo::GetLowerLimit(int axis) const {
  axis = Unflagged(axis);
  if (!Valid(axis)) return 0.0;
  return info_.axes[At(axis)].parameters[4];
}

void TOrvoStageInfo::MarkCommandSent(int axis, Clock::time_point now) {
  if (!Valid(axis)) return;
  pending_[At(axis)] = true;
  // A later command on the same axis moves the deadline forward.
  pendingDeadline_[At(axis)] = now + kPendingTime;
}

bool TOrvoStageInfo::IsPending(int axis) const {
  axis = Unflagged(axis);
  return Valid(axis) && pending_[At(axis)];
}

TOrvoStageInfo::Clock::time_point TOrvoStageInfo::PendingDeadline(int axis) const {
  return Valid(axis) ? pendingDeadline_[At(axis)] : Clock::time_point{};
}

void TOrvoStageInfo::ClearPending(int axis) {
  if (Valid(axis)) pending_[At(axis)] = false;
}

// Clears the pending mark on the first query at or after the deadline, which is why this is not
// const; its callers pass only axes already known valid.
bool TOrvoStageInfo::PendingAfter(int axis, Clock::time_point now) {
  if (pending_[At(axis)] && now >= pendingDeadline_[At(axis)]) pending_[At(axis)] = false;
  return pending_[At(axis)];
}

bool TOrvoStageInfo::IsAxisInitialised(int axis, bool secondFib, Clock::time_point now) {
  // The 2nd FIB flag answers true for any axis number, even one the stage does not have.
  if (secondFib) return true;
  if (!Valid(axis)) return false;
  if (PendingAfter(axis, now)) return false;
  return (info_.axes[At(axis)].status & kAxisInitialised) != 0;
}

bool TOrvoStageInfo::AllAxesInitialised(bool secondFib, Clock::time_point now) {
  if (secondFib) return true;
  // The deadline applies here too: an axis whose command was never acknowledged must not keep
  // the stage "not initialised" for good.
  bool all = true;
  // Every axis is visited without stopping at the first failure, so each expired pending mark
  // among 0..4 is cleared by this call.
  for (int axis = 0; axis < kMotionAxes; ++axis) {
    if (PendingAfter(axis, now) || (info_.axes[At(axis)].status & kAxisInitialised) == 0) {
      all = false;
    }
  }
  return all;
}

void TOrvoStageInfo::SetAxisStatus(int axis, std::int32_t status, std::int32_t status2) {
  if (!Valid(axis)) return;
  AxisInformation& a = info_.axes[At(axis)];
  a.status = status;
  a.status2 = status2;
  // A status set directly cancels any tracked move, so IsMoveDone sees the given moving bit as it
  // is.
  a.moveRequested = false;
}

void TOrvoStageInfo::SetAxisRaw(int axis, float value) {
  if (!Valid(axis) || !std::isfinite(value)) return;
  AxisInformation& a = info_.axes[At(axis)];
  // The raw word holds the float's bit pattern, as full reports carry it, and the position is the
  // rounded value: 12.5f becomes 13.
  std::memcpy(&a.rawPosition, &value, sizeof value);
  a.position = RoundToInt32(static_cast<double>(value));
}

void TOrvoStageInfo::SetAxisParameter(int axis, int index, std::int32_t value) {
  // The flag is stripped first, so 0x82 names axis 2; the index must be one of the 13 parameter
  // words.
  axis = Unflagged(axis);
  if (!Valid(axis) || index < 0 || index >= kStageParameters) return;
  info_.axes[At(axis)].parameters[static_cast<std::size_t>(index)] = value;
}

void TOrvoStageInfo::SetSpeedEntry(int axis, int row, int column, std::int32_t value) {
  axis = Unflagged(axis);
  if (!Valid(axis) || row < 0 || row >= kSpeedRows || column < 0 || column >= kSpeedColumns) {
    return;
  }
  info_.axes[At(axis)].speeds[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
      value;
}

void TOrvoStageInfo::SetDefaults(int stageType) {
  // Only stage type 7 selects the large values; any other type gets the small ones.
  const bool large = stageType == 7;
  struct Limits {
    std::int32_t range, p3, lower, upper;
  };
  // Rows give axes 0..6 in order: the range goes into parameter 2, then parameter 3, then the
  // lower and upper limits into 4 and 5. Axes 7..9 keep their values.
  const Limits limits[] = {
      {large ? 880000 : 300000, 0, 0, large ? 880000 : 300000},
      {large ? 1128000 : 300000, large ? 1128000 : 300000, 0, large ? 1128000 : 300000},
      {large ? 55000 : 20000, 0, 0, large ? 55000 : 21500},
      {large ? 3050000 : 60000, 0, large ? 0 : -3000, large ? 3050000 : 60000},
      {720000, 0, 0, 720000},
      {300000, 0, 0, 300000},
      {300000, 300000, 0, 300000},
  };
  for (std::size_t i = 0; i < std::size(limits); ++i) {
    AxisInformation& a = info_.axes[i];
    a.status = kAxisInitialised;
    a.status2 = 0;
    // All 13 parameters start at 1 before the specific words are written; the status becomes the
    // initialised bit alone, which clears the moving and acknowledged bits.
    a.parameters.fill(1);
    a.parameters[1] = 8;
    a.parameters[2] = limits[i].range;
    a.parameters[3] = limits[i].p3;
    a.parameters[4] = limits[i].lower;
    a.parameters[5] = limits[i].upper;
  }
}

AxisInformation TOrvoStageInfo::Axis(int axis) const {
  return Valid(axis) ? info_.axes[At(axis)] : AxisInformation{};
}

}  // namespace tarvel::model
