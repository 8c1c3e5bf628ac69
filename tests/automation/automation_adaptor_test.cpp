// The D-Bus adaptor over a real session bus, with the server in this process on a connection of
// its own, so that objects of the test's own can drive members whose objects are not built yet
// (VARIANT outputs, R4 inputs) and the hub can be made to fail where the simulator cannot.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <optional>

#include "automation/automation_object.h"
#include "automation/automation_server.h"
#include "automation/member_routes.h"
#include "automation/object_catalogue.h"
#include "config/sys_init_data.h"
#include "link/link_diagnostics.h"
#include "link/loopback_peer.h"
#include "link/orvo_com_ana.h"
#include "link/test_link.h"
#include "object_world.h"

namespace tarvel::automation {
namespace {

using tarvel::testing::WaitUntil;

// Routes `name` of `coclass` to `handler` and marks every other member not built.
TMemberRoutes OneMember(const char* coclass, TMemberKind kind, const char* name,
                        TMemberRoutes::THandler handler) {
  // The name is dereferenced without a check, so `coclass` must be one the type library knows. The
  // loop below leaves each dispatch member of the coclass either routed to `handler` or marked not
  // built.
  const TCoclassInfo& c = *TTypeLibrary::FindByName(coclass);
  TMemberRoutes r(c);
  r.Route(kind, name, std::move(handler));
  for (const TMemberInfo& m : c.dispatch.members) {
    // The comparison is with the routed name, so the one routed member is never also marked not
    // built. Every other member, whatever its kind, is marked.
    if (m.name != name) r.NotBuilt({m.name});
  }
  return r;
}

// Peels off every layer of QDBusVariant and stops at the first value that is not one, so a reply
// compares equally however many wrappers the path added. For example,
// QDBusVariant(QDBusVariant(qint32 0)) becomes qint32 0.
QVariant Unwrapped(QVariant v) {
  while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

// The three routes are built in the constructor's initialiser list, before SetUp checks that they
// report no problems. Their handlers capture `this`, so a test steers an output through
// `dialGainOutputs_` and reads an input back from `received_` without rebuilding any route.
class AutomationAdaptorTest : public ::testing::Test {
 protected:
  AutomationAdaptorTest()
      : hard3_(OneMember("SockHard3", TMemberKind::kMethod, "GetOpPanelDialGain",
                         [this](TAutomationObject&, const TArgs&, TReply reply) {
                           // The handler answers with whatever the current case stored, so one
                           // route serves every case of the VARIANT output test.
                           reply(TCallResult::Ok(dialGainOutputs_));
                         })),
        stage_(OneMember("SockStage", TMemberKind::kMethod, "StageGo",
                         [this](TAutomationObject&, const TArgs& in, TReply reply) {
                           // Keeps the inputs as the member received them, after conversion, so
                           // the R4 test can check their type and precision.
                           received_ = in;
                           reply(TCallResult::Ok());
                         })),
        ion_(OneMember("SockIon", TMemberKind::kMethod, "GetIonData",
                       [](TAutomationObject&, const TArgs& in, TReply reply) {
                         // Gives one output per input, each doubled as a double. For example,
                         // {1.0, 2.5, -3.0} gives {2.0, 5.0, -6.0}, which lets the test check both
                         // the order and the count of the outputs.
                         std::vector<QVariant> out;
                         for (const QVariant& v : in) out.emplace_back(v.toDouble() * 2);
                         reply(TCallResult::Ok(out));
                       })) {}

  void SetUp() override {
    // The counter and the process id make both the bus name and the connection name unique per
    // test. connectToBus with a name that already exists hands back the existing connection.
    static std::atomic<int> counter{0};
    const int n = ++counter;
    name_ = QString("ProjectTarvel.AdaptorTest.p%1_%2").arg(::getpid()).arg(n);
    connection_ = QString("adaptor-server-%1").arg(n);
    // Checked before the server exists, so a route that does not fit its coclass stops the test
    // before any call is made.
    ASSERT_TRUE(hard3_.Problems().empty());
    ASSERT_TRUE(stage_.Problems().empty());
    ASSERT_TRUE(ion_.Problems().empty());
    // The server gets a connection of its own, apart from sessionBus(), which Call uses. A call
    // therefore travels through the bus daemon to the server even though both live in this
    // process.
    server_ = std::make_unique<TAutomationServer>(
        world_.ports, diagnostics_,
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_));
    // Only the three test coclasses get the routes above. Any other coclass, SockSystem for one,
    // falls through to the catalogue and is built as the real object.
    server_->SetObjectMaker([this](const TCoclassInfo& c,
                                   TAutomationContext& ctx) -> std::unique_ptr<TAutomationObject> {
      if (c.name == "SockHard3") return std::make_unique<TAutomationObject>(hard3_, ctx);
      if (c.name == "SockStage") return std::make_unique<TAutomationObject>(stage_, ctx);
      if (c.name == "SockIon") return std::make_unique<TAutomationObject>(ion_, ctx);
      return TObjectCatalogue::Make(c, ctx);
    });
    // The status message is printed if the server cannot take `name_`.
    const base::Status s = server_->Start(name_);
    ASSERT_TRUE(s.ok()) << s.message();
  }
  void TearDown() override {
    // The server is destroyed before its named connection is dropped, so it never outlives the
    // connection it was given.
    server_.reset();
    QDBusConnection::disconnectFromBus(connection_);
  }

  // The server answers from this thread's event loop, so the call must not block it.
  QDBusMessage Call(const QString& path, const QString& iface, const QString& member,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(name_, path, iface, member);
    m.setArguments(args);
    // The pending call times out after 5000 ms, before the 6000 ms wait gives up. A server that
    // never answers therefore still yields an error reply rather than an unfinished one.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(m, 5000);
    EXPECT_TRUE(WaitUntil([&] { return pending.isFinished(); }, 6000)) << member.toStdString();
    return pending.reply();
  }
  QString Create(const QString& progid) {
    const QDBusMessage r =
        Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject", {progid});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    // If the call failed, value(0) is an invalid QVariant and the returned path is empty.
    return r.arguments().value(0).value<QDBusObjectPath>().path();
  }
  QDBusMessage Invoke(const QString& path, std::int32_t dispid, const char* kind,
                      const QVariantList& args) {
    // Invoke takes its arguments as an array of variants, so each one is wrapped here. `kind`
    // names the access, such as "method", "get" or "put".
    QVariantList wrapped;
    for (const QVariant& a : args) wrapped << QVariant::fromValue(QDBusVariant(a));
    return Call(path, "ProjectTarvel.Dispatch", "Invoke", {dispid, kind, wrapped});
  }

  TObjectPorts world_;
  shm::TLinkStatusRecord linkStatus_;
  // Its initialiser reads `world_.link` and `linkStatus_`, so those two must stay declared above
  // this member.
  link::TLinkDiagnostics diagnostics_{world_.link, linkStatus_};
  std::vector<QVariant> dialGainOutputs_;
  TArgs received_;
  TMemberRoutes hard3_;
  TMemberRoutes stage_;
  TMemberRoutes ion_;
  QString name_;
  QString connection_;
  // Declared last, so if TearDown did not reset it, it would still be destroyed before everything
  // it was given.
  std::unique_ptr<TAutomationServer> server_;
};

TEST_F(AutomationAdaptorTest, AVariantOutputAlwaysReachesTheCallerAsAValidValue) {
  const QString hard3 = Create("ProjectTarvel.SockHard3");
  struct Case {
    const char* what;
    std::vector<QVariant> outputs;
    QVariant expected;  // the VARIANT's contents as the client reads them
    const char* error;  // or the error the call answers with
  } cases[] = {
      {"never set", {}, QVariant::fromValue<qint32>(0), nullptr},
      {"set to nothing", {QVariant()}, QVariant::fromValue<qint32>(0), nullptr},
      {"a float", {QVariant::fromValue<float>(0.5f)}, QVariant(0.5), nullptr},
      {"a string", {QVariant(QString("gain"))}, QVariant(QString("gain")), nullptr},
      {"a value D-Bus cannot carry",
       {QVariant(QUrl("file:///gain"))},
       QVariant(),
       "GetOpPanelDialGain: output DialGain holds a QUrl"},
  };
  for (const Case& c : cases) {
    dialGainOutputs_ = c.outputs;
    // Each case runs twice: first as the direct interface method, then late-bound through Invoke
    // with dispid 32.
    for (bool late : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (late ? ", through Invoke" : ""));
      // The direct call passes the second argument already wrapped, because that in argument is a
      // VARIANT. Invoke wraps every argument anyway.
      const QDBusMessage r = late ? Invoke(hard3, 32, "method", {qint32(1), qint32(7)})
                                  : Call(hard3, "ProjectTarvel.ISockHard3", "GetOpPanelDialGain",
                                         {qint32(1), QVariant::fromValue(QDBusVariant(qint32(7)))});
      if (c.error) {
        EXPECT_EQ(r.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
        EXPECT_TRUE(r.errorMessage().contains(c.error)) << r.errorMessage().toStdString();
        // An error case has no reply arguments to check, so the loop moves on to the next pass.
        continue;
      }
      ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
      ASSERT_EQ(r.arguments().size(), 1);
      EXPECT_EQ(Unwrapped(r.arguments()[0]), c.expected);
    }
  }
}

// In/out arguments come back in order: as the method's out arguments, or through Invoke as one
// variant holding an array with one variant per output.
TEST_F(AutomationAdaptorTest, SeveralOutputsComeBackInOrderDirectlyAndThroughInvoke) {
  const QString ion = Create("ProjectTarvel.SockIon");
  const QDBusMessage direct = Call(ion, "ProjectTarvel.ISockIon", "GetIonData", {1.0, 2.5, -3.0});
  ASSERT_EQ(direct.type(), QDBusMessage::ReplyMessage) << direct.errorMessage().toStdString();
  // Direct outputs come back as separate out arguments in input order: {1.0, 2.5, -3.0} becomes
  // {2.0, 5.0, -6.0}.
  EXPECT_EQ(direct.arguments(), (QVariantList{2.0, 5.0, -6.0}));

  // Through Invoke, with dispid 4, the same outputs come back packed into a single reply argument.
  const QDBusMessage late = Invoke(ion, 4, "method", {1.0, 2.5, -3.0});
  ASSERT_EQ(late.type(), QDBusMessage::ReplyMessage) << late.errorMessage().toStdString();
  ASSERT_EQ(late.arguments().size(), 1);
  const QVariant result = late.arguments()[0].value<QDBusVariant>().variant();
  // Qt leaves an array of variants undemarshalled, as a QDBusArgument whose signature "av" is
  // checked before the array is read into a QVariantList.
  ASSERT_EQ(result.metaType(), QMetaType::fromType<QDBusArgument>());
  const QDBusArgument array = result.value<QDBusArgument>();
  EXPECT_EQ(array.currentSignature(), "av");
  QVariantList items;
  array >> items;
  ASSERT_EQ(items.size(), 3);
  // One variant per output, each holding the double itself.
  EXPECT_EQ(items[0], QVariant(2.0));
  EXPECT_EQ(items[1], QVariant(5.0));
  EXPECT_EQ(items[2], QVariant(-6.0));
}

TEST_F(AutomationAdaptorTest, AnR4ArgumentReachesTheMemberAsAFloat) {
  const QString stage = Create("ProjectTarvel.SockStage");
  struct Case {
    const char* what;
    QVariant given;
    bool late;
    std::optional<float> stored;  // nullopt: refused as InvalidArgs
  } cases[] = {
      {"a double", QVariant(0.1), false, 0.1f},
      {"a double, through Invoke", QVariant(0.1), true, 0.1f},
      {"an integer, through Invoke", QVariant::fromValue<qint32>(3), true, 3.0f},
      {"the largest float", QVariant(3.4e38), false, 3.4e38f},
      {"beyond a float", QVariant(1e39), false, std::nullopt},
      {"beyond a float, negative, through Invoke", QVariant(-1e39), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so a refused call is told apart from the inputs of an earlier case
    // that succeeded.
    received_.clear();
    const QDBusMessage r =
        c.late ? Invoke(stage, 3, "method", {qint32(1), c.given})
               : Call(stage, "ProjectTarvel.ISockStage", "StageGo", {qint32(1), c.given});
    // 3.4e38 still fits a float, while 1e39 and -1e39 do not. Such calls end as InvalidArgs before
    // the handler runs, so `received_` stays empty.
    if (!c.stored) {
      EXPECT_EQ(r.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
      EXPECT_TRUE(received_.empty());
      continue;
    }
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    ASSERT_EQ(received_.size(), 2u);
    // The second input must arrive as a float, not as the double or integer that was sent.
    EXPECT_EQ(received_[1].metaType(), QMetaType::fromType<float>());
    EXPECT_EQ(received_[1].value<float>(), *c.stored);
  }
  // The precision really is a float's: 0.1 arrives as the float nearest to it.
  received_.clear();
  Call(stage, "ProjectTarvel.ISockStage", "StageGo", {qint32(1), 0.1});
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_NE(received_[1].toDouble(), 0.1);
  // 0.1f widened back to a double is not 0.1, so this pair of checks fails if the value was ever
  // kept as a double.
  EXPECT_EQ(received_[1].toDouble(), static_cast<double>(0.1f));
}

TEST_F(AutomationAdaptorTest, ConnectionPointAndErrorInfoRefuseArguments) {
  const QString sys = Create("ProjectTarvel.SockSystem");
  // A failing call first fills the object's error info, so the later GetErrorInfo shows whether
  // the refused calls below replaced it.
  const QDBusMessage failed = Call(sys, "ProjectTarvel.ISockSystem", "put_SetAlarm", {qint32(151)});
  EXPECT_EQ(failed.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
  struct Case {
    const char* member;
    const char* iface;
    QVariantList args;
  } cases[] = {
      {"Advise", "ProjectTarvel.ConnectionPoint", {qint32(1)}},
      {"Advise", "ProjectTarvel.ConnectionPoint", {QString("sink"), true}},
      {"GetErrorInfo", "ProjectTarvel.Dispatch", {QString("ProjectTarvel.SockSystem")}},
      {"GetErrorInfo", "ProjectTarvel.Dispatch", {qint32(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const QDBusMessage r = Call(sys, c.iface, c.member, c.args);
    EXPECT_EQ(r.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_TRUE(r.errorMessage().contains("takes no arguments")) << r.errorMessage().toStdString();
  }
  // The refused Advise connected nothing, and the refused calls left the error info alone.
  const QDBusMessage advised = Call(sys, "ProjectTarvel.ConnectionPoint", "Advise");
  EXPECT_EQ(advised.type(), QDBusMessage::ReplyMessage) << advised.errorMessage().toStdString();
  const QDBusMessage info = Call(sys, "ProjectTarvel.Dispatch", "GetErrorInfo");
  ASSERT_EQ(info.arguments().size(), 3);
  EXPECT_TRUE(info.arguments()[0].toString().contains("alarm number"));
  // The code arrives as a signed int, so 0x8000FFFF is compared as static_cast<int>(0x8000FFFF),
  // which is -2147418113.
  EXPECT_EQ(info.arguments()[2].toInt(), static_cast<int>(0x8000FFFF));
}

// Clients learn of every SetAlarm the record took, whether the flag was new or already set;
// a number out of range changes nothing and is announced to nobody. (A record that refuses the
// flag is the notification service's case.)
TEST_F(AutomationAdaptorTest, SetAlarmAnnouncesEveryAlarmTheRecordTook) {
  const QString sys = Create("ProjectTarvel.SockSystem");
  // With "Msg Count Up" down each notification counts, window or not.
  ASSERT_EQ(Call(sys, "ProjectTarvel.ISockSystem", "put_SysMessageTypeIsMassage", {true}).type(),
            QDBusMessage::ReplyMessage);
  const int alarm = 5;
  (void)world_.link.Records().Monitor.ResetAlarm(alarm);
  struct Case {
    const char* what;
    std::int32_t alarm;
    const char* error;  // nullptr: success
    // The count is cumulative: it rises for both accepted SetAlarm calls and stays at 2 for the
    // refused one.
    int announced;      // notifications 1145 so far
  } cases[] = {
      {"a new alarm", alarm, nullptr, 1},
      {"the same alarm again", alarm, nullptr, 2},
      {"out of range", 151, "alarm number must lie in 0..150", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QDBusMessage r = Call(sys, "ProjectTarvel.ISockSystem", "put_SetAlarm", {c.alarm});
    if (c.error) {
      EXPECT_EQ(r.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
      EXPECT_TRUE(r.errorMessage().contains(c.error)) << r.errorMessage().toStdString();
    } else {
      EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    }
    // Counted at the hub after every call, so a refused number that was still announced would show
    // as an extra message.
    EXPECT_EQ(world_.hub.MessageCount(1145), c.announced);
  }
  // The accepted calls left the alarm flag set and recorded message 1145 as notified.
  EXPECT_NE(*world_.link.Records().Monitor.GetAlarm(alarm), 0);
  EXPECT_NE(*world_.link.Records().Monitor.GetNotified(1145), 0);
  // A client's ResetAlarm clears the flag and tells nobody.
  ASSERT_EQ(Call(sys, "ProjectTarvel.ISockSystem", "put_ResetAlarm", {alarm}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(*world_.link.Records().Monitor.GetAlarm(alarm), 0);
  // The last message clients were given is still 1145, so ResetAlarm posted nothing newer.
  EXPECT_EQ(world_.notifications.Clients().LastMessageId(), 1145);
}

}  // namespace
}  // namespace tarvel::automation
