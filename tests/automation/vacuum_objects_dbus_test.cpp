// The vacuum, aperture, electron shower, CPD and monitoring-SEM objects through the session bus:
// a server process per test against the controller simulator, or in debug mode, with the words
// checked where the controller receives them and read back from the records and the reports.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "link/loopback_peer.h"
#include "shm/monit_data.h"
#include "support/controller_sim.h"
#include "support/own_records.h"

namespace tarvel::automation {
namespace {

using tarvel::testing::WaitUntil;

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

class VacuumObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    name_ = QString("ProjectTarvel.Test.v%1_%2").arg(::getpid()).arg(++counter);
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
  void StartServer(QStringList extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir_.path() + "/xdg");
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(TARVEL_TEST_SERVER,
                  QStringList{"--bus-name", name_, "--data-dir", dir_.path()} + extra);
    ASSERT_TRUE(WaitUntil(
        [&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(server_.readLine().trimmed(), "ready");
  }
  QDBusMessage Call(const QString& path, const QString& iface, const QString& member,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(name_, path, iface, member);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
  }
  QString Create(const QString& coclass) {
    QDBusMessage r = Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject",
                          {"ProjectTarvel." + coclass});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    return r.arguments().value(0).value<QDBusObjectPath>().path();
  }
  // Calls `member` of the object's own interface and returns its first output.
  QVariant On(const QString& path, const QString& member, const QVariantList& args = {}) {
    const QString coclass = path.section('/', 2, 2);
    const QDBusMessage r = Call(path, "ProjectTarvel.I" + coclass, member, args);
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << member.toStdString() << ": " << r.errorName().toStdString() << ": "
        << r.errorMessage().toStdString();
    return r.arguments().value(0);
  }
  QString ErrorOf(const QString& path, const QString& member, const QVariantList& args) {
    const QString coclass = path.section('/', 2, 2);
    return Call(path, "ProjectTarvel.I" + coclass, member, args).errorName();
  }
  // A SockSystem object whose OnMyEvent reaches `log`.
  QString SystemWithEvents(EventLog& log) {
    const QString sys = Create("SockSystem");
    EXPECT_TRUE(QDBusConnection::sessionBus().connect(name_, sys, "ProjectTarvel.ISockSystemEvents",
                                                      "OnMyEvent", &log, SLOT(onEvent(int))));
    EXPECT_EQ(Call(sys, "ProjectTarvel.ConnectionPoint", "Advise").type(),
              QDBusMessage::ReplyMessage);
    On(sys, "put_UseEventFlag", {true});
    return sys;
  }

  tarvel::testing::TOwnRecordNames records_{"vacobj"};
  QString name_;
  QTemporaryDir dir_;
  QProcess server_;
};

// The frames of (unit, item, set) the simulator received from `from` on, as payload hex.
QStringList Sent(tarvel::testing::ControllerSim& sim, int from, int unit, int item) {
  QStringList out;
  for (const QJsonObject& f : sim.receivedFrames().mid(from)) {
    if (f["unit"].toInt() == unit && f["item"].toInt() == item && f["mode"].toInt() == 1) {
      out << f["payload"].toString();
    }
  }
  return out;
}

TEST_F(VacuumObjectsTest, AgainstTheSimulatorEachObjectSendsItsWordsAndReadsTheReportsBack) {
  tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-VAC"});
  ASSERT_TRUE(sim.start());
  StartServer({"--port", QString::number(sim.port())});
  EventLog log;
  const QString sys = SystemWithEvents(log);
  On(sys, "put_IPAdrs", {"127.0.0.1"});
  On(sys, "put_SocketStatus", {true});
  ASSERT_TRUE(WaitUntil([&] { return On(sys, "get_SysName").toString() == "ORVO-VAC"; }, 10000));
  shm::TOrvoMonitData record(false);
  ASSERT_TRUE(record.OpenStatus().ok()) << record.OpenStatus().message();
  auto frames = [&] { return static_cast<int>(sim.receivedFrames().size()); };

  // Vacuum: the keyword goes out as text, the controller's report moves the valve in the record;
  // a keyword the server does not know is passed through as given.
  const QString vac = Create("SockVacuum");
  int from = frames();
  On(vac, "put_VacCmd", {"VOPEN_SUB"});
  ASSERT_TRUE(WaitUntil([&] { return record.GetValveState(9).value() == 2; }, 10000));
  EXPECT_EQ(Sent(sim, from, 9, 4), QStringList{"564f50454e5f53554200"});
  EXPECT_EQ(record.GetValveChanged(9).value(), -1);
  On(vac, "put_VacCmd", {"MY_OWN_WORD"});
  ASSERT_TRUE(WaitUntil([&] { return Sent(sim, from, 9, 4).size() == 2; }));
  EXPECT_EQ(Sent(sim, from, 9, 4).at(1), "4d595f4f574e5f574f524400");
  EXPECT_EQ(On(vac, "get_VacRequest").toString(), "MY_OWN_WORD");
  EXPECT_TRUE(WaitUntil([&] { return log.Count(1148) >= 3; }));  // with the hub's own keyword

  // Aperture: absolute moves one axis each; relative ones a magnitude and a direction flag,
  // only for the axes that move. The controller's reports bring the axes to the record.
  const QString ap = Create("SockAperture");
  from = frames();
  On(ap, "MoveAperture", {qint32(1200), qint32(-300)});
  On(ap, "MoveApertureOffset", {qint32(0), qint32(5)});
  On(ap, "MoveApertureOffset", {qint32(-3), qint32(0)});
  ASSERT_TRUE(WaitUntil([&] { return Sent(sim, from, 20, 5).size() == 4; }));
  EXPECT_EQ(Sent(sim, from, 20, 5),
            (QStringList{"0000000000000000000004b000000002", "0000000000000001fffffed400000002",
                         "00000000000000010000000500000000", "00000000000000000000000300000001"}));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return record.GetApertureX().value() == 1197 && record.GetApertureY().value() == -295;
      },
      10000));
  // A change goes through the aperture controller: the row and the selection, then the number.
  from = frames();
  On(ap, "put_ApNo", {qint32(2)});
  ASSERT_TRUE(WaitUntil([&] { return !Sent(sim, from, 20, 12).empty(); }));
  EXPECT_TRUE(Sent(sim, from, 20, 12).at(0).startsWith("00000002"));
  // The number is published on arrival; the change flag stays up while the lenses settle.
  ASSERT_TRUE(WaitUntil([&] { return record.ReadI32(3, 0).value() == 2; }, 15000));
  from = frames();
  On(ap, "InitializeAperture", {qint32(6), qint32(2)});
  ASSERT_TRUE(WaitUntil([&] { return !Sent(sim, from, 20, 6).empty(); }));
  EXPECT_EQ(Sent(sim, from, 20, 6).at(0), "0000000600000002");
  EXPECT_EQ(ErrorOf(ap, "put_ApNo", {qint32(20)}), "ProjectTarvel.Error.E_UNEXPECTED");

  // Electron shower and CPD: one command each, the value as sent.
  const QString gun = Create("SockEShower98");
  const QString cpd = Create("SockCPD98");
  from = frames();
  On(gun, "put_EGunPositionX", {1.5});
  On(gun, "put_EGunEmission", {-2.0});
  On(gun, "EGunScanType", {qint32(2)});
  On(cpd, "put_MCPIn", {2.5});
  On(cpd, "put_MCPOut", {0.5});
  On(cpd, "put_CPDType", {qint32(3)});
  ASSERT_TRUE(WaitUntil([&] { return !Sent(sim, from, 22, 4).empty(); }));
  EXPECT_EQ(Sent(sim, from, 21, 2), QStringList{"3ff8000000000000"});
  EXPECT_EQ(Sent(sim, from, 21, 7), QStringList{"c000000000000000"});
  EXPECT_EQ(Sent(sim, from, 21, 8), QStringList{"00000002"});
  EXPECT_EQ(Sent(sim, from, 22, 2), QStringList{"4004000000000000"});
  EXPECT_EQ(Sent(sim, from, 22, 3), QStringList{"3fe0000000000000"});
  EXPECT_EQ(Sent(sim, from, 22, 4), QStringList{"00000003"});

  // Monitoring SEM: the converter codes; the outputs switch on after the fourth channel was
  // set and again after every later set; the unit's report reads back.
  const QString sem = Create("SockMonitoringSEM");
  from = frames();
  On(sem, "put_SetAccV", {20.0});
  On(sem, "put_SetExtV", {2.56});
  On(sem, "put_SetSupV", {0.0001});
  EXPECT_TRUE(Sent(sim, from, 25, 4).isEmpty());
  On(sem, "put_SetFil", {1.0});
  On(sem, "put_SetAccV", {7.68});
  On(sem, "put_PixelSize", {2.5});
  ASSERT_TRUE(WaitUntil([&] { return !Sent(sim, from, 25, 5).empty(); }));
  EXPECT_EQ(Sent(sim, from, 25, 3),
            (QStringList{"0000ffff", "00018002", "00020000", "0003498d", "00008008"}));
  EXPECT_EQ(Sent(sim, from, 25, 4), (QStringList{"0003004100e1", "0003004100e1"}));
  EXPECT_EQ(Sent(sim, from, 25, 5), QStringList{"4004000000000000"});
  ASSERT_TRUE(WaitUntil([&] { return On(sem, "get_GetStatus").toInt() == 0x0A; }));
  const double accVol = -(0x8008 / 2) / 32768.0 * 15.36;
  ASSERT_TRUE(
      WaitUntil([&] { return std::abs(On(sem, "get_GetAccVol").toDouble() - accVol) < 1e-9; }));
  EXPECT_NEAR(On(sem, "get_GetExtVol").toDouble(), (0x8002 / 2) / 32768.0 * 5.12, 1e-9);
  EXPECT_NEAR(On(sem, "get_GetFilCur").toDouble(), (0x498d / 2) / 32768.0 * 3.482, 1e-9);

  from = frames();
  On(sem, "InitializeTFE");  // answers after its two 200 ms steps
  ASSERT_TRUE(WaitUntil([&] { return Sent(sim, from, 25, 4).size() == 2; }));
  EXPECT_EQ(Sent(sim, from, 25, 3), (QStringList{"00000000", "00010000", "00020000", "00030000"}));
  EXPECT_EQ(Sent(sim, from, 25, 4), (QStringList{"000300a100e1", "0003004100e1"}));
}

