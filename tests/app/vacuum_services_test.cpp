// The vacuum services over the production graph and the controller simulator: the degas, vent
// and evacuation sequences with an injected clock (the frames and their spacing as the controller
// receives them, no overlapping pulses, the link's flags), the keyword list, and the status page's
// debug edits on the monitor record.
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/production_graph.h"
#include "base/byte_writer.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "support/headless_graph.h"

namespace tarvel::services {
namespace {

using tarvel::testing::WaitUntil;
using Clock = TVacuumServices::Clock;
using namespace std::chrono_literals;

// A vacuum report (unit 9, item 1) with the given group-1 statuses; everything else 0.
QString VacReport(const std::map<int, int>& statuses) {
  base::ByteWriter w;
  w.u16be(115).u16be(72);
  for (int i = 0; i < 115; ++i) {
    const auto it = statuses.find(i);
    w.u16be(static_cast<std::uint16_t>(it == statuses.end() ? 0 : it->second));
  }
  for (int i = 0; i < 72; ++i) w.u16be(0);
  w.u16be(0).i32be(0);
  QString hex;
  for (std::uint8_t b : w.bytes()) hex += QString::asprintf("%02X", b);
  return "frame 9 1 2 " + hex;
}

class VacuumServicesTest : public tarvel::testing::GraphTest {
 protected:
  void Start(const char* hardType) {
    sim_ = std::make_unique<tarvel::testing::ControllerSim>(QStringList{"--hard-type", hardType});
    ASSERT_TRUE(sim_->start());
    graph_ = Build();
    ASSERT_TRUE(graph_->Start().ok());
    Vac().SetClock([this] { return now_; });
    tarvel::testing::PressConnectTo(*graph_, sim_->port());
    ASSERT_TRUE(WaitUntil([&] { return graph_->Hub().LinkPhase() == 4; }, 10000));
  }
  TVacuumServices& Vac() { return graph_->VacuumServices(); }
  link::TVacuumOperationFlags Flags() { return graph_->Link().VacuumOperationFlags(); }
  // Statuses reported by the controller, seen by the model.
  void Report(const std::map<int, int>& statuses) {
    ASSERT_TRUE(sim_->command(VacReport(statuses)));
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& [i, v] : statuses) {
        if (graph_->Models().Vacuum.State(model::TVacGroup::kDevices, i) != v) return false;
      }
      return true;
    }));
  }
  // The POWER board's input word 0, seen by the model.
  void Inputs(int word) {
    ASSERT_TRUE(sim_->command(QString("set hard3.di 0 0 %1").arg(word)));
    ASSERT_TRUE(sim_->command("report 23 2"));
    ASSERT_TRUE(WaitUntil([&] { return graph_->Models().Hard3.GetDI(0) == word; }));
  }
  // A keyword noted as a client's VacCmd or the page's list notes it before sending; it is not
  // sent, so the controller's reports are the test's own.
  void Request(const char* keyword) { graph_->VacuumKeywords().NoteVacuumKeyword(keyword); }
  bool WaitStep(int step) {
    return WaitUntil([&] { return Vac().View().degasStep == step; });
  }
  // The frames named `cmd` the controller received since `from`.
  QList<QJsonObject> Frames(const char* cmd, int from = 0) {
    QList<QJsonObject> out;
    const QList<QJsonObject> all = sim_->receivedFrames();
    for (int i = from; i < all.size(); ++i) {
      if (all[i]["cmd"].toString() == cmd) out.push_back(all[i]);
    }
    return out;
  }

  Clock::time_point now_ = Clock::now();
  std::unique_ptr<tarvel::testing::ControllerSim> sim_;
  std::unique_ptr<app::TProductionGraph> graph_;
};

TEST_F(VacuumServicesTest, Hard3DegasWithoutIosInputsEndsAtItsCoolDownDeadlineAndNeverPulses) {
  Start("HARD3");
  Request("DEGAS_GAS");
  EXPECT_TRUE(Flags().degas);
  ASSERT_TRUE(WaitStep(1));
  Report({{TVacuumServices::kStatusDegas, 1}});  // the controller degasses
  ASSERT_TRUE(WaitStep(2));
  EXPECT_TRUE(Vac().View().panelShown);
  Report({{TVacuumServices::kStatusDegas, 0}});
  ASSERT_TRUE(WaitStep(3));
  tarvel::testing::Pump(100);
  EXPECT_EQ(Vac().View().degasStep, 3);
  now_ += 301s;
  ASSERT_TRUE(WaitStep(0));
  EXPECT_FALSE(Flags().degas);
  EXPECT_TRUE(Frames("CmdHard3Bits").isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return !Vac().View().panelShown; }));
}

