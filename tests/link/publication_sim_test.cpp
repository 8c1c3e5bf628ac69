// The publication pass over a real link: the controller simulator sends a report, the link
// dispatches it, and the pass writes the shared records and raises its notifications. Each row
// is one scenario: the simulator's options, a setup of the link's own state, then steps of
// control commands with the notifications each must raise, in order, and the record fields
// after it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "link/dispatcher.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

using testing::WaitUntil;

// The value of a record read, or `fallback` when the read failed.
template <typename T, typename U>
T Or(const base::Result<T>& r, U fallback) {
  return r.ok() ? *r : static_cast<T>(fallback);
}

struct Note {
  int id = 0;
  int alarm = 0;  // the current alarm number, for 1150 and 1151
  bool operator==(const Note&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Note& n) {
  os << n.id;
  if (n.alarm) os << "(" << n.alarm << ")";
  return os;
}
Note N(int id) {
  return {id, 0};
}
Note Set(int alarm) {
  return {1150, alarm};
}
Note Cleared(int alarm) {
  return {1151, alarm};
}

QString Hex(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()))
      .toHex();
}

// A vacuum report (unit 9 item 1): group-1 device states, no valves, the two summary values.
QString VacuumFrame(std::int32_t summary2, std::vector<std::int16_t> devices = {}) {
  base::ByteWriter w;
  w.u16be(static_cast<std::uint16_t>(devices.size())).u16be(0);
  for (std::int16_t d : devices) w.u16be(static_cast<std::uint16_t>(d));
  w.u16be(0).i32be(summary2);
  return "frame 9 1 2 " + Hex(w.bytes());
}

struct Step {
  std::vector<QString> commands;  // the last one must send exactly one frame
  std::vector<Note> notes;
  std::function<void(test::TTestLink&)> check;
};

struct Scenario {
  const char* name;
  QStringList simArgs;
  std::function<void(test::TTestLink&)> setup;
  std::vector<Step> steps;
};

double OpticsValue(test::TTestLink& l, int i) {
  return Or(l.Records().Monitor.GetOpticsValue(i), NAN);
}
std::int32_t MagCode(test::TTestLink& l) {
  return Or(l.Records().Monitor.ReadI32(shm::Named("MagCode")), -99);
}
double FieldValue(test::TTestLink& l) {
  return Or(l.Records().Monitor.GetFieldValue(), NAN);
}
bool Alarm(test::TTestLink& l, int n) {
  return Or(l.Records().Monitor.GetAlarm(n), 0) != 0;
}

