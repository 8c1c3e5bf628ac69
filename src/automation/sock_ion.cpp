/*
 * Routes each ISockIon member to a handler for the ion source. Getters read either a copy of the
 * ion model's IonInformation or its operating values, and setters and actions reach the controller
 * through Command or the command catalogue. Operating values stored by SetIonData are sent later,
 * by IonExec with the start code. IonPresetData either reads back the model's set values or sends
 * the caller's. UseEventFlag registers this object with the client notifier through a weak
 * pointer.
 */
#include "automation/sock_ion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "automation/automation_context.h"
#include "automation/client_notifier.h"
#include "automation/hub_access.h"
#include "base/code_page.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

// Exec sends only codes in this list; any other code succeeds without sending.
constexpr std::array<std::int32_t, 11> kExecCodes{0, 1, 3, 4, 5, 7, 10, 12, 13, 23, 27};
constexpr std::int32_t kExecStart = 4;  // the operation that carries the operating values

template <class T>
QVariant V(T v) {
  return QVariant::fromValue(v);
}

// Builds a successful result holding one double per value, in the order given.
TCallResult Doubles(std::initializer_list<double> values) {
  std::vector<QVariant> out;
  for (double v : values) out.push_back(QVariant(v));
  return TCallResult::Ok(std::move(out));
}

// Returns six 16-bit values in the order year, month, day, hour, minute, second.
TCallResult Time(const model::IonTimeStamp& t) {
  return TCallResult::Ok({V<qint16>(t.year), V<qint16>(t.month), V<qint16>(t.day),
                          V<qint16>(t.hour), V<qint16>(t.minute), V<qint16>(t.second)});
}

// The first argument of `in` from `from` on that is not a finite number, or -1.
int NotFiniteAt(const TArgs& in, std::size_t from) {
  // Indices are zero-based, while NotFinite reports them one-based. For example, a bad in[2] is
  // reported as "argument 3".
  for (std::size_t i = from; i < in.size(); ++i) {
    if (!std::isfinite(in[i].toDouble())) return static_cast<int>(i);
  }
  return -1;
}

TCallResult NotFinite(const char* member, int at) {
  return TCallResult::Fail(kE_UNEXPECTED, std::string(member) + ": argument " +
                                              std::to_string(at + 1) + " must be a finite number");
}

}  // namespace

bool TSockIon::ExecCodeSent(std::int32_t code) {
  return std::find(kExecCodes.begin(), kExecCodes.end(), code) != kExecCodes.end();
}

