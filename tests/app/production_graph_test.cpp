// The production graph as the program builds it, headless, against the controller simulator:
// every step that should be bound is, the command state reads the real records and models, the
// aperture-changing flag is cleared at start as a second process sees it, and a long stage move
// blanks the beam first and unblanks once the controller reports the move done.
#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/production_graph.h"
#include "automation/automation_object.h"
#include "automation/automation_server.h"
#include "automation/object_catalogue.h"
#include "base/byte_writer.h"
#include "hub/monitor_actions.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "support/headless_graph.h"

namespace tarvel::app {
namespace {

using tarvel::testing::WaitUntil;
namespace fs = std::filesystem;

// Runs the shared-record reader as another process; its output, or "exit N" on failure.
std::string Shm(const QStringList& args) {
  QProcess p;
  p.start(TARVEL_SHM_TOOL, args);
  if (!p.waitForFinished(10000)) return "timeout";
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    return "exit " + std::to_string(p.exitCode()) + ": " + p.readAllStandardError().toStdString();
  }
  return p.readAllStandardOutput().trimmed().toStdString();
}

using ProductionGraphTest = tarvel::testing::GraphTest;

// Presses Connect towards the simulator on `port` and waits until the link phases reach phase 4.
::testing::AssertionResult ConnectedThroughPhase4(TProductionGraph& graph, std::uint16_t port) {
  tarvel::testing::PressConnectTo(graph, port);
  if (WaitUntil([&] { return graph.Hub().LinkPhase() == 4; }, 10000)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the link phases did not reach phase 4";
}

TEST_F(ProductionGraphTest, EveryHubSignalABuiltPartNeedsIsHeardAndTheStateReadsTheRecords) {
  std::ofstream(DataDir() / "FIBSystem.INI") << "[SYSTEM]\nTYPE=PADO530\n";
  auto graph = Build();
  // The services the graph holds, and the hub signals the built parts need. A service that lands
  // listens to its signals from the composition root and adds its row here.
  struct Needed {
    hub::THubSignal signal;
    const char* listener;
  };
  for (const Needed& n : {
           Needed{hub::THubSignal::kPhase3Step, "aperture services: the aperture initialisation"},
           Needed{hub::THubSignal::kPhase3Step, "Hard3 services: the constant-data load"},
           Needed{hub::THubSignal::kPhase4Step, "Hard3 services: the board-change check"},
           Needed{hub::THubSignal::kPhase4Step, "Hard3 services: the constant-data update"},
           Needed{hub::THubSignal::kMainTick, "Hard3 services: the DAC loop check"},
           Needed{hub::THubSignal::kMachineTypeChanged, "the aperture tables and the simulator"},
           Needed{hub::THubSignal::kMainTick, "vacuum services: the vacuum sequences"},
           Needed{hub::THubSignal::kLinkDown, "stage services: the end of a running sequence"},
       }) {
    SCOPED_TRACE(n.listener);
    EXPECT_TRUE(graph->Hub().Listened(n.signal));
  }
  // The dispatcher's table routes the system and stage units to the graph's own models.
  ASSERT_NE(graph->Dispatcher().Row(1), nullptr);
  EXPECT_EQ(graph->Dispatcher().Row(1)->model, &graph->Models().System);
  ASSERT_NE(graph->Dispatcher().Row(10), nullptr);
  EXPECT_EQ(graph->Dispatcher().Row(10)->model, &graph->Models().Stage);
  EXPECT_EQ(&graph->Commands().StageInfo(), &graph->Models().Stage);
  ASSERT_NE(graph->Dispatcher().Row(23), nullptr);
  EXPECT_EQ(graph->Dispatcher().Row(23)->model, &graph->Models().Hard3);
  ASSERT_NE(graph->Dispatcher().Row(24), nullptr);
  EXPECT_EQ(graph->Dispatcher().Row(24)->model, &graph->Models().Hard2);
  EXPECT_EQ(&graph->Commands().CommandState(), &graph->MachineState());

  // The monitor word the blanking check reads is the record's (-1 at creation), not a default 0.
  EXPECT_EQ(graph->MachineState().GetMonitorWord(), -1);
  ASSERT_TRUE(graph->Records().Monitor.SetMonitorWord(5).ok());
  EXPECT_EQ(graph->MachineState().GetMonitorWord(), 5);
  ASSERT_TRUE(graph->Records().Monitor.SetMagCode(7).ok());
  EXPECT_EQ(graph->MachineState().GetMagIndex(), 7);
  // Positions come from the stage model the controller's reports fill, not from the record
  // (which other processes can write): the two hold different values here.
  ASSERT_TRUE(graph->Records().Stage.SetStageXYReal(1234.5, -20.0).ok());
  base::ByteWriter report;
  report.i32be(3).i32be(0).i32be(0).i32be(0).i32be(0);
  report.i32be(4).i32be(0).i32be(0).i32be(777).f32be(777.25f);
  report.i32be(4).i32be(0).i32be(0).i32be(-50).f32be(-50.0f);
  report.i32be(4).i32be(0).i32be(0).i32be(15000).f32be(15000.0f);
  const link::ReceivedFrame frame{
      12 + static_cast<std::int32_t>(report.size()), {10, 1, 2}, {}, report.bytes()};
  graph->Dispatcher().Dispatch(frame);
  EXPECT_DOUBLE_EQ(graph->MachineState().GetStageAxis(0), 777.25);
  EXPECT_DOUBLE_EQ(graph->MachineState().GetStageAxis(1), -50.0);
  EXPECT_DOUBLE_EQ(graph->MachineState().GetStageAxis(2), 15000.0);

  // The vacuum model writes its states through to the graph's own monitor record.
  base::ByteWriter vac;
  vac.u16be(1).u16be(10).u16be(3);
  for (int i = 0; i < 9; ++i) vac.u16be(0);
  vac.u16be(2).u16be(12).i32be(0x10);
  graph->Dispatcher().Dispatch(
      {12 + static_cast<std::int32_t>(vac.size()), {9, 1, 2}, {}, vac.bytes()});
  EXPECT_EQ(*graph->Records().Monitor.GetDeviceState(0), 3);
  EXPECT_EQ(*graph->Records().Monitor.GetValveState(9), 2);
  EXPECT_EQ(*graph->Records().Monitor.GetValveChanged(9), -1);
  EXPECT_EQ(*graph->Records().Monitor.GetVacuumValue2(), 0x10);

  // The hub's machine type reaches the aperture tables and the simulator, which reads that
  // line's system type.
  EXPECT_EQ(graph->Dummy().SystemTypeIndex(), 5);
  graph->Hub().SetMachineType(2);
  EXPECT_EQ(graph->ApDataBase().MachineType(), 2);
  EXPECT_EQ(graph->Dummy().MachineType(), 2);

  // A notification from the link reaches the hub's listeners and the client notifier alike.
  ASSERT_TRUE(graph->Start().ok());
  graph->Hub().Clients().SetMessageCountUp(true);
  graph->Link().NotifyDataChanged(1128);
  EXPECT_EQ(graph->Hub().Clients().MessageCount(1128), 1);
  EXPECT_EQ(graph->Hub().Clients().LastMessageId(), 1128);

  // The configured gauge types reach the Hard3 model, which converts the gauge inputs with them.
  (void)graph->InitData().LoadInitData(1);  // a defaulted key is reported, still loaded
  ASSERT_TRUE(graph->InitData().Loaded());
  ASSERT_TRUE(graph->InitData().ChooseGauge(3, 4).ok());
  EXPECT_EQ(graph->Models().Hard3.GaugeType(3), 4);
}

// The automation objects reach the graph's own parts, and the hub no part of them: the server's
// context holds the models, records, catalogue, notification service, simulator, scan starts,
// aperture controller and configuration the graph built, and the delivery adapter the service
// delivers through.
TEST_F(ProductionGraphTest, TheAutomationPortsAreTheGraphsOwnParts) {
  auto graph = Build();
  (void)graph->Start();  // the server exists with or without a bus
  ASSERT_NE(graph->Automation().Server(), nullptr);
  const automation::TAutomationContext& c = graph->Automation().Server()->Context();
  EXPECT_EQ(&c.hub, &graph->HubAccess());
  EXPECT_EQ(&c.models, &graph->Models());
  EXPECT_EQ(&c.records, &graph->Records());
  EXPECT_EQ(&c.commands, &graph->Commands());
  EXPECT_EQ(&c.linkSwitches, static_cast<link::TLinkSwitches*>(&graph->Link()));
  EXPECT_EQ(&c.notifications, static_cast<base::TNotificationPort*>(&graph->Notifications()));
  EXPECT_EQ(&c.dummy, &graph->Dummy());
  EXPECT_EQ(&c.scanStarts, &graph->ScanStarts());
  EXPECT_EQ(&c.apControl, &graph->ApControl());
  EXPECT_EQ(&c.config, &graph->InitData());
  EXPECT_EQ(&c.windows, &graph->Windows());
  EXPECT_EQ(&c.notifier, &graph->Notifier());
  EXPECT_EQ(&c.vacuumRequests, static_cast<base::TVacuumRequests*>(&graph->VacuumKeywords()));
  EXPECT_EQ(&c.hard3Settings,
            static_cast<base::THard3Settings*>(&graph->Hard3Services().Settings()));

  // The catalogue's own notifications reach the service; so do the hub's scan actions.
  graph->Link().NotifyDataChanged(1134);
  EXPECT_EQ(graph->Notifications().Clients().LastMessageId(), 1134);
  const auto& history = graph->Hub().MemoHist().Lines();
  ASSERT_GE(history.size(), 2u);
  EXPECT_NE(history[history.size() - 2].find("Scan Start From OS-9"), std::string::npos);
  EXPECT_NE(history.back().find("  Start Timer:"), std::string::npos) << history.back();
  graph->Notifications().NotifyChange(1135);
  EXPECT_NE(graph->Hub().MemoHist().Lines().back().find("Scan Stop  From OS-9"), std::string::npos);
  EXPECT_EQ(graph->Hub().V1CloseState(), 1);
}

TEST_F(ProductionGraphTest, ApertureChangingFlagLeftByACrashIsClearedAtStart) {
  {
    auto first = Build();
    // A change in progress when the server died.
    ASSERT_EQ(Shm({"--set", "OrvoMonitorData", "ApertureMoving", "1"}), "");
    EXPECT_NE(Shm({"OrvoMonitorData", "ApertureMoving"}).find("1"), std::string::npos);
  }
  auto again = Build();
  const std::string after = Shm({"OrvoMonitorData", "ApertureMoving"});
  EXPECT_NE(after.find("0"), std::string::npos) << after;
  EXPECT_EQ(after.find("1"), std::string::npos) << after;
}

TEST_F(ProductionGraphTest, InitialDataFileInTheDataFolderIsReadAtStart) {
  // The program runs from <root>/work; its data folder is ../Data.
  fs::create_directories(dir_ / "work");
  const fs::path before = fs::current_path();
  fs::current_path(dir_ / "work");
  std::ofstream(DataDir() / "ORVOInitData.INI") << "[OPTICS]\nCL_TYPE = CL_TYPE_22_REV1\n";
  {
    auto graph = Build();
    ASSERT_TRUE(graph->Start().ok());
    EXPECT_EQ(graph->Models().System.SysInformation().CLType, 2);
    const auto recorded = graph->Records().Monitor.GetCLType();
    ASSERT_TRUE(recorded.ok());
    EXPECT_EQ(*recorded, 2);
    // "Save CL Type" now has a file to write to.
    EXPECT_TRUE(hub::SaveCLType(graph->Hub()).ok());
  }
  fs::current_path(before);
}

TEST_F(ProductionGraphTest, ARecordThatCannotBeAdoptedIsLoggedAndTheServerRunsOn) {
  // Another program left a monitor record far too small to be ours.
  const char* suffix = std::getenv("TARVEL_SHM_SUFFIX");
  const std::string name = std::string("/OrvoMonitorData") + (suffix ? suffix : "");
  ::shm_unlink(name.c_str());  // an earlier test's record, which outlives its server
  const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0660);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0660);
  ASSERT_EQ(::ftruncate(fd, 16), 0);
  ::close(fd);
  std::vector<std::string> log;
  hub::TSocketHub::Options o;
  o.useASEM = false;
  app::TGraphOptions options;
  options.hub = o;
  options.findDataDir = [this](int) -> base::Result<std::string> { return dir_.string(); };
  options.log = [&log](const std::string& line) { log.push_back(line); };
  {
    TProductionGraph graph(std::move(options));
    const auto mentions = [](const auto& lines, const char* what) {
      for (const auto& l : lines) {
        if (l.find(what) != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_TRUE(mentions(log, "OrvoMonitorData")) << "the refused record was not logged";
    // Said where an operator looks, not only in the log: the socket memo (the window's "Socket
    // Data" page) and the diagnostics that clients read.
    EXPECT_TRUE(mentions(graph.Hub().MemoSocket().Lines(), "running without OrvoMonitorData"))
        << "the memo does not say the server runs without the record";
    const auto missing = graph.Diagnostics().Snapshot().missingRecords;
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].name, "OrvoMonitorData");
    EXPECT_NE(missing[0].why.find("size 16"), std::string::npos) << missing[0].why;
    // The server runs on without the record; an action on it says why it failed, and an alarm
    // it could not record is announced to nobody.
    const base::Status alarm =
        graph.Notifications().RaiseAlarm(5, base::TAlarmNotice::kSetAndShow).status();
    EXPECT_FALSE(alarm.ok());
    EXPECT_FALSE(alarm.message().empty());
    EXPECT_EQ(graph.Notifications().Clients().LastMessageId(), 0);
  }
  ::shm_unlink(name.c_str());
}

// Nobody asks a HARD2 machine for its I/O block (there is no such request): the controller sends
// it when the host has identified itself and on every change, and the monitor record shows it.
TEST_F(ProductionGraphTest, AHard2RunShowsTheHard2BlockInTheMonitorRecordWithoutARequest) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD2"});
  ASSERT_TRUE(sim.start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim.port()));
  // The block that followed the system request: input 8 is unipolar, 2048 counts are 5 V.
  ASSERT_TRUE(WaitUntil([&] { return graph->Models().Hard2.Value(8) == 5.0; }));
  shm::TOrvoMonitData& monitor = graph->Records().Monitor;
  ASSERT_TRUE(WaitUntil([&] { return monitor.GetOpticsValue(11).value() == 5.0; }));

  // A change on the machine reaches the record by itself.
  ASSERT_TRUE(sim.command("set hard2.adc 0 3072"));
  ASSERT_TRUE(sim.command("set hard2.real 2.5"));
  ASSERT_TRUE(WaitUntil([&] { return monitor.GetOpticsValue(18).value() == 2.5; }));
  EXPECT_EQ(monitor.GetOpticsValue(0).value(), 7.5);
  for (const QJsonObject& f : sim.receivedFrames()) EXPECT_NE(f["unit"].toInt(), 24) << "asked";
}

