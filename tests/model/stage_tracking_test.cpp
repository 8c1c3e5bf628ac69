// The stage model's move tracking and axis-initialisation answers, on a controlled clock.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <optional>
#include <vector>

#include "base/byte_writer.h"
#include "model/orvo_stage_info.h"

namespace tarvel::model {
namespace {

using Clock = TOrvoStageInfo::Clock;
using std::chrono::milliseconds;

struct AxisReport {
  std::int32_t status = kAxisInitialised;
  std::int32_t position = 0;
};

// A full report of `axes`, each with its status and position (the raw word its real).
std::vector<std::uint8_t> FullReport(const std::vector<AxisReport>& axes) {
  base::ByteWriter w;
  w.i32be(static_cast<std::int32_t>(axes.size())).i32be(0).i32be(0).i32be(0).i32be(0);
  for (const AxisReport& a : axes) {
    w.i32be(a.status).i32be(0).i32be(0).i32be(a.position);
    w.u32be(std::bit_cast<std::uint32_t>(static_cast<float>(a.position)));
  }
  return w.take();
}

class StageTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.SetDefaults(0); }
  void Report(const std::vector<AxisReport>& axes, Clock::time_point at) {
    stage.ReceiveAt({10, 1, 2}, FullReport(axes), at);
  }
  // Axis `axis` at `position`, the others still at 0.
  void ReportAxis(int axis, AxisReport a, Clock::time_point at) {
    std::vector<AxisReport> axes(5);
    axes[static_cast<std::size_t>(axis)] = a;
    Report(axes, at);
  }

