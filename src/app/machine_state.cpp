#include "app/machine_state.h"

#include <bit>
#include <limits>

namespace tarvel::app {
namespace {
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
}  // namespace

int TMachineState::GetMagIndex() const {
  const auto mag = records_.Monitor.GetMagIndex();
  return mag.ok() ? *mag : -1;  // outside the table: the catalogue skips the width check
}

std::int16_t TMachineState::GetMonitorWord() const {
  const auto word = records_.Monitor.GetMonitorWord();
  // 0 would switch the check off; a record that cannot be read must not do that.
  return word.ok() ? *word : std::int16_t{-1};
}

double TMachineState::GetStageAxis(int axis) const {
  if (axis < 0 || axis >= model::TOrvoStageInfo::kAxes) {
    return std::numeric_limits<double>::quiet_NaN();  // unknown: the check blanks
  }
  const model::AxisInformation a = models_.Stage.Axis(axis);
  // X and Y as the real the controller reports, the others as the integer positions, as the
  // stage record publishes them.
  if (axis == kAxisX || axis == kAxisY) {
    return static_cast<double>(std::bit_cast<float>(a.rawPosition));
  }
  return a.position;
}

link::TScanCondition TMachineState::ScanCondition() const {
  const model::ScanInformation info = models_.Scan.Condition();
  link::TScanCondition c;
  static_assert(link::TScanCondition::kWords == model::ScanInformation::kWords);
  static_assert(link::TScanCondition::kInts == model::ScanInformation::kInts);
  c.words = info.words;
  c.ints = info.ints;
  return c;
}

}  // namespace tarvel::app