// A later IOS2 board (board word 5 above 0, reported after the boards appeared) switches the
// hardware definitions to that board's other channel names with the next IOS2 report.
TEST_F(ProductionGraphTest, ALaterIos2BoardRevisionSwitchesTheChannelNames) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD3"});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(sim.command("set hard3.ios2 1"));
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim.port()));
  refdata::THardDefine& names = graph->HardDefine();
  auto dac18 = [&] {
    names.Mode = refdata::THardDefine::kHard3;
    names.Unit = 6;
    names.Kind = refdata::THardDefine::kDac;
    return names.GetTitle(18);
  };
  EXPECT_EQ(dac18(), "OL-Align X(UPPER)");
  // A write is reported back with the boards; the boards that appeared make the hub ask for
  // their status, whose board words wait for the next IOS2 report.
  ASSERT_TRUE(graph->Commands().CmdHard3SetDac(6 * 256 + 5, 100).ok());
  model::TOrvoHard3Info& hard3 = graph->Models().Hard3;
  ASSERT_TRUE(WaitUntil([&] { return hard3.Board(6).boardWords[5] == 1; }));
  ASSERT_TRUE(graph->Commands().CmdHard3SetDac(6 * 256 + 5, 200).ok());
  ASSERT_TRUE(WaitUntil([&] { return dac18() == "SHIFT X"; }));
}

