// The command catalogue on the wire: exact bytes captured by a peer on a real loopback socket.
#include "link/orvo_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include <array>
#include <limits>
#include <string>

#include "base/byte_reader.h"
#include "command_test_support.h"
#include "controller_sim/command_names.h"
#include "link/command_table.h"

namespace tarvel::link::test {
namespace {

using Cmd = std::function<base::Status(TTestLink&)>;

// One row of the catalogue: a call to make on the test link and the exact bytes it must put on the
// wire. Where a command sends a follow-up, the wire holds several frames joined by Cat, and only
// the first is checked against the name.
struct Golden {
  const char* name;  // the command name the simulator must log for the first frame
  // Runs the command against the link and returns the status of the send.
  Cmd cmd;
  Bytes wire;
};

// Gives 32 distinct gains, rising by 3 from -7 (index 0) to 86 (index 31). The negative values
// make a sign error in the encoding visible.
std::array<std::int32_t, 32> Gains() {
  std::array<std::int32_t, 32> g{};
  for (int i = 0; i < 32; ++i) g[static_cast<std::size_t>(i)] = i * 3 - 7;
  return g;
}

// Gives 15 distinct doubles, rising by 0.5 from -1.0 (index 0) to 6.0 (index 14), so fractions and
// negatives both cross the wire.
std::array<double, 15> ApertureValues() {
  std::array<double, 15> v{};
  for (int i = 0; i < 15; ++i) v[static_cast<std::size_t>(i)] = i * 0.5 - 1;
  return v;
}

// Expected payload for CmdOpticsDialGain: the mode followed by the 32 gains. That is 33 four-byte
// ints, 132 bytes in all, and the order must match the argument array index by index.
P GainPayload(std::int32_t mode) {
  P p;
  p.i(mode);
  for (std::int32_t g : Gains()) p.i(g);
  return p;
}

// Expected payload for CmdApertureTable(3, ApertureValues()). The leading 3 is the table selector,
// followed by the 15 doubles: 4 + 15 * 8 = 124 bytes.
P AperturePayload() {
  P p;
  p.i(3);
  for (double v : ApertureValues()) p.d(v);
  return p;
}

// Every command of the catalogue with default (neutral) state: no blanking, no pre-step.
std::vector<Golden> GoldenTable() {
  // 12:00:00.600 must go out as 12:00:01, so the time is rounded to the nearest second rather than
  // cut off.
  const QDateTime noonPlus(QDate(2024, 3, 5), QTime(12, 0, 0, 600));
  // 23:59:59.500 rounds up to 2025/01/01 00:00:00, which checks that rounding carries across the
  // day and year boundary.
  const QDateTime lastHalfSecond(QDate(2024, 12, 31), QTime(23, 59, 59, 500));
  // Payloads are built with P(): i is a 4-byte big-endian int, as the hand-written CmdStageStop(3)
  // hex shows (length 0x18 = 12 + 3 * 4), and d is an 8-byte big-endian double (1.0 is 3F F0
  // 00...). Some rows check how arguments map to fields. CmdStageStop(-5) lists axes 0..4, while
  // CmdStageStop(3) names axis 3 alone. CmdStageGoOffset(3, -2.5f) sends direction 1 and magnitude
  // 2.5, but +7.0 sends direction 0. CmdHard3MachineData for section 6, indices 18 and 21, appends
  // a DAC write, and index 22 does not.
  return {
      // unit 1
      {"CmdSysInfoRequest", [](auto& l) { return l.CmdSysInfoRequest(); },
       P().hex("3A 49 01 20 00 00 00 0C 00 00 00 01 00 00 00 01 00 00 00 02").b},
      {"CmdSysSetTime", [=](auto& l) { return l.Commands().CmdSysSetTime(noonPlus); },
       F(1, 3, 1, P().s("2024/03/05 12:00:01"))},
      {"CmdSysSetTime", [=](auto& l) { return l.Commands().CmdSysSetTime(lastHalfSecond); },
       F(1, 3, 1, P().s("2025/01/01 00:00:00"))},
      {"CmdSysDataInitialized", [](auto& l) { return l.Commands().CmdSysDataInitialized(true); },
       F(1, 12, 1, P().i(1))},
      {"CmdSysMessageMask", [](auto& l) { return l.Commands().CmdSysMessageMask(0xC0000011u); },
       F(1, 13, 1, P().i(0xC0000011u))},
      {"CmdSysSyncRequest", [](auto& l) { return l.Commands().CmdSysSyncRequest(77); },
       F(1, 14, 1, P().i(77))},
      {"CmdSysQuit", [](auto& l) { return l.Commands().CmdSysQuit(); }, F(1, 100, 1)},
      // unit 2
      {"CmdOpticsSetLens", [](auto& l) { return l.Commands().CmdOpticsSetLens(3, 0x1234); },
       F(2, 3, 1, P().w(0x1234))},
      {"CmdOpticsSetLens", [](auto& l) { return l.Commands().CmdOpticsSetLens(14, 4095); },
       F(2, 14, 1, P().w(4095))},
      {"CmdOpticsSetMagCode", [](auto& l) { return l.Commands().CmdOpticsSetMagCode(17); },
       P().hex("3A 49 01 20 00 00 00 0D 00 00 00 02 00 00 00 0C 00 00 00 01 11").b},
      {"CmdOpticsMagRequest", [](auto& l) { return l.Commands().CmdOpticsMagRequest(); },
       F(2, 12, 2)},
      {"CmdOpticsWobbler", [](auto& l) { return l.Commands().CmdOpticsWobbler(1, -2, 3); },
       F(2, 15, 1, P().i(1).i(-2).i(3))},
      {"CmdOpticsProbePolarity", [](auto& l) { return l.Commands().CmdOpticsProbePolarity(true); },
       F(2, 19, 1, P().i(1))},
      {"CmdOpticsForceBlanking", [](auto& l) { return l.Commands().CmdOpticsForceBlanking(false); },
       F(2, 20, 1, P().i(0))},
      {"CmdOpticsMagLock", [](auto& l) { return l.Commands().CmdOpticsMagLock(true); },
       F(2, 21, 1, P().i(1))},
      {"CmdOpticsGamma", [](auto& l) { return l.Commands().CmdOpticsGamma(2, 1); },
       F(2, 22, 1, P().w(2).w(1))},
      {"CmdOpticsForceBeamOn", [](auto& l) { return l.Commands().CmdOpticsForceBeamOn(true); },
       F(2, 23, 1, P().i(1))},
      {"CmdOpticsShiftX", [](auto& l) { return l.Commands().CmdOpticsShiftX(-1); },
       F(2, 24, 1, P().i(-1))},
      {"CmdOpticsShiftY", [](auto& l) { return l.Commands().CmdOpticsShiftY(2048); },
       F(2, 25, 1, P().i(2048))},
      {"CmdOpticsPixelSize", [](auto& l) { return l.Commands().CmdOpticsPixelSize(1.0); },
       F(2, 26, 1, P().hex("3F F0 00 00 00 00 00 00"))},
      {"CmdOpticsDialGain", [](auto& l) { return l.Commands().CmdOpticsDialGain(2, Gains()); },
       F(2, 27, 1, GainPayload(2))},
      // unit 6
      {"CmdIonExec", [](auto& l) { return l.Commands().CmdIonExec(7); }, F(6, 5, 1, P().w(7))},
      {"CmdIonExec", [](auto& l) { return l.Commands().CmdIonExec(4, 1.5, -2.25, 3e3); },
       F(6, 5, 1, P().w(4).d(1.5).d(-2.25).d(3e3).d(3e3))},
      {"CmdIonCurrentMode", [](auto& l) { return l.Commands().CmdIonCurrentMode(2); },
       Cat({F(6, 6, 1, P().i(2)), F(6, 6, 2)})},
      {"CmdIonPresetData",
       [](auto& l) {
         // Eight doubles, with the last one fractional so a float-to-int conversion on the way
         // would show.
         return l.Commands().CmdIonPresetData({1, 2, 3, 4, 5, 6, 7, 8.5});
       },
       F(6, 7, 1, P().d(1).d(2).d(3).d(4).d(5).d(6).d(7).d(8.5))},
      {"CmdIonPresetRequest", [](auto& l) { return l.Commands().CmdIonPresetRequest(); },
       F(6, 7, 2)},
      {"CmdIonMonitorStart", [](auto& l) { return l.Commands().CmdIonMonitorStart(); }, F(6, 8, 3)},
      {"CmdIonMonitorStop", [](auto& l) { return l.Commands().CmdIonMonitorStop(); }, F(6, 8, 4)},
      {"CmdIonDataRequest", [](auto& l) { return l.CmdIonDataRequest(); }, F(6, 10, 2)},
      {"CmdIonOscRecoverMode", [](auto& l) { return l.Commands().CmdIonOscRecoverMode(3); },
       F(6, 11, 1, P().i(3))},
      {"CmdIonChange", [](auto& l) { return l.Commands().CmdIonChange("Ga-2"); },
       F(6, 12, 1, P().s("Ga-2"))},
      // Japanese text travels in CP932: U+30A4 is 83 43.
      {"CmdIonChange",
       [](auto& l) {
         // The literal is split in two because a hex escape consumes every following hex digit:
         // "\xA4A" would be one escape, not the byte A4 followed by 'A'. The string is UTF-8 E3 82
         // A4 then 'A', and the expected bytes end in the 00 terminator.
         return l.Commands().CmdIonChange(
             "\xE3\x82\xA4"
             "A");
       },
       F(6, 12, 1, P().hex("83 43 41 00"))},
      {"CmdIonAccRate", [](auto& l) { return l.Commands().CmdIonAccRate(5); },
       F(6, 13, 1, P().i(5))},
      {"CmdIonStandby", [](auto& l) { return l.Commands().CmdIonStandby(false); },
       F(6, 15, 1, P().d(1.0).d(0.0))},
      {"CmdIonStandby", [](auto& l) { return l.Commands().CmdIonStandby(30.0, 1.5, 2.5, 3.5); },
       F(6, 15, 1, P().d(2.0).d(30.0).d(1.5).d(2.5).d(3.5))},
      // unit 8 (the scan condition and bulk frames have their own tests)
      {"CmdScanConditionRequest", [](auto& l) { return l.Commands().CmdScanConditionRequest(); },
       F(8, 2, 2)},
      {"CmdScanMode", [](auto& l) { return l.Commands().CmdScanMode(3); }, F(8, 3, 1, P().w(3))},
      {"CmdScanRotation", [](auto& l) { return l.Commands().CmdScanRotation(-45.5); },
       F(8, 5, 1, P().d(-45.5))},
      // units 9, 10
      {"CmdVacRequest", [](auto& l) { return l.CmdVacRequest(3); }, F(9, 3, 2)},
      {"CmdVacCommand", [](auto& l) { return l.Commands().CmdVacCommand("DC_BEEP_OFF"); },
       F(9, 4, 1, P().s("DC_BEEP_OFF"))},
      {"CmdStageRequest", [](auto& l) { return l.CmdStageRequest(2); }, F(10, 2, 2)},
      {"CmdStageParam", [](auto& l) { return l.Commands().CmdStageParamRequest(); },
       F(10, 6, 2, P().i(1))},
      {"CmdStageParam", [](auto& l) { return l.Commands().CmdStageParam(1, 2, 300); },
       Cat({F(10, 6, 1, P().i(2).i(1).i(0).i(2).i(300).i(0)), F(10, 6, 2, P().i(1))})},
      {"CmdStageParam", [](auto& l) { return l.Commands().CmdStageParamEntry(0, 2, 1000, 3); },
       Cat({F(10, 6, 1, P().i(2).i(0).i(1).i(2).i(1000).i(3)), F(10, 6, 2, P().i(1))})},
      {"CmdStageParam", [](auto& l) { return l.Commands().CmdStageParamSave(); },
       Cat({F(10, 6, 1, P().i(3)), F(10, 6, 2, P().i(1))})},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageStop(3); },
       P().hex("3A 49 01 20 00 00 00 18 00 00 00 0A 00 00 00 07 00 00 00 01"
               " 00 00 00 00 00 00 00 01 00 00 00 03")
           .b},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageStop(-5); },
       F(10, 7, 1, P().i(0).i(5).i(0).i(1).i(2).i(3).i(4))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageStop(-1); },
       F(10, 7, 1, P().i(0).i(1).i(0))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageLock(2, 1); },
       F(10, 7, 1, P().i(1).i(1).i(2).i(1))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageInitialize(4); },
       F(10, 7, 1, P().i(2).i(1).i(4))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageGo(2, 1500.0f); },
       F(10, 7, 1, P().i(3).i(1).i(2).i(2).f(1500.0f))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageGoOffset(3, -2.5f); },
       F(10, 7, 1, P().i(3).i(1).i(3).i(1).f(2.5f))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageGoOffset(4, 7.0f); },
       F(10, 7, 1, P().i(3).i(1).i(4).i(0).f(7.0f))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageJog(1, -1); },
       F(10, 7, 1, P().i(4).i(1).i(1).i(-1))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageGoXY(100.0f, -200.0f); },
       F(10, 7, 1, P().i(5).i(2).i(0).i(2).f(100.0f).i(1).i(2).f(-200.0f))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageGoOffsetXY(-1.5f, 2.0f); },
       F(10, 7, 1, P().i(5).i(2).i(0).i(1).f(1.5f).i(1).i(0).f(2.0f))},
      {"CmdStageMotion", [](auto& l) { return l.Commands().CmdStageMagnetMode(0, 1); },
       F(10, 7, 1, P().i(6).i(1).i(0).i(1))},
      {"CmdStageTrackBall", [](auto& l) { return l.Commands().CmdStageTrackBall(1, -2, 3); },
       F(10, 8, 1, P().i(1).i(-2).i(3))},
      // units 15 to 22
      {"CmdPowerSet", [](auto& l) { return l.Commands().CmdPowerSet(4, true); },
       F(18, 4, 1, P().i(1))},
      {"CmdPowerRequest", [](auto& l) { return l.Commands().CmdPowerRequest(1); }, F(18, 1, 2)},
      {"CmdScan3Request", [](auto& l) { return l.CmdScan3Request(); }, F(19, 4, 2)},
      {"CmdApertureRequest", [](auto& l) { return l.CmdApertureRequest(3); },
       F(20, 3, 2, P().i(0))},
      {"CmdApertureSelect", [](auto& l) { return l.Commands().CmdApertureSelect(2); },
       F(20, 4, 1, P().i(0).i(2))},
      {"CmdApertureMove", [](auto& l) { return l.Commands().CmdApertureMove(1, -50, 0); },
       F(20, 5, 1, P().i(0).i(1).i(-50).i(0))},
      {"CmdApertureMove", [](auto& l) { return l.Commands().CmdApertureMoveXY(10, 20); },
       F(20, 5, 1, P().i(10).i(20).i(3))},
      {"CmdApertureInit", [](auto& l) { return l.Commands().CmdApertureInit(6, 2); },
       F(20, 6, 1, P().i(6).i(2))},
      {"CmdApertureTable",
       [](auto& l) { return l.Commands().CmdApertureTable(3, ApertureValues()); },
       F(20, 12, 1, AperturePayload())},
      {"CmdEShowerSet", [](auto& l) { return l.Commands().CmdEShowerSet(4, 2.5); },
       F(21, 4, 1, P().d(2.5))},
      {"CmdEShowerScanType", [](auto& l) { return l.Commands().CmdEShowerScanType(1); },
       F(21, 8, 1, P().i(1))},
      {"CmdCPDSet", [](auto& l) { return l.Commands().CmdCPDSet(3, 1.25); },
       F(22, 3, 1, P().d(1.25))},
      {"CmdCPDType", [](auto& l) { return l.Commands().CmdCPDType(2); }, F(22, 4, 1, P().i(2))},
      {"CmdEShowerSet", [](auto& l) { return l.Commands().CmdSetDouble(21, 7, -0.5); },
       F(21, 7, 1, P().d(-0.5))},
      {"CmdGisSet", [](auto& l) { return l.Commands().CmdSetInt(26, 12, 1); },
       F(26, 12, 1, P().i(1))},
      // unit 23
      {"CmdHard3Request", [](auto& l) { return l.Commands().CmdHard3Request(); }, F(23, 1, 2)},
      {"CmdHard3SetDac", [](auto& l) { return l.Commands().CmdHard3SetDac(100, -200); },
       F(23, 3, 1, P().i(100).i(-200))},
      {"CmdHard3Bits",
       [](auto& l) { return l.Commands().CmdHard3Bits(THard3BitOp::kWrite, 768, 16); },
       F(23, 4, 1, P().i(0).i(768).i(16))},
      {"CmdHard3Bits",
       [](auto& l) { return l.Commands().CmdHard3Bits(THard3BitOp::kReset, 1540, 0x4000); },
       F(23, 4, 1, P().i(2).i(1540).i(0x4000))},
      {"CmdHard3Bits",
       [](auto& l) { return l.Commands().CmdHard3Bits(THard3BitOp::kMasked, 1792, 8, 24); },
       F(23, 4, 1, P().i(3).i(1792).i(8).i(24))},
      {"CmdHard3MagK", [](auto& l) { return l.Commands().CmdHard3MagK(1, 0.5); },
       F(23, 7, 1, P().i(1).d(0.5))},
      {"CmdHard3RefAccV", [](auto& l) { return l.Commands().CmdHard3RefAccV(30.0); },
       F(23, 8, 1, P().d(30.0))},
      {"CmdHard3ShiftK", [](auto& l) { return l.Commands().CmdHard3ShiftK(0, -1.0); },
       F(23, 9, 1, P().i(0).d(-1.0))},
      {"CmdHard3OpChannel",
       [](auto& l) {
         // Eight ints in order; the frame must carry them in the same order with nothing added.
         return l.Commands().CmdHard3OpChannel({1, 2, 3, 4, 5, 6, 7, 8});
       },
       F(23, 10, 1, P().i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8))},
      {"CmdHard3OpPanelDO", [](auto& l) { return l.Commands().CmdHard3OpPanelDO(true, 2, 3, 4); },
       F(23, 11, 1, P().i(1).i(2).i(3).i(4))},
      {"CmdHard3SidDefDac", [](auto& l) { return l.Commands().CmdHard3SidDefDac(5, 0xFFFF); },
       F(23, 12, 1, P().w(5).w(0xFFFF))},
      {"CmdHard3MonitorLoop", [](auto& l) { return l.Commands().CmdHard3MonitorLoop(250); },
       F(23, 15, 1, P().i(250))},
      {"CmdHard3MonitorLoop", [](auto& l) { return l.Commands().CmdHard3PanelLoop(100); },
       F(23, 17, 1, P().i(100))},
      {"CmdHard3OpPanelControlType",
       [](auto& l) { return l.Commands().CmdHard3OpPanelControlType(2); }, F(23, 16, 1, P().i(2))},
      // Section 6 index 18 writes DAC 1558 with the value truncated toward zero.
      {"CmdHard3MachineData",
       [](auto& l) { return l.Commands().CmdHard3MachineData(6, 18, -12.9); },
       Cat({F(23, 18, 1, P().i(6).i(18).d(-12.9)), F(23, 3, 1, P().i(1558).i(-12))})},
      {"CmdHard3MachineData", [](auto& l) { return l.Commands().CmdHard3MachineData(6, 21, 7.5); },
       Cat({F(23, 18, 1, P().i(6).i(21).d(7.5)), F(23, 3, 1, P().i(1573).i(7))})},
      {"CmdHard3MachineData", [](auto& l) { return l.Commands().CmdHard3MachineData(6, 22, 7.5); },
       F(23, 18, 1, P().i(6).i(22).d(7.5))},
      {"CmdHard3MachineData", [](auto& l) { return l.Commands().CmdHard3MachineData(5, 14, 7.5); },
       F(23, 18, 1, P().i(5).i(14).d(7.5))},
      {"CmdHard3MachineData",
       [](auto& l) { return l.Commands().CmdHard3MachineDataRequest(999, 999); },
       F(23, 18, 2, P().i(999).i(999))},
      {"CmdHard3StatusRequest", [](auto& l) { return l.Commands().CmdHard3StatusRequest(); },
       F(23, 19, 2)},
      {"CmdHard3Wobbler",
       [](auto& l) { return l.Commands().CmdHard3Wobbler(1, 2, 300, -300, 5, 100); },
       F(23, 20, 1, P().i(1).i(2).i(300).i(-300).i(5).i(100))},
      {"CmdHard3SlowUpParam",
       [](auto& l) { return l.Commands().CmdHard3SlowUpParam(3, 1, 2, 3, 4); },
       F(23, 21, 1, P().d(3.0).d(1).d(2).d(3).d(4))},
      {"CmdHard3SetDac2", [](auto& l) { return l.Commands().CmdHard3SetDac2(2564, 10); },
       F(23, 22, 1, P().i(2564).i(10))},
      {"CmdHard3DialGain",
       [](auto& l) { return l.Commands().CmdHard3DialGain(2, true, 1.5, -0.25); },
       F(23, 23, 1, P().i(0).i(2).i(1).d(1.5).d(-0.25))},
      {"CmdHard3MagCodeWithBeamMode",
       [](auto& l) { return l.Commands().CmdHard3MagCodeWithBeamMode(1, 9); },
       F(23, 24, 1, P().i(1).i(9))},
      {"CmdHard3MagLock", [](auto& l) { return l.Commands().CmdHard3MagLock(0, 1); },
       F(23, 25, 1, P().i(0).i(1))},
      // units 24 to 27
      {"CmdHard2Write", [](auto& l) { return l.Commands().CmdHard2Write(12, 34); },
       F(24, 3, 1, P().i(12).i(34))},
      {"CmdHard2Bits", [](auto& l) { return l.Commands().CmdHard2Bits(12, 0x80); },
       F(24, 4, 1, P().i(0).i(12).i(0x80))},
      {"CmdMonSemSetV", [](auto& l) { return l.Commands().CmdMonSemSetV(3, 0); },
       F(25, 3, 1, P().w(3).w(0))},
      {"CmdMonSemControl", [](auto& l) { return l.Commands().CmdMonSemControl(3, 0x41, 0xE1); },
       F(25, 4, 1, P().w(3).w(0x41).w(0xE1))},
      {"CmdMonSemPixelSize", [](auto& l) { return l.Commands().CmdMonSemPixelSize(0.125); },
       F(25, 5, 1, P().d(0.125))},
      {"CmdGisRequest", [](auto& l) { return l.Commands().CmdGisRequest(34 + 7 - 1); },
       F(26, 40, 2)},
      {"CmdGisSet", [](auto& l) { return l.Commands().CmdGisSet(3, 1); }, F(26, 3, 1, P().i(1))},
      {"CmdIonVacRequest", [](auto& l) { return l.Commands().CmdIonVacRequest(8); }, F(27, 8, 2)},
      {"CmdIonVacResetInterlock", [](auto& l) { return l.Commands().CmdIonVacResetInterlock(); },
       F(27, 6, 1)},
  };
}

