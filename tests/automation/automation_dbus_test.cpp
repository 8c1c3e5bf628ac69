// The automation server through a real session bus: a server process per test, under its own
// bus name, and this process as the client (plus gdbus as a client we did not write).
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "automation/type_library.h"
#include "link/frame.h"
#include "link/loopback_peer.h"
#include "shm/monit_data.h"
#include "support/controller_sim.h"

namespace tarvel::automation {
namespace {

using tarvel::testing::WaitUntil;

// Collects the D-Bus signals that connect() delivers to its slots. Q_OBJECT needs moc, whose
// output is included at the end of the file.
class Recorder : public QObject {
  Q_OBJECT
 public:
  std::vector<int> events;
  // One entry per PostMessage signal. The signal's fourth argument is dropped.
  std::vector<std::array<quint32, 3>> posts;  // handle, msg, wparam
 public slots:
  void onEvent(int msg) { events.push_back(msg); }
  void onPost(uint handle, uint msg, uint wparam, int) { posts.push_back({handle, msg, wparam}); }
};

// Each test runs the server as a child process under a unique bus name, with a fresh temporary
// data directory. The test's own session-bus connection is the client.
class AutomationServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id and the counter keep bus names apart across tests and across test processes
    // that run at the same time.
    name_ = QString("ProjectTarvel.Test.p%1_%2").arg(::getpid()).arg(++counter);
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    // A server that a test left running is killed, so it cannot keep its bus name or data
    // directory past the test.
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
  void StartServer(QStringList extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points into the temporary directory, so any files the server writes under it
    // stay inside the test's directory.
    env.insert("XDG_DATA_HOME", dir_.path() + "/xdg");
    server_.setProcessEnvironment(env);
    // The server's stderr goes to the test output, while stdout stays readable for the ready line.
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(TARVEL_TEST_SERVER,
                  QStringList{"--bus-name", name_, "--data-dir", dir_.path()} + extra);
    // The wait ends on either a line or the server's exit. If the server died, readLine gives an
    // empty line, and the next assertion fails instead of hanging.
    ASSERT_TRUE(WaitUntil(
        [&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(server_.readLine().trimmed(), "ready");
  }
  QDBusMessage Call(const QString& path, const QString& iface, const QString& member,
                    const QVariantList& args = {},
                    QDBusConnection bus = QDBusConnection::sessionBus()) {
    QDBusMessage m = QDBusMessage::createMethodCall(name_, path, iface, member);
    m.setArguments(args);
    // A blocking call is fine here because the server runs in another process. The `bus` parameter
    // lets a test make calls as a second client.
    return bus.call(m, QDBus::Block, 10000);
  }
  QString Create(const QString& key, QDBusConnection bus = QDBusConnection::sessionBus()) {
    QDBusMessage r =
        Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject", {key}, bus);
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    // If the call failed, value(0) is an invalid QVariant and the returned path is empty.
    return r.arguments().value(0).value<QDBusObjectPath>().path();
  }
  QDBusMessage Sys(const QString& path, const QString& member, const QVariantList& args = {}) {
    return Call(path, "ProjectTarvel.ISockSystem", member, args);
  }
  QVariant Value(const QDBusMessage& r) {
    // Prints both the error name and the message on failure, and returns the first reply argument,
    // or an invalid QVariant if there is none.
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << r.errorName().toStdString() << ": " << r.errorMessage().toStdString();
    return r.arguments().value(0);
  }

  QString name_;
  QTemporaryDir dir_;
  QProcess server_;
};

TEST_F(AutomationServerTest, EveryCoclassIsCreatedByProgIdAndByClassIdentifier) {
  StartServer();
  // Every coclass is created twice, by ProgID and by class identifier. Each object is introspected
  // for its dispatch interface and then released.
  for (const TCoclassInfo& c : TTypeLibrary::Coclasses()) {
    SCOPED_TRACE(c.name);
    for (const std::string& key : {c.ProgID(), c.clsid}) {
      const QString path = Create(QString::fromStdString(key));
      // An object's path starts with the root, then the coclass name, then a further segment.
      EXPECT_TRUE(
          path.startsWith(QString("/ProjectTarvel/%1/").arg(QString::fromStdString(c.name))));
      QDBusMessage xml = Call(path, "org.freedesktop.DBus.Introspectable", "Introspect");
      EXPECT_TRUE(Value(xml).toString().contains(QString::fromStdString(c.dispatch.DBusName())));
      EXPECT_EQ(Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "ReleaseObject",
                     {QVariant::fromValue(QDBusObjectPath(path))})
                    .type(),
                QDBusMessage::ReplyMessage);
    }
  }
  // An unknown ProgID is answered with the class-not-registered error, not with a generic failure.
  QDBusMessage bad = Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject",
                          {"ProjectTarvel.SockNothing"});
  EXPECT_EQ(bad.errorName(), "ProjectTarvel.Error.REGDB_E_CLASSNOTREG");
}

TEST_F(AutomationServerTest, ObjectsShareHubStateAndInvokeReachesTheNamedMember) {
  StartServer();
  const QString a = Create("ProjectTarvel.SockSystem");
  // Made from a class identifier rather than a ProgID. The test then drives it through
  // ISockSystem, like `a`.
  const QString b = Create("{ABA90EED-900A-11D2-8608-00C04FCB7FA4}");
  Value(Sys(a, "put_SysMachineType", {qint32(2)}));
  // The value put through `a` is read back through `b`, so the two objects share one state.
  EXPECT_EQ(Value(Sys(b, "get_SysMachineType")).toInt(), 2);

  // The lowercase name still resolves to dispid 22, so name lookup here ignores case.
  const QDBusMessage id = Call(b, "ProjectTarvel.Dispatch", "GetIDsOfNames", {"sysmachinetype"});
  EXPECT_EQ(Value(id).toInt(), 22);
  // A put through Invoke with dispid 22 changes the value that `a` reads back through its direct
  // getter.
  Value(Call(b, "ProjectTarvel.Dispatch", "Invoke",
             {qint32(22), "put", QVariantList{QVariant::fromValue(QDBusVariant(qint32(1)))}}));
  EXPECT_EQ(Value(Sys(a, "get_SysMachineType")).toInt(), 1);
  const QDBusMessage viaInvoke =
      Call(a, "ProjectTarvel.Dispatch", "Invoke", {qint32(10), "get", QVariantList{}});
  // A get through Invoke answers with a variant that wraps the string, so it is unwrapped before
  // the comparison.
  EXPECT_EQ(Value(viaInvoke).value<QDBusVariant>().variant().toString(), "ORVO410");

  // The ion object's slot and id differ in order; late binding finds the member by id.
  const QString ion = Create("ProjectTarvel.SockIon");
  EXPECT_EQ(Value(Call(ion, "ProjectTarvel.Dispatch", "GetIDsOfNames", {"UseEventFlag"})).toInt(),
            19);
  Value(Call(ion, "ProjectTarvel.Dispatch", "Invoke",
             {qint32(19), "put", QVariantList{QVariant::fromValue(QDBusVariant(true))}}));
  // The direct put of the same property must also succeed after the late-bound one.
  Value(Call(ion, "ProjectTarvel.ISockIon", "put_UseEventFlag", {true}));
}

TEST_F(AutomationServerTest, PadoClientGetsThePadoConfigurationWhenItChoosesTheLineFirst) {
  // Each machine line has its own installation file; the PADO one names a PADO system.
  const QString pado = dir_.path() + "/pado";
  ASSERT_TRUE(QDir().mkpath(pado));
  // An ASSERT inside the lambda returns only from the lambda. The file content uses CRLF line
  // ends.
  const auto write = [](const QString& folder, const char* type) {
    QFile f(folder + "/FIBSystem.INI");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[SYSTEM]\r\nTYPE=") + type + "\r\n");
  };
  write(dir_.path(), "ORVO420");
  write(pado, "PADO530");
  // No controller listens on port 1: the connect is refused, the configuration still loads.
  StartServer({"--pado-data-dir", pado, "--port", "1"});
  const QString sys = Create("ProjectTarvel.SockSystem");
  // The system type reads 0 until SocketStatus is put.
  EXPECT_EQ(Value(Sys(sys, "get_SystemType")).toInt(), 0) << "read before any SocketStatus put";
  // The machine type is chosen before SocketStatus is put true.
  Value(Sys(sys, "put_SysMachineType", {qint32(2)}));
  Value(Sys(sys, "put_SocketStatus", {true}));
  // After the connect attempt, the system type reads 5, and the failure message names PADO530 as
  // the value it must not be.
  EXPECT_EQ(Value(Sys(sys, "get_SystemType")).toInt(), 5) << "not the PADO line's PADO530";
  Value(Sys(sys, "put_SocketStatus", {false}));
}

TEST_F(AutomationServerTest, FailuresReachTheCallerAsNamedErrorsWithErrorInfo) {
  StartServer();
  const QString sys = Create("ProjectTarvel.SockSystem");
  struct Case {
    const char* member;
    QVariantList args;
    const char* error;
    const char* text;
  } cases[] = {
      {"put_SetAlarm", {qint32(151)}, "ProjectTarvel.Error.E_UNEXPECTED", "alarm number"},
      {"put_ResetAlarm", {qint32(-1)}, "ProjectTarvel.Error.E_UNEXPECTED", "0..150"},
      {"CmdCycleRequest", {qint32(26), true}, "ProjectTarvel.Error.E_UNEXPECTED", "1..25"},
      {"put_SysMachineType", {qint32(7)}, "ProjectTarvel.Error.E_UNEXPECTED", "machine type"},
      {"put_CurDir",
       {dir_.path() + "/missing"},
       "ProjectTarvel.Error.E_UNEXPECTED",
       "cannot enter"},
      {"put_SetAlarm", {"five"}, "org.freedesktop.DBus.Error.InvalidArgs", "takes (i)"},
      {"put_SocketStatus", {}, "org.freedesktop.DBus.Error.InvalidArgs", "takes (b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    QDBusMessage r = Sys(sys, c.member, c.args);
    EXPECT_EQ(r.errorName(), c.error);
    EXPECT_TRUE(r.errorMessage().contains(c.text)) << r.errorMessage().toStdString();
  }
  // The InvalidArgs refusals left the error info alone, so it still describes the last
  // E_UNEXPECTED failure, the put_CurDir one. Its fields are the text, the source ProgID and the
  // code.
  QDBusMessage info = Call(sys, "ProjectTarvel.Dispatch", "GetErrorInfo");
  ASSERT_EQ(info.arguments().size(), 3);
  EXPECT_TRUE(info.arguments()[0].toString().contains("cannot enter"));
  EXPECT_EQ(info.arguments()[1].toString(), "ProjectTarvel.SockSystem");
  EXPECT_EQ(info.arguments()[2].toInt(), static_cast<int>(0x8000FFFF));
  // Nothing changed: the data path is the start value and the machine type too.
  EXPECT_EQ(Value(Sys(sys, "get_CurDir")).toString(), "../Data");
  EXPECT_EQ(Value(Sys(sys, "get_SysMachineType")).toInt(), 1);

  // Another object's failure names its own argument.
  const QString stage = Create("ProjectTarvel.SockStage");
  // The message names the stage's own argument and its range.
  QDBusMessage r = Call(stage, "ProjectTarvel.ISockStage", "StageGo", {qint32(7), 1.5});
  EXPECT_EQ(r.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
  EXPECT_TRUE(r.errorMessage().contains("ax must lie in 0..6")) << r.errorMessage().toStdString();
}

TEST_F(AutomationServerTest, OnMyEventGoesOnlyToTheLatestTargetWithASink) {
  StartServer();
  const QString a = Create("ProjectTarvel.SockSystem");
  const QString b = Create("ProjectTarvel.SockSystem");
  // Each recorder listens to one object's OnMyEvent only, so a signal lands in the recorder of the
  // object that emitted it.
  Recorder ra, rb;
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.connect(name_, a, "ProjectTarvel.ISockSystemEvents", "OnMyEvent", &ra,
                          SLOT(onEvent(int))));
  ASSERT_TRUE(bus.connect(name_, b, "ProjectTarvel.ISockSystemEvents", "OnMyEvent", &rb,
                          SLOT(onEvent(int))));
  Value(Call(a, "ProjectTarvel.ConnectionPoint", "Advise"));
  const QDBusMessage cookieB = Call(b, "ProjectTarvel.ConnectionPoint", "Advise");
  Value(cookieB);
  // An object takes a single sink, so a second Advise on `b` is refused with an advise limit.
  EXPECT_EQ(Call(b, "ProjectTarvel.ConnectionPoint", "Advise").errorName(),
            "ProjectTarvel.Error.CONNECT_E_ADVISELIMIT");

  // put_UseEventFlag on `a` makes `a` the event target. The alarm put through `a` then reaches
  // `ra`.
  Value(Sys(a, "put_UseEventFlag", {true}));
  Value(Sys(a, "put_SetAlarm", {qint32(5)}));
  ASSERT_TRUE(WaitUntil([&] { return !ra.events.empty(); }));
  EXPECT_EQ(ra.events, std::vector<int>{1145});

  Value(Sys(b, "put_UseEventFlag", {true}));
  // Once `b` has put the flag, `b` is the latest target. An alarm put through `a` goes to `rb`,
  // and `ra` gets nothing new.
  Value(Sys(a, "put_SetAlarm", {qint32(6)}));
  ASSERT_TRUE(WaitUntil([&] { return !rb.events.empty(); }));
  EXPECT_EQ(rb.events, std::vector<int>{1145});
  // The target b without its sink gets nothing, and a is no longer the target.
  Value(Call(b, "ProjectTarvel.ConnectionPoint", "Unadvise", {cookieB.arguments()[0]}));
  Value(Sys(a, "put_SetAlarm", {qint32(7)}));
  // The released target is cleared: a later event reaches nobody and nothing breaks.
  Value(Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "ReleaseObject",
             {QVariant::fromValue(QDBusObjectPath(b))}));
  // `b` has been released, so this alarm reaches no one, and the server must keep answering.
  Value(Sys(a, "put_SetAlarm", {qint32(8)}));
  // `a` becomes the target again, so the next alarm is `ra`'s second event, while `rb` still holds
  // only its first.
  Value(Sys(a, "put_UseEventFlag", {true}));
  Value(Sys(a, "put_SetAlarm", {qint32(9)}));
  ASSERT_TRUE(WaitUntil([&] { return ra.events.size() == 2; }));
  EXPECT_EQ(rb.events.size(), 1u);
}

TEST_F(AutomationServerTest, WindowMessagesReachAClientWindowCreatedAfterSetMessageHandle) {
  StartServer();
  const QString sys = Create("ProjectTarvel.SockSystem");
  Value(Sys(sys, "put_SysMessageTypeIsMassage", {true}));
  // The handle is set by window name before any window of that name exists.
  Value(Sys(sys, "SetMessageHandle", {"Client Main"}));
  Recorder r;
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.connect(name_, "/ProjectTarvel", "ProjectTarvel.MessageWindows", "PostMessage",
                          &r, SLOT(onPost(uint, uint, uint, int))));
  // The registered message id must lie at or above 0xC000. The test compares each post against it.
  const quint32 msgId = Value(Call("/ProjectTarvel", "ProjectTarvel.MessageWindows",
                                   "RegisterWindowMessage", {"olemessage"}))
                            .toUInt();
  EXPECT_GE(msgId, 0xC000u);
  // A window of another name is created first, so the post below has to pick the window named
  // "Client Main".
  const quint32 other =
      Value(Call("/ProjectTarvel", "ProjectTarvel.MessageWindows", "CreateWindow", {"Other"}))
          .toUInt();
  const quint32 first =
      Value(Call("/ProjectTarvel", "ProjectTarvel.MessageWindows", "CreateWindow", {"Client Main"}))
          .toUInt();
  Value(Sys(sys, "put_SetAlarm", {qint32(3)}));
  ASSERT_TRUE(WaitUntil([&] { return !r.posts.empty(); }));
  // The post carries the Client Main window's handle, the registered id and, as wparam, the
  // message 1145.
  EXPECT_EQ(r.posts[0], (std::array<quint32, 3>{first, msgId, 1145}));