// A client's reference voltage chooses the aperture table of its voltage class.
TEST_F(ProductionGraphTest, AReferenceVoltageChoosesTheApertureTableOfItsClass) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD3"});
  ASSERT_TRUE(sim.start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim.port()));
  ASSERT_NE(graph->Automation().Server(), nullptr);
  const automation::TCoclassInfo& coclass = *automation::TTypeLibrary::FindByName("SockHard3");
  std::shared_ptr<automation::TAutomationObject> hard3 =
      automation::TObjectCatalogue::Make(coclass, graph->Automation().Server()->Context());
  const automation::TMemberInfo& member = *coclass.dispatch.FindByName("SetRefAccV");
  const struct {
    double kV;
    const char* table;
  } cases[] = {{1.0, "ApCtrl_1kV.db"},  {1.5, "ApCtrl_2kV.db"},   {2.0, "ApCtrl_2kV.db"},
               {3.49, "ApCtrl_3kV.db"}, {3.5, "ApCtrl5kV.db"},    {10.0, "ApCtrl10kV.db"},
               {17.5, "ApCtrl20kV.db"}, {27.49, "ApCtrl25kV.db"}, {30.0, "ApOpticsCtrl.db"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kV);
    std::optional<automation::TCallResult> result;
    hard3->Call(member, {QVariant(c.kV)}, [&](automation::TCallResult r) { result = r; });
    ASSERT_TRUE(result && result->ok()) << (result ? result->description : "no answer");
    EXPECT_STREQ(graph->ApDataBase().SelectedTable(), c.table);
  }
}

