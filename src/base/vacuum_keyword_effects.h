// The device states each vacuum keyword leaves, as the controller reports them afterwards.
//
// One table for the offline simulator (which performs the keywords when there is no controller)
// and the controller simulator (which plays the controller). Group 1 holds pumps, doors, gas
// injectors, transfer and lift devices; group 2 the valves. The wide-stage systems (system-type
// indexes 5 and 9) move a few more devices after the common ones. A keyword not in the table
// changes nothing: the controller decides what it means.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel::base {

// Says which state group an index addresses: kDevice for group 1, kValve for group 2.
enum class TVacGroup : std::uint8_t { kDevice, kValve };

// One change: the device or valve `index` in `group` takes `state`; rows are applied in the order
// listed.
struct TVacSet {
  TVacGroup group;
  std::uint8_t index;
  // The table only writes states 0..3.
  std::int16_t state;
};

// One keyword's row: `sets` always runs, and `wideStage` runs after it only on wide-stage systems.
struct TVacKeywordEffect {
  std::string_view keyword;
  std::span<const TVacSet> sets;
  std::span<const TVacSet> wideStage;  // system-type indexes 5 and 9 only, after `sets`
  // The first set also raises its device's change flag (the doors and the sub-chamber valve,
  // which clients watch for).
  bool marksChange = false;
};

