// TOrvoCPDInfo: the CPD unit's report (unit 22).
//
// Item 1: two reals and two integers (value 1, value 2, the mode byte from the low byte of the
// first integer, the flag -1 when the second is non-zero); it also fills the 24-byte unit report
// of the monitor record (UnitReport) and raises its change flag, which the publication pass
// takes to write it. Items 2 and 3: value 1 / value 2; item 4: the mode; item 5: the flag; these
// do not publish. Only reports (mode 2) are read; a field cut short keeps its value.
// Main thread only.
#pragma once

#include <cstdint>

#include "model/unit_model.h"

namespace tarvel::model {

struct CPDInformation {
  double value1 = 0;
  double value2 = 0;
  std::uint8_t mode = 0;
  std::int16_t flag = 0;  // -1 / 0
  bool operator==(const CPDInformation&) const = default;
};

class TOrvoCPDInfo : public TUnitModel {
 public:
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;
  CPDInformation Information() const { return info_; }
  // The values of the last full report, as the monitor record's unit report takes them.
  CPDInformation UnitReport() const { return published_; }
  bool TakeUnitReportChanged();

 private:
  CPDInformation info_;
  CPDInformation published_;
  bool unitReportChanged_ = false;
};

}  // namespace tarvel::model
