/*
 * Exposes the SockVacuum automation members to clients through one static route table: VacCmd
 * sends a vacuum keyword, GetVacCalcConst returns a gauge's three conversion coefficients, and
 * VacRequest reads back the last keyword noted. VacCmd records the keyword in the shared
 * vacuumRequests before it routes it to the controller or the offline simulator. VacRequest
 * therefore shows the keyword as soon as VacCmd accepts it.
 */
#include "automation/sock_vacuum.h"

#include "automation/arg_checks.h"
#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "base/vacuum_requests.h"
#include "config/fib_system_ini.h"
#include "config/sys_init_data.h"
#include "link/orvo_commands.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

TSockVacuum::TSockVacuum(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockVacuum::Routes() {
  // An immediately invoked lambda builds the table on the first call, and every later call and
  // every instance share it.
  static const TMemberRoutes routes = [] {
    using S = TSockVacuum;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockVacuum"));
    TRoutesOf<S> on(r);
    on.Put("VacCmd", [](S& s, const QVariant& v) { return s.VacCmd(v.toString()); });
    on.Method("GetVacCalcConst",
              [](S& s, const TArgs& in) { return s.GetVacCalcConst(in[0].value<qint32>()); });
    on.Get("VacRequest", [](S& s) {
      const std::string& last = s.context_.vacuumRequests.LastVacuumKeyword();
      // The monitor window's label reads "xxx" until the first keyword.
      return TCallResult::Ok({QVariant(QString::fromStdString(last.empty() ? "xxx" : last))});
    });
    return r;
  }();
  return routes;
}

TCallResult TSockVacuum::VacCmd(const QString& keywordText) {
  const std::string keyword = keywordText.toStdString();
  // The frame-size check runs before anything else, so a keyword refused here leaves no request,
  // flag or last keyword behind.
  if (base::Status s = link::TOrvoCommands::CheckText(keyword, "vacuum keyword"); !s.ok()) {
    return TCallResult::Fail(kE_UNEXPECTED, s.message());
  }
  // Ready() is read once, so the queue check and the choice of route below see the same state.
  const bool ready = Ready();
  // The simulator queue limit applies only offline; when ready, the queue is never consulted.
  if (!ready && context_.dummy.VacuumQueueFull()) {
    return TCallResult::Fail(kE_UNEXPECTED, "vacuum keyword \"" + keyword +
                                                "\" refused: the simulator is still running " +
                                                std::to_string(context_.dummy.PendingKeywords()) +
                                                " keywords");
  }
  // This runs only after both refusals are past, and before either route, so a refused keyword is
  // never noted.
  context_.vacuumRequests.NoteVacuumKeyword(keyword);
  // The catalogue announces 1148 once the keyword is out; the simulator at once.
  if (ready) return TCallResult::From(context_.commands.CmdVacCommand(keyword));
  return TCallResult::From(context_.dummy.VacuumKeyword(keyword));
}

TCallResult TSockVacuum::GetVacCalcConst(std::int32_t calType) {
  // calType must be 0..4, so 5 returns the range failure. A valid gauge's configured type picks
  // its coefficients: type 1 returns K 549.44, A 0.516624, B -10.0 as three outputs in that order.
  if (auto bad = OutsideRange("CalType (vacuum gauge)", 0, kGauges - 1, calType)) return *bad;
  const config::GaugeCoefficients c =
      config::TFIBSystemINI::GetGaugeCoefficients(context_.config.GaugeTypeOf(calType));
  return TCallResult::Ok({QVariant(c.K), QVariant(c.A), QVariant(c.B)});
}

}  // namespace tarvel::automation