// The I/O writes of a client go to the command log while its "Disp" button is down.
TEST_F(ProductionGraphTest, Hard3WritesAreLoggedWhileTheCommandLogIsShown) {
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  const automation::TCoclassInfo& coclass = *automation::TTypeLibrary::FindByName("SockHard3");
  std::shared_ptr<automation::TAutomationObject> hard3 =
      automation::TObjectCatalogue::Make(coclass, graph->Automation().Server()->Context());
  auto call = [&](const char* name, automation::TArgs in) {
    hard3->Call(*coclass.dispatch.FindByName(name), in,
                [](automation::TCallResult r) { EXPECT_TRUE(r.ok()) << r.description; });
  };
  const auto& lines = graph->Hub().MemoCmdInfo().Lines();
  call("SetDO", {QVariant::fromValue<qint32>(0x304), QVariant::fromValue<qint32>(0x240)});
  EXPECT_TRUE(lines.empty());
  graph->Hub().SetCmdInfoDisp(true);
  call("SetDO", {QVariant::fromValue<qint32>(0x304), QVariant::fromValue<qint32>(0x240)});
  call("SetDOBit2", {QVariant::fromValue<qint32>(0x304), QVariant::fromValue<qint32>(1),
                     QVariant::fromValue<qint32>(3)});
  call("SetMagKX", {QVariant(1.5)});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(": SetDO: 304 Data: 240")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(": SetDOBit2: 304 Data:   1(   3)")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(": SetMagKX: 1.500000")) << lines[2];
}

