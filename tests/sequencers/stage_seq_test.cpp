// The stage sequencer in the headless production graph: the field geometry read from the
// records, the Z-safe height at the axis's upper limit, a stage owned by another program at
// step 1 (the sequence waits there, sends nothing, and ends with 1141), and the end of a
// sequence when the link goes down; the moves go to the controller simulator over loopback.
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/production_graph.h"
#include "base/notification_ids.h"
#include "loopback_peer.h"
#include "sequencers/stage_seq.h"
#include "support/controller_sim.h"
#include "support/headless_graph.h"
#include "support/temp_dir.h"

namespace tarvel::sequencers {
namespace {

using tarvel::testing::WaitUntil;
namespace fs = std::filesystem;

class StageSeqTest : public tarvel::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(Data());
  }
  fs::path Data() const { return dir_ / "Data"; }
  // Z-safe offset in micrometres, F-blank on.
  void WriteInitData(double zSafeUm) {
    std::ofstream f(Data() / "ORVOInitData.INI");
    f << "[STAGE]\r\nZ_SAFETY_LIMIT=" << zSafeUm << "\r\nZ_SAFETY_FLAG=ON\r\n";
  }
  void Build() {
    graph_ = tarvel::testing::MakeHeadlessGraph(tarvel::testing::FastHubOptions(), Data().string());
    ASSERT_TRUE(graph_->Start().ok());
    ASSERT_TRUE(graph_->Hub().ReopenDataFiles(Data().string()).ok());
    QObject::connect(&graph_->Notifications(), &hub::TNotificationService::Notified,
                     [this](int id) { notified_.push_back(id); });
  }
  void Connect(QStringList simArgs = {}) {
    sim_ = std::make_unique<tarvel::testing::ControllerSim>(simArgs);
    ASSERT_TRUE(sim_->start());
    Build();
    tarvel::testing::PressConnectTo(*graph_, sim_->port());
    ASSERT_TRUE(WaitUntil([&] { return graph_->Hub().LinkPhase() == 4; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Stage().Axis(2).parameters[5] == 21500; }));
  }
  model::TOrvoStageInfo& Stage() { return graph_->Models().Stage; }
  TStageSeq& Seq() { return graph_->StageSeq(); }
  int Count(int id) const {
    return static_cast<int>(std::count(notified_.begin(), notified_.end(), id));
  }
  int Motions() {
    int n = 0;
    for (const QJsonObject& f : sim_->receivedFrames())
      n += f["cmd"].toString() == "CmdStageMotion";
    return n;
  }

  std::unique_ptr<tarvel::testing::ControllerSim> sim_;
  std::unique_ptr<app::TProductionGraph> graph_;
  std::vector<int> notified_;
};

TEST_F(StageSeqTest, TheFieldComesFromTheRecordsWithinItsTables) {
  Build();
  shm::TSharedRecords& r = graph_->Records();
  const TStageGeometry& g = Seq().Geometry();
  struct Case {
    std::int32_t magCode;  // what another program wrote into the record
    std::int32_t tilt;     // millidegrees
    int code;              // the code used
    double margin;
  } cases[] = {
      {0, 0, 0, 3000.0},      // 2400 / 2 * 10 / 8 = 1500, twice
      {23, 0, 23, 0.5},       // 0.4 / 2 * 10 / 8 = 0.25, twice
      {255, 0, 23, 0.5},      // a byte past the table reads as the last code
      {3, 60000, 3, 2080.0},  // (500 + 20) / cos 60 degrees, twice
      {3, 90000, 3, 0.0},     // no finite field: every X/Y move is large
      {3, 120000, 3, 0.0},    // beyond 90 degrees likewise, never a negative margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.magCode) + " at tilt " + std::to_string(c.tilt));
    ASSERT_TRUE(r.Monitor.SetMagCode(c.magCode).ok());
    ASSERT_TRUE(r.Stage.SetAxisPosition(3, c.tilt).ok());
    EXPECT_EQ(g.MagCode(), c.code);
    EXPECT_NEAR(g.Margin(), c.margin, 1e-6);
    EXPECT_EQ(g.OutsideMargin(0, true, c.margin + 0.01), true);
    EXPECT_EQ(g.OutsideMargin(2, true, 1e9), false) << "only X and Y have a field";
  }
}