// Splits a byte stream into frames (the captured stream is trusted to be well formed here).
std::vector<std::pair<FrameIds, Bytes>> SplitFrames(const Bytes& stream) {
  // Each frame is read as a 4-byte mark, a 4-byte big-endian length, then unit, item and mode as
  // 4-byte big-endian ints. The mark's value is not checked.
  std::vector<std::pair<FrameIds, Bytes>> out;
  base::ByteReader r(stream);
  while (!r.atEnd()) {
    std::uint32_t mark = 0, length = 0;
    FrameIds ids;
    // The length counts the 12 bytes of unit, item and mode plus the payload, so anything under 12
    // cannot be a frame. For example, 0x0C gives an empty payload and 0x0D gives a single byte, as
    // in CmdOpticsSetMagCode.
    if (!r.readU32be(&mark) || !r.readU32be(&length) || length < 12 || !r.readI32be(&ids.unit) ||
        !r.readI32be(&ids.item) || !r.readI32be(&ids.mode)) {
      // Stopping at the first fault keeps later reads from starting mid-frame. The frames found so
      // far are still returned.
      ADD_FAILURE() << "malformed frame in the captured stream";
      break;
    }
    // The payload is sized from the header, so readBytes fails if the stream ends before the
    // length promised.
    Bytes payload(length - 12);
    if (!r.readBytes(payload)) {
      ADD_FAILURE() << "truncated frame in the captured stream";
      break;
    }
    // Frames are kept in stream order, so index 0 is the command itself and later entries are its
    // follow-ups.
    out.push_back({ids, std::move(payload)});
  }
  // An empty stream gives an empty vector, which the callers reject with ASSERT_FALSE.
  return out;
}