TEST_F(VacuumServicesTest, Hard3DegasPulsesTheValveInOrderWithItsGapsAndStopsAtItsDeadline) {
  Start("HARD3");
  // When each valve frame left: the spacing is the sender's to keep (arrival at the controller
  // adds the loopback's jitter).
  std::vector<Clock::time_point> sentAt;
  QObject::connect(&graph_->Link(), &link::TOrvoComAna::OnSendData, &graph_->Link(),
                   [&](const link::TOrvoComAna::SentFrame& f) {
                     if (f.ids.unit == 23 && f.ids.item == 4) sentAt.push_back(Clock::now());
                   });
  Request("DEGAS_GAS2");
  ASSERT_TRUE(WaitStep(1));
  Report({{TVacuumServices::kStatusDegas2, 1}});
  ASSERT_TRUE(WaitStep(2));
  Report({{TVacuumServices::kStatusHvMc, 1}});
  ASSERT_TRUE(WaitStep(3));
  // IOS vacuum ready and interlock both set: the valve is pulsed, again and again while the
  // interlock input stays set, each pulse after the previous one's 1 s wait.
  Inputs(TVacuumServices::kIosReadyBit | TVacuumServices::kIosInterlockBit);
  ASSERT_TRUE(WaitUntil([&] { return Frames("CmdHard3Bits").size() >= 4; }, 10000));
  // Past the valve deadline the loop ends, the interlock input notwithstanding.
  now_ += 31s;
  ASSERT_TRUE(WaitStep(0));
  EXPECT_FALSE(Flags().degas);
  tarvel::testing::Pump(300);  // a pulse under way ends; no new one starts
  const QList<QJsonObject> bits = Frames("CmdHard3Bits");
  ASSERT_EQ(bits.size() % 2, 0);
  ASSERT_EQ(static_cast<qsizetype>(sentAt.size()), bits.size());
  for (int i = 0; i < bits.size(); ++i) {
    SCOPED_TRACE(i);
    const QJsonObject f = bits[i]["fields"].toObject();
    EXPECT_EQ(f["sub"].toInt(), i % 2 == 0 ? 1 : 2);  // set, then reset, never two sets
    EXPECT_EQ(f["address"].toInt(), 1);
    EXPECT_EQ(f["bits"].toInt(), 1);
    if (i == 0) continue;
    const auto gap = sentAt[static_cast<std::size_t>(i)] - sentAt[static_cast<std::size_t>(i - 1)];
    // Set to reset at least 100 ms; reset to the next set at least 100 ms and the 1 s wait.
    EXPECT_GE(gap, i % 2 == 1 ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1100));
  }
}

TEST_F(VacuumServicesTest, VentRunsItsStepsThenTheEvacuationFollowUpClearsBothFlags) {
  Start("HARD3");
  Report({{TVacuumServices::kStatusHvMc, 1}});
  Inputs(TVacuumServices::kIosReadyBit | TVacuumServices::kIosInterlockBit);
  Request("VENT_MC");
  EXPECT_TRUE(Flags().vent);
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().ventStep == 2; }));
  EXPECT_TRUE(Vac().View().ventRequested);
  EXPECT_TRUE(Vac().View().iosReady && Vac().View().iosInterlock && Vac().View().vacuumReady);
  // An evacuation asked for meanwhile waits for the vent sequence to end.
  Request("EVAC_MC");
  EXPECT_TRUE(Flags().evacuation);
  tarvel::testing::Pump(200);
  EXPECT_EQ(Vac().View().ventStep, 2);  // IOS ready and the 30 s not over
  EXPECT_TRUE(Frames("CmdHard3Bits").isEmpty());
  now_ += 31s;
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().ventStep == 3; }));
  now_ += 4s;
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().ventStep == 0; }));
  // Now the follow-up pulses the valve while the IOS is ready, until the interlock clears.
  ASSERT_TRUE(WaitUntil([&] { return Frames("CmdHard3Bits").size() >= 2; }));
  EXPECT_TRUE(Flags().vent && Flags().evacuation);
  Inputs(TVacuumServices::kIosReadyBit);
  ASSERT_TRUE(WaitUntil([&] { return !Flags().vent && !Flags().evacuation; }));
  ASSERT_TRUE(WaitUntil([&] { return !Vac().View().panelShown; }));
  const int pulses = static_cast<int>(Frames("CmdHard3Bits").size());
  tarvel::testing::Pump(300);
  EXPECT_EQ(Frames("CmdHard3Bits").size(), pulses);
}

