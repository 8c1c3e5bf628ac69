// The stage object through a real session bus against the controller simulator's moving stage:
// a server process per test, the simulator beside it, this process as the client and as a
// second program on the shared records.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "link/loopback_peer.h"
#include "shm/monit_data.h"
#include "shm/stage_data.h"
#include "support/controller_sim.h"

namespace tarvel::automation {
namespace {

using tarvel::testing::WaitUntil;

// Non-finite targets used by the refusal cases and the random test; the server must send no frame
// for them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Unwraps a base::Result, giving `fallback` when the read failed. A failed shared-record read then
// counts as a neutral value inside waits instead of stopping the test.
template <class T>
T Or(const base::Result<T>& r, T fallback) {
  return r.ok() ? *r : fallback;
}

// Records every event code from the system object's OnMyEvent signal, which Start connects. Counts
// only grow over a test, so callers take Count before a call and compare afterwards to detect a
// new event.
class EventLog : public QObject {
  Q_OBJECT
 public:
  std::vector<int> events;
  int Count(int msg) const {
    return static_cast<int>(std::count(events.begin(), events.end(), msg));
  }
 public slots:
  void onEvent(int msg) { events.push_back(msg); }
};

// One motion frame the simulator received.
struct Motion {
  // A field missing from the simulator's JSON leaves these at -1 (see MotionOf), which never
  // matches a real sub-command or axis.
  int sub = -1;
  struct Entry {
    int axis = -1;
    int mode = -1;
    double value = 0;
  };
  std::vector<Entry> axes;
};

// Each test gets its own temporary directory, its own simulator, its own server process and its
// own bus name. The Start helper must run before any bus call, because it fills sys_ and stage_.
class StageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id plus a counter that rises per test keeps bus names distinct across parallel
    // test processes and across tests in one process.
    name_ = QString("ProjectTarvel.StageTest.p%1_%2").arg(::getpid()).arg(++counter);
    ASSERT_TRUE(dir_.isValid());
    // The server reads its initial data from "../Data", beside the folder it runs in.
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/Data"));
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/run"));
  }
  void TearDown() override {
    // A server still running at the end is killed and awaited, so it cannot hold the bus name or
    // the simulator port into the next test.
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
  // Initial data: the Z-safe offset, the F-blank flag and the Faraday cup position (the file
  // holds micrometres and millidegrees, the record millimetres and degrees).
  void WriteInitData(bool fBlank, double zSafeMm = 2.0) {
    QFile f(dir_.path() + "/Data/ORVOInitData.INI");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The CRLF-separated INI gets Z_SAFETY_LIMIT as zSafeMm times 1000; for example, 2.0 is
    // written as 2000. The cup position is fixed.
    f.write(QString("[STAGE]\r\nZ_SAFETY_LIMIT=%1\r\nZ_SAFETY_FLAG=%2\r\n"
                    "F_CUP_POSITION_X=20000\r\nF_CUP_POSITION_Y=30000\r\n"
                    "F_CUP_POSITION_Z=5000\r\nF_CUP_POSITION_T=0\r\nF_CUP_POSITION_R=0\r\n")
                .arg(zSafeMm * 1000)
                .arg(fBlank ? "ON" : "OFF")
                .toUtf8());
  }
  // Starts the simulator (fast axes) and the server, connects, and waits until the stage
  // limits are known.
  void Start(QStringList simArgs = {}) {
    sim_ = std::make_unique<tarvel::testing::ControllerSim>(
        QStringList{"--stage-speed", "2000000"} + simArgs);
    ASSERT_TRUE(sim_->start());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Per-user data for the server goes under the test's temporary directory, so runs never share
    // it.
    env.insert("XDG_DATA_HOME", dir_.path() + "/xdg");
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Running from dir_/run makes the server's "../Data" resolve to dir_/Data, where WriteInitData
    // puts the INI file.
    server_.setWorkingDirectory(dir_.path() + "/run");
    server_.start(TARVEL_TEST_SERVER, {"--bus-name", name_, "--data-dir", dir_.path(), "--port",
                                       QString::number(sim_->port())});
    // The wait also ends if the server exits. A crashed server then fails on the "ready" check
    // instead of waiting out the full timeout.
    ASSERT_TRUE(WaitUntil(
        [&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(server_.readLine().trimmed(), "ready");
    sys_ = Create("ProjectTarvel.SockSystem");
    stage_ = Create("ProjectTarvel.SockStage");
    // The slot is connected before Advise and before the socket opens, so events raised during the
    // connection are already logged.
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(
        name_, sys_, "ProjectTarvel.ISockSystemEvents", "OnMyEvent", &events_, SLOT(onEvent(int))));
    Ok(Call(sys_, "ProjectTarvel.ConnectionPoint", "Advise"));
    Ok(Sys("put_UseEventFlag", {true}));
    Ok(Sys("put_IPAdrs", {"127.0.0.1"}));
    // Opening the socket comes last, after the event flag and the address are set.
    Ok(Sys("put_SocketStatus", {true}));
    // Param(4, axis, 5) reads an axis limit from the server. The values 300000 for X and 720000
    // for R are only present once the controller has reported them, so they mark the connection as
    // fully up.
    ASSERT_TRUE(
        WaitUntil([&] { return Param(4, 0, 5) == 300000 && Param(4, 4, 5) == 720000; }, 15000))
        << "the stage limits never arrived";
    // The controller's start-up traffic is over once a frame of our own comes back.
    Mark();
  }

  QDBusMessage Call(const QString& path, const QString& iface, const QString& member,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(name_, path, iface, member);
    m.setArguments(args);
    // The call blocks for up to 20 s. StageGoXY waiting on a stage owned elsewhere returns within
    // that time.
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 20000);
  }
  QString Create(const QString& key) {
    QDBusMessage r = Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject", {key});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    // On an error reply the returned path is empty, and every later call on it fails in Ok.
    return r.arguments().value(0).value<QDBusObjectPath>().path();
  }
  QDBusMessage Sys(const QString& member, const QVariantList& args = {}) {
    return Call(sys_, "ProjectTarvel.ISockSystem", member, args);
  }
  QDBusMessage Stage(const QString& member, const QVariantList& args = {}) {
    return Call(stage_, "ProjectTarvel.ISockStage", member, args);
  }
  // Returns the first reply argument. An error reply records a failure but still returns an empty
  // QVariant, so toInt gives 0 and the test goes on to report further mismatches.
  QVariant Ok(const QDBusMessage& r) {
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << r.errorName().toStdString() << ": " << r.errorMessage().toStdString();
    return r.arguments().value(0);
  }
  int Param(int cmd, int ax, int no1, int no2 = 0) {
    // StageParam always takes five int32 values: cmd, axis, no1, no2 and a value. Reads pass 0 as
    // the value; the limit writes in the R test pass the limit there.
    return Ok(Stage("StageParam", {qint32(cmd), qint32(ax), qint32(no1), qint32(no2), qint32(0)}))
        .toInt();
  }

  // The stage frames the simulator received so far.
  QList<QJsonObject> StageFrames() {
    QList<QJsonObject> out;
    // Keeps unit-10 frames plus the optics force-blanking command, which the stage sequences send
    // between motions.
    for (const QJsonObject& f : sim_->receivedFrames()) {
      if (f["unit"].toInt() == 10 || f["cmd"].toString() == "CmdOpticsForceBlanking") out << f;
    }
    return out;
  }
  static bool IsMotion(const QJsonObject& f) { return f["cmd"].toString() == "CmdStageMotion"; }
  // Flattens a CmdStageMotion frame into its sub-command and per-axis entries. Missing fields take
  // the defaults of Motion.
  static Motion MotionOf(const QJsonObject& f) {
    Motion m;
    const QJsonObject fields = f["fields"].toObject();
    m.sub = fields["sub"].toInt(-1);
    for (const QJsonValue& v : fields["axes"].toArray()) {
      const QJsonObject e = v.toObject();
      m.axes.push_back({e["axis"].toInt(-1), e["mode"].toInt(-1), e["value"].toDouble()});
    }
    return m;
  }
  // Sends a lock of aperture axis 6 (harmless) and waits for it: every frame of the calls
  // before it has then arrived. Returns the index where the frames after the mark begin.
  int Mark() {
    // Frames already logged are skipped, so an older axis-6 lock cannot satisfy this wait.
    const int before = static_cast<int>(sim_->receivedFrames().size());
    Ok(Stage("StageLock", {qint32(6), qint32(0)}));
    const bool seen = WaitUntil(
        [&] {
          const QList<QJsonObject> all = sim_->receivedFrames();
          for (int i = before; i < all.size(); ++i) {
            if (!IsMotion(all[i])) continue;
            const Motion m = MotionOf(all[i]);
            // This exact shape, sub 1 with only axis 6, is the mark's signature. MotionsSinceMark
            // and the random test skip it by the same test.
            if (m.sub == 1 && m.axes.size() == 1 && m.axes[0].axis == 6) return true;
          }
          return false;
        },
        5000);
    EXPECT_TRUE(seen) << "the mark never reached the simulator";
    // The size is taken after the lock arrived. Frames before this index were sent before the
    // mark; later ones come after it.
    mark_ = static_cast<int>(sim_->receivedFrames().size());
    return mark_;
  }
  // The motion frames between the last two marks, without the marks.
  std::vector<Motion> MotionsSinceMark() {
    // Each call moves the mark forward, so two calls in a row never return the same frame.
    const int from = mark_;
    Mark();
    std::vector<Motion> out;
    const QList<QJsonObject> all = sim_->receivedFrames();
    for (int i = from; i < mark_; ++i) {
      if (!IsMotion(all[i])) continue;
      Motion m = MotionOf(all[i]);
      // The new mark's own lock lies inside the range and is dropped here.
      if (m.sub == 1 && m.axes.size() == 1 && m.axes[0].axis == 6) continue;
      out.push_back(m);
    }
    return out;
  }
  double SimPosition(int axis) {
    // The simulator reports positions into the server's stage record, which we read.
    shm::TOrvoStageData record(false);
    auto p = record.GetStagePosition();
    if (!p.ok()) return kNaN;
    const double v[] = {p->x, p->y, p->z, p->t, p->r};
    return v[axis];
  }
  // True once the shared record's moving value reads 0 within 10 s. A failed read counts as still
  // moving.
  bool WaitStill() {
    shm::TOrvoStageData record(false);
    return WaitUntil(
        [&] {
          auto m = record.GetStageMoving();
          return m.ok() && *m == 0;
        },
        10000);
  }

  QString name_;
  QTemporaryDir dir_;
  QProcess server_;
  std::unique_ptr<tarvel::testing::ControllerSim> sim_;
  QString sys_;
  QString stage_;
  EventLog events_;
  // Index into the simulator's frame log just after the last mark.
  int mark_ = 0;
};

TEST_F(StageServerTest, EachMemberSendsItsFramesAndOutOfLimitTargetsSendNothing) {
  Start();
  struct Case {
    const char* name;
    const char* member;
    QVariantList args;
    // The mark frames are excluded, so an empty list means the call sent no motion at all.
    std::vector<int> subs;  // the motion sub-commands expected, in order; empty: nothing
  } cases[] = {
      {"lock", "StageLock", {qint32(0), qint32(1)}, {1}},
      {"magnet mode", "StageMagnetMode", {qint32(2), qint32(1)}, {6}},
      {"initialise", "StageInitialize", {qint32(3)}, {2}},
      {"stop", "StageStop", {qint32(1)}, {0}},
      {"absolute Z", "StageGo", {qint32(2), 1000.0}, {3}},
      {"relative T", "StageGoOffset", {qint32(3), 500.0}, {3}},
      {"X/Y absolute within the field", "StageGoXY", {150500.0, 150500.0}, {5}},
      {"X/Y relative", "StageGoOffsetXY", {-300.0, 200.0}, {5}},
      {"jog", "StageJog", {qint32(0), qint32(1)}, {4}},
      {"X beyond its upper limit", "StageGo", {qint32(0), 300001.0}, {}},
      {"Y below its lower limit", "StageGo", {qint32(1), -1.0}, {}},
      {"X not a number", "StageGo", {qint32(0), kNaN}, {}},
      {"Z infinite", "StageGo", {qint32(2), kInf}, {}},
      {"relative Z past the limit", "StageGoOffset", {qint32(2), 30000.0}, {}},
      {"relative X/Y past the limit", "StageGoOffsetXY", {0.0, -200000.0}, {}},
      {"relative offset not a number", "StageGoOffsetXY", {kNaN, 1.0}, {}},
      {"X/Y with Y outside", "StageGoXY", {1000.0, 400000.0}, {}},
      {"all with R outside", "StageGoAll", {1.0, 1.0, 1.0, 1.0, 800000.0, qint32(0)}, {}},
      {"move-all relative Z outside",
       "StageMoveAll",
       {0.0, 0.0, 50000.0, 0.0, 0.0, qint32(2), qint32(2), qint32(1), qint32(2), qint32(2)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Waiting until still, then marking, keeps the previous case's frames, including a jog's stop,
    // out of this case.
    WaitStill();
    Mark();
    // A refusal must add an event 1147. The count is taken before the call because the log keeps
    // earlier ones.
    const int before1147 = events_.Count(1147);
    Ok(Stage(c.member, c.args));
    std::vector<Motion> got = MotionsSinceMark();
    // The jog runs to a limit; stop it for the next case.
    if (std::string(c.member) == "StageJog") Ok(Stage("StageStop", {qint32(0)}));
    std::vector<int> subs;
    for (const Motion& m : got) subs.push_back(m.sub);
    EXPECT_EQ(subs, c.subs);
    if (c.subs.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return events_.Count(1147) > before1147; }, 3000))
          << "no event 1147 for the refusal";
    }
  }
  // Indexes out of range change nothing and name the argument.
  struct Bad {
    const char* member;
    QVariantList args;
    const char* text;
  } bad[] = {
      {"StageGo", {qint32(7), 1.0}, "ax"},
      {"StageJog", {qint32(-1), qint32(0)}, "ax"},
      {"StageParam", {qint32(4), qint32(0), qint32(13), qint32(0), qint32(0)}, "no1"},
      {"StageParam", {qint32(6), qint32(0), qint32(1), qint32(6), qint32(0)}, "no2"},
      {"StageGoAll", {1.0, 1.0, 1.0, 1.0, 1.0, qint32(5)}, "zSafe"},
      {"StageMoveAll",
       {1.0, 1.0, 1.0, 1.0, 1.0, qint32(0), qint32(3), qint32(0), qint32(0), qint32(0)},
       "mvTypeY"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.member);
    QDBusMessage r = Stage(b.member, b.args);
    EXPECT_EQ(r.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
    EXPECT_TRUE(r.errorMessage().contains(b.text)) << r.errorMessage().toStdString();
  }
  // One check after all bad calls confirms that none of them sent motion since the last case's
  // mark.
  EXPECT_TRUE(MotionsSinceMark().empty());
}

TEST_F(StageServerTest, PerObjectSpeedsAndTheJogSpeedsSent) {
  Start();
  Ok(Stage("put_ZSpeedFast", {qint32(0)}));
  // Writing 0 to ZSpeedFast reads back 2, and a slow ratio of -1 reads back 1.0. Out-of-range
  // speeds are stored as a usable value.
  EXPECT_EQ(Ok(Stage("get_ZSpeedFast")).toInt(), 2);
  Ok(Stage("put_SpeedRatioSlow", {-1.0}));
  EXPECT_EQ(Ok(Stage("get_SpeedRatioSlow")).toDouble(), 1.0);
  Ok(Stage("put_ZSpeedSlow", {qint32(40)}));
  // A second object keeps its own start values.
  const QString other = Create("ProjectTarvel.SockStage");
  // Speeds belong to each object, so a new object still shows 5. ZWarningHeight written through
  // the first object is visible through the second.
  EXPECT_EQ(Ok(Call(other, "ProjectTarvel.ISockStage", "get_ZSpeedSlow")).toInt(), 5);
  Ok(Stage("put_ZWarningHeight", {12.5}));
  EXPECT_EQ(Ok(Call(other, "ProjectTarvel.ISockStage", "get_ZWarningHeight")).toDouble(), 12.5);

  // Fast switch off, slow ratio 1: X speed = jog table[code] * 1000 / 4000 / 5; Z slow 40.
  const int jogTable[] = {4000, 2500, 2000, 1333, 1000, 667, 400, 250, 200, 133, 100, 67,
                          40,   25,   20,   13,   10,   7,   4,   3,   2,   1,   1,   1};
  shm::TOrvoMonitData monitor(false);
  // The magnification code indexes the 24-entry jog table. A failed read counts as 0, and the
  // clamp keeps any reading inside the table.
  const int code = std::clamp(Or(monitor.GetMagIndex(), 0), 0, 23);
  // The division by 4000 is integer division before the /5.0. Code 0 gives 4000*1000/4000 = 1000,
  // then 200. Code 23 gives 1000/4000 = 0, so the result is raised to the minimum of 2.
  const int xSpeed = std::max(2, static_cast<int>(std::lround(jogTable[code] * 1000 / 4000 / 5.0)));
  for (auto [ax, speed] : {std::pair{0, xSpeed}, std::pair{2, 40}}) {
    SCOPED_TRACE(ax);
    WaitStill();
    Mark();
    const int from = mark_;
    Ok(Stage("StageJog", {qint32(ax), qint32(0)}));
    Mark();
    bool sawSpeed = false;
    const QList<QJsonObject> all = sim_->receivedFrames();
    for (int i = from; i < mark_; ++i) {
      if (all[i]["cmd"].toString() != "CmdStageParam") continue;
      const QJsonArray v = all[i]["fields"].toObject()["values"].toArray();
      // Among CmdStageParam frames, the speed frame is the one whose values hold the axis at 1,
      // then 1 and 2. Its value at 4 is the speed that was sent.
      if (v.size() == 6 && v[1].toInt() == ax && v[2].toInt() == 1 && v[3].toInt() == 2) {
        EXPECT_EQ(v[4].toInt(), speed);
        sawSpeed = true;
      }
    }
    EXPECT_TRUE(sawSpeed);
    Ok(Stage("StageStop", {qint32(ax)}));
  }
}

TEST_F(StageServerTest, RThroughZeroAcceptsBothEndsAndRefusesTheMiddle) {
  Start();
  // Limits 350000 .. 10000: a range across zero.
  Ok(Stage("StageParam", {qint32(5), qint32(4), qint32(4), qint32(0), qint32(350000)}));
  Ok(Stage("StageParam", {qint32(5), qint32(4), qint32(5), qint32(0), qint32(10000)}));
  ASSERT_TRUE(WaitUntil([&] { return Param(4, 4, 4) == 350000 && Param(4, 4, 5) == 10000; }));
  for (auto [target, sent] :
       {std::pair{355000.0, true}, std::pair{5000.0, true}, std::pair{100000.0, false}}) {
    SCOPED_TRACE(target);
    WaitStill();
    Mark();
    Ok(Stage("StageGo", {qint32(4), target}));
    EXPECT_EQ(MotionsSinceMark().size(), sent ? 1u : 0u);
  }
}

TEST_F(StageServerTest, SpecimenContactRefusesMovesButLetsZJogAway) {
  Start({"--stage-contact", "1"});
  shm::TOrvoMonitData monitor(false);
  ASSERT_TRUE(WaitUntil([&] {
    // The contact report arrives with the stage reports.
    Ok(Stage("StageGo", {qint32(0), 1000.0}));
    return Or(monitor.GetAlarm(87), std::int16_t{0}) != 0;
  }));
  // Both events 1150 and 1145 are expected after contact is reported.
  EXPECT_TRUE(WaitUntil([&] { return events_.Count(1150) > 0 && events_.Count(1145) > 0; }));
  Mark();
  Ok(Stage("StageGo", {qint32(1), 1000.0}));
  EXPECT_TRUE(MotionsSinceMark().empty());
  // Axis 2 jogging in direction 1 is still allowed: exactly one jog frame (sub 4) on Z goes out.
  Ok(Stage("StageJog", {qint32(2), qint32(1)}));
  const std::vector<Motion> jog = MotionsSinceMark();
  ASSERT_EQ(jog.size(), 1u);
  EXPECT_EQ(jog[0].sub, 4);
  EXPECT_EQ(jog[0].axes.at(0).axis, 2);
}

TEST_F(StageServerTest, LargeXYMoveLiftsZFirstBlanksAndReleasesTheOwner) {
  // The F-blank flag is on with a 2.0 Z-safe offset, so a far X/Y move gets a blanking step in its
  // sequence.
  WriteInitData(true, 2.0);
  Start();
  WaitStill();
  const double z0 = SimPosition(2);
  Mark();
  const int from = mark_;
  // Far beyond the field at magnification code 0 (margin 3000): the sequencer moves.
  Ok(Stage("StageGoXY", {100000.0, 120000.0}));
  shm::TOrvoStageData record(false);
  ASSERT_TRUE(WaitUntil(
      [&] {
        // The sequence is over when X reached its target, Z is back at z0, and the record's owner
        // reads -2; the random test waits for the same -2 after each call.
        return std::fabs(SimPosition(0) - 100000) < 1 && std::fabs(SimPosition(2) - z0) < 1 &&
               Or(record.GetStageOwnerID(), 0) == -2;
      },
      15000));
  Mark();
  const QList<QJsonObject> all = sim_->receivedFrames();
  std::vector<std::string> order;
  for (int i = from; i < mark_; ++i) {
    if (all[i]["cmd"].toString() == "CmdOpticsForceBlanking") {
      // One blank per axis that moves far; one is enough to tell.
      const bool on = all[i]["fields"].toObject()["flag"].toInt() != 0;
      // Consecutive blank-on frames collapse into one entry, so the order does not depend on how
      // many axes were blanked.
      if (on && (order.empty() || order.back() != "blank")) order.push_back("blank");
      continue;
    }
    if (!IsMotion(all[i])) continue;
    const Motion m = MotionOf(all[i]);
    if (m.sub == 0) order.push_back("stop" + std::to_string(m.axes.at(0).axis));
    if (m.sub == 3 && m.axes.at(0).axis == 2) {
      order.push_back(m.axes[0].value > z0 ? "Z up" : "Z down");
    }
    if (m.sub == 5) order.push_back("XY");
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"stop0", "stop1", "stop2", "Z up", "blank", "XY", "Z down"}));
}