  TOrvoStageInfo stage;
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(StageTrackingTest, AMoveIsRequestedOnlyBeyondFiftyUnits) {
  EXPECT_TRUE(stage.SetTarget(0, 50));
  EXPECT_TRUE(stage.IsMoveDone(0));
  EXPECT_TRUE(stage.SetTarget(0, 51));
  EXPECT_FALSE(stage.IsMoveDone(0));
}

TEST_F(StageTrackingTest, AMoveEndsWhenTheStoppedAxisIsWithinTenUnits) {
  ASSERT_TRUE(stage.SetTarget(1, 5000));
  ReportAxis(1, {kAxisInitialised | kAxisMoving, 2000}, t0);
  EXPECT_FALSE(stage.IsMoveDone(1));
  // Stopped 20 short: the model keeps the axis moving.
  ReportAxis(1, {kAxisInitialised, 4980}, t0 + milliseconds(500));
  EXPECT_FALSE(stage.IsMoveDone(1));
  EXPECT_EQ(stage.Axis(1).status & kAxisMoving, kAxisMoving);
  EXPECT_FALSE(stage.IsMoving(1));  // what the controller said
  ReportAxis(1, {kAxisInitialised, 4991}, t0 + milliseconds(900));
  EXPECT_TRUE(stage.IsMoveDone(1));
  EXPECT_EQ(stage.Axis(1).position, 4991);
}

TEST_F(StageTrackingTest, AMoveThatNeverArrivesIsGivenUpTenSecondsAfterItsFirstReport) {
  ASSERT_TRUE(stage.SetTarget(2, 15000));
  ReportAxis(2, {kAxisInitialised | kAxisMoving, 11000}, t0);
  ReportAxis(2, {kAxisInitialised, 14900}, t0 + milliseconds(9999));
  EXPECT_FALSE(stage.IsMoveDone(2));
  ReportAxis(2, {kAxisInitialised, 14900}, t0 + milliseconds(10000));
  EXPECT_TRUE(stage.IsMoveDone(2));
}

TEST_F(StageTrackingTest, RotationWrapsAndFinishesAcrossZero) {
  ASSERT_TRUE(stage.SetTarget(4, 360100));
  EXPECT_FLOAT_EQ(stage.Axis(4).target, 100.0f);
  // A target that a subtraction loop would never reduce is reduced at once.
  EXPECT_TRUE(stage.SetTarget(4, 1.0e300));
  EXPECT_LT(stage.Axis(4).target, 360000.0f);

  stage.SetAxisParameter(4, 4, 350000);  // a range across 0
  stage.SetAxisParameter(4, 5, 10000);
  ReportAxis(4, {kAxisInitialised, 359000}, t0);
  ASSERT_TRUE(stage.SetTarget(4, 0));
  ReportAxis(4, {kAxisInitialised, 359995}, t0 + milliseconds(100));
  EXPECT_TRUE(stage.IsMoveDone(4));
}

// SetTarget over the limits of the default stage, with R's range set across 0: whether the target
// is taken, whether a move is requested (more than 50 units from where the axis stands) and the
// target stored (R reduced below 360000, the stored value kept for a refused number).
TEST_F(StageTrackingTest, TargetsAreCheckedAgainstTheLimits) {
  stage.SetAxisParameter(4, 4, 350000);
  stage.SetAxisParameter(4, 5, 10000);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int axis;
    float position;  // where the axis stands
    double target;
    bool accepted;
    bool requested;
    std::optional<float> stored;  // nothing: not checked
  } const cases[] = {
      {0, 1000, 1050, true, false, 1050},
      {0, 1000, 1051, true, true, 1051},
      {0, 1000, 300001, false, false, 300001},
      {0, 0, -1, false, false, -1},
      {3, 0, -3000, true, true, -3000},
      {4, 0, 360100, true, true, 100},
      {4, 0, 355000, true, true, 355000},
      {4, 0, 5000, true, true, 5000},
      {4, 0, 100000, false, false, 100000},
      {4, 0, 1e12, false, false, 280000},
      {10, 0, 5, false, false, std::nullopt},  // no such axis
      {0, 0, inf, false, false, std::nullopt},
      {4, 0, inf, false, false, std::nullopt},
      {0, 0, std::numeric_limits<double>::quiet_NaN(), false, false, std::nullopt},
      {1, 0, -1.0e300, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "axis " << c.axis << " target " << c.target);
    stage.SetAxisRaw(c.axis, c.position);
    stage.CancelMove(c.axis);
    EXPECT_EQ(stage.SetTarget(c.axis, c.target), c.accepted);
    EXPECT_EQ(stage.Axis(c.axis).moveRequested, c.requested);
    EXPECT_EQ(stage.IsMoveDone(c.axis), !c.requested);
    if (c.stored) {
      EXPECT_FLOAT_EQ(stage.Axis(c.axis).target, *c.stored);
    }
  }
  EXPECT_TRUE(stage.CheckLimit(4, 5000));
  EXPECT_FALSE(stage.CheckLimit(0, -1));
}

// Commands name an axis as 0x80 + n; the queries and setters that take such a number answer for
// axis n. Other operations, and numbers that stay outside 0..9, change nothing.
TEST_F(StageTrackingTest, FlaggedAxisNumbersNameTheirAxis) {
  struct Case {
    int axis;
    int named;  // -1: none
  } const cases[] = {{0x80 + 3, 3}, {0x80, 0}, {0x80 + 9, 9}, {2, 2}, {0x80 + 10, -1}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    TOrvoStageInfo m;
    m.SetAxisParameter(c.axis, 4, -1234);
    m.SetSpeedEntry(c.axis, 3, 5, 77);
    m.MarkCommandSent(c.named < 0 ? 0 : c.named, t0);
    EXPECT_EQ(m.IsPending(c.axis), c.named >= 0);
    EXPECT_EQ(m.GetLowerLimit(c.axis), c.named >= 0 ? -1234.0 : 0.0);
    for (int a = 0; a < kStageAxes; ++a) {
      const bool named = a == c.named;
      EXPECT_EQ(m.Axis(a).parameters[4], named ? -1234 : 0) << a;
      EXPECT_EQ(m.Axis(a).speeds[3][5], named ? 77 : 0) << a;
    }
  }
}

