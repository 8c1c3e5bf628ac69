// VacuumUnit: the simulated vacuum system (unit 9).
//
// Keeps the device states of the three groups (115 pumps and other devices, 72 valves, 102
// further devices), changed by the vacuum keywords (9,4,1) as the controller would (the effects
// of base/vacuum_keyword_effects.h, as on a system that is not wide-stage); answers the
// requests of items 1 (groups 1 and 2 with the summaries), 3 (the status text) and 5 (group 3),
// and sends item 1 and 5 unasked after a keyword changed a state. With --vac-interlock the
// vacuum error word reports the ion-chamber interlock.
#pragma once

#include <array>
#include <cstdint>

#include "controller_sim/sim_unit.h"
#include "controller_sim/unit_faults.h"

namespace tarvel::controller_sim {

class VacuumUnit : public SimUnit {
 public:
  static constexpr int kGroup1 = 115;
  static constexpr int kGroup2 = 72;
  static constexpr int kGroup3 = 102;

  explicit VacuumUnit(const UnitFaults& faults) : faults_(faults) {}

  std::int32_t unitId() const override { return link::kUnitVacuum; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;

  std::int16_t device(int i) const { return group1_.at(static_cast<std::size_t>(i)); }
  std::int16_t valve(int i) const { return group2_.at(static_cast<std::size_t>(i)); }

 private:
  // Applies a keyword; false when it names nothing this simulator keeps.
  bool apply(std::string_view keyword);

  const UnitFaults& faults_;
  std::array<std::int16_t, kGroup1> group1_{};
  std::array<std::int16_t, kGroup2> group2_{};
  std::array<std::int16_t, kGroup3> group3_{};
};

}  // namespace tarvel::controller_sim
