// The stage, vacuum, ion and ion-column vacuum models fed by the controller simulator over
// loopback: its moving stage, its vacuum devices and ion reports, and malformed frames of each
// unit sent through the same link.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "link/orvo_com_ana.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

using model::kAxisMoving;
using testing::WaitUntil;

// An empty payload is written as "-" rather than as nothing, so the frame command keeps all four
// fields; otherwise each byte becomes two lowercase hex digits, e.g. {0x0A, 0xFF} gives "0aff".
QString Hex(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return "-";
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
          .toHex());
}

// Each test builds its own simulator and link; `sim` stays null until Start runs, so Start must
// come before Sim, Frame or LoadStage.
class UnitModelsSimTest : public ::testing::Test {
 protected:
  // The arguments go to the simulator's command line, so each test picks the controller behaviour
  // it needs before the link connects.
  void Start(QStringList args = {}) {
    sim = std::make_unique<tarvel::testing::ControllerSim>(args);
    ASSERT_TRUE(sim->start());
    link.IPAddr = "127.0.0.1";
    link.Port = std::to_string(sim->port());
    link.Connect();
    // Both conditions are needed: a non-zero IsConnected alone does not rule out a link that has
    // already closed.
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));
  }
  // Sends one report or frame from the simulator and waits until the link has read it.
  void Sim(const QString& line) {
    // The count is taken before the command is sent, and the wait needs a strictly larger count,
    // so a frame that arrived earlier cannot satisfy it.
    const auto before = link.FramesReceived();
    ASSERT_TRUE(sim->command(line)) << line.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return link.FramesReceived() > before; })) << line.toStdString();
  }
  // Frame sends raw bytes for any unit and item, which lets the malformed cases below bypass the
  // simulator's own report builders.
  void Frame(int unit, int item, int mode, const std::vector<std::uint8_t>& payload) {
    Sim(QString("frame %1 %2 %3 %4").arg(unit).arg(item).arg(mode).arg(Hex(payload)));
  }
  model::TOrvoStageInfo& Stage() { return link.Models().Stage; }
  // The stage limits and positions, as the controller reports them.
  void LoadStage() {
    // The parameter request goes first. The wait then needs both Z's upper limit (parameters[5] =
    // 21500) and its position (10000), so it only ends once both replies have been decoded.
    ASSERT_TRUE(link.Commands().CmdStageParamRequest().ok());
    ASSERT_TRUE(link.CmdStageRequest(1).ok());
    ASSERT_TRUE(WaitUntil([&] {
      return Stage().Axis(2).parameters[5] == 21500 && Stage().Axis(2).position == 10000;
    }));
  }

  std::unique_ptr<tarvel::testing::ControllerSim> sim;
  test::TTestLink link;
};

TEST_F(UnitModelsSimTest, AStageMoveIsTrackedToCompletionAgainstTheMovingStage) {
  Start();
  LoadStage();
  // Before the controller's limits arrived, every non-zero target was out of range; now Z's
  // upper limit is the reported 21500.
  EXPECT_FALSE(Stage().CheckLimit(2, 21501));
  // Z goes from the reported 10000 to 14000, inside the 21500 limit just loaded.
  ASSERT_TRUE(link.Commands().CmdStageGo(2, 14000.0f).ok());
  // These hold right after the command, before any report arrives: the model records the target
  // and opens the move itself.
  EXPECT_TRUE(Stage().InRange(2));
  EXPECT_FALSE(Stage().IsMoveDone(2));
  const auto reportsBefore = Stage().ReportCounter();
  bool sawMoving = false;
  // `sawMoving` is OR-ed on every poll because the in-between state is transient; a single check
  // at the end would always see the finished move.
  ASSERT_TRUE(WaitUntil(
      [&] {
        sawMoving |= Stage().IsMoving(2) && Stage().Axis(2).position > 10000 &&
                     Stage().Axis(2).position < 14000;
        return Stage().IsMoveDone(2);
      },
      10000));
  EXPECT_EQ(Stage().Axis(2).position, 14000);
  EXPECT_TRUE(sawMoving);
  EXPECT_GT(Stage().ReportCounter() - reportsBefore, 2);  // reported repeatedly while moving

  // A relative move is measured from the position the controller reported.
  ASSERT_TRUE(link.Commands().CmdStageGoOffset(0, -5000.0f).ok());
  // The target is the reported position plus the offset, so the controller must have reported
  // 150000 for X: 150000 - 5000 = 145000.
  EXPECT_FLOAT_EQ(Stage().Axis(0).target, 145000.0f);
  ASSERT_TRUE(WaitUntil([&] { return Stage().IsMoveDone(0); }, 10000));
  EXPECT_EQ(Stage().Axis(0).position, 145000);
}

