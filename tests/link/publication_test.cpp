// The dispatcher's rules and the publication pass's conversions, alarm ranges and failed writes,
// called directly on the dispatcher of a link that is never connected (the scenario tests over
// the simulator are in publication_sim_test.cpp).
#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "base/byte_writer.h"
#include "link/dispatcher.h"
#include "peer_hold.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

TEST(DacToValueTest, EdgeCodes) {
  struct Case {
    std::int32_t code;
    int bits;
    double low, high, want;
  } cases[] = {
      {0, 13, -10, 10, -10.0},
      {4096, 13, -10, 10, 0.0},
      {8190, 13, -10, 10, 20.0 * 8190 / 8192 - 10},
      {8191, 13, -10, 10, 10.0},  // the full-scale code is exactly high
      {9000, 13, -10, 10, 10.0},
      {std::numeric_limits<std::int32_t>::max(), 13, -10, 10, 10.0},
      {-8192, 13, -10, 10, -30.0},  // below zero is not clamped: the code is taken as given
      {4095, 12, 0, 10, 10.0},      // unipolar: full scale / f
      {2047, 12, 0, 10, 10.0 * 2047 / 4095},
      {5, 0, -10, 10, -10.0},  // no bits: nothing to scale
      {5, 40, -10, 10, -10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << "/" << c.bits);
    EXPECT_DOUBLE_EQ(TDispatcher::DacToValue(c.code, c.bits, c.low, c.high), c.want);
  }
}

TEST(DacToValueTest, FlooredMachineDataSaturates) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    double v;
    std::optional<std::int32_t> want;  // nothing: not a number to publish
  } cases[] = {
      {4096.9, 4096},
      {-0.5, -1},
      {1e300, kMax},
      {-1e300, kMin},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::nan(""), std::nullopt},
      {2147483647.5, kMax},
      {-2147483648.5, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(TDispatcher::FloorToCode(c.v), c.want);
  }
}

class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&link.Notifications(), &hub::TNotificationService::Notified, [this](int id) {
      const int alarm = link.Notifications().CurrentAlarm();
      notes.push_back(id == 1150 || id == 1151 ? id * 1000 + alarm : id);
    });
  }
  test::TTestLink link;
  std::vector<int> notes;  // 1150 and 1151 carry their alarm: 1150065
};

TEST_F(PassTest, ElectronicsAlarmsFollowTheirBits) {
  link.Dispatcher().UpdateAlarmRange(0b101u | (1u << 17), 65, 82);
  EXPECT_EQ(notes, (std::vector<int>{1150065, 1150067, 1150082, 1145}));
  notes.clear();
  link.Dispatcher().UpdateAlarmRange(0b100u | (1u << 18), 65, 82);  // bit 18 is past alarm 82
  EXPECT_EQ(notes, (std::vector<int>{1151065, 1151082}));
  EXPECT_FALSE(*link.Records().Monitor.GetAlarm(83));
  EXPECT_TRUE(*link.Records().Monitor.GetAlarm(67));
}

TEST_F(PassTest, RangesOutsideTheAlarmTableAreCut) {
  // Alarm 0 is not an alarm number, and no range reaches past 150 or spans more than 32.
  link.Dispatcher().UpdateAlarmRange(~0u, 0, 200);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), 1150001);
  EXPECT_EQ(notes[notes.size() - 2], 1150032);
  EXPECT_FALSE(*link.Records().Monitor.GetAlarm(0));
  EXPECT_FALSE(*link.Records().Monitor.GetAlarm(33));
  notes.clear();
  link.Dispatcher().UpdateAlarmRange(~0u, 140, 160);
  EXPECT_EQ(notes.size(), 12u);  // 140..150 and one 1145
}

TEST_F(PassTest, MagnificationCodesOutsideTheTableAreCountedNotPublished) {
  ASSERT_TRUE(link.Records().Monitor.SetFieldValue(7.0).ok());
  for (std::int32_t code : {24, -1, std::numeric_limits<std::int32_t>::min(), 1000}) {
    EXPECT_FALSE(link.Dispatcher().ProcessMagCode(code));
  }
  EXPECT_EQ(link.Dispatcher().BadMagCodes(), 4);
  EXPECT_TRUE(notes.empty());
  EXPECT_DOUBLE_EQ(*link.Records().Monitor.GetFieldValue(), 7.0);
  EXPECT_TRUE(link.Dispatcher().ProcessMagCode(23));
  EXPECT_DOUBLE_EQ(*link.Records().Monitor.GetFieldValue(), 0.4 / 800);
  EXPECT_EQ(link.Dispatcher().MagCodeBytes().second, 23);
  EXPECT_EQ(notes, (std::vector<int>{1138}));
}

