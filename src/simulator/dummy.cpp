/*
 * Simulates the vacuum and aperture hardware by writing into the monitor record of the shared
 * records. Valve and device states are kept in local arrays and mirrored into the record on each
 * write. Vacuum keywords are queued and applied after a fixed delay by a single-shot timer, with
 * change notifications sent as they are queued and as they are applied. Aperture changes take
 * their position and optics values from a table row supplied by readApertureRow_. The start
 * pattern and the keyword effects depend on the system type index that SetMachineType reads, so
 * SetMachineType should run before LoadStartUpData.
 */
#include "simulator/dummy.h"

#include <cmath>
#include <limits>

#include "base/notification_ids.h"
#include "base/vacuum_keyword_effects.h"

namespace tarvel::simulator {

namespace {

// The start pattern of the valves V0..V42 (the rest are 0).
constexpr std::int16_t kStartValves[] = {2, 2, 0, 2, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2, 1,
                                         1, 1, 0, 2, 2, 2, 2, 2, 0, 0, 1, 0, 0, 1, 2,
                                         2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
// The table holds 43 entries, so V43..V71 get 0 from the loop's fallback.
constexpr int kStartValveCount = 72;  // V0..V71 are written
// The start pattern of the devices P0..P45 (P46..P99, P113 and P114 are 0).
constexpr std::int16_t kStartDevices[] = {3, 3, 3, 3, 0, 0, 0, 3, 1, 1, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 2, 1};
// The table holds 46 entries, so P46..P99 are written as 0.
constexpr int kStartDeviceCount = 100;  // P0..P99, then P113 and P114
constexpr int kLateDevices[] = {113, 114};
// What the wide-stage systems add.
constexpr int kWideValves[] = {47, 48, 49, 55, 56, 57, 58, 65, 66, 68};
// Applied after the start pattern, so these override it: P44 goes from 2 to 3 and P37 from 0 to 1.
constexpr std::pair<int, std::int16_t> kWideDevices[] = {
    {72, 1}, {77, 1}, {78, 1}, {79, 0}, {80, 0}, {81, 0}, {82, 1}, {83, 1},
    {84, 0}, {85, 1}, {86, 0}, {87, 1}, {88, 0}, {90, 1}, {91, 1}, {92, 1},
    {93, 1}, {94, 1}, {37, 1}, {38, 1}, {32, 0}, {44, 3}, {76, 1}, {99, 2}};
// The original kept 37 device states, all 2 at creation.
constexpr int kStartCopies = 37;

// The table columns an aperture change reads: the optics values 0..9 of the monitor record in
// order, then the position.
const std::vector<std::string> kApertureColumns = {
    "C.L.",   "O.L.C",  "O.L.F",  "O.L.S.F", "StigmaX",      "StigmaY",
    "AlignX", "AlignY", "ShiftX", "ShiftY",  "AP-X address", "AP-Y address"};
// Columns 0..9 are optics values; columns 10 and 11 are the X and Y position that AperturePosition
// reads as row[10 + k].
constexpr std::size_t kOpticsColumns = 10;

// Keeps the first failure and ignores the rest: Ok, then OutOfRange, then Timeout yields
// OutOfRange. Callers still run every later write.
base::Status Collect(base::Status sum, const base::Status& s) {
  return sum.ok() ? s : sum;
}

// Adds in 64 bits and clamps, so INT32_MAX + 5 gives INT32_MAX instead of wrapping.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t s = static_cast<std::int64_t>(a) + b;
  if (s > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (s < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(s);
}

}  // namespace

TDummy::TDummy(shm::TSharedRecords& records, model::TUnitModels& models,
               base::TNotificationPort& notifications, SystemTypeReader readSystemType)
    : records_(records),
      models_(models),
      notifications_(notifications),
      readSystemType_(std::move(readSystemType)) {
  // Only the local copies are set here; nothing reaches the monitor record until LoadStartUpData
  // or a later write.
  for (int i = 0; i < kStartCopies; ++i) devices_[static_cast<std::size_t>(i)] = 2;
  clock_.start();
  // Single-shot: ScheduleNext arms it again for each next due entry.
  vacTimer_.setSingleShot(true);
  vacTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&vacTimer_, &QTimer::timeout, [this] { ApplyDueKeywords(); });
}

void TDummy::SetMachineType(std::uint8_t type) {
  machineType_ = type;
  base::Result<int> index =
      readSystemType_ ? readSystemType_(type)
                      : base::Result<int>(base::Status::Unavailable("no system type reader"));
  // On a failed read the previous systemTypeIndex_ is kept, and the stage defaults are still
  // loaded with it.
  lastRead_ = index.status();
  if (index.ok()) systemTypeIndex_ = *index;
  stage_.LoadDefaults(systemTypeIndex_);
}

base::Status TDummy::WriteDevice(int i, std::int16_t v) {
  if (i < 0 || i >= kVacSlots) return base::Status::OutOfRange("device " + std::to_string(i));
  // The local copy changes before the record write, so DeviceState reports v even when the record
  // write fails.
  devices_[static_cast<std::size_t>(i)] = v;
  return records_.Monitor.SetDeviceState(i, v);
}

base::Status TDummy::WriteValve(int i, std::int16_t v) {
  if (i < 0 || i >= kVacSlots) return base::Status::OutOfRange("valve " + std::to_string(i));
  valves_[static_cast<std::size_t>(i)] = v;
  return records_.Monitor.SetValveState(i, v);
}

std::int16_t TDummy::DeviceState(int i) const {
  // Indexes outside 0..kVacSlots-1 read as 0, not as an error.
  return i >= 0 && i < kVacSlots ? devices_[static_cast<std::size_t>(i)] : 0;
}

std::int16_t TDummy::ValveState(int i) const {
  return i >= 0 && i < kVacSlots ? valves_[static_cast<std::size_t>(i)] : 0;
}

base::Status TDummy::LoadStartUpData() {
  // Every write is attempted even after a failure; the first failure is returned.
  base::Status s;
  stage_.LoadDefaults(systemTypeIndex_);
  stage_.WriteDefaultState();
  // P7 is written again with the same value 3 by the device loop below.
  s = Collect(s, WriteDevice(7, 3));  // the load arm first
  for (int i = 0; i < kStartValveCount; ++i) {
    const std::int16_t v = i < static_cast<int>(std::size(kStartValves))
                               ? kStartValves[static_cast<std::size_t>(i)]
                               : 0;
    s = Collect(s, WriteValve(i, v));
  }
  for (int i = 0; i < kStartDeviceCount; ++i) {
    const std::int16_t v = i < static_cast<int>(std::size(kStartDevices))
                               ? kStartDevices[static_cast<std::size_t>(i)]
                               : 0;
    s = Collect(s, WriteDevice(i, v));
  }
  for (int i : kLateDevices) s = Collect(s, WriteDevice(i, 0));
  if (base::IsWideStageSystem(systemTypeIndex_)) {
    for (int i : kWideValves) s = Collect(s, WriteValve(i, 2));
    for (const auto& [i, v] : kWideDevices) s = Collect(s, WriteDevice(i, v));
  }
  return s;
}

// A full queue rejects the keyword with Busy before any notification is sent.
base::Status TDummy::VacuumKeyword(std::string_view keyword) {
  if (VacuumQueueFull()) {
    return base::Status::Busy("the simulator has " + std::to_string(pending_.size()) +
                              " vacuum keywords waiting; \"" + std::string(keyword) +
                              "\" was not run");
  }
  notifications_.NotifyChange(base::kNotifyVacCommand);
  // The delay is constant, so each new entry is due no earlier than those already queued; the
  // queue stays ordered by due time and only the front needs the timer.
  pending_.push_back({std::string(keyword), Now() + kVacuumDelay});
  if (!vacTimer_.isActive()) ScheduleNext();
  return base::Status::Ok();
}

void TDummy::ScheduleNext() {
  if (pending_.empty()) return;
  const std::chrono::milliseconds wait = pending_.front().due - Now();
  // An overdue front entry gives a negative wait, clamped to 0: 5 ms late starts the timer with 0.
  vacTimer_.start(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

void TDummy::ApplyDueKeywords() {
  // A notification may reach a client that calls back in; take each entry off the queue first.
  while (!pending_.empty() && pending_.front().due <= Now()) {
    const std::string keyword = std::move(pending_.front().keyword);
    pending_.pop_front();
    // With no offline_ predicate the keyword is always applied; otherwise only when it returns
    // true. The change notification is sent either way, and ApplyKeyword's status is dropped.
    if (!offline_ || offline_()) (void)ApplyKeyword(keyword);
    notifications_.NotifyChange(base::kNotifyChangeVacuum);
  }
  // A client called back during a notification may already have started the timer; it is only
  // armed if idle.
  if (!vacTimer_.isActive()) ScheduleNext();
}

base::Status TDummy::ApplyKeyword(std::string_view keyword) {
  const base::TVacKeywordEffect* effect = base::FindVacKeywordEffect(keyword);
  if (!effect) return base::Status::Ok();  // unknown to the simulator: no state change
  base::Status s;
  auto apply = [&](const base::TVacSet& set) {
    s = Collect(s, set.group == base::TVacGroup::kDevice ? WriteDevice(set.index, set.state)
                                                         : WriteValve(set.index, set.state));
  };
  // Wide-stage sets run after the common sets, so they override them for the same index.
  for (const base::TVacSet& set : effect->sets) apply(set);
  if (base::IsWideStageSystem(systemTypeIndex_)) {
    for (const base::TVacSet& set : effect->wideStage) apply(set);
  }
  // Only the first set's valve or device gets its changed flag.
  if (effect->marksChange && !effect->sets.empty()) {
    const base::TVacSet& first = effect->sets.front();
    s = Collect(s, first.group == base::TVacGroup::kDevice
                       ? records_.Monitor.SetDeviceChanged(first.index, 1)
                       : records_.Monitor.SetValveChanged(first.index, 1));
  }
  return s;
}

base::Status TDummy::MoveAperture(std::optional<std::int32_t> x, std::optional<std::int32_t> y,
                                  bool relative) {
  shm::TOrvoMonitData& m = records_.Monitor;
  // Both axes are read before anything is written; either failure returns with the record
  // unchanged.
  base::Result<std::int32_t> oldX = m.GetApertureX();
  base::Result<std::int32_t> oldY = m.GetApertureY();
  if (!oldX.ok()) return oldX.status();
  if (!oldY.ok()) return oldY.status();
  std::int32_t newX = *oldX, newY = *oldY;
  // An absent axis keeps its value; relative x = 100 from 500 gives 600.
  if (x) newX = relative ? SaturatingAdd(newX, *x) : *x;
  if (y) newY = relative ? SaturatingAdd(newY, *y) : *y;
  base::Status s = m.SetApertureState(newX, newY, kApertureAxisSimulated, kApertureAxisSimulated);
  if (!s.ok()) return s;
  // Notified only when the write succeeded.
  notifications_.NotifyChange(base::kNotifyChangeAperture);
  return base::Status::Ok();
}

base::Result<std::array<std::int32_t, 2>> TDummy::AperturePosition(int n,
                                                                   std::vector<double>* optics) {
  if (!readApertureRow_) return base::Status::Unavailable("no aperture table");
  base::Result<std::vector<double>> row = readApertureRow_(kApertureColumns, n);
  if (!row.ok()) return row.status();
  // The row must hold exactly the 12 requested columns.
  if (row->size() != kApertureColumns.size()) {
    return base::Status::Corrupt("aperture " + std::to_string(n) + ": the table gave " +
                                 std::to_string(row->size()) + " values");
  }
  std::array<std::int32_t, 2> xy{};
  for (std::size_t k = 0; k < 2; ++k) {
    // Positions are floored: 1234.7 becomes 1234 and -0.5 becomes -1. NaN, infinity or a value
    // outside int32 is rejected.
    const double v = std::floor((*row)[kOpticsColumns + k]);
    if (!std::isfinite(v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      return base::Status::OutOfRange("aperture " + std::to_string(n) + ": the " +
                                      kApertureColumns[kOpticsColumns + k] + " is not a position");
    }
    xy[k] = static_cast<std::int32_t>(v);
  }
  // `optics` is filled only when both positions were valid.
  if (optics) optics->assign(row->begin(), row->begin() + kOpticsColumns);
  return xy;
}

base::Status TDummy::ChangeAperture(int n) {
  if (n < 0 || n >= kApertures) {
    return base::Status::OutOfRange("aperture " + std::to_string(n) + " is not 0..19");
  }
  std::vector<double> optics;
  base::Result<std::array<std::int32_t, 2>> xy = AperturePosition(n, &optics);
  if (!xy.ok()) return xy.status();
  shm::TOrvoMonitData& m = records_.Monitor;
  // Set once the table row is known good, before the record writes, which continue past failures.
  apertureNumber_ = n;
  base::Status s = m.SetApertureNo(n);
  s = Collect(
      s, m.SetApertureState((*xy)[0], (*xy)[1], kApertureAxisSimulated, kApertureAxisSimulated));
  for (std::size_t i = 0; i < optics.size(); ++i) {
    // A value the table holds that is not a number would read as garbage to every client.
    if (std::isfinite(optics[i])) s = Collect(s, m.SetOpticsValue(static_cast<int>(i), optics[i]));
  }
  s = Collect(s, m.SetApertureMoving(0));
  // Sent even when some record writes failed.
  notifications_.NotifyChange(base::kNotifyChangeAperture);
  return s;
}

base::Status TDummy::InitializeAperture() {
  // Uses row 0, but writes only the position: not the aperture number, the optics values or the
  // moving flag.
  base::Result<std::array<std::int32_t, 2>> xy = AperturePosition(0, nullptr);
  if (!xy.ok()) return xy.status();
  apertureNumber_ = 0;
  base::Status s = records_.Monitor.SetApertureState((*xy)[0], (*xy)[1], kApertureAxisSimulated,
                                                     kApertureAxisSimulated);
  notifications_.NotifyChange(base::kNotifyChangeAperture);
  return s;
}

}  // namespace tarvel::simulator
