// The aperture controller in the production graph, against the controller simulator over
// loopback: changes that arrive and settle, the lens checks holding a change until the
// voltages read back match, refusals that send nothing, the deadline, the initialisation and
// the change back that follows it, the phase-3 initialisation after a connect, and a table file
// that cannot serve. Intervals are shortened; every wait polls the event loop with a bound.
#include <QByteArray>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/production_graph.h"
#include "loopback_peer.h"
#include "sequencers/ap_control.h"
#include "support/controller_sim.h"
#include "support/headless_graph.h"
#include "support/temp_dir.h"

namespace tarvel::sequencers {
namespace {

using tarvel::testing::WaitUntil;
namespace fs = std::filesystem;

// ---- the checks and conversions

TEST(ApChecks, LensChecksAndShiftCounts) {
  struct ClCase {
    double set, monitored;
    bool hard3;
    int clType;
    bool pass;
  };
  const ClCase cl[] = {
      {0.3, -1.05 + 0.6, false, 0, true},    // small setting: a 0.6 difference is tolerated
      {0.3, -1.05 + 0.8, false, 0, false},   // but not 0.8
      {5.0, -17.5 + 0.45, false, 0, true},   // below 5.5: 0.5 tolerated
      {9.3, -32.55 + 1.2, false, 0, true},   // 4 % of 32.55 is 1.302
      {9.3, -32.55 + 1.4, false, 0, false},  //
      {9.3, 25.295 + 1.0, true, 1, true},    // HARD3, CL type 1: (9.3 * 31500 / 10 - 4000) V
      {9.3, 25.295 + 1.1, true, 1, false},   // limit 1.0118
      {10.0, 30.0, true, 5, true},           // type 5: 0..30000 V
  };
  for (const ClCase& c : cl) {
    EXPECT_EQ(ap::CheckCL(c.set, c.monitored, c.hard3, c.clType).pass, c.pass)
        << "C.L. " << c.set << " monitored " << c.monitored << " hard3 " << c.hard3;
  }
  // An expectation of 3.0 kV gets the minimum limit 0.2, not 0.12.
  const TLensCheck three = ap::CheckOL(1.0 / 0.9, 0, 0, 30, 3.15, 3.0);
  EXPECT_NEAR(three.expected, 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(three.limit, 0.2);
  EXPECT_TRUE(three.pass);
  EXPECT_FALSE(ap::CheckOL(1.0 / 0.9, 0, 0, 30, 3.25, 3.0).pass);
  EXPECT_EQ(ap::OLFactor(5, true, 1), -2);
  EXPECT_EQ(ap::OLFactor(1, true, 1), -4.5);
  EXPECT_EQ(ap::OLFactor(1, true, 2), -3.5);
  EXPECT_EQ(ap::OLFactor(1, false, 1), -3.5);

  struct ShiftCase {
    double shift;
    int selector;
    std::int32_t count;
  };
  const ShiftCase shifts[] = {{0, 0, 8192},        {0, 2, 4096},       {-10, 0, 0},
                              {10, 0, 16383},      {10, 2, 8191},      {25, 0, 16383},
                              {-25, 0, 0},         {9.9999, 0, 16383}, {NAN, 0, 0},
                              {INFINITY, 2, 8191}, {-INFINITY, 0, 0}};
  for (const ShiftCase& s : shifts) {
    EXPECT_EQ(ap::ShiftCount(s.shift, s.selector), s.count)
        << "shift " << s.shift << " selector " << s.selector;
  }
}

// ---- through the graph and the simulator

std::vector<std::uint8_t> Bytes(const QJsonObject& frame) {
  const QByteArray b = QByteArray::fromHex(frame["payload"].toString().toLatin1());
  return {b.begin(), b.end()};
}

std::int32_t IntAt(const std::vector<std::uint8_t>& p, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 |
                                   std::uint32_t{p[at + 2]} << 8 | p[at + 3]);
}

double DoubleAt(const std::vector<std::uint8_t>& p, std::size_t at) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = u << 8 | p[at + static_cast<std::size_t>(i)];
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

bool Is(const QJsonObject& f, int unit, int item, int mode) {
  return f["unit"].toInt() == unit && f["item"].toInt() == item && f["mode"].toInt() == mode;
}

class ApControlTest : public tarvel::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(Data());
  }
  fs::path Data() const { return dir_ / "Data"; }
  fs::path OrvoFile() const { return Data() / "OrvoDataBase.sqlite"; }

