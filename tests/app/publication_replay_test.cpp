// The publication pass of the whole server against a live controller, then against a replay of
// the same run: the replayed frames leave the same shared records and raise the same
// notifications in the same order, and the hub turns them into client notifications. The
// records of the live run are also read from a second process.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>
#include <QProcess>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/production_graph.h"
#include "base/byte_writer.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "support/headless_graph.h"

namespace tarvel::app {
namespace {

using tarvel::testing::WaitUntil;
namespace fs = std::filesystem;

// The value of a record read, or `fallback` when the read failed.
template <typename T, typename U>
T Or(const base::Result<T>& r, U fallback) {
  return r.ok() ? *r : static_cast<T>(fallback);
}

// What the pass writes, read back from the records.
struct Snapshot {
  std::int32_t magCode = 0;
  double fieldValue = 0;
  std::array<std::int16_t, shm::kAlarmCount> alarms{};
  std::vector<double> optics;
  std::int16_t scanLink = 0;
  double refAccV = 0;
  std::array<std::int32_t, 5> stage{};
  std::int32_t ionCounter = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(shm::TSharedRecords& r) {
  Snapshot s;
  s.magCode = Or(r.Monitor.ReadI32(shm::Named("MagCode")), -1);
  s.fieldValue = Or(r.Monitor.GetFieldValue(), -1);
  for (int n = 0; n < shm::kAlarmCount; ++n) {
    s.alarms[static_cast<std::size_t>(n)] = Or(r.Monitor.GetAlarm(n), -2);
  }
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15, 16, 17, 18, 19, 21}) {
    s.optics.push_back(Or(r.Monitor.GetOpticsValue(i), -1));
  }
  s.scanLink = Or(r.Monitor.GetScanLinkWord(), -2);
  s.refAccV = Or(r.Monitor.GetRefAccV(), -1);
  s.stage = Or(r.Stage.GetAxisPositions(), std::array<std::int32_t, 5>{});
  s.ionCounter = Or(r.Ion.GetIonWord(0), -1);
  return s;
}

std::string Shm(const QStringList& args) {
  QProcess p;
  p.start(TARVEL_SHM_TOOL, args);
  if (!p.waitForFinished(10000)) return "timeout";
  return p.readAllStandardOutput().trimmed().toStdString();
}

class PublicationReplayTest : public tarvel::testing::GraphTest {
 protected:
  // Connects and records every notification the link raises.
  static void Connect(TProductionGraph& graph, tarvel::testing::ControllerSim& sim,
                      std::vector<int>& notes) {
    QObject::connect(&graph.Notifications(), &hub::TNotificationService::Notified,
                     [&notes, &graph](int id) {
                       // A vacuum command the hub sends is announced when it is sent, not by the
                       // pass: it falls between frames wherever the timers put it.
                       if (id == 1148) return;
                       const int alarm = graph.Notifications().CurrentAlarm();
                       notes.push_back(id == 1150 || id == 1151 ? id * 1000 + alarm : id);
                     });
    tarvel::testing::PressConnectTo(graph, sim.port());
  }
};

TEST_F(PublicationReplayTest, AReplayedRunPublishesTheSameRecordsAndNotifications) {
  const std::string capture = (dir_ / "pub.cap").string();
  std::vector<int> live;
  Snapshot liveRecords;
  std::int64_t liveFrames = 0;
  {
    tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-PUB", "--stage-contact", "1"});
    ASSERT_TRUE(sim.start());
    auto graph = Build();
    ASSERT_TRUE(graph->StartCapture(capture).ok());
    ASSERT_TRUE(graph->Start().ok());
    graph->Hub().Clients().SetMessageCountUp(true);
    Connect(*graph, sim, live);
    ASSERT_TRUE(WaitUntil([&] { return graph->Hub().LinkPhase() == 4; }, 10000));
    base::ByteWriter vac;
    vac.u16be(0).u16be(0).u16be(0).i32be(0b101);
    const QString vacHex = QByteArray(reinterpret_cast<const char*>(vac.bytes().data()),
                                      static_cast<qsizetype>(vac.size()))
                               .toHex();
    for (const QString& c :
         {QString("report 10 1"), "frame 9 1 2 " + vacHex, QString("set hard3.di 0 0 0x407"),
          QString("report 23 2"), QString("report 24 1"), QString("report 6 10")}) {
      const auto before = graph->Link().FramesReceived();
      ASSERT_TRUE(sim.command(c));
      if (!c.startsWith("set")) {
        ASSERT_TRUE(WaitUntil([&] { return graph->Link().FramesReceived() > before; }));
      }
    }
    tarvel::testing::Pump(100);
    liveRecords = Take(graph->Records());
    liveFrames = graph->Link().FramesReceived();
    // The pass's notifications reach the hub's client notification.
    EXPECT_GE(graph->Hub().Clients().MessageCount(1128), 1);
    EXPECT_GE(graph->Hub().Clients().MessageCount(1145), 1);
    // What other processes read: specimen contact, the vacuum alarms, the POWER interlock.
    for (int n : {1, 3, 8, 87}) EXPECT_NE(liveRecords.alarms[static_cast<std::size_t>(n)], 0) << n;
    EXPECT_NE(Shm({"OrvoMonitorData", "MagCode"}).find(std::to_string(liveRecords.magCode)),
              std::string::npos);
  }
  // The live run's order for the scripted reports.
  const std::vector<int> contact = {1128, 1150087, 1145};
  EXPECT_NE(std::search(live.begin(), live.end(), contact.begin(), contact.end()), live.end());
  const std::vector<int> vacuum = {1150001, 1150003, 1145};
  EXPECT_NE(std::search(live.begin(), live.end(), vacuum.begin(), vacuum.end()), live.end());

  tarvel::testing::ControllerSim sim(
      {"--replay", QString::fromStdString(capture), "--sys-name", "ORVO-OTHER"});
  ASSERT_TRUE(sim.start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  // The records outlive the live graph under this process's names; what the pass reads back
  // starts as it did for the live run.
  ASSERT_TRUE(graph->Records().Monitor.SetHard3Constants(0, 0, 0, 0, 0).ok());
  ASSERT_TRUE(graph->Records().Monitor.SetApertureNo(0).ok());
  std::vector<int> replayed;
  Connect(*graph, sim, replayed);
  ASSERT_TRUE(WaitUntil([&] { return graph->Link().FramesReceived() >= liveFrames; }, 15000));
  tarvel::testing::Pump(100);
  EXPECT_EQ(replayed, live);
  EXPECT_EQ(Take(graph->Records()), liveRecords);
}

}  // namespace
}  // namespace tarvel::app
