/*
 * Serves automation objects on the bus. A virtual object registered at the root path receives
 * every call at or below it. Handle routes each call to the root handler (class factory, client
 * windows, diagnostics) or to the object registered at that exact path. Object calls are checked
 * against the type library, coerced, and handed to the object with a callback that builds the
 * reply later. Failures become named errors, kept per path and peer for GetErrorInfo. Objects sit
 * in a path-keyed map with their owner and advised peer, and a service watcher tears down
 * everything a peer held when it leaves.
 */
#include "automation/automation_server.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>

#include <set>

#include "automation/automation_object.h"
#include "automation/dbus_values.h"
#include "automation/hub_access.h"
#include "automation/object_catalogue.h"
#include "automation/type_library.h"
#include "model/unit_models.h"

namespace tarvel::automation {

namespace {

// Interface names answered on the root (factory, windows) and on each object (dispatch, connection
// point); a call with an empty interface also matches them.
constexpr const char* kFactoryIface = "ProjectTarvel.ClassFactory";
constexpr const char* kWindowsIface = "ProjectTarvel.MessageWindows";
constexpr const char* kDispatchIface = "ProjectTarvel.Dispatch";
constexpr const char* kConnectionIface = "ProjectTarvel.ConnectionPoint";
constexpr const char* kIntrospectIface = "org.freedesktop.DBus.Introspectable";

// Root introspection fragment; Introspect appends the diagnostics interface and one child node per
// coclass, and Handle wraps it all in the node element.
const char kRootXml[] = R"(  <interface name="ProjectTarvel.ClassFactory">
    <method name="CreateObject"><arg name="progid_or_clsid" type="s" direction="in"/><arg name="path" type="o" direction="out"/></method>
    <method name="ReleaseObject"><arg name="path" type="o" direction="in"/></method>
  </interface>
  <interface name="ProjectTarvel.MessageWindows">
    <method name="RegisterWindowMessage"><arg name="name" type="s" direction="in"/><arg name="msg" type="u" direction="out"/></method>
    <method name="CreateWindow"><arg name="title" type="s" direction="in"/><arg name="handle" type="u" direction="out"/></method>
    <method name="DestroyWindow"><arg name="handle" type="u" direction="in"/></method>
    <signal name="PostMessage"><arg name="handle" type="u"/><arg name="msg" type="u"/><arg name="wparam" type="u"/><arg name="lparam" type="i"/></signal>
  </interface>
)";

// Appended after an object's own type-library interface, so every object also lists the generic
// dispatch and connection-point methods.
const char kObjectXml[] = R"(  <interface name="ProjectTarvel.Dispatch">
    <method name="GetIDsOfNames"><arg name="name" type="s" direction="in"/><arg name="dispid" type="i" direction="out"/></method>
    <method name="Invoke"><arg name="dispid" type="i" direction="in"/><arg name="kind" type="s" direction="in"/><arg name="args" type="av" direction="in"/><arg name="result" type="v" direction="out"/></method>
    <method name="GetErrorInfo"><arg name="description" type="s" direction="out"/><arg name="source" type="s" direction="out"/><arg name="hresult" type="i" direction="out"/></method>
  </interface>
  <interface name="ProjectTarvel.ConnectionPoint">
    <method name="Advise"><arg name="cookie" type="u" direction="out"/></method>
    <method name="Unadvise"><arg name="cookie" type="u" direction="in"/></method>
  </interface>
)";

// Added to every Introspect reply, for any path, because Handle answers Introspect itself.
const char kIntrospectXml[] = R"(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
)";

}  // namespace

// The bus calls this for the root and every sub path (registered with SubPath) and it forwards to
// the server; the server owns it through bridge_, so the reference stays valid.
class TAutomationServer::Bridge : public QDBusVirtualObject {
 public:
  explicit Bridge(TAutomationServer& server) : server_(server) {}
  QString introspect(const QString& path) const override { return server_.Introspect(path); }
  // The return value tells the bus whether the message was handled; Handle returns false only for
  // non-call messages and unknown introspection members.
  bool handleMessage(const QDBusMessage& msg, const QDBusConnection&) override {
    return server_.Handle(msg);
  }

 private:
  TAutomationServer& server_;
};