// Runs every golden through the real link and compares the whole captured byte string, so a wrong
// header, field order or a missing or extra follow-up frame all fail here.
TEST_F(CommandTest, EveryCommandIsSentByteExact) {
  for (const Golden& g : GoldenTable()) {
    SCOPED_TRACE(g.name);
    base::Status s;
    // got holds the bytes SentBy reports for the call, and s receives the status the command
    // returned.
    const Bytes got = SentBy([&] { return g.cmd(link); }, &s);
    EXPECT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(got, g.wire);
  }
  // Checked once after the loop: over the whole catalogue, the link must count no failed sends.
  EXPECT_EQ(link.SendErrorCount(), 0);
}

// Checks the decoding side against the same goldens: the simulator's name table and field decoder
// must recognise every frame and consume each payload exactly.
TEST(CommandNames, EveryGoldenFrameHasItsNameAndDecodesWhole) {
  for (const Golden& g : GoldenTable()) {
    SCOPED_TRACE(g.name);
    const auto frames = SplitFrames(g.wire);
    ASSERT_FALSE(frames.empty());
    // Only the first frame must carry the golden's name. Follow-ups such as the request after
    // CmdStageParam or the DAC write after CmdHard3MachineData have names of their own.
    const char* first = controller_sim::CommandName(frames[0].first);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, g.name);
    for (const auto& [ids, payload] : frames) {
      // Each frame, follow-ups included, must at least be known to the simulator; the unit/item in
      // the message identifies which one is not.
      EXPECT_NE(controller_sim::CommandName(ids), nullptr) << ids.unit << "/" << ids.item;
      // The decoder reports layout problems as words in its JSON output, so the checks below look
      // for those words rather than parse the JSON.
      const std::string json = controller_sim::CommandFieldsJson(ids, payload);
      // Every field of every command fits its layout: nothing cut short, nothing left over.
      EXPECT_EQ(json.find("truncated"), std::string::npos) << json;
      EXPECT_EQ(json.find("extra_bytes"), std::string::npos) << json;
      EXPECT_EQ(json.find("malformed"), std::string::npos) << json;
    }
  }
}

