/*
 * Simulates the vacuum unit: three arrays of 16-bit states, all starting at 0, are reported on
 * request, and keyword set frames change groups 1 and 2 through the effects table. A keyword that
 * is read and found triggers unasked reports of items 1 and 5, even when no state changed; any
 * other set frame is dropped without a reply. Group 3 is never written here, so item 5 reports
 * zeros.
 */
#include "controller_sim/vacuum_unit.h"

#include <string>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/vacuum_keyword_effects.h"

namespace tarvel::controller_sim {
namespace {

constexpr std::int32_t kItemGroups12 = 1;
constexpr std::int32_t kItemText = 3;
constexpr std::int32_t kItemKeyword = 4;
constexpr std::int32_t kItemGroup3 = 5;
constexpr std::int32_t kInterlockBit = 1 << 7;  // alarm 8, ion-chamber vacuum interlock

OutFrame Report(std::int32_t item, base::ByteWriter& w) {
  return OutFrame{{link::kUnitVacuum, item, link::kModeRequest}, w.take()};
}

}  // namespace

void VacuumUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                         std::vector<OutFrame>& replies) {
  if (ids.mode == link::kModeRequest) {
    (void)report(ids.item, replies);
    return;
  }
  if (ids.mode != link::kModeSet || ids.item != kItemKeyword) return;
  base::ByteReader r(payload);
  std::string keyword;
  // A keyword that cannot be read or is not in the effects table changes nothing and gets no
  // reply.
  if (!r.readCString(&keyword) || !apply(keyword)) return;
  (void)report(kItemGroups12, replies);
  (void)report(kItemGroup3, replies);
}

bool VacuumUnit::apply(std::string_view keyword) {
  const base::TVacKeywordEffect* effect = base::FindVacKeywordEffect(keyword);
  if (!effect) return false;
  for (const base::TVacSet& set : effect->sets) {
    // Device-group sets go to group 1 and every other group to group 2; an index past its array is
    // skipped.
    const auto i = static_cast<std::size_t>(set.index);
    if (set.group == base::TVacGroup::kDevice) {
      if (i < group1_.size()) group1_[i] = set.state;
    } else if (i < group2_.size()) {
      group2_[i] = set.state;
    }
  }
  return true;
}

bool VacuumUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  base::ByteWriter w;
  switch (item) {
    case kItemGroups12:
      // Item 1: the two group sizes, 115 then 72 states, a zero word, then the 32-bit error word
      // with bit 7 set while the interlock fault is on.
      w.u16be(kGroup1).u16be(kGroup2);
      for (std::int16_t s : group1_) w.i16be(s);
      for (std::int16_t s : group2_) w.i16be(s);
      w.u16be(0).i32be(faults_.vacuumInterlock ? kInterlockBit : 0);
      out.push_back(Report(kItemGroups12, w));
      return true;
    case kItemText: {
      static constexpr char kText[] = "SIM-VACUUM READY";
      // The terminating NUL is sent too, 17 bytes in all.
      for (char c : kText) w.u8(static_cast<std::uint8_t>(c));
      out.push_back(Report(kItemText, w));
      return true;
    }
    case kItemGroup3:
      w.u16be(kGroup3);
      for (std::int16_t s : group3_) w.i16be(s);
      out.push_back(Report(kItemGroup3, w));
      return true;
    default:
      return false;
  }
}

}  // namespace tarvel::controller_sim
