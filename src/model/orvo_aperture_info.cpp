/*
 * Decodes big-endian 32-bit reports of mode 2 into info_. Items 2 and 3 write the pair that the
 * leading selector picks, and item 4 writes the number. ResetAperture sets both numbers back to -1
 * and lowers changed_; it leaves the pairs as they are.
 */
#include "model/orvo_aperture_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoApertureInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                                  Clock::time_point /*readAt*/) {
  if (ids.mode != 2) return;
  base::ByteReader r(payload);
  std::int32_t v[5] = {};
  const int count = ids.item == 2 ? 3 : ids.item == 3 ? 5 : ids.item == 4 ? 1 : 0;
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    // Every field is read before anything is stored, so a short payload returns here with info_
    // and changed_ untouched.
    if (!r.readI32be(&v[i])) return;
  }
  if (ids.item == 4) {
    info_.number = v[0];
  } else {
    AperturePair& pair = v[0] == 0 ? info_.first : info_.second;
    if (ids.item == 2) {
      pair.statusX = v[1];
      pair.statusY = v[2];
    } else {
      pair = {v[1], v[2], v[3], v[4]};
    }
  }
  changed_ = true;
}

void TOrvoApertureInfo::ResetAperture() {
  info_.number = -1;
  info_.secondNumber = -1;
  changed_ = false;
}

}  // namespace tarvel::model
