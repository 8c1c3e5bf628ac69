// TSeekPosition: the map from a shared-record field (code, index) to its byte offset.
//
// Stateless. The offsets come from the field tables (record_fields.h), counted from the start of
// the section the code belongs to, and are resolved at compile time. For an array area the index is
// the element index; for an area of named fields the low byte of the index selects the field.
//
// An index outside its area never reaches a neighbouring field: where the layout gives the area a
// default offset, that offset is returned; where it gives none (power modes, track-ball constants,
// device states and change flags, notification flags, Hard3 constants, alarm flags), the access is
// refused (no value). A code that no area belongs to is refused too, rather than landing on stage
// constant 0 as the original did.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "shm/record_fields.h"
#include "shm/record_layout.h"

namespace tarvel::shm {

// The field an access lands on: its offset, the width of one element and its type.
struct FieldSlot {
  std::uint16_t offset;
  std::uint16_t width;
  ValueType type;
};

namespace seek_detail {
// Every (code, selector) resolved at compile time from the field tables (seek_position.cpp): the
// selector is the index (areas of arrays, 0..255 suffice for all of them) or its low byte (areas
// of named fields). kRefused where no field and no default applies. Declared here so that the
// lookup on every field access is inlined.
inline constexpr std::uint16_t kRefused = 0xFFFF;
inline constexpr int kSelectors = 256;
using Slots = std::array<std::array<FieldSlot, kSelectors>, kCodeCount>;
extern const Slots kSlots;
}  // namespace seek_detail

class TSeekPosition {
 public:
  // The field selected by (code, index) (static storage), or null when the access is refused.
  static const FieldSlot* Slot(std::uint8_t code, std::int32_t index) {
    using namespace seek_detail;
    if (code >= kCodeCount) return nullptr;
    const AreaRule& rule = kAreaRules[code];
    int k = 0;
    if (rule.lowByte) {
      k = static_cast<int>(static_cast<std::uint32_t>(index) & 0xFF);
    } else if (index >= 0 && index < kSelectors) {
      k = index;
    } else {
      // Outside every array: the area's default, if it has one.
      if (rule.defaultIndex < 0) return nullptr;
      k = rule.defaultIndex;
    }
    const FieldSlot& s = kSlots[code][static_cast<std::size_t>(k)];
    return s.offset == kRefused ? nullptr : &s;
  }
  // The byte offset of the field, or nothing when the access is refused.
  static std::optional<std::uint32_t> Offset(std::uint8_t code, std::int32_t index) {
    const FieldSlot* s = Slot(code, index);
    if (!s) return std::nullopt;
    return s->offset;
  }
};

}  // namespace tarvel::shm