  // The client restarts its window: the stale handle is not used, the new one is found.
  Value(Call("/ProjectTarvel", "ProjectTarvel.MessageWindows", "DestroyWindow", {first}));
  const quint32 second =
      Value(Call("/ProjectTarvel", "ProjectTarvel.MessageWindows", "CreateWindow", {"Client Main"}))
          .toUInt();
  // The new window gets a handle that differs from the destroyed one and from the other window's.
  // The next post goes to the new handle.
  EXPECT_NE(second, first);
  EXPECT_NE(second, other);
  Value(Sys(sys, "put_SetAlarm", {qint32(4)}));
  ASSERT_TRUE(WaitUntil([&] { return r.posts.size() == 2; }));
  EXPECT_EQ(r.posts[1], (std::array<quint32, 3>{second, msgId, 1145}));
}

TEST_F(AutomationServerTest, SyncRequestOfflineAnswersItsOwnIdAndCounts) {
  StartServer();
  const QString sys = Create("ProjectTarvel.SockSystem");
  // Offline, each sync request answers a fresh id from a counter: 1, then 2. SyncReturnID holds
  // the latest id.
  const int first = Value(Sys(sys, "get_VMESyncroRequest")).toInt();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(Value(Sys(sys, "get_VMESyncroRequest")).toInt(), 2);
  EXPECT_EQ(Value(Sys(sys, "get_SyncReturnID")).toInt(), 2);
  EXPECT_EQ(Value(Sys(sys, "get_SysName")).toString(), "ORVO410");
  EXPECT_TRUE(Value(Sys(sys, "get_SysDataInitialized")).toBool());
}

// Cuts the server's frames out of what the peer receives (a read may end inside a frame or take
// in several). The hub's start-up requests may come at any moment after the connect, so Next
// passes over other commands; a command of the same unit and item with other ids is recorded in
// `stray`, because the test is about what is sent when.
struct TFrameReader {
  // Held by reference, so the peer must outlive the reader.
  tarvel::testing::LoopbackPeer& peer;
  // Bytes read but not yet consumed. After a frame is cut out, this may hold the start of the next
  // one.
  std::vector<std::uint8_t> buffer;
  // Ids of skipped frames with the wanted unit and item but another mode. A test checks that it is
  // empty to show that no such frame came first.
  std::vector<link::FrameIds> stray;