  // The simulator, the graph over the test's data folder, connected and past its phases.
  bool Connect(const QStringList& simArgs = {}, hub::TSocketHub::Options hub = {},
               bool fastHub = true) {
    sim_ = std::make_unique<tarvel::testing::ControllerSim>(QStringList{"--sys-name", "ORVO-AP"} +
                                                            simArgs);
    if (!sim_->start()) return false;
    graph_ = tarvel::testing::MakeHeadlessGraph(
        fastHub ? tarvel::testing::FastHubOptions() : std::move(hub), Data().string());
    if (!graph_->Start().ok()) return false;
    Ap().SetIntervals(Fast());
    tarvel::testing::PressConnectTo(*graph_, sim_->port());
    if (!WaitUntil([&] { return graph_->Hub().LinkPhase() == 4; }, 10000)) return false;
    if (simArgs.contains("HARD3")) return true;
    // The simulator's power unit 1 (the column) reports on; switched off here, an arrived change
    // ends without lens checks, which have their own test on a HARD3 machine.
    if (!sim_->command("frame 18 3 2 00000000")) return false;
    return WaitUntil([&] { return !graph_->Link().PowerStatus(1); });
  }
  static TApIntervals Fast() {
    TApIntervals i;
    i.changeTick = milliseconds(20);
    i.initTick = milliseconds(100);
    i.changeDeadline = milliseconds(8000);
    i.stopDeadline = milliseconds(8300);
    i.settle = milliseconds(50);
    i.arrivalDelay = milliseconds(100);
    return i;
  }
  // Every stage axis initialised, as the controller reports it.
  bool InitialiseStage() {
    for (int axis = 0; axis < 5; ++axis) {
      if (!graph_->Commands().CmdStageInitialize(axis).ok()) return false;
    }
    return WaitUntil([&] { return graph_->Models().Stage.AllAxesInitialised(false); });
  }
  // Writes columns of aperture n in every ORVO table, as the aperture page would.
  bool SetRow(int n, const std::string& assignments) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(OrvoFile().c_str(), &db) == SQLITE_OK;
    for (const char* t : refdata::TApDataBase::kTableNames) {
      const std::string sql = "UPDATE \"" + std::string(t) + "\" SET " + assignments +
                              " WHERE \"AP-No\" = " + std::to_string(n);
      ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
  }
  TApControl& Ap() { return graph_->ApControl(); }
  int FramesNow() { return static_cast<int>(sim_->receivedFrames().size()); }
  std::vector<QJsonObject> Sent(int from, int unit, int item) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& f : sim_->receivedFrames().mid(from))
      if (Is(f, unit, item, 1)) out.push_back(f);
    return out;
  }
  bool MemoSays(const std::string& part) {
    for (const std::string& l : graph_->Hub().MemoSocket().Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Runs a change to n and waits for its end; the end's verdict.
  std::optional<bool> ChangeAndWait(int n, int timeoutMs = 10000) {
    std::optional<bool> ended;
    auto c = QObject::connect(&Ap(), &TApControl::ChangeEnded,
                              [&](int ap, bool ok) { ended = ap == n && ok; });
    if (!Ap().Change(n).ok()) {
      QObject::disconnect(c);
      return std::nullopt;
    }
    (void)WaitUntil([&] { return ended.has_value(); }, timeoutMs);
    QObject::disconnect(c);
    return ended;
  }

  std::unique_ptr<tarvel::testing::ControllerSim> sim_;
  std::unique_ptr<app::TProductionGraph> graph_;
};

TEST_F(ApControlTest, AChangeSendsTheRowArrivesAndEndsWithTheNumberPublished) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(InitialiseStage());
  ASSERT_TRUE(SetRow(4,
                     "\"AP-X address\" = 300.7, \"AP-Y address\" = 200, \"C.L.\" = 8.25, "
                     "\"ShiftX\" = 12, \"ShiftY\" = -3, \"Brightness\" = 1.5"));
  EXPECT_TRUE(Ap().SetBrightnessOffset(0.25));
  EXPECT_FALSE(Ap().SetBrightnessOffset(NAN));
  EXPECT_EQ(Ap().BrightnessOffset(), 0.25);
  const int before = FramesNow();
  const std::optional<bool> ended = ChangeAndWait(4);
  ASSERT_TRUE(ended.has_value()) << "the change never ended";
  EXPECT_TRUE(*ended);

  // The table command carries the row (addresses floored, the shift count clamped, the
  // brightness offset added), then the select.
  const auto table = Sent(before, 20, 12);
  ASSERT_EQ(table.size(), 1u);
  const std::vector<std::uint8_t> p = Bytes(table[0]);
  ASSERT_EQ(p.size(), 124u);
  EXPECT_EQ(IntAt(p, 0), 4);
  EXPECT_EQ(DoubleAt(p, 4), 200);            // AP-Y
  EXPECT_EQ(DoubleAt(p, 12), 300);           // AP-X
  EXPECT_EQ(DoubleAt(p, 28), 1.75);          // brightness + offset
  EXPECT_EQ(DoubleAt(p, 60), 5734);          // shift count Y: (-3 + 10) * 16384 / 20
  EXPECT_EQ(DoubleAt(p, 68), 16383);         // shift count X: 12 V is past the top
  EXPECT_EQ(DoubleAt(p, 4 + 14 * 8), 8.25);  // C.L. last
  const auto select = Sent(before, 20, 4);
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(IntAt(Bytes(select[0]), 4), 4);

  EXPECT_EQ(graph_->Models().Aperture.Information().first.x, 300);
  EXPECT_EQ(Ap().OkCount(), 1);
  EXPECT_EQ(Ap().NgCount(), 0);
  EXPECT_EQ(Ap().LastReached(), 4);
  EXPECT_FALSE(Ap().TimerActive());
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureMoving(), 0);
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureNo(), 4);
  EXPECT_TRUE(MemoSays("aperture 4 reached"));
  // The grid: the target in row 1, the target addresses in row 2, the set values below; the
  // probe row's second cell is the current read back, not the controller's.
  const TApControl::TGrid& g = Ap().Grid();
  EXPECT_EQ(g.number, "4");
  EXPECT_EQ(g.position, (std::array<std::string, 2>{"******/   300", "******/   200"}));
  EXPECT_EQ(g.values[0][0], "  8.250");
  EXPECT_EQ(g.values[5][1], " 1.8");  // brightness with the offset
  EXPECT_EQ(g.values[6][0], "   1.0");
  EXPECT_EQ(g.values[6][1], "");
}

