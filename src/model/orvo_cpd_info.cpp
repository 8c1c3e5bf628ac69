/*
 * Decodes big-endian CPD reports of mode 2. Item 1 replaces the whole of info_ and copies it into
 * published_, then raises the flag that TakeUnitReportChanged clears. Items 2 to 5 patch one field
 * of info_ only, so UnitReport keeps the last item-1 values until the next item 1.
 */
#include "model/orvo_cpd_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoCPDInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                             Clock::time_point /*readAt*/) {
  if (ids.mode != 2) return;
  base::ByteReader r(payload);
  std::int32_t n = 0;
  switch (ids.item) {
    case 1: {
      double a = 0, b = 0;
      std::int32_t m = 0, f = 0;
      // Published as one record: all four fields or nothing.
      if (!r.readF64be(&a) || !r.readF64be(&b) || !r.readI32be(&m) || !r.readI32be(&f)) return;
      // Only the low byte of the mode integer is kept, so 0x1A3 stores 0xA3. Any non-zero second
      // integer becomes flag -1.
      info_ = {a, b, static_cast<std::uint8_t>(m & 0xFF),
               static_cast<std::int16_t>(f != 0 ? -1 : 0)};
      published_ = info_;
      unitReportChanged_ = true;
      return;
    }
    case 2:
      (void)r.readF64be(&info_.value1);
      return;
    case 3:
      (void)r.readF64be(&info_.value2);
      return;
    case 4:
      if (r.readI32be(&n)) info_.mode = static_cast<std::uint8_t>(n & 0xFF);
      return;
    case 5:
      if (r.readI32be(&n)) info_.flag = n != 0 ? -1 : 0;
      return;
    default:
      return;
  }
}

bool TOrvoCPDInfo::TakeUnitReportChanged() {
  const bool was = unitReportChanged_;
  unitReportChanged_ = false;
  return was;
}

}  // namespace tarvel::model