namespace vac_keywords {

// Builds a group-1 (device) change, so P(11, 1) is device 11 set to 1. The casts narrow the
// arguments, and every index used here lies in 0..114, inside uint8.
constexpr TVacSet P(int i, int s) {
  return {TVacGroup::kDevice, static_cast<std::uint8_t>(i), static_cast<std::int16_t>(s)};
}
// Builds a group-2 (valve) change, so V(9, 2) is valve 9 set to 2.
constexpr TVacSet V(int i, int s) {
  return {TVacGroup::kValve, static_cast<std::uint8_t>(i), static_cast<std::int16_t>(s)};
}

// VOPEN_SUB and VCLOSE_SUB differ only in the state written to valve 9: 2 and 1.
inline constexpr TVacSet kVOpenSub[] = {V(9, 2)};
inline constexpr TVacSet kVCloseSub[] = {V(9, 1)};
// The two door keywords write device 11 with 1 and 0.
inline constexpr TVacSet kDoorOpen[] = {P(11, 1)};
inline constexpr TVacSet kDoorClose[] = {P(11, 0)};
inline constexpr TVacSet kVOpenIg[] = {V(20, 2)};
inline constexpr TVacSet kVCloseIg[] = {V(20, 1)};
// Each gas open/close pair writes one valve (31, 38, 39 or 40) with 1 or 0.
inline constexpr TVacSet kOpenGas[] = {V(31, 1)};
inline constexpr TVacSet kCloseGas[] = {V(31, 0)};
inline constexpr TVacSet kOpenGas2[] = {V(38, 1)};
inline constexpr TVacSet kCloseGas2[] = {V(38, 0)};
inline constexpr TVacSet kOpen2Gas[] = {V(39, 1)};
inline constexpr TVacSet kClose2Gas[] = {V(39, 0)};
inline constexpr TVacSet kOpen2Gas2[] = {V(40, 1)};
inline constexpr TVacSet kClose2Gas2[] = {V(40, 0)};
inline constexpr TVacSet kLightOn[] = {P(6, 1)};
inline constexpr TVacSet kLightOff[] = {P(6, 0)};
// DOWN_GAS and UP_GAS write device 4 with 1 and 0; DEGAS_GAS also writes 0, but to device 5. The
// GAS2 rows repeat this on devices 42 and 43.
inline constexpr TVacSet kDownGas[] = {P(4, 1)};
inline constexpr TVacSet kUpGas[] = {P(4, 0)};
inline constexpr TVacSet kDegasGas[] = {P(5, 0)};
inline constexpr TVacSet kDownGas2[] = {P(42, 1)};
inline constexpr TVacSet kUpGas2[] = {P(42, 0)};
inline constexpr TVacSet kDegasGas2[] = {P(43, 0)};
// Eleven changes: devices 0, 1 and 2 take 3, and eight valves take 2.
inline constexpr TVacSet kEvacIg[] = {P(0, 3),  P(1, 3),  P(2, 3),  V(0, 2),  V(7, 2), V(8, 2),
                                      V(10, 2), V(18, 2), V(19, 2), V(21, 2), V(29, 2)};
// First valves 20 and 9 take 1, then the devices and valves of kEvacIg go back, devices to 0 and
// valves to 1.
inline constexpr TVacSet kVentIg[] = {V(20, 1), V(9, 1),  P(0, 0), P(1, 0),  P(2, 0),
                                      V(0, 1),  V(7, 1),  V(8, 1), V(10, 1), V(18, 1),
                                      V(19, 1), V(21, 1), V(29, 1)};
// Is kEvacIg without device 2 and valves 21 and 29.
inline constexpr TVacSet kEvacMc[] = {P(0, 3), P(1, 3),  V(0, 2),  V(7, 2),
                                      V(8, 2), V(10, 2), V(18, 2), V(19, 2)};
// Is appended after kEvacMc on wide-stage systems; kVentMcWide writes the same five valves with 1
// and 2 swapped.
inline constexpr TVacSet kEvacMcWide[] = {V(57, 2), V(58, 2), V(55, 1), V(56, 1), V(68, 1)};
inline constexpr TVacSet kVentMc[] = {V(20, 1), V(9, 1), P(0, 0),  P(1, 0),  V(0, 1),
                                      V(7, 1),  V(8, 1), V(10, 1), V(18, 1), V(19, 1)};
inline constexpr TVacSet kVentMcWide[] = {V(57, 1), V(58, 1), V(55, 2), V(56, 2), V(68, 2)};
// Touches only device 1 and valves 10, 18 and 19; its wide-stage part also writes valve 68 and
// device 27.
inline constexpr TVacSet kEvacSub[] = {P(1, 3), V(10, 2), V(18, 2), V(19, 2)};
inline constexpr TVacSet kEvacSubWide[] = {V(68, 1), P(27, 0)};
inline constexpr TVacSet kVentSub[] = {V(9, 1), P(1, 0), V(10, 1), V(18, 1), V(19, 1)};
inline constexpr TVacSet kVentSubWide[] = {V(68, 2), P(27, 1)};
// These single-device rows each write a different device, from 73 to 114, one state per keyword.
inline constexpr TVacSet kZsensOpen[] = {P(73, 2)};
inline constexpr TVacSet kZsensClose[] = {P(73, 1)};
inline constexpr TVacSet kLaserOn[] = {P(74, 1)};
inline constexpr TVacSet kLaserOff[] = {P(74, 2)};
inline constexpr TVacSet kLiftUp[] = {P(44, 1)};
inline constexpr TVacSet kLiftNeutral[] = {P(44, 2)};
inline constexpr TVacSet kLiftDown[] = {P(44, 3)};
inline constexpr TVacSet kLiftLevel[] = {P(76, 1)};
inline constexpr TVacSet kLiftVertical[] = {P(76, 3)};
inline constexpr TVacSet kHookOn[] = {P(99, 1)};
inline constexpr TVacSet kHookOff[] = {P(99, 2)};
inline constexpr TVacSet kMaskOpen[] = {P(114, 2)};
inline constexpr TVacSet kMaskClose[] = {P(114, 1)};
// The arm keywords write device 7 alone. The four LOAD/UNLOAD rows below combine device 3 (3 or 1)
// with device 7 (3 or 1); LOAD_OUT, for example, writes device 3 with 3 and then device 7 with 1.
inline constexpr TVacSet kLoadArm[] = {P(7, 3)};
inline constexpr TVacSet kUnloadArm[] = {P(7, 1)};
inline constexpr TVacSet kLoadIn[] = {P(3, 3), P(7, 3)};
inline constexpr TVacSet kLoadOut[] = {P(3, 3), P(7, 1)};
inline constexpr TVacSet kUnloadIn[] = {P(3, 1), P(7, 3)};
inline constexpr TVacSet kUnloadOut[] = {P(3, 1), P(7, 1)};

}  // namespace vac_keywords