TEST_F(VacuumObjectsTest, InDebugModeQuickKeywordsApplyInOrderWithTheirNotifications) {
  StartServer();
  EventLog log;
  const QString sys = SystemWithEvents(log);
  On(sys, "put_DebugMode", {true});
  shm::TOrvoMonitData record(false);
  ASSERT_TRUE(record.OpenStatus().ok()) << record.OpenStatus().message();
  EXPECT_EQ(record.GetDeviceState(44).value(), 2);  // the start pattern
  EXPECT_EQ(record.GetDeviceState(7).value(), 3);

  // Sent without waiting for the answers, as a client in a hurry would.
  const QString vac = Create("SockVacuum");
  const char* keywords[] = {"LIFT_UP", "SE_DOOR_OPEN", "LIFT_DOWN", "UNLOAD_OUT"};
  std::vector<QDBusPendingCall> calls;
  for (const char* k : keywords) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(name_, vac, "ProjectTarvel.ISockVacuum", "put_VacCmd");
    m.setArguments({QString(k)});
    calls.push_back(QDBusConnection::sessionBus().asyncCall(m, 10000));
  }
  for (QDBusPendingCall& c : calls) {
    c.waitForFinished();
    EXPECT_EQ(c.reply().type(), QDBusMessage::ReplyMessage)
        << c.reply().errorMessage().toStdString();
  }
  ASSERT_TRUE(WaitUntil([&] { return log.Count(1130) == 4; }, 10000));
  // Each keyword is announced before it is applied, and applied in call order.
  int announced = 0, applied = 0;
  for (int e : log.events) {
    if (e == 1148) ++announced;
    if (e == 1130) {
      EXPECT_LE(++applied, announced);
    }
  }
  EXPECT_EQ(announced, 4);
  EXPECT_EQ(record.GetDeviceState(44).value(), 3);
  EXPECT_EQ(record.GetDeviceState(11).value(), 1);
  EXPECT_EQ(record.GetDeviceChanged(11).value(), 1);
  EXPECT_EQ(record.GetDeviceState(3).value(), 1);
  EXPECT_EQ(record.GetDeviceState(7).value(), 1);
  EXPECT_EQ(On(vac, "get_VacRequest").toString(), "UNLOAD_OUT");
}

}  // namespace
}  // namespace tarvel::automation

#include "vacuum_objects_dbus_test.moc"
