// The publication pass's conversions and alarm ranges, called directly on the dispatcher of a
// link that is never connected (the scenario tests over the simulator are in
// publication_sim_test.cpp).
#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <limits>
#include <vector>

#include "base/byte_writer.h"
#include "link/dispatcher.h"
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
    std::int32_t want;
  } cases[] = {
      {4096.9, 4096},
      {-0.5, -1},
      {1e300, kMax},
      {-1e300, kMin},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
      {std::nan(""), 0},
      {2147483647.5, kMax},
      {-2147483648.5, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(TDispatcher::FloorToCode(c.v), c.want);
  }
}

class AlarmRangeTest : public ::testing::Test {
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

TEST_F(AlarmRangeTest, ElectronicsAlarmsFollowTheirBits) {
  link.Dispatcher().UpdateAlarmRange(0b101u | (1u << 17), 65, 82);
  EXPECT_EQ(notes, (std::vector<int>{1150065, 1150067, 1150082, 1145}));
  notes.clear();
  link.Dispatcher().UpdateAlarmRange(0b100u | (1u << 18), 65, 82);  // bit 18 is past alarm 82
  EXPECT_EQ(notes, (std::vector<int>{1151065, 1151082}));
  EXPECT_FALSE(*link.Records().Monitor.GetAlarm(83));
  EXPECT_TRUE(*link.Records().Monitor.GetAlarm(67));
}

TEST_F(AlarmRangeTest, RangesOutsideTheAlarmTableAreCut) {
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

TEST_F(AlarmRangeTest, MagnificationCodesOutsideTheTableAreCountedNotPublished) {
  ASSERT_TRUE(link.Records().Monitor.SetFieldValue(7.0).ok());
  for (std::int32_t code : {24, -1, std::numeric_limits<std::int32_t>::min(), 1000}) {
    EXPECT_FALSE(link.Dispatcher().ProcessMagCode(code));
  }
  EXPECT_EQ(link.Dispatcher().BadMagCodes(), 4);
  EXPECT_TRUE(notes.empty());
  EXPECT_DOUBLE_EQ(*link.Records().Monitor.GetFieldValue(), 7.0);
  EXPECT_TRUE(link.Dispatcher().ProcessMagCode(23));
  EXPECT_DOUBLE_EQ(*link.Records().Monitor.GetFieldValue(), 0.4 / 800);
  EXPECT_EQ(link.MagCodeBytes().second, 23);
  EXPECT_EQ(notes, (std::vector<int>{1138}));
}

}  // namespace
}  // namespace tarvel::link

namespace tarvel::link {
namespace {

// Power units come from the power model's report (unit 18), except on Hard3 machines, where the
// I/O boards answer every unit but 7.
TEST(PowerStatusTest, ThePowerModelAnswersUnitsTheBoardsDoNotCarry) {
  test::TTestLink link;
  base::ByteWriter w;
  for (std::int32_t v : {0, 0, 1, 0, 0, 0, 0, 1}) w.i32be(v);
  const ReceivedFrame frame{12 + static_cast<std::int32_t>(w.size()), {18, 1, 2}, {}, w.bytes()};
  link.Dispatcher().Dispatch(frame);
  EXPECT_TRUE(link.PowerStatus(2));
  EXPECT_FALSE(link.PowerStatus(3));
  EXPECT_TRUE(link.PowerStatus(7));
  link.SystemInfo().SetHardType("HARD3");
  EXPECT_TRUE(link.PowerStatus(7));   // not on the boards
  EXPECT_FALSE(link.PowerStatus(2));  // the boards, none reported
}

}  // namespace
}  // namespace tarvel::link
