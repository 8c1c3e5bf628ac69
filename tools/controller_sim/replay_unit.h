// ReplayUnit: plays a link capture back as the controller.
//
// Only the frames the server received are sent (the ones it sent are what it will send again).
// Timing restarts at the first tick, which the server gives once a client is connected: each
// frame leaves when as much time has passed since then as passed in the capture between its
// first received frame and this one. In fast mode frames leave in batches of kFastBatch per
// wake, so stdin and the socket stay served. The capture plays once per process.
#pragma once

#include <functional>
#include <vector>

#include "controller_sim/sim_unit.h"
#include "link/link_capture.h"

namespace tarvel::controller_sim {

class ReplayUnit : public SimUnit {
 public:
  static constexpr std::size_t kFastBatch = 256;

  ReplayUnit(std::vector<link::TCaptureRecord> records, bool fast);

  // Routed no frames: while replaying, the server's own units answer nothing.
  std::int32_t unitId() const override { return -1; }
  void receive(link::FrameIds, std::span<const std::uint8_t>, std::vector<OutFrame>&) override {}
  bool report(std::int32_t, std::vector<OutFrame>&) override { return false; }
  std::optional<Clock::time_point> nextTick() const override;
  void tick(Clock::time_point now, std::vector<OutFrame>& out) override;

  std::size_t frames() const { return frames_.size(); }
  std::size_t sent() const { return next_; }
  // Called once, after the last frame was handed out.
  std::function<void(std::size_t frames)> onDone;

 private:
  std::vector<link::TCaptureRecord> frames_;  // received ones only
  bool fast_;
  std::optional<Clock::time_point> start_;
  std::size_t next_ = 0;
};

}  // namespace tarvel::controller_sim