// A change whose commands cannot go out publishes nothing: the record keeps the aperture
// reached last (not -1), the controller keeps its last reached number, and the failure is
// counted and said.
TEST_F(ApControlTest, AChangeThatCannotBeSentPublishesNothing) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(InitialiseStage());
  ASSERT_TRUE(SetRow(4, "\"AP-X address\" = 300, \"AP-Y address\" = 200"));
  ASSERT_EQ(ChangeAndWait(4), std::optional<bool>(true));
  graph_->Hub().PressDisconnect();
  ASSERT_TRUE(WaitUntil([&] { return !graph_->Link().IsConnected(); }));

  std::optional<bool> ended;
  QObject::connect(&Ap(), &TApControl::ChangeEnded, [&](int n, bool ok) { ended = n == 5 && ok; });
  const base::Status s = Ap().Change(5);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(ended, std::optional<bool>(false));
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureNo(), 4);
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureMoving(), 0);
  EXPECT_EQ(Ap().LastReached(), 4);
  EXPECT_EQ(Ap().Target(), 4);
  EXPECT_EQ(Ap().NgCount(), 1);
  EXPECT_EQ(Ap().Grid().counters, "OK: 1(0); NG: 1");
  EXPECT_FALSE(Ap().Moving());
  EXPECT_TRUE(MemoSays("change to aperture 5 not sent"));
}

