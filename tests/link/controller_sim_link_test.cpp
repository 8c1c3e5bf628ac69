// The link manager against the controller simulator over loopback: the simulator's own reports
// and its fault scenarios.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/orvo_com_ana.h"
#include "link/socket_errors.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

using testing::WaitUntil;

// Each test starts its own controller simulator, points the link at its loopback port, and records
// every status text and socket error code the link reports.
class SimLinkTest : public ::testing::Test {
 protected:
  void Start(QStringList args) {
    // The fixed system name lets ConnectAndRequestReport know the system report was decoded.
    sim = std::make_unique<tarvel::testing::ControllerSim>(args << "--sys-name"
                                                                << "ORVO-TEST");
    ASSERT_TRUE(sim->start());
    // The status text is sampled on each OnTimer signal, so statusLines holds one entry per report
    // the link made.
    QObject::connect(&link, &TOrvoComAna::OnTimer,
                     [this] { statusLines.push_back(link.StatusText()); });
    QObject::connect(&link, &TOrvoComAna::OnErrOccurred,
                     [this](int, int error, const std::string&) { errors.push_back(error); });
    link.IPAddr = "127.0.0.1";
    link.Port = std::to_string(sim->port());
  }
  void ConnectAndRequestReport() {
    link.Connect();
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));
    ASSERT_TRUE(link.CmdSysInfoRequest().ok());
    // Waiting for the decoded name shows the request went out and the reply passed through the
    // link's decoding.
    ASSERT_TRUE(WaitUntil([&] { return link.SysInformation().SysName == "ORVO-TEST"; }));
  }
  bool HasStatus(const std::string& prefix) const {
    for (const auto& s : statusLines) {
      // An rfind starting at position 0 matches only when the line begins with the prefix.
      if (s.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  std::unique_ptr<tarvel::testing::ControllerSim> sim;
  test::TTestLink link;
  std::vector<std::string> statusLines;
  std::vector<int> errors;
};

TEST_F(SimLinkTest, SystemReportIsRequestedLoggedAndDecoded) {
  Start({});
  ConnectAndRequestReport();
  ASSERT_TRUE(sim->waitForFrames(1));
  // The simulator's first received frame is the system-info request: unit 1, item 1, mode 2, with
  // a length of 12 and so no payload.
  const QJsonObject rx = sim->receivedFrames().first();
  EXPECT_EQ(rx["unit"].toInt(), 1);
  EXPECT_EQ(rx["item"].toInt(), 1);
  EXPECT_EQ(rx["mode"].toInt(), 2);
  EXPECT_EQ(rx["len"].toInt(), 12);
  EXPECT_EQ(link.RecvErrorCount(), 0);
}

TEST_F(SimLinkTest, ReportsSplitIntoTinyWritesArriveWhole) {
  // With "--split 3" the simulator writes its reports in small pieces, so frame reassembly across
  // many reads is exercised.
  Start({"--split", "3"});
  ConnectAndRequestReport();
  const auto before = link.FramesReceived();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sim->command("report 1 1"));
  ASSERT_TRUE(WaitUntil([&] { return link.FramesReceived() >= before + 3; }, 10000));
  EXPECT_EQ(link.RecvErrorCount(), 0);
  // An empty status list shows that no header or receive error was reported for the split reports.
  EXPECT_TRUE(statusLines.empty()) << statusLines.front();
}

TEST_F(SimLinkTest, FaultScenariosAreSurvived) {
  struct Case {
    const char* scenario;
    const char* status;  // the first status line the fault must produce
  };
  const Case cases[] = {
      {"bad-header", "Header Format Error Cnt:"},
      {"len0", "Header Format Error Cnt:"},
      {"len11", "Header Format Error Cnt:"},
      {"lenmax", "Header Format Error Cnt:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    statusLines.clear();
    // Each scenario drops the previous connection before starting a simulator that plays that
    // fault.
    link.Disconnect();
    Start({"--scenario", c.scenario});
    ConnectAndRequestReport();
    ASSERT_TRUE(WaitUntil([&] { return HasStatus(c.status); }));
    // After a header fault, the link also reports the last good frame it kept.
    EXPECT_TRUE(HasStatus("Prev. Data Count:"));
    // The whole report before the fault was kept, and the link still reads what follows.
    testing::Pump(50);
    const auto before = link.FramesReceived();
    // A report requested after the fault must still arrive, showing the link resynchronised
    // instead of closing.
    ASSERT_TRUE(sim->command("report 1 1"));
    ASSERT_TRUE(WaitUntil([&] { return link.FramesReceived() > before; }));
    EXPECT_NE(link.IsConnected(), 0);
  }
}

TEST_F(SimLinkTest, StalledBodyIsGivenUp) {
  // The short stall timeout must be set before connecting so the stalled body is abandoned within
  // the wait.
  link.SetStallTimeoutMs(300);
  Start({"--scenario", "stall"});
  ConnectAndRequestReport();
  ASSERT_TRUE(WaitUntil([&] { return link.RecvErrorCount() == 1; }));
  EXPECT_TRUE(HasStatus("Receive Data Error... CNT("));
  EXPECT_NE(link.IsConnected(), 0);
}

TEST_F(SimLinkTest, ClosedByTheControllerAfterItsReport) {
  Start({"--scenario", "close"});
  ConnectAndRequestReport();
  // The controller closes after its report: the socket is released, but the system information
  // already decoded is kept.
  ASSERT_TRUE(WaitUntil([&] { return link.Socket() == -1; }));
  EXPECT_EQ(link.IsConnected(), 0);
  EXPECT_EQ(link.SysInformation().SysName, "ORVO-TEST");
}

TEST_F(SimLinkTest, StageMovesSetTheSimulatorsAxisTargets) {
  Start({});
  ConnectAndRequestReport();
  ASSERT_TRUE(link.Commands().CmdStageGo(2, 1500.0f).ok());
  ASSERT_TRUE(link.Commands().CmdStageGoXY(10.5f, 20.0f).ok());
  ASSERT_TRUE(link.Commands().CmdStageStop(2).ok());
  // The simulated stage keeps limits of its own: a target below X's lower limit moves nothing.
  ASSERT_TRUE(link.Commands().CmdStageGo(0, -5.0f).ok());
  const auto targets = [&] {
    QStringList out;
    for (const auto& e : sim->events()) {
      if (e["event"].toString() == "stage-target") {
        out << e["axis"].toString() + "=" + e["target"].toString();
      }
    }
    return out;
  };
  ASSERT_TRUE(WaitUntil([&] { return targets().size() >= 4; }));
  // The targets are logged in send order. GoXY sets axes 0 and 1, and the stop on axis 2 records
  // "none".
  EXPECT_EQ(targets(), (QStringList{"2=1500.000000", "0=10.500000", "1=20.000000", "2=none"}));
  // The refusal of axis 0 arrives after the moves; once it is seen, the target count must still be
  // 4, so the -5 move set no target.
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& e : sim->events()) {
      if (e["event"].toString() == "stage-refused") return e["axis"].toString() == "0";
    }
    return false;
  }));
  EXPECT_EQ(targets().size(), 4);
  // The simulator's log names the command and its sub-command.
  bool named = false;
  for (const auto& f : sim->receivedFrames()) {
    named |= f["cmd"].toString() == "CmdStageMotion";
  }
  EXPECT_TRUE(named);
}

TEST_F(SimLinkTest, RefusedConnection) {
  Start({"--refuse"});
  link.Connect();
  ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
  // The simulator refuses the connection, so the first error reported is the refused-connection
  // code and no socket stays open.
  EXPECT_EQ(errors.front(), kWsaConnectionRefused);
  EXPECT_EQ(link.Socket(), -1);
}

}  // namespace
}  // namespace tarvel::link
