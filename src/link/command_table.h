// The command table: unit, item, mode and name of every frame the server sends.
//
// Written once: the encoders (orvo_commands_*.cpp, orvo_request_commands.cpp, the cycle poll)
// take their ids from it by name, the controller simulator names the frames it receives from
// it, and the tests check it against the golden bytes. A row covers items itemLo..itemHi: the
// commands whose item selects a value, a unit or a valve (lens values, power units, GIS) give
// the item with the call. A name may have several rows (a set and its request, two item
// ranges); looking one up then needs its mode or item.
//
// Looking up a name that is not in the table, or that is ambiguous without its mode or item,
// does not compile.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "link/frame_format.h"

namespace tarvel::link {

struct TCommandDef {
  std::int32_t unit;
  std::int32_t itemLo;
  std::int32_t itemHi;
  std::int32_t mode;
  std::string_view name;
};

// clang-format off
inline constexpr std::array kCommandTable = std::to_array<TCommandDef>({
    // unit 1, system
    {kUnitSystem, 1, 1, kModeRequest, "CmdSysInfoRequest"},
    {kUnitSystem, 3, 3, kModeSet, "CmdSysSetTime"},
    {kUnitSystem, 12, 12, kModeSet, "CmdSysDataInitialized"},
    {kUnitSystem, 13, 13, kModeSet, "CmdSysMessageMask"},
    {kUnitSystem, 14, 14, kModeSet, "CmdSysSyncRequest"},
    {kUnitSystem, 100, 100, kModeSet, "CmdSysQuit"},
    // units 2 and 3, FIB optics
    {kUnitOptics, 1, 1, kModeRequest, "CmdOpticsRequest"},
    {kUnitOptics, 2, 11, kModeSet, "CmdOpticsSetLens"},
    {kUnitOptics, 12, 12, kModeSet, "CmdOpticsSetMagCode"},
    {kUnitOptics, 12, 12, kModeRequest, "CmdOpticsMagRequest"},
    {kUnitOptics, 13, 14, kModeSet, "CmdOpticsSetLens"},
    {kUnitOptics, 15, 15, kModeSet, "CmdOpticsWobbler"},
    {kUnitOptics, 19, 19, kModeSet, "CmdOpticsProbePolarity"},
    {kUnitOptics, 20, 20, kModeSet, "CmdOpticsForceBlanking"},
    {kUnitOptics, 21, 21, kModeSet, "CmdOpticsMagLock"},
    {kUnitOptics, 22, 22, kModeSet, "CmdOpticsGamma"},
    {kUnitOptics, 23, 23, kModeSet, "CmdOpticsForceBeamOn"},
    {kUnitOptics, 24, 24, kModeSet, "CmdOpticsShiftX"},
    {kUnitOptics, 25, 25, kModeSet, "CmdOpticsShiftY"},
    {kUnitOptics, 26, 26, kModeSet, "CmdOpticsPixelSize"},
    {kUnitOptics, 27, 27, kModeSet, "CmdOpticsDialGain"},
    {kUnitOpticsMonitor, 1, 1, kModeRequest, "CmdOpticsMonitorRequest"},
    // unit 6, ion source
    {kUnitIon, 5, 5, kModeSet, "CmdIonExec"},
    {kUnitIon, 6, 6, kModeSet, "CmdIonCurrentMode"},
    {kUnitIon, 6, 6, kModeRequest, "CmdIonCurrentMode"},
    {kUnitIon, 7, 7, kModeSet, "CmdIonPresetData"},
    {kUnitIon, 7, 7, kModeRequest, "CmdIonPresetRequest"},
    {kUnitIon, 8, 8, kModeIonMonStart, "CmdIonMonitorStart"},
    {kUnitIon, 8, 8, kModeIonMonStop, "CmdIonMonitorStop"},
    {kUnitIon, 10, 10, kModeRequest, "CmdIonDataRequest"},
    {kUnitIon, 11, 11, kModeSet, "CmdIonOscRecoverMode"},
    {kUnitIon, 12, 12, kModeSet, "CmdIonChange"},
    {kUnitIon, 13, 13, kModeSet, "CmdIonAccRate"},
    {kUnitIon, 15, 15, kModeSet, "CmdIonStandby"},
    // unit 8, scan
    {kUnitScan, 2, 2, kModeSet, "CmdScanCondition"},
    {kUnitScan, 2, 2, kModeRequest, "CmdScanConditionRequest"},
    {kUnitScan, 3, 3, kModeSet, "CmdScanMode"},
    {kUnitScan, 4, 4, kModeSet, "CmdScanBitmapData"},
    {kUnitScan, 5, 5, kModeSet, "CmdScanRotation"},
    {kUnitScan, 6, 6, kModeSet, "CmdScanVectorData"},
    // units 9 and 10, vacuum and stage
    {kUnitVacuum, 1, 3, kModeRequest, "CmdVacRequest"},
    {kUnitVacuum, 4, 4, kModeSet, "CmdVacCommand"},
    {kUnitStage, 1, 2, kModeRequest, "CmdStageRequest"},
    {kUnitStage, 6, 6, kModeSet, "CmdStageParam"},
    {kUnitStage, 6, 6, kModeRequest, "CmdStageParam"},
    {kUnitStage, 7, 7, kModeSet, "CmdStageMotion"},
    {kUnitStage, 8, 8, kModeSet, "CmdStageTrackBall"},
    // units 15 to 22
    {kUnitAdc64, 1, 1, kModeRequest, "CmdAdc64Request"},
    {kUnitPower, 1, 1, kModeRequest, "CmdPowerRequest"},
    {kUnitPower, 3, 6, kModeSet, "CmdPowerSet"},
    {kUnitScan3, 4, 4, kModeRequest, "CmdScan3Request"},
    {kUnitAperture, 2, 4, kModeRequest, "CmdApertureRequest"},
    {kUnitAperture, 4, 4, kModeSet, "CmdApertureSelect"},
    {kUnitAperture, 5, 5, kModeSet, "CmdApertureMove"},
    {kUnitAperture, 6, 6, kModeSet, "CmdApertureInit"},
    {kUnitAperture, 12, 12, kModeSet, "CmdApertureTable"},
    {kUnitEShower, 2, 7, kModeSet, "CmdEShowerSet"},
    {kUnitEShower, 8, 8, kModeSet, "CmdEShowerScanType"},
    {kUnitCpd, 2, 3, kModeSet, "CmdCPDSet"},
    {kUnitCpd, 4, 4, kModeSet, "CmdCPDType"},
    // unit 23, Hard3
    {kUnitHard3, 1, 1, kModeRequest, "CmdHard3Request"},
    {kUnitHard3, 3, 3, kModeSet, "CmdHard3SetDac"},
    {kUnitHard3, 4, 4, kModeSet, "CmdHard3Bits"},
    {kUnitHard3, 7, 7, kModeSet, "CmdHard3MagK"},
    {kUnitHard3, 8, 8, kModeSet, "CmdHard3RefAccV"},
    {kUnitHard3, 9, 9, kModeSet, "CmdHard3ShiftK"},
    {kUnitHard3, 10, 10, kModeSet, "CmdHard3OpChannel"},
    {kUnitHard3, 11, 11, kModeSet, "CmdHard3OpPanelDO"},
    {kUnitHard3, 12, 12, kModeSet, "CmdHard3SidDefDac"},
    {kUnitHard3, 15, 15, kModeSet, "CmdHard3MonitorLoop"},
    {kUnitHard3, 16, 16, kModeSet, "CmdHard3OpPanelControlType"},
    {kUnitHard3, 17, 17, kModeSet, "CmdHard3MonitorLoop"},
    {kUnitHard3, 18, 18, kModeSet, "CmdHard3MachineData"},
    {kUnitHard3, 18, 18, kModeRequest, "CmdHard3MachineData"},
    {kUnitHard3, 19, 19, kModeRequest, "CmdHard3StatusRequest"},
    {kUnitHard3, 20, 20, kModeSet, "CmdHard3Wobbler"},
    {kUnitHard3, 21, 21, kModeSet, "CmdHard3SlowUpParam"},
    {kUnitHard3, 22, 22, kModeSet, "CmdHard3SetDac2"},
    {kUnitHard3, 23, 23, kModeSet, "CmdHard3DialGain"},
    {kUnitHard3, 24, 24, kModeSet, "CmdHard3MagCodeWithBeamMode"},
    {kUnitHard3, 25, 25, kModeSet, "CmdHard3MagLock"},
    // units 24 to 27
    {kUnitHard2, 3, 3, kModeSet, "CmdHard2Write"},
    {kUnitHard2, 4, 4, kModeSet, "CmdHard2Bits"},
    {kUnitMonitoringSem, 3, 3, kModeSet, "CmdMonSemSetV"},
    {kUnitMonitoringSem, 4, 4, kModeSet, "CmdMonSemControl"},
    {kUnitMonitoringSem, 5, 5, kModeSet, "CmdMonSemPixelSize"},
    {kUnitGis, 1, 40, kModeRequest, "CmdGisRequest"},
    {kUnitGis, 3, 33, kModeSet, "CmdGisSet"},
    {kUnitIonVacuum, 1, 8, kModeRequest, "CmdIonVacRequest"},
    {kUnitIonVacuum, 6, 6, kModeSet, "CmdIonVacResetInterlock"},
});
// clang-format on

// The ids of one command frame; `item` is the row's first item until WithItem picks another.
struct TCommandIds {
  std::int32_t unit;
  std::int32_t item;
  std::int32_t mode;
  std::int32_t itemLo;
  std::int32_t itemHi;

