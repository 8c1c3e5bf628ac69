// The hardware error log's own rules: the line's time stamp, and on which line and folder the
// log is kept. Rotation and the alarm lines are tested through the monitor record
// (tests/shm/hardware_error_log_test.cpp, tests/shm/alarm_test.cpp).
#include "config/hardware_error_log.h"

#include <gtest/gtest.h>

#include <ctime>

#include "../support/temp_dir.h"

namespace tarvel::config {
namespace {

TEST(HardwareErrorLogFormatTest, TimeFormat) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  EXPECT_EQ(HardwareErrorLog::FormatTime(t), "24/Mar/05 14:07    ");
}

using HardwareErrorLogTest = tarvel::testing::TempDirTest;

// Only "Pado" and "PADO" mark the other line; the last folder given counts, and none given
// means the ORVO line. Without "C:\ORVO\Data" the log is never kept.
TEST_F(HardwareErrorLogTest, KeptOnTheOrvoLineWhileItsDataFolderExists) {
  std::filesystem::create_directories(dir_ / "Data");
  HardwareErrorLog log;
  EXPECT_TRUE(log.Enabled());
  const struct {
    const char* folder;
    bool kept;
  } cases[] = {{"../Data", true},      {"C:\\PADO\\Data", false}, {"/x/Pado/Data", false},
               {"/x/pado/Data", true}, {"C:\\ORVO\\Data", true},  {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    log.SetDataFolder(c.folder);
    EXPECT_EQ(log.Enabled(), c.kept);
  }
  std::filesystem::remove_all(dir_ / "Data");
  EXPECT_FALSE(log.Enabled());
}

}  // namespace
}  // namespace tarvel::config
