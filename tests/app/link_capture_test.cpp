// Link capture and replay: a live run against the simulator is captured by the running graph,
// the capture is played back by the simulator as the controller, and a second graph sees the
// same frames and ends in the same model state. Damaged capture files are refused with the
// offset of the damage, and a capture at its size bound stops without holding up the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/production_graph.h"
#include "link/link_capture.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "support/headless_graph.h"

namespace tarvel::app {
namespace {

using tarvel::testing::WaitUntil;
namespace fs = std::filesystem;

struct Seen {
  link::FrameIds ids;
  std::vector<std::uint8_t> payload;
  bool operator==(const Seen&) const = default;
};

class LinkCaptureTest : public tarvel::testing::GraphTest {
 protected:
  // Connects `graph` to `sim` and records every frame its dispatcher is given.
  static void Connect(TProductionGraph& graph, tarvel::testing::ControllerSim& sim,
                      std::vector<Seen>& seen) {
    graph.Dispatcher().AddFrameListener([&seen](const link::ReceivedFrame& f) {
      seen.push_back({f.ids, {f.payload.begin(), f.payload.end()}});
    });
    tarvel::testing::PressConnectTo(graph, sim.port());
  }
};

TEST_F(LinkCaptureTest, ALiveRunReplaysToTheSameFramesAndModelState) {
  const std::string capture = (dir_ / "run.cap").string();
  std::vector<Seen> live;
  std::string liveName;
  {
    tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-CAPTURED"});
    ASSERT_TRUE(sim.start());
    auto graph = Build();
    ASSERT_TRUE(graph->StartCapture(capture).ok());
    ASSERT_TRUE(graph->Start().ok());
    Connect(*graph, sim, live);
    ASSERT_TRUE(WaitUntil([&] { return graph->Hub().LinkPhase() == 4; }, 10000));
    // Counted before the command: its frame may be dispatched while the command waits.
    const std::size_t want = live.size() + 1;
    ASSERT_TRUE(sim.command("report 1 1"));
    ASSERT_TRUE(WaitUntil([&] { return live.size() >= want; }));
    liveName = graph->Models().System.SysInformation().SysName;
    ASSERT_EQ(liveName, "ORVO-CAPTURED");
    ASSERT_TRUE(graph->Capture()->Active());
    EXPECT_GE(graph->Capture()->Records(), live.size());
  }  // the graph closes the file

  std::vector<link::TCaptureRecord> partial;
  const auto records = link::ReadCapture(capture, &partial);
  ASSERT_TRUE(records.ok()) << records.status().message();
  std::vector<Seen> received;
  int sent = 0;
  for (const link::TCaptureRecord& r : *records) {
    if (r.direction == link::TCaptureRecord::Direction::kSent) {
      ++sent;
    } else {
      const auto p = r.Payload();
      received.push_back({r.ids, {p.begin(), p.end()}});
    }
  }
  EXPECT_EQ(received, live);
  EXPECT_GT(sent, 0) << "the start-up requests were not captured";

  // Played back (fast, and with its timing) to a graph that never met the live controller.
  for (const char* mode : {"--replay-fast", ""}) {
    SCOPED_TRACE(*mode ? mode : "timed");
    QStringList args{"--replay", QString::fromStdString(capture), "--sys-name", "ORVO-OTHER"};
    if (*mode) args << mode;
    tarvel::testing::ControllerSim sim(args);
    ASSERT_TRUE(sim.start());
    auto graph = Build();
    ASSERT_TRUE(graph->Start().ok());
    std::vector<Seen> replayed;
    Connect(*graph, sim, replayed);
    ASSERT_TRUE(WaitUntil([&] { return replayed.size() >= live.size(); }, 10000));
    tarvel::testing::Pump(100);
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(graph->Models().System.SysInformation().SysName, liveName);
  }
}

// The shipped capture: `tarvel --connect --capture` against `tarvel-controller-sim --sys-name
// ORVO-FIXTURE`, the start-up of a link. It stays readable, and replays to the model it made.
TEST_F(LinkCaptureTest, TheShippedCaptureReplaysToItsSystem) {
  const std::string fixture = TARVEL_FIXTURES "/startup.cap";
  const auto records = link::ReadCapture(fixture);
  ASSERT_TRUE(records.ok()) << records.status().message();
  tarvel::testing::ControllerSim sim({"--replay", fixture.c_str(), "--replay-fast"});
  ASSERT_TRUE(sim.start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  std::vector<Seen> replayed;
  Connect(*graph, sim, replayed);
  ASSERT_TRUE(WaitUntil(
      [&] { return graph->Models().System.SysInformation().SysName == "ORVO-FIXTURE"; }, 10000));
}

TEST_F(LinkCaptureTest, DamagedCapturesAreRefusedWithTheirOffset) {
  const std::string magic(link::kCaptureMagic, link::kCaptureMagicSize);
  // One good record: received, at 1 ns, a 12-byte frame of unit 1 item 1 mode 2.
  const std::string good = std::string("R") + std::string(7, '\0') + '\1' +
                           std::string("\0\0\0\x0c", 4) +
                           std::string("\0\0\0\1\0\0\0\1\0\0\0\2", 12);
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"empty file", "", "not a link capture"},
      {"other magic", "TVLCAP99" + good, "not a link capture"},
      {"header cut", magic + good + "R\0\0", "record header cut short at offset 33"},
      {"frame cut", magic + good.substr(0, good.size() - 1), "frame cut short at offset 8"},
      {"direction", magic + "X" + good.substr(1), "unknown direction"},
      {"length below the ids",
       magic + "R" + std::string(8, '\0') + std::string("\0\0\0\x0b", 4) + std::string(11, '\0'),
       "implausible frame length 11"},
      {"length above the largest frame",
       magic + "R" + std::string(8, '\0') + std::string("\x7f\xff\xff\xff", 4),
       "implausible frame length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "bad.cap";
    WriteAll(file, c.bytes);
    std::vector<link::TCaptureRecord> partial;
    const auto r = link::ReadCapture(file.string(), &partial);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.status().message().find(c.says), std::string::npos) << r.status().message();
  }
  // The records before the damage are kept for the caller.
  WriteAll(dir_ / "bad.cap", magic + good + "R\0\0");
  std::vector<link::TCaptureRecord> partial;
  ASSERT_FALSE(link::ReadCapture((dir_ / "bad.cap").string(), &partial).ok());
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].ids, (link::FrameIds{1, 1, 2}));
  EXPECT_EQ(partial[0].at.count(), 1);
}

