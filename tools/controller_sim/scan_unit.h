// ScanUnit: the simulated scan unit (unit 8).
//
// A scan condition (item 2, mode 1) whose state word is 1 starts a scan of its sequence number;
// the scan runs for the run time (settable, 2 s by default) and then stops by itself, and a
// condition with state 2 or 3 stops it at once. Every start and stop sends the scan report
// (item 2, mode 2): the 66 words as received, but with word 0 the sequence the unit works on,
// then the frame counter, the scan status (1 running, 2 stopped, 3 aborted), 0, the frames done,
// 0, and the rotation (item 5 sets it). A request of item 2 sends the report as it stands.
#pragma once

#include <array>
#include <chrono>

#include "controller_sim/sim_unit.h"

namespace tarvel::controller_sim {

class ScanUnit : public SimUnit {
 public:
  static constexpr std::size_t kWords = 66;
  static constexpr std::size_t kConditionBytes = kWords * 2 + 5 * 4;

  std::int32_t unitId() const override { return link::kUnitScan; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;
  std::optional<Clock::time_point> nextTick() const override;
  void tick(Clock::time_point now, std::vector<OutFrame>& out) override;

  void setRunTime(std::chrono::milliseconds t) { runTime_ = t; }
  bool running() const { return stopAt_.has_value(); }

 private:
  std::array<std::uint16_t, kWords> words_{};
  std::int32_t status_ = 0;
  std::int32_t frames_ = 0;
  double rotation_ = 0;
  std::chrono::milliseconds runTime_{2000};
  std::optional<Clock::time_point> stopAt_;
};

}  // namespace tarvel::controller_sim