// The command table against the golden frames, which were written from the wire layouts and
// not from the table: every golden frame is a row of the table under the golden's name, and
// every row is sent by some golden.
TEST(CommandTable, MatchesTheGoldenFrames) {
  // Rows are tracked by address, so a row hit by many goldens (CmdStageMotion has eleven) still
  // counts once.
  std::set<const TCommandDef*> sent;
  for (const Golden& g : GoldenTable()) {
    SCOPED_TRACE(g.name);
    const auto frames = SplitFrames(g.wire);
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const FrameIds ids = frames[i].first;
      // Looks the frame up by unit, item and mode. A row can span a range of items
      // (itemLo..itemHi), so one row may serve several golden items.
      const TCommandDef* row = FindCommand(ids.unit, ids.item, ids.mode);
      ASSERT_NE(row, nullptr) << ids.unit << "/" << ids.item << "/" << ids.mode;
      // Follow-up frames (the request after a write, a DAC after machine data) are their own.
      if (i == 0) {
        EXPECT_EQ(row->name, g.name);
      }
      // Follow-up rows are recorded too, so a row reached only as a follow-up still counts as
      // sent.
      sent.insert(row);
    }
  }
  // Sent only by the link manager's cycle poll, or checked byte by byte with the state they
  // read (the scan condition, the bulk frames) in command_refusal_test.cpp.
  const std::set<std::string_view> elsewhere = {"CmdOpticsRequest",  "CmdOpticsMonitorRequest",
                                                "CmdAdc64Request",   "CmdScanCondition",
                                                "CmdScanBitmapData", "CmdScanVectorData"};
  // Walks the whole table: each row outside the excluded names must have been reached by at least
  // one golden frame. A set holds each pointer once, so a count of 1 means the row was reached.
  for (const TCommandDef& row : kCommandTable) {
    // The excluded names are compared as string_views, so this matches the text of the name, not
    // its pointer.
    if (elsewhere.count(row.name) != 0) continue;
    EXPECT_EQ(sent.count(&row), 1u) << row.name << " (" << row.unit << "," << row.itemLo << ".."
                                    << row.itemHi << "," << row.mode << ") has no golden frame";
  }
}

