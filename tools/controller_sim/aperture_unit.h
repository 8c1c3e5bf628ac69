// ApertureUnit: the simulated aperture unit (unit 20).
//
// Two axes (0 X, 1 Y) that move toward their targets by kStep every kStepTime and report
// item 3 (selector 0, x, y, status x, status y) at each step; status bit 2 says initialised,
// bit 0 moving. Item 5 sets a target: (0, axis, value, mode) with mode 2 absolute, 0 relative
// by the value and 1 relative by the value's magnitude toward negative addresses, or (x, y, 3) for
// both axes. Item 12 (number, then 15 doubles of which the first two are AP-Y and AP-X) moves both
// axes to that aperture's position. Item 4 (0, number) selects an aperture and reports item 4. Item
// 6 (mode, axis: 0 X, 1 Y, 2 both) drives the axes to their origin; each reports itself initialised
// on arrival (item 2, then item 3). Requests of items 2, 3 and 4 are answered with their reports.
//
// The axes start initialised at aperture 1; setInitialised(false) (control key
// "aperture-initialised 0") makes both uninitialised and the aperture number unknown (-1), as
// after a controller restart. Uninitialised axes do not move except to their origin.
#pragma once

#include <array>
#include <chrono>

#include "controller_sim/sim_unit.h"

namespace tarvel::controller_sim {

class ApertureUnit : public SimUnit {
 public:
  static constexpr std::int32_t kStep = 100;
  static constexpr std::chrono::milliseconds kStepTime{50};
  static constexpr std::int32_t kInitialised = 0x4;

  std::int32_t unitId() const override { return link::kUnitAperture; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;
  std::optional<Clock::time_point> nextTick() const override;
  void tick(Clock::time_point now, std::vector<OutFrame>& out) override;
  void setInitialised(bool on);

 private:
  bool moving() const { return position_ != target_; }
  std::int32_t status(int axis) const;

  std::array<std::int32_t, 2> position_{};
  std::array<std::int32_t, 2> target_{};
  std::array<bool, 2> initialised_{true, true};
  std::array<bool, 2> homing_{};  // driving to the origin to become initialised
  std::int32_t number_ = 1;
  Clock::time_point next_{};
};

}  // namespace tarvel::controller_sim