// The optics blanking frame (unit 2 item 20) with its flag.
bool IsBlanking(const QJsonObject& f, bool on) {
  return f["unit"].toInt() == 2 && f["item"].toInt() == 20 && f["mode"].toInt() == 1 &&
         f["payload"].toString().endsWith(on ? "01" : "00");
}

TEST_F(ProductionGraphTest, LongStageMoveBlanksFirstAndUnblanksWhenTheMoveIsDone) {
  tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-GRAPH"});
  ASSERT_TRUE(sim.start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  // A magnification whose field is far narrower than the move, and a travel range for X.
  ASSERT_TRUE(graph->Records().Monitor.SetMonitorWord(1).ok());
  ASSERT_TRUE(graph->Records().Monitor.SetMagCode(0).ok());
  graph->Models().Stage.SetAxisParameter(0, 4, -100000);
  graph->Models().Stage.SetAxisParameter(0, 5, 100000);
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim.port()));

  const int before = static_cast<int>(sim.receivedFrames().size());
  ASSERT_TRUE(graph->Commands().CmdStageGo(0, 50000.0f).ok());
  ASSERT_TRUE(sim.waitForFrames(before + 2));
  const auto frames = sim.receivedFrames();
  ASSERT_TRUE(IsBlanking(frames[before], true)) << "the beam is not blanked before the move";
  EXPECT_EQ(frames[before + 1]["unit"].toInt(), 10);
  EXPECT_EQ(frames[before + 1]["item"].toInt(), 7);
  EXPECT_EQ(graph->Models().Stage.SpareFlag(), 1);

  // Still moving: no unblank. Then the controller reports X stopped at the target.
  tarvel::testing::Pump(200);
  for (const auto& f : sim.receivedFrames().mid(before + 2)) EXPECT_FALSE(IsBlanking(f, false));
  base::ByteWriter report;
  report.i32be(5).i32be(0).i32be(0).i32be(0).i32be(0);
  for (int axis = 0; axis < 5; ++axis) {
    report.i32be(0).i32be(0).i32be(0).i32be(axis == 0 ? 50000 : 0).i32be(0);
  }
  QString hex;
  for (std::uint8_t b : report.bytes()) hex += QString::asprintf("%02X", b);
  ASSERT_TRUE(sim.command("frame 10 1 2 " + hex));
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& f : sim.receivedFrames().mid(before + 2)) {
      if (IsBlanking(f, false)) return true;
    }
    return false;
  }));
  EXPECT_EQ(graph->Models().Stage.SpareFlag(), 0);
}