TEST_F(ApControlTest, RefusedChangesSendNothingAndSayWhy) {
  ASSERT_TRUE(Connect());
  // The controller reports the stage axes not initialised: alarm 85.
  QString hex = "0000000500000000000000000000000000000000";
  for (int axis = 0; axis < 5; ++axis) hex += QString(40, '0');
  ASSERT_TRUE(sim_->command("frame 10 1 2 " + hex));
  ASSERT_TRUE(WaitUntil([&] { return !graph_->Models().Stage.AllAxesInitialised(false); }));
  const int before = FramesNow();
  std::vector<int> notified;
  QObject::connect(&graph_->Notifications(), &hub::TNotificationService::Notified,
                   [&](int id) { notified.push_back(id); });
  base::Status s = Ap().Change(2);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("stage is not initialised"), std::string::npos) << s.message();
  EXPECT_EQ(*graph_->Records().Monitor.GetAlarm(85), -1);
  EXPECT_EQ(graph_->Notifications().CurrentAlarm(), 85);
  EXPECT_EQ(notified, (std::vector<int>{1150, 1145}));
  ASSERT_TRUE(InitialiseStage());

  for (int n : {-1, 20, 1000}) {
    s = Ap().Change(n);
    EXPECT_EQ(s.code(), base::Status::Code::kOutOfRange) << n;
    EXPECT_NE(s.message().find("outside 0..19"), std::string::npos) << s.message();
  }
  EXPECT_EQ(Ap().Initialise(0, 3).code(), base::Status::Code::kOutOfRange);
  EXPECT_EQ(Ap().Start(5).code(), base::Status::Code::kInvalidArgument);

  // A value in the row that is not a number is never sent.
  ASSERT_TRUE(SetRow(8, "\"C.L.\" = 1e999"));  // infinity
  s = Ap().Change(8);
  EXPECT_EQ(s.code(), base::Status::Code::kCorrupt) << s.message();
  EXPECT_NE(s.message().find("\"C.L.\""), std::string::npos) << s.message();

  // The aperture axes lose their initialisation: alarm 86.
  ASSERT_TRUE(sim_->command("set aperture-initialised 0"));
  ASSERT_TRUE(graph_->Link().CmdApertureRequest(2).ok());
  ASSERT_TRUE(WaitUntil([&] { return !graph_->Models().Aperture.ApertureInitialised(); }));
  notified.clear();
  s = Ap().Change(2);
  EXPECT_NE(s.message().find("aperture axes are not initialised"), std::string::npos)
      << s.message();
  EXPECT_EQ(*graph_->Records().Monitor.GetAlarm(86), -1);
  EXPECT_EQ(graph_->Notifications().CurrentAlarm(), 86);
  EXPECT_EQ(notified, (std::vector<int>{1150, 1145}));

  tarvel::testing::Pump(100);
  for (int item : {4, 6, 12}) EXPECT_TRUE(Sent(before, 20, item).empty()) << "item " << item;
  EXPECT_FALSE(Ap().Moving());
  EXPECT_TRUE(MemoSays("outside 0..19"));
  EXPECT_TRUE(MemoSays("is not a number"));
}

