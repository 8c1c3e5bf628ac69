// TOrvoMonitSemInfo: the monitoring SEM's report (unit 25) and its set-value codes.
//
// Item 1: 16 words (two groups of eight); each that differs from the stored one is stored and
// raises the changed flag. A report cut short stores the words it holds. Only reports (mode 2)
// are read. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "model/unit_model.h"

namespace tarvel::model {

class TOrvoMonitSemInfo : public TUnitModel {
 public:
  static constexpr std::size_t kWords = 16;

  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;
  std::array<std::uint16_t, kWords> Words() const { return words_; }
  bool TakeMonitSemChanged() { return std::exchange(changed_, false); }

  // A set value as a 16-bit converter code: types 0..3 by their full scales, any other type 0.
  // |x| below 0.0005 (and NaN) gives 0; a code of 65536 or more is 0xFFFF, a negative one 0.
  static std::uint16_t EncodeSetValue(int type, double x);

 private:
  std::array<std::uint16_t, kWords> words_{};
  bool changed_ = false;
};

}  // namespace tarvel::model
