#include "model/orvo_gis_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoGISInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                             Clock::time_point /*readAt*/) {
  // Item 1 is read in any mode; the single-field items only as reports.
  if (ids.mode != 2 && ids.item != 1) return;
  base::ByteReader r(payload);
  if (ids.item == 1) {
    for (std::int32_t& v : info_.integers) {
      if (!r.readI32be(&v)) return;
    }
  } else if (ids.item >= 2 && ids.item <= 33) {
    (void)r.readI32be(&info_.integers[static_cast<std::size_t>(ids.item - 2)]);
  } else if (ids.item >= 34 && ids.item <= 40) {
    (void)r.readF64be(&info_.reals[static_cast<std::size_t>(ids.item - 34)]);
  }
}

}  // namespace tarvel::model
