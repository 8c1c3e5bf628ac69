// TUnitModel: what the dispatcher asks of every unit model.
//
// A model decodes the frames of its unit and raises change flags; the publication pass reads
// them through test-and-clear queries that each model offers by name, so every change is
// published once. Models decode only: they never write a shared record (the publication pass
// does; the vacuum model alone writes its device states straight through, see vac_record.h),
// never send and never wait. `ReceiveAt` is given the ids in host order, the payload bytes
// after the header (the span is valid only during the call) and the time the link read the
// frame. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "base/frame_ids.h"

namespace tarvel::model {

class TUnitModel {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~TUnitModel() = default;
  // One frame of this model's unit, read off the socket at readAt: a model that times things
  // (moves, give-ups) takes its time from here rather than reading the clock on every frame;
  // the others ignore it. Items the model does not act on change nothing; a field not wholly
  // inside the payload keeps its value.
  virtual void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                         Clock::time_point readAt) = 0;
  // The same, read now: for callers that have no read time of their own.
  void Receive(const base::FrameIds& ids, std::span<const std::uint8_t> payload) {
    ReceiveAt(ids, payload, Clock::now());
  }
};

}  // namespace tarvel::model