// The Hard3 services ask for the Hard3 status once after a board has appeared, at the next
// phase-4 step, and not again until another one appears.
TEST_F(ProductionGraphTest, ABoardThatAppearsBringsOneHard3StatusRequest) {
  auto graph = Build();
  std::vector<link::FrameIds> sent;
  QObject::connect(&graph->Link(), &link::TOrvoComAna::OnSendData,
                   [&](const link::TOrvoComAna::SentFrame& f) { sent.push_back(f.ids); });
  const auto boardReport = [&](std::int32_t board, std::int32_t present) {
    base::ByteWriter w;
    w.i32be(1).i32be(board).i32be(present);
    for (int i = 0; i < 8; ++i) w.i32be(i < 4 ? 100 + i : 0);  // counts, then empty arrays
    graph->Dispatcher().Dispatch(
        {12 + static_cast<std::int32_t>(w.size()), {23, 2, 2}, {}, w.bytes()});
  };
  const link::FrameIds statusRequest{23, 19, 2};
  emit graph->Hub().Phase4Step();
  EXPECT_TRUE(sent.empty());
  boardReport(3, -1);
  boardReport(5, -1);
  emit graph->Hub().Phase4Step();
  EXPECT_EQ(sent, std::vector<link::FrameIds>{statusRequest});
  emit graph->Hub().Phase4Step();  // both flags were taken
  boardReport(3, -1);              // still present: no change
  emit graph->Hub().Phase4Step();
  EXPECT_EQ(sent.size(), 1u);
}

// The System page's CL voltages come from the aperture controller's CL range table; a CL type
// outside the table has none.
TEST_F(ProductionGraphTest, CLTypeVoltagesFollowTheCLRangeTable) {
  struct Case {
    int clType;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "( 0.0kV,35.0kV)"}, Case{1, "(-4.0kV,27.5kV)"}, Case{4, "(-8.0kV,28.0kV)"},
        Case{5, "( 0.0kV,30.0kV)"}, Case{6, ""}, Case{-1, ""}}) {
    SCOPED_TRACE(c.clType);
    EXPECT_EQ(services::TApertureServices::CLTypeVoltagesOf(c.clType), c.text);
  }
  auto graph = Build();
  graph->Models().System.SetCLType(2);
  EXPECT_EQ(graph->ApertureServices().CLTypeVoltages(), "(-4.4kV,27.5kV)");
}

// The scan stop: the scan model marks the scan aborted, its condition goes to the controller and
// clients hear that the scan stopped, also when the link is down (the model has stopped it).
TEST_F(ProductionGraphTest, EnforcedAbortScanMarksSendsAndTellsClients) {
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  graph->Hub().Clients().SetMessageCountUp(true);
  std::vector<link::FrameIds> sent;
  QObject::connect(&graph->Link(), &link::TOrvoComAna::OnSendData,
                   [&](const link::TOrvoComAna::SentFrame& f) { sent.push_back(f.ids); });
  EXPECT_FALSE(graph->ScanServices().EnforcedAbortScan().ok());  // no link
  EXPECT_EQ(graph->Models().Scan.Condition().words[model::ScanInformation::kState], 3);
  EXPECT_EQ(sent, std::vector<link::FrameIds>({{8, 2, 1}}));
  EXPECT_EQ(graph->Hub().Clients().MessageCount(1135), 1);
}

