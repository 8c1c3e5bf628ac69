/*
 * Routes the SockEShower98 setters and its scan-type method to electron-shower commands through
 * Command. The six setters are built in a loop from a table of names and item numbers. Each setter
 * gives Command a simulator action that does nothing.
 */
#include "automation/sock_eshower98.h"

#include <string_view>
#include <utility>

#include "automation/automation_context.h"
#include "link/orvo_commands.h"

namespace tarvel::automation {

TSockEShower98::TSockEShower98(TAutomationContext& context)
    : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockEShower98::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockEShower98;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockEShower98"));
    TRoutesOf<S> on(r);
    // The setters and the unit's item each carries.
    static constexpr std::pair<std::string_view, std::int32_t> kSetters[] = {
        {"EGunPositionX", 2}, {"EgunPositionY", 3}, {"EGunFilament", 4},
        {"EGunOL", 5},        {"EGunCL", 6},        {"EGunEmission", 7}};
    // Each lambda captures its own item number, so the six routes differ only in the item they
    // send.
    for (const auto& [name, item] : kSetters) {
      on.Put(name, [item](S& s, const QVariant& v) {
        // The value is converted to double whatever type arrived.
        const double value = v.toDouble();
        // Not ready: the simulator keeps nothing for the electron shower.
        return s.Command(
            [item, value](link::TOrvoCommands& c) { return c.CmdEShowerSet(item, value); },
            [](simulator::TDummy&) {});
      });
    }
    // Command is given only the send action here.
    on.Method("EGunScanType", [](S& s, const TArgs& in) {
      const std::int32_t type = in[0].value<qint32>();
      return s.Command([type](link::TOrvoCommands& c) { return c.CmdEShowerScanType(type); });
    });
    return r;
  }();
  return routes;
}

}  // namespace tarvel::automation
