/*
 * Implements the three setters of the SockCPD98 automation object. Each put reads its value from
 * the incoming QVariant and passes two actions to sendOrStore. If the object is ready, the CPD
 * command is sent and its status becomes the result. Otherwise the value is stored in the offline
 * simulator and success is reported.
 */
#include "automation/sock_cpd98.h"

#include "automation/automation_context.h"
#include "link/orvo_commands.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {
// The item numbers CmdCPDSet takes for the MCP in and MCP out values.
constexpr std::int32_t kItemMcpIn = 2;
constexpr std::int32_t kItemMcpOut = 3;
}  // namespace

TSockCPD98::TSockCPD98(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockCPD98::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockCPD98;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockCPD98"));
    TRoutesOf<S> on(r);
    // Ready: the command; otherwise (debug mode or link down) the simulator keeps the value.
    auto sendOrStore = [](S& s, const std::function<base::Status(link::TOrvoCommands&)>& send,
                          const std::function<void(simulator::TDummy&)>& store) {
      // The simulator path cannot fail: it stores the value and reports success.
      if (!s.Ready()) {
        store(s.context_.dummy);
        return TCallResult::Ok();
      }
      return TCallResult::From(send(s.context_.commands));
    };
    on.Put("MCPIn", [sendOrStore](S& s, const QVariant& v) {
      const double x = v.toDouble();
      return sendOrStore(
          s, [x](link::TOrvoCommands& c) { return c.CmdCPDSet(kItemMcpIn, x); },
          [x](simulator::TDummy& d) { d.SetMcpIn(x); });
    });
    on.Put("MCPOut", [sendOrStore](S& s, const QVariant& v) {
      const double x = v.toDouble();
      return sendOrStore(
          s, [x](link::TOrvoCommands& c) { return c.CmdCPDSet(kItemMcpOut, x); },
          [x](simulator::TDummy& d) { d.SetMcpOut(x); });
    });
    on.Put("CPDType", [sendOrStore](S& s, const QVariant& v) {
      // The type is read as qint32 for both the command and the simulator.
      const std::int32_t t = v.value<qint32>();
      return sendOrStore(
          s, [t](link::TOrvoCommands& c) { return c.CmdCPDType(t); },
          [t](simulator::TDummy& d) { d.SetCpdType(t); });
    });
    return r;
  }();
  return routes;
}

}  // namespace tarvel::automation