// Member order matters: sync_ is built from the ports and context_ from sync_ and *this, so they
// must stay declared after the references. The watcher starts with no service and gains peers only
// through WatchPeer.
TAutomationServer::TAutomationServer(const TAutomationPorts& ports,
                                     const link::TLinkDiagnostics& diagnostics, QDBusConnection bus,
                                     QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      hub_(ports.hub),
      windows_(ports.windows),
      notifier_(ports.notifier),
      sync_(ports.hub, ports.models.System, ports.commands, this),
      context_(ports, sync_, *this),
      makeObject_(&TObjectCatalogue::Make),
      diagnostics_(diagnostics),
      bridge_(std::make_unique<Bridge>(*this)),
      watcher_(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration) {
  // Every watched peer that drops off the bus is cleaned up by PeerGone.
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TAutomationServer::PeerGone);
  // A window post becomes a PostMessage signal addressed only to the owning peer, sent from the
  // root path with the four values in the interface's (uuui) order.
  windows_.OnPost = [this](const std::string& owner, std::uint32_t handle, std::uint32_t msg,
                           std::uint32_t wparam, std::int32_t lparam) {
    QDBusMessage s = QDBusMessage::createTargetedSignal(QString::fromStdString(owner), kRootPath,
                                                        kWindowsIface, "PostMessage");
    s << handle << msg << wparam << lparam;
    bus_.send(s);  // queued; never waits for the client
  };
}

TAutomationServer::~TAutomationServer() {
  // The windows outlive the server; their messages have no bus to go to without it.
  windows_.OnPost = nullptr;
  // UnregisterTree drops the root together with every sub path the bridge answered.
  bus_.unregisterObject(kRootPath, QDBusConnection::UnregisterTree);
  // An object still held by a pending call survives this clear through its shared pointer; when
  // that reply runs later, its QPointer finds the server gone and it does nothing.
  objects_.clear();
}

// The tree is registered first and the name claimed last, so a client that finds the name can
// already reach the root. Each failure carries the bus's last error text; a failed name claim
// leaves the tree registered.
base::Status TAutomationServer::Start(const QString& serviceName) {
  if (!bus_.isConnected()) return base::Status::Unavailable("no D-Bus connection");
  if (!bus_.registerVirtualObject(kRootPath, bridge_.get(), QDBusConnection::SubPath)) {
    return base::Status::Busy("cannot register " + std::string(kRootPath) + ": " +
                              bus_.lastError().message().toStdString());
  }
  if (!bus_.registerService(serviceName)) {
    return base::Status::Busy("cannot own the bus name " + serviceName.toStdString() + ": " +
                              bus_.lastError().message().toStdString());
  }
  return base::Status::Ok();
}

std::size_t TAutomationServer::ClientCount() const {
  // Counts distinct owners of live objects; a peer holding only windows or sinks is not counted.
  std::set<QString> owners;
  for (const auto& [path, e] : objects_) owners.insert(e.owner);
  return owners.size();
}

base::Result<QString> TAutomationServer::CreateObject(const QString& owner, const QString& key) {
  // An unknown key returns NotFound, which HandleRoot turns into a class-not-registered error.
  const TCoclassInfo* c = TTypeLibrary::Find(key.toStdString());
  if (!c) return base::Status::NotFound("no class registered as \"" + key.toStdString() + "\"");
  // The cap counts only this owner's objects: with kMaxObjectsPerPeer at 4096, one peer's 4097th
  // live object fails while other peers are unaffected.
  const auto owned = std::count_if(objects_.begin(), objects_.end(),
                                   [&](const auto& e) { return e.second.owner == owner; });
  if (static_cast<std::size_t>(owned) >= kMaxObjectsPerPeer) {
    return base::Status::OutOfRange("a client may hold at most " +
                                    std::to_string(kMaxObjectsPerPeer) + " objects");
  }
  // Numbers are per coclass and never reused: creating, releasing and creating again for coclass
  // Foo gives /ProjectTarvel/Foo/1 and then /ProjectTarvel/Foo/2.
  const int n = ++nextNumber_[QString::fromStdString(c->name)];
  const QString path = QString("%1/%2/%3").arg(kRootPath, QString::fromStdString(c->name)).arg(n);
  // The maker's unique_ptr becomes a shared_ptr so that pending calls can share ownership; the new
  // entry has no sink peer.
  objects_[path] = Entry{std::shared_ptr<TAutomationObject>(makeObject_(*c, context_)), owner, {}};
  // Keeps CheckLifetime from ending a server that never held an object.
  hadObject_ = true;
  return path;
}

