// Feeding a unit model as the dispatcher does: the frame is built whole, then the payload after
// the header is handed over in a buffer of exactly its size (so a read past it is caught by the
// sanitizers rather than landing in spare capacity).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/frame.h"
#include "link/frame_format.h"
#include "model/unit_model.h"

namespace tarvel::model::test {

inline void Feed(TUnitModel& model, base::FrameIds ids, const std::vector<std::uint8_t>& payload) {
  const std::vector<std::uint8_t> frame = link::BuildFrame(ids, payload);
  const auto body = std::span(frame).subspan(link::kHeaderSize);
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[body.size()]);
  std::copy(body.begin(), body.end(), exact.get());
  model.Receive(ids, std::span<const std::uint8_t>(exact.get(), body.size()));
}

inline base::FrameIds Report(std::int32_t unit, std::int32_t item) {
  return {unit, item, base::kModeRequest};
}

}  // namespace tarvel::model::test
