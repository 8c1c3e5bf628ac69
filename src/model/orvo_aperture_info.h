// TOrvoApertureInfo: the aperture unit's report (unit 20).
//
// Item 2 sets the status words of one axis pair, item 3 the whole pair, item 4 the aperture
// number; a selector of 0 names the first pair, any other value the second. Each raises the
// changed flag. Only reports (mode 2) are read; a report cut short changes nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "model/unit_model.h"

namespace tarvel::model {

struct AperturePair {
  std::int32_t x = 0, y = 0, statusX = 0, statusY = 0;
  bool operator==(const AperturePair&) const = default;
};

struct ApertureInformation {
  std::int32_t number = -1;
  AperturePair first;
  std::int32_t secondNumber = -1;
  AperturePair second;
  bool operator==(const ApertureInformation&) const = default;
};

class TOrvoApertureInfo : public TUnitModel {
 public:
  static constexpr std::int32_t kInitialisedBit = 0x4;

  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  ApertureInformation Information() const { return info_; }
  bool TakeApertureChanged() { return std::exchange(changed_, false); }
  // Both status words of the first pair report the axis initialised.
  bool ApertureInitialised() const {
    return (info_.first.statusX & kInitialisedBit) && (info_.first.statusY & kInitialisedBit);
  }
  void ResetAperture();

 private:
  ApertureInformation info_;
  bool changed_ = false;
};

}  // namespace tarvel::model
