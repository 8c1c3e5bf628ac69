/*
 * Builds at compile time the table that TSeekPosition::Slot reads: each (code, selector) slot
 * starts refused, every field element is written in, then each area with a default index fills its
 * still-refused slots with that default's slot.
 */
#include "shm/seek_position.h"

#include "shm/record_fields.h"

namespace tarvel::shm {
namespace seek_detail {
namespace {

constexpr Slots Build() {
  Slots s{};
  for (auto& area : s)
    for (auto& slot : area) slot = FieldSlot{kRefused, 0, ValueType::kBlock};
  for (const RecordInfo& rec : kRecords) {
    for (const FieldInfo& f : rec.fields) {
      // Elements past selector 255 are dropped, since each area has only kSelectors columns.
      for (int k = 0; k < f.count && f.index + k < kSelectors; ++k) {
        s[f.code][f.index + k] = FieldSlot{static_cast<std::uint16_t>(f.OffsetOf(k)),
                                           static_cast<std::uint16_t>(f.width), f.type};
      }
    }
  }
  for (int c = 0; c < kCodeCount; ++c) {
    if (kAreaRules[c].defaultIndex < 0) continue;
    // Taken only after every record is written, so the default is the final slot; if it is itself
    // refused, the slots stay refused.
    const FieldSlot fallback = s[c][kAreaRules[c].defaultIndex];
    for (auto& slot : s[c])
      if (slot.offset == kRefused) slot = fallback;
  }
  return s;
}

constexpr Slots kBuilt = Build();
static_assert(kBuilt[code::kOptics][13].offset == 3132 && kBuilt[code::kOptics][14].offset == 3134);

}  // namespace

// Constant-initialised from the table above: no code runs at start-up.
constinit const Slots kSlots = kBuilt;

}  // namespace seek_detail
}  // namespace tarvel::shm