TEST_F(UnitModelsSimTest, AnAxisThatStopsShortKeepsItsMoveOpen) {
  // The simulator stops axis 1 short of its target.
  Start({"--stage-stuck-axis", "1"});
  LoadStage();
  ASSERT_TRUE(link.Commands().CmdStageGo(1, 152000.0f).ok());
  // The controller says stopped, 20 units short; the model still reports the axis moving.
  ASSERT_TRUE(
      WaitUntil([&] { return Stage().Axis(1).position == 151980 && !Stage().IsMoving(1); }, 10000));
  // IsMoving follows the controller's stop, but the move stays open and the status keeps the
  // kAxisMoving bit because the target was never reached.
  EXPECT_FALSE(Stage().IsMoveDone(1));
  EXPECT_EQ(Stage().Axis(1).status & kAxisMoving, kAxisMoving);
}

TEST_F(UnitModelsSimTest, StageReportsAndFaultsOfThePadoLine) {
  // The system name, contact flag and stage word are simulator settings; the last one comes back
  // below as `stageWord`.
  Start({"--sys-name", "PADO-TEST", "--stage-contact", "1", "--stage-word", "0x61"});
  // The items are sent one at a time, each awaited, so every decode finishes before the next
  // report arrives.
  for (const char* item : {"1", "2", "5", "6", "9"}) Sim(QString("report 10 ") + item);
  const model::StageInformation info = Stage().StageInformation();
  EXPECT_EQ(info.axisCount, 7);  // with the two aperture axes
  // Both status words of axis 0 carry the same value.
  EXPECT_EQ(info.axes[0].status, 79);
  EXPECT_EQ(info.axes[0].status2, 79);
  EXPECT_EQ(info.axes[6].position, 1000);
  EXPECT_EQ(info.axes[6].parameters[5], 300000);
  EXPECT_EQ(info.axes[4].speeds[3][5], 1000);
  EXPECT_EQ(info.stageText, "SIM-STAGE 1.00");
  EXPECT_EQ(info.stageWord, 0x61);
}

TEST_F(UnitModelsSimTest, VacuumKeywordsChangeTheDevicesTheModelShows) {
  // The publication pass takes the states-changed flag after every frame and announces it.
  int statesChanged = 0;
  // The handler is connected before Start, so notifications raised while the first reports are
  // decoded are counted too.
  QObject::connect(&link.Notifications(), &hub::TNotificationService::Notified, [&](int id) {
    if (id == 1130) ++statesChanged;
  });
  Start({"--vac-interlock", "1"});
  // Items 1, 5 and 3 fill different groups; the checks below read group 1 and summary 2 together.
  Sim("report 9 1");
  Sim("report 9 5");
  Sim("report 9 3");
  model::VacInformation info = link.Models().Vacuum.VacInformation();
  EXPECT_EQ(info.counts, (std::array<std::int32_t, 3>{115, 72, 102}));
  EXPECT_EQ(info.states[1][9], 0);
  EXPECT_EQ(info.summary2, 0x80);  // the ion-chamber interlock bit
  EXPECT_EQ(info.texts[1], "SIM-VACUUM READY");
  EXPECT_GT(statesChanged, 0);

  // The baseline is taken after the reports, so the later check needs a new announcement caused by
  // the command itself.
  const int before = statesChanged;
  ASSERT_TRUE(link.Commands().CmdVacCommand("VOPEN_SUB").ok());
  // The command's effect only shows once the simulator's following vacuum report is decoded, hence
  // the wait on group 1 slot 9.
  ASSERT_TRUE(WaitUntil([&] { return link.Models().Vacuum.VacInformation().states[1][9] == 2; }));
  EXPECT_GT(statesChanged, before);
  // The in-memory record copy got both writes: the new state 2 and a change flag of -1 for the
  // same slot.
  EXPECT_EQ(link.partVacRecord.states[1][9], 2);
  EXPECT_EQ(link.partVacRecord.flags[1][9], -1);
  ASSERT_TRUE(link.Commands().CmdVacCommand("LIFT_DOWN").ok());
  // LIFT_DOWN changes a slot in group 0, not group 1.
  ASSERT_TRUE(WaitUntil([&] { return link.Models().Vacuum.VacInformation().states[0][44] == 3; }));
}

