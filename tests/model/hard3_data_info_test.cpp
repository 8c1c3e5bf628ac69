// The Hard3 board constants and their files in a temporary folder.
#include "model/hard3_data_info.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/decimal_comma_locale.h"
#include "support/temp_dir.h"

namespace tarvel::model {
namespace {

// Each test gets its own temporary folder dir_ from TempDirTest, so the constant files one test
// writes never meet another test's.
class Hard3DataTest : public testing::TempDirTest {};

// Constants set at three places in the table (unit 0 index 0, unit 6 index 63, unit 15 index 10)
// are written to both files and read back by a second object. Hard3Const.Txt holds each value as
// sixteen hex digits under a [UNIT0] section with CRLF line ends, and Hard3Const2.Txt holds a
// readable decimal form.
TEST_F(Hard3DataTest, ConstantsAreWrittenAndReadBack) {
  EXPECT_EQ(THard3DataInfo::EncodeConstant(1.0), "000000000000f03f");
  THard3DataInfo a;
  a.SetConstant(0, 0, 1.0);
  a.SetConstant(6, 63, -2.5e-7);
  a.SetConstant(15, 10, 123456.75);
  ASSERT_TRUE(a.WriteConstantFiles(dir_).ok());
  const std::string text = ReadAll(dir_ / "Hard3Const.Txt");
  EXPECT_EQ(text.rfind("[UNIT0]\r\nConst0=000000000000f03f\r\n", 0), 0u);
  EXPECT_NE(ReadAll(dir_ / "Hard3Const2.Txt").find("Const0=1\r\n"), std::string::npos);
  // A successful write leaves no Hard3Const.Txt.tmp beside the result.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Hard3Const.Txt.tmp"));

  THard3DataInfo b;
  // The values read back compare exactly, -2.5e-7 included, so the hex form round-trips every bit
  // of a double.
  ASSERT_TRUE(b.LoadConstants(dir_).ok());
  EXPECT_EQ(b.GetFileConstant(0, 0), 1.0);
  EXPECT_EQ(b.GetFileConstant(6, 63), -2.5e-7);
  EXPECT_EQ(b.GetFileConstant(15, 10), 123456.75);
  EXPECT_EQ(b.GetConstant(0, 0), 0.0);  // loading fills the file table only
}

// With no files in the folder, LoadConstants writes both from the constants set so far and still
// succeeds; a second object loading afterwards reads 4.0 and -1.5 from them.
TEST_F(Hard3DataTest, MissingFileIsCreatedFromTheCurrentConstants) {
  THard3DataInfo a;
  a.SetConstant(2, 3, 4.0);
  a.SetConstant(15, 63, -1.5);
  ASSERT_TRUE(a.LoadConstants(dir_).ok());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Hard3Const.Txt"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Hard3Const2.Txt"));
  // The file table is what was written: the update that walks the differences sends nothing
  // (it would otherwise send 0 for every constant the controller holds).
  EXPECT_EQ(a.GetFileConstant(2, 3), 4.0);
  // ResetCursor starts the walk of differences from the first unit and index again.
  a.ResetCursor();
  EXPECT_FALSE(a.NextDifference());
  THard3DataInfo b;
  ASSERT_TRUE(b.LoadConstants(dir_).ok());
  EXPECT_EQ(b.GetFileConstant(2, 3), 4.0);
  EXPECT_EQ(b.GetFileConstant(15, 63), -1.5);
}

// The folder does not exist, so writing fails and LoadConstants reports it. Yet the file table is
// made equal to the constants all the same, so NextDifference finds nothing to send.
TEST_F(Hard3DataTest, TheFileTableFollowsTheConstantsEvenWhenTheFilesCannotBeWritten) {
  THard3DataInfo a;
  a.SetConstant(1, 1, 2.0);
  EXPECT_FALSE(a.LoadConstants(dir_ / "missing" / "folder").ok());
  a.ResetCursor();
  EXPECT_FALSE(a.NextDifference());
}