TEST_F(StageTrackingTest, OnlyTheFirstFiveAxesMustBeInitialised) {
  Report({{0}, {0}, {0}, {0}, {0}}, t0);
  EXPECT_FALSE(stage.AllAxesInitialised(false, t0));
  EXPECT_TRUE(stage.AllAxesInitialised(true, t0));  // "2nd FIB" installations
  EXPECT_TRUE(stage.IsAxisInitialised(0, true, t0));

  Report({{}, {}, {}, {}, {}, {0}}, t0);
  EXPECT_TRUE(stage.AllAxesInitialised(false, t0));
  // A command pending on an axis holds it back until acknowledged or its deadline passes.
  stage.MarkCommandSent(3, t0);
  EXPECT_FALSE(stage.AllAxesInitialised(false, t0 + milliseconds(4999)));
  EXPECT_TRUE(stage.AllAxesInitialised(false, t0 + milliseconds(5000)));
  stage.MarkCommandSent(3, t0);
  EXPECT_FALSE(stage.IsAxisInitialised(3, false, t0));
  Report({{}, {}, {}, {kAxisInitialised | kAxisAcknowledged}, {}}, t0 + milliseconds(1));
  EXPECT_TRUE(stage.IsAxisInitialised(3, false, t0 + milliseconds(2)));
}

TEST_F(StageTrackingTest, EveryFullReportCountsAsAChange) {
  EXPECT_FALSE(stage.TakeChanged());
  std::vector<AxisReport> six(6);
  Report(six, t0);
  EXPECT_TRUE(stage.TakeChanged());
  six[5].position = 1234;  // an aperture axis only
  Report(six, t0);
  EXPECT_TRUE(stage.TakeChanged());
  EXPECT_EQ(stage.Axis(5).position, 1234);
}

TEST(StageDefaults, TheLargeStageHasItsOwnLimits) {
  TOrvoStageInfo small, large;
  small.SetDefaults(0);
  large.SetDefaults(7);
  EXPECT_EQ(small.Axis(2).parameters[5], 21500);
  EXPECT_EQ(large.Axis(2).parameters[5], 55000);
  EXPECT_EQ(small.Axis(3).parameters[4], -3000);
  EXPECT_EQ(large.Axis(1).parameters[3], 1128000);
  EXPECT_EQ(large.Axis(6).parameters[3], 300000);
  EXPECT_EQ(large.Axis(0).parameters[1], 8);
  EXPECT_EQ(large.Axis(0).parameters[12], 1);
  EXPECT_EQ(large.Axis(7).parameters[5], 0);  // spare axes are left alone
  EXPECT_TRUE(large.AllAxesInitialised(false));
}

// The report counter runs to 9 999 999 and starts again at 0; only a report that holds its
// axis count is counted.
TEST(StageReportCounter, WrapsAfterItsLastValue) {
  TOrvoStageInfo stage;
  const std::vector<std::uint8_t> noAxes = {0, 0, 0, 0};
  const Clock::time_point t = Clock::time_point{} + std::chrono::hours(1);
  stage.ReceiveAt({10, 1, 2}, std::vector<std::uint8_t>{0, 0, 0}, t);
  EXPECT_EQ(stage.ReportCounter(), 0);
  for (std::int32_t i = 0; i < TOrvoStageInfo::kMaxReportCount; ++i) {
    stage.ReceiveAt({10, 1, 2}, noAxes, t);
  }
  EXPECT_EQ(stage.ReportCounter(), 9999999);
  stage.ReceiveAt({10, 1, 2}, noAxes, t);
  EXPECT_EQ(stage.ReportCounter(), 0);
  stage.ReceiveAt({10, 1, 2}, noAxes, t);
  EXPECT_EQ(stage.ReportCounter(), 1);
}

}  // namespace
}  // namespace tarvel::model
