/*
 * Turns a magnification code into a field width for the monitor record (and the SEM record on the
 * SEM path), puts the code into one byte of the magnification word, stores the word and raises the
 * magnification notification.
 */
#include "simulator/dummy_hard3.h"

#include <array>
#include <string>

#include "base/notification_ids.h"

namespace tarvel::simulator {

namespace {

// Field widths by magnification code.
constexpr std::array<double, TDummyHard3::kMagCodes> kMagTable = {
    2400, 1500, 1200, 800, 600, 400, 240, 150, 120, 80,  60,  40,
    24,   15,   12,   8,   6,   4,   2.4, 1.5, 1.2, 0.8, 0.6, 0.4};

}  // namespace

base::Status TDummyHard3::ChangeMagnification(std::int32_t code, bool sem) {
  if (code < 0 || code >= kMagCodes) {
    return base::Status::OutOfRange("magnification code must lie in 0..23, not " +
                                    std::to_string(code));
  }
  const double width = kMagTable[static_cast<std::size_t>(code)] / 800.0;
  base::Status s = records_.Monitor.SetFieldValue(width);
  if (sem) {
    base::Status m = records_.MonitoringSEM.SetFieldValues(width);
    // The first failed record write decides the returned status; the later writes still happen.
    if (s.ok()) s = m;
  }
  // The SEM code goes in byte 1 and the FIB code in byte 0, and the other byte is kept: word
  // 0x0305 with FIB code 7 becomes 0x0307.
  const int shift = sem ? 8 : 0;
  magWord_ = static_cast<std::int32_t>((static_cast<std::uint32_t>(magWord_) & ~(0xFFu << shift)) |
                                       (static_cast<std::uint32_t>(code) << shift));
  base::Status w = records_.Monitor.SetMagCode(magWord_);
  if (s.ok()) s = w;
  notifications_.NotifyChange(base::kNotifyChangeMag);
  return s;
}

}  // namespace tarvel::simulator
