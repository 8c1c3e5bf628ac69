/*
 * Stores mode-2 reports of the ion-column vacuum unit: item 1 as a big-endian double, the listed
 * integer items as big-endian 32-bit values.
 */
#include "model/orvo_ion_vac_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoIonVacInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                                Clock::time_point /*readAt*/) {
  if (ids.mode != 2) return;
  base::ByteReader r(payload);
  if (ids.item == 1) {
    double v = 0.0;
    if (r.readF64be(&v)) info_.vacuum = v;
    return;
  }
  // The index i is the slot, so item 7 goes to values[4] and item 6 is ignored.
  constexpr std::int32_t kItems[] = {2, 3, 4, 5, 7, 8};
  for (std::size_t i = 0; i < std::size(kItems); ++i) {
    if (kItems[i] != ids.item) continue;
    std::int32_t v = 0;
    if (r.readI32be(&v)) info_.values[i] = v;
    return;
  }
}

}  // namespace tarvel::model