TEST_F(ApControlTest, AChangeThatCannotArriveEndsAtTheDeadlineWithAMemoLine) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(InitialiseStage());
  // Far beyond what the axes travel before the deadline.
  ASSERT_TRUE(SetRow(6, "\"AP-X address\" = 900000"));
  TApIntervals i = Fast();
  i.changeDeadline = milliseconds(600);
  i.stopDeadline = milliseconds(700);
  Ap().SetIntervals(i);
  const std::optional<bool> ended = ChangeAndWait(6);
  ASSERT_TRUE(ended.has_value()) << "the change hung";
  EXPECT_FALSE(*ended);
  EXPECT_EQ(Ap().NgCount(), 1);
  EXPECT_EQ(Ap().OkCount(), 0);
  EXPECT_EQ(Ap().Grid().status, "Time Out");
  EXPECT_FALSE(Ap().TimerActive());
  EXPECT_TRUE(MemoSays("change to aperture 6 timed out"));
  // Not reached: the record keeps -1 and no longer flags a change in progress.
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureMoving(), 0);
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureNo(), -1);
  // The controller stays usable: a reachable aperture next.
  Ap().SetIntervals(Fast());
  ASSERT_TRUE(SetRow(1, "\"AP-X address\" = 100, \"AP-Y address\" = 100"));
  ASSERT_TRUE(graph_->Commands().CmdApertureMoveXY(100, 100).ok());
  EXPECT_EQ(ChangeAndWait(1, 20000), std::optional<bool>(true));
}

// A change started while one runs replaces it: the new target is the one that ends, nothing
// times out, and the beam shift follows the difference of the two rows' shifts, since the
// controller reported the first aperture selected.
TEST_F(ApControlTest, ANewChangeReplacesTheRunningOneAndCarriesTheShiftDifference) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(InitialiseStage());
  ASSERT_TRUE(SetRow(6, "\"AP-X address\" = 900000, \"ShiftX\" = 0.5, \"ShiftY\" = -1"));
  ASSERT_TRUE(SetRow(1,
                     "\"AP-X address\" = 100, \"AP-Y address\" = 100, \"ShiftX\" = 2, "
                     "\"ShiftY\" = 1"));
  std::vector<std::pair<int, bool>> ends;
  QObject::connect(&Ap(), &TApControl::ChangeEnded,
                   [&](int n, bool ok) { ends.emplace_back(n, ok); });
  ASSERT_TRUE(Ap().Change(6).ok());
  ASSERT_TRUE(WaitUntil([&] { return graph_->Models().Aperture.Information().number == 6; }));
  ASSERT_TRUE(Ap().Change(1).ok());
  EXPECT_EQ(Ap().ReachedBefore(), 6);
  const double bx = *graph_->Records().Monitor.GetOpticsValue(8);
  const double by = *graph_->Records().Monitor.GetOpticsValue(9);
  EXPECT_DOUBLE_EQ(Ap().ShiftCorrectionX(), bx + 1.5);
  EXPECT_DOUBLE_EQ(Ap().ShiftCorrectionY(), by + 2.0);
  ASSERT_TRUE(WaitUntil([&] { return !ends.empty(); }, 20000));
  EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, true}}));
  EXPECT_EQ(Ap().NgCount(), 0);
  EXPECT_EQ(Ap().OkCount(), 1);
  EXPECT_EQ(Ap().OkFromUnknown(), 0);  // the controller knew aperture 6 at the start
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureNo(), 1);
}

