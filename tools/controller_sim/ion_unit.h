// IonUnit: the simulated ion source (unit 6). Answers the requests of items 2-10, 13 and 14
// with fixed, distinguishable values (item 10 is the full status report); while the monitor
// runs (started by (6,8,3), stopped by (6,8,4)) it sends item 8 with a rising report counter
// every kMonitorPeriod. The current mode (6,6,1), the preset (6,7,1) and the source change
// (6,12,1) are kept and reported back at once (items 6, 7 and 2).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "controller_sim/sim_unit.h"

namespace tarvel::controller_sim {

class IonUnit : public SimUnit {
 public:
  static constexpr std::chrono::milliseconds kMonitorPeriod{500};

  std::int32_t unitId() const override { return link::kUnitIon; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;
  std::optional<Clock::time_point> nextTick() const override { return nextMonitor_; }
  void tick(Clock::time_point now, std::vector<OutFrame>& out) override;

 private:
  static constexpr std::int32_t kItemChange = 12;

  OutFrame monitorReport(std::int32_t item, std::int32_t mode);
  // True when the setting of `item` was taken.
  bool takeSetting(std::int32_t item, std::span<const std::uint8_t> payload);

  std::int32_t counter_ = 0;
  std::string name_ = "GA-SIM";
  std::uint16_t currentMode_ = 0x0026;
  std::array<double, 8> preset_{30.5, 0.65, 0.85, 1.05, 20.5, 0.85, 0.65, 6.5};
  std::optional<Clock::time_point> nextMonitor_;
};

// IonVacuumUnit: the simulated ion-column vacuum (unit 27): the chamber vacuum (item 1) and six
// status integers (items 2, 3, 4, 5, 7, 8); (27,6,1) resets the interlock (item 5).
class IonVacuumUnit : public SimUnit {
 public:
  std::int32_t unitId() const override { return link::kUnitIonVacuum; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;

 private:
  std::int32_t interlock_ = 1;
};

}  // namespace tarvel::controller_sim
