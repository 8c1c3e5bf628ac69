// TOrvoIonInfo: the ion source and its high-voltage supply (unit 6).
//
// Keeps the identification texts, the eight set values, the monitor channels with their
// converted readings, the status words and the large periodic status report (item 10), and the
// change flags the publication pass reads: CounterChanged (a new report counter value),
// TakeReportReceived (every item-10 report) and TakeIonChanged (the emission flag or one of the
// monitored reals M1..M4 changed).
//
// Item 10 is read at fixed offsets; a field not wholly inside the payload keeps its value, and
// its text ends at its terminator or at the end of its field or of the payload. Conversions into
// the 16-bit report words keep their low 16 bits, as the controller sent them; time stamps and
// the operating time saturate. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "model/unit_model.h"

namespace tarvel::model {

// A date and time as the report carries it, month 1..12.
struct IonTimeStamp {
  std::int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const IonTimeStamp&) const = default;
};

// Monitor channels in their storage order.
enum IonChannel : std::size_t { kChA, kChB, kChD, kChC, kChE, kChF, kChG, kChH, kIonChannels };

struct IonInformation {
  std::string sourceName;
  std::string sourceType;  // "TYPE-1" or "TYPE-2"
  std::array<std::uint16_t, 3> identification{};
  std::uint16_t status1 = 0;
  std::uint16_t status2 = 0;
  std::array<double, 8> setValues{30.0, 0.6, 0.8, 1.0, 20.0, 0.8, 0.6, 6.0};
  std::array<std::uint16_t, kIonChannels> channels{};  // A, B, D, C, E, F, G, H
  std::array<std::uint16_t, 3> s{};                    // S0, S1, S2
  // A100, B10, C10 (or D100 when C10 >= 10), E10, F10, G10, F10 x G10.
  std::array<double, 7> readings{};
  IonTimeStamp time1;
  IonTimeStamp time2;
  std::array<std::uint16_t, 3> reportWords{};
  std::uint16_t hours = 0, minutes = 0, seconds = 0;  // operating time
  std::array<std::int32_t, 6> reportIntegers{};
  std::array<double, 4> r{};  // R1..R4
  std::int32_t reportCounter = 0;
  std::int32_t lastCounter = 0;
  std::int32_t callerValue = 0;
  std::int32_t q0 = 0;
  std::array<std::uint16_t, 3> reportValues{};
  std::int16_t emission = 0;  // -1 on, 0 off
  std::array<double, 4> m{};  // M1..M4

  bool operator==(const IonInformation&) const = default;
};

// Channel conversion: counts at or above 0x8000 read 0, else (0x8000 - raw) x fullScale / 32768.
double Conv(std::uint16_t raw, double fullScale);

class TOrvoIonInfo : public TUnitModel {
 public:
  // Unit-6 frames: items 2-10, 13, 14 (mode 2 unless the item takes another).
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  struct IonInformation IonInformation() const {
    return info_;
  }
  // True once for each new value of the report counter.
  bool CounterChanged() {
    if (info_.reportCounter == info_.lastCounter) return false;
    info_.lastCounter = info_.reportCounter;
    return true;
  }
  bool TakeReportReceived() { return std::exchange(reportReceived_, false); }
  bool TakeIonChanged() { return std::exchange(ionChanged_, false); }
  void SetCallerValue(std::int32_t v) { info_.callerValue = v; }

  // The client's operating values (acceleration voltage, beam current, filament power) that the
  // start operation sends, and the acceleration rate last sent. The controller reports neither;
  // they are kept here so that every client reads the same.
  struct OperatingValues {
    double accV = 0, ibm = 0, filW = 0;
  };
  const OperatingValues& Operating() const { return operating_; }
  void SetOperating(const OperatingValues& v) { operating_ = v; }
  std::int32_t AccRate() const { return accRate_; }
  void SetAccRate(std::int32_t rate) { accRate_ = rate; }

 private:
  void ReceiveChannels(std::span<const std::uint8_t> payload);  // 7 words
  void ReceiveStatusReport(std::span<const std::uint8_t> payload);
  void Recompute();

  struct IonInformation info_;
  bool reportReceived_ = false;
  bool ionChanged_ = false;
  OperatingValues operating_;
  std::int32_t accRate_ = 0;
};

}  // namespace tarvel::model
