// Rotation of the hardware error log: at creation of the monitor record, and when an append
// reaches the threshold.
#include "config/hardware_error_log.h"

#include <algorithm>
#include <fstream>

#include "refdata/alarm_texts.h"
#include "shm/monit_data.h"
#include "test_support.h"

namespace tarvel::shm {
namespace {

using namespace test;

void WriteBytes(const std::filesystem::path& p, std::uintmax_t n, char fill = 'x') {
  std::ofstream f(p, std::ios::binary);
  const std::string chunk(4096, fill);
  while (n > 0) {
    const auto k = std::min<std::uintmax_t>(n, chunk.size());
    f.write(chunk.data(), static_cast<std::streamsize>(k));
    n -= k;
  }
}

class HardwareErrorLogTest : public ShmTest {
 protected:
  OrvoRoot root_;
  std::filesystem::path Log() const { return root_.data() / "OrvoHardwareError.Log"; }
  std::filesystem::path Backup() const { return root_.data() / "BackOrvoHardwareError.Log"; }
};

TEST_F(HardwareErrorLogTest, CreationRotatesALogAtTheThreshold) {
  WriteBytes(Log(), 1048704);
  WriteBytes(Backup(), 10, 'o');
  TOrvoMonitData rec(true, Options());
  EXPECT_FALSE(std::filesystem::exists(Log()));
  EXPECT_EQ(std::filesystem::file_size(Backup()), 1048704u);
}

TEST_F(HardwareErrorLogTest, CreationKeepsALogJustBelowTheThreshold) {
  WriteBytes(Log(), 1048703);
  TOrvoMonitData rec(true, Options());
  EXPECT_EQ(std::filesystem::file_size(Log()), 1048703u);
  EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(HardwareErrorLogTest, ASlaveDoesNotRotate) {
  TOrvoMonitData master(true, Options());
  WriteBytes(Log(), 1048704);
  TOrvoMonitData slave(false, Options());
  EXPECT_TRUE(std::filesystem::exists(Log()));
}

TEST_F(HardwareErrorLogTest, AnAppendThatReachesTheThresholdRotates) {
  TOrvoMonitData rec(true, Options());
  rec.SetAlarmTextSource([](int n) { return refdata::DefaultAlarmText(1, n); });
  WriteBytes(Log(), 1048704 - 10);
  ASSERT_TRUE(*rec.SetAlarm(2));  // the line is longer than 10 bytes
  EXPECT_FALSE(std::filesystem::exists(Log()));
  ASSERT_TRUE(std::filesystem::exists(Backup()));
  const auto size = std::filesystem::file_size(Backup());
  EXPECT_GT(size, 1048704u);
  std::ifstream in(Backup(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(text.size() - 27),
            "Vacuum Error 02: RP Alarm\r\n");  // the new line went in first
  // The next alarm starts a fresh log.
  ASSERT_FALSE(*rec.SetAlarm(2));
  EXPECT_LT(std::filesystem::file_size(Log()), 100u);
}

// Specimen contact is raised again on every stage report (ten a second while it lasts) and each
// raise appends a line; rotation keeps the log and its backup within twice the threshold plus a
// line each, whatever the number of lines. A small threshold stands in for a day of reports.
TEST_F(HardwareErrorLogTest, RepeatingAlarmsStayWithinTwiceTheThreshold) {
  TOrvoMonitData rec(true, Options());
  rec.SetAlarmTextSource([](int n) { return refdata::DefaultAlarmText(1, n); });
  constexpr std::uintmax_t kLimit = 4096;
  rec.HardwareLog().SetRotateBytes(kLimit);
  std::uintmax_t longest = 0;
  std::uintmax_t written = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::uintmax_t before =
        std::filesystem::exists(Log()) ? std::filesystem::file_size(Log()) : 0;
    ASSERT_TRUE(rec.SetAlarm(87).ok());
    const std::uintmax_t after =
        std::filesystem::exists(Log()) ? std::filesystem::file_size(Log()) : 0;
    if (after > before) {
      longest = std::max(longest, after - before);
      written += after - before;
    }
    EXPECT_LT(after, kLimit);
    if (std::filesystem::exists(Backup())) {
      EXPECT_LE(std::filesystem::file_size(Backup()), kLimit + longest + 200);
    }
  }
  EXPECT_GT(written, 4 * kLimit) << "the log rotated too seldom to tell";
  // The production threshold bounds a day of reports at 100 ms the same way: 864000 lines of
  // this length would be about a hundred times the threshold.
  EXPECT_GT(864000 * longest, 50 * config::HardwareErrorLog::kRotateBytes);
}

}  // namespace
}  // namespace tarvel::shm
