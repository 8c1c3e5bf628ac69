/*
 * Exposes the SockSystem automation object's members as named routes that read and change the hub,
 * the loaded configuration, the controller's models, the offline simulator, the alarm record and
 * the link switches. Routes() builds the name table once, binding each name to a getter, setter or
 * method lambda; the lambdas that do more than one step call the private members below. Identity
 * getters answer from the controller's model when Ready() holds and from the simulator otherwise.
 * Arguments with a fixed range fail through OutOfRange with E_UNEXPECTED before anything changes.
 * QuitORVO sends the quit command and answers only after the delayed disconnect.
 */
#include "automation/sock_system.h"

#include <QDir>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "automation/automation_context.h"
#include "automation/client_notifier.h"
#include "automation/hub_access.h"
#include "automation/message_windows.h"
#include "automation/sync_exchange.h"
#include "base/code_page.h"
#include "base/notification_port.h"
#include "config/sys_init_data.h"
#include "link/link_switches.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

// Each Out overload wraps one value as the single result; the int32 overload stores a qint32 so
// clients receive a 32-bit integer.
TCallResult Out(bool v) {
  return TCallResult::Ok({QVariant(v)});
}
TCallResult Out(std::int32_t v) {
  return TCallResult::Ok({QVariant::fromValue<qint32>(v)});
}
TCallResult Out(const std::string& utf8) {
  return TCallResult::Ok({QVariant(QString::fromStdString(utf8))});
}
// Model texts are the controller's CP932 bytes.
TCallResult OutCp932(const std::string& cp932) {
  return Out(base::Cp932ToUtf8(cp932));
}
// Used by puts that take a value and ignore it, so the client still gets success.
TCallResult Accepted(const QVariant&) {
  return TCallResult::Ok();
}

// Builds the failure text, e.g. ("alarm number", 0, 150, 200) gives "alarm number must lie in
// 0..150, not 200"; `got` is 64-bit so any argument prints unchanged.
TCallResult OutOfRange(const char* what, int lo, int hi, std::int64_t got) {
  return TCallResult::Fail(kE_UNEXPECTED, std::string(what) + " must lie in " + std::to_string(lo) +
                                              ".." + std::to_string(hi) + ", not " +
                                              std::to_string(got));
}

}  // namespace

