// The vacuum, aperture, CPD and monitoring-SEM objects without a controller: in debug mode and
// with the link down they act on the offline simulator and the monitor record, without a bus.
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation_context.h"
#include "automation/automation_object.h"
#include "automation/object_catalogue.h"
#include "automation/sync_exchange.h"
#include "config/fib_system_ini.h"
#include "link/loopback_peer.h"
#include "object_world.h"

namespace tarvel::automation {
namespace {

using tarvel::testing::WaitUntil;

// Members are built in declaration order, so sync and owner exist before the context that borrows
// them, and the context exists before any object that Make creates from it.
struct TWorld : TObjectPorts {
  TSyncExchange sync{hub, link.Models().System, link.Commands()};
  QObject owner;
  TAutomationContext context{ports, sync, owner};
  std::vector<int> events;  // OnMyEvent codes, in order
  // Its sink, advised in the constructor, is where the tests read the event codes raised by the
  // other objects' calls, such as the vacuum keywords.
  std::shared_ptr<TAutomationObject> system;

  TWorld() {
    system = Make("SockSystem");
    std::uint32_t cookie = 0;
    EXPECT_TRUE(system->Advise([this](std::int32_t m) { events.push_back(m); }, &cookie).ok());
    // Turns the event flag on so the advised sink receives OnMyEvent codes; every event count the
    // tests check is read from that sink.
    EXPECT_TRUE(Call(*system, "UseEventFlag", TMemberKind::kPut, {true}).ok());
  }
  std::shared_ptr<TAutomationObject> Make(const char* coclass) {
    return std::shared_ptr<TAutomationObject>(
        TObjectCatalogue::Make(*TTypeLibrary::FindByName(coclass), context));
  }
  // Runs the member; a reply that comes later is waited for on the event loop.
  static TCallResult Call(TAutomationObject& o, const char* name, TMemberKind kind,
                          const TArgs& in = {}) {
    for (const TMemberInfo& m : o.Coclass().dispatch.members) {
      // A property's get and put share one name, so the kind must match too; for example,
      // DebugMode is put here while VacRequest is read with kGet.
      if (m.name != name || m.kind != kind) continue;
      // Shared with the callback, so a reply that arrives after the wait has given up still writes
      // to live storage.
      auto result = std::make_shared<std::optional<TCallResult>>();
      o.Call(m, in, [result](TCallResult r) { *result = std::move(r); });
      EXPECT_TRUE(WaitUntil([&] { return result->has_value(); }));
      // If the wait timed out, the optional is still empty and the call reports E_UNEXPECTED with
      // "no reply".
      return result->value_or(TCallResult::Fail(kE_UNEXPECTED, "no reply"));
    }
    ADD_FAILURE() << "no member " << name;
    return TCallResult::Fail(kE_UNEXPECTED, "no member");
  }
  int Count(int msg) const {
    return static_cast<int>(std::count(events.begin(), events.end(), msg));
  }
  shm::TOrvoMonitData& Monitor() { return link.Records().Monitor; }
  std::int16_t Valve(int i) { return Monitor().GetValveState(i).value(); }
  std::int16_t Device(int i) { return Monitor().GetDeviceState(i).value(); }
};

// The VacRequest property: the last keyword the vacuum object accepted, or "xxx" before any.
QString Keyword(TAutomationObject& vac) {
  return TWorld::Call(vac, "VacRequest", TMemberKind::kGet).outputs.at(0).toString();
}

TEST(OfflineObjectsTest, DebugModeLoadsTheStartPatternAndRunsKeywordsInCallOrder) {
  TWorld w;
  // Putting DebugMode loads the start pattern at once: the record is checked right after the call
  // returns, with no wait.
  ASSERT_TRUE(TWorld::Call(*w.system, "DebugMode", TMemberKind::kPut, {true}).ok());
  // The start pattern: the load arm, the sub-chamber valve closed, the lift in the middle.
  EXPECT_EQ(w.Device(7), 3);
  EXPECT_EQ(w.Valve(9), 1);
  EXPECT_EQ(w.Device(44), 2);
  EXPECT_EQ(w.Valve(41), 1);
  EXPECT_EQ(w.Device(45), 1);
  EXPECT_EQ(w.Valve(43), 0);

  auto vac = w.Make("SockVacuum");
  EXPECT_EQ(Keyword(*vac), "xxx");
  // NOT_A_KEYWORD is accepted like the others: all five puts succeed and each one is announced
  // with 1148.
  const char* keywords[] = {"VOPEN_SUB", "VCLOSE_SUB", "LIGHT_ON", "NOT_A_KEYWORD", "EVAC_SUB"};
  for (const char* k : keywords) {
    ASSERT_TRUE(TWorld::Call(*vac, "VacCmd", TMemberKind::kPut, {QString(k)}).ok()) << k;
  }
  // Announced at the call, applied later: nothing has moved yet.
  EXPECT_EQ(w.events, std::vector<int>(5, 1148));
  EXPECT_EQ(w.Valve(9), 1);
  EXPECT_EQ(w.Device(6), 0);
  // VacRequest already names the last keyword called, before any keyword has been applied.
  EXPECT_EQ(Keyword(*vac), "EVAC_SUB");

  // One 1130 arrives per keyword as the simulator applies it, five in all after the five 1148s,
  // within up to 10 s.
  ASSERT_TRUE(WaitUntil([&] { return w.Count(1130) == 5; }, 10000));
  std::vector<int> expected(5, 1148);
  expected.insert(expected.end(), 5, 1130);
  EXPECT_EQ(w.events, expected);
  // In call order: the valve opened, then closed again.
  EXPECT_EQ(w.Valve(9), 1);
  // Valve 9 ends in the state it began in; GetValveChanged(9) reading 1 is what tells the
  // open-then-close apart from nothing having happened.
  EXPECT_EQ(w.Monitor().GetValveChanged(9).value(), 1);
  EXPECT_EQ(w.Device(6), 1);
  EXPECT_EQ(w.Device(1), 3);
  EXPECT_EQ(w.Valve(10), 2);
  EXPECT_EQ(w.Valve(18), 2);
  EXPECT_EQ(w.dummy.ValveState(9), 1);
  EXPECT_EQ(w.dummy.PendingKeywords(), 0u);
}

// The wide-stage systems (system-type indexes 5 and 9) start with more devices and move more
// with some keywords; the others are left alone.
TEST(OfflineObjectsTest, WideStageSystemsStartAndMoveTheirFurtherDevices) {
  // System type 0 is the narrow case, 5 and 9 are wide. Each pass builds its own world and a
  // second simulator whose configuration lookup returns that type.
  for (int systemType : {0, 5, 9}) {
    SCOPED_TRACE(systemType);
    TWorld w;
    simulator::TDummy dummy(w.link.Records(), w.link.Models(), w.notifications,
                            [systemType](int) -> base::Result<int> { return systemType; });
    dummy.SetMachineType(1);
    const bool wide = systemType != 0;
    ASSERT_TRUE(dummy.LoadStartUpData().ok());
    EXPECT_EQ(w.Valve(47), wide ? 2 : 0);
    EXPECT_EQ(w.Device(44), wide ? 3 : 2);
    EXPECT_EQ(w.Device(99), wide ? 2 : 0);
    EXPECT_EQ(w.Device(38), 1);
    for (const char* k : {"EVAC_MC", "VENT_SUB"}) ASSERT_TRUE(dummy.VacuumKeyword(k).ok());
    ASSERT_TRUE(WaitUntil([&] { return dummy.PendingKeywords() == 0; }, 10000));
    EXPECT_EQ(w.Valve(57), wide ? 2 : 0);
    EXPECT_EQ(w.Valve(55), wide ? 1 : 0);
    EXPECT_EQ(w.Valve(68), wide ? 2 : 0);
    EXPECT_EQ(w.Device(27), wide ? 1 : 0);
    EXPECT_EQ(w.Device(0), 3);
    EXPECT_EQ(w.Device(1), 0);
    EXPECT_EQ(w.Valve(10), 1);
    EXPECT_EQ(dummy.ValveState(10), 1);
  }
}

TEST(OfflineObjectsTest, RefusedKeywordsRaiseNoRequestAndAFullQueueRefusesTheNext) {
  TWorld w;
  ASSERT_TRUE(TWorld::Call(*w.system, "DebugMode", TMemberKind::kPut, {true}).ok());
  auto vac = w.Make("SockVacuum");
  struct Case {
    const char* what;
    QString keyword;
  } cases[] = {
      {"too long for a frame", QString(300, 'A')},
      {"an embedded zero", QString("DEGAS_GAS") + QChar(0) + "X"},
  };
  // Each case fails with E_UNEXPECTED and a description; the checks after the loop show that
  // neither reached the queue.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TCallResult r = TWorld::Call(*vac, "VacCmd", TMemberKind::kPut, {c.keyword});
    EXPECT_EQ(r.hresult, kE_UNEXPECTED);
    EXPECT_FALSE(r.description.empty());
  }
  // The DEGAS_GAS inside the second case raised no request, the keyword stays "xxx" and no event
  // was announced.
  EXPECT_FALSE(w.vacuumKeywords.TakeDegasRequest());
  EXPECT_EQ(Keyword(*vac), "xxx");
  EXPECT_TRUE(w.events.empty());