TEST_F(StageSeqTest, TheLiftStopsAtTheUpperLimitOfZ) {
  WriteInitData(100000);  // 100 mm above the current Z: far past the 21.5 mm travel
  Connect({"--stage-speed", "2000000"});
  Seq().StartXY(0, 120000, 100000);
  ASSERT_TRUE(Seq().Running() || Seq().StepNo() == TStageSeq::kEnd);
  EXPECT_EQ(Seq().Phase(0).targets[stage::kZ], 21500.0);
  ASSERT_TRUE(WaitUntil([&] { return !Seq().Running(); }, 15000));
  EXPECT_EQ(Count(base::kNotifyStageMove), 0) << "the lift was refused as out of limits";
  EXPECT_NEAR(Stage().Axis(0).position, 100000, 10);
}

TEST_F(StageSeqTest, AStageOwnedElsewhereIsWaitedForAndNeverMoved) {
  WriteInitData(1000);
  Connect({"--stage-speed", "2000000"});
  // Another program owns the stage.
  shm::TOrvoStageData other(false);
  const auto id = other.AcquireStageOwner("other program");
  ASSERT_TRUE(id.ok());
  ASSERT_GT(*id, 0);
  const int before = Motions();
  Seq().StartXY(0, 120000, 100000);
  EXPECT_TRUE(Seq().Running());
  EXPECT_EQ(Seq().StepNo(), 1);
  for (int i = 0; i < TStageSeq::kLastCheck && Seq().Running(); ++i) Seq().Step();
  EXPECT_FALSE(Seq().Running());
  EXPECT_GT(Count(base::kNotifyStageSeqError), 100);
  EXPECT_EQ(Count(base::kNotifyStageSeqTimeOut), 1);
  // Nothing at all went out, not even the stops, and the other owner keeps the stage.
  ASSERT_TRUE(WaitUntil([&] { return sim_->receivedFrames().size() > 0; }));
  EXPECT_EQ(Motions(), before);
  EXPECT_EQ(*other.GetStageOwnerID(), *id);
  ASSERT_TRUE(other.ReleaseStageOwner(*id).ok());
}

TEST_F(StageSeqTest, AnAxisThatNeverStopsEndsTheSequenceInTime) {
  WriteInitData(1000);
  // X reports status 79 (moving among its bits) for ever: the X/Y phase can never begin.
  Connect({"--stage-speed", "2000000", "--stage-contact", "1"});
  Seq().StartXY(0, 120000, 100000);
  ASSERT_TRUE(WaitUntil([&] { return Seq().PhaseIndex() == 1 || !Seq().Running(); }));
  for (int i = 0; i < TStageSeq::kLastCheck && Seq().Running(); ++i) Seq().Step();
  EXPECT_FALSE(Seq().Running());
  EXPECT_EQ(Count(base::kNotifyStageSeqTimeOut), 1);
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);
  for (const QJsonObject& f : sim_->receivedFrames()) {
    EXPECT_NE(f["fields"].toObject()["sub"].toInt(), 5) << "X/Y moved";
  }
}

TEST_F(StageSeqTest, AnAxisLosingItsInitialisationEndsThePhaseWith1143) {
  WriteInitData(1000);
  Connect({"--stage-speed", "2000"});  // slow: the lift is still on its way
  Seq().StartXY(0, 120000, 100000);
  ASSERT_TRUE(Seq().Running());
  ASSERT_GE(Seq().StepNo(), 5) << "the lift was sent";
  // The controller reports Z without its initialised bit, as after a restart.
  Stage().SetAxisStatus(stage::kZ, 0, 0);
  Seq().Step();
  EXPECT_FALSE(Seq().Running());
  EXPECT_EQ(Count(base::kNotifyStageAlarm), 1);
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);
}

TEST_F(StageSeqTest, LinkLossEndsTheSequenceAndReleasesTheOwner) {
  WriteInitData(1000);
  Connect({"--stage-speed", "2000"});  // slow: the lift takes a while
  Seq().StartXY(0, 120000, 100000);
  ASSERT_TRUE(Seq().Running());
  ASSERT_GT(Seq().OwnerId(), 0);
  EXPECT_GT(*graph_->Records().Stage.GetStageOwnerID(), 0);
  graph_->Hub().PressDisconnect();
  ASSERT_TRUE(WaitUntil([&] { return !Seq().Running(); }));
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);
}

TEST_F(StageSeqTest, AnAbortEndsTheSequenceThroughItsLastStep) {
  WriteInitData(1000);
  Connect({"--stage-speed", "2000"});
  Seq().StartXY(1, 20000, -20000);
  ASSERT_TRUE(Seq().Running());
  Seq().StartXY(0, 1, 1);  // ignored while running
  EXPECT_TRUE(Seq().Phase(1).relative);
  Seq().Abort("test");
  EXPECT_FALSE(Seq().Running());
  EXPECT_EQ(Seq().StepNo(), TStageSeq::kEnd);
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);
}

}  // namespace
}  // namespace tarvel::sequencers
