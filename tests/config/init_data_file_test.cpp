// The initial-data file on its own: saving the track-ball keys and the CL type, what a read
// gives, and where the folder's Windows-style path leads. Publishing into the record is tested
// with the record (tests/shm/init_data_test.cpp).
#include "config/init_data_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/temp_dir.h"
#include "config/profile_file.h"

namespace tarvel::config {
namespace {

class InitDataFileTest : public tarvel::testing::TempDirTest {
 protected:
  std::filesystem::path Ini() const { return dir_ / "Data" / "ORVOInitData.INI"; }
  std::string Dir() const { return (dir_ / "Data").string(); }
};

TEST_F(InitDataFileTest, SavesWriteTheirKeys) {
  WriteAll(Ini(), "[TRACK-BALL-X]\r\nK=1\r\n[TRACK-BALL-Y]\r\nK=2\r\n");
  TInitDataFile file(Dir());
  const ProfileFile ini(Ini());
  ASSERT_TRUE(file.SaveTrackBall(9, 0, 1234).ok());  // K1
  EXPECT_EQ(ini.GetString("TRACK-BALL-X", "K1", ""), "0");
  EXPECT_EQ(ini.GetString("TRACK-BALL-Y", "K1", ""), "1234");
  // 7 and 8 are not used: the file is not written.
  ASSERT_TRUE(file.SaveTrackBall(7, 5, 5).ok());
  EXPECT_EQ(ini.ReadSection("TRACK-BALL-X").size(), 2u);

  const struct {
    std::int32_t v;
    const char* name;
  } types[] = {{0, "CL_TYPE_98"},      {1, "CL_TYPE_22_REV0"}, {2, "CL_TYPE_22_REV1"},
               {3, "CL_TYPE_22_REV2"}, {4, "CL_TYPE_22_REV3"}, {9, "CL_TYPE_22_REV3"},
               {-1, "CL_TYPE_22_REV3"}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.v);
    ASSERT_TRUE(file.SaveCLType(t.v).ok());
    EXPECT_EQ(ini.GetString("OPTICS", "CL_TYPE", ""), t.name);
  }
}

// Until a read has written the file there is nothing to save into: said, and no stray file is
// left in a folder that was never read.
TEST_F(InitDataFileTest, SavingWithoutTheFileIsReportedAndWritesNothing) {
  std::filesystem::create_directories(dir_ / "Data");
  TInitDataFile file(Dir());
  EXPECT_EQ(file.SaveTrackBall(0, 1, 2).code(), base::Status::Code::kUnavailable);
  EXPECT_EQ(file.SaveCLType(1).code(), base::Status::Code::kUnavailable);
  EXPECT_EQ(file.SaveTrackBall(7, 1, 2).code(), base::Status::Code::kOk);  // does nothing
  EXPECT_FALSE(std::filesystem::exists(Ini()));
  (void)file.Read();  // writes the track-ball sections back
  EXPECT_TRUE(file.SaveCLType(1).ok());
}

TEST_F(InitDataFileTest, WindowsStylePathsAreMapped) {
  WriteAll(Ini(), "[STAGE]\r\nORI_FLAT=3000\r\n[TRACK-BALL-X]\r\nK=1\r\n[TRACK-BALL-Y]\r\nK=1\r\n");
  const InitDataValues v = TInitDataFile("C:\\ORVO\\Data").Read();
  EXPECT_TRUE(v.problems.empty());
  EXPECT_NE(std::find(v.stageConstants.begin(), v.stageConstants.end(), std::pair(3, 3.0)),
            v.stageConstants.end());
}

// A write-back that cannot land is listed with the values read, which still come back.
TEST_F(InitDataFileTest, AFailedWriteBackIsListed) {
  std::filesystem::create_directories(Ini());  // a folder where the file should be
  const InitDataValues v = TInitDataFile(Dir()).Read();
  EXPECT_FALSE(v.problems.empty());
  EXPECT_EQ(v.trackBall[0][4], 205000);  // UP's default
}

}  // namespace
}  // namespace tarvel::config
