// The Hard3 and Hard2 models filled by the controller simulator's reports over loopback.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "link/orvo_com_ana.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

using testing::WaitUntil;

class Hard3SimTest : public ::testing::Test {
 protected:
  void Start() {
    sim = std::make_unique<tarvel::testing::ControllerSim>(QStringList{"--hard-type", "HARD3"});
    ASSERT_TRUE(sim->start());
    link.IPAddr = "127.0.0.1";
    link.Port = std::to_string(sim->port());
    link.Connect();
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));
    ASSERT_TRUE(link.CmdSysInfoRequest().ok());
    ASSERT_TRUE(WaitUntil([&] { return link.SysInformation().SysHardType == "HARD3"; }));
  }
  // Requests the board reports and waits until `done` holds.
  bool Refresh(const std::function<bool()>& done) {
    return link.Commands().CmdHard3Request().ok() && WaitUntil(done);
  }
  model::TOrvoHard3Info& Hard3() { return link.Models().Hard3; }

  std::unique_ptr<tarvel::testing::ControllerSim> sim;
  test::TTestLink link;
};

TEST_F(Hard3SimTest, BoardReportsFillTheModelAndAnswerPowerStatus) {
  Start();
  // The request is answered by two reports, presence (item 1) and the boards (item 2): wait for
  // both, or the board values may not be there yet.
  const auto before = link.FramesReceived();
  ASSERT_TRUE(Refresh([&] { return link.FramesReceived() >= before + 2; }));
  for (int b : {0, 1, 3, 7, 10, 11}) EXPECT_TRUE(Hard3().IsBoardPresent(b)) << b;
  EXPECT_FALSE(Hard3().IsBoardPresent(6));
  EXPECT_DOUBLE_EQ(Hard3().RefAccV(), 30.0);
  EXPECT_DOUBLE_EQ(Hard3().GetAIValue(1 * 256 + 11), 0.0);  // 2048 counts: 0 V
  EXPECT_EQ(Hard3().AlarmWord(), 0u);
  EXPECT_EQ(Hard3().PowerFlagWord(), -1);
  EXPECT_TRUE(link.PowerStatus(8));
  EXPECT_TRUE(link.PowerStatus(1));  // deflector power on
  EXPECT_FALSE(link.PowerStatus(2));

  // An interlock input of the POWER board reaches the alarm word with the next report.
  ASSERT_TRUE(sim->command("set hard3.di 0 0 0x0006"));
  ASSERT_TRUE(Refresh([&] { return Hard3().AlarmWord() != 0; }));
  EXPECT_EQ(Hard3().AlarmWord(), 1u << 1);
  // Column power off on the POWER board: every IOS power unit reads off.
  ASSERT_TRUE(sim->command("set hard3.di 0 1 0x0002"));
  ASSERT_TRUE(Refresh([&] { return !link.PowerStatus(1); }));
}

TEST_F(Hard3SimTest, WritesAndSettableBitsAreReflectedInTheNextReport) {
  Start();
  ASSERT_TRUE(link.Commands().CmdHard3SetDac(3 * 256 + 5, 4000).ok());
  ASSERT_TRUE(link.Commands().CmdHard3Bits(THard3BitOp::kSet, 3 * 256 + 4, 0x0240).ok());
  ASSERT_TRUE(sim->command("set hard3.ios-lock 1"));
  ASSERT_TRUE(sim->command("set hard3.scan-link 1"));
  // The writes are reported back at once; the settings come with the requested report.
  ASSERT_TRUE(Refresh([&] { return Hard3().IosLockWord() == -1; }));
  EXPECT_EQ(Hard3().GetDac(3 * 256 + 5), 4000);
  EXPECT_EQ(Hard3().GetDO(3 * 256 + 4), 0x0240);
  EXPECT_TRUE(link.PowerStatus(3));
  EXPECT_TRUE(link.PowerStatus(6));
  EXPECT_EQ(Hard3().IosLockWord(), -1);
  EXPECT_EQ(Hard3().ScanLinkWord(), -1);
  EXPECT_DOUBLE_EQ(Hard3().Board(3).a2[5], 4000 * 10.0 / 4096);

  // IOS2 instead of IOS: the tail selects it and the scan link follows it.
  ASSERT_TRUE(sim->command("set hard3.ios2 1"));
  ASSERT_TRUE(Refresh([&] { return Hard3().Ios2Selector() == 2; }));
  EXPECT_TRUE(Hard3().IsBoardPresent(6));
  EXPECT_EQ(Hard3().ScanLinkWord(), -1);
}

TEST_F(Hard3SimTest, MachineDataAndBoardWordsArrive) {
  Start();
  ASSERT_TRUE(link.Commands().CmdHard3MachineData(6, 3, 12.5).ok());
  ASSERT_TRUE(link.Commands().CmdHard3MachineDataRequest(999, 999).ok());
  ASSERT_TRUE(link.Commands().CmdHard3StatusRequest().ok());
  ASSERT_TRUE(WaitUntil([&] { return Hard3().Board(10).boardWords[0] == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return Hard3().MachineData(10, 2) == 1002.0; }));
  EXPECT_EQ(Hard3().DataInfo().GetConstant(10, 2), 1002.0);
  EXPECT_EQ(Hard3().MachineData(6, 3), 0.0);  // the simulator has no IOS2 board
  EXPECT_EQ(Hard3().MachineData(3, 63), 363.0);
}

TEST_F(Hard3SimTest, Hard2BlockArrives) {
  Start();
  ASSERT_TRUE(link.SendCommand(24, 1, 2).ok());
  ASSERT_TRUE(WaitUntil([&] { return link.Models().Hard2.Information().inputs[0] == 2048; }));
  EXPECT_DOUBLE_EQ(link.Models().Hard2.Value(8), 5.0);
  EXPECT_DOUBLE_EQ(link.Models().Hard2.Value(4), 0.0);
}

}  // namespace
}  // namespace tarvel::link
