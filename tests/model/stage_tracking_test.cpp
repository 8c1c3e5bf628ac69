// The stage model's move tracking and axis-initialisation answers, on a controlled clock.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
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
    stage.Receive({10, 1, 2}, FullReport(axes), at);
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

TEST_F(StageTrackingTest, TargetsOutsideTheLimitsOrNotNumbersAreRefused) {
  stage.SetAxisParameter(4, 4, 350000);
  stage.SetAxisParameter(4, 5, 10000);
  struct Case {
    int axis;
    double target;
    bool accepted;
  } const cases[] = {
      {4, 355000, true},
      {4, 5000, true},
      {4, 100000, false},
      {0, 300001, false},
      {0, -1, false},
      {3, -3000, true},
      {0, std::numeric_limits<double>::infinity(), false},
      {4, std::numeric_limits<double>::infinity(), false},
      {0, std::numeric_limits<double>::quiet_NaN(), false},
      {1, -1.0e300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ReportAxis(c.axis, {kAxisInitialised, 0}, t0);
    EXPECT_EQ(stage.SetTarget(c.axis, c.target), c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(stage.IsMoveDone(c.axis));
    }
    stage.CancelMove(c.axis);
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

}  // namespace
}  // namespace tarvel::model
