// Stage moves: targets recorded in the stage model and the blanking check before large moves.
#include <gtest/gtest.h>

#include <functional>

#include "command_test_support.h"
#include "model/orvo_stage_info.h"

namespace tarvel::link::test {
namespace {

using Cmd = std::function<base::Status(TOrvoComAna&)>;

// Every case starts from magnification code 3, monitor word -1, and X and Y at 10000 and 20000,
// set in both the fake state and the stage model; each axis gets parameter 5 set to 300000, and
// the cases treat 400000 and -5 as outside the limits.
class StageMoveTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Magnification code 3 is an 800 um field: half-width 500, so moves beyond 1000 blank.
    state.magIndex = 3;
    state.monitorWord = -1;
    state.axes[0] = 10000;
    state.axes[1] = 20000;
    for (int axis = 0; axis < 5; ++axis) link.StageInfo().SetAxisParameter(axis, 5, 300000);
    link.StageInfo().SetAxisRaw(0, 10000);
    link.StageInfo().SetAxisRaw(1, 20000);
  }
};

// Builds the expected move frame: in these cases mode 2 is an absolute target, mode 0 a positive
// offset, and mode 1 a negative offset carried as its magnitude, so -1000.5 goes out as 1000.5.
Bytes Go(std::int32_t axis, std::int32_t mode, float v) {
  return F(10, 7, 1, P().i(3).i(1).i(axis).i(mode).f(v));
}
// The blanking frame goes to unit 2, and the loop recognises it by that unit byte.
const Bytes kBlank = F(2, 20, 1, P().i(1));

TEST_F(StageMoveTest, LargeMovesBlankTheBeamFirst) {
  struct Case {
    const char* name;
    std::function<void(FakeState&)> setup;
    Cmd cmd;
    Bytes wire;
  };
  const auto none = [](FakeState&) {};
  const auto tilt = [](double t) { return [t](FakeState& s) { s.axes[3] = t; }; };
  // With a half-width of 500 the limit is 1000 and only a move strictly larger blanks: 11000 from
  // 10000 is exactly 1000 and passes, while 11001 blanks.
  const Case cases[] = {
      {"absolute move of exactly twice the half-width", none,
       [](auto& l) { return l.CmdStageGo(0, 11000.0f); }, Go(0, 2, 11000.0f)},
      {"absolute move just beyond", none, [](auto& l) { return l.CmdStageGo(0, 11001.0f); },
       Cat({kBlank, Go(0, 2, 11001.0f)})},
      {"relative move beyond", none, [](auto& l) { return l.CmdStageGoOffset(1, -1000.5f); },
       Cat({kBlank, Go(1, 1, 1000.5f)})},
      {"relative move within", none, [](auto& l) { return l.CmdStageGoOffset(1, 999.0f); },
       Go(1, 0, 999.0f)},
      {"Z is never checked", none, [](auto& l) { return l.CmdStageGo(2, 200000.0f); },
       Go(2, 2, 200000.0f)},
      // Tilt 60 degrees: (500 + 20) / cos 60 = 1040, so 2h = 2080.
      {"tilted, within", tilt(60000), [](auto& l) { return l.CmdStageGoOffset(0, 2070.0f); },
       Go(0, 0, 2070.0f)},
      {"tilted, beyond", tilt(60000), [](auto& l) { return l.CmdStageGoOffset(0, 2090.0f); },
       Cat({kBlank, Go(0, 0, 2090.0f)})},
      {"negative tilt is not corrected", tilt(-3000),
       [](auto& l) { return l.CmdStageGoOffset(0, 1001.0f); }, Cat({kBlank, Go(0, 0, 1001.0f)})},
      // Beyond 90 degrees the cosine is negative: the half-width must not turn negative (which
      // would blank every move) nor infinite; the move blanks, the safe side.
      {"tilt beyond 90 degrees blanks", tilt(120000),
       [](auto& l) { return l.CmdStageGoOffset(0, 10.0f); }, Cat({kBlank, Go(0, 0, 10.0f)})},
      {"tilt of exactly 270 degrees blanks", tilt(270000),
       [](auto& l) { return l.CmdStageGoOffset(0, 10.0f); }, Cat({kBlank, Go(0, 0, 10.0f)})},
      {"magnification index 24 skips the check", [](FakeState& s) { s.magIndex = 24; },
       [](auto& l) { return l.CmdStageGoOffset(0, 100000.0f); }, Go(0, 0, 100000.0f)},
      {"magnification index 255 skips the check", [](FakeState& s) { s.magIndex = 255; },
       [](auto& l) { return l.CmdStageGoOffset(0, 100000.0f); }, Go(0, 0, 100000.0f)},
      {"negative magnification index skips the check", [](FakeState& s) { s.magIndex = -1; },
       [](auto& l) { return l.CmdStageGoOffset(0, 100000.0f); }, Go(0, 0, 100000.0f)},
      {"highest magnification", [](FakeState& s) { s.magIndex = 23; },
       [](auto& l) { return l.CmdStageGoOffset(0, 0.6f); }, Cat({kBlank, Go(0, 0, 0.6f)})},
      {"switch flag B skips the check", [](FakeState& s) { s.flagB = true; },
       [](auto& l) { return l.CmdStageGoOffset(0, 5000.0f); }, Go(0, 0, 5000.0f)},
      {"monitor word 0 skips the check", [](FakeState& s) { s.monitorWord = 0; },
       [](auto& l) { return l.CmdStageGoOffset(0, 5000.0f); }, Go(0, 0, 5000.0f)},
      {"target outside the limits skips the check", none,
       [](auto& l) { return l.CmdStageGo(0, 400000.0f); }, Go(0, 2, 400000.0f)},
      {"XY: only Y beyond", none, [](auto& l) { return l.CmdStageGoXY(10500.0f, 25000.0f); },
       Cat({kBlank, F(10, 7, 1, P().i(5).i(2).i(0).i(2).f(10500.0f).i(1).i(2).f(25000.0f))})},
      {"XY relative: both beyond, each checked on its own", none,
       [](auto& l) { return l.CmdStageGoOffsetXY(-1500.0f, 2000.0f); },
       Cat({kBlank, kBlank, F(10, 7, 1, P().i(5).i(2).i(0).i(1).f(1500.0f).i(1).i(0).f(2000.0f))})},
  };
  // Each case starts from the baseline state with the spare flag cleared, and the flag must end as
  // 1 exactly when a blanking frame led the wire.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeState saved = state;
    c.setup(state);
    link.StageInfo().SetSpareFlag(0);
    base::Status s;
    EXPECT_EQ(SentBy([&] { return c.cmd(link); }, &s), c.wire);
    EXPECT_TRUE(s.ok()) << s.ToString();
    // Reads the unit byte of the first frame at offset 11, which is 2 only for kBlank.
    const bool blanked = c.wire.size() > 20 && c.wire[11] == 2;  // first frame is unit 2
    EXPECT_EQ(link.StageInfo().SpareFlag(), blanked ? 1 : 0);
    // Restoring the state keeps one case's setup from leaking into the next.
    state = saved;
  }
}

