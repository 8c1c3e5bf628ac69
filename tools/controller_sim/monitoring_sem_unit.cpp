/*
 * Simulates a unit whose only report, item 1, is the 16-word array words_, sent as 32 big-endian
 * bytes. Settings of the DAC (item 3) or control (item 4) change words, and the new report is
 * appended only when some word actually changed. A pixel-size setting (item 5) changes only
 * pixelSize_. A request goes straight to report; frames in any other mode are ignored.
 */
#include "controller_sim/monitoring_sem_unit.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tarvel::controller_sim {
namespace {

constexpr std::int32_t kItemReport = 1;
constexpr std::int32_t kItemDac = 3;
constexpr std::int32_t kItemControl = 4;
constexpr std::int32_t kItemPixelSize = 5;
constexpr std::uint16_t kSelectorControl = 0;
constexpr std::uint16_t kSelectorOutputs = 3;
constexpr std::uint16_t kOutputsOnBit = 0x40;
constexpr std::uint16_t kStatusOutputsOn = 0x0A;  // power on, voltage out
// The reading each DAC channel drives: acceleration voltage, extraction voltage, suppressor
// voltage, filament current.
constexpr std::size_t kReadingOf[] = {6, 5, 4, 1};

}  // namespace

// Word i starts at 0x8000 + 16·i, so word 0 is 0x8000 and word 15 is 0x80F0.
MonitoringSemUnit::MonitoringSemUnit() {
  // Standing values about mid-scale until something is written.
  for (std::size_t i = 0; i < kWords; ++i) words_[i] = static_cast<std::uint16_t>(0x8000 + 16 * i);
}

void MonitoringSemUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                                std::vector<OutFrame>& replies) {
  if (ids.mode == link::kModeRequest) {
    (void)report(ids.item, replies);
    return;
  }
  if (ids.mode != link::kModeSet) return;
  base::ByteReader r(payload);
  // A snapshot, so rewriting a value a word already holds sends no report.
  const std::array<std::uint16_t, kWords> before = words_;
  if (ids.item == kItemDac) {
    std::uint16_t channel = 0, code = 0;
    // Channels above 3 are rejected before they index the four-entry reading table and words
    // 8..11. A short payload changes nothing.
    if (!r.readU16be(&channel) || !r.readU16be(&code) || channel > 3) return;
    words_[kDacWord + channel] = code;
    // For example, channel 0 with code 0x8000 sets word 8 to 0x8000 and word 6 to 0x4000.
    words_[kReadingOf[channel]] = static_cast<std::uint16_t>(code / 2);
  } else if (ids.item == kItemControl) {
    std::uint16_t selector = 0, value = 0, mask = 0;
    if (!r.readU16be(&selector) || !r.readU16be(&value) || !r.readU16be(&mask)) return;
    // Selectors other than 0 and 3 change nothing, so they bring no report.
    if (selector == kSelectorControl) {
      words_[kControlWord] = value;
    } else if (selector == kSelectorOutputs) {
      // Only the masked bits change. With outputs 0x0001, value 0x0040 and mask 0x0040 the result
      // is 0x0041, and status word 0 becomes 0x0A.
      const auto outputs =
          static_cast<std::uint16_t>((words_[kOutputWord] & ~mask) | (value & mask));
      words_[kOutputWord] = outputs;
      words_[0] = (outputs & kOutputsOnBit) ? kStatusOutputsOn : 0;
    }
  } else if (ids.item == kItemPixelSize) {
    double size = 0;
    // Returns before the change check, so a pixel-size setting never sends a report.
    if (r.readF64be(&size)) pixelSize_ = size;
    return;
  }
  if (words_ != before) (void)report(kItemReport, replies);
}

bool MonitoringSemUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  if (item != kItemReport) return false;
  base::ByteWriter w;
  for (std::uint16_t v : words_) w.u16be(v);
  out.push_back({{link::kUnitMonitoringSem, kItemReport, link::kModeRequest}, w.take()});
  return true;
}

}  // namespace tarvel::controller_sim