TEST_F(LinkCaptureTest, ACaptureAtItsBoundStopsAndSaysWhy) {
  link::TLinkCapture capture;
  const std::string file = (dir_ / "small.cap").string();
  // Room for the magic and two records of a 12-byte frame.
  ASSERT_TRUE(
      capture.Open(file, link::kCaptureMagicSize + 2 * (link::kCaptureRecordHeader + 12)).ok());
  const std::vector<std::uint8_t> body = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2};
  const std::vector<std::uint8_t> prefix = {':', 'I', 1, 0x20, 0, 0, 0, 12};
  capture.Received(body);
  // A sent frame written in two parts that split the length word.
  capture.Sent({std::span(prefix).first(6), std::span(prefix).subspan(6), body});
  ASSERT_TRUE(capture.Active());
  capture.Received(body);
  EXPECT_FALSE(capture.Active());
  ASSERT_TRUE(capture.Failure().has_value());
  EXPECT_NE(capture.Failure()->find("reached its bound"), std::string::npos);
  const auto records = link::ReadCapture(file);
  ASSERT_TRUE(records.ok()) << records.status().message();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[1].direction, link::TCaptureRecord::Direction::kSent);
  EXPECT_EQ((*records)[1].body, body);
  EXPECT_LE((*records)[0].at, (*records)[1].at);

  EXPECT_FALSE(capture.Open((dir_ / "no-such-dir" / "x.cap").string()).ok());
}

}  // namespace
}  // namespace tarvel::app
