/*
 * Tests TFIBSystemINI against a data folder under the TempDirTest directory dir_. Load creates
 * FIBSystem.INI with defaults when it is missing and maps its texts to table indices. It reports
 * bad numbers and failed writes in its Status. Single-key setters edit the file in place and leave
 * memory alone until the next Load. The static gauge coefficients and the raw-count-to-pressure
 * conversion are checked on their own.
 */
#include "config/fib_system_ini.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/temp_dir.h"
#include "config/profile_file.h"

namespace tarvel::config {
namespace {

class TFIBSystemINITest : public tarvel::testing::TempDirTest {
 protected:
  // Creates the named folder under dir_ if needed and returns its path, so repeated calls give the
  // same folder.
  std::filesystem::path Data(const std::string& name = "Data") {
    std::filesystem::create_directories(dir_ / name);
    return dir_ / name;
  }
};

TEST_F(TFIBSystemINITest, MissingFileIsCreatedWithDefaultsAndReadBack) {
  TFIBSystemINI ini(Data().string());
  ASSERT_TRUE(ini.Load().ok());
  ASSERT_TRUE(std::filesystem::exists(Data() / "FIBSystem.INI"));

  // Reading back through ProfileFile checks what reached the disk rather than what Load holds. The
  // "<missing>" default makes an absent key fail visibly.
  ProfileFile file(Data() / "FIBSystem.INI");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } expected[] = {
      {"SYSTEM", "TYPE", "ORVO410"},      {"SYSTEM", "V1_CLOSE", "Enable"},
      {"SYSTEM", "SCAN", "VME"},          {"SYSTEM", "INV_FRAME", "12"},
      {"OPTICS", "TYPE", "IOS"},          {"OPTICS", "MAX_BEAMSHIFT", "20"},
      {"STAGE", "TYPE", "ORVO410"},       {"STAGE", "AXIS-NO", "7"},
      {"STAGE", "AXIS-X", "Yes"},         {"STAGE", "AXIS-AP-Y", "Yes"},
      {"STAGE", "AXIS-AP2-X", "No"},      {"STAGE", "AXIS-AP2-Y", "No"},
      {"VACUUM", "TYPE", "ORVO410"},      {"VACUUM", "SUB-CHAMBER", "Exist"},
      {"VACUUM", "TRANSFER", "Auto_Rod"}, {"VACUUM", "GAUGE1", "TYPE1"},
      {"VACUUM", "GAUGE3", "TYPE2"},      {"VACUUM", "GAUGE4", "TYPE3"},
      {"VACUUM", "GAUGE5", "TYPE2"},      {"SEM Type", "UseASEM", "0"},
      {"SEM Type", "2nd FIB", "0"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(std::string(e.section) + " " + e.key);
    EXPECT_EQ(file.GetString(e.section, e.key, "<missing>"), e.value);
  }
  // Sections in the order they were written.
  const std::string text = ReadAll(Data() / "FIBSystem.INI");
  EXPECT_LT(text.find("[SYSTEM]"), text.find("[OPTICS]"));
  EXPECT_LT(text.find("[OPTICS]"), text.find("[STAGE]"));
  EXPECT_LT(text.find("[STAGE]"), text.find("[VACUUM]"));
  // Within a section, keys also keep their written order.
  EXPECT_LT(text.find("AXIS-NO"), text.find("AXIS-X"));

  // ORVO410 maps to 0, "Exist" to 1 and "Auto_Rod" to 2.
  EXPECT_EQ(ini.SystemType(), 0);
  EXPECT_EQ(ini.InvFrame(), 12);
  EXPECT_EQ(ini.MaxBeamShift(), 20);
  EXPECT_EQ(ini.AxisNo(), 7);
  // Axis 6 defaults to Yes and axis 7 to No.
  EXPECT_TRUE(ini.AxisEnabled(6));
  EXPECT_FALSE(ini.AxisEnabled(7));
  EXPECT_EQ(ini.VacuumType(), 0);
  EXPECT_EQ(ini.SubChamber(), 1);
  EXPECT_EQ(ini.Transfer(), 2);
  // Gauge indices start at 0: GaugeType(3) reads GAUGE4, whose "TYPE3" gives 2, and GaugeName(4)
  // reads GAUGE5.
  EXPECT_EQ(ini.GaugeType(3), 2);
  EXPECT_EQ(ini.GaugeName(4), "TYPE2");
  EXPECT_FALSE(ini.UseASEM());
}

// "PADO", "Pado" and "pado" inside the folder name select PADO510, while "pAdO" does not, so the
// match is not case-insensitive.
TEST_F(TFIBSystemINITest, PadoDefaultFollowsTheFolderName) {
  const struct {
    const char* folder;
    const char* type;
    int index;
  } cases[] = {{"PADO", "PADO510", 4},
               {"MyPado", "PADO510", 4},
               {"padodata", "PADO510", 4},
               {"pAdO", "ORVO410", 0},
               {"Data", "ORVO410", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each case gets its own folder, so each Load creates a fresh file.
    TFIBSystemINI ini(Data(c.folder).string());
    ASSERT_TRUE(ini.Load().ok());
    EXPECT_EQ(ini.SystemTypeName(), c.type);
    EXPECT_EQ(ini.SystemType(), c.index);
    // The chosen default is also what gets written into the new file.
    EXPECT_EQ(ProfileFile(Data(c.folder) / "FIBSystem.INI").GetString("SYSTEM", "TYPE", ""),
              c.type);
  }
}

TEST_F(TFIBSystemINITest, ValuesMapToTheirTables) {
  // Here " 15 " parses as 15, so spaces are trimmed. Unknown or odd texts map by table: PADO530
  // gives 5, PC gives 1, IOS2 gives 1, PADO_TYPE7(530) gives 7, None gives 2, none gives 0 and
  // Robot_Arm gives 3.
  WriteAll(Data() / "FIBSystem.INI",
           "[SYSTEM]\nTYPE=PADO530\nSCAN=PC\nINV_FRAME= 15 \n"
           "[OPTICS]\nTYPE=IOS2\nMAX_BEAMSHIFT=-3\n"
           "[STAGE]\nTYPE=PADO_TYPE7(530)\nAXIS-NO=5\nAXIS-X=yes\nAXIS-AP2-Y=Yes\n"
           "[VACUUM]\nTYPE=None\nSUB-CHAMBER=none\nTRANSFER=Robot_Arm\nGAUGE3=TYPE9\n"
           "GAUGE5=TYPE5\n"
           "[SEM Type]\nUseASEM=1\n2nd FIB=abc\n");
  TFIBSystemINI ini(Data().string());
  ASSERT_TRUE(ini.Load().ok());
  EXPECT_EQ(ini.SystemType(), 5);
  EXPECT_EQ(ini.ScanType(), 1);
  EXPECT_EQ(ini.InvFrame(), 15);
  EXPECT_EQ(ini.OpticsType(), 1);
  EXPECT_EQ(ini.MaxBeamShift(), -3);
  EXPECT_EQ(ini.StageType(), 7);
  EXPECT_EQ(ini.AxisNo(), 5);
  EXPECT_FALSE(ini.AxisEnabled(0));  // "yes" is not "Yes"
  EXPECT_EQ(ini.AxisText(0), "yes");
  // A key absent from an existing file falls back to its default.
  EXPECT_TRUE(ini.AxisEnabled(1));  // missing key: default Yes
  EXPECT_TRUE(ini.AxisEnabled(8));
  EXPECT_EQ(ini.VacuumType(), 2);
  EXPECT_EQ(ini.SubChamber(), 0);
  EXPECT_EQ(ini.SubChamberName(), "none");
  EXPECT_EQ(ini.Transfer(), 3);
  EXPECT_EQ(ini.GaugeType(2), 0);
  // GAUGE3=TYPE9 is not in the table, so its type is 0 while its name keeps the text; GAUGE5=TYPE5
  // gives 4.
  EXPECT_EQ(ini.GaugeName(2), "TYPE9");
  EXPECT_EQ(ini.GaugeType(4), 4);
  EXPECT_TRUE(ini.UseASEM());
  // "abc" for "2nd FIB" reads as false without making Load fail.
  EXPECT_FALSE(ini.SecondFIB());
  // The existing file is not rewritten with defaults.
  EXPECT_EQ(ProfileFile(Data() / "FIBSystem.INI").GetString("SYSTEM", "V1_CLOSE", "<none>"),
            "<none>");

  const struct {
    const char* text;
    int index;
  } systemTypes[] = {{"PADO520", 6}, {"PADO-6", 11}, {"orvo420", 0}, {"K4_FIB", 8}};
  // SetSystemType only writes TYPE, so Load must run again before SystemType changes.
  // SystemTypeName returns the text as stored, for example lowercase "orvo420", which still maps
  // to 0.
  for (const auto& c : systemTypes) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ini.SetSystemType(c.text).ok());
    ASSERT_TRUE(ini.Load().ok());
    EXPECT_EQ(ini.SystemType(), c.index);
    EXPECT_EQ(ini.SystemTypeName(), c.text);
  }
}

TEST_F(TFIBSystemINITest, OutOfRangeQueriesAreHarmless) {
  TFIBSystemINI ini(Data().string());
  ASSERT_TRUE(ini.Load().ok());
  // Axes run 0 to 8 and gauges 0 to 4. Queries outside those ranges give false, "" or 0, and the
  // setters return kOutOfRange instead of writing.
  for (int i : {-1, 9, 1000}) {
    EXPECT_FALSE(ini.AxisEnabled(i));
    EXPECT_EQ(ini.AxisText(i), "");
  }
  for (int i : {-1, 5}) {
    EXPECT_EQ(ini.GaugeName(i), "");
    EXPECT_EQ(ini.GaugeType(i), 0);
    EXPECT_EQ(ini.SetGauge(i, "TYPE1").code(), base::Status::Code::kOutOfRange);
  }
  EXPECT_EQ(ini.SetAxis(9, "Yes").code(), base::Status::Code::kOutOfRange);
}

// A number that does not parse takes its default; the keys after it still load, and the
// problem names file, section, key and text.
TEST_F(TFIBSystemINITest, BadNumberTakesItsDefaultAndIsReported) {
  // "12a" does not parse, 99999999999 is out of range and AXIS-NO is empty, so each takes its
  // default (12, 20, 7) and is named in the message.
  WriteAll(Data() / "FIBSystem.INI",
           "[SYSTEM]\nTYPE=ORVO440\nINV_FRAME=12a\n[OPTICS]\nMAX_BEAMSHIFT=99999999999\n"
           "[STAGE]\nAXIS-NO=\nAXIS-R=No\n[VACUUM]\nGAUGE2=TYPE4\n");
  TFIBSystemINI ini(Data().string());
  const base::Status s = ini.Load();
  ASSERT_FALSE(s.ok());
  for (const char* part : {"FIBSystem.INI", "[SYSTEM] INV_FRAME", "\"12a\"",
                           "[OPTICS] MAX_BEAMSHIFT", "[STAGE] AXIS-NO"}) {
    EXPECT_NE(s.message().find(part), std::string::npos) << part << " in " << s.message();
  }
  EXPECT_EQ(ini.InvFrame(), 12);
  // The text kept is the default, not the bad "12a".
  EXPECT_EQ(ini.InvFrameText(), "12");
  EXPECT_EQ(ini.MaxBeamShift(), 20);
  EXPECT_EQ(ini.AxisNo(), 7);
  // ORVO440 maps to 3, AXIS-R is axis 4 and "No" disables it, and GAUGE2=TYPE4 gives GaugeType(1)
  // = 3.
  EXPECT_EQ(ini.SystemType(), 3);
  EXPECT_FALSE(ini.AxisEnabled(4));
  EXPECT_EQ(ini.GaugeType(1), 3);
}

TEST_F(TFIBSystemINITest, SingleKeyWritesKeepTheRestOfTheFile) {
  const std::string original =
      "; installed by service\n[SYSTEM]\nTYPE=ORVO430\nCUSTOM=kept\n[Extra]\nA=1\n";
  WriteAll(Data() / "fibsystem.ini", original);  // case differs: the existing file is used
  TFIBSystemINI ini(Data().string());
  ASSERT_TRUE(ini.Load().ok());
  EXPECT_EQ(ini.SystemType(), 2);

  ASSERT_TRUE(ini.SetStageType("PADO_TYPE7(530)").ok());
  ASSERT_TRUE(ini.SetGauge3("TYPE5").ok());
  ASSERT_TRUE(ini.SetAxisAP2Y("Yes").ok());
  ASSERT_TRUE(ini.SetUseASEM(true).ok());
  EXPECT_FALSE(std::filesystem::exists(Data() / "FIBSystem.INI"));

  ProfileFile file(Data() / "fibsystem.ini");
  EXPECT_EQ(file.GetString("STAGE", "TYPE", ""), "PADO_TYPE7(530)");
  EXPECT_EQ(file.GetString("VACUUM", "GAUGE3", ""), "TYPE5");
  EXPECT_EQ(file.GetString("STAGE", "AXIS-AP2-Y", ""), "Yes");
  EXPECT_EQ(file.GetString("SEM Type", "UseASEM", ""), "1");
  EXPECT_EQ(file.GetString("SYSTEM", "CUSTOM", ""), "kept");
  EXPECT_EQ(file.GetString("Extra", "A", ""), "1");
  EXPECT_NE(ReadAll(Data() / "fibsystem.ini").find("; installed by service"), std::string::npos);
  // Memory keeps the last Load until the next one.
  EXPECT_EQ(ini.StageType(), 0);
  ASSERT_TRUE(ini.Load().ok());
  EXPECT_EQ(ini.StageType(), 7);
  // GAUGE3=TYPE5 reads back as GaugeType(2) = 4.
  EXPECT_EQ(ini.GaugeType(2), 4);
}

TEST_F(TFIBSystemINITest, FailedWritesAreReported) {
  // A data "folder" that is a plain file: nothing can be written below it, also not by root.
  const auto data = dir_ / "Data";
  WriteAll(data, "not a folder");
  TFIBSystemINI ini(data.string());
  const base::Status load = ini.Load();
  // Load returns kIOError naming the file, yet the defaults are still set in memory.
  EXPECT_EQ(load.code(), base::Status::Code::kIOError);
  EXPECT_NE(load.message().find("FIBSystem.INI"), std::string::npos);
  // Defaults are in memory all the same.
  EXPECT_EQ(ini.SystemTypeName(), "ORVO410");
  EXPECT_EQ(ini.InvFrame(), 12);
  EXPECT_EQ(ini.GaugeType(3), 2);
  // A setter that cannot write returns kIOError naming the section and key.
  const base::Status write = ini.SetScanType("PC");
  EXPECT_EQ(write.code(), base::Status::Code::kIOError);
  EXPECT_NE(write.message().find("[SYSTEM] SCAN"), std::string::npos) << write.message();
}

TEST_F(TFIBSystemINITest, AMissingDataFolderIsOneProblemNamingIt) {
  const auto data = dir_ / "Data";
  TFIBSystemINI ini(data.string());
  // The folder is never created. Load reports one "does not exist" problem for it, with no per-key
  // write failures, and leaves the path absent.
  const base::Status load = ini.Load();
  EXPECT_FALSE(load.ok());
  // One line naming the folder, not one failure per key.
  EXPECT_NE(load.message().find(data.string() + " does not exist"), std::string::npos)
      << load.message();
  EXPECT_EQ(load.message().find("cannot be written"), std::string::npos) << load.message();
  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_EQ(ini.SystemTypeName(), "ORVO410");
}

TEST_F(TFIBSystemINITest, FixedPathFollowsTheOrvoRoot) {
  // FixedPath resolves to Data/FIBSystem.INI under dir_. FixedUseASEM reads that file at each
  // call: false while it is missing, true once UseASEM=1 is written.
  EXPECT_EQ(TFIBSystemINI::FixedPath(), dir_ / "Data" / "FIBSystem.INI");
  EXPECT_FALSE(TFIBSystemINI::FixedUseASEM());
  WriteAll(dir_ / "Data" / "FIBSystem.INI", "[SEM Type]\nUseASEM=1\n");
  EXPECT_TRUE(TFIBSystemINI::FixedUseASEM());
}

// Each gauge type has its own K, A and B, and unknown types such as 5 and -1 get 1, 1, 1. Pressure
// is K × 10^(A·v + B), where v = raw × 20 / 4096 - 10 maps counts onto -10 to +10 V.
TEST(GaugeConversionTest, EachGaugeType) {
  const struct {
    int type;
    double k, a, b;
  } cases[] = {{0, 1.0, 5.0 / 3.0, -28.0 / 3.0},
               {1, 549.44, 0.516624, -10.0},
               {2, 549.44, 0.516624, -9.741688},
               {3, 1.0, 1.333, -8.333},
               {4, 400.0 / 3.0, 2.0, -11.0},
               {5, 1.0, 1.0, 1.0},
               {-1, 1.0, 1.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const GaugeCoefficients g = TFIBSystemINI::GetGaugeCoefficients(c.type);
    EXPECT_DOUBLE_EQ(g.K, c.k);
    EXPECT_DOUBLE_EQ(g.A, c.a);
    EXPECT_DOUBLE_EQ(g.B, c.b);
    // Raw 2048 gives v = 0. Raw 0 gives -10 V. The tolerance is relative, 1e-12 of the expected
    // value.
    for (int raw : {0, 1024, 2048, 4095}) {
      const double v = raw * 20.0 / 4096.0 - 10.0;
      const double want = c.k * std::pow(10.0, c.a * v + c.b);
      EXPECT_NEAR(TFIBSystemINI::GaugePressure(c.type, 1, raw), want, std::abs(want) * 1e-12);
    }
  }
  // Type 4 at v = 0 gives 400/3 × 10^-11.
  EXPECT_NEAR(TFIBSystemINI::GaugePressure(4, 0, 2048), 400.0 / 3.0 * 1e-11, 1e-22);
  const double top = std::pow(10.0, 50.0 / 3.0 - 28.0 / 3.0);  // type 1 at +10 V
  // Raw 4096 gives v = exactly +10, so the exponent is 5/3 × 10 - 28/3.
  EXPECT_NEAR(TFIBSystemINI::GaugePressure(0, 0, 4096), top, top * 1e-12);
  // Channels 0, 1 and 5 give a pressure, while -1, 6 and 100 give 0.0.
  for (int channel : {-1, 6, 100}) {
    EXPECT_EQ(TFIBSystemINI::GaugePressure(4, channel, 2048), 0.0);
  }
  EXPECT_GT(TFIBSystemINI::GaugePressure(4, 5, 2048), 0.0);
}

}  // namespace
}  // namespace tarvel::config
