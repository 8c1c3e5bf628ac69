// The production graph without a window, as the tests build it: the same function as the
// program, with the test's hub intervals and a data folder of the test's own (FIBSystem.INI
// is created there with defaults when first loaded).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/production_graph.h"

namespace tarvel::testing {

inline int graphs = 0;

// Hub intervals short enough that the link phases run within a test's waits.
inline hub::TSocketHub::Options FastHubOptions() {
  hub::TSocketHub::Options o;
  o.useASEM = false;
  o.intervals.mainMs = 20;
  o.intervals.phase1Ms = 100;
  o.intervals.phase2Ms = 50;
  return o;
}

inline std::unique_ptr<app::TProductionGraph> MakeHeadlessGraph(hub::TSocketHub::Options hub,
                                                                std::string dataDir,
                                                                int machineType = 1) {
  app::TGraphOptions o;
  o.window = false;
  o.machineType = machineType;
  o.hub = std::move(hub);
  o.findDataDir = [dataDir](int) -> base::Result<std::string> { return dataDir; };
  // Start() claims a name of this process only, never the server's.
  o.busName = QString("ProjectTarvel.Test%1_%2").arg(::getpid()).arg(++graphs);
  return std::make_unique<app::TProductionGraph>(std::move(o));
}

// Points the graph's link at the controller on 127.0.0.1:port and presses Connect, as a user
// does on the "IP Address" page.
inline void PressConnectTo(app::TProductionGraph& graph, std::uint16_t port) {
  graph.Hub().SetEditIPAdrs("127.0.0.1");
  graph.Link().Port = std::to_string(port);
  graph.Hub().PressConnect();
}

}  // namespace tarvel::testing