TEST_F(VacuumServicesTest, Hard2DegasSwitchesPowerUnit3OffAndOnAgainWhenTheVacuumIsBack) {
  Start("HARD2");
  const int from = static_cast<int>(sim_->receivedFrames().size());
  Request("DEGAS_GAS");
  EXPECT_TRUE(Flags().degas);
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().hard2DegasStep == 1; }));
  Report({{TVacuumServices::kStatusDegas, 1}});
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().hard2DegasStep == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return Frames("CmdPowerSet", from).size() == 1; }));
  EXPECT_EQ(Frames("CmdPowerSet", from)[0]["item"].toInt(), 3);
  EXPECT_EQ(Frames("CmdPowerSet", from)[0]["fields"].toObject()["on"].toInt(), 0);
  Report({{TVacuumServices::kStatusDegas, 0}});
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().hard2DegasStep == 3; }));
  EXPECT_TRUE(Flags().degas);
  Report({{TVacuumServices::kStatusHvMc, 1}});
  ASSERT_TRUE(WaitUntil([&] { return Vac().View().hard2DegasStep == 0; }));
  EXPECT_FALSE(Flags().degas);
  ASSERT_TRUE(WaitUntil([&] { return Frames("CmdPowerSet", from).size() == 2; }));
  EXPECT_EQ(Frames("CmdPowerSet", from)[1]["fields"].toObject()["on"].toInt(), 1);
  EXPECT_TRUE(Frames("CmdHard3Bits", from).isEmpty());
}

TEST_F(VacuumServicesTest, OnlyListedKeywordsAreSentAndDebugModeHandsThemToTheSimulator) {
  Start("HARD3");
  const std::vector<std::string>& list = TVacuumServices::Keywords();
  ASSERT_EQ(list.size(), 137u);
  EXPECT_EQ(list.front(), "VAC_START");
  EXPECT_EQ(list[49], "MGS_CLOSE_GAS");
  EXPECT_EQ(list[50], "MGS_OPEN_LINE1");
  EXPECT_EQ(list.back(), "MGS_GUN_CLOSE_VEVAC2");
  const int from = static_cast<int>(sim_->receivedFrames().size());
  for (const char* bad : {"Command List", "", "vopen_sub", "VOPEN_SUB\n", "MGS_OPEN_LINE9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Vac().SendKeyword(bad).ok());
  }
  EXPECT_EQ(graph_->VacuumKeywords().LastVacuumKeyword(), "");
  ASSERT_TRUE(Vac().SendKeyword("VOPEN_SUB").ok());
  ASSERT_TRUE(WaitUntil([&] { return Frames("CmdVacCommand", from).size() == 1; }));
  EXPECT_EQ(Frames("CmdVacCommand", from)[0]["fields"].toObject()["keyword"].toString(),
            "VOPEN_SUB");

  std::vector<std::string> simulated;
  Vac().SetSimulator(
      [&](const std::string& k) {
        simulated.push_back(k);
        return base::Status::Ok();
      },
      {});
  graph_->Hub().SetDebugMode(true);
  ASSERT_TRUE(Vac().SendKeyword("LIGHT_ON").ok());
  EXPECT_EQ(simulated, std::vector<std::string>{"LIGHT_ON"});
  EXPECT_EQ(graph_->VacuumKeywords().LastVacuumKeyword(), "LIGHT_ON");
  tarvel::testing::Pump(100);
  EXPECT_EQ(Frames("CmdVacCommand", from).size(), 1);
}

class VacuumEditsTest : public tarvel::testing::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    graph_ = Build();
    graph_->Hub().SetDebugMode(true);
  }
  shm::TOrvoMonitData& Monitor() { return graph_->Records().Monitor; }
  TVacuumServices& Vac() { return graph_->VacuumServices(); }
  std::unique_ptr<app::TProductionGraph> graph_;
};