  // Reads a big-endian 32-bit word at `at`. For example, bytes 00 00 00 0C give 12.
  std::int32_t Word(std::size_t at) const {
    return static_cast<std::int32_t>(std::uint32_t(buffer[at]) << 24 |
                                     std::uint32_t(buffer[at + 1]) << 16 |
                                     std::uint32_t(buffer[at + 2]) << 8 | buffer[at + 3]);
  }
  // Reads at most 200 frames, and gives up early on a failed read or a length that is out of
  // bounds. A frame counts only if its three ids match `want` exactly.
  bool Next(link::FrameIds want, std::vector<std::uint8_t>* frame) {
    for (int frames = 0; frames < 200; ++frames) {
      // The 20-byte header is topped up only by what is missing, so a partial frame left from the
      // last read is completed rather than reread.
      if (buffer.size() < 20 && !peer.readExactly(20 - buffer.size(), &buffer)) return false;
      const std::int32_t length = Word(4);
      if (length < 12 || length > 4096) return false;
      // The word at offset 4 counts the bytes after the first 8, so a frame is 8 + length bytes
      // long. For example, a length of 16 gives 24 bytes: the 20-byte header and a 4-byte payload.
      const std::size_t whole = 8 + static_cast<std::size_t>(length);
      if (buffer.size() < whole && !peer.readExactly(whole - buffer.size(), &buffer)) return false;
      const link::FrameIds ids{Word(8), Word(12), Word(16)};
      std::vector<std::uint8_t> got(buffer.begin(), buffer.begin() + whole);
      // The frame is removed from the front, so the next pass starts at the following frame.
      buffer.erase(buffer.begin(), buffer.begin() + whole);
      if (ids == want) {
        *frame = std::move(got);
        return true;
      }
      if (ids.unit == want.unit && ids.item == want.item) stray.push_back(ids);
    }
    return false;
  }
};

TEST_F(AutomationServerTest, WithTheLinkUpSyncWaitsForItsOwnIdAndQuitClosesTheLink) {
  tarvel::testing::LoopbackPeer peer;
  StartServer({"--port", QString::number(peer.port())});
  const QString sys = Create("ProjectTarvel.SockSystem");
  // A command member with the link down answers success and sends nothing, not even later.
  Value(Sys(sys, "put_SysDataInitialized", {false}));
  Value(Sys(sys, "put_IPAdrs", {"127.0.0.1"}));
  Value(Sys(sys, "put_SocketStatus", {true}));
  ASSERT_TRUE(peer.accept());
  // Polled until the server reports the link up.
  ASSERT_TRUE(WaitUntil([&] { return Value(Sys(sys, "get_SocketStatus")).toBool(); }));
  // Ready: the identity comes from the (still empty) model, not from the simulator.
  EXPECT_EQ(Value(Sys(sys, "get_SysName")).toString(), "");

  // Builds a frame for unit 1 with a single big-endian word as payload. For example, 777 becomes
  // 00 00 03 09.
  auto frameOf = [](std::int32_t item, std::int32_t mode, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t payload[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16),
                                     std::uint8_t(v >> 8), std::uint8_t(v)};
    return link::BuildFrame({1, item, mode}, payload);
  };
  // In debug mode nothing goes to the controller either; once ready the command goes out.
  Value(Sys(sys, "put_DebugMode", {true}));
  Value(Sys(sys, "put_SysDataInitialized", {false}));
  Value(Sys(sys, "put_DebugMode", {false}));
  Value(Sys(sys, "put_SysDataInitialized", {true}));
  const std::vector<std::uint8_t> initialized = frameOf(12, 1, 1);
  std::vector<std::uint8_t> first;
  TFrameReader reader{peer, {}, {}};
  ASSERT_TRUE(reader.Next({1, 12, 1}, &first));
  EXPECT_EQ(first, initialized) << "an initialised flag went out before the link was ready";
  // Any frame with this shape has the size of a request, so the size check catches a request built
  // another way.
  const std::size_t requestSize = frameOf(14, 1, 0).size();
  QDBusMessage call = QDBusMessage::createMethodCall(name_, sys, "ProjectTarvel.ISockSystem",
                                                     "get_VMESyncroRequest");
  // Asynchronous, so this thread stays free to play the controller while the server waits for the
  // answer.
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
  std::vector<std::uint8_t> request;
  ASSERT_TRUE(reader.Next({1, 14, 1}, &request));
  ASSERT_EQ(request.size(), requestSize);
  EXPECT_TRUE(reader.stray.empty());
  // The request id is the last four bytes of the frame, in big-endian order.
  const std::int32_t id = (request[requestSize - 4] << 24) | (request[requestSize - 3] << 16) |
                          (request[requestSize - 2] << 8) | request[requestSize - 1];
  EXPECT_EQ(id, 1);
  // A late answer to some earlier request does not end this one.
  ASSERT_TRUE(peer.write(frameOf(14, 2, 777)));
  ASSERT_TRUE(WaitUntil([&] { return Value(Sys(sys, "get_SyncReturnID")).toInt() == 777; }));
  // One more round trip, so the answer to 777 has surely been handled before the pending call is
  // checked.
  Value(Sys(sys, "get_SysName"));
  EXPECT_FALSE(pending.isFinished());
  // Only the answer that carries the request's own id completes the call, which then returns that
  // id.
  ASSERT_TRUE(peer.write(frameOf(14, 2, id)));
  pending.waitForFinished();
  EXPECT_EQ(Value(pending.reply()).toInt(), id);

