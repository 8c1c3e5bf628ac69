#include "model/orvo_adc64_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoAdc64Info::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                               Clock::time_point /*readAt*/) {
  // Item 1 is read in any mode: the controller sends it as a report and as an answer alike.
  if (ids.item != 1) return;
  base::ByteReader r(payload);
  for (std::uint16_t& c : info_.counts) {
    if (!r.readU16be(&c)) break;
  }
}

}  // namespace tarvel::model
