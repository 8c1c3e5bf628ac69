// The stage services in the headless production graph: move permission by stage type and
// axis state (alarms 85 and 87, the second FIB), the target labels, and the initialise-all
// sequence against the controller simulator.
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"

namespace tarvel::services {
namespace {

using tarvel::testing::WaitUntil;

// Each test gets a freshly built graph with init data set 1 loaded, so a test's stage type,
// second-FIB choice and axis statuses never carry over from another test.
class StageServicesTest : public tarvel::testing::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    graph_ = Build();
    // ChooseStageType and SetSecondFIB below go through this init data; an ASSERT in SetUp stops
    // the test here if loading fails.
    ASSERT_TRUE(graph_->InitData().LoadInitData(1).ok());
  }
  TStageServices& Services() { return graph_->StageServices(); }
  model::TOrvoStageInfo& Stage() { return graph_->Models().Stage; }
  bool Alarm(int n) { return graph_->Records().Monitor.GetAlarm(n).value() != 0; }
  // Only alarms 85 and 87 are reset, the two the permission check is expected to raise; without
  // this an alarm raised by one case would still read as set in the next.
  void ClearAlarms() {
    for (int n : {85, 87}) ASSERT_TRUE(graph_->Records().Monitor.ResetAlarm(n).ok());
  }

  std::unique_ptr<app::TProductionGraph> graph_;
};

TEST_F(StageServicesTest, MovePermissionFollowsTheStageTypeAndTheAxes) {
  struct Case {
    const char* name;
    int stageType;
    int initialisedAxes;  // axes 0..n-1 report initialised
    bool touched;
    bool permitted;
    int alarm;  // 0: none
  } cases[] = {
      {"all five initialised", 0, 5, false, true, 0},
      {"Z not initialised", 0, 2, false, false, 85},
      {"a stage of X and Y only", 5, 2, false, true, 0},
      {"type 7 with X and Y", 7, 2, false, true, 0},
      {"type 3 needs no initialising", 3, 0, false, true, 0},
      {"type 6 without X", 6, 0, false, false, 85},
      {"specimen contact", 0, 5, true, false, 87},
  };
  // Worked case: "Z not initialised" marks axes 0 and 1 initialised and 2 to 4 as 0, so the move
  // is refused and alarm 85 alone is raised.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAlarms();
    ASSERT_TRUE(graph_->InitData().ChooseStageType(c.stageType).ok());
    for (int a = 0; a < 5; ++a) {
      const std::int32_t status = a < c.initialisedAxes ? model::kAxisInitialised : 0;
      Stage().SetAxisStatus(a, status, 0);
    }
    // Axis 0's status is overwritten after the loop, so the contact case differs from "all five
    // initialised" only in axis 0 and expects alarm 87 instead of 85.
    if (c.touched) Stage().SetAxisStatus(0, 79, 79);
    // StageMovePermitted both answers and raises the alarm, so the alarms are read after each
    // call.
    EXPECT_EQ(Services().StageMovePermitted(), c.permitted);
    EXPECT_EQ(Alarm(85), c.alarm == 85);
    EXPECT_EQ(Alarm(87), c.alarm == 87);
  }
  // The second FIB refuses every move, and says so with no alarm.
  ClearAlarms();
  // Axis 0 still holds the contact status from the last case, so the absence of alarm 87 shows
  // that the second-FIB refusal comes before the axis checks.
  ASSERT_TRUE(graph_->InitData().SetSecondFIB(true).ok());
  EXPECT_FALSE(Services().StageMovePermitted());
  EXPECT_FALSE(Alarm(85));
  EXPECT_FALSE(Alarm(87));
}

TEST_F(StageServicesTest, TargetLabelsShowMillimetresAndDegrees) {
  // Targets come in thousandths and are shown with three decimals in a field of seven characters:
  // index 3 in degrees, indices 0 and 6 in millimetres, as 45000 gives " 45.000deg".
  Services().ShowStageTarget(3, 45000);
  EXPECT_EQ(Services().TargetLabel(3), " 45.000deg");
  Services().ShowStageTarget(0, 1234.5);
  EXPECT_EQ(Services().TargetLabel(0), "  1.234mm");
  Services().ShowStageTarget(6, -20000);
  EXPECT_EQ(Services().TargetLabel(6), "-20.000mm");
  Services().ShowStageTarget(9, 1);  // no such label: nothing changes
  EXPECT_EQ(Services().OwnerIdLabel(), "-2");
}

TEST_F(StageServicesTest, InitialiseAllInitialisesZFirstThenTheOthersAndFreesTheStage) {
  // A fast simulated stage lets all five axis initialisations end well inside the 15 s wait below.
  tarvel::testing::ControllerSim sim({"--stage-speed", "2000000"});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(graph_->Start().ok());
  tarvel::testing::PressConnectTo(*graph_, sim.port());
  ASSERT_TRUE(WaitUntil([&] { return graph_->Hub().LinkPhase() == 4; }, 10000));
  // The first step is set by the call itself, before any frame is answered.
  Services().StartInitStage();
  EXPECT_EQ(Services().InitStageStep(), 1);
  ASSERT_TRUE(WaitUntil([&] { return Services().InitStageStep() > 1; }));
  const int step = Services().InitStageStep();
  // A second start while the sequence runs must not reset it to step 1; the step only moves on.
  Services().StartInitStage();  // running: not restarted
  EXPECT_GE(Services().InitStageStep(), step);
  // Step 0 means the sequence has ended, and the stage owner id is then back to -2.
  ASSERT_TRUE(WaitUntil([&] { return Services().InitStageStep() == 0; }, 15000));
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);
  std::vector<int> initialised;
  // Only CmdStageMotion frames with sub 2 count, in the order the controller received them; the
  // expected order puts axis 2 (Z) first.
  for (const QJsonObject& f : sim.receivedFrames()) {
    const QJsonObject fields = f["fields"].toObject();
    if (f["cmd"].toString() != "CmdStageMotion" || fields["sub"].toInt() != 2) continue;
    for (const QJsonValue& a : fields["axes"].toArray()) {
      initialised.push_back(a.toObject()["axis"].toInt());
    }
  }
  EXPECT_EQ(initialised, (std::vector<int>{2, 0, 1, 3, 4}));
  // No "Time Out" line in the message list means every axis finished before its wait ran out.
  for (const std::string& line : graph_->Hub().ListMsg().Lines()) {
    EXPECT_EQ(line.find("Time Out"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tarvel::services
