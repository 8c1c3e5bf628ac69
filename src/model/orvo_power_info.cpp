#include "model/orvo_power_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {
namespace {
constexpr std::int32_t kModeReport = 2;
}  // namespace

void TOrvoPowerInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                               Clock::time_point /*readAt*/) {
  if (ids.mode != kModeReport || ids.item < 1) return;
  base::ByteReader r(payload);
  if (ids.item == 1) {
    // A payload longer than the array is read only as far as the array goes.
    for (int slot = 1; slot < kSlots; ++slot) {
      if (!r.readI32be(&slots_[static_cast<std::size_t>(slot)])) break;
    }
    return;
  }
  if (ids.item - 1 >= kSlots) return;
  (void)r.readI32be(&slots_[static_cast<std::size_t>(ids.item - 1)]);
}

bool TOrvoPowerInfo::IsPowerOn(int i) const {
  if (i < 0 || i >= kSwitches) return false;
  return slots_[static_cast<std::size_t>(i + 1)] != 0;
}

std::int32_t TOrvoPowerInfo::Slot(int slot) const {
  return slot >= 0 && slot < kSlots ? slots_[static_cast<std::size_t>(slot)] : 0;
}

}  // namespace tarvel::model