  // QuitORVO sends the quit command and answers after the link is closed.
  QDBusPendingCall quit = QDBusConnection::sessionBus().asyncCall(
      QDBusMessage::createMethodCall(name_, sys, "ProjectTarvel.ISockSystem", "QuitORVO"), 10000);
  // The quit frame carries no payload.
  const std::vector<std::uint8_t> quitFrame = link::BuildFrame({1, 100, 1}, {});
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(reader.Next({1, 100, 1}, &got));
  EXPECT_EQ(got, quitFrame);
  quit.waitForFinished();
  EXPECT_EQ(quit.reply().type(), QDBusMessage::ReplyMessage);
  // The reply came only after the link was closed, so the status already reads false.
  EXPECT_FALSE(Value(Sys(sys, "get_SocketStatus")).toBool());
}

// The client path over the real hub: put_SocketStatus presses Connect, the hub's start-up
// phases fill the identity from the simulator, phase 1's vacuum command reaches the advised
// sink as OnMyEvent, and the sync request is answered by the simulator.
TEST_F(AutomationServerTest, OverTheHubAClientConnectsReadsTheIdentityAndGetsEvents) {
  tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-CLIENT"});
  ASSERT_TRUE(sim.start());
  StartServer({"--port", QString::number(sim.port())});
  const QString sys = Create("ProjectTarvel.SockSystem");
  Recorder events;
  ASSERT_TRUE(QDBusConnection::sessionBus().connect(name_, sys, "ProjectTarvel.ISockSystemEvents",
                                                    "OnMyEvent", &events, SLOT(onEvent(int))));
  // Advise and the event flag are set before the connect, so events from the start-up phases reach
  // the recorder.
  Value(Call(sys, "ProjectTarvel.ConnectionPoint", "Advise"));
  Value(Sys(sys, "put_UseEventFlag", {true}));
  Value(Sys(sys, "put_IPAdrs", {"127.0.0.1"}));
  EXPECT_EQ(Value(Sys(sys, "get_IPAdrs")).toString(), "127.0.0.1");
  Value(Sys(sys, "put_SocketStatus", {true}));
  ASSERT_TRUE(WaitUntil([&] { return Value(Sys(sys, "get_SocketStatus")).toBool(); }, 10000));
  ASSERT_TRUE(
      WaitUntil([&] { return Value(Sys(sys, "get_SysName")).toString() == "ORVO-CLIENT"; }, 10000));
  // Start-up events arrive in no fixed order, so the test looks for 1148 anywhere in the list.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return std::find(events.events.begin(), events.events.end(), 1148) != events.events.end();
      },
      10000));

  const QDBusMessage sync = Sys(sys, "get_VMESyncroRequest");
  const int id = Value(sync).toInt();
  EXPECT_GT(id, 0);
  // The id returned by the sync request is also the one the getter reports afterwards.
  EXPECT_EQ(Value(Sys(sys, "get_SyncReturnID")).toInt(), id);

  // Alarms and notification flags land in the server's monitor record, where the monitor
  // window and every other process read them.
  shm::TOrvoMonitData record(false);
  // The record has to open, or the values read from it below would mean nothing.
  ASSERT_TRUE(record.OpenStatus().ok()) << record.OpenStatus().message();
  Value(Sys(sys, "put_SetAlarm", {qint32(42)}));
  EXPECT_EQ(record.GetAlarm(42).value(), -1);  // a set flag is true, -1
  // Setting alarm 42 raises the alarm-present flag and marks message 1145 as notified. The reset
  // clears both the alarm and the present flag.
  EXPECT_EQ(record.GetAlarmPresent().value(), 1);
  EXPECT_EQ(record.GetNotified(1145).value(), 1);
  Value(Sys(sys, "put_ResetAlarm", {qint32(42)}));
  EXPECT_EQ(record.GetAlarm(42).value(), 0);
  EXPECT_EQ(record.GetAlarmPresent().value(), 0);

  // Disconnecting through the client releases the hub's Connect: no phases, link down.
  Value(Sys(sys, "put_SocketStatus", {false}));
  // Polled until the server reports the link down.
  ASSERT_TRUE(WaitUntil([&] { return !Value(Sys(sys, "get_SocketStatus")).toBool(); }, 10000));
}

