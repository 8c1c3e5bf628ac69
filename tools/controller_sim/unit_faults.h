// UnitFaults: the simulator's fault options for the stage and vacuum units.
//
//   --stage-stuck-axis N   axis N stops 20 units short of every target and reports stopped
//   --stage-contact 1      the X axis reports status 79 and status word 2 79 (specimen contact)
//   --stage-word N         the stage word (item 9): bits 0-4 driver alarms, 5-6 laser scale
//   --vac-interlock 1      the vacuum error word reports the ion-chamber interlock (bit 7)
//   --stage-speed N        stage axes move N units per second (default 20000)
#pragma once

#include <cstdint>
#include <string_view>

#include "base/status.h"

namespace tarvel::controller_sim {

struct UnitFaults {
  std::int32_t stuckAxis = -1;
  bool specimenContact = false;
  std::int32_t stageWord = 0;
  bool vacuumInterlock = false;
  std::int32_t stageSpeed = 20000;
};

bool IsUnitFaultOption(std::string_view name);
base::Status SetUnitFault(UnitFaults& faults, std::string_view name, std::string_view value);
// Usage lines for the options above.
const char* UnitFaultUsage();

}  // namespace tarvel::controller_sim
