// MonitoringSemUnit: the simulated monitoring SEM (unit 25).
//
// Item 1 reports 16 words: word 0 the status, words 1..7 the monitor readings (filament
// current, emission current, acceleration current, suppressor, extraction, acceleration and
// filament voltage), words 8..11 the four DAC channels as last written, word 12 the control
// word, word 13 the digital outputs. A DAC write (item 3: channel 0..3, code) sets its channel
// and the reading that follows it (half the code: full scale of the code is full scale of the
// reading); a control write (item 4: selector, value, mask) with selector 0 sets the control
// word, with selector 3 the digital outputs under the mask, and the status shows the outputs
// on (0x0A: power and voltage out) while bit 0x40 is set; item 5 keeps the pixel size. Every
// write that changes a word is followed by an item-1 report, as the unit reports on change.
#pragma once

#include <array>

#include "controller_sim/sim_unit.h"

namespace tarvel::controller_sim {

class MonitoringSemUnit : public SimUnit {
 public:
  static constexpr std::size_t kWords = 16;
  static constexpr std::size_t kDacWord = 8;
  static constexpr std::size_t kControlWord = 12;
  static constexpr std::size_t kOutputWord = 13;

  MonitoringSemUnit();
  std::int32_t unitId() const override { return link::kUnitMonitoringSem; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;

  std::uint16_t word(std::size_t i) const { return words_.at(i); }
  double pixelSize() const { return pixelSize_; }

 private:
  std::array<std::uint16_t, kWords> words_{};
  double pixelSize_ = 0;
};

}  // namespace tarvel::controller_sim