// With the column power on (a "HARD3" system), an arrived change waits for the lens voltages
// read back to match the row before it ends.
TEST_F(ApControlTest, AnArrivedChangeWaitsForTheLensesToSettle) {
  ASSERT_TRUE(Connect({"--hard-type", "HARD3"}));
  ASSERT_TRUE(InitialiseStage());
  ASSERT_TRUE(graph_->Commands().CmdHard3Request().ok());
  ASSERT_TRUE(WaitUntil([&] { return graph_->Link().PowerStatus(1); }))
      << "the simulated column power is off";
  ASSERT_TRUE(SetRow(2, "\"AP-X address\" = 200, \"AP-Y address\" = 100"));
  // The system model's CL type (the System page's), not the record's: the two differ here.
  const int clType = 4;
  graph_->Link().SystemInfo().SetCLType(clType);
  ASSERT_NE(*graph_->Records().Monitor.GetCLType(), clType);
  // The lens voltages the row asks for, as the IOS board's monitor channels (12 OL, 14 CL) must
  // read them back: count c reads (c * 20 / 4096 - 10) * 10 kV.
  const double clKV =
      (9.3 * (ap::kCLMax[clType] - ap::kCLMin[clType]) / 10 + ap::kCLMin[clType]) / 1000;
  const double accV = *graph_->Records().Monitor.GetRefAccV();
  const double olKV = accV / 30 * (8.865 * ap::OLFactor(clType, false, 1));
  auto count = [](double kv) { return std::lround((kv / 10 + 10) * 4096 / 20); };
  ASSERT_TRUE(sim_->command(QString("set hard3.adc 3 12 %1").arg(count(olKV))));
  ASSERT_TRUE(sim_->command("set hard3.adc 3 14 0"));  // CL far off
  ASSERT_TRUE(graph_->Commands().CmdHard3Request().ok());

  std::optional<bool> ended;
  QObject::connect(&Ap(), &TApControl::ChangeEnded, [&](int, bool ok) { ended = ok; });
  ASSERT_TRUE(Ap().Change(2).ok());
  ASSERT_TRUE(WaitUntil([&] { return Ap().LastReached() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return Ap().Grid().clStatus == "CL Checking"; }));
  tarvel::testing::Pump(200);
  EXPECT_FALSE(ended.has_value()) << "ended before the CL voltage settled";
  EXPECT_FALSE(Ap().Completion());
  // The OL voltage is right already, but nothing reads "Complete" while the CL is checked.
  EXPECT_EQ(Ap().Grid().olStatus, "OL Waiting");
  EXPECT_NE(Ap().Grid().status, "Complete");

  ASSERT_TRUE(sim_->command(QString("set hard3.adc 3 14 %1").arg(count(clKV))));
  ASSERT_TRUE(graph_->Commands().CmdHard3Request().ok());
  ASSERT_TRUE(WaitUntil([&] { return ended.has_value(); }, 10000)) << Ap().Grid().clStatus;
  EXPECT_TRUE(*ended);
  EXPECT_EQ(Ap().Grid().clStatus, "CL Good");
  EXPECT_EQ(Ap().Grid().olStatus, "OL Good");
  EXPECT_EQ(Ap().NgCount(), 0);

  EXPECT_EQ(Ap().Grid().status, "Complete");
  // A CL type outside the table cannot be checked: the change says so and times out instead
  // of reading past the range table.
  graph_->Link().SystemInfo().SetCLType(9);
  TApIntervals i = Fast();
  i.changeDeadline = milliseconds(800);
  i.stopDeadline = milliseconds(900);
  Ap().SetIntervals(i);
  EXPECT_EQ(ChangeAndWait(2), std::optional<bool>(false));
  EXPECT_TRUE(MemoSays("CL type 9 is outside 0..5"));
}

