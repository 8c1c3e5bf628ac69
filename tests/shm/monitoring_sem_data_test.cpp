// The monitoring-SEM record: layout against the section's bytes and the coefficient file.
#include "shm/monitoring_sem_data.h"

#include <fstream>

#include "test_support.h"

namespace tarvel::shm {
namespace {

using namespace test;

class MonitoringSemDataTest : public ShmTest {};

TEST_F(MonitoringSemDataTest, PublishingWritesTheListedOffsets) {
  TMonitoringSEMData rec(true, Options());
  ASSERT_TRUE(rec.IsOpen());
  ASSERT_EQ(RawBytes(kMonitoringSemRecord).size(), 600u);
  double values[23];
  for (int i = 0; i < 23; ++i) values[i] = i + 0.25;
  ASSERT_TRUE(rec.PublishMonitoringSEM(values).ok());
  ASSERT_TRUE(rec.SetFieldValueA(1.0).ok());
  ASSERT_TRUE(rec.SetFieldValueB(2.0).ok());
  const auto b = RawBytes(kMonitoringSemRecord);
  // The 23 doubles fill offsets 0 to 183, eight bytes each; value 22 sits at 176.
  for (int i = 0; i < 23; ++i) EXPECT_EQ(At<double>(b, 8 * i), i + 0.25);
  EXPECT_EQ(At<std::int32_t>(b, 184), 0);  // nothing past the 184-byte block
  EXPECT_EQ(At<double>(b, 512), 1.0);
  EXPECT_EQ(At<double>(b, 520), 2.0);
  EXPECT_EQ(*rec.GetMonitoringSEMValue(22), 22.25);
  // Coefficients start at offset 288, so coefficient 29 is at 288 + 8 * 29 = 520, the same bytes
  // SetFieldValueB just wrote.
  EXPECT_EQ(*rec.GetCoefficient(29), 2.0);
  // Coefficient 39 would start at 288 + 8 * 39 = 600, the section's end, so it is refused.
  EXPECT_FALSE(rec.GetCoefficient(39).ok());
}

TEST_F(MonitoringSemDataTest, MissingCoefficientFileLoadsTheDefaults) {
  OrvoRoot root;
  TMonitoringSEMData rec(true, Options());
  const std::int16_t word = 9;
  // A non-zero word at 272 lets the test see the load clear it.
  PokeRaw(kMonitoringSemRecord, 272, &word, 2);
  ASSERT_TRUE(rec.LoadCoefficients(root.data().string()).ok());
  const auto b = RawBytes(kMonitoringSemRecord);
  EXPECT_EQ(At<std::int16_t>(b, 272), 0);
  const double defaults[25] = {0, 0, 0, 0, 1, 3, 1, 3, 0,    1, 1,    1, 1,
                               0, 0, 1, 1, 0, 0, 0, 0, 0.46, 1, 0.46, 1};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(At<double>(b, 288 + 8 * i), defaults[i]) << i;
  // Coefficient 25 defaults to 5.0, unlike the 25 before it.
  EXPECT_EQ(At<double>(b, 288 + 8 * 25), 5.0);
  // Indices 26 to 30 cover offsets 496 to 535, which include the field-value slots at 512 and 520,
  // so loading defaults zeroes those too.
  for (int i = 26; i <= 30; ++i) EXPECT_EQ(At<double>(b, 288 + 8 * i), 0.0);
  EXPECT_FALSE(std::filesystem::exists(root.data() / "MonitoringSEMData.INI"));  // never written
}

// A data folder that is not there (a mistyped CurDir) is an input/output failure and leaves the
// calibration in the record as it was.
TEST_F(MonitoringSemDataTest, AMissingDataFolderChangesNothing) {
  OrvoRoot root;
  TMonitoringSEMData rec(true, Options());
  const double calibrated = 2.75;
  const std::int16_t word = 9;
  // Coefficient 4 (offset 320) defaults to 1, so 2.75 shows whether a failed load overwrote it.
  PokeRaw(kMonitoringSemRecord, 288 + 8 * 4, &calibrated, 8);
  PokeRaw(kMonitoringSemRecord, 272, &word, 2);
  const base::Status st = rec.LoadCoefficients((root.data() / "NoSuchFolder").string());
  EXPECT_EQ(st.code(), base::Status::Code::kIOError);
  EXPECT_NE(st.message().find("NoSuchFolder"), std::string::npos) << st.message();
  const auto b = RawBytes(kMonitoringSemRecord);
  EXPECT_EQ(At<double>(b, 288 + 8 * 4), calibrated);
  EXPECT_EQ(At<std::int16_t>(b, 272), 9);
}

TEST_F(MonitoringSemDataTest, CoefficientsFromTheFile) {
  OrvoRoot root;
  {
    std::ofstream f(root.data() / "monitoringsemdata.ini");  // found whatever its case
    // VA1SX is coefficient 0 at 288 and A2TYk is coefficient 24 at 480; -2e3 checks that exponent
    // notation is read.
    f << "[Coefficient]\r\nVA1SX=1.5\r\nA2TYk=-2e3\r\nDVXk=abc\r\n";
  }
  std::vector<std::string> log;
  TMonitoringSEMData rec(true, Options(&log));
  const base::Status st = rec.LoadCoefficients(root.data().string());
  EXPECT_EQ(st.code(), base::Status::Code::kInvalidArgument);  // DVXk is reported...
  EXPECT_NE(st.message().find("DVXk"), std::string::npos);
  const auto b = RawBytes(kMonitoringSemRecord);
  EXPECT_EQ(At<double>(b, 288), 1.5);
  EXPECT_EQ(At<double>(b, 288 + 8 * 24), -2000.0);
  // DVXk is coefficient 9, whose default is 1.
  EXPECT_EQ(At<double>(b, 288 + 8 * 9), 1.0);  // ...and takes its default
}

}  // namespace
}  // namespace tarvel::shm
