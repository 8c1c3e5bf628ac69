// TOrvoEGun98Info: the electron-shower gun's report (unit 21).
//
// Item 1: six reals and an integer (values 1..6 and the mode byte, its low byte); items 2..7:
// one real, value item - 1; item 8: the mode. Only reports (mode 2) are read; a field cut short
// keeps its value. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "model/unit_model.h"

namespace tarvel::model {

struct EGun98Information {
  std::array<double, 6> values{};
  std::uint8_t mode = 0;
  bool operator==(const EGun98Information&) const = default;
};

class TOrvoEGun98Info : public TUnitModel {
 public:
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;
  EGun98Information Information() const { return info_; }

 private:
  EGun98Information info_;
};

}  // namespace tarvel::model