// A frame reaches its model as the unit table says: units 15 and GIS item 1 in any mode, the
// report-only units in mode 2, and no frame without payload, whatever its unit. Listeners see
// every frame.
TEST(DispatchTest, FramesReachTheirModelAsTheUnitTableSays) {
  base::ByteWriter counts;
  for (int i = 0; i < 64; ++i) counts.u16be(static_cast<std::uint16_t>(i + 1));
  base::ByteWriter integers;
  for (int i = 0; i < 32; ++i) integers.i32be(i + 7);
  struct Case {
    const char* name;
    FrameIds ids;
    std::vector<std::uint8_t> payload;
    std::function<bool(model::TUnitModels&)> reached;
  } const cases[] = {
      {"converter block, set mode",
       {15, 1, 1},
       counts.bytes(),
       [](auto& m) { return m.Adc64.Information().counts[63] == 64; }},
      {"converter block, report",
       {15, 1, 2},
       counts.bytes(),
       [](auto& m) { return m.Adc64.Information().counts[0] == 1; }},
      {"gas injection item 1, set mode",
       {26, 1, 1},
       integers.bytes(),
       [](auto& m) { return m.GIS.Information().integers[31] == 38; }},
      {"gas injection item 2 is a report only",
       {26, 2, 1},
       {0, 0, 0, 9},
       [](auto& m) { return m.GIS.Information().integers[0] == 9; }},
      {"empty ion report", {6, 10, 2}, {}, [](auto& m) { return m.Ion.TakeReportReceived(); }},
      {"empty optics report", {2, 1, 2}, {}, [](auto& m) { return m.OptFib.TakeOpticsChanged(); }},
  };
  const bool want[] = {true, true, true, false, false, false};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    test::TTestLink link;
    int heard = 0;
    link.Dispatcher().AddFrameListener([&](const ReceivedFrame&) { ++heard; });
    const ReceivedFrame frame{
        12 + static_cast<std::int32_t>(c.payload.size()), c.ids, {}, c.payload};
    link.Dispatcher().Dispatch(frame);
    EXPECT_EQ(c.reached(link.Models()), want[i]);
    EXPECT_EQ(heard, 1);
  }
}

// The scan words go to the monitor record when the scan model flags them, before the scan
// notifications (a client told the scan started reads it running).
TEST_F(PassTest, TheScanWordsArePublishedBeforeTheScanNotifications) {
  model::TScanRequest r;
  r.sizeX = r.sizeY = 16;
  r.currentCount = 42;
  ASSERT_TRUE(link.Models().Scan.StartFastScan(r));
  std::int16_t runningWhenNotified = 0;
  QObject::connect(&link.Notifications(), &hub::TNotificationService::Notified, [&](int id) {
    if (id == 1134) runningWhenNotified = *link.Records().Monitor.GetScanRunning();
  });
  // A report of the composed sequence, still running: status 1, position 5 past the count.
  base::ByteWriter w;
  w.u16be(1).u16be(1).u16be(7);  // the sequence word (word 2) is the report's scan state 2
  for (int i = 3; i < 66; ++i) w.u16be(0);
  w.i32be(9).i32be(1).i32be(0).i32be(5).i32be(0).f64be(0.0);
  const ReceivedFrame frame{12 + static_cast<std::int32_t>(w.size()), {8, 2, 2}, {}, w.bytes()};
  link.Dispatcher().Dispatch(frame);
  link.Dispatcher().PublishChanges();
  EXPECT_EQ(*link.Records().Monitor.GetScanRunning(), -1);
  EXPECT_EQ(runningWhenNotified, -1);
  EXPECT_EQ(*link.Records().Monitor.GetScanState(), 42 + 5);
  EXPECT_EQ(*link.Records().Monitor.GetScanState2(), 7);
  EXPECT_EQ(notes, (std::vector<int>{1134}));
  link.Models().Scan.StopScan();
  ASSERT_TRUE(link.Models().Scan.StartAddScan(model::TScanRequest{}) == false);  // refused
  link.Dispatcher().PublishChanges();
  EXPECT_EQ(*link.Records().Monitor.GetScanRunning(), 0);
}