TSockIon::TSockIon(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockIon::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockIon;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockIon"));
    TRoutesOf<S> on(r);
    // The lambda's deduced return type is a value type, so each call yields a fresh copy of the
    // model's IonInformation.
    auto ion = [](S& s) { return s.context_.models.Ion.IonInformation(); };
    auto monitor = [](const model::IonInformation& i) {
      std::vector<QVariant> out;
      for (double v : i.readings) out.push_back(QVariant(v));
      return out;
    };

    on.Get("IonNo", [ion](S& s) {
      // The model keeps source names in code page 932, and they are converted to UTF-8 for the
      // client.
      return TCallResult::Ok({QString::fromStdString(base::Cp932ToUtf8(ion(s).sourceName))});
    });
    // Setting the name starts a source change, the same as IonChange.
    on.Put("IonNo", [](S& s, const QVariant& v) { return s.Change(v.toString()); });
    on.Get("IonType", [ion](S& s) {
      return TCallResult::Ok({QString::fromStdString(base::Cp932ToUtf8(ion(s).sourceType))});
    });
    // The source type is the controller's to report.
    on.Put("IonType", [](S&, const QVariant&) { return TCallResult::Ok(); });
    on.Method("SetIonData", [](S& s, const TArgs& in) {
      // Every argument must be finite. When not ready, the call still succeeds but stores nothing.
      if (int at = NotFiniteAt(in, 0); at >= 0) return NotFinite("SetIonData", at);
      if (s.Ready()) {
        s.context_.models.Ion.SetOperating({in[0].toDouble(), in[1].toDouble(), in[2].toDouble()});
      }
      return TCallResult::Ok();
    });
    on.Method("GetIonData", [](S& s, const TArgs&) {
      const auto& v = s.context_.models.Ion.Operating();
      // Returned in the order accV, ibm, filW, which is the same order SetIonData takes.
      return Doubles({v.accV, v.ibm, v.filW});
    });
    on.Method("IonExec", [](S& s, const TArgs& in) { return s.Exec(in[0].value<qint32>()); });
    on.Get("IonCurrentMode", [ion](S& s) {
      // Unlike the setter, which checks Ready(), this chooses the simulator only in debug mode.
      const std::int32_t mode = s.context_.hub.DebugMode()
                                    ? s.context_.dummy.Optics().IonCurrentMode()
                                    : static_cast<std::int32_t>(ion(s).status2);
      return TCallResult::Ok({V<qint32>(mode)});
    });
    on.Put("IonCurrentMode", [](S& s, const QVariant& v) {
      const std::int32_t mode = v.value<qint32>();
      if (!s.Ready()) {
        s.context_.dummy.Optics().SetIonCurrentMode(mode);
        return TCallResult::Ok();
      }
      return TCallResult::From(s.context_.commands.CmdIonCurrentMode(mode));
    });
    on.Method("IonPresetData",
              [](S& s, const TArgs& in) { return s.PresetData(in[0].toBool(), in); });
    on.Method("IonMonitData",
              [ion, monitor](S& s, const TArgs&) { return TCallResult::Ok(monitor(ion(s))); });
    on.Method("IonMonitStatus", [ion](S& s, const TArgs&) {
      const model::IonInformation i = ion(s);
      // The first three status words are each narrowed to 16 bits.
      return TCallResult::Ok({V<qint16>(static_cast<qint16>(i.s[0])),
                              V<qint16>(static_cast<qint16>(i.s[1])),
                              V<qint16>(static_cast<qint16>(i.s[2]))});
    });
    // The system keeps no such state: the getter always reads false.
    on.Get("IonOscRecoverMode", [](S&) { return TCallResult::Ok({QVariant(false)}); });
    on.Put("IonOscRecoverMode", [](S& s, const QVariant& v) {
      const std::int32_t mode = v.toBool() ? 1 : 0;
      // The flag goes to the controller as 1 or 0.
      return s.Command([mode](link::TOrvoCommands& c) { return c.CmdIonOscRecoverMode(mode); });
    });
    on.Method("IonChange", [](S& s, const TArgs& in) { return s.Change(in[0].toString()); });
    on.Get("IonAccRate",
           [](S& s) { return TCallResult::Ok({V<qint32>(s.context_.models.Ion.AccRate())}); });
    on.Put("IonAccRate", [](S& s, const QVariant& v) {
      const std::int32_t rate = v.value<qint32>();
      // When not ready, the rate is accepted but not stored. When ready, the model takes it before
      // the send, whatever the send returns.
      if (!s.Ready()) return TCallResult::Ok();
      s.context_.models.Ion.SetAccRate(rate);
      return TCallResult::From(s.context_.commands.CmdIonAccRate(rate));
    });
    on.Method("IonCycleData", [ion, monitor](S& s, const TArgs&) {
      const model::IonInformation i = ion(s);
      // The report counter comes first, followed by the same readings IonMonitData returns.
      std::vector<QVariant> out{V<qint32>(i.reportCounter)};
      for (QVariant& v : monitor(i)) out.push_back(std::move(v));
      return TCallResult::Ok(std::move(out));
    });
    on.Method("IonStartTime", [ion](S& s, const TArgs&) { return Time(ion(s).time1); });
    on.Method("IonStopTime", [ion](S& s, const TArgs&) { return Time(ion(s).time2); });
    on.Method("IonLiveTime", [ion](S& s, const TArgs&) {
      const model::IonInformation i = ion(s);
      model::IonTimeStamp t;
      // Hours are clamped to 0x7FFF so they cannot wrap when narrowed to 16 bits. Minutes and
      // seconds are narrowed directly.
      t.hour = static_cast<std::int16_t>(std::min<int>(i.hours, 0x7FFF));
      t.minute = static_cast<std::int16_t>(i.minutes);
      t.second = static_cast<std::int16_t>(i.seconds);
      return Time(t);
    });
    on.Put("IonStartMonitor", [](S& s, const QVariant& v) {
      const bool start = v.toBool();
      return s.Command([start](link::TOrvoCommands& c) {
        return start ? c.CmdIonMonitorStart() : c.CmdIonMonitorStop();
      });
    });
    on.Put("UseEventFlag", [](TSockIon& self, const QVariant& v) {
      if (!self.context_.hub.DebugMode()) {
        // Passing false clears the target with an empty weak pointer. In debug mode the flag is
        // accepted and ignored.
        self.context_.notifier.SetIonEventTarget(v.toBool() ? self.weak_from_this()
                                                            : std::weak_ptr<TAutomationObject>());
      }
      return TCallResult::Ok();
    });
    on.Put("IonStandbyMode", [](S& s, const QVariant& v) {
      const bool standby = v.toBool();
      return s.Command([standby](link::TOrvoCommands& c) { return c.CmdIonStandby(standby); });
    });
    on.Method("IonStandbyData", [](S& s, const TArgs& in) {
      // All four values must be finite. They are sent as accV, ibm, filW, filI.
      if (int at = NotFiniteAt(in, 0); at >= 0) return NotFinite("IonStandbyData", at);
      const double accV = in[0].toDouble(), ibm = in[1].toDouble(), filW = in[2].toDouble(),
                   filI = in[3].toDouble();
      return s.Command(
          [=](link::TOrvoCommands& c) { return c.CmdIonStandby(accV, ibm, filW, filI); });
    });
    return r;
  }();
  return routes;
}

