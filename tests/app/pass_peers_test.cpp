// The publication pass as other processes see it: the scan words read by a second process while
// the simulator scans, and a vacuum report while a peer holds the monitor record's mutex.
#include <gtest/gtest.h>

#include <QProcess>

#include <string>
#include <vector>

#include "app/production_graph.h"
#include "app/vac_monitor_record.h"
#include "base/byte_writer.h"
#include "loopback_peer.h"
#include "model/orvo_vac_info.h"
#include "peer_hold.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "support/headless_graph.h"

namespace tarvel::app {
namespace {

using tarvel::testing::WaitUntil;

// One field read by the record tool in a process of its own.
std::string Shm(const QString& record, const QString& field) {
  QProcess p;
  p.start(TARVEL_SHM_TOOL, {record, field});
  if (!p.waitForFinished(10000)) return "timeout";
  return p.readAllStandardOutput().trimmed().toStdString();
}
bool ShmShows(const QString& record, const QString& field, const std::string& value) {
  const std::string out = Shm(record, field);
  return out == value || out.ends_with(" " + value) || out.ends_with("=" + value);
}

class PassPeersTest : public tarvel::testing::GraphTest {};

TEST_F(PassPeersTest, AClientSeesTheScanRunWhileTheControllerScans) {
  tarvel::testing::ControllerSim sim;
  ASSERT_TRUE(sim.start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  tarvel::testing::PressConnectTo(*graph, sim.port());
  ASSERT_TRUE(WaitUntil([&] { return graph->Hub().LinkPhase() == 4; }, 10000));
  ASSERT_TRUE(sim.command("set scan-time-ms 1500"));
  ASSERT_TRUE(WaitUntil([&] { return ShmShows("OrvoMonitorData", "ScanRunning", "0"); }));

  model::TScanRequest r;
  r.sizeX = r.sizeY = 64;
  r.currentCount = 3;
  ASSERT_TRUE(graph->ScanStarts().StartFastScan(r).ok());
  // Running: the composition's words, then the controller's running reports.
  ASSERT_TRUE(WaitUntil([&] { return ShmShows("OrvoMonitorData", "ScanRunning", "-1"); }, 10000))
      << Shm("OrvoMonitorData", "ScanRunning");
  // The controller ends the scan by itself: its stop report reaches the record.
  ASSERT_TRUE(WaitUntil([&] { return ShmShows("OrvoMonitorData", "ScanRunning", "0"); }, 10000))
      << Shm("OrvoMonitorData", "ScanRunning");
}

// Counts the batches the model hands to the real record.
struct TCountingVacRecord : model::TVacRecord {
  explicit TCountingVacRecord(model::TVacRecord& real) : real(real) {}
  base::Status Apply(std::span<const model::TVacWrite> writes) override {
    ++batches;
    base::Status st = real.Apply(writes);
    if (!st.ok()) ++failed;
    return st;
  }
  model::TVacRecord& real;
  int batches = 0;
  int failed = 0;
};

std::vector<std::uint8_t> Groups12(std::int16_t device, std::int16_t valve) {
  base::ByteWriter w;
  w.u16be(115).u16be(72);
  for (int i = 0; i < 115; ++i) w.i16be(i == 1 ? device : 0);
  for (int i = 0; i < 72; ++i) w.i16be(i == 9 ? valve : 0);
  w.u16be(0).i32be(0);
  return w.take();
}
std::vector<std::uint8_t> Group3(std::int16_t v) {
  base::ByteWriter w;
  w.u16be(102);
  for (int i = 0; i < 102; ++i) w.i16be(i == 5 ? v : 0);
  return w.take();
}

// While a peer holds the monitor record, a vacuum report costs one mutex wait (one batch), not one
// per device; what it could not write reaches the record with the next report.
TEST_F(PassPeersTest, AVacuumReportWaitsOnceForAHeldRecordAndIsRepairedLater) {
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  shm::TOrvoMonitData& monitor = graph->Records().Monitor;
  TVacMonitorRecord real(monitor);
  TCountingVacRecord record(real);
  model::TOrvoVacInfo vac(record);
  vac.Receive({9, 1, 2}, Groups12(0, 1));
  vac.Receive({9, 5, 2}, Group3(0));
  ASSERT_EQ(record.failed, 0);
  ASSERT_EQ(*monitor.GetValveState(9), 1);
  {
    link::test::TPeerHold peer(monitor);
    ASSERT_TRUE(peer.held());
    const int before = record.batches;
    vac.Receive({9, 1, 2}, Groups12(3, 2));  // the sub-chamber evacuates, its valve opens
    vac.Receive({9, 5, 2}, Group3(4));
    EXPECT_EQ(record.batches - before, 2);  // one hold tried per report
    EXPECT_EQ(record.failed, 2);
    EXPECT_GT(vac.Unpublished(), 0);
  }
  EXPECT_TRUE(ShmShows("OrvoMonitorData", "ValveState[9]", "1"));  // still the old state
  vac.Receive({9, 5, 2}, Group3(4));  // any later report repairs the record
  EXPECT_EQ(vac.Unpublished(), 0);
  EXPECT_TRUE(ShmShows("OrvoMonitorData", "ValveState[9]", "2"))
      << Shm("OrvoMonitorData", "ValveState[9]");
  EXPECT_TRUE(ShmShows("OrvoMonitorData", "ValveChanged[9]", "-1"));
  EXPECT_TRUE(ShmShows("OrvoMonitorData", "DeviceState[1]", "3"));
  EXPECT_TRUE(ShmShows("OrvoMonitorData", "DeviceState3[5]", "4"));
}

}  // namespace
}  // namespace tarvel::app
