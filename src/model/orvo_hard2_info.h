// TOrvoHard2Info: the I/O block of the older hardware generation (unit 24).
//
// Item 1 (mode 2) carries the whole block: 64 analogue input counts, 64 analogue output counts,
// 10 input bytes, 4 output bytes, two status words and one real. Counts are converted to volts:
// unipolar U(c) = c * 10 / 4096 for inputs 0..3, 8, 9, 16..19 and 22..27, bipolar
// B(c) = c * 20 / 4096 - 10 for the other inputs and every output. Only what differs from the
// stored value is taken; each group that changed raises its flag and the any-change flag. The
// first full report counts as a change of everything, so each converted value is that of its
// count from the start (a count of 0 on a bipolar channel is -10 V, not the initial 0.0).
//
// The 14 bytes after the counts are read as 10 input bytes, then 4 output bytes. The machine's
// tables elsewhere name 4 DI and 10 DO bytes; the wire carries 14 bytes either way and all are
// kept in order, so nothing is lost whichever reading a page takes. Optics word 20 and the panel
// flag read the bytes at the positions named here (byte 0 of the first group, byte 1 of the
// second).
//
// A report shorter than the block changes nothing. Plain C++; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "model/unit_model.h"

namespace tarvel::model {

struct Hard2Information {
  static constexpr int kInputs = 64;
  static constexpr int kOutputs = 64;
  static constexpr int kInputBytes = 10;
  static constexpr int kOutputBytes = 4;

  std::array<std::uint16_t, kInputs> inputs{};
  std::array<std::uint16_t, kOutputs> outputs{};
  // Converted values: inputs 0..63, then outputs at 64..127.
  std::array<double, kInputs + kOutputs> values{};
  std::array<std::uint8_t, kInputBytes> inputBytes{};
  std::array<std::uint8_t, kOutputBytes> outputBytes{};
  std::array<std::uint16_t, 2> statusWords{};
  double real = 0.0;
  // -1 while bit 4 of output byte 1 is clear, 0 while it is set (as of its last change).
  std::int16_t panelFlag = 0;
};

class TOrvoHard2Info : public TUnitModel {
 public:
  static constexpr std::size_t kReportSize = 64 * 2 + 64 * 2 + 10 + 4 + 2 * 2 + 8;  // 282

  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  // Test-and-clear of the any-change flag (the publication pass).
  bool TakeHard2Changed() { return std::exchange(changed_, false); }
  // The group flags of the last report (cleared at the start of each report).
  bool InputsChanged() const { return inputsChanged_; }
  bool OutputsChanged() const { return outputsChanged_; }
  bool InputBytesChanged() const { return inputBytesChanged_; }
  bool OutputBytesChanged() const { return outputBytesChanged_; }
  bool StatusWordsChanged() const { return statusChanged_; }
  bool RealChanged() const { return realChanged_; }

  const Hard2Information& Information() const { return info_; }
  // Converted value n (0..127); 0 outside.
  double Value(int n) const;

  static bool UnipolarInput(int channel);

 private:
  Hard2Information info_;
  bool received_ = false;  // a full report was read
  bool changed_ = false;
  bool inputsChanged_ = false;
  bool outputsChanged_ = false;
  bool inputBytesChanged_ = false;
  bool outputBytesChanged_ = false;
  bool statusChanged_ = false;
  bool realChanged_ = false;
};

}  // namespace tarvel::model
