// The simulator's reports of the reading, scan and aperture units, decoded by their models over
// a real link.
#include <gtest/gtest.h>

#include <QObject>

#include <vector>

#include "link/scan_starts.h"
#include "loopback_peer.h"
#include "scan_link.h"
#include "support/controller_sim.h"

namespace tarvel::link {
namespace {

using testing::WaitUntil;

// SetUp starts the simulator with its defaults and connects a TScanLink to it before each test.
class UnitReportsSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.start());
    link.IPAddr = "127.0.0.1";
    link.Port = std::to_string(sim.port());
    link.Connect();
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));
  }
  // Sends the report and waits until the link has dispatched it.
  bool Report(int unit, int item) {
    const auto before = link.FramesReceived();
    return sim.command(QString("report %1 %2").arg(unit).arg(item)) &&
           WaitUntil([&] { return link.FramesReceived() > before; });
  }

  tarvel::testing::ControllerSim sim;
  test::TScanLink link;
  // Declared after `link`, so the reference binds to models that already exist.
  model::TUnitModels& models = link.partModels;
};

TEST_F(UnitReportsSimTest, EveryReadingUnitFillsItsModel) {
  struct Case {
    int unit, item;
    // Each predicate checks a value the simulator's report is known to carry, so a passing case
    // shows the decode reached the model.
    std::function<bool(const model::TUnitModels&)> filled;
  } cases[] = {
      {2, 1, [](auto& m) { return m.OptFib.Information().raw[0] == 2048; }},
      {2, 26, [](auto& m) { return m.OptFib.Information().reportReal == 1.0; }},
      {3, 1, [](auto& m) { return m.OptFib.Information().gaugeRounded == 12; }},
      {15, 1, [](auto& m) { return m.Adc64.Information().counts[63] == 100 + 50 * 63; }},
      {18, 1, [](auto& m) { return m.Power.IsPowerOn(3) && !m.Power.IsPowerOn(4); }},
      {19, 3, [](auto& m) { return m.Scan3.ImageWidth() == 16 && m.Scan3.Pixels().size() == 128; }},
      {19, 4, [](auto& m) { return m.Scan3.Parameters().reals[1] == 2.0; }},
      {20, 3, [](auto& m) { return m.Aperture.ApertureInitialised(); }},
      {20, 4, [](auto& m) { return m.Aperture.Information().number == 1; }},
      {21, 1, [](auto& m) { return m.EGun98.Information().values[5] == 3.0; }},
      {22, 1, [](auto& m) { return m.CPD.UnitReport().flag == -1; }},
      {25, 1, [](auto& m) { return m.MonitSem.Words()[1] == 0x8010; }},
      {26, 1, [](auto& m) { return m.GIS.Information().integers[2] == 2; }},
      {26, 40, [](auto& m) { return m.GIS.Information().reals[6] == 26.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.unit << "/" << c.item);
    ASSERT_TRUE(Report(c.unit, c.item));
    EXPECT_TRUE(c.filled(models));
  }
  // After all fourteen reports, the link must have counted no receive errors.
  EXPECT_EQ(link.RecvErrorCount(), 0);
}

TEST_F(UnitReportsSimTest, ScanRunsAndStopsEchoingItsSequence) {
  // The scan time is set before either start, so both scans use it.
  ASSERT_TRUE(sim.command("set scan-time-ms 100"));
  TScanStarts starts(link.Commands(), models.Scan);
  // What peers read when told the scan started.
  std::vector<std::int16_t> runningAtStart;
  // Each notification records the scan-running word at that moment, which is what a peer would
  // read.
  QObject::connect(&link.partNotifications, &hub::TNotificationService::Notified, [&](int id) {
    if (id == 1134) runningAtStart.push_back(*link.partRecords.Monitor.GetScanRunning());
  });
  model::TScanRequest r;
  r.sizeX = 64;
  r.sizeY = 64;
  ASSERT_TRUE(starts.StartFastScan(r).ok());
  // The second start replaces the first, and the reports echo sequence 2, which the check on
  // words[2] confirms.
  ASSERT_TRUE(starts.StartFastScan(r).ok());  // sequence 2
  // The running reports do not end the scan; the stop report of sequence 2 does.
  ASSERT_TRUE(WaitUntil([&] { return models.Scan.ScanStatus() == 2; }));
  EXPECT_EQ(models.Scan.Report().words[2], 2);
  // What peers read: the pass wrote the model's scan words to the monitor record.
  ASSERT_FALSE(runningAtStart.empty());
  // Every start notification saw -1; after the stop, the record shows 0 running and state 2.
  for (std::int16_t v : runningAtStart) EXPECT_EQ(v, -1);
  EXPECT_EQ(*link.partRecords.Monitor.GetScanRunning(), 0);
  EXPECT_EQ(*link.partRecords.Monitor.GetScanState2(), 2);
}

TEST_F(UnitReportsSimTest, ApertureAxesMoveToTheirTargets) {
  // The wait needs both positions reached and bit 0 of both status words clear, not just the
  // positions.
  ASSERT_TRUE(link.Commands().CmdApertureMoveXY(350, -220).ok());
  ASSERT_TRUE(WaitUntil([&] {
    const auto a = models.Aperture.Information().first;
    return a.x == 350 && a.y == -220 && (a.statusX & 1) == 0 && (a.statusY & 1) == 0;
  }));
  EXPECT_TRUE(models.Aperture.ApertureInitialised());
}

}  // namespace
}  // namespace tarvel::link