// The hardware error log takes its alarm texts from the error-message table, read once at the
// first alarm line: later lines never open the store again (they are written on the receive
// path). When the store fails at that first line, the alarm is still raised, its line has the
// built-in text, the failure is in the socket memo, and the damaged file is left as it is.
TEST_F(ProductionGraphTest, AlarmLogLinesTakeTheirTextsFromTheErrorTable) {
  auto graph = Build();
  const fs::path log = DataDir() / "OrvoHardwareError.Log";
  const fs::path db = DataDir() / "OrvoDataBase.sqlite";
  ASSERT_TRUE(graph->Records().Monitor.SetAlarm(5).ok());
  EXPECT_TRUE(fs::exists(db));
  EXPECT_NE(ReadAll(log).find("Vacuum Error 05: ION Pump Alarm"), std::string::npos);
  // Locked by another program: the next lines neither wait for it nor say anything.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::size_t memoLines = graph->Hub().MemoSocket().Lines().size();
  ASSERT_TRUE(graph->Records().Monitor.SetAlarm(6).ok());
  EXPECT_NE(ReadAll(log).find("Vacuum Error 06: Transfer Arm Position Error"), std::string::npos);
  EXPECT_EQ(graph->Hub().MemoSocket().Lines().size(), memoLines);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  graph.reset();

  // A damaged store at the first line: the built-in text serves, the file stays as it was.
  WriteAll(db, std::string(4096, 'Z'));
  graph = Build();
  shm::TOrvoMonitData& monitor = graph->Records().Monitor;
  auto set = monitor.SetAlarm(7);
  ASSERT_TRUE(set.ok());
  EXPECT_TRUE(*set);
  EXPECT_EQ(*monitor.GetAlarm(7), -1);
  EXPECT_NE(ReadAll(log).find("Vacuum Error 07: Sub Chamber Gate Valve Error"), std::string::npos);
  bool reported = false;
  for (const std::string& line : graph->Hub().MemoSocket().Lines())
    reported |= line.find("error messages") != std::string::npos &&
                line.find(db.string()) != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(ReadAll(db), std::string(4096, 'Z'));
}

// A scan started through the graph's scan starts sends the condition the scan model composed
// (not an empty one), and the simulator's scan report comes back to the same model.
TEST_F(ProductionGraphTest, AScanStartSendsTheComposedConditionAndItsReportReturns) {
  tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-GRAPH"});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(sim.command("set scan-time-ms 100"));
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim.port()));

  model::TScanRequest r;
  r.sizeX = 64;
  r.sizeY = 64;
  const int before = static_cast<int>(sim.receivedFrames().size());
  ASSERT_TRUE(graph->ScanStarts().StartFastScan(r).ok());
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& f : sim.receivedFrames().mid(before)) {
      if (f["unit"].toInt() == 8 && f["item"].toInt() == 2 && f["mode"].toInt() == 1) return true;
    }
    return false;
  }));
  bool composed = false;
  for (const auto& f : sim.receivedFrames().mid(before)) {
    if (f["unit"].toInt() != 8 || f["item"].toInt() != 2) continue;
    composed = f["payload"].toString().contains(QRegularExpression("[1-9a-f]"));
  }
  EXPECT_TRUE(composed) << "the scan condition went out as zero bytes";
  EXPECT_TRUE(WaitUntil([&] { return graph->Models().Scan.ScanStatus() == 2; }));
}

// A scan the controller reports running (1134) on a Hard3 machine gets the Hard3 scan output
// back (the V1 close step resets it) and its two history lines; its stop starts the V1 close
// countdown.
TEST_F(ProductionGraphTest, AScanStartOnHard3SetsTheScanOutputAndWritesItsHistory) {
  tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-GRAPH", "--hard-type", "HARD3"});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(sim.command("set scan-time-ms 100"));
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim.port()));
  ASSERT_EQ(graph->Models().Hard3.GetDO(768) & 16, 0);
  std::vector<int> notified;
  QObject::connect(&graph->Notifications(), &hub::TNotificationService::Notified,
                   [&](int id) { notified.push_back(id); });

  const int before = static_cast<int>(sim.receivedFrames().size());
  model::TScanRequest r;
  r.sizeX = 64;
  r.sizeY = 64;
  ASSERT_TRUE(graph->ScanStarts().StartFastScan(r).ok());
  // CmdHard3Bits set (sub-command 1), address 768, bits 16.
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& f : sim.receivedFrames().mid(before)) {
      if (f["unit"].toInt() == 23 && f["item"].toInt() == 4 &&
          f["payload"].toString() == "000000010000030000000010")
        return true;
    }
    return false;
  })) << "the scan output was not set";
  ASSERT_NE(std::find(notified.begin(), notified.end(), 1134), notified.end());
  bool start = false, timer = false;
  for (const std::string& line : graph->Hub().MemoHist().Lines()) {
    start |= line.find("Scan Start From OS-9") != std::string::npos;
    timer |= line.find("  Start Timer:") != std::string::npos;
  }
  EXPECT_TRUE(start && timer);
  EXPECT_TRUE(WaitUntil([&] {
    return std::find(notified.begin(), notified.end(), 1135) != notified.end();
  })) << "the scan did not stop";
  EXPECT_EQ(graph->Hub().V1CloseState(), 1);
}

