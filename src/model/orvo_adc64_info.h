// TOrvoAdc64Info: the 64-channel converter block (unit 15).
//
// Item 1 reports 64 big-endian 16-bit counts, stored in order; a short report fills the
// channels it holds. Readers copy Adc64Information out whole. Item 1 is read in any mode.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "model/unit_model.h"

namespace tarvel::model {

struct Adc64Information {
  static constexpr std::size_t kChannels = 64;
  std::array<std::uint16_t, kChannels> counts{};
  bool operator==(const Adc64Information&) const = default;
};

class TOrvoAdc64Info : public TUnitModel {
 public:
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;
  Adc64Information Information() const { return info_; }

 private:
  Adc64Information info_;
};

}  // namespace tarvel::model