  // Calls faster than the simulator applies them fill its queue; the one beyond is refused
  // before it is noted or announced.
  const int room = static_cast<int>(simulator::TDummy::kMaxPendingKeywords);
  for (int i = 0; i < room; ++i) {
    ASSERT_TRUE(TWorld::Call(*vac, "VacCmd", TMemberKind::kPut, {QString("LIGHT_ON")}).ok());
  }
  // The call beyond the room fails with E_UNEXPECTED: no degas request, VacRequest still LIGHT_ON,
  // and 1148 counted only room times.
  const TCallResult full = TWorld::Call(*vac, "VacCmd", TMemberKind::kPut, {QString("DEGAS_GAS")});
  EXPECT_EQ(full.hresult, kE_UNEXPECTED);
  EXPECT_FALSE(w.vacuumKeywords.TakeDegasRequest());
  EXPECT_EQ(Keyword(*vac), "LIGHT_ON");
  EXPECT_EQ(w.Count(1148), room);
  ASSERT_TRUE(WaitUntil([&] { return w.Count(1130) == room; }, 10000));
  // Once all room 1130s are in, the queue is empty again and the same DEGAS_GAS is accepted.
  EXPECT_TRUE(TWorld::Call(*vac, "VacCmd", TMemberKind::kPut, {QString("DEGAS_GAS")}).ok());
  EXPECT_TRUE(w.vacuumKeywords.TakeDegasRequest());

