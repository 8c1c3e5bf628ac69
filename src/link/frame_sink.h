// TFrameSink: where the command catalogue's frames, and its own notification ids, go.
//
// The link manager implements it. SendFrame builds one frame from the ids and a payload already
// in wire order; WriteFrames writes one frame given as pieces (a bulk frame's header, then its
// data), all or nothing. Either returns whether the frame went out or was queued.
// NotifyDataChanged announces the catalogue's own ids (a refused scan start 1140, a vacuum
// keyword 1148); the composition root passes them on to the notification service.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/status.h"

namespace tarvel::link {

class TFrameSink {
 public:
  virtual base::Status SendFrame(std::int32_t unit, std::int32_t item, std::int32_t mode,
                                 std::span<const std::uint8_t> payload) = 0;
  virtual base::Status WriteFrames(std::initializer_list<std::span<const std::uint8_t>> parts) = 0;
  virtual void NotifyDataChanged(int msgid) = 0;

 protected:
  ~TFrameSink() = default;
};

}  // namespace tarvel::link