TSockSystem::TSockSystem(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockSystem::Routes() {
  // A function-local static, so the table is built on the first call only and shared by every
  // TSockSystem.
  static const TMemberRoutes routes = [] {
    using S = TSockSystem;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockSystem"));
    TRoutesOf<S> on(r);
    auto hub = [](S& s) -> THubAccess& { return s.context_.hub; };
    // The lambda's `auto` return type drops any reference, so each getter works on a copy of the
    // system information taken at call time.
    auto info = [](S& s) { return s.context_.models.System.SysInformation(); };
    auto init = [](S& s) -> config::TSysInitData& { return s.context_.config; };

    on.Get("SocketStatus", [hub](S& s) {
      // Debug mode reports the simulator's socket status; otherwise the real link state is
      // reported.
      return Out(hub(s).DebugMode() ? s.context_.dummy.SocketStatus() : hub(s).LinkConnected());
    });
    on.Put("SocketStatus", [](S& s, const QVariant& v) { return s.PutSocketStatus(v.toBool()); });
    on.Get("IPAdrs", [hub](S& s) { return Out(hub(s).IPAddressText()); });
    on.Put("IPAdrs", [hub](S& s, const QVariant& v) {
      hub(s).SetIPAddressText(v.toString().toStdString());
      return TCallResult::Ok();
    });
    on.Method("SetMessageHandle",
              [](S& s, const TArgs& in) { return s.SetMessageHandle(in[0].toString()); });
    on.Get("Visible", [hub](S& s) { return Out(hub(s).MonitorVisible()); });
    on.Put("Visible", [hub](S& s, const QVariant& v) {
      hub(s).SetMonitorVisible(v.toBool());
      return TCallResult::Ok();
    });
    on.Get("CurDir", [hub](S& s) { return Out(hub(s).DataFolder()); });
    on.Put("CurDir", [](S& s, const QVariant& v) { return s.PutCurDir(v.toString()); });
    on.Get("DebugMode", [hub](S& s) { return Out(hub(s).DebugMode()); });
    on.Put("DebugMode", [](S& s, const QVariant& v) { return s.PutDebugMode(v.toBool()); });
    on.Method("CmdCycleRequest", [](S& s, const TArgs& in) {
      return s.CmdCycleRequest(in[0].value<qint32>(), in[1].toBool());
    });
    on.Get("SysProtocol", [info](S& s) { return OutCp932(info(s).SysProtocol); });
    on.Get("SysTime", [info](S& s) { return OutCp932(info(s).SysTime); });
    on.Put("SysTime", [](S&, const QVariant& v) { return Accepted(v); });
    // The identity answers from the simulator unless the controller's model is live.
    on.Get("SysName", [info](S& s) {
      return s.Ready() ? OutCp932(info(s).SysName) : Out(s.context_.dummy.SysName());
    });
    on.Get("SysVersion", [info](S& s) {
      return s.Ready() ? OutCp932(info(s).SysVersion) : Out(s.context_.dummy.SysVersion());
    });
    on.Get("SysHardType", [info](S& s) {
      return s.Ready() ? OutCp932(info(s).SysHardType) : Out(s.context_.dummy.SysHardType());
    });
    on.Put("SysHardType", [hub](S& s, const QVariant& v) {
      // Only while the controller's model is not live is the value stored, converted to CP932 like
      // other model texts; when Ready() holds the put is ignored and still succeeds.
      if (!s.Ready()) {
        s.context_.models.System.SetHardType(base::Utf8ToCp932(v.toString().toStdString()));
      }
      return TCallResult::Ok();
    });
    on.Get("SysModifyFlag", [info](S& s) { return Out(info(s).SysModifyFlag); });
    on.Put("SysModifyFlag", [](S&, const QVariant& v) { return Accepted(v); });
    on.Get("SysVacGaugeType", [info](S& s) {
      return Out(s.Ready() ? info(s).SysVacGaugeType : s.context_.dummy.SysVacGaugeType());
    });
    on.Put("SysVacGaugeType", [](S&, const QVariant& v) { return Accepted(v); });
    on.Get("SysApertureType", [info](S& s) {
      return Out(s.Ready() ? info(s).SysApertureType : s.context_.dummy.SysApertureType());
    });
    on.Put("SysApertureType", [](S&, const QVariant& v) { return Accepted(v); });
    on.Later(TMemberKind::kMethod, "QuitORVO",
             [](S& s, const TArgs&, TReply reply) { s.QuitORVO(std::move(reply)); });
    on.Put("UseEventFlag", [](S& s, const QVariant& v) {
      // True registers this object as the event target through a weak pointer, so the notifier
      // never keeps it alive; false clears the target with an empty weak pointer.
      s.context_.notifier.SetEventTarget(v.toBool() ? s.weak_from_this()
                                                    : std::weak_ptr<TAutomationObject>());
      return TCallResult::Ok();
    });
    on.Put("SetAlarm", [](S& s, const QVariant& v) { return s.SetAlarm(v.value<qint32>()); });
    on.Put("ResetAlarm", [](S& s, const QVariant& v) {
      const std::int32_t n = v.value<qint32>();
      // The range is checked here because ResetAlarm itself does not check it; SetAlarm checks its
      // own.
      if (n < 0 || n > kMaxAlarm) return OutOfRange("alarm number", 0, kMaxAlarm, n);
      return s.ResetAlarm(n);
    });
    on.Get("SysDataInitialized",
           [info](S& s) { return Out(s.Ready() ? info(s).SysDataInitialized : true); });
    on.Put("SysDataInitialized", [](S& s, const QVariant& v) {
      const bool flag = v.toBool();
      // Sent through the base's common command pattern, which produces the answer.
      return s.Command([flag](link::TOrvoCommands& c) { return c.CmdSysDataInitialized(flag); });
    });
    on.Get("SysStageType",
           [init](S& s) { return Out(static_cast<std::int32_t>(init(s).StageType())); });
    on.Put("SysStageType", [](S&, const QVariant& v) { return Accepted(v); });
    on.Get("SysMachineType",
           [hub](S& s) { return Out(static_cast<std::int32_t>(hub(s).MachineType())); });
    on.Put("SysMachineType", [hub](S& s, const QVariant& v) {
      const std::int32_t raw = v.value<qint32>();
      // Only the low byte counts: raw 0x101 gives type 1 and is accepted, while raw 3 fails and
      // the message shows 3.
      const auto type = static_cast<std::uint8_t>(raw & 0xFF);
      // Only the two machine lines have a data directory; anything else would leave the
      // configuration unloadable.
      if (type != 1 && type != 2) return OutOfRange("machine type", 1, 2, raw);
      // The hub's machine-type event reaches the link manager and the simulator.
      hub(s).SetMachineType(type);
      return TCallResult::Ok();
    });
    on.Get("CancelVacMainInterlockAlarm",
           [](S& s) { return Out(s.context_.linkSwitches.CancelVacMainInterlockAlarm()); });
    on.Put("CancelVacMainInterlockAlarm", [](S& s, const QVariant& v) {
      s.context_.linkSwitches.SetCancelVacMainInterlockAlarm(v.toBool());
      return TCallResult::Ok();
    });
    on.Get("SysMessageTypeIsMassage", [hub](S& s) { return Out(hub(s).MessageCountUp()); });
    on.Put("SysMessageTypeIsMassage", [hub](S& s, const QVariant& v) {
      // The hub is touched only when the value actually changes.
      if (v.toBool() != hub(s).MessageCountUp()) hub(s).SetMessageCountUp(v.toBool());
      return TCallResult::Ok();
    });
    // The Hard3 model's optics-unit presence joins with that model; until then the cached
    // type answers in every mode.
    on.Get("SysOpticsType",
           [init](S& s) { return Out(static_cast<std::int32_t>(init(s).OpticsType() & 0x7F)); });
    on.Get("SysMaxBeamShift",
           [hub](S& s) { return Out(static_cast<std::int32_t>(hub(s).MaxBeamShift())); });
    on.Put("SysMaxBeamShift", [hub](S& s, const QVariant& v) {
      hub(s).SetMaxBeamShift(v.value<qint32>());
      return TCallResult::Ok();
    });
    on.Get("V1CloseTimerEnabled", [init](S& s) { return Out(init(s).V1CloseEnabled()); });
    on.Put("V1CloseTimerEnabled", [init](S& s, const QVariant& v) {
      return TCallResult::From(init(s).SetV1CloseUse(v.toBool()));
    });
    on.Method("StartV1CloseTimer", [hub](S& s, const TArgs&) {
      hub(s).StartV1CloseCountdown();
      return TCallResult::Ok();
    });
    on.Method("StopV1CloseTimer", [hub](S& s, const TArgs&) {
      hub(s).StopV1CloseCountdown();
      return TCallResult::Ok();
    });
    on.Get("CurAlarmNo", [](S& s) {
      return Out(static_cast<std::int32_t>(s.context_.notifications.CurrentAlarm()));
    });
    on.Get("SystemType",
           [init](S& s) { return Out(static_cast<std::int32_t>(init(s).SystemType())); });
    on.Later(TMemberKind::kGet, "VMESyncroRequest",
             [](S& s, const TArgs&, TReply reply) { s.context_.sync.Request(std::move(reply)); });
    on.Get("SyncReturnID", [](S& s) { return Out(s.context_.models.System.SyncReturnID()); });
    return r;
  }();
  return routes;
}

TCallResult TSockSystem::PutSocketStatus(bool on) {
  THubAccess& hub = context_.hub;
  hub.ShowSocketStatus(on);
  // Loads once; a missing data directory leaves the cached values at 0 and is tried again on
  // the next put, as the initial-data window does.
  (void)context_.config.LoadInitData(hub.MachineType());
  // In debug mode only the simulator's status changes; the link is left alone.
  if (hub.DebugMode()) {
    context_.dummy.SetSocketStatus(on);
    return TCallResult::Ok();
  }
  // Wanting the connection and resetting the attempt count come before the press, so the link sees
  // the new wish. On a put of true, connect is pressed only if it is not pressed already, so
  // repeated puts never press twice.
  hub.SetConnectWanted(on);
  hub.ResetConnectAttempts();
  if (!on) {
    hub.PressDisconnect();
  } else if (!hub.ConnectPressed()) {
    hub.PressConnect();
  }
  return TCallResult::Ok();
}

TCallResult TSockSystem::PutCurDir(const QString& dir) {
  // encodeName converts the path to the local file-system encoding, as stat expects.
  const QByteArray path = QFile::encodeName(dir);
  if (path.isEmpty()) return TCallResult::Fail(kE_UNEXPECTED, "CurDir: the path is empty");
  // The folder is passed to whoever reads from it; the process's working directory stays as it
  // was, so no other relative path changes meaning behind its owner's back.
  struct stat st {};
  // Example: a missing path gives stat's errno (ENOENT); an existing regular file gives ENOTDIR;
  // only a directory gives 0.
  const int err = ::stat(path.constData(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (err != 0) {
    return TCallResult::Fail(
        kE_UNEXPECTED, "CurDir: cannot enter " + dir.toStdString() + ": " + std::strerror(err));
  }
  // The hub's own result decides the answer once the directory is known to exist.
  return TCallResult::From(context_.hub.EnterDataFolder(dir.toStdString()));
}

TCallResult TSockSystem::PutDebugMode(bool on) {
  THubAccess& hub = context_.hub;
  // Switching on loads the simulator's startup data and forces the hard type to HARD3; switching
  // off only clears the flag and leaves the hard type as it was.
  hub.SetDebugMode(on);
  if (on) {
    // A record write that failed has said so through the record's log; the switch stands.
    (void)context_.dummy.LoadStartUpData();
    context_.models.System.SetHardType("HARD3");
  }
  return TCallResult::Ok();
}

TCallResult TSockSystem::SetAlarm(std::int32_t n) {
  // The range is checked before the record is touched, so an out-of-range number neither logs nor
  // raises anything.
  if (n < 0 || n > kMaxAlarm) return OutOfRange("alarm number", 0, kMaxAlarm, n);
  // The record logs the alarm and sets its flag unless it is set already; 1145 follows in every
  // case the record took it. An alarm the record refused is announced to nobody (clients would
  // look for a flag that is not there); the caller gets the record's failure.
  return TCallResult::From(
      context_.notifications.RaiseAlarm(n, base::TAlarmNotice::kShowOnly).status());
}

TCallResult TSockSystem::ResetAlarm(std::int32_t n) {
  // A client's own reset is not announced.
  return TCallResult::From(context_.notifications.ClearAlarm(n, base::TClearNotice::kQuiet));
}

TCallResult TSockSystem::SetMessageHandle(const QString& title) {
  THubAccess& hub = context_.hub;
  hub.SetClientWindowTitle(title.toStdString());
  // The window is looked up by the same title; the put succeeds whatever FindWindow returns.
  hub.SetClientWindowHandle(context_.windows.FindWindow(title.toStdString()));
  return TCallResult::Ok();
}

TCallResult TSockSystem::CmdCycleRequest(std::int32_t code, bool infoMode) {
  // The range check comes first, so a bad code fails even while the model is not live.
  if (code < 1 || code > kMaxCycleCode) return OutOfRange("code", 1, kMaxCycleCode, code);
  // Without a live model the request is dropped and still answers success.
  if (!Ready()) return TCallResult::Ok();
  const bool hard3 = context_.models.System.SysInformation().SysHardType == "HARD3";
  // On HARD3 only codes 9 and 10 reach the link; every other valid code is dropped with success.
  if (hard3 && code != 9 && code != 10) return TCallResult::Ok();
  context_.linkSwitches.CycleRequest(code, infoMode);
  return TCallResult::Ok();
}

void TSockSystem::QuitORVO(TReply reply) {
  bool sent = false;
  // `sent` reports whether the quit command went out; if it did not, the client is answered at
  // once with the command's result and the link stays as it is.
  TCallResult r = Command([](link::TOrvoCommands& c) { return c.CmdSysQuit(); }, nullptr, &sent);
  if (!sent) {
    reply(std::move(r));
    return;
  }
  // The controller gets a second to act on the quit before the link is closed. The timer holds
  // this object, so a client that releases it meanwhile still gets its answer.
  auto self = std::static_pointer_cast<TSockSystem>(shared_from_this());
  // The owner is the timer's context object, so if the owner is destroyed first Qt drops the call
  // and the reply is never made.
  QTimer::singleShot(kQuitDelayMs, &context_.owner,
                     [self, reply = std::move(reply)] { reply(self->PutSocketStatus(false)); });
}

}  // namespace tarvel::automation
