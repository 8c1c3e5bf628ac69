// The built-in alarm texts of both machine lines.
#include "refdata/alarm_texts.h"

#include <gtest/gtest.h>

namespace tarvel::refdata {
namespace {

TEST(AlarmTextTest, BuiltInTextsOfMachineType1) {
  EXPECT_EQ(DefaultAlarmText(1, 1), "Vacuum Error 01: Gas Pressure");
  EXPECT_EQ(DefaultAlarmText(1, 8), "Vacuum Error 08: ION  Chamber Vaccum interlock error.");
  EXPECT_EQ(DefaultAlarmText(1, 27), "Vacuum Error 27: Reserved");
  EXPECT_EQ(DefaultAlarmText(1, 32), "Vacuum Error 32: Vacuum Shutdown.");
  EXPECT_EQ(DefaultAlarmText(1, 64), "Vacuum Error 64: Reserved");
  EXPECT_EQ(DefaultAlarmText(1, 65), "Electronics Error 01: VME Unit/Cabinet Fan Alarm");
  EXPECT_EQ(DefaultAlarmText(1, 75), "Electronics Error 11: SEM Water Leak Alram");
  EXPECT_EQ(DefaultAlarmText(1, 84), "Electronics Error 20: Reserved");
  EXPECT_EQ(DefaultAlarmText(1, 85), "Stage Error 01: Stage Not Initialize");
  EXPECT_EQ(DefaultAlarmText(1, 89), "Stage Error 05: Laser Scale Alarm");
  EXPECT_EQ(DefaultAlarmText(1, 104), "Stage Error 20: Reserved");
  EXPECT_EQ(DefaultAlarmText(1, 105), "Ion Error 01: ");
  EXPECT_EQ(DefaultAlarmText(1, 106), "Ion Error   : HV Hardware Alarm");
  EXPECT_EQ(DefaultAlarmText(1, 110), "Ion Error 06: ");
  EXPECT_EQ(DefaultAlarmText(1, 111), "Ion Error 07: Reserved");
  EXPECT_EQ(DefaultAlarmText(1, 124), "Ion Error 20: Reserved");
  EXPECT_EQ(DefaultAlarmText(1, 125), "ERROR No.125: Unknown error.");
  EXPECT_EQ(DefaultAlarmText(1, 150), "ERROR No.150: Unknown error.");
  EXPECT_EQ(DefaultAlarmText(1, 0), " ");
  EXPECT_EQ(DefaultAlarmText(1, 151), " ");
  const std::string t87 = DefaultAlarmText(1, 87);
  EXPECT_EQ(t87.size(), 110u);
  EXPECT_EQ(t87.substr(0, 51), "Stage Error 03: The specimen touched the SEM column");
  EXPECT_EQ(t87.substr(51, 4), "\x81\x49\r\n");
}

// The PADO line replaces some rows and keeps every other one.
TEST(AlarmTextTest, PadoLineReplacesItsRowsOnly) {
  struct Case {
    int n;
    const char* pado;
  } cases[] = {{1, "Vacuum Error 01: N2 Pres. Error"},
               {5, "Vacuum Error 05: ION Chamber TMP/IP Alarm"},
               {87, "Stage Error 03: Near FIB Column!  Please Stage Down."},
               {106, "Ion Error 02: HV Hardware Alarm"},
               {107, "Ion Error 03: "},
               {116, "Ion Error 12: EXT circuit is in overvoltage"},
               {117, "Ion Error 13: Reserved"},
               {2, "Vacuum Error 02: RP Alarm"},
               {130, "ERROR No.130: Unknown error."},
               {0, " "},
               {151, " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(DefaultAlarmText(2, c.n), c.pado);
  }
  // Any machine type other than 2 is the ORVO line.
  EXPECT_EQ(DefaultAlarmText(0, 1), "Vacuum Error 01: Gas Pressure");
  EXPECT_EQ(DefaultAlarmText(7, 1), "Vacuum Error 01: Gas Pressure");
  const auto all = DefaultErrMsg(2);
  EXPECT_EQ(all[0], DefaultAlarmText(2, 1));
  EXPECT_EQ(all[149], DefaultAlarmText(2, 150));
}

}  // namespace
}  // namespace tarvel::refdata
