// The built-in alarm texts of both machine lines, every one of them against a literal table.
#include "refdata/alarm_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarvel::refdata {
namespace {

// Every built-in text, as the table of the ORVO line lists them; alarm 87 is written out in bytes
// (CP932 full-width "!", CR LF, 16 blanks).
const char* const kOrvoTexts[kAlarmTextCount] = {
    "Vacuum Error 01: Gas Pressure",                            // 1
    "Vacuum Error 02: RP Alarm",                                // 2
    "Vacuum Error 03: TMP1 Alarm",                              // 3
    "Vacuum Error 04: TMP2 Alarm",                              // 4
    "Vacuum Error 05: ION Pump Alarm",                          // 5
    "Vacuum Error 06: Transfer Arm Position Error",             // 6
    "Vacuum Error 07: Sub Chamber Gate Valve Error",            // 7
    "Vacuum Error 08: ION  Chamber Vaccum interlock error.",    // 8
    "Vacuum Error 09: Main Chamber Vaccum interlock error.",    // 9
    "Vacuum Error 10: Sub Chamber EVAC Time Out",               // 10
    "Vacuum Error 11: Holder Position Error",                   // 11
    "Vacuum Error 12: Dry Pump Error",                          // 12
    "Vacuum Error 13: Elevator Error",                          // 13
    "Vacuum Error 14: TMP2 Speed Error",                        // 14
    "Vacuum Error 15: Sub Chamber interlock ON",                // 15
    "Vacuum Error 16: Air Pres. Error",                         // 16
    "Vacuum Error 17: Ar Pres. Error",                          // 17
    "Vacuum Error 18: RP Evac Time Out",                        // 18
    "Vacuum Error 19: TMP1 Speed Error",                        // 19
    "Vacuum Error 20: MGS Gas Leak Error",                      // 20
    "Vacuum Error 21: SEM Vaccum interlock error.",             // 21
    "Vacuum Error 22: Transfer Arm Motor Error.",               // 22
    "Vacuum Error 23: Gas Up/Down Sensor Error.",               // 23
    "Vacuum Error 24: Door Open/Close Sensor Error.",           // 24
    "Vacuum Error 25: Cooling Water Leak Error.",               // 25
    "Vacuum Error 26: Sub Cham. Main Pump Upper Valve Error.",  // 26
    "Vacuum Error 27: Reserved",                                // 27
    "Vacuum Error 28: Reserved",                                // 28
    "Vacuum Error 29: Reserved",                                // 29
    "Vacuum Error 30: Reserved",                                // 30
    "Vacuum Error 31: Reserved",                                // 31
    "Vacuum Error 32: Vacuum Shutdown.",                        // 32
    "Vacuum Error 33: Reserved",                                // 33
    "Vacuum Error 34: Reserved",                                // 34
    "Vacuum Error 35: Reserved",                                // 35
    "Vacuum Error 36: Reserved",                                // 36
    "Vacuum Error 37: Reserved",                                // 37
    "Vacuum Error 38: Reserved",                                // 38
    "Vacuum Error 39: Reserved",                                // 39
    "Vacuum Error 40: Reserved",                                // 40
    "Vacuum Error 41: Reserved",                                // 41
    "Vacuum Error 42: Reserved",                                // 42
    "Vacuum Error 43: Reserved",                                // 43
    "Vacuum Error 44: Reserved",                                // 44
    "Vacuum Error 45: Reserved",                                // 45
    "Vacuum Error 46: Reserved",                                // 46
    "Vacuum Error 47: Reserved",                                // 47
    "Vacuum Error 48: Reserved",                                // 48
    "Vacuum Error 49: Reserved",                                // 49
    "Vacuum Error 50: Reserved",                                // 50
    "Vacuum Error 51: Reserved",                                // 51
    "Vacuum Error 52: Reserved",                                // 52
    "Vacuum Error 53: Reserved",                                // 53
    "Vacuum Error 54: Reserved",                                // 54
    "Vacuum Error 55: Reserved",                                // 55
    "Vacuum Error 56: Reserved",                                // 56
    "Vacuum Error 57: Reserved",                                // 57
    "Vacuum Error 58: Reserved",                                // 58
    "Vacuum Error 59: Reserved",                                // 59
    "Vacuum Error 60: Reserved",                                // 60
    "Vacuum Error 61: Reserved",                                // 61
    "Vacuum Error 62: Reserved",                                // 62
    "Vacuum Error 63: Reserved",                                // 63
    "Vacuum Error 64: Reserved",                                // 64
    "Electronics Error 01: VME Unit/Cabinet Fan Alarm",         // 65
    "Electronics Error 02: Stage Unit Fan Alarm",               // 66
    "Electronics Error 03: E-Gun Unit Fan Alarm",               // 67
    "Electronics Error 04: C.L. OverLoad Alarm",                // 68
    "Electronics Error 05: O.L. OverLoad Alarm",                // 69
    "Electronics Error 06: SED OverLoad Alarm",                 // 70
    "Electronics Error 07: CPD OverLoad Alarm",                 // 71
    "Electronics Error 08: Gas Injector Sensor Alarm",          // 72
    "Electronics Error 09: SEM O.L. Alarm",                     // 73
    "Electronics Error 10: SEM C.L.3 Alarm",                    // 74
    "Electronics Error 11: SEM Water Leak Alram",               // 75
    "Electronics Error 12: SEM C.L.1 OverLoad Alarm",           // 76
    "Electronics Error 13: SEM C.L.2 OverLoad Alarm",           // 77
    "Electronics Error 14: SEM A.C.L OverLoad Alarm",           // 78
    "Electronics Error 15: SEM VINT OverLoad Alarm",            // 79
    "Electronics Error 16: SEM BIAS OverLoad Alarm",            // 80
    "Electronics Error 17: SEM Power Unit Fan Alarm",           // 81
    "Electronics Error 18: SEM Fan Alarm",                      // 82
    "Electronics Error 19: Reserved",                           // 83
    "Electronics Error 20: Reserved",                           // 84
    "Stage Error 01: Stage Not Initialize",                     // 85
    "Stage Error 02: Aperture Not Initialize",                  // 86
    "Stage Error 03: The specimen touched the SEM column\x81\x49\r\n"
    "                Please contact with the service person.",  // 87
    "Stage Error 04: Driver Alarm",                             // 88
    "Stage Error 05: Laser Scale Alarm",                        // 89
    "Stage Error 06: Reserved",                                 // 90
    "Stage Error 07: Reserved",                                 // 91
    "Stage Error 08: Reserved",                                 // 92
    "Stage Error 09: Reserved",                                 // 93
    "Stage Error 10: Reserved",                                 // 94
    "Stage Error 11: Reserved",                                 // 95
    "Stage Error 12: Reserved",                                 // 96
    "Stage Error 13: Reserved",                                 // 97
    "Stage Error 14: Reserved",                                 // 98
    "Stage Error 15: Reserved",                                 // 99
    "Stage Error 16: Reserved",                                 // 100
    "Stage Error 17: Reserved",                                 // 101
    "Stage Error 18: Reserved",                                 // 102
    "Stage Error 19: Reserved",                                 // 103
    "Stage Error 20: Reserved",                                 // 104
    "Ion Error 01: ",                                           // 105
    "Ion Error   : HV Hardware Alarm",                          // 106
    "Ion Error 03: ",                                           // 107
    "Ion Error 04: ",                                           // 108
    "Ion Error 05: ",                                           // 109
    "Ion Error 06: ",                                           // 110
    "Ion Error 07: Reserved",                                   // 111
    "Ion Error 08: Reserved",                                   // 112
    "Ion Error 09: Reserved",                                   // 113
    "Ion Error 10: Reserved",                                   // 114
    "Ion Error 11: Reserved",                                   // 115
    "Ion Error 12: Reserved",                                   // 116
    "Ion Error 13: Reserved",                                   // 117
    "Ion Error 14: Reserved",                                   // 118
    "Ion Error 15: Reserved",                                   // 119
    "Ion Error 16: Reserved",                                   // 120
    "Ion Error 17: Reserved",                                   // 121
    "Ion Error 18: Reserved",                                   // 122
    "Ion Error 19: Reserved",                                   // 123
    "Ion Error 20: Reserved",                                   // 124
    "ERROR No.125: Unknown error.",                             // 125
    "ERROR No.126: Unknown error.",                             // 126
    "ERROR No.127: Unknown error.",                             // 127
    "ERROR No.128: Unknown error.",                             // 128
    "ERROR No.129: Unknown error.",                             // 129
    "ERROR No.130: Unknown error.",                             // 130
    "ERROR No.131: Unknown error.",                             // 131
    "ERROR No.132: Unknown error.",                             // 132
    "ERROR No.133: Unknown error.",                             // 133
    "ERROR No.134: Unknown error.",                             // 134
    "ERROR No.135: Unknown error.",                             // 135
    "ERROR No.136: Unknown error.",                             // 136
    "ERROR No.137: Unknown error.",                             // 137
    "ERROR No.138: Unknown error.",                             // 138
    "ERROR No.139: Unknown error.",                             // 139
    "ERROR No.140: Unknown error.",                             // 140
    "ERROR No.141: Unknown error.",                             // 141
    "ERROR No.142: Unknown error.",                             // 142
    "ERROR No.143: Unknown error.",                             // 143
    "ERROR No.144: Unknown error.",                             // 144
    "ERROR No.145: Unknown error.",                             // 145
    "ERROR No.146: Unknown error.",                             // 146
    "ERROR No.147: Unknown error.",                             // 147
    "ERROR No.148: Unknown error.",                             // 148
    "ERROR No.149: Unknown error.",                             // 149
    "ERROR No.150: Unknown error.",                             // 150
};

// The rows the PADO line replaces; every other row is the ORVO line's.
const std::map<int, std::string> kPadoTexts = {
    {1, "Vacuum Error 01: N2 Pres. Error"},
    {3, "Vacuum Error 03: Main Chamber TMP Alarm"},
    {4, "Vacuum Error 04: Sub Chamber TMP Alarm"},
    {5, "Vacuum Error 05: ION Chamber TMP/IP Alarm"},
    {14, "Vacuum Error 14: Sub Chamber TMP Speed Error"},
    {23, "Vacuum Error 23: Gas Injector Up/Down Sensor Error."},
    {65, "Electronics Error 01: Air Con. Alarm"},
    {71, "Electronics Error 07: SED2 OverLoad Alarm"},
    {87, "Stage Error 03: Near FIB Column!  Please Stage Down."},
    {105, "Ion Error 01: FIL circuit is in overvoltage"},
    {106, "Ion Error 02: HV Hardware Alarm"},
    {110, "Ion Error 06: FIL circuit is in overcurrent"},
    {111, "Ion Error 07: Hardware Error"},
    {112, "Ion Error 08: ACC circuit is in overcurrent"},
    {113, "Ion Error 09: EXT circuit is in overcurrent"},
    {114, "Ion Error 10: SUP circuit is in overcurrent"},
    {115, "Ion Error 11: ACC circuit is in overvoltage"},
    {116, "Ion Error 12: EXT circuit is in overvoltage"},
};

// Checks every alarm number from 1 to kAlarmTextCount on both lines, through two calls that must
// agree: DefaultErrMsg, which returns the whole table, and DefaultAlarmText, which returns one
// text.
TEST(AlarmTextTest, EveryTextOfBothLines) {
  // Machine type 1 is the ORVO line; the returned array is 0-based, so alarm n is at index n - 1.
  const std::array<std::string, kAlarmTextCount> orvo = DefaultErrMsg(1);
  // Machine type 2 is the PADO line, which differs from the ORVO table only in the rows listed in
  // kPadoTexts.
  const std::array<std::string, kAlarmTextCount> pado = DefaultErrMsg(2);
  // Alarm numbers are 1-based and run up to and including kAlarmTextCount, matching the numbering
  // in kOrvoTexts' trailing comments.
  for (int n = 1; n <= kAlarmTextCount; ++n) {
    // Tags each failing expectation with the alarm number, so a mismatch in a 150-row loop points
    // at its row.
    SCOPED_TRACE(n);
    // The literal table is 0-based as well: alarm 1 is kOrvoTexts[0], "Vacuum Error 01: Gas
    // Pressure".
    const std::string want = kOrvoTexts[n - 1];
    // A lookup in the replacement map decides which PADO text to expect.
    const auto replaced = kPadoTexts.find(n);
    // Rows without a replacement fall back to the ORVO text. For example, n = 2 is absent from the
    // map, so both lines expect "Vacuum Error 02: RP Alarm". n = 106 is present, so PADO expects
    // "Ion Error 02: HV Hardware Alarm" while ORVO keeps "Ion Error   : HV Hardware Alarm".
    const std::string wantPado = replaced == kPadoTexts.end() ? want : replaced->second;
    // The whole-table call and the single-text call below are held to the same expected string, so
    // neither can drift from the other.
    EXPECT_EQ(orvo[static_cast<std::size_t>(n - 1)], want);
    // DefaultAlarmText takes the machine type first and the 1-based alarm number second.
    EXPECT_EQ(DefaultAlarmText(1, n), want);
    // For PADO, replaced and inherited rows are both checked against the array, so a replacement
    // landing on the wrong index fails here.
    EXPECT_EQ(pado[static_cast<std::size_t>(n - 1)], wantPado);
    // The single-text PADO lookup must return the same string as the PADO array.
    EXPECT_EQ(DefaultAlarmText(2, n), wantPado);
  }
  // Pins alarm 87 byte for byte. The first line is 51 characters, then 2 bytes for the two-byte
  // character, then 2 for CR LF. The second line is 16 blanks plus 39 characters. That gives 51 +
  // 2 + 2 + 16 + 39 = 110, so size() counts the two-byte character as two bytes.
  EXPECT_EQ(DefaultAlarmText(1, 87).size(), 110u);
}

// Out-of-range numbers return a single blank, not an empty string. A second check confirms that
// machine types other than 2 read the ORVO table.
TEST(AlarmTextTest, NumbersOutsideTheTableAndOtherMachineTypes) {
  // Both lines must treat the range the same way.
  for (int type : {1, 2}) {
    // 0 lies just below the first valid alarm number.
    EXPECT_EQ(DefaultAlarmText(type, 0), " ");
    // 151 lies one past alarm 150, the last row of the literal table.
    EXPECT_EQ(DefaultAlarmText(type, 151), " ");
    // A negative number must also give the blank rather than indexing before the table.
    EXPECT_EQ(DefaultAlarmText(type, -1), " ");
  }
  // Any machine type other than 2 is the ORVO line.
  for (int type : {0, 7, 255}) EXPECT_EQ(DefaultErrMsg(type), DefaultErrMsg(1)) << type;
}

}  // namespace
}  // namespace tarvel::refdata