TEST_F(StageServerTest, AnotherProgramOwningTheStageKeepsSequencesAndMovesAway) {
  WriteInitData(true, 2.0);
  Start();
  shm::TOrvoStageData record(false);
  // This process takes the stage in the shared record as a second program. A positive id is needed
  // for StageSeqGo below.
  const auto id = record.AcquireStageOwner("other program");
  ASSERT_TRUE(id.ok());
  ASSERT_GT(*id, 0);
  Mark();
  const int busyBefore = events_.Count(1142);
  Ok(Stage("StageGoXY", {100000.0, 120000.0}));  // waits its 20 rounds, then gives up
  Ok(Stage("StageGo", {qint32(2), 1500.0}));
  EXPECT_TRUE(MotionsSinceMark().empty());
  // A call refused because the stage is owned elsewhere raises event 1142.
  EXPECT_TRUE(WaitUntil([&] { return events_.Count(1142) > busyBefore; }, 3000));
  // The owner itself moves through StageSeqGo with its id (bit 9: absolute, bit 2: Z).
  Ok(Stage("StageSeqGo", {qint32(*id + 1), qint32(512 | 4), 0.0, 0.0, 1500.0, 0.0, 0.0}));
  EXPECT_TRUE(MotionsSinceMark().empty()) << "a wrong owner id moves nothing";
  // Bit 8 together with bit 9 runs only the initialisation (sub 2), not the Z move.
  Ok(Stage("StageSeqGo", {qint32(*id), qint32(512 | 256 | 4), 0.0, 0.0, 1500.0, 0.0, 0.0}));
  std::vector<Motion> m = MotionsSinceMark();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].sub, 2) << "with bits 8 and 9 only the initialisation runs";
  Ok(Stage("StageSeqGo", {qint32(*id), qint32(512 | 4), 0.0, 0.0, 1500.0, 0.0, 0.0}));
  m = MotionsSinceMark();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].sub, 3);
  EXPECT_EQ(m[0].axes.at(0).value, 1500.0);
  // The ownership is released so the record does not keep an owner once the test ends.
  ASSERT_TRUE(record.ReleaseStageOwner(*id).ok());
}

