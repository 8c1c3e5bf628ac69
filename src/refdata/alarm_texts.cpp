/*
 * Builds the default alarm texts, numbered from 1. Numbers 1..64 are vacuum, 65..84 electronics,
 * 85..104 stage, 105..124 ion and 125..150 unknown errors; every other number is a single space.
 * Numbered prefixes each group text with "<group> Error NN: ", where NN counts from 1 within the
 * group. Machine type 2 first consults PadoText, whose listed rows replace the ORVO texts; all
 * other rows fall back to OrvoText. DefaultErrMsg fills a whole table from DefaultAlarmText.
 */
#include "refdata/alarm_texts.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace tarvel::refdata {
namespace {

// Texts after "<group> Error NN: "; empty entries read "Reserved".
constexpr std::array<std::string_view, 64> kVacuum = {"Gas Pressure",
                                                      "RP Alarm",
                                                      "TMP1 Alarm",
                                                      "TMP2 Alarm",
                                                      "ION Pump Alarm",
                                                      "Transfer Arm Position Error",
                                                      "Sub Chamber Gate Valve Error",
                                                      "ION  Chamber Vaccum interlock error.",
                                                      "Main Chamber Vaccum interlock error.",
                                                      "Sub Chamber EVAC Time Out",
                                                      "Holder Position Error",
                                                      "Dry Pump Error",
                                                      "Elevator Error",
                                                      "TMP2 Speed Error",
                                                      "Sub Chamber interlock ON",
                                                      "Air Pres. Error",
                                                      "Ar Pres. Error",
                                                      "RP Evac Time Out",
                                                      "TMP1 Speed Error",
                                                      "MGS Gas Leak Error",
                                                      "SEM Vaccum interlock error.",
                                                      "Transfer Arm Motor Error.",
                                                      "Gas Up/Down Sensor Error.",
                                                      "Door Open/Close Sensor Error.",
                                                      "Cooling Water Leak Error.",
                                                      "Sub Cham. Main Pump Upper Valve Error.",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "Vacuum Shutdown."};

// Eighteen texts are given for twenty rows, so electronics errors 19 and 20 read "Reserved". Like
// the other tables, the entries are indexed by alarm number minus the group's base.
constexpr std::array<std::string_view, 20> kElectronics = {"VME Unit/Cabinet Fan Alarm",
                                                           "Stage Unit Fan Alarm",
                                                           "E-Gun Unit Fan Alarm",
                                                           "C.L. OverLoad Alarm",
                                                           "O.L. OverLoad Alarm",
                                                           "SED OverLoad Alarm",
                                                           "CPD OverLoad Alarm",
                                                           "Gas Injector Sensor Alarm",
                                                           "SEM O.L. Alarm",
                                                           "SEM C.L.3 Alarm",
                                                           "SEM Water Leak Alram",
                                                           "SEM C.L.1 OverLoad Alarm",
                                                           "SEM C.L.2 OverLoad Alarm",
                                                           "SEM A.C.L OverLoad Alarm",
                                                           "SEM VINT OverLoad Alarm",
                                                           "SEM BIAS OverLoad Alarm",
                                                           "SEM Power Unit Fan Alarm",
                                                           "SEM Fan Alarm"};

// "！" is the full-width exclamation mark, 0x81 0x49 in CP932.
constexpr std::string_view kSpecimenTouched =
    "The specimen touched the SEM column\x81\x49\r\n"
    "                Please contact with the service person.";

// Only the first five stage rows have texts, so stage errors 06..20 read "Reserved".
constexpr std::array<std::string_view, 20> kStage = {"Stage Not Initialize",
                                                     "Aperture Not Initialize", kSpecimenTouched,
                                                     "Driver Alarm", "Laser Scale Alarm"};

// Example: group "Vacuum", k 2 and text "RP Alarm" give "Vacuum Error 02: RP Alarm". The longest
// head, "Electronics Error 20: ", is 22 characters and fits head.
std::string Numbered(std::string_view group, int k, std::string_view text) {
  char head[32];
  std::snprintf(head, sizeof head, "%.*s Error %02d: ", static_cast<int>(group.size()),
                group.data(), k);
  return std::string(head) + std::string(text.empty() ? std::string_view("Reserved") : text);
}

// The ORVO line's texts.
std::string OrvoText(int n) {
  // Alarm n maps to entry n - 1, so alarm 1 is "Gas Pressure". Entries after the listed ones are
  // empty and read "Reserved".
  if (n >= 1 && n <= 64) return Numbered("Vacuum", n, kVacuum[n - 1]);
  if (n >= 65 && n <= 84) return Numbered("Electronics", n - 64, kElectronics[n - 65]);
  if (n >= 85 && n <= 104) return Numbered("Stage", n - 84, kStage[n - 85]);
  // Alarm 106 is tested before the range, so it gets its own text, with spaces instead of a
  // number.
  if (n == 106) return "Ion Error   : HV Hardware Alarm";
  // The other alarms 105..110 get only the numbered head. Example: 107 gives "Ion Error 03: ".
  if (n >= 105 && n <= 110) {
    char head[32];
    std::snprintf(head, sizeof head, "Ion Error %02d: ", n - 104);
    return head;
  }
  // Alarms 111..124 become ion errors 07..20, all "Reserved".
  if (n >= 111 && n <= 124) return Numbered("Ion", n - 104, "");
  if (n >= 125 && n <= 150) {
    char text[48];
    // Example: 125 gives "ERROR No.125: Unknown error.", with the alarm number itself and no group
    // offset.
    std::snprintf(text, sizeof text, "ERROR No.%03d: Unknown error.", n);
    return text;
  }
  // Numbers outside every range, 0 and 151 or more included, get a single space.
  return " ";
}

// The rows the PADO line replaces.
const char* PadoText(int n) {
  // Each case holds its whole line, head included, with the group-relative number matching
  // Numbered's numbering.
  switch (n) {
    case 1:
      return "Vacuum Error 01: N2 Pres. Error";
    case 3:
      return "Vacuum Error 03: Main Chamber TMP Alarm";
    case 4:
      return "Vacuum Error 04: Sub Chamber TMP Alarm";
    case 5:
      return "Vacuum Error 05: ION Chamber TMP/IP Alarm";
    case 14:
      return "Vacuum Error 14: Sub Chamber TMP Speed Error";
    case 23:
      return "Vacuum Error 23: Gas Injector Up/Down Sensor Error.";
    case 65:
      return "Electronics Error 01: Air Con. Alarm";
    case 71:
      return "Electronics Error 07: SED2 OverLoad Alarm";
    case 87:
      return "Stage Error 03: Near FIB Column!  Please Stage Down.";
    case 105:
      return "Ion Error 01: FIL circuit is in overvoltage";
    case 106:
      return "Ion Error 02: HV Hardware Alarm";
    case 110:
      return "Ion Error 06: FIL circuit is in overcurrent";
    case 111:
      return "Ion Error 07: Hardware Error";
    case 112:
      return "Ion Error 08: ACC circuit is in overcurrent";
    case 113:
      return "Ion Error 09: EXT circuit is in overcurrent";
    case 114:
      return "Ion Error 10: SUP circuit is in overcurrent";
    case 115:
      return "Ion Error 11: ACC circuit is in overvoltage";
    case 116:
      return "Ion Error 12: EXT circuit is in overvoltage";
    default:
      // A null result means the row keeps its ORVO text.
      return nullptr;
  }
}

}  // namespace

std::string DefaultAlarmText(int machineType, int n) {
  // Only machine type 2 takes the PADO rows; any other value gets the ORVO texts unchanged.
  if (machineType == 2) {
    if (const char* t = PadoText(n)) return t;
  }
  return OrvoText(n);
}

std::array<std::string, kAlarmTextCount> DefaultErrMsg(int machineType) {
  std::array<std::string, kAlarmTextCount> texts;
  // Entry n - 1 holds alarm n, so index 0 is alarm 1.
  for (int n = 1; n <= kAlarmTextCount; ++n) texts[n - 1] = DefaultAlarmText(machineType, n);
  return texts;
}

}  // namespace tarvel::refdata