void TAutomationServer::WatchPeer(const QString& peer) {
  // An empty peer (an in-process caller) or one already watched is skipped, so each peer gets one
  // watch.
  if (peer.isEmpty() || watcher_.watchedServices().contains(peer)) return;
  watcher_.addWatchedService(peer);
  // A peer that left before the watch began would never be reported: ask once.
  auto* w = new QDBusPendingCallWatcher(bus_.interface()->asyncCall("NameHasOwner", peer), this);
  connect(w, &QDBusPendingCallWatcher::finished, this, [this, peer](QDBusPendingCallWatcher* c) {
    QDBusPendingReply<bool> r = *c;
    // An error reply is ignored, leaving the service watcher as the only report of the peer
    // leaving.
    if (r.isValid() && !r.value()) PeerGone(peer);
    c->deleteLater();
  });
}

// Clears what the peer left: its watch, its windows, its error records, any sink it advised on any
// object (including objects owned by others), and finally its own objects.
void TAutomationServer::PeerGone(const QString& peer) {
  watcher_.removeWatchedService(peer);
  windows_.RemoveOwner(peer.toStdString());
  std::erase_if(errors_, [&](const auto& e) { return e.first.second == peer; });
  // Paths are collected first because Release erases from objects_, which would invalidate this
  // loop's iterators.
  std::vector<QString> owned;
  for (auto& [path, e] : objects_) {
    if (e.owner == peer) owned.push_back(path);
    if (e.sinkPeer == peer) {
      (void)e.object->Unadvise(e.object->Cookie());
      e.sinkPeer.clear();
    }
  }
  for (const QString& p : owned) Release(p);
}

void TAutomationServer::Release(const QString& path) {
  auto it = objects_.find(path);
  // An unknown path is ignored, so a second Release of the same path does nothing.
  if (it == objects_.end()) return;
  // Destroy outside the map: the destructor clears the hub's targets and may reach back.
  std::shared_ptr<TAutomationObject> gone = std::move(it->second.object);
  objects_.erase(it);
  // Error records for this path are dropped for every peer.
  std::erase_if(errors_, [&](const auto& e) { return e.first.first == path; });
  // If a pending call still holds the object, this only drops one reference, and the object lives
  // until that reply runs.
  gone.reset();
  CheckLifetime();
}

void TAutomationServer::CheckLifetime() {
  // Fires at most once, and only when all hold: the mode is on, an object was ever created, none
  // is left and no reply is outstanding. Each reply calls this again, so the last answer can
  // trigger it.
  if (!endWithLastObject_ || ended_ || !hadObject_ || !objects_.empty() || pendingReplies_ > 0) {
    return;
  }
  ended_ = true;
  // Deferred to the event loop, so the callback never runs inside Release or inside a reply that
  // is still using the server.
  QTimer::singleShot(0, this, [this] {
    if (OnLastObjectReleased) OnLastObjectReleased();
  });
}

// The root lists its fixed interfaces, the diagnostics and one node per coclass. An object path
// returns its coclass's interface plus the generic ones. Any other path lists the live objects
// below it: /ProjectTarvel/Foo with .../Foo/1 and .../Foo/2 gives nodes 1 and 2.
QString TAutomationServer::Introspect(const QString& path) const {
  QString xml;
  if (path == kRootPath) {
    xml += kRootXml;
    xml += TDiagnosticsInterface::IntrospectionXml();
    for (const TCoclassInfo& c : TTypeLibrary::Coclasses()) {
      xml += QString("  <node name=\"%1\"/>\n").arg(QString::fromStdString(c.name));
    }
    return xml;
  }
  if (auto it = objects_.find(path); it != objects_.end()) {
    return QString::fromStdString(TTypeLibrary::InterfaceXml(it->second.object->Coclass())) +
           kObjectXml;
  }
  const QString prefix = path + "/";
  for (const auto& [p, e] : objects_) {
    if (p.startsWith(prefix)) xml += QString("  <node name=\"%1\"/>\n").arg(p.mid(prefix.size()));
  }
  return xml;
}

