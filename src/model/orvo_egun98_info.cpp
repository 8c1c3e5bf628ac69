/*
 * Decodes big-endian gun reports of mode 2. Item 1 fills the six values in order and then the
 * mode; items 2 to 7 each overwrite one value; item 8 overwrites the mode.
 */
#include "model/orvo_egun98_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoEGun98Info::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                                Clock::time_point /*readAt*/) {
  if (ids.mode != 2) return;
  base::ByteReader r(payload);
  std::int32_t mode = 0;
  if (ids.item == 1) {
    for (double& v : info_.values) {
      // A short item 1 keeps the values already read and never reaches the mode.
      if (!r.readF64be(&v)) return;
    }
    if (r.readI32be(&mode)) info_.mode = static_cast<std::uint8_t>(mode & 0xFF);
  } else if (ids.item >= 2 && ids.item <= 7) {
    (void)r.readF64be(&info_.values[static_cast<std::size_t>(ids.item - 2)]);
  } else if (ids.item == 8) {
    if (r.readI32be(&mode)) info_.mode = static_cast<std::uint8_t>(mode & 0xFF);
  }
}

}  // namespace tarvel::model