  // The same command under item `i`; the callers check `i` against the range they accept.
  constexpr TCommandIds WithItem(std::int32_t i) const {
    return TCommandIds{unit, i, mode, itemLo, itemHi};
  }
};

// The row of `name` (with `mode` and `item` when given, 0 and -1 meaning any). Evaluated at
// compile time: a name not in the table, or one that matches two rows, does not compile.
consteval TCommandIds CommandIds(std::string_view name, std::int32_t mode = 0,
                                 std::int32_t item = -1) {
  int found = 0;
  TCommandIds ids{};
  for (const TCommandDef& c : kCommandTable) {
    if (c.name != name || (mode != 0 && c.mode != mode)) continue;
    if (item >= 0 && (item < c.itemLo || item > c.itemHi)) continue;
    ++found;
    ids = TCommandIds{c.unit, item >= 0 ? item : c.itemLo, c.mode, c.itemLo, c.itemHi};
  }
  if (found == 0) throw "no command of that name, mode and item";
  if (found > 1) throw "the name has several rows: give its mode or item";
  return ids;
}

// The row that names frames with these ids, or nullptr.
constexpr const TCommandDef* FindCommand(std::int32_t unit, std::int32_t item, std::int32_t mode) {
  for (const TCommandDef& c : kCommandTable) {
    if (c.unit == unit && c.mode == mode && item >= c.itemLo && item <= c.itemHi) return &c;
  }
  return nullptr;
}

// No two rows name the same ids, so a received frame has one name.
consteval bool RowsAreDisjoint() {
  for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommandTable.size(); ++j) {
      const TCommandDef& a = kCommandTable[i];
      const TCommandDef& b = kCommandTable[j];
      if (a.unit == b.unit && a.mode == b.mode && a.itemLo <= b.itemHi && b.itemLo <= a.itemHi) {
        return false;
      }
    }
  }
  return true;
}
static_assert(RowsAreDisjoint(), "two rows of the command table name the same ids");

}  // namespace tarvel::link