TEST_F(ApControlTest, InitialisationHomesTheAxesThenReturnsToAnAperture) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(InitialiseStage());
  ASSERT_TRUE(SetRow(3, "\"AP-X address\" = 300, \"AP-Y address\" = 300"));
  // Away from the origin, then the axes forget where they are.
  ASSERT_TRUE(graph_->Commands().CmdApertureMoveXY(500, 200).ok());
  ASSERT_TRUE(WaitUntil([&] { return graph_->Models().Aperture.Information().first.x == 500; }));
  ASSERT_TRUE(sim_->command("set aperture-initialised 0"));
  ASSERT_TRUE(graph_->Link().CmdApertureRequest(4).ok());
  ASSERT_TRUE(WaitUntil([&] { return graph_->Models().Aperture.Information().number == -1; }));

  const int before = FramesNow();
  std::optional<bool> ended;
  QObject::connect(&Ap(), &TApControl::ChangeEnded, [&](int n, bool ok) { ended = n == 3 && ok; });
  ASSERT_TRUE(Ap().Initialise(1, 2).ok());
  EXPECT_EQ(Ap().State(), TApControl::TState::kInitialising);
  EXPECT_EQ(Ap().TimerInterval(), 100);
  ASSERT_TRUE(WaitUntil([&] { return ended.has_value(); }, 15000));
  EXPECT_TRUE(*ended);
  const auto init = Sent(before, 20, 6);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(IntAt(Bytes(init[0]), 0), 1);
  EXPECT_EQ(IntAt(Bytes(init[0]), 4), 2);
  // The change back to aperture 3 (the controller knew none) followed the homing.
  const auto table = Sent(before, 20, 12);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(IntAt(Bytes(table[0]), 0), 3);
  EXPECT_TRUE(graph_->Models().Aperture.ApertureInitialised());
  EXPECT_EQ(graph_->Models().Aperture.Information().first.x, 300);
  // The change back started with the controller knowing no aperture.
  EXPECT_EQ(Ap().OkCount(), 1);
  EXPECT_EQ(Ap().OkFromUnknown(), 1);
}

// After a connection to a controller that knows no aperture, phase 3 initialises the axes.
TEST_F(ApControlTest, PhaseThreeInitialisesTheAxesWhenTheControllerKnowsNoAperture) {
  hub::TSocketHub::Options hub = tarvel::testing::FastHubOptions();
  hub.intervals.phase2Ms = 500;  // room for the aperture reports before phase 3
  ASSERT_TRUE(Connect({}, hub, false));
  ASSERT_TRUE(InitialiseStage());
  // A controller restart later: the axes uninitialised, no aperture.
  ASSERT_TRUE(sim_->command("set aperture-initialised 0"));
  graph_->Hub().PressDisconnect();
  ASSERT_TRUE(WaitUntil([&] { return !graph_->Link().IsConnected(); }));
  const int before = FramesNow();
  graph_->Hub().PressConnect();
  ASSERT_TRUE(WaitUntil([&] { return graph_->Hub().LinkPhase() == 4; }, 10000));
  ASSERT_TRUE(WaitUntil([&] { return !Sent(before, 20, 6).empty(); }));
  const auto init = Sent(before, 20, 6);
  EXPECT_EQ(IntAt(Bytes(init[0]), 0), TApControl::kInitAction);
  EXPECT_EQ(IntAt(Bytes(init[0]), 4), 2);
  ASSERT_TRUE(WaitUntil([&] { return Ap().LastReached() == 3; }, 20000));
  EXPECT_TRUE(graph_->Models().Aperture.ApertureInitialised());
}

// A PADO installation on a fresh data folder has its own line's tables from the start.
TEST_F(ApControlTest, APadoInstallationStartsWithItsOwnTables) {
  auto graph =
      tarvel::testing::MakeHeadlessGraph(tarvel::testing::FastHubOptions(), Data().string(), 2);
  EXPECT_EQ(graph->ApDataBase().MachineType(), 2);
  const base::Result<double> probe = graph->ApDataBase().Value("ProbeCurrent", 0);
  ASSERT_TRUE(probe.ok()) << probe.status().message();
  EXPECT_EQ(*probe, 3000);  // the PADO line's first row
  EXPECT_TRUE(fs::exists(Data() / "PadoDataBase.sqlite"));
  EXPECT_FALSE(fs::exists(OrvoFile()));
}

