/*
 * Decodes the monitoring SEM's word report and turns set values into 16-bit converter codes by
 * four fixed full scales; ReceiveAt raises the changed flag that TakeMonitSemChanged reads and
 * clears.
 */
#include "model/orvo_monit_sem_info.h"

#include <cmath>

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoMonitSemInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                                  Clock::time_point /*readAt*/) {
  if (ids.mode != 2 || ids.item != 1) return;
  base::ByteReader r(payload);
  for (std::uint16_t& w : words_) {
    std::uint16_t v = 0;
    if (!r.readU16be(&v)) break;
    if (v != w) {
      w = v;
      changed_ = true;
    }
  }
}

std::uint16_t TOrvoMonitSemInfo::EncodeSetValue(int type, double x) {
  if (!(std::fabs(x) >= 0.0005)) return 0;  // also NaN
  double code = 0;
  switch (type) {
    case 0:
      // Example: x = 7.68 gives 7.68 / 15.36 * 65536 + 8 = 32776.
      code = std::fabs(x) / 15.36 * 65536.0 + 8;
      break;
    case 1:
      // Type 1 keeps the sign of x and adds 2; e.g. x = 2.56 gives 32768 + 2 = 32770.
      code = x / 5.12 * 65536.0 + 2;
      break;
    case 2:
      code = std::fabs(x) / 512.0 * 65536.0 + 8;
      break;
    case 3:
      code = std::fabs(x) / 3.482 * 65536.0 + 8;
      break;
    default:
      return 0;
  }
  const double rounded = std::round(code);
  // Saturate: a negative code (type 1 keeps its sign) cannot be a converter value either.
  if (rounded >= 65536.0) return 0xFFFF;
  if (rounded < 0) return 0;
  return static_cast<std::uint16_t>(rounded);
}

}  // namespace tarvel::model
