// SimUnit: one machine unit of the simulated controller.
//
// The server hands every received frame of a unit to that unit's SimUnit and sends back what it
// appends. Units run on the server's single thread and own their state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/frame.h"

namespace tarvel::controller_sim {

// One frame the controller sends: ids and a payload already in wire order.
struct OutFrame {
  link::FrameIds ids;
  std::vector<std::uint8_t> payload;
};

class SimUnit {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SimUnit() = default;
  virtual std::int32_t unitId() const = 0;
  // A received frame of this unit; appends the frames the controller answers with (maybe none).
  virtual void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                       std::vector<OutFrame>& replies) = 0;
  // Report `item` as the controller sends it unasked; false when the unit has no such report.
  virtual bool report(std::int32_t item, std::vector<OutFrame>& out) = 0;
  // Units that change by themselves (a moving axis, a scan that ends) name the time of their
  // next step; the server wakes then, while a client is connected, and calls `tick`, which
  // appends the frames sent unasked. Units with nothing pending answer nullopt.
  virtual std::optional<Clock::time_point> nextTick() const { return std::nullopt; }
  virtual void tick(Clock::time_point /*now*/, std::vector<OutFrame>& /*out*/) {}
};

}  // namespace tarvel::controller_sim