// The comma locale is in force only inside the block, and the test is skipped where no such locale
// exists. Hard3Const2.Txt must still show 1.5 with a point, -2.5e-07 in exponent form, and no
// comma anywhere.
TEST_F(Hard3DataTest, TheReadableFileUsesAPointWhateverTheLocale) {
  THard3DataInfo a;
  a.SetConstant(0, 1, 1.5);
  a.SetConstant(0, 2, -2.5e-7);
  {
    tarvel::testing::TDecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale here";
    ASSERT_TRUE(a.WriteConstantFiles(dir_).ok());
  }
  const std::string text = ReadAll(dir_ / "Hard3Const2.Txt");
  EXPECT_NE(text.find("Const1=1.5\r\n"), std::string::npos) << text.substr(0, 80);
  EXPECT_NE(text.find("Const2=-2.5e-07\r\n"), std::string::npos) << text.substr(0, 80);
  EXPECT_EQ(text.find(','), std::string::npos);
}

TEST_F(Hard3DataTest, BadLinesLeaveTheirConstantsAndAreReported) {
  std::string text = "[UNIT0]\r\n";
  text += "Const0=000000000000f03f\r\n";        // good
  text += "  Const1 = 0000000000000040  \r\n";  // blanks around: good (2.0)
  text += "Const2\r\n";                         // no "=": unchanged, not a fault
  text += "Const3=00000000f03f\r\n";            // too short
  text += "Const4=zz0000000000f03f\r\n";        // not hex
  text += "Const5=000000000000f03f00\r\n";      // too long
  WriteAll(dir_ / "Hard3Const.Txt", text);
  THard3DataInfo d;
  // The file table holds 9.0 at indices 2 to 5 beforehand. A bad line that leaves its constant
  // alone can then be told apart from one that zeroes it.
  for (int i = 2; i <= 5; ++i) d.SetFileConstant(0, i, 9.0);
  const base::Status s = d.LoadConstants(dir_);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("line 5"), std::string::npos) << s.message();
  EXPECT_EQ(s.message().find("line 4"), std::string::npos) << s.message();
  EXPECT_EQ(d.GetFileConstant(0, 0), 1.0);
  EXPECT_EQ(d.GetFileConstant(0, 1), 2.0);
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(d.GetFileConstant(0, i), 9.0) << i;
}

TEST_F(Hard3DataTest, RangesAreChecked) {
  THard3DataInfo d;
  d.SetConstant(16, 0, 1.0);
  d.SetConstant(0, 64, 1.0);
  d.SetConstant(-1, 0, 1.0);
  EXPECT_EQ(d.GetConstant(16, 0), 0.0);
  EXPECT_EQ(d.GetConstant(0, 64), 0.0);
  EXPECT_EQ(d.GetConstant(0, -1), 0.0);
}

// NextDifference walks unit by unit, then index by index. It stops at the first place where the
// constant and the file table differ, and the cursor gives that place and the file-side value.
// Here that is (0,5) with 1.0, then (3,63) with 2.0, then (15,63) with 0.0; the NaN pair at (4,0)
// is passed over.
TEST_F(Hard3DataTest, DifferencesAreWalkedInOrder) {
  THard3DataInfo d;
  d.SetFileConstant(0, 5, 1.0);
  d.SetFileConstant(3, 63, 2.0);
  d.SetConstant(15, 63, 3.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  d.SetConstant(4, 0, nan);  // the same NaN on both sides is no difference
  d.SetFileConstant(4, 0, nan);
  d.ResetCursor();
  ASSERT_TRUE(d.NextDifference());
  EXPECT_EQ(d.CursorUnit(), 0);
  EXPECT_EQ(d.CursorIndex(), 5);
  EXPECT_EQ(d.CursorValue(), 1.0);
  // The cursor stays until the controller reports the value.
  ASSERT_TRUE(d.NextDifference());
  EXPECT_EQ(d.CursorIndex(), 5);
  // Setting the constant to the file value, as a controller report would, clears this difference,
  // and the next call moves on.
  d.SetConstant(0, 5, 1.0);
  ASSERT_TRUE(d.NextDifference());
  EXPECT_EQ(d.CursorUnit(), 3);
  EXPECT_EQ(d.CursorIndex(), 63);
  d.SetConstant(3, 63, 2.0);
  ASSERT_TRUE(d.NextDifference());
  EXPECT_EQ(d.CursorUnit(), 15);
  EXPECT_EQ(d.CursorValue(), 0.0);
  d.SetConstant(15, 63, 0.0);
  EXPECT_FALSE(d.NextDifference());
}

}  // namespace
}  // namespace tarvel::model