// Another process tells live values from stale ones: the link-status record, read by tarvel-shm,
// follows the link through a connection, a reconnection and the controller going away, and
// counts each unit's frames as the controller sent them.
TEST_F(ProductionGraphTest, TheLinkStatusRecordTellsAnotherProcessWhetherValuesAreLive) {
  auto sim = std::make_unique<tarvel::testing::ControllerSim>(QStringList{"--sys-name", "DIAG"});
  ASSERT_TRUE(sim->start());
  auto graph = Build();
  ASSERT_TRUE(graph->Start().ok());
  link::TLinkDiagnostics& diag = graph->Diagnostics();
  auto status = [] { return Shm({"--json", "TarvelLinkStatus"}); };
  auto has = [](const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  };
  std::string out = status();
  EXPECT_TRUE(has(out,
                  "\"link_up\":false,\"generation\":0,\"connected_age_s\":null,"
                  "\"last_frame_age_s\":null"))
      << out;

  hub::TSocketHub& hub = graph->Hub();
  ASSERT_TRUE(ConnectedThroughPhase4(*graph, sim->port()));
  EXPECT_EQ(diag.Generation(), 1u);
  // Unit 31 has no model and the controller never reports it by itself: every frame of it is
  // one of these.
  ASSERT_TRUE(sim->command("burst 40 31 1 8"));
  ASSERT_TRUE(WaitUntil([&] { return diag.Snapshot().units[31].frames == 40; }));
  out = status();
  EXPECT_TRUE(has(out, "\"link_up\":true,\"generation\":1,")) << out;
  EXPECT_TRUE(has(out, "{\"unit\":31,\"frames\":40,\"age_s\":")) << out;
  EXPECT_FALSE(has(out, "{\"unit\":31,\"frames\":40,\"age_s\":null")) << out;
  EXPECT_TRUE(has(out, "{\"unit\":30,\"frames\":0,\"age_s\":null}")) << out;
  // The system unit answered the link phases; the record counts what the dispatcher saw.
  EXPECT_GT(diag.Snapshot().units[1].frames, 0u);
  EXPECT_FALSE(has(out, "{\"unit\":1,\"frames\":0,")) << out;

  // The controller drops the connection; connecting again is the next generation.
  ASSERT_TRUE(sim->command("close"));
  ASSERT_TRUE(WaitUntil([&] { return !diag.LinkUp() || diag.Generation() > 1; }, 10000));
  if (diag.Generation() == 1) hub.PressConnect();
  ASSERT_TRUE(WaitUntil([&] { return diag.LinkUp() && diag.Generation() == 2; }, 10000));
  ASSERT_TRUE(sim->command("burst 5 31 1 8"));
  ASSERT_TRUE(WaitUntil([&] { return diag.Snapshot().units[31].frames == 45; }));
  out = status();
  EXPECT_TRUE(has(out, "\"link_up\":true,\"generation\":2,")) << out;
  EXPECT_TRUE(has(out, "{\"unit\":31,\"frames\":45,")) << out;

  // The controller goes away: the link is down and the record says so, keeping the last
  // figures (now aging) for the reader to judge.
  sim.reset();
  ASSERT_TRUE(WaitUntil([&] { return !diag.LinkUp(); }, 10000));
  out = status();
  EXPECT_TRUE(has(out, "\"link_up\":false,\"generation\":2,")) << out;
  EXPECT_TRUE(has(out, "{\"unit\":31,\"frames\":45,\"age_s\":")) << out;
  EXPECT_FALSE(has(out, "{\"unit\":31,\"frames\":45,\"age_s\":null")) << out;
  EXPECT_EQ(diag.RecordWriteFailures(), 0u);
  // The link's own counters and timings are read, not kept twice.
  const auto snap = diag.Snapshot();
  EXPECT_EQ(snap.framesReceived, graph->Link().FramesReceived());
  EXPECT_EQ(snap.dispatch.Count(), graph->Link().DispatchTimes().Count());
  EXPECT_GT(snap.dispatch.Count(), 0u);
  EXPECT_EQ(snap.publish.Count(), snap.dispatch.Count());
}

}  // namespace
}  // namespace tarvel::app