TEST_F(StageMoveTest, MovesRecordTheirTargets) {
  // An offset of 40 is recorded as the target but requests no move, while 51 below does request
  // one.
  ASSERT_TRUE(link.CmdStageGo(0, 10040.0f).ok());  // 40 away: no move requested
  EXPECT_FLOAT_EQ(link.StageInfo().Axis(0).target, 10040.0f);
  EXPECT_FALSE(link.StageInfo().Axis(0).moveRequested);
  ASSERT_TRUE(link.CmdStageGoOffset(0, -51.0f).ok());
  // The offset is taken from the axis position of 10000, not from the earlier target of 10040:
  // 10000 - 51 = 9949.
  EXPECT_FLOAT_EQ(link.StageInfo().Axis(0).target, 9949.0f);
  EXPECT_TRUE(link.StageInfo().Axis(0).moveRequested);
  ASSERT_TRUE(link.CmdStageGoOffsetXY(100.0f, -100.0f).ok());
  // Y moves from 20000 by -100, giving 19900.
  EXPECT_FLOAT_EQ(link.StageInfo().Axis(1).target, 19900.0f);
  // Out of the limits: recorded, but no move is requested.
  ASSERT_TRUE(link.CmdStageGo(1, -5.0f).ok());
  EXPECT_FALSE(link.StageInfo().Axis(1).moveRequested);
  // Axis 2 is not pending until its initialize command has been sent.
  EXPECT_FALSE(link.StageInfo().IsPending(2));
  ASSERT_TRUE(link.CmdStageInitialize(2).ok());
  EXPECT_TRUE(link.StageInfo().IsPending(2));
}

}  // namespace
}  // namespace tarvel::link::test