TEST_F(UnitModelsSimTest, IonAndIonColumnReportsFillTheirModels) {
  int ionData = 0;
  // The counter is connected before Start, so it also counts ion data signalled by the reports
  // sent here.
  QObject::connect(&link, &TOrvoComAna::OnUpIonData, [&] { ++ionData; });
  Start();
  // Item order matters for the source name: item 10 is sent after item 2, and its name is the one
  // kept.
  for (int item : {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}) Sim(QString("report 6 %1").arg(item));
  model::IonInformation ion = link.Models().Ion.IonInformation();
  EXPECT_EQ(ion.sourceName, "GA-SIM");  // from item 10, after item 2
  EXPECT_EQ(ion.sourceType, "TYPE-2");
  EXPECT_EQ(ion.identification[2], 0x0506);
  EXPECT_EQ(ion.status2, 0x26);
  EXPECT_DOUBLE_EQ(ion.setValues[7], 6.5);
  EXPECT_EQ(ion.time2.month, 12);
  EXPECT_EQ(ion.emission, -1);
  EXPECT_EQ(ion.hours, 3);
  EXPECT_EQ(ion.q0, 71);
  // The publication pass took the report and the emission change into the ion record.
  ASSERT_TRUE(link.Records().Ion.GetIonValue(1).ok());
  EXPECT_DOUBLE_EQ(*link.Records().Ion.GetIonValue(1), ion.readings[0]);
  ASSERT_TRUE(link.Records().Ion.GetIonValue(19).ok());
  EXPECT_DOUBLE_EQ(*link.Records().Ion.GetIonValue(19), ion.m[0]);

  // The monitor sends counted channel reports until it is stopped.
  ASSERT_TRUE(link.Commands().CmdIonMonitorStart().ok());
  // The counter and the signal count are sampled together, so the two checks below measure the
  // same stretch of monitoring.
  const auto counter = link.Models().Ion.IonInformation().reportCounter;
  const int signalled = ionData;
  ASSERT_TRUE(WaitUntil(
      [&] { return link.Models().Ion.IonInformation().reportCounter >= counter + 2; }, 5000));
  EXPECT_GE(ionData, signalled + 2);  // each new counter value
  ASSERT_TRUE(link.Commands().CmdIonMonitorStop().ok());

  // Item 6 is not requested. The wait on values[5] == 4 targets the last value in the expected
  // array.
  for (int item : {1, 2, 3, 4, 5, 7, 8}) ASSERT_TRUE(link.Commands().CmdIonVacRequest(item).ok());
  ASSERT_TRUE(WaitUntil([&] { return link.Models().IonVac.IonVacInformation().values[5] == 4; }));
  const model::IonVacInformation vac = link.Models().IonVac.IonVacInformation();
  EXPECT_DOUBLE_EQ(vac.vacuum, 2.5e-5);
  EXPECT_EQ(vac.values, (std::array<std::int32_t, 6>{1, 0, 1, 1, 3, 4}));
  // values[3] was 1 in the snapshot above; the reset is seen as it falls to 0.
  ASSERT_TRUE(link.Commands().CmdIonVacResetInterlock().ok());
  ASSERT_TRUE(WaitUntil([&] { return link.Models().IonVac.IonVacInformation().values[3] == 0; }));
}