TEST_F(VacuumEditsTest, PartStatusAndSensorStepsOnTheRecord) {
  struct TCase {
    TVacList list;
    int index;
    std::int16_t before;
    std::optional<std::int16_t> after;  // nullopt: refused, unchanged
  };
  const TCase cases[] = {
      {TVacList::kParts, 0, 0, 1},
      {TVacList::kParts, 5, 2, 3},
      {TVacList::kParts, 5, 3, 0},
      {TVacList::kParts, 71, 7, 0},
      {TVacList::kParts, 9, -1, 0},
      {TVacList::kParts, 72, 0, std::nullopt},
      {TVacList::kParts, -1, 0, std::nullopt},
      {TVacList::kStatuses, 0, 3, 4},
      {TVacList::kStatuses, 0, 4, 0},
      {TVacList::kStatuses, 4, 1, 0},
      {TVacList::kStatuses, 44, 5, 6},
      {TVacList::kStatuses, 99, 3, 0},
      {TVacList::kStatuses, 12, 0, std::nullopt},
      {TVacList::kStatuses, 115, 0, std::nullopt},
      {TVacList::kSensors, 0, 0, 1},
      {TVacList::kSensors, 3, 7, 6},
      {TVacList::kSensors, 102, 0, std::nullopt},
  };
  std::vector<std::pair<int, int>> stored;
  Vac().SetSimulator({}, [&](int i, int v) { stored.emplace_back(i, v); });
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.list)) + ":" + std::to_string(c.index) + "=" +
                 std::to_string(c.before));
    const bool inRange = c.index >= 0 && c.index < 201;
    auto get = [&]() -> std::int16_t {
      switch (c.list) {
        case TVacList::kParts:
          return *Monitor().GetValveState(c.index);
        case TVacList::kStatuses:
          return *Monitor().GetDeviceState(c.index);
        case TVacList::kSensors:
          return *Monitor().GetDeviceState3(c.index);
      }
      return 0;
    };
    if (inRange) {
      ASSERT_TRUE((c.list == TVacList::kParts      ? Monitor().SetValveState(c.index, c.before)
                   : c.list == TVacList::kStatuses ? Monitor().SetDeviceState(c.index, c.before)
                                                   : Monitor().SetDeviceState3(c.index, c.before))
                      .ok());
    }
    const base::Status st = c.list == TVacList::kParts      ? Vac().StepPartState(c.index)
                            : c.list == TVacList::kStatuses ? Vac().StepStatus(c.index)
                                                            : Vac().ToggleSensor(c.index);
    EXPECT_EQ(st.ok(), c.after.has_value()) << st.ToString();
    if (inRange) {
      EXPECT_EQ(get(), c.after.value_or(c.before));
    }
    if (c.after && c.list == TVacList::kParts) {
      EXPECT_EQ(*Monitor().GetValveChanged(c.index), -1);
    }
    if (c.after && c.list == TVacList::kStatuses) {
      EXPECT_EQ(*Monitor().GetDeviceChanged(c.index), -1);
    }
  }
  // Row 100 (index 99) is also the offline simulator's; row 1 is not.
  EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{99, 0}}));

  ASSERT_TRUE(Vac().ClearChangedFlags().ok());
  EXPECT_EQ(*Monitor().GetValveChanged(5), 0);
  EXPECT_EQ(*Monitor().GetDeviceChanged(0), 0);

  // Outside debug mode nothing changes.
  graph_->Hub().SetDebugMode(false);
  ASSERT_TRUE(Monitor().SetValveState(1, 1).ok());
  EXPECT_FALSE(Vac().StepPartState(1).ok());
  EXPECT_EQ(*Monitor().GetValveState(1), 1);
}

TEST_F(VacuumEditsTest, InDebugModeKeywordsAndSteppedStatusesReachTheOfflineSimulator) {
  ASSERT_TRUE(Vac().SendKeyword("LIGHT_ON").ok());
  EXPECT_EQ(graph_->Dummy().PendingKeywords(), 1u);
  ASSERT_TRUE(Monitor().SetDeviceState(99, 2).ok());
  ASSERT_TRUE(Vac().StepStatus(99).ok());  // row 100, a status the simulator keeps
  EXPECT_EQ(graph_->Dummy().DeviceState(99), 3);
  const std::int16_t simulated = graph_->Dummy().DeviceState(0);
  ASSERT_TRUE(Monitor().SetDeviceState(0, simulated == 1 ? 2 : 1).ok());
  ASSERT_TRUE(Vac().StepStatus(0).ok());  // row 1 is the record's only
  EXPECT_EQ(graph_->Dummy().DeviceState(0), simulated);
}

TEST_F(VacuumEditsTest, SystemErrorEditTakesCheckedHexAndSetsTheAlarmsOfItsBits) {
  ASSERT_TRUE(Monitor().SetVacuumValue2(0x55).ok());
  for (const char* bad : {"", "xyz", "12 34", "123456789", "-1", "0x", "1.5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Vac().SetSystemError(bad).ok());
    EXPECT_EQ(*Monitor().GetVacuumValue2(), 0x55);
  }
  ASSERT_TRUE(Vac().SetSystemError("0").ok());
  const base::Result<std::uint32_t> v = Vac().SetSystemError(" 0x80000002 ");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, 0x80000002u);
  EXPECT_EQ(static_cast<std::uint32_t>(*Monitor().GetVacuumValue2()), 0x80000002u);
  EXPECT_NE(*Monitor().GetAlarm(2), 0);
  EXPECT_NE(*Monitor().GetAlarm(32), 0);
  EXPECT_EQ(*Monitor().GetAlarm(1), 0);
  ASSERT_TRUE(Vac().SetSystemError("2").ok());
  EXPECT_EQ(*Monitor().GetAlarm(32), 0);
  EXPECT_NE(*Monitor().GetAlarm(2), 0);
}

}  // namespace
}  // namespace tarvel::services