// CommandIds is constexpr, so the static_asserts below resolve the lookups at compile time and a
// table change that breaks them fails the build.
TEST(CommandTable, LookupsByNameModeAndItem) {
  // Looking up CmdOpticsSetLens for mode set and item 13 returns item 13 inside a row spanning
  // 13..14.
  constexpr TCommandIds lens = CommandIds("CmdOpticsSetLens", kModeSet, 13);
  static_assert(lens.unit == 2 && lens.item == 13 && lens.itemLo == 13 && lens.itemHi == 14);
  // For the request mode, the name alone fixes the item: CmdHard3MachineData requests go to item
  // 18 with mode 2, as in the CmdHard3MachineDataRequest golden.
  constexpr TCommandIds request = CommandIds("CmdHard3MachineData", kModeRequest);
  static_assert(request.unit == 23 && request.item == 18 && request.mode == 2);
  // With mode 0 and item 17, the lookup still resolves to mode 1. That is the CmdHard3PanelLoop
  // frame, which shares the CmdHard3MonitorLoop name.
  constexpr TCommandIds panelLoop = CommandIds("CmdHard3MonitorLoop", 0, 17);
  static_assert(panelLoop.item == 17 && panelLoop.mode == 1);
  // Unit 2 item 12 exists with modes 1 and 2 (set mag code, mag request), but mode 3 matches no
  // row.
  EXPECT_EQ(FindCommand(2, 12, 3), nullptr);
  // The CmdGisRequest golden passes 34 + 7 - 1 = 40 and sends item 40, which is the top of what
  // the table accepts here. Item 41 must find nothing.
  EXPECT_EQ(FindCommand(26, 41, 2), nullptr);
  ASSERT_NE(FindCommand(26, 40, 2), nullptr);
  EXPECT_EQ(FindCommand(26, 40, 2)->name, "CmdGisRequest");
}

}  // namespace
}  // namespace tarvel::link::test