TEST_F(StageServerTest, HeadlessZUpNeedingConfirmationIsRefusedAndTheOwnerReleased) {
  WriteInitData(true, 1.0);
  Start();
  // With confirmation required and no operator to give it, the Z up in the plan cannot proceed.
  Ok(Stage("put_ZUpConfirmGoAll", {true}));
  EXPECT_TRUE(Ok(Stage("get_ZUpConfirmGoAll")).toBool());
  WaitStill();
  Mark();
  // Kind 4 with F-blank on: lift, X/Y, then Z up to 15000, which needs the operator.
  Ok(Stage("StageGoAll", {50000.0, 60000.0, 15000.0, 0.0, 0.0, qint32(4)}));
  shm::TOrvoStageData record(false);
  ASSERT_TRUE(WaitUntil([&] {
    // X reaching 50000 and the owner returning to -2 show the sequence ran past X/Y and released
    // the stage.
    return std::fabs(SimPosition(0) - 50000) < 1 && Or(record.GetStageOwnerID(), 0) == -2;
  }));
  const std::vector<Motion> m = MotionsSinceMark();
  std::vector<double> zTargets;
  for (const Motion& f : m) {
    for (const Motion::Entry& e : f.axes) {
      if (f.sub == 3 && e.axis == 2) zTargets.push_back(e.value);
    }
  }
  ASSERT_EQ(zTargets.size(), 1u) << "only the lift goes out; the Z up was refused";
  // The single Z target is the lift, lower than the refused 15000.
  EXPECT_LT(zTargets[0], 15000.0);
}