TEST_F(AutomationServerTest, StartedByAutomationEndsWithTheLastObjectOrItsClient) {
  // Started with this flag, the server exits once its last object is released.
  StartServer({"/AUTOMATION"});
  const QString a = Create("ProjectTarvel.SockSystem");
  const QString b = Create("ProjectTarvel.SockScan");
  Value(Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "ReleaseObject",
             {QVariant::fromValue(QDBusObjectPath(a))}));
  // One object is still alive, so the server keeps running.
  EXPECT_EQ(server_.state(), QProcess::Running);
  Value(Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "ReleaseObject",
             {QVariant::fromValue(QDBusObjectPath(b))}));
  // Releasing the last object ends the process with exit code 0.
  EXPECT_TRUE(server_.waitForFinished(10000));
  EXPECT_EQ(server_.exitCode(), 0);
}

TEST_F(AutomationServerTest, AClientLeavingTheBusReleasesItsObjects) {
  struct Case {
    bool automation;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.automation);
    StartServer(c.automation ? QStringList{"-embedding"} : QStringList{});
    {
      // A second, named connection plays a client that leaves the bus once it has created its
      // object.
      QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "peer");
      Create("ProjectTarvel.SockSystem", peer);
      QDBusConnection::disconnectFromBus("peer");
    }
    if (c.automation) {
      // Started for automation, the server exits when that client's only object is released.
      EXPECT_TRUE(server_.waitForFinished(10000));
    } else {
      // Started by the user it keeps serving.
      const QString sys = Create("ProjectTarvel.SockSystem");
      EXPECT_EQ(Value(Sys(sys, "get_SysName")).toString(), "ORVO410");
      // The process is killed so that the next case, if any, starts from a stopped process.
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
}