// 47 rows. Only the first four set marksChange; every row that omits it gets false. Only EVAC_MC,
// VENT_MC, EVAC_SUB and VENT_SUB carry a wideStage span.
inline constexpr TVacKeywordEffect kVacKeywordEffects[] = {
    {"VOPEN_SUB", vac_keywords::kVOpenSub, {}, true},
    {"VCLOSE_SUB", vac_keywords::kVCloseSub, {}, true},
    {"SE_DOOR_OPEN", vac_keywords::kDoorOpen, {}, true},
    {"SE_DOOR_CLOSE", vac_keywords::kDoorClose, {}, true},
    {"VOPEN_IG", vac_keywords::kVOpenIg, {}},
    {"VCLOSE_IG", vac_keywords::kVCloseIg, {}},
    {"OPEN_GAS", vac_keywords::kOpenGas, {}},
    {"CLOSE_GAS", vac_keywords::kCloseGas, {}},
    {"OPEN_GAS2", vac_keywords::kOpenGas2, {}},
    {"CLOSE_GAS2", vac_keywords::kCloseGas2, {}},
    {"OPEN2_GAS", vac_keywords::kOpen2Gas, {}},
    {"CLOSE2_GAS", vac_keywords::kClose2Gas, {}},
    {"OPEN2_GAS2", vac_keywords::kOpen2Gas2, {}},
    {"CLOSE2_GAS2", vac_keywords::kClose2Gas2, {}},
    {"LIGHT_ON", vac_keywords::kLightOn, {}},
    {"LIGHT_OFF", vac_keywords::kLightOff, {}},
    {"DOWN_GAS", vac_keywords::kDownGas, {}},
    {"UP_GAS", vac_keywords::kUpGas, {}},
    {"DEGAS_GAS", vac_keywords::kDegasGas, {}},
    {"DOWN_GAS2", vac_keywords::kDownGas2, {}},
    {"UP_GAS2", vac_keywords::kUpGas2, {}},
    {"DEGAS_GAS2", vac_keywords::kDegasGas2, {}},
    {"EVAC_IG", vac_keywords::kEvacIg, {}},
    {"VENT_IG", vac_keywords::kVentIg, {}},
    {"EVAC_MC", vac_keywords::kEvacMc, vac_keywords::kEvacMcWide},
    {"VENT_MC", vac_keywords::kVentMc, vac_keywords::kVentMcWide},
    {"EVAC_SUB", vac_keywords::kEvacSub, vac_keywords::kEvacSubWide},
    {"VENT_SUB", vac_keywords::kVentSub, vac_keywords::kVentSubWide},
    {"ZSENS_SHUTTER_OPEN", vac_keywords::kZsensOpen, {}},
    {"ZSENS_SHUTTER_CLOSE", vac_keywords::kZsensClose, {}},
    {"CCD_LASER_ON", vac_keywords::kLaserOn, {}},
    {"CCD_LASER_OFF", vac_keywords::kLaserOff, {}},
    {"LIFT_UP", vac_keywords::kLiftUp, {}},
    {"LIFT_NEUTRAL", vac_keywords::kLiftNeutral, {}},
    {"LIFT_DOWN", vac_keywords::kLiftDown, {}},
    {"LIFT_LEVEL_MOVE", vac_keywords::kLiftLevel, {}},
    {"LIFT_VERTICAL_MOVE", vac_keywords::kLiftVertical, {}},
    {"LIFT_CAST_HOOK_ON", vac_keywords::kHookOn, {}},
    {"LIFT_CAST_HOOK_OFF", vac_keywords::kHookOff, {}},
    {"MASK_SENS_SHUTTER_OPEN", vac_keywords::kMaskOpen, {}},
    {"MASK_SENS_SHUTTER_CLOSE", vac_keywords::kMaskClose, {}},
    {"LOAD_ARM", vac_keywords::kLoadArm, {}},
    {"UNLOAD_ARM", vac_keywords::kUnloadArm, {}},
    {"LOAD_IN", vac_keywords::kLoadIn, {}},
    {"LOAD_OUT", vac_keywords::kLoadOut, {}},
    {"UNLOAD_IN", vac_keywords::kUnloadIn, {}},
    {"UNLOAD_OUT", vac_keywords::kUnloadOut, {}},
};

// The keyword's effect, or nullptr for a keyword the table does not know. Exact match.
constexpr const TVacKeywordEffect* FindVacKeywordEffect(std::string_view keyword) {
  // A linear scan that returns the first row whose keyword is equal byte for byte, so "vent_mc"
  // finds nothing. The pointer refers to the static table and stays valid for the life of the
  // program.
  for (const TVacKeywordEffect& e : kVacKeywordEffects) {
    if (e.keyword == keyword) return &e;
  }
  return nullptr;
}

// The system-type indexes whose systems move the further devices.
constexpr bool IsWideStageSystem(int systemTypeIndex) {
  // 5 and 9 give true; every other index, 0 included, gives false.
  return systemTypeIndex == 5 || systemTypeIndex == 9;
}

}  // namespace tarvel::base