// 1144 follows the acceleration reference: raised by the IOS change that brings a new one (also
// a NaN after a number), not by one that repeats it (a repeated NaN included).
TEST_F(PassTest, ANewAccelerationReferenceIsAnnouncedOnce) {
  const auto iosReport = [&](double refAccV) {
    base::ByteWriter w;
    w.i32be(1);                                               // one board
    w.i32be(3).i32be(1).i32be(0).i32be(0).i32be(0).i32be(0);  // IOS, present, board words
    w.i32be(0).i32be(5).i32be(0).i32be(0);  // five converter outputs: an IOS change
    for (int c = 0; c < 5; ++c) w.u16be(2048);
    w.i32be(3);  // magnification code
    for (int i = 0; i < 30; ++i) w.f64be(i == 2 ? refAccV : 1.0);
    for (int i = 0; i < 30; ++i) w.i32be(0);
    const ReceivedFrame f{12 + static_cast<std::int32_t>(w.size()), {23, 2, 2}, {}, w.bytes()};
    notes.clear();
    link.Dispatcher().Dispatch(f);
    link.Dispatcher().PublishChanges();
    return std::count(notes.begin(), notes.end(), 1144);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double refAccV;
    long announced;
  } rows[] = {{30.0, 1}, {30.0, 0}, {31.0, 1}, {nan, 1}, {nan, 0}, {31.0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.refAccV);
    EXPECT_EQ(iosReport(r.refAccV), r.announced);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 1137), 1);
  }
}

// A step whose record write failed (a peer held the record's mutex past the wait) runs again
// with the next pass, with no new report, until its write lands.
TEST_F(PassTest, AFailedWriteIsMadeWithTheNextPass) {
  base::ByteWriter cpd;
  cpd.f64be(1.25).f64be(-3.5).i32be(0x1A7).i32be(9);  // mode byte 0xA7, flag -1
  const ReceivedFrame cpdFrame{
      12 + static_cast<std::int32_t>(cpd.size()), {22, 1, 2}, {}, cpd.bytes()};
  std::vector<std::uint8_t> zeros(24, 0);
  ASSERT_TRUE(link.Records().Monitor.WriteBlock(shm::Named("UnitReport"), zeros).ok());
  model::TScanRequest r;
  r.currentCount = 11;
  {
    test::TPeerHold peer(link.Records().Monitor);
    ASSERT_TRUE(peer.held());
    link.Dispatcher().Dispatch(cpdFrame);
    ASSERT_TRUE(link.Models().Scan.StartFastScan(r));
    link.Dispatcher().PublishChanges();
  }
  std::array<std::uint8_t, 24> report{};
  ASSERT_TRUE(link.Records().Monitor.ReadBlock(shm::Named("UnitReport").code, 0, report).ok());
  ASSERT_EQ(report, (std::array<std::uint8_t, 24>{}));
  ASSERT_EQ(*link.Records().Monitor.GetScanRunning(), 0);

  link.Dispatcher().PublishChanges();  // no frame in between
  ASSERT_TRUE(link.Records().Monitor.ReadBlock(shm::Named("UnitReport").code, 0, report).ok());
  double a = 0, b = 0;
  std::int32_t mode = 0;
  std::int16_t flag = 0;
  std::memcpy(&a, report.data(), 8);
  std::memcpy(&b, report.data() + 8, 8);
  std::memcpy(&mode, report.data() + 16, 4);
  std::memcpy(&flag, report.data() + 20, 2);
  EXPECT_EQ(a, 1.25);
  EXPECT_EQ(b, -3.5);
  EXPECT_EQ(mode, 0xA7);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(report[22], 0);
  EXPECT_EQ(*link.Records().Monitor.GetScanRunning(), -1);
  EXPECT_EQ(*link.Records().Monitor.GetScanState(), 11);

  // Landed: the next pass writes nothing more (a peer's value stays).
  ASSERT_TRUE(link.Records().Monitor.SetScanRunning(5).ok());
  link.Dispatcher().PublishChanges();
  EXPECT_EQ(*link.Records().Monitor.GetScanRunning(), 5);
}

}  // namespace
}  // namespace tarvel::link
