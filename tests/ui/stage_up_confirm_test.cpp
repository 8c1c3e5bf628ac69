// The Z-up confirmation: the dialog on its own (its text, O.K., Cancel, Escape, a window
// manager's close, an upward move too small to ask) and answering the stage sequencer of a
// headless graph that moves the controller simulator's stage.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "link/loopback_peer.h"
#include "sequencers/stage_seq.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "ui/form_stage_up_confirm.h"

namespace tarvel::ui {
namespace {

using A = sequencers::TStageUpConfirm::TAnswer;
using tarvel::testing::WaitUntil;

TEST(StageUpConfirm, AsksOnlyForUpwardMovesAndTakesEachAnswer) {
  TForm_StageUpConfirm d;
  EXPECT_EQ(d.windowTitle(), "Confirmation");
  EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(d.Message()->text(), "Stage Up to OK ?");

  d.Ask(1000.5, 1000.0);  // half a micrometre: nothing to ask
  EXPECT_EQ(d.Answer(), A::kOk);
  EXPECT_FALSE(d.isVisible());

  d.Ask(12500.0, 10000.0);
  EXPECT_EQ(d.Answer(), A::kNone);
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.isModal());
  EXPECT_EQ(d.Message()->text(), "Stage move up to 12.500 (+2.500) mm\n     Continue OK ?");
  QTest::mouseClick(d.OkButton(), Qt::LeftButton);
  EXPECT_EQ(d.Answer(), A::kOk);
  EXPECT_FALSE(d.isVisible());

  d.Ask(12500.0, 10000.0);
  QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(d.Answer(), A::kCancel);

  d.Ask(12500.0, 10000.0);
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_EQ(d.Answer(), A::kOk) << "Escape acts as O.K.";

  d.Ask(12500.0, 10000.0);
  d.close();  // as a window manager's close
  EXPECT_EQ(d.Answer(), A::kCancel);

  d.Ask(12500.0, 10000.0);
  d.Withdraw();  // the sequence ended meanwhile
  EXPECT_FALSE(d.isVisible());
}

class StageConfirmGraphTest : public tarvel::testing::GraphTest {
 protected:
  void Connect() {
    std::ofstream(DataDir() / "ORVOInitData.INI")
        << "[STAGE]\r\nZ_SAFETY_LIMIT=1000\r\nZ_SAFETY_FLAG=ON\r\n";
    sim_ =
        std::make_unique<tarvel::testing::ControllerSim>(QStringList{"--stage-speed", "2000000"});
    ASSERT_TRUE(sim_->start());
    graph_ = Build();
    ASSERT_TRUE(graph_->Start().ok());
    ASSERT_TRUE(graph_->Hub().ReopenDataFiles(DataDir().string()).ok());
    graph_->StageSeq().SetConfirm(dialog_);
    graph_->StageSeq().SetZUpConfirmGoAll(true);
    tarvel::testing::PressConnectTo(*graph_, sim_->port());
    ASSERT_TRUE(WaitUntil([&] { return graph_->Hub().LinkPhase() == 4; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Stage().Axis(2).parameters[5] == 21500; }));
  }
  void TearDown() override {
    graph_.reset();  // before the dialog it asks through
    GraphTest::TearDown();
  }
  model::TOrvoStageInfo& Stage() { return graph_->Models().Stage; }

  TForm_StageUpConfirm dialog_;
  std::unique_ptr<tarvel::testing::ControllerSim> sim_;
  std::unique_ptr<app::TProductionGraph> graph_;
};

TEST_F(StageConfirmGraphTest, OkLetsZRiseAndCancelEndsTheSequenceWithoutIt) {
  Connect();
  sequencers::TStageSeq& seq = graph_->StageSeq();
  // Kind 4 with the F-blank flag: lift, move X/Y, then ask before Z rises to 20000.
  seq.StartAll(4, 0, 0, 20000, 60000, 50000);
  ASSERT_TRUE(WaitUntil([&] { return dialog_.isVisible(); }, 10000));
  EXPECT_NEAR(Stage().Axis(0).position, 50000, 10) << "X/Y moved before the question";
  EXPECT_LT(Stage().Axis(2).position, 20000);
  QTest::mouseClick(dialog_.OkButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !seq.Running(); }, 10000));
  EXPECT_NEAR(Stage().Axis(2).position, 20000, 10);
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);

  // The same with Cancel: from Z 20000 the lift reaches 21000 and 21400 needs the question.
  seq.StartAll(4, 0, 0, 21400, 30000, 40000);
  ASSERT_TRUE(WaitUntil([&] { return dialog_.isVisible(); }, 10000));
  const double lifted = Stage().Axis(2).position;
  EXPECT_NEAR(lifted, 21000, 10);
  dialog_.close();  // a window manager's close counts as Cancel
  ASSERT_TRUE(WaitUntil([&] { return !seq.Running(); }, 10000));
  EXPECT_NEAR(Stage().Axis(2).position, lifted, 10);
  EXPECT_NEAR(Stage().Axis(0).position, 40000, 10) << "X/Y stay where they went";
  EXPECT_EQ(*graph_->Records().Stage.GetStageOwnerID(), -2);
}

}  // namespace
}  // namespace tarvel::ui
