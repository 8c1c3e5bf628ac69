/*
 * Simulates the stage offline. Absolute or relative moves, or a reset to the initial values,
 * change the per-axis positions. Each change is then written to the stage model and the stage
 * record before the stage-change notification. Limits and axis parameters come from the offline
 * parameter table, which is chosen by whether the system type has the wide stage.
 */
#include "simulator/dummy_stage.h"

#include <cmath>

#include "base/notification_ids.h"
#include "base/vacuum_keyword_effects.h"

namespace tarvel::simulator {

namespace {
// The stage type given to the parameter table for wide-stage systems; all other systems use type
// 0.
constexpr int kLargeStageType = 7;
bool Valid(int axis) {
  return axis >= 0 && axis < TDummyStage::kAxes;
}
}  // namespace

TDummyStage::TDummyStage(shm::TSharedRecords& records, model::TUnitModels& models,
                         base::TNotificationPort& notifications)
    : records_(records), models_(models), notifications_(notifications) {
  // Starts with system type index 0's parameters, which stay until LoadDefaults is called with
  // another index.
  LoadDefaults(0);
}

void TDummyStage::LoadDefaults(int systemTypeIndex) {
  params_.SetDefaults(base::IsWideStageSystem(systemTypeIndex) ? kLargeStageType : 0);
}

bool TDummyStage::WithinLimits(int axis, double target) const {
  // An invalid axis or a non-finite target fails before the table's own limit check.
  return Valid(axis) && std::isfinite(target) && params_.CheckLimit(axis, target);
}

double TDummyStage::Position(int axis) const {
  return Valid(axis) ? position_[static_cast<std::size_t>(axis)] : 0.0;
}

double TDummyStage::InitialPosition(int axis) const {
  return Valid(axis) ? initial_[static_cast<std::size_t>(axis)] : 0.0;
}

void TDummyStage::Publish() {
  // All seven axes go to the model. The record takes only X and Y as reals and axes 2..4 as
  // integers, so the two aperture axes reach only the model.
  for (int a = 0; a < kAxes; ++a) {
    models_.Stage.SetAxisRaw(a, static_cast<float>(position_[static_cast<std::size_t>(a)]));
  }
  (void)records_.Stage.SetStageXYReal(position_[0], position_[1]);
  for (int a = 2; a < 5; ++a) {
    // std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    const double p = std::round(position_[static_cast<std::size_t>(a)]);
    (void)records_.Stage.SetAxisPosition(a, static_cast<std::int32_t>(p));
  }
}

void TDummyStage::Move(const std::array<int, 5>& types, const std::array<double, 5>& values) {
  for (int a = 0; a < 5; ++a) {
    const auto i = static_cast<std::size_t>(a);
    // A non-finite value or a kNone type leaves that axis alone, but the stage is still published
    // and announced.
    if (!std::isfinite(values[i])) continue;
    if (types[i] == kAbsolute) position_[i] = values[i];
    if (types[i] == kRelative) position_[i] += values[i];
  }
  Publish();
  notifications_.NotifyChange(base::kNotifyChangeStage);
}

void TDummyStage::MoveAxis(int axis, bool relative, double value) {
  if (!Valid(axis) || !std::isfinite(value)) return;
  auto& p = position_[static_cast<std::size_t>(axis)];
  p = relative ? p + value : value;
  Publish();
  notifications_.NotifyChange(base::kNotifyChangeStage);
}

void TDummyStage::Initialize(int axis) {
  if (!Valid(axis)) return;
  position_[static_cast<std::size_t>(axis)] = initial_[static_cast<std::size_t>(axis)];
  // This republishes every axis, not only the one reset, and writes the record's stopped state
  // before the model marks the axis initialised.
  WriteDefaultState();
  models_.Stage.SetAxisStatus(axis, model::kAxisInitialised, 0);
  notifications_.NotifyChange(base::kNotifyChangeStage);
}

void TDummyStage::WriteDefaultState() {
  const std::array<std::int32_t, shm::kStageDetailCount> detail{};
  (void)records_.Stage.PublishStage(0, 0, static_cast<float>(position_[0]),
                                    static_cast<float>(position_[1]),
                                    static_cast<std::int32_t>(std::round(position_[2])),
                                    static_cast<std::int32_t>(std::round(position_[3])),
                                    static_cast<std::int32_t>(std::round(position_[4])), detail);
  Publish();
}

std::int32_t TDummyStage::Parameter(int axis, int i) const {
  // A bad axis or parameter index reads as 0, and SetParameter ignores the same cases.
  if (!Valid(axis) || i < 0 || i >= model::kStageParameters) return 0;
  return params_.Axis(axis).parameters[static_cast<std::size_t>(i)];
}

void TDummyStage::SetParameter(int axis, int i, std::int32_t v) {
  if (!Valid(axis) || i < 0 || i >= model::kStageParameters) return;
  params_.SetAxisParameter(axis, i, v);
}

void TDummyStage::SetSpeedEntry(int axis, int row, int column, std::int32_t v) {
  // Only the axis is checked here; row and column are left to the parameter table.
  if (!Valid(axis)) return;
  params_.SetSpeedEntry(axis, row, column, v);
}

}  // namespace tarvel::simulator