TEST_F(AutomationServerTest, RegserverAndUnregserverWriteAndRemoveTheFilesAndEnd) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString xdg = dir_.path() + "/xdg";
  // Pointing XDG_DATA_HOME into the temporary directory keeps the written files inside it. The
  // test reads them back from there.
  env.insert("XDG_DATA_HOME", xdg);
  QProcess p;
  p.setProcessEnvironment(env);
  // Registration runs as its own process, which must end by itself with exit code 0.
  p.start(TARVEL_TEST_SERVER, {"/RegServer"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  QFile service(xdg + "/dbus-1/services/ProjectTarvel.Server.service");
  ASSERT_TRUE(service.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(service.readAll());
  EXPECT_TRUE(text.contains("Name=ProjectTarvel.Server"));
  // The service file must start the test server with the automation flag.
  EXPECT_TRUE(text.contains("automation_test_server /AUTOMATION"));
  QFile registry(xdg + "/ProjectTarvel/registry.ini");
  ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
  const QString reg = QString::fromUtf8(registry.readAll());
  EXPECT_TRUE(reg.contains("CLSID={68029DF4-2D59-11D5-88E7-00C04FCB7FA4}"));
  EXPECT_TRUE(reg.contains("Description=SockSystem オブジェクト"));
  EXPECT_TRUE(QFile::exists(xdg + "/ProjectTarvel/ProjectTarvel.xml"));

  // Unregistration removes the service file and the registry file. The XML file is not checked
  // afterwards.
  p.start(TARVEL_TEST_SERVER, {"-UNREGSERVER"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(service.fileName()));
  EXPECT_FALSE(QFile::exists(registry.fileName()));
}

TEST_F(AutomationServerTest, GdbusCallsAnObjectAndSeesTheNamedError) {
  StartServer();
  QProcess gdbus;
  // An object made by gdbus goes when gdbus leaves the bus, as every client's objects do.
  gdbus.start("gdbus",
              {"call", "--session", "--dest", name_, "--object-path", "/ProjectTarvel", "--method",
               "ProjectTarvel.ClassFactory.CreateObject", "ProjectTarvel.SockSystem"});
  ASSERT_TRUE(gdbus.waitForFinished(10000));
  ASSERT_TRUE(
      QString::fromUtf8(gdbus.readAllStandardOutput()).contains("/ProjectTarvel/SockSystem/1"));
  // An object of this client, called by gdbus.
  const QString sys = Create("ProjectTarvel.SockSystem");
  // gdbus calls an object that this process created, so objects answer callers other than their
  // creator.
  gdbus.start("gdbus", {"call", "--session", "--dest", name_, "--object-path", sys, "--method",
                        "ProjectTarvel.ISockSystem.get_SysName"});
  ASSERT_TRUE(gdbus.waitForFinished(10000));
  // gdbus prints a string in single quotes.
  EXPECT_TRUE(QString::fromUtf8(gdbus.readAllStandardOutput()).contains("'ORVO410'"));
  gdbus.start("gdbus", {"call", "--session", "--dest", name_, "--object-path", sys, "--method",
                        "ProjectTarvel.ISockSystem.put_CurDir", "/no/such/dir"});
  ASSERT_TRUE(gdbus.waitForFinished(10000));
  // gdbus writes a failed call's error name and message to stderr.
  const QString err = QString::fromUtf8(gdbus.readAllStandardError());
  EXPECT_TRUE(err.contains("ProjectTarvel.Error.E_UNEXPECTED")) << err.toStdString();
  EXPECT_TRUE(err.contains("cannot enter /no/such/dir")) << err.toStdString();
}

// ProjectTarvel.Diagnostics on the root: the live link's figures through a real bus, for this
// process and for gdbus, and nothing but reading.
TEST_F(AutomationServerTest, TheDiagnosticsInterfaceAnswersTheLinkFigures) {
  tarvel::testing::ControllerSim sim({"--sys-name", "ORVO-DIAG"});
  ASSERT_TRUE(sim.start());
  StartServer({"--port", QString::number(sim.port())});
  const QString root = "/ProjectTarvel";
  const QString iface = "ProjectTarvel.Diagnostics";
  // Converts the a{sv} reply to a QVariantMap.
  auto link = [&] { return qdbus_cast<QVariantMap>(Value(Call(root, iface, "GetLink"))); };
  // (unit, frames, age) rows of GetUnits.
  auto units = [&] {
    std::vector<std::tuple<int, quint64, double>> rows;
    // Reads the reply as an array of (unit, frame count, age) structures, one per unit.
    const QDBusArgument a = Value(Call(root, iface, "GetUnits")).value<QDBusArgument>();
    a.beginArray();
    while (!a.atEnd()) {
      int unit = 0;
      quint64 frames = 0;
      double age = 0;
      a.beginStructure();
      a >> unit >> frames >> age;
      a.endStructure();
      rows.emplace_back(unit, frames, age);
    }
    a.endArray();
    return rows;
  };

  QVariantMap before = link();
  // Before any connect, missing_records is present and empty, the link is down, the generation is
  // 0, and both ages are -1.
  EXPECT_TRUE(before.contains("missing_records"));
  EXPECT_TRUE(before["missing_records"].toStringList().isEmpty());
  EXPECT_FALSE(before["link_up"].toBool());
  EXPECT_EQ(before["generation"].toULongLong(), 0u);
  EXPECT_EQ(before["last_frame_age_s"].toDouble(), -1.0);
  EXPECT_EQ(before["connected_age_s"].toDouble(), -1.0);

  const QString sys = Create("ProjectTarvel.SockSystem");
  Value(Sys(sys, "put_IPAdrs", {"127.0.0.1"}));
  Value(Sys(sys, "put_SocketStatus", {true}));
  ASSERT_TRUE(WaitUntil([&] { return Value(Sys(sys, "get_SocketStatus")).toBool(); }, 10000));
  // After the simulator's burst command, the wait expects unit 31 to have counted 25 frames.
  ASSERT_TRUE(sim.command("burst 25 31 1 8"));
  ASSERT_TRUE(WaitUntil([&] { return std::get<1>(units().at(31)) == 25; }, 10000));
  const auto rows = units();
  // There are 32 rows in unit order, so each row's index equals its unit.
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(std::get<0>(rows[31]), 31);
  EXPECT_GE(std::get<2>(rows[31]), 0.0);
  EXPECT_EQ(std::get<1>(rows[30]), 0u);
  EXPECT_EQ(std::get<2>(rows[30]), -1.0);  // never reported

  const QVariantMap up = link();
  EXPECT_TRUE(up["link_up"].toBool());
  // The first connect makes the generation 1, and at least the 25 burst frames count as received.
  EXPECT_EQ(up["generation"].toULongLong(), 1u);
  EXPECT_GE(up["last_frame_age_s"].toDouble(), 0.0);
  EXPECT_GE(up["frames_received"].toLongLong(), 25);
  EXPECT_EQ(up["record_write_failures"].toULongLong(), 0u);

  for (const char* which : {"dispatch", "publish"}) {
    SCOPED_TRACE(which);
    const QDBusMessage r = Call(root, iface, "GetLatency", {QString(which)});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    ASSERT_EQ(r.arguments().size(), 5);
    const quint64 count = r.arguments()[0].toULongLong();
    // The fourth and fifth reply arguments are bucket bounds and bucket counts of equal length.
    const auto bounds = qdbus_cast<QList<quint64>>(r.arguments()[3]);
    const auto counts = qdbus_cast<QList<quint64>>(r.arguments()[4]);
    // Every frame that starts a socket read is timed, and one in kTimingStride of a burst.
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, up["frames_received"].toULongLong());
    ASSERT_EQ(bounds.size(), counts.size());
    ASSERT_FALSE(bounds.isEmpty());
    // The first bound is 1024 and the last is the largest quint64, so every sample fits a bucket,
    // and the counts add up to the total in the first argument.
    EXPECT_EQ(bounds.front(), 1024u);
    EXPECT_EQ(bounds.back(), std::numeric_limits<quint64>::max());
    quint64 sum = 0;
    for (quint64 c : counts) sum += c;
    EXPECT_EQ(sum, count);
    // The third value times the count must not be less than the second value. For example, with a
    // count of 3 and a third value of 10, the second is at most 30.
    EXPECT_GE(r.arguments()[2].toULongLong() * count, r.arguments()[1].toULongLong());
  }
  // An unknown latency name, extra arguments and a method that does not exist are all refused, and
  // no setter is exposed.
  const QDBusMessage unknown = Call(root, iface, "GetLatency", {QString("send")});
  EXPECT_EQ(unknown.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
  const QDBusMessage extra = Call(root, iface, "GetLink", {qint32(1)});
  EXPECT_EQ(extra.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
  const QDBusMessage write = Call(root, iface, "SetLink", {true});
  EXPECT_EQ(write.errorName(), "org.freedesktop.DBus.Error.UnknownMethod");

  QProcess gdbus;
  gdbus.start("gdbus", {"call", "--session", "--dest", name_, "--object-path", root, "--method",
                        "ProjectTarvel.Diagnostics.GetLink"});
  ASSERT_TRUE(gdbus.waitForFinished(10000));
  const QString shown = QString::fromUtf8(gdbus.readAllStandardOutput());
  // gdbus shows each map value inside angle brackets and prefixes a uint64 with its type.
  EXPECT_TRUE(shown.contains("'link_up': <true>")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("'generation': <uint64 1>")) << shown.toStdString();
  gdbus.start("gdbus", {"introspect", "--session", "--dest", name_, "--object-path", root});
  ASSERT_TRUE(gdbus.waitForFinished(10000));
  EXPECT_TRUE(QString::fromUtf8(gdbus.readAllStandardOutput()).contains("GetLatency"));
  // tarvel-client prints the map and the rows (structures and maps once sent it into a loop).
  QProcess client;
  // The client runs several commands in one process and must exit with code 0.
  client.start(TARVEL_CLIENT, {"--dest", name_, "use /ProjectTarvel", "call GetLink",
                               "call GetUnits", "call GetLatency publish"});
  ASSERT_TRUE(client.waitForFinished(10000));
  EXPECT_EQ(client.exitCode(), 0);
  const QString printed = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_TRUE(printed.contains("link_up: true")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("generation: 1")) << printed.toStdString();
  // The age differs from run to run, so only the unit and frame count of row 31 are matched.
  EXPECT_TRUE(printed.contains("(31, 25, ")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("(30, 0, -1)")) << printed.toStdString();

  // The link goes down when the client lets go; the figures say so.
  Value(Sys(sys, "put_SocketStatus", {false}));
  // When the client lets go, the link goes down. The generation stays 1, and unit 31 keeps its 25
  // frames.
  ASSERT_TRUE(WaitUntil([&] { return !link()["link_up"].toBool(); }, 10000));
  EXPECT_EQ(link()["generation"].toULongLong(), 1u);
  EXPECT_EQ(std::get<1>(units().at(31)), 25u);
}

// A record the server could not adopt is named by the diagnostics, with the reason, so a client
// can tell "no values" from "the server runs without that record".
TEST_F(AutomationServerTest, TheDiagnosticsNameTheRecordsTheServerRunsWithout) {
  const char* suffix = std::getenv("TARVEL_SHM_SUFFIX");
  // The object name is "/CanDialData" plus the optional suffix from the environment. The reason
  // text must contain it.
  const std::string object = std::string("/CanDialData") + (suffix ? suffix : "");
  ::shm_unlink(object.c_str());
  // Any leftover object is removed first, so O_EXCL succeeds and the object starts empty.
  const int fd = ::shm_open(object.c_str(), O_CREAT | O_EXCL | O_RDWR, 0660);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 20), 0);  // a record of 44 bytes
  ::close(fd);
  StartServer();
  const QString root = "/ProjectTarvel";
  const QString iface = "ProjectTarvel.Diagnostics";
  const QVariantMap link = qdbus_cast<QVariantMap>(Value(Call(root, iface, "GetLink")));
  // The record the server could not adopt is listed by name in GetLink.
  EXPECT_EQ(link["missing_records"].toStringList(), QStringList{"CanDialData"});

  // Reads the reply as an array of (record, reason) structures.
  const QDBusArgument a = Value(Call(root, iface, "GetMissingRecords")).value<QDBusArgument>();
  std::vector<std::pair<QString, QString>> rows;
  a.beginArray();
  while (!a.atEnd()) {
    QString record, why;
    a.beginStructure();
    a >> record >> why;
    a.endStructure();
    rows.emplace_back(record, why);
  }
  a.endArray();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "CanDialData");
  // The reason names the object, followed by a space, and its actual size of 20.
  EXPECT_TRUE(rows[0].second.contains(QString::fromStdString(object) + " "))
      << rows[0].second.toStdString();
  EXPECT_TRUE(rows[0].second.contains("size 20")) << rows[0].second.toStdString();
  // Like GetLink, this getter refuses arguments.
  EXPECT_EQ(Call(root, iface, "GetMissingRecords", {qint32(1)}).errorName(),
            "org.freedesktop.DBus.Error.InvalidArgs");
  ::shm_unlink(object.c_str());
}

}  // namespace
}  // namespace tarvel::automation

#include "automation_dbus_test.moc"