  // A keyword that comes due after the controller is back leaves the record to its reports.
  bool offline = true;
  w.dummy.SetOfflineTest([&] { return offline; });
  ASSERT_TRUE(TWorld::Call(*vac, "VacCmd", TMemberKind::kPut, {QString("LIGHT_OFF")}).ok());
  // Online is switched on after the call but before the keyword is applied. room + 2 counts the
  // room LIGHT_ONs, the DEGAS_GAS and this LIGHT_OFF.
  offline = false;
  ASSERT_TRUE(WaitUntil([&] { return w.Count(1130) == room + 2; }, 10000));
  // Device 6 keeps the 1 left by LIGHT_ON, so LIGHT_OFF did not write the record.
  EXPECT_EQ(w.Device(6), 1);
}

TEST(OfflineObjectsTest, WithTheLinkDownTheApertureIsPlayedOnTheRecord) {
  TWorld w;
  // Row n: C.L. n + 0.5, the other optics values 0.25 apart, AP-X 1000 n + 0.7, AP-Y -2000.2.
  w.dummy.SetApertureRowReader(
      [](const std::vector<std::string>& columns, int n) -> base::Result<std::vector<double>> {
        if (n == 7) return base::Status::NotFound("no row 7");
        std::vector<double> row;
        // With c columns, c - 2 optics values come first, then AP-X and AP-Y. For row 3 that is
        // 3.5, 3.75, ..., then 3000.7 and -2000.2.
        for (std::size_t i = 0; i + 2 < columns.size(); ++i) row.push_back(n + 0.5 + 0.25 * i);
        row.push_back(1000.0 * n + 0.7);
        row.push_back(-2000.2);
        return row;
      });
  auto ap = w.Make("SockAperture");
  auto xy = [&] {
    return std::vector<std::int32_t>{w.Monitor().GetApertureX().value(),
                                     w.Monitor().GetApertureY().value()};
  };
  ASSERT_TRUE(w.Monitor().SetApertureMoving(1).ok());
  ASSERT_TRUE(TWorld::Call(*ap, "ApNo", TMemberKind::kPut, {qint32(3)}).ok());
  EXPECT_EQ(w.Monitor().GetApertureNo().value(), 3);  // the change flag is down again
  // 3000.7 and -2000.2 land as 3000 and -2001, both rounded down.
  EXPECT_EQ(xy(), (std::vector<std::int32_t>{3000, -2001}));
  EXPECT_EQ(w.Monitor().GetOpticsValue(0).value(), 3.5);
  EXPECT_EQ(w.Monitor().GetOpticsValue(9).value(), 3.5 + 0.25 * 9);
  EXPECT_EQ(w.dummy.ApertureNumber(), 3);

  struct Move {
    const char* member;
    std::int32_t a, b;
    std::vector<std::int32_t> want;
  } moves[] = {
      {"MoveAperture", 100, 200, {100, 200}},
      {"MoveApertureX", 7, 0, {7, 200}},
      {"MoveApertureY", -9, 0, {7, -9}},
      {"MoveApertureOffset", -3, 5, {4, -4}},
      {"MoveApertureOffset",
       std::numeric_limits<std::int32_t>::max(),
       0,
       {std::numeric_limits<std::int32_t>::max(), -4}},
  };
  // Each move starts from the previous one. The offset (-3, 5) takes (7, -9) to (4, -4). Adding
  // the int32 maximum to X then stops at that maximum instead of wrapping.
  for (const Move& m : moves) {
    SCOPED_TRACE(m.member);
    // MoveAperture and MoveApertureOffset take X and Y; the X-only and Y-only moves take one
    // value.
    const bool two =
        std::string(m.member) == "MoveAperture" || std::string(m.member) == "MoveApertureOffset";
    const TArgs args = two ? TArgs{qint32(m.a), qint32(m.b)} : TArgs{qint32(m.a)};
    ASSERT_TRUE(TWorld::Call(*ap, m.member, TMemberKind::kMethod, args).ok());
    EXPECT_EQ(xy(), m.want);
    EXPECT_EQ(w.Monitor().ReadI32(3, 3).value(), 4);
    EXPECT_EQ(w.Monitor().ReadI32(3, 4).value(), 4);
  }
  // InitializeAperture(6, 2) sets X to 0, leaves Y at -2001 and clears the simulator's aperture
  // number.
  ASSERT_TRUE(
      TWorld::Call(*ap, "InitializeAperture", TMemberKind::kMethod, {qint32(6), qint32(2)}).ok());
  EXPECT_EQ(xy(), (std::vector<std::int32_t>{0, -2001}));
  EXPECT_EQ(w.dummy.ApertureNumber(), 0);
  // Seven 1136 events: one for the ApNo put, five for the moves and one for InitializeAperture.
  EXPECT_EQ(w.Count(1136), 7);

  // Refused: out of range, and a row the table cannot give; nothing changes.
  const TCallResult far = TWorld::Call(*ap, "ApNo", TMemberKind::kPut, {qint32(20)});
  EXPECT_EQ(far.hresult, kE_UNEXPECTED);
  EXPECT_NE(far.description.find("aperture number"), std::string::npos) << far.description;
  EXPECT_EQ(
      TWorld::Call(*ap, "InitializeAperture", TMemberKind::kMethod, {qint32(6), qint32(3)}).hresult,
      kE_UNEXPECTED);
  // Row 7 is the one the reader refuses, so this ApNo put fails too and nothing moves.
  EXPECT_EQ(TWorld::Call(*ap, "ApNo", TMemberKind::kPut, {qint32(7)}).hresult, kE_UNEXPECTED);
  EXPECT_EQ(xy(), (std::vector<std::int32_t>{0, -2001}));
  EXPECT_EQ(w.Count(1136), 7);
  const TCallResult data =
      TWorld::Call(*ap, "GetApCtrlData", TMemberKind::kMethod, {qint32(1), qint32(2)});
  EXPECT_EQ(data.outputs.at(0).toDouble(), 0.0);
}

// No DebugMode is set here and the test link never connects, yet the CPD values still reach the
// simulator.
TEST(OfflineObjectsTest, NotReadyValuesGoToTheSimulatorAndInitializeTFELogsEveryStep) {
  TWorld w;
  auto cpd = w.Make("SockCPD98");
  ASSERT_TRUE(TWorld::Call(*cpd, "MCPIn", TMemberKind::kPut, {2.5}).ok());
  ASSERT_TRUE(TWorld::Call(*cpd, "MCPOut", TMemberKind::kPut, {-1.25}).ok());
  ASSERT_TRUE(TWorld::Call(*cpd, "CPDType", TMemberKind::kPut, {qint32(3)}).ok());
  EXPECT_EQ(w.dummy.McpIn(), 2.5);
  EXPECT_EQ(w.dummy.McpOut(), -1.25);
  EXPECT_EQ(w.dummy.CpdType(), 3);

  auto vac = w.Make("SockVacuum");
  const TCallResult gauge =
      TWorld::Call(*vac, "GetVacCalcConst", TMemberKind::kMethod, {qint32(2), 0.0, 0.0, 0.0});
  // The expected constants are read from the configuration's gauge type for gauge 2; a call for
  // gauge 5 is refused.
  const config::GaugeCoefficients c =
      config::TFIBSystemINI::GetGaugeCoefficients(w.initData.GaugeTypeOf(2));
  ASSERT_EQ(gauge.outputs.size(), 3u);
  EXPECT_EQ(gauge.outputs[0].toDouble(), c.K);
  EXPECT_EQ(gauge.outputs[1].toDouble(), c.A);
  EXPECT_EQ(gauge.outputs[2].toDouble(), c.B);
  EXPECT_EQ(TWorld::Call(*vac, "GetVacCalcConst", TMemberKind::kMethod, {qint32(5), 0.0, 0.0, 0.0})
                .hresult,
            kE_UNEXPECTED);

  auto sem = w.Make("SockMonitoringSEM");
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(TWorld::Call(*sem, "SetAccV", TMemberKind::kPut, {bad}).hresult, kE_UNEXPECTED);
  }
  // InitializeTFE logs its own name, then each step: four DAC writes of zero and two DO writes.
  // They go to the hub's command-info lines, which the memory hub collects whatever CmdInfoDisp
  // says.
  ASSERT_TRUE(TWorld::Call(*sem, "InitializeTFE", TMemberKind::kMethod).ok());
  EXPECT_EQ(w.hub.CmdInfoLines(),
            (std::vector<std::string>{"InitializeTFE", "MonitSemSetDac: AccV 0000 ",
                                      "MonitSemSetDac: ExtV 0000 ", "MonitSemSetDac: SupV 0000 ",
                                      "MonitSemSetDac: FilI 0000 ", "MonitSemSetDO: $A1, $00E1 ",
                                      "MonitSemSetDO: $41, $00E1 "}));
}

}  // namespace
}  // namespace tarvel::automation