bool TAutomationServer::Handle(const QDBusMessage& msg) {
  if (msg.type() != QDBusMessage::MethodCallMessage) return false;
  const QString path = msg.path();
  // A call with no interface whose member is Introspect is also treated as introspection.
  if (msg.interface() == kIntrospectIface ||
      (msg.interface().isEmpty() && msg.member() == "Introspect")) {
    if (msg.member() != "Introspect") return false;
    const QString xml =
        QString(
            "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
        kIntrospectXml + Introspect(path) + "</node>\n";
    bus_.send(msg.createReply(xml));
    return true;
  }
  if (path == kRootPath) {
    HandleRoot(msg);
    return true;
  }
  // A path that is neither the root nor a live object, such as a coclass path, gets UnknownObject
  // for every call except introspection.
  auto it = objects_.find(path);
  if (it == objects_.end()) {
    bus_.send(msg.createErrorReply(QDBusError::UnknownObject, "no object at " + path));
    return true;
  }
  HandleObject(msg, path, it->second);
  return true;
}

void TAutomationServer::ReplyInvalidArgs(const QDBusMessage& msg, const QString& text) {
  bus_.send(msg.createErrorReply(QDBusError::InvalidArgs, text));
}

// The source is the object's ProgID, or the library name plus ".Server" for the root or a released
// path. The record replaces any earlier one for the same path and peer, so GetErrorInfo sees only
// the latest failure.
void TAutomationServer::ReplyError(const QDBusMessage& msg, const QString& path,
                                   const TCallResult& r) {
  std::string source;
  if (auto it = objects_.find(path); it != objects_.end()) {
    source = it->second.object->Coclass().ProgID();
  } else {
    source = std::string(TTypeLibrary::kName) + ".Server";
  }
  errors_[{path, msg.service()}] = ErrorInfo{r.description, source, r.hresult};
  bus_.send(msg.createErrorReply(
      "ProjectTarvel.Error." + QString::fromStdString(HResultSymbol(r.hresult)),
      QString::fromStdString(r.description)));
}

// An empty interface matches the factory and windows interfaces, and also the three diagnostics
// member names listed.
void TAutomationServer::HandleRoot(const QDBusMessage& msg) {
  const QString iface = msg.interface();
  const QString member = msg.member();
  const QString sig = msg.signature();
  const QVariantList args = msg.arguments();
  const QString peer = msg.service();
  if (iface == TDiagnosticsInterface::kInterface ||
      (iface.isEmpty() &&
       (member == "GetLink" || member == "GetUnits" || member == "GetLatency"))) {
    bus_.send(diagnostics_.Answer(msg));
    return;
  }
  if ((iface.isEmpty() || iface == kFactoryIface) && member == "CreateObject") {
    if (sig != "s") return ReplyInvalidArgs(msg, "CreateObject takes (s)");
    // The caller's bus name becomes the owner.
    auto path = CreateObject(peer, args[0].toString());
    if (!path.ok()) {
      // NotFound becomes class-not-registered; any other failure, such as the per-peer cap,
      // becomes kE_UNEXPECTED.
      const bool unknown = path.status().code() == base::Status::Code::kNotFound;
      return ReplyError(msg, kRootPath,
                        TCallResult::Fail(unknown ? kREGDB_E_CLASSNOTREG : kE_UNEXPECTED,
                                          path.status().message()));
    }
    // The peer is watched only after a successful creation, so its objects go when it leaves.
    WatchPeer(peer);
    bus_.send(msg.createReply(QVariant::fromValue(QDBusObjectPath(*path))));
    return;
  }
  if ((iface.isEmpty() || iface == kFactoryIface) && member == "ReleaseObject") {
    if (sig != "o") return ReplyInvalidArgs(msg, "ReleaseObject takes (o)");
    const QString path = args[0].value<QDBusObjectPath>().path();
    auto it = objects_.find(path);
    // A peer may release only its own objects; another peer's path gets the same invalid-argument
    // error as a missing one.
    if (it == objects_.end() || it->second.owner != peer) {
      return ReplyError(
          msg, kRootPath,
          TCallResult::Fail(kE_INVALIDARG, "no object of this client at " + path.toStdString()));
    }
    // The reply is sent before Release, so the caller gets its answer before the object's
    // destructor runs.
    bus_.send(msg.createReply());
    Release(path);
    return;
  }
  if (iface.isEmpty() || iface == kWindowsIface) {
    if (member == "RegisterWindowMessage" && sig == "s") {
      auto id = windows_.RegisterWindowMessage(args[0].toString().toStdString());
      if (!id.ok()) return ReplyError(msg, kRootPath, TCallResult::From(id.status()));
      bus_.send(msg.createReply(QVariant::fromValue<quint32>(*id)));
      return;
    }
    if (member == "CreateWindow" && sig == "s") {
      auto h = windows_.CreateWindow(peer.toStdString(), args[0].toString().toStdString());
      if (!h.ok()) return ReplyError(msg, kRootPath, TCallResult::From(h.status()));
      // Creating a window starts the peer watch, so its windows are removed when it leaves.
      WatchPeer(peer);
      bus_.send(msg.createReply(QVariant::fromValue<quint32>(*h)));
      return;
    }
    if (member == "DestroyWindow" && sig == "u") {
      const auto s = windows_.DestroyWindow(peer.toStdString(), args[0].toUInt());
      if (!s.ok()) return ReplyError(msg, kRootPath, TCallResult::Fail(kE_INVALIDARG, s.message()));
      bus_.send(msg.createReply());
      return;
    }
    // A known member with the wrong signature gets InvalidArgs rather than falling through to
    // UnknownMethod.
    if (member == "RegisterWindowMessage" || member == "CreateWindow" ||
        member == "DestroyWindow") {
      return ReplyInvalidArgs(msg, member + ": wrong arguments (" + sig + ")");
    }
  }
  bus_.send(
      msg.createErrorReply(QDBusError::UnknownMethod, "no method " + member + " on " + kRootPath));
}

// Tests in order: the coclass's own dispatch interface by bus member name, then the generic
// GetIDsOfNames, Invoke, GetErrorInfo, Advise and Unadvise. With an empty interface, a member
// found in the coclass table wins over the generic names.
void TAutomationServer::HandleObject(const QDBusMessage& msg, const QString& path, Entry& entry) {
  const TCoclassInfo& c = entry.object->Coclass();
  const QString iface = msg.interface();
  const QString member = msg.member();
  const QString sig = msg.signature();
  const QVariantList args = msg.arguments();
  const QString peer = msg.service();
  const QString dispatchIface = QString::fromStdString(c.dispatch.DBusName());

  if (iface.isEmpty() || iface == dispatchIface) {
    if (const TMemberInfo* m = c.dispatch.FindByDBusName(member.toStdString())) {
      // The signature must equal the member's in-signature exactly before any argument is coerced.
      if (sig != QString::fromStdString(m->InSignature())) {
        return ReplyInvalidArgs(msg, member + " takes (" +
                                         QString::fromStdString(m->InSignature()) + "), not (" +
                                         sig + ")");
      }
      std::vector<QVariant> in;
      std::size_t i = 0;
      // Out-only arguments are skipped, so i indexes the message arguments while the loop walks
      // the member table.
      for (const TArgInfo& a : m->args) {
        if (a.dir == TArgDir::kOut) continue;
        QVariant v;
        // CoerceArgument checks the value against the declared type and writes the converted value
        // to v.
        if (!CoerceArgument(a.type, args[static_cast<int>(i)], &v)) {
          return ReplyInvalidArgs(
              msg, member + ": argument " + QString::fromStdString(a.name) + " is not " +
                       QString::fromStdString(std::string(VarTypeName(a.type))));
        }
        in.push_back(std::move(v));
        ++i;
      }
      // Passing false makes the reply carry the outputs as separate bus arguments.
      return CallMember(msg, path, entry, *m, std::move(in), false);
    }
    // An unknown member named on the coclass interface stops here; with no interface, the generic
    // names below are tried.
    if (!iface.isEmpty()) {
      return (void)bus_.send(
          msg.createErrorReply(QDBusError::UnknownMethod, "no member " + member));
    }
  }
  if ((iface.isEmpty() || iface == kDispatchIface) && member == "GetIDsOfNames") {
    if (sig != "s") return ReplyInvalidArgs(msg, "GetIDsOfNames takes (s)");
    // Looks up by the type-library member name, not the bus name, and replies with its dispid.
    const TMemberInfo* m = c.dispatch.FindByName(args[0].toString().toStdString());
    if (!m) {
      return ReplyError(msg, path,
                        TCallResult::Fail(kDISP_E_UNKNOWNNAME,
                                          "unknown name " + args[0].toString().toStdString()));
    }
    bus_.send(msg.createReply(QVariant::fromValue<qint32>(m->dispid)));
    return;
  }
  if ((iface.isEmpty() || iface == kDispatchIface) && member == "Invoke") {
    if (sig != "isav") return ReplyInvalidArgs(msg, "Invoke takes (isav)");
    const QString kind = args[1].toString();
    TMemberKind k;
    if (kind == "method")
      k = TMemberKind::kMethod;
    else if (kind == "get")
      k = TMemberKind::kGet;
    else if (kind == "put")
      k = TMemberKind::kPut;
    else
      return ReplyInvalidArgs(msg, "kind must be \"method\", \"get\" or \"put\"");
    // Dispid and kind together choose the member, so a property's get and put that share one
    // dispid resolve to different entries.
    const TMemberInfo* m = c.dispatch.FindByDispId(args[0].toInt(), k);
    if (!m) {
      return ReplyError(msg, path,
                        TCallResult::Fail(kDISP_E_MEMBERNOTFOUND,
                                          "no " + kind.toStdString() + " member with id " +
                                              std::to_string(args[0].toInt())));
    }
    // The av argument may arrive already as a QVariantList or still as a QDBusArgument; both
    // branches yield the same list.
    QVariantList given;
    if (args[2].canConvert<QVariantList>() &&
        args[2].metaType() == QMetaType::fromType<QVariantList>()) {
      given = args[2].toList();
    } else {
      const QDBusArgument arg = args[2].value<QDBusArgument>();
      arg >> given;
    }
    std::vector<QVariant> in;
    std::size_t wanted = 0;
    // Counts in and in-out arguments: a member with (in, out, inout) wants 2 values.
    for (const TArgInfo& a : m->args) wanted += a.dir != TArgDir::kOut;
    if (static_cast<std::size_t>(given.size()) != wanted) {
      return ReplyInvalidArgs(msg, QString("%1 takes %2 arguments, not %3")
                                       .arg(QString::fromStdString(m->name))
                                       .arg(wanted)
                                       .arg(given.size()));
    }
    int i = 0;
    for (const TArgInfo& a : m->args) {
      if (a.dir == TArgDir::kOut) continue;
      QVariant v;
      if (!CoerceArgument(a.type, given[i], &v)) {
        return ReplyInvalidArgs(msg, QString::fromStdString(m->name) + ": argument " +
                                         QString::fromStdString(a.name) + " cannot be " +
                                         QString::fromStdString(std::string(VarTypeName(a.type))));
      }
      in.push_back(std::move(v));
      ++i;
    }
    // Passing true makes the reply wrap the outputs in one variant result.
    return CallMember(msg, path, entry, *m, std::move(in), true);
  }
  if ((iface.isEmpty() || iface == kDispatchIface) && member == "GetErrorInfo") {
    if (!sig.isEmpty()) return ReplyInvalidArgs(msg, "GetErrorInfo takes no arguments");
    ErrorInfo e;
    // Only this caller's last error for this path is returned; with none, the reply is two empty
    // strings and 0.
    if (auto it = errors_.find({path, peer}); it != errors_.end()) e = it->second;
    QDBusMessage r = msg.createReply();
    r << QString::fromStdString(e.description) << QString::fromStdString(e.source)
      << qint32(e.hresult);
    bus_.send(r);
    return;
  }
  if ((iface.isEmpty() || iface == kConnectionIface) && member == "Advise") {
    if (!sig.isEmpty()) return ReplyInvalidArgs(msg, "Advise takes no arguments");
    const std::string eventsIface = c.events.DBusName();
    std::uint32_t cookie = 0;
    const QString p = path;
    // The sink captures the peer, path and event interface by value, so OnMyEvent goes only to the
    // advising peer after this message is gone.
    auto sink = [this, peer, p, eventsIface](std::int32_t m) {
      QDBusMessage s = QDBusMessage::createTargetedSignal(
          peer, p, QString::fromStdString(eventsIface), "OnMyEvent");
      s << qint32(m);
      bus_.send(s);
    };
    const TCallResult r = entry.object->Advise(sink, &cookie);
    if (!r.ok()) return ReplyError(msg, path, r);
    // One sink peer is stored per entry, and a later Advise from another peer replaces it;
    // PeerGone uses it to unadvise.
    entry.sinkPeer = peer;
    WatchPeer(peer);
    bus_.send(msg.createReply(QVariant::fromValue<quint32>(cookie)));
    return;
  }
  if ((iface.isEmpty() || iface == kConnectionIface) && member == "Unadvise") {
    if (sig != "u") return ReplyInvalidArgs(msg, "Unadvise takes (u)");
    // The object judges the cookie; sinkPeer is cleared only on success.
    const TCallResult r = entry.object->Unadvise(args[0].toUInt());
    if (!r.ok()) return ReplyError(msg, path, r);
    entry.sinkPeer.clear();
    bus_.send(msg.createReply());
    return;
  }
  bus_.send(msg.createErrorReply(QDBusError::UnknownMethod, "no method " + member + " on " + path));
}

// The object may answer at once or later. pendingReplies_ counts calls until their reply runs,
// which holds off CheckLifetime. The reply owns a copy of the message, a QPointer to the server
// and a share of the object.
void TAutomationServer::CallMember(const QDBusMessage& msg, const QString& path, Entry& entry,
                                   const TMemberInfo& member, std::vector<QVariant> in,
                                   bool invoke) {
  ++pendingReplies_;
  // The call keeps its object alive until it answers, even if it is released meanwhile.
  std::shared_ptr<TAutomationObject> object = entry.object;
  QPointer<TAutomationServer> self(this);
  const TMemberInfo* m = &member;  // the table lives for the whole process
  auto reply = [self, msg, path, m, invoke, object](TCallResult r) {
    if (!self) return;
    --self->pendingReplies_;
    if (!r.ok()) {
      self->ReplyError(msg, path, r);
    } else {
      // Outputs are every argument that is not in-only, in table order, and r.outputs is matched
      // to them by position.
      std::vector<const TArgInfo*> outs;
      for (const TArgInfo& a : m->args) {
        if (a.dir != TArgDir::kIn) outs.push_back(&a);
      }
      QVariantList values;
      for (std::size_t i = 0; i < outs.size(); ++i) {
        // An output the member did not set is its type's empty value (VT_EMPTY for a VARIANT).
        const QVariant v = i < r.outputs.size() ? r.outputs[i] : QVariant();
        // Converts to the declared type's bus form; a value it cannot carry turns the whole call
        // into an error.
        std::optional<QVariant> d = OutputToDBus(outs[i]->type, v);
        if (!d) {
          self->ReplyError(
              msg, path,
              TCallResult::Fail(kE_UNEXPECTED, m->name + ": output " + outs[i]->name + " holds a " +
                                                   v.typeName() + ", which D-Bus cannot carry"));
          // Needed on this early return too, because pendingReplies_ was already decremented.
          self->CheckLifetime();
          return;
        }
        values << *d;
      }
      QDBusMessage out = msg.createReply();
      if (invoke) {
        // One output is the result itself; several are an array with one variant per output
        // ("av"), which D-Bus wraps for us, so a VARIANT output is unwrapped in both cases.
        auto contents = [](const QVariant& v) {
          return v.metaType() == QMetaType::fromType<QDBusVariant>()
                     ? v.value<QDBusVariant>().variant()
                     : v;
        };
        QVariant result;
        // Outputs (5) give a variant holding 5; outputs (5, "x") give a variant holding the list
        // [5, "x"]; no outputs give a variant holding an empty list.
        if (values.size() == 1) {
          result = contents(values[0]);
        } else {
          QVariantList list;
          for (const QVariant& v : values) list << contents(v);
          result = QVariant::fromValue(list);
        }
        out << QVariant::fromValue(QDBusVariant(result));
      } else {
        // For a direct member call, each output is its own reply argument, in table order.
        out.setArguments(values);
      }
      // A reply that cannot be sent must not leave the caller waiting for nothing.
      if (!self->bus_.send(out)) {
        self->ReplyError(
            msg, path,
            TCallResult::Fail(kE_UNEXPECTED, m->name + ": the reply could not be sent: " +
                                                 self->bus_.lastError().message().toStdString()));
      }
    }
    self->CheckLifetime();
  };
  // The object receives the coerced in-values and takes the reply callback.
  entry.object->Call(member, in, std::move(reply));
}

}  // namespace tarvel::automation
