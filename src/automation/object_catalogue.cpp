/*
 * Maps each coclass of the type library to its member routing table and to a maker for its
 * automation object. Routes and Make look a coclass up by name in a fixed table. A coclass without
 * a built class gets a generic object whose routes answer every member as not built. Problems
 * checks that the table and the type library agree in both directions and gathers each routes
 * table's own problems.
 */
#include "automation/object_catalogue.h"

#include <map>
#include <string_view>

#include "automation/automation_object.h"
#include "automation/sock_aperture.h"
#include "automation/sock_cpd98.h"
#include "automation/sock_eshower98.h"
#include "automation/sock_ion.h"
#include "automation/sock_monitoring_sem.h"
#include "automation/sock_optics.h"
#include "automation/sock_optics_monitor.h"
#include "automation/sock_scan.h"
#include "automation/sock_stage.h"
#include "automation/sock_system.h"
#include "automation/sock_vacuum.h"

namespace tarvel::automation {

namespace {

// One catalogue entry: the coclass name as the type library spells it, its routes table and its
// maker.
struct TRow {
  std::string_view coclass;
  // Both empty: the coclass is not built yet, and every member answers E_NOTIMPL.
  const TMemberRoutes& (*routes)();
  std::unique_ptr<TAutomationObject> (*make)(TAutomationContext&);
};

// Gives every built class a maker with the single signature the table stores.
template <class T>
std::unique_ptr<TAutomationObject> MakeOf(TAutomationContext& context) {
  return std::make_unique<T>(context);
}

constexpr TRow kNotBuilt(std::string_view coclass) {
  return {coclass, nullptr, nullptr};
}

// Names must match the type library's coclass names exactly, and Problems reports any that do not.
const TRow kRows[] = {
    {"SockSystem", &TSockSystem::Routes, &MakeOf<TSockSystem>},
    {"SockOptics", &TSockOptics::Routes, &MakeOf<TSockOptics>},
    {"SockOpticsMonitor", &TSockOpticsMonitor::Routes, &MakeOf<TSockOpticsMonitor>},
    {"SockIon", &TSockIon::Routes, &MakeOf<TSockIon>},
    {"SockScan", &TSockScan::Routes, &MakeOf<TSockScan>},
    {"SockVacuum", &TSockVacuum::Routes, &MakeOf<TSockVacuum>},
    {"SockStage", &TSockStage::Routes, &MakeOf<TSockStage>},
    {"SockAperture", &TSockAperture::Routes, &MakeOf<TSockAperture>},
    {"SockEShower98", &TSockEShower98::Routes, &MakeOf<TSockEShower98>},
    {"SockCPD98", &TSockCPD98::Routes, &MakeOf<TSockCPD98>},
    kNotBuilt("SockHard3"),
    {"SockMonitoringSEM", &TSockMonitoringSEM::Routes, &MakeOf<TSockMonitoringSEM>},
};

// A linear search by name that returns nullptr when the coclass has no row.
const TRow* FindRow(const TCoclassInfo& c) {
  for (const TRow& r : kRows) {
    if (r.coclass == c.name) return &r;
  }
  return nullptr;
}

}  // namespace

const TMemberRoutes& TObjectCatalogue::Routes(const TCoclassInfo& coclass) {
  // A built row supplies its own routes; anything else, including a coclass with no row, gets a
  // not-built table.
  if (const TRow* row = FindRow(coclass); row && row->routes) return row->routes();
  // The type library never changes, so one not-built table per coclass serves the process.
  static std::map<const TCoclassInfo*, TMemberRoutes> notBuilt;
  // The table is keyed by the coclass's address, so the TCoclassInfo passed in must live as long
  // as the process. The first call for a coclass builds its table, and later calls return that
  // same table.
  auto it = notBuilt.find(&coclass);
  if (it == notBuilt.end()) {
    it = notBuilt.emplace(&coclass, TMemberRoutes::NotBuiltCoclass(coclass)).first;
  }
  return it->second;
}

std::unique_ptr<TAutomationObject> TObjectCatalogue::Make(const TCoclassInfo& coclass,
                                                          TAutomationContext& context) {
  if (const TRow* row = FindRow(coclass); row && row->make) return row->make(context);
  // With no class for this coclass, a plain object routes every member through the not-built
  // table.
  return std::make_unique<TAutomationObject>(Routes(coclass), context);
}

std::vector<std::string> TObjectCatalogue::Problems() {
  std::vector<std::string> out;
  for (const TRow& r : kRows) {
    if (!TTypeLibrary::FindByName(r.coclass)) {
      out.push_back("the catalogue lists " + std::string(r.coclass) + ", no coclass of the table");
    }
    // A row must be either fully built or fully not built, so having exactly one of the two set is
    // an error.
    if (!r.routes != !r.make) out.push_back(std::string(r.coclass) + " has routes or a maker only");
    if (r.routes && r.routes().Coclass().name != r.coclass) {
      out.push_back("the row " + std::string(r.coclass) + " has the routes of " +
                    r.routes().Coclass().name);
    }
  }
  for (const TCoclassInfo& c : TTypeLibrary::Coclasses()) {
    if (!FindRow(c)) out.push_back("the catalogue has no row for " + c.name);
    // Each table's own problems are collected too, whether it is built or not.
    for (std::string& p : Routes(c).Problems()) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace tarvel::automation
