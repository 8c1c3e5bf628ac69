#include "automation/sock_optics_monitor.h"

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "model/unit_models.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

using THard3 = model::TOrvoHard3Info;

// The optics model's monitor words as volts: CL is word 0, OL (coarse) word 1, the probe
// current word 12.
constexpr std::size_t kSlotCL = 0, kSlotOL = 1, kSlotProbe = 11;
// Hard3 converter channels: the ion pump on Power2 (or POWER), the main gauge on POWER, the
// probe current on the IOS board (IOS2 when that board is fitted).
constexpr int kPower2IonPump = 7, kPowerIonPump = 2, kPowerMain = 0, kIosProbe = 15;

TCallResult Out(double v) {
  return TCallResult::Ok({QVariant(v)});
}

double Hard3Ai(const THard3& h, int board, int channel) {
  return h.GetAIValue(board * 256 + channel);
}

}  // namespace

TSockOpticsMonitor::TSockOpticsMonitor(TAutomationContext& context)
    : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockOpticsMonitor::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockOpticsMonitor;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockOpticsMonitor"));
    TRoutesOf<S> on(r);
    auto models = [](S& s) -> model::TUnitModels& { return s.context_.models; };
    auto hard3 = [models](S& s) {
      return models(s).System.SysInformation().SysHardType == "HARD3";
    };

    on.Get("OpticsMonVacIon", [=](S& s) {
      const model::TUnitModels& m = models(s);
      if (hard3(s)) {
        const THard3& h = m.Hard3;
        return Out(h.IsBoardPresent(THard3::kPower2) ? Hard3Ai(h, THard3::kPower2, kPower2IonPump)
                                                     : Hard3Ai(h, THard3::kPower, kPowerIonPump));
      }
      return Out(m.OptFib.Information().displayValue);
    });
    on.Get("OpticsMonVacMain", [=](S& s) {
      const model::TUnitModels& m = models(s);
      if (hard3(s)) return Out(Hard3Ai(m.Hard3, THard3::kPower, kPowerMain));
      const std::string& name = m.System.SysInformation().SysName;
      const model::OptFibInformation info = m.OptFib.Information();
      // These two machines read the main chamber through the first gauge form.
      return Out(name == "ORVO450SEC" || name == "ORVO450C" ? info.pressure1 : info.pressure2);
    });
    on.Get("OpticsMonCL", [=](S& s) { return Out(models(s).OptFib.Information().value[kSlotCL]); });
    on.Get("OpticsMonOL", [=](S& s) { return Out(models(s).OptFib.Information().value[kSlotOL]); });
    on.Get("ProbeCurrent", [=](S& s) {
      if (s.context_.hub.DebugMode()) return Out(s.context_.dummy.Optics().ProbeCurrent());
      const model::TUnitModels& m = models(s);
      if (hard3(s)) {
        const THard3& h = m.Hard3;
        const int board = h.IsBoardPresent(THard3::kIos2) ? THard3::kIos2 : THard3::kIos;
        return Out(Hard3Ai(h, board, kIosProbe));
      }
      return Out(m.OptFib.Information().value[kSlotProbe]);
    });
    // A getter with an argument: routed with the arguments it is called with.
    on.Later(TMemberKind::kGet, "Adc64Data", [](S& s, const TArgs& in, TReply reply) {
      reply(s.Adc64Data(in.at(0).value<qint32>()));
    });
    return r;
  }();
  return routes;
}

TCallResult TSockOpticsMonitor::Adc64Data(std::int32_t ch) {
  if (ch < 0 || ch >= kAdcChannels) {
    return TCallResult::Fail(
        kE_UNEXPECTED,
        "ch must lie in 0.." + std::to_string(kAdcChannels - 1) + ", not " + std::to_string(ch));
  }
  // Offline the value is left as the caller's empty value.
  if (!Ready()) return TCallResult::Ok();
  const auto count = context_.models.Adc64.Information().counts[static_cast<std::size_t>(ch)];
  return TCallResult::Ok({QVariant::fromValue<qint32>(count)});
}

}  // namespace tarvel::automation
