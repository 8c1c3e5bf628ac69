#include "controller_sim/vacuum_unit.h"

#include <string>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tarvel::controller_sim {
namespace {

constexpr std::int32_t kItemGroups12 = 1;
constexpr std::int32_t kItemText = 3;
constexpr std::int32_t kItemKeyword = 4;
constexpr std::int32_t kItemGroup3 = 5;
constexpr std::int32_t kInterlockBit = 1 << 7;  // alarm 8, ion-chamber vacuum interlock

enum class Group { k1, k2 };
struct KeywordEffect {
  std::string_view keyword;
  Group group;
  int index;
  std::int16_t state;
};
// The controller's keywords and the device state each one leaves.
constexpr KeywordEffect kKeywords[] = {
    {"VOPEN_SUB", Group::k2, 9, 2},
    {"VCLOSE_SUB", Group::k2, 9, 1},
    {"VOPEN_IG", Group::k2, 20, 2},
    {"VCLOSE_IG", Group::k2, 20, 1},
    {"OPEN_GAS", Group::k2, 31, 1},
    {"CLOSE_GAS", Group::k2, 31, 0},
    {"OPEN_GAS2", Group::k2, 38, 1},
    {"OPEN2_GAS", Group::k2, 39, 1},
    {"OPEN2_GAS2", Group::k2, 40, 1},
    {"DOWN_GAS", Group::k1, 4, 1},
    {"UP_GAS", Group::k1, 4, 0},
    {"DEGAS_GAS", Group::k1, 5, 1},
    {"LIGHT_ON", Group::k1, 6, 1},
    {"LIGHT_OFF", Group::k1, 6, 0},
    {"EVAC_SUB", Group::k1, 1, 3},
    {"VENT_SUB", Group::k1, 1, 0},
    {"LOAD_ARM", Group::k1, 7, 1},
    {"UNLOAD_ARM", Group::k1, 7, 0},
    {"SE_DOOR_OPEN", Group::k1, 11, 1},
    {"LIFT_UP", Group::k1, 44, 1},
    {"LIFT_NEUTRAL", Group::k1, 44, 2},
    {"LIFT_DOWN", Group::k1, 44, 3},
    {"ZSENS_SHUTTER_OPEN", Group::k1, 73, 2},
    {"ZSENS_SHUTTER_CLOSE", Group::k1, 73, 1},
    {"LIFT_LEVEL_MOVE", Group::k1, 76, 1},
    {"LIFT_VERTICAL_MOVE", Group::k1, 76, 3},
};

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
  if (!r.readCString(&keyword) || !apply(keyword)) return;
  (void)report(kItemGroups12, replies);
  (void)report(kItemGroup3, replies);
}

bool VacuumUnit::apply(std::string_view keyword) {
  for (const KeywordEffect& k : kKeywords) {
    if (k.keyword != keyword) continue;
    auto& slot = k.group == Group::k1 ? group1_.at(static_cast<std::size_t>(k.index))
                                      : group2_.at(static_cast<std::size_t>(k.index));
    slot = k.state;
    return true;
  }
  return false;
}

bool VacuumUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  base::ByteWriter w;
  switch (item) {
    case kItemGroups12:
      w.u16be(kGroup1).u16be(kGroup2);
      for (std::int16_t s : group1_) w.i16be(s);
      for (std::int16_t s : group2_) w.i16be(s);
      w.u16be(0).i32be(faults_.vacuumInterlock ? kInterlockBit : 0);
      out.push_back(Report(kItemGroups12, w));
      return true;
    case kItemText: {
      static constexpr char kText[] = "SIM-VACUUM READY";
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