TEST_F(StageServerTest, DebugModeMovesTheSimulatedAxesAndTheRecordFollows) {
  Start();
  Mark();
  // In debug mode, moves update the shared record directly and send no frames, so positions can be
  // read back at once without waiting.
  Ok(Sys("put_DebugMode", {true}));
  Ok(Stage("StageGo", {qint32(0), 1234.0}));
  Ok(Stage("StageGoOffset", {qint32(2), 100.0}));
  Ok(Stage("StageGo", {qint32(3), 99999999.0}));  // outside: refused
  shm::TOrvoStageData record(false);
  auto p = record.GetStagePosition();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->x, 1234.0);
  // Z reads 100 after a +100 offset, so it started at 0. T stays 0 because the 99999999 target was
  // refused.
  EXPECT_EQ(p->z, 100.0);
  EXPECT_EQ(p->t, 0.0);
  Ok(Stage("StageMoveAll",
           {10.0, 20.0, 0.0, 0.0, 0.0, qint32(1), qint32(0), qint32(2), qint32(2), qint32(2)}));
  p = record.GetStagePosition();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->x, 1244.0);
  EXPECT_EQ(p->y, 20.0);
  Ok(Sys("put_DebugMode", {false}));
  EXPECT_TRUE(MotionsSinceMark().empty()) << "debug mode sends nothing";
  // Event 1128 is expected after debug mode is switched off.
  EXPECT_TRUE(WaitUntil([&] { return events_.Count(1128) > 0; }));
}