// A damaged table file holds calibrated rows: the graph leaves it as it is, says so at alarm
// level in the memo and the log, refuses every change, and serves the calibrated rows again as
// soon as a good copy is in place.
TEST_F(ApControlTest, ADamagedTableFileIsNeverReplacedByDefaultRows) {
  {
    auto first =
        tarvel::testing::MakeHeadlessGraph(tarvel::testing::FastHubOptions(), Data().string());
  }
  ASSERT_TRUE(SetRow(2, "\"AP-X address\" = 320, \"AP-Y address\" = 140"));
  const fs::path good = dir_ / "good.sqlite";
  fs::copy_file(OrvoFile(), good);
  std::string bytes;
  {
    std::ifstream in(OrvoFile(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (std::size_t i = 0; i < 100; ++i) bytes[i] = 'Z';  // the header page, torn
  std::ofstream(OrvoFile(), std::ios::binary | std::ios::trunc) << bytes;

  std::vector<std::string> log;
  hub::TSocketHub::Options o = tarvel::testing::FastHubOptions();
  o.log = [&log](const std::string&, const std::string& line) { log.push_back(line); };
  ASSERT_TRUE(Connect({}, o, false));
  bool logged = false;
  for (const std::string& l : log)
    logged |= l.find("ALARM: aperture tables") != std::string::npos &&
              l.find(OrvoFile().string()) != std::string::npos;
  EXPECT_TRUE(logged) << "no alarm-level line naming the file";
  EXPECT_FALSE(fs::exists(fs::path(OrvoFile()).concat(".corrupt")));

  ASSERT_TRUE(InitialiseStage());
  const int before = FramesNow();
  const base::Status s = Ap().Change(2);
  EXPECT_EQ(s.code(), base::Status::Code::kCorrupt) << s.message();
  EXPECT_TRUE(MemoSays("change to aperture 2 refused"));
  tarvel::testing::Pump(50);
  EXPECT_TRUE(Sent(before, 20, 12).empty());
  {
    std::ifstream in(OrvoFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the file was touched";
  }

  // A good copy put in place: the calibrated row is driven, no restart needed.
  fs::copy_file(good, OrvoFile(), fs::copy_options::overwrite_existing);
  ASSERT_EQ(ChangeAndWait(2), std::optional<bool>(true));
  EXPECT_EQ(Ap().TargetX(), 320);
  EXPECT_EQ(Ap().TargetY(), 140);
}

// A file that cannot serve is said in the memo and the log, the server runs on, and a change is
// refused with the reason.
TEST_F(ApControlTest, AReadOnlyFileWithoutTablesIsReportedAndTheServerRunsOn) {
  // Read-only and lacking the tables: every preparation fails, each one said; a change says why.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(OrvoFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (a INTEGER)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ::chmod(OrvoFile().c_str(), 0444);
  std::vector<std::string> log;
  hub::TSocketHub::Options o = tarvel::testing::FastHubOptions();
  o.log = [&log](const std::string&, const std::string& line) { log.push_back(line); };
  ASSERT_TRUE(Connect({}, o, false));
  EXPECT_FALSE(graph_->ApDataBase().PrepareStatus().ok());
  bool logged = false;
  for (const std::string& l : log)
    logged |= l.find("aperture tables") != std::string::npos &&
              l.find("ApOpticsCtrl.db") != std::string::npos;
  EXPECT_TRUE(logged) << "the failure did not reach the log";
  ASSERT_TRUE(InitialiseStage());
  const int before = FramesNow();
  const base::Status s = Ap().Change(1);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("change to aperture 1 refused"), std::string::npos) << s.message();
  EXPECT_TRUE(MemoSays("change to aperture 1 refused"));
  tarvel::testing::Pump(50);
  EXPECT_TRUE(Sent(before, 20, 12).empty());
  EXPECT_EQ(*graph_->Records().Monitor.GetApertureMoving(), 0);
}

}  // namespace
}  // namespace tarvel::sequencers
