// The vacuum model's change flags in the monitor record and its five-second change window, on a
// controlled monotonic clock.
#include <gtest/gtest.h>

#include <vector>

#include "base/byte_writer.h"
#include "link/vac_record_copy.h"
#include "model/orvo_vac_info.h"

namespace tarvel::model {
namespace {

using Clock = TOrvoVacInfo::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::vector<std::uint8_t> Groups12(const std::vector<std::int16_t>& g1,
                                   const std::vector<std::int16_t>& g2, std::uint16_t s1,
                                   std::int32_t s2) {
  base::ByteWriter w;
  w.u16be(static_cast<std::uint16_t>(g1.size())).u16be(static_cast<std::uint16_t>(g2.size()));
  for (auto v : g1) w.i16be(v);
  for (auto v : g2) w.i16be(v);
  w.u16be(s1).i32be(s2);
  return w.take();
}

class VacWindowTest : public ::testing::Test {
 protected:
  std::int16_t ValveFlag(int i) const { return record.flags[1][static_cast<std::size_t>(i)]; }
  std::int16_t DeviceFlag(int i) const { return record.flags[0][static_cast<std::size_t>(i)]; }
  void Send(std::vector<std::int16_t> g1, std::vector<std::int16_t> g2, Clock::time_point at) {
    vac.ReceiveAt({9, 1, 2}, Groups12(g1, g2, 0, 0), at);
  }

  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  testing::TVacRecordCopy record;
  TOrvoVacInfo vac{record, t0 - seconds(70)};  // its first window has run out before t0
};

TEST_F(VacWindowTest, TheFirstReportMarksEveryReportedDeviceChanged) {
  Send({0, 0, 3}, {0, 1}, t0 - seconds(20));
  EXPECT_TRUE(vac.TakeStatesChanged());
  EXPECT_FALSE(vac.TakeStatesChanged());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DeviceFlag(i), -1) << i;
  EXPECT_EQ(ValveFlag(0), -1);
  EXPECT_EQ(ValveFlag(1), -1);
  EXPECT_EQ(record.states[0][2], 3);
  EXPECT_EQ(record.states[1][1], 1);
  EXPECT_EQ(DeviceFlag(3), 0);  // not reported
}

TEST_F(VacWindowTest, AValveFlagStaysRaisedUntilTheWindowRunsOut) {
  Send({0}, {1, 1}, t0 - seconds(20));
  Send({0}, {1, 1}, t0 - seconds(9));  // the window ran out: flags fall
  ASSERT_EQ(ValveFlag(1), 0);
  Send({0}, {1, 2}, t0);
  EXPECT_EQ(ValveFlag(1), -1);
  Send({0}, {1, 2}, t0 + seconds(2));
  EXPECT_EQ(ValveFlag(1), -1);
  Send({0}, {1, 2}, t0 + seconds(4));
  EXPECT_EQ(ValveFlag(1), -1);
  Send({0}, {1, 2}, t0 + milliseconds(5100));
  EXPECT_EQ(ValveFlag(1), 0);
  EXPECT_EQ(ValveFlag(0), 0);
}

TEST_F(VacWindowTest, ADeviceChangeRestartsTheWindowAValveChangeDoesNot) {
  Send({0}, {1}, t0 - seconds(20));
  Send({0}, {1}, t0 - seconds(9));
  Send({1}, {1}, t0);  // the window now ends at t0 + 5 s
  Send({1}, {2}, t0 + seconds(3));
  Send({1}, {2}, t0 + seconds(6));  // past t0 + 5 s: both fall, the valve's change included
  EXPECT_EQ(DeviceFlag(0), 0);
  EXPECT_EQ(ValveFlag(0), 0);
  Send({1}, {2}, t0 + seconds(7));
  Send({2}, {2}, t0 + seconds(8));
  Send({2}, {2}, t0 + seconds(12));  // within 5 s of the device change at t0 + 8 s
  EXPECT_EQ(DeviceFlag(0), -1);
}

TEST_F(VacWindowTest, GroupThreeFlagsLastOneReport) {
  const auto group3 = [&](std::vector<std::int16_t> s) {
    base::ByteWriter w;
    w.u16be(static_cast<std::uint16_t>(s.size()));
    for (auto v : s) w.i16be(v);
    vac.ReceiveAt({9, 5, 2}, w.take(), t0);
  };
  group3({0, 0});
  group3({0, 4});
  EXPECT_EQ(record.flags[2][0], 0);
  EXPECT_EQ(record.flags[2][1], -1);
  group3({0, 4});
  EXPECT_EQ(record.flags[2][1], 0);
  EXPECT_EQ(record.states[2][1], 4);
}

TEST_F(VacWindowTest, EmptyGroupsStillCarryTheSummaries) {
  vac.ReceiveAt({9, 1, 2}, Groups12({}, {}, 12, 0x81), t0);
  EXPECT_EQ(vac.VacInformation().summary1, 12);
  EXPECT_EQ(vac.VacInformation().summary2, 0x81);
  EXPECT_EQ(record.summary1, 12);
  EXPECT_EQ(record.summary2, 0x81);
  EXPECT_TRUE(vac.TakeSummary2Changed());
  EXPECT_FALSE(vac.TakeStatesChanged());
  vac.ReceiveAt({9, 1, 2}, Groups12({}, {}, 12, 0x81), t0);
  EXPECT_FALSE(vac.TakeSummary2Changed());
}

TEST_F(VacWindowTest, StatesNeverReportedReadAsSuch) {
  const VacInformation info = vac.VacInformation();
  EXPECT_EQ(info.states[0][115], kVacNeverReported);
  EXPECT_EQ(info.states[0][116], 0);
  EXPECT_EQ(info.states[1][72], kVacNeverReported);
  EXPECT_EQ(info.states[2][102], kVacNeverReported);
  EXPECT_EQ(info.states[2][103], 0);
  TOrvoVacInfo fresh(record, t0);
  EXPECT_EQ(fresh.WindowDeadline(), t0 + seconds(60));
}

// A report's writes land in one batch; a batch that does not land (a peer held the record past
// the mutex wait) is written again with the next report, so peers never keep a false state.
class VacLostWriteTest : public VacWindowTest {
 protected:
  void Group3(std::vector<std::int16_t> s, Clock::time_point at) {
    base::ByteWriter w;
    w.u16be(static_cast<std::uint16_t>(s.size()));
    for (auto v : s) w.i16be(v);
    vac.ReceiveAt({9, 5, 2}, w.take(), at);
  }
  void Refuse() { record.refuse = base::Status::Timeout("held by a peer"); }
  void Accept() { record.refuse = base::Status::Ok(); }
};

TEST_F(VacLostWriteTest, EachReportIsOneBatch) {
  Send({0, 1, 2}, {0, 1, 2, 3}, t0);
  EXPECT_EQ(record.batches, 1);
  Group3({1, 2, 3}, t0);
  EXPECT_EQ(record.batches, 2);
  Send({0, 1, 2}, {0, 1, 2, 3}, t0 + seconds(1));  // nothing changed, the window runs: no batch
  EXPECT_EQ(record.batches, 2);
}

TEST_F(VacLostWriteTest, ALostValveStateIsWrittenWithTheNextReport) {
  Send({0}, {1, 1}, t0 - seconds(20));
  Send({0}, {1, 1}, t0 - seconds(9));
  ASSERT_EQ(record.states[1][1], 1);
  Refuse();
  Send({0}, {1, 2}, t0);  // the valve opens; the write is lost
  EXPECT_EQ(record.states[1][1], 1);
  EXPECT_TRUE(vac.TakeStatesChanged());
  EXPECT_EQ(vac.Unpublished(), 3);  // the valve, and the falling flags of the other two slots
  Accept();
  // The next report carries no change, and its window has run out: the valve is still written,
  // as a change peers have not seen yet.
  Send({0}, {1, 2}, t0 + seconds(6));
  EXPECT_EQ(record.states[1][1], 2);
  EXPECT_EQ(ValveFlag(1), -1);
  EXPECT_EQ(vac.Unpublished(), 0);
  EXPECT_TRUE(vac.TakeStatesChanged());  // peers are told again, now that it is there
  Send({0}, {1, 2}, t0 + seconds(12));
  EXPECT_EQ(ValveFlag(1), 0);
}

TEST_F(VacLostWriteTest, LostFlagsSummariesAndGroupThreeAreRepairedByAnyLaterReport) {
  Send({0}, {0}, t0 - seconds(20));
  Group3({0, 0}, t0 - seconds(20));
  ASSERT_EQ(record.flags[0][0], -1);
  Refuse();
  // The window ran out: the device flag should fall; the summaries change; group 3 changes.
  vac.ReceiveAt({9, 1, 2}, Groups12({0}, {0}, 7, 0x10), t0 - seconds(9));
  Group3({0, 5}, t0 - seconds(9));
  EXPECT_EQ(record.flags[0][0], -1);
  EXPECT_EQ(record.summary1, 0);
  EXPECT_EQ(record.states[2][1], 0);
  Accept();
  // A group-3 report alone repairs the group-1 flag and the summaries too.
  Group3({0, 5}, t0 - seconds(8));
  EXPECT_EQ(record.flags[0][0], 0);
  EXPECT_EQ(record.summary1, 7);
  EXPECT_EQ(record.summary2, 0x10);
  EXPECT_EQ(record.states[2][1], 5);
  EXPECT_EQ(record.flags[2][1], -1);  // its change shows for one report once it lands
  EXPECT_EQ(vac.Unpublished(), 0);
  Group3({0, 5}, t0 - seconds(7));
  EXPECT_EQ(record.flags[2][1], 0);
}

TEST_F(VacLostWriteTest, WithoutARecordNothingPilesUpBeyondTheSlots) {
  Refuse();
  for (int k = 0; k < 3; ++k) {
    Send(std::vector<std::int16_t>(201, static_cast<std::int16_t>(k)),
         std::vector<std::int16_t>(201, static_cast<std::int16_t>(k)), t0 + seconds(10 * k));
    Group3(std::vector<std::int16_t>(201, static_cast<std::int16_t>(k)), t0 + seconds(10 * k));
  }
  EXPECT_EQ(vac.Unpublished(), 3 * 201);  // every slot once, however many reports were lost
  Accept();
  Group3(std::vector<std::int16_t>(201, 2), t0 + seconds(30));
  EXPECT_EQ(vac.Unpublished(), 0);
  EXPECT_EQ(record.states[0][200], 2);
  EXPECT_EQ(record.states[1][200], 2);
}

}  // namespace
}  // namespace tarvel::model
