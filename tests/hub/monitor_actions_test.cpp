// The hub's rules behind the monitor window's controls: which hardware pages a system shows, and
// the debug-mode model edits.
#include "hub/monitor_actions.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "support/headless_graph.h"
#include "support/temp_dir.h"

namespace tarvel::hub {
namespace {

TEST(HardwarePagesShown, FollowTheHardTypeAndOnThePadoLineTheStageType) {
  const struct {
    const char* hardType;
    const char* sysName;
    std::size_t stageType;
    THardwarePagesShown shown;  // hard3, hard2, beam, stage
  } cases[] = {
      {"HARD2", "ORVO-1", 0, {false, true, true, true}},
      {"HARD2", "PADO-1", 1, {false, true, true, true}},  // the stage rule is HARD3's only
      {"HARD3", "ORVO-1", 0, {true, false, false, true}},
      {"HARD3", "PADO-1", 4, {true, false, false, false}},
      {"HARD3", "PADO-1", 5, {true, false, false, true}},
      {"HARD3", "PADO-1", 6, {true, false, false, true}},
      {"HARD3", "PADO-1", 7, {true, false, false, true}},
      {"HARD3", "PADO-1", 8, {true, false, false, false}},
      {"HARD3", "PADO-1", 0, {true, false, false, false}},
      // Not known yet (nothing received) or anything else: as HARD3 without the stage rule.
      {"", "", 0, {true, false, false, true}},
      {"HARD9", "PADO-1", 0, {true, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hardType) + " " + c.sysName + " " + std::to_string(c.stageType));
    EXPECT_EQ(HardwarePagesShown(c.hardType, c.sysName, c.stageType), c.shown);
  }
}

// The System page's refresh asks the controller for the two reports that carry the stage and
// vacuum versions: both on the ORVO line, the vacuum one alone on a PADO system, none in debug
// mode. Through the real link to the simulator; the replies reach the models.
class VersionReportsTest : public tarvel::testing::TempDirTest {};

TEST_F(VersionReportsTest, FollowTheSystemNameAndDebugMode) {
  using Requests = std::vector<std::pair<int, int>>;  // (unit, item)
  const struct {
    const char* sysName;
    bool debug;
    Requests sent;
  } cases[] = {
      {"ORVO-VER", false, {{10, 2}, {9, 3}}},
      {"PADO-520", false, {{9, 3}}},
      {"ORVO-VER", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sysName) + (c.debug ? " debug" : ""));
    tarvel::testing::ControllerSim sim({"--sys-name", c.sysName});
    ASSERT_TRUE(sim.start());
    auto graph = tarvel::testing::MakeHeadlessGraph(tarvel::testing::FastHubOptions(),
                                                    (dir_ / "Data").string());
    tarvel::testing::PressConnectTo(*graph, sim.port());
    ASSERT_TRUE(tarvel::testing::WaitUntil([&] { return graph->Hub().LinkPhase() == 4; }, 10000));
    TSocketHub& hub = graph->Hub();
    hub.SetDebugMode(c.debug);
    const qsizetype before = sim.receivedFrames().size();
    RequestVersionReports(hub);
    const auto versionRequests = [&] {
      Requests sent;
      for (const QJsonObject& f : sim.receivedFrames().mid(before)) {
        const std::pair<int, int> id{f["unit"].toInt(), f["item"].toInt()};
        if (id == std::pair{10, 2} || id == std::pair{9, 3}) sent.push_back(id);
      }
      return sent;
    };
    // What is expected arrives; then a little longer, for anything that should not.
    ASSERT_TRUE(
        tarvel::testing::WaitUntil([&] { return versionRequests().size() >= c.sent.size(); }));
    tarvel::testing::Pump(100);
    EXPECT_EQ(versionRequests(), c.sent);
    if (!c.sent.empty()) {
      ASSERT_TRUE(tarvel::testing::WaitUntil(
          [&] { return !hub.Models().Vacuum.VacInformation().texts[1].empty(); }));
    }
    if (c.sent.size() == 2) {
      ASSERT_TRUE(tarvel::testing::WaitUntil(
          [&] { return !hub.Models().Stage.StageInformation().stageText.empty(); }));
      EXPECT_EQ(hub.Models().Stage.StageInformation().stageText, "SIM-STAGE 1.00");
      EXPECT_EQ(hub.Models().Vacuum.VacInformation().texts[1], "SIM-VACUUM READY");
    }
    graph.reset();
  }
}

}  // namespace
}  // namespace tarvel::hub