TCallResult TSockIon::Exec(std::int32_t code) {
  // Codes the controller does not know are accepted and go nowhere.
  if (!ExecCodeSent(code)) return TCallResult::Ok();
  const auto wire = static_cast<std::uint16_t>(code);
  // Every listed code except kExecStart is sent alone.
  if (code != kExecStart) {
    return Command([wire](link::TOrvoCommands& c) { return c.CmdIonExec(wire); });
  }
  // The start code carries the stored operating values in the order filW, ibm, accV, which is the
  // reverse of GetIonData's order.
  const auto v = context_.models.Ion.Operating();
  return Command(
      [wire, v](link::TOrvoCommands& c) { return c.CmdIonExec(wire, v.filW, v.ibm, v.accV); });
}

TCallResult TSockIon::PresetData(bool send, const TArgs& in) {
  // The eight values follow the mode flag.
  const model::IonInformation i = context_.models.Ion.IonInformation();
  // The reply echoes the caller's arguments after the flag. Offline, that echo is returned
  // unchanged.
  std::vector<QVariant> out(in.begin() + 1, in.end());
  if (!Ready()) return TCallResult::Ok(std::move(out));
  // In read mode, the model's set values replace the echo.
  if (!send) {
    out.clear();
    for (double v : i.setValues) out.push_back(QVariant(v));
    return TCallResult::Ok(std::move(out));
  }
  // In send mode, only the values after the flag are checked. A bad in[1] is reported as argument
  // 2.
  if (int at = NotFiniteAt(in, 1); at >= 0) return NotFinite("IonPresetData", at);
  link::TIonPreset p;
  p.accV = in[1].toDouble();
  p.lCur = in[2].toDouble();
  p.hCur = in[3].toDouble();
  p.nFilW = in[4].toDouble();
  p.hFilW = in[5].toDouble();
  p.cndHi = in[6].toDouble();
  p.cndLo = in[7].toDouble();
  p.cndExt = in[8].toDouble();
  const base::Status s = context_.commands.CmdIonPresetData(p);
  if (!s.ok()) return TCallResult::From(s);
  return TCallResult::Ok(std::move(out));
}

TCallResult TSockIon::Change(const QString& name) {
  // QString::toStdString yields UTF-8, and that text is sent to the controller as it stands.
  const std::string utf8 = name.toStdString();
  // The frame's check on the text's room runs before anything is sent.
  return Command([utf8](link::TOrvoCommands& c) { return c.CmdIonChange(utf8); });
}

}  // namespace tarvel::automation