// Malformed reports, over the same link: counts beyond the arrays or the payload, cut fields,
// texts without terminators. Each must store what it holds and nothing beyond.
TEST_F(UnitModelsSimTest, MalformedReportsStoreOnlyWhatTheyHold) {
  Start();
  using W = base::ByteWriter;
  struct Case {
    const char* name;
    int unit, item;
    std::vector<std::uint8_t> payload;
    std::function<void(test::TTestLink&)> check;
  };
  // Each axis record is five big-endian 32-bit words, with status first and position fourth.
  const auto axis = [](W& w, std::int32_t status, std::int32_t position) {
    w.i32be(status).i32be(0).i32be(0).i32be(position).i32be(0);
  };
  // An axis count of 1000 and four stage status words 1..4, followed by one whole axis. The check
  // expects the count cut to the single axis present.
  W stage1000;
  stage1000.i32be(1000).i32be(1).i32be(2).i32be(3).i32be(4);
  axis(stage1000, 4, 111);
  // A negative count must give no axes, yet the four status words after it are still read.
  W stageNegative;
  stageNegative.i32be(-3).i32be(9).i32be(9).i32be(9).i32be(9);
  // Two axes are claimed. The second has only three of its five words, so only the first counts,
  // and the 4 written into the cut one must not reach axis 1's status.
  W stageCut;
  stageCut.i32be(2).i32be(0).i32be(0).i32be(0).i32be(0);
  axis(stageCut, 4, 222);
  stageCut.i32be(4).i32be(0).i32be(0);  // the second axis stops halfway
  // The first word claims far more entries than follow. Then come (axis, position, 0) triples:
  // axis 3 is valid, axes 12 and -1 must be skipped, and the last triple is cut before its third
  // word.
  W positions;
  positions.i32be(0x7FFFFFFF);
  positions.i32be(3).i32be(3333).i32be(0);
  positions.i32be(12).i32be(1212).i32be(0);
  positions.i32be(-1).i32be(-1).i32be(0);
  positions.i32be(4).i32be(4444);  // cut
  // The header claims more than the arrays hold. Then 20 parameters 100..119 and 25 speed entries
  // 0..24 in rows of 10, so speeds[2][4] is entry 24.
  W params;
  params.i32be(1).i32be(50).i32be(20).i32be(10).i32be(10);
  for (int p = 0; p < 20; ++p) params.i32be(100 + p);
  for (int e = 0; e < 25; ++e) params.i32be(e);  // rows of 10: entry 12 is row 1, column 2
  // A header that differs from the one above must leave axis 1's parameters at 0.
  W paramsKind;
  paramsKind.i32be(2).i32be(1).i32be(1).i32be(0).i32be(0).i32be(-5);
  W text;
  for (char c : std::string("NO-END")) text.u8(static_cast<std::uint8_t>(c));
  // A count of 500 but only three states (5, 6, 7). The count is capped at kVacSlots, slot 3 keeps
  // the never-reported mark, and summary 2 is never reached.
  W vacLong;
  vacLong.u16be(500).u16be(10).i16be(5).i16be(6).i16be(7);
  // 250 states, then the first valve value 77, then summary 1 (3) and summary 2 (0x40). States
  // beyond the slots must still be consumed, or 77 would be read as a state.
  W vacOversize;
  vacOversize.u16be(250).u16be(1);
  for (int i = 0; i < 250; ++i) vacOversize.i16be(static_cast<std::int16_t>(i));
  vacOversize.i16be(77).u16be(3).i32be(0x40);
  // Group 3 claims 60000 entries but carries two; the second must still land in slot 1.
  W vac3;
  vac3.u16be(60000).i16be(8).i16be(9);
  // Eleven status words, then four bytes that stop before the time stamps, so the year and the
  // emission keep 0.
  W ionShort;
  for (int i = 0; i < 11; ++i) ionShort.u16be(0x1000);
  ionShort.i32be(1);  // into the gap before the time stamps
  // Four bytes, fewer than the real value needs, so the vacuum value keeps 0.0.
  W ionVacShort;
  ionVacShort.i32be(5);

  // The cases share one link and run in order, so each check reads the state left by all earlier
  // frames, not a fresh model.
  const Case cases[] = {
      {"stage: more axes claimed than exist", 10, 1, stage1000.take(),
       [](auto& l) {
         const auto info = l.Models().Stage.StageInformation();
         EXPECT_EQ(info.axisCount, 1);
         EXPECT_EQ(info.stageStatus[3], 4);
         EXPECT_EQ(info.axes[0].position, 111);
       }},
      {"stage: a negative axis count", 10, 1, stageNegative.take(),
       [](auto& l) {
         EXPECT_EQ(l.Models().Stage.StageInformation().axisCount, 0);
         EXPECT_EQ(l.Models().Stage.StageInformation().stageStatus[0], 9);
       }},
      {"stage: an axis cut short", 10, 1, stageCut.take(),
       [](auto& l) {
         EXPECT_EQ(l.Models().Stage.StageInformation().axisCount, 1);
         EXPECT_EQ(l.Models().Stage.Axis(0).position, 222);
         EXPECT_EQ(l.Models().Stage.Axis(1).status, 0);
       }},
      {"stage: position triples with unknown axes", 10, 5, positions.take(),
       [](auto& l) {
         EXPECT_EQ(l.Models().Stage.Axis(3).position, 3333);
         EXPECT_EQ(l.Models().Stage.Axis(4).position, 0);
       }},
      {"stage: parameter counts beyond the arrays", 10, 6, params.take(),
       [](auto& l) {
         const auto a = l.Models().Stage.Axis(0);
         EXPECT_EQ(a.parameters[0], 100);
         EXPECT_EQ(a.parameters[12], 112);
         EXPECT_EQ(a.speeds[0][5], 5);
         EXPECT_EQ(a.speeds[1][2], 12);
         EXPECT_EQ(a.speeds[2][4], 24);
         EXPECT_EQ(l.Models().Stage.Axis(1).parameters[0], 0);
       }},
      {"stage: a parameter report of another kind", 10, 6, paramsKind.take(),
       [](auto& l) { EXPECT_EQ(l.Models().Stage.Axis(1).parameters[0], 0); }},
      {"stage: a text without terminator", 10, 2, text.take(),
       [](auto& l) { EXPECT_EQ(l.Models().Stage.StageInformation().stageText, "NO-END"); }},
      {"vacuum: group 1 claims more than it carries", 9, 1, vacLong.take(),
       [](auto& l) {
         const auto info = l.Models().Vacuum.VacInformation();
         EXPECT_EQ(info.counts[0], model::kVacSlots);
         EXPECT_EQ(info.states[0][2], 7);
         EXPECT_EQ(info.states[0][3], model::kVacNeverReported);
         EXPECT_EQ(info.summary2, 0);
       }},
      {"vacuum: group 1 larger than its slots", 9, 1, vacOversize.take(),
       [](auto& l) {
         const auto info = l.Models().Vacuum.VacInformation();
         EXPECT_EQ(info.states[0][200], 200);
         EXPECT_EQ(info.states[1][0], 77);  // the valves start after all 250 states
         EXPECT_EQ(info.summary1, 3);
         EXPECT_EQ(info.summary2, 0x40);
       }},
      {"vacuum: group 3 claims more than it carries", 9, 5, vac3.take(),
       [](auto& l) {
         EXPECT_EQ(l.Models().Vacuum.VacInformation().states[2][1], 9);
         EXPECT_EQ(l.partVacRecord.flags[2][1], -1);
       }},
      {"ion: a status report cut after its words", 6, 10, ionShort.take(),
       [](auto& l) {
         const auto ion = l.Models().Ion.IonInformation();
         EXPECT_EQ(ion.channels[model::kChH], 0x1000);
         EXPECT_EQ(ion.time1.year, 0);
         EXPECT_EQ(ion.emission, 0);
       }},
      {"ion-column vacuum: a real cut short", 27, 1, ionVacShort.take(),
       [](auto& l) { EXPECT_EQ(l.Models().IonVac.IonVacInformation().vacuum, 0.0); }},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case name to any failure raised inside this iteration.
    SCOPED_TRACE(c.name);
    // Every case is sent with mode 2.
    Frame(c.unit, c.item, 2, c.payload);
    c.check(link);
  }
}

}  // namespace
}  // namespace tarvel::link