// A few hundred random member calls with random targets, inside and outside the limits, NaN,
// relative and absolute. Each call's frames are read from the simulator's log on their own
// (the stage is left to settle between calls; the busy paths have their own test), and for
// every seed: no target outside the limits is sent (the simulator, with limits of its own,
// refuses none), a large X/Y move is preceded by blanking, a Z-safe plan never lowers Z before
// X/Y, and Z never rises after X/Y (the headless server confirms nothing).
TEST_F(StageServerTest, RandomCallsNeverSendAnUnsafeCommand) {
  WriteInitData(true, 1.0);
  Start();
  Ok(Stage("put_ZUpConfirm", {true}));
  Ok(Stage("put_ZUpConfirmGoAll", {true}));
  // Limits in x, y, z, t, r order. X's 300000 and R's 720000 are the values Start waits for.
  const double lower[] = {0, 0, 0, -3000, 0};
  const double upper[] = {300000, 300000, 21500, 60000, 720000};
  shm::TOrvoStageData record(false);
  int plans = 0;  // Z-safe plans seen, so that the checks below are known to have run
  for (unsigned seed : {11u, 12u, 13u}) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto target = [&](int axis) {
      // One pick in eight is NaN, one lands 1 to 100000 above the upper limit, one lands as far
      // below the lower, and five fall inside on a 1000-step grid.
      switch (pick(8)) {
        case 0:
          return kNaN;
        case 1:
          return upper[axis] + 1 + pick(100000);
        case 2:
          return lower[axis] - 1 - pick(100000);
        default:
          return lower[axis] + (upper[axis] - lower[axis]) * (pick(1001) / 1000.0);
      }
    };
    auto offset = [&](int axis) {
      if (pick(10) == 0) return kInf;
      // One offset in ten is infinite. The rest move up to half the axis range either way, so some
      // relative moves cross a limit.
      return (pick(2) ? 1 : -1) * (upper[axis] - lower[axis]) * (pick(1001) / 2000.0);
    };
    for (int call = 0; call < 80; ++call) {
      const std::string where = "seed " + std::to_string(seed) + ", call " + std::to_string(call);
      ASSERT_TRUE(WaitStill()) << where;
      // Owner -2 shows no sequence is running, so the next call starts from a settled stage.
      ASSERT_TRUE(WaitUntil([&] { return Or(record.GetStageOwnerID(), 0) == -2; }, 20000))
          << where << ": a sequence never ended";
      auto before = record.GetStagePosition();
      ASSERT_TRUE(before.ok());
      const double pos[] = {before->x, before->y, before->z, before->t, before->r};
      Mark();
      const int from = mark_;
      const int ax = pick(5);
      QDBusMessage r;
      std::string what;
      const int member = pick(7);
      // Now and then another program owns the stage during a move: the call is busy and must
      // move nothing.
      std::int32_t otherOwner = -1;
      // Stops are never given an owner. When another program owns the stage, the call must still
      // reply and must send no X/Y/Z motion.
      if (member < 6 && pick(10) == 0) {
        otherOwner = Or(record.AcquireStageOwner("random other"), -1);
        ASSERT_GT(otherOwner, 0);
      }
      switch (member) {
        case 0:
          what = "StageGo";
          r = Stage("StageGo", {qint32(ax), target(ax)});
          break;
        case 1:
          what = "StageGoOffset";
          r = Stage("StageGoOffset", {qint32(ax), offset(ax)});
          break;
        case 2:
          what = "StageGoXY";
          r = Stage("StageGoXY", {target(0), target(1)});
          break;
        case 3:
          what = "StageGoOffsetXY";
          r = Stage("StageGoOffsetXY", {offset(0), offset(1)});
          break;
        case 4: {
          // The kinds whose Z-safe plans ask before raising Z.
          const int kinds[] = {0, 3, 4};
          what = "StageGoAll";
          r = Stage("StageGoAll", {target(0), target(1), target(2), target(3), target(4),
                                   qint32(kinds[pick(3)])});
          break;
        }
        case 5: {
          what = "StageMoveAll";
          QVariantList a;
          std::array<int, 5> types{};
          // Type 1 axes get a relative offset and the others an absolute target, matching the
          // relative type checked in the debug-mode test.
          for (int i = 0; i < 5; ++i) types[static_cast<std::size_t>(i)] = pick(3);
          for (int i = 0; i < 5; ++i) {
            a << (types[static_cast<std::size_t>(i)] == 1 ? offset(i) : target(i));
          }
          for (int t : types) a << qint32(t);
          r = Stage("StageMoveAll", a);
          break;
        }
        default:
          what = "StageStop";
          r = Stage("StageStop", {qint32(ax)});
          break;
      }
      // Every call, refused or not, must return a normal reply. Refusals show up only as missing
      // frames.
      ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage)
          << where << " " << what << ": " << r.errorMessage().toStdString();
      if (otherOwner > 0) {
        // Ownership is released right after the reply, because the busy call has already given up
        // by then.
        ASSERT_TRUE(record.ReleaseStageOwner(otherOwner).ok());
        what += ", stage owned elsewhere";
      }
      ASSERT_TRUE(WaitStill()) << where;
      ASSERT_TRUE(WaitUntil([&] { return Or(record.GetStageOwnerID(), 0) == -2; }, 20000))
          << where << ": a sequence never ended";
      Mark();
      const std::string trace = where + " (" + what + ")";
      const QList<QJsonObject> all = sim_->receivedFrames();
      // The field margin at magnification code 0 and the tilt before the call.
      double h = 2400.0 / 2 * 10 / 8;
      if (pos[3] > 0) h = (h + 20) / std::cos(pos[3] / 1000.0 * std::numbers::pi / 180.0);
      const double margin = 2 * h;
      bool zFirst = false;
      bool sawMotion = false;
      bool movedXY = false;
      double lift = 0;
      bool xyChecked = false;
      for (int i = from; i < mark_; ++i) {
        if (!IsMotion(all[i])) continue;
        const Motion m = MotionOf(all[i]);
        // Only subs 3 and 5 carry targets. Stops, locks, jogs and initialisations are not checked
        // here.
        if (m.sub != 3 && m.sub != 5) continue;
        if (m.sub == 3 && m.axes.size() == 1 && m.axes[0].axis == 6) continue;  // the mark
        EXPECT_LT(otherOwner, 0) << trace << ": moved a stage another program owns";
        for (const Motion::Entry& e : m.axes) {
          // Mode 2 entries are taken as absolute targets and compared against the limits. Axes 5
          // and up fall outside the five-axis tables.
          if (e.mode == 2 && e.axis < 5) {
            EXPECT_GE(e.value, lower[e.axis]) << trace << ": axis " << e.axis;
            EXPECT_LE(e.value, upper[e.axis]) << trace << ": axis " << e.axis;
          }
        }
        const bool z = m.sub == 3 && m.axes[0].axis == 2;
        // A single-axis frame on axis 0 or 1 counts as an X/Y move, just like a sub-5 frame.
        const bool xy = m.sub == 5 || (m.axes[0].axis <= 1);
        // The first target frame decides whether this call is a Z-first plan. If it is, its Z
        // value is the lift height.
        if (!sawMotion) {
          sawMotion = true;
          zFirst = z;
          if (z) lift = m.axes[0].value;
        }
        if (xy && !xyChecked) {
          // The first X/Y frame starts from the position before the call.
          xyChecked = true;
          bool large = false;
          for (const Motion::Entry& e : m.axes) {
            if (e.axis > 1) continue;
            // For an absolute entry, the distance is measured from the position before the call;
            // otherwise the value itself is the distance.
            const double d = e.mode == 2 ? std::fabs(e.value - pos[e.axis]) : std::fabs(e.value);
            large = large || d > margin;
          }
          if (large) {
            // The blanking frame must come directly before the first large X/Y frame.
            EXPECT_EQ(all[i - 1]["cmd"].toString(), "CmdOpticsForceBlanking")
                << trace << ": a large X/Y move without blanking first";
          }
        }
        if (xy) movedXY = true;
        if (zFirst && movedXY && z) {
          // Once X/Y has moved in a Z-first plan, Z may not exceed the lift by more than 1. A Z up
          // needing confirmation must have been refused.
          EXPECT_LE(m.axes[0].value, lift + 1) << trace << ": Z raised after X/Y unconfirmed";
        }
      }
      if (zFirst && movedXY) {
        ++plans;
        // The lift must not start below the Z position before the call, allowing 1 for rounding.
        EXPECT_GE(lift, pos[2] - 1) << trace << ": the Z-safe lift went down";
      }
    }
    for (const QJsonObject& e : sim_->events()) {
      // A stage-refused event from the simulator means a target outside its own limits was sent.
      ASSERT_NE(e["event"].toString(), "stage-refused")
          << "seed " << seed << ": axis " << e["axis"].toString().toStdString() << " target "
          << e["target"].toString().toStdString();
    }
  }
  // The plan checks are only meaningful if at least one call across the seeds ran a Z-first plan
  // that also moved X/Y.
  EXPECT_GT(plans, 0) << "no call ran a Z-safe plan";
}

}  // namespace
}  // namespace tarvel::automation

#include "stage_dbus_test.moc"
