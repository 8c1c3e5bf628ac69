// TOrvoOptFibInfo: the ion-beam column's analogue and switch readings (units 2 and 3).
//
// Unit 2 reports the lens and deflector monitor words (raw 12-bit counts and their voltages),
// the 32-bit monitor word 10 and two switch flags; unit 3 item 1 reports the column gauges.
// Readers copy OptFibInformation out whole. Two flags live outside the record: report-received
// (every unit-2 item-1 report) and word-10-changed (item 1 with a different word 10, every item
// 12); TakeOpticsChanged answers the second and clears both.
//
// Only reports (mode 2) are read; a field not wholly inside its payload keeps its value.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "model/io_conversions.h"
#include "model/unit_model.h"

namespace tarvel::model {

// Slots of OptFibInformation::raw and ::value, by monitor word.
inline constexpr std::array<int, 14> kOptSlotOfWord = {0, 1, 2, 3,  4,  5,  8,
                                                       9, 6, 7, -1, 10, 11, -1};

struct OptFibInformation {
  // Monitor words 0..5, 8, 9, 6, 7, 11, 12 (kOptSlotOfWord).
  std::array<std::uint16_t, 12> raw{};
  // The same words as volts: unipolar for words 0..3, 11, 12, bipolar for 4..9.
  std::array<double, 12> value{};
  std::array<std::uint16_t, 4> gaugeRaw{};  // unit 3: g2, g3, g0, g1
  std::int16_t gaugeRounded = 0;            // unit 3: the real, rounded (saturated)
  double p1x10 = 0;                         // B(g2) x 10
  double p2x10 = 0;                         // B(g3) x 10
  double pressure1 = 0;
  double pressure2 = 0;
  double displayValue = 0;  // kept while GaugeDisplayValue is undefined
  std::int32_t word10 = 0;
  double gaugeReal = 0;      // unit 3
  std::int16_t switchA = 0;  // -1 / 0
  std::int16_t switchB = 0;  // -1 / 0; while set the pre-move blanking check is skipped
  double reportReal = 0;     // item 26

  bool operator==(const OptFibInformation&) const = default;
};

class TOrvoOptFibInfo : public TUnitModel {
 public:
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  OptFibInformation Information() const { return info_; }
  bool SwitchFlagB() const { return info_.switchB != 0; }
  bool ReportReceived() const { return reportReceived_; }
  // Test-and-clear: word-10-changed; report-received is cleared with it.
  bool TakeOpticsChanged() {
    const bool was = word10Changed_;
    word10Changed_ = false;
    reportReceived_ = false;
    return was;
  }

  // 12-bit counts as volts: 0..10 V and -10..+10 V.
  static double Unipolar(std::uint16_t count) { return model::Unipolar(count); }
  static double Bipolar(std::uint16_t count) { return model::Bipolar(count); }
  static double GaugePressure1(double volts);
  static double GaugePressure2(double volts);
  // Undefined (nullopt) when the gauge reads at or above 7 decades.
  static std::optional<double> GaugeDisplayValue(double volts);
  // The stand-alone form, for a record that must show the gauge out of range: the display value
  // when defined, else the marker h = 7 - volts / 0.775863 (at most 0, so never a pressure).
  // NaN for non-finite volts.
  static double GaugeDisplayOrMarker(double volts);

 private:
  void ReceiveOptics(std::int32_t item, std::span<const std::uint8_t> payload);
  void ReceiveGauges(std::span<const std::uint8_t> payload);
  // Stores monitor word `word` (0..9, 11, 12) and its voltage.
  void StoreWord(int word, std::uint16_t count);

  OptFibInformation info_;
  bool reportReceived_ = false;
  bool word10Changed_ = false;
};

}  // namespace tarvel::model