// The Hard3 board report, sent once to settle what the first report always changes.
const QString kHard3Report = "report 23 2";

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"specimen contact: every stage report raises alarm 87 again",
       {"--stage-contact", "1"},
       {},
       {{{"report 10 1"},
         {N(1128), Set(87), N(1145)},
         [](test::TTestLink& l) { EXPECT_TRUE(Alarm(l, 87)); }},
        {{"report 10 1"}, {N(1128), Set(87), N(1145)}, {}}}},
      {"stage driver and laser-scale alarms follow the stage word",
       {"--stage-word", "0x21"},
       {},
       {{{"report 10 9"}, {}, {}},
        {{"report 10 1"},
         {N(1128), Set(88), Set(89)},
         [](test::TTestLink& l) {
           EXPECT_TRUE(Alarm(l, 88));
           EXPECT_TRUE(Alarm(l, 89));
           // The stage record: X moving flag from stage status word 1, positions as reported.
           auto pos = l.Records().Stage.GetAxisPositions();
           ASSERT_TRUE(pos.ok());
           EXPECT_EQ((*pos)[2], l.Models().Stage.Axis(2).position);
         }},
        {{"report 10 1"}, {N(1128)}, {}}}},
      {"vacuum summary bits raise and clear their alarms",
       {},
       {},
       {{{VacuumFrame(0b101)},
         {Set(1), Set(3), N(1145)},
         [](test::TTestLink& l) {
           EXPECT_TRUE(Alarm(l, 1));
           EXPECT_FALSE(Alarm(l, 2));
           EXPECT_TRUE(Alarm(l, 3));
         }},
        {{VacuumFrame(0)},
         {Cleared(1), Cleared(3)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 1) || Alarm(l, 3)); }}}},
      {"the interlock-alarm cancel flag holds back alarm 9 only",
       {},
       [](test::TTestLink& l) { l.SetCancelVacMainInterlockAlarm(true); },
       {{{VacuumFrame(1 << 8)}, {}, [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 9)); }},
        {{VacuumFrame((1 << 8) | (1 << 7))}, {Set(8), N(1145)}, {}}}},
      {"a vent in progress holds back alarm 9",
       {},
       [](test::TTestLink& l) { l.SetVentFlag(true); },
       {{{VacuumFrame(1 << 8)}, {}, {}}}},
      {"alarm 15 follows the sub-chamber state on every report its bit is set",
       {},
       {},
       {{{VacuumFrame(1 << 14, {0, 3})}, {N(1130), Set(15), N(1145)}, {}},
        {{VacuumFrame((1 << 14) | 1, {0, 3})}, {Set(1), Set(15), N(1145)}, {}},
        {{VacuumFrame(1 << 14, {0, 1})},
         {N(1130), Cleared(1), Cleared(15)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 15)); }}}},
      {"the POWER board's interlock bits raise alarms 8 and 9",
       {},
       {},
       {{{kHard3Report}, {}, {}},  // settles; its notifications are checked below
        {{kHard3Report}, {N(1137)}, {}},
        {{"set hard3.di 0 0 0x407", kHard3Report}, {N(1137), Set(8), N(1145)}, {}},
        {{"set hard3.di 0 0 0x607", kHard3Report}, {N(1137), Set(9), N(1145)}, {}},
        {{"set hard3.di 0 0 0x207", kHard3Report}, {N(1137)}, {}},
        {{"set hard3.di 0 0 7", kHard3Report},
         {N(1137), Cleared(8), Cleared(9)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 8) || Alarm(l, 9)); }}}},
      {"a degas in progress holds back the POWER board's alarm 9",
       {},
       [](test::TTestLink& l) { l.SetDegasFlag(true); },
       {{{kHard3Report}, {}, {}},
        {{"set hard3.di 0 0 0x207", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 9)); }}}},
      {"magnification codes: the table, the code bytes, codes outside the table",
       {},
       {},
       {{{kHard3Report}, {}, {}},
        {{"set hard3.mag 5", kHard3Report},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           EXPECT_DOUBLE_EQ(FieldValue(l), 400.0 / 800.0);
           EXPECT_EQ(MagCode(l), 5 + 256 * 5);
         }},
        {{"set hard3.mag 3", kHard3Report},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           EXPECT_DOUBLE_EQ(FieldValue(l), 1.0);
           EXPECT_EQ(MagCode(l), 771);
         }},
        {{"set hard3.mag 24", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           EXPECT_EQ(l.Dispatcher().BadMagCodes(), 1);
           EXPECT_DOUBLE_EQ(FieldValue(l), 1.0);
           EXPECT_EQ(MagCode(l), 771);  // the optics block keeps the last code too
         }},
        {{"set hard3.mag -1", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           EXPECT_EQ(l.Dispatcher().BadMagCodes(), 2);
           EXPECT_EQ(MagCode(l), 771);
         }},
        {{"set hard3.beam-mode 1", "set hard3.mag 4", kHard3Report},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           EXPECT_EQ(MagCode(l), 4 + 256 * 3 + 65536 * 4);
           EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetCoefficient(28), 0), 0.75);
           EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetCoefficient(29), 0), 0.75);
         }}}},
      {"Hard2 values fill the optics block",
       {},
       {},
       {{{"report 24 1"},
         {N(1137)},
         [](test::TTestLink& l) {
           EXPECT_DOUBLE_EQ(OpticsValue(l, 19), 1.0);
           EXPECT_DOUBLE_EQ(OpticsValue(l, 0), l.Models().Hard2.Information().values[0]);
         }}}},
      {"the ion report fills the ion record",
       {},
       {},
       {{{"report 6 14"}, {}, {}},
        {{"report 6 10"},
         {},
         [](test::TTestLink& l) {
           const model::IonInformation info = l.Models().Ion.IonInformation();
           EXPECT_EQ(Or(l.Records().Ion.GetIonWord(0), -1), info.reportCounter);
           EXPECT_DOUBLE_EQ(Or(l.Records().Ion.GetIonValue(1), NAN), info.readings[0]);
           EXPECT_DOUBLE_EQ(Or(l.Records().Ion.GetIonValue(17), NAN), info.r[0]);
         }}}},
      {"the aperture report fills the aperture fields",
       {},
       {},
       {{{"report 20 3"},
         {N(1136)},
         [](test::TTestLink& l) {
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureX(), -1),
                     l.Models().Aperture.Information().first.x);
         }}}},
      {"PADO line: the aperture follows stage axes 5 and 6",
       {"--sys-name", "PADO530"},
       {},
       {{{"report 1 1"}, {}, {}},
        {{"report 10 1"},
         {N(1128)},
         [](test::TTestLink& l) {
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureX(), -1), l.Models().Stage.Axis(5).position);
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureY(), -1), l.Models().Stage.Axis(6).position);
         }}}},
  };
  return kScenarios;
}

class PublicationSimTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PublicationSimTest, StepsRaiseTheirNotificationsInOrder) {
  const Scenario& sc = Scenarios()[GetParam()];
  SCOPED_TRACE(sc.name);
  tarvel::testing::ControllerSim sim(sc.simArgs);
  ASSERT_TRUE(sim.start());
  test::TTestLink link;
  std::vector<Note> notes;
  int ionData = 0;
  QObject::connect(&link.Notifications(), &hub::TNotificationService::Notified, [&](int id) {
    notes.push_back({id, id == 1150 || id == 1151 ? link.Notifications().CurrentAlarm() : 0});
  });
  QObject::connect(&link, &TOrvoComAna::OnUpIonData, [&] { ++ionData; });
  if (sc.setup) sc.setup(link);
  link.IPAddr = "127.0.0.1";
  link.Port = std::to_string(sim.port());
  link.Connect();
  ASSERT_TRUE(WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));

  for (std::size_t i = 0; i < sc.steps.size(); ++i) {
    const Step& step = sc.steps[i];
    SCOPED_TRACE(::testing::Message()
                 << "step " << i << ": " << step.commands.back().toStdString());
    notes.clear();
    const auto before = link.FramesReceived();
    for (const QString& c : step.commands) ASSERT_TRUE(sim.command(c));
    ASSERT_TRUE(WaitUntil([&] { return link.FramesReceived() > before; }));
    if (i == 0 && step.commands.back() == kHard3Report) continue;  // the settling report
    EXPECT_EQ(notes, step.notes);
    if (step.check) step.check(link);
  }
  if (sc.steps.front().commands.front() == "report 6 14") {
    EXPECT_EQ(ionData, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PublicationSimTest,
                         ::testing::Range<std::size_t>(0, Scenarios().size()));

}  // namespace
}  // namespace tarvel::link
