/*
 * Turns the fault command-line options into UnitFaults fields: IsUnitFaultOption tells whether a
 * name belongs here and SetUnitFault stores its integer value. The units hold a reference to the
 * same UnitFaults and read its fields each time they report or tick.
 */
#include "controller_sim/unit_faults.h"

#include <string>

#include "controller_sim/system_identity.h"

namespace tarvel::controller_sim {

bool IsUnitFaultOption(std::string_view name) {
  return name == "stage-stuck-axis" || name == "stage-contact" || name == "stage-word" ||
         name == "vac-interlock" || name == "stage-speed";
}

base::Status SetUnitFault(UnitFaults& faults, std::string_view name, std::string_view value) {
  // The value is parsed before the name is matched, so an unknown option with a non-integer value
  // is reported as not an integer.
  const base::Result<std::int32_t> v = ParseInt32(value);
  if (!v.ok()) {
    return base::Status::InvalidArgument("--" + std::string(name) + " " + std::string(value) +
                                         " is not an integer");
  }
  if (name == "stage-stuck-axis") {
    faults.stuckAxis = *v;
  } else if (name == "stage-contact") {
    // Any nonzero value turns contact on; the vacuum interlock below works the same way.
    faults.specimenContact = *v != 0;
  } else if (name == "stage-word") {
    faults.stageWord = *v;
  } else if (name == "stage-speed") {
    // A speed below 1 is refused; at 0 the step in StageUnit::tick would be 0 and no moving axis
    // would reach its target.
    if (*v < 1) return base::Status::InvalidArgument("--stage-speed must be at least 1");
    faults.stageSpeed = *v;
  } else if (name == "vac-interlock") {
    faults.vacuumInterlock = *v != 0;
  } else {
    return base::Status::InvalidArgument("unknown option --" + std::string(name));
  }
  return base::Status::Ok();
}

const char* UnitFaultUsage() {
  return "  --stage-stuck-axis N  axis N stops 20 units short of its targets\n"
         "  --stage-contact 1     X reports status 79/79 (specimen contact)\n"
         "  --stage-word N        stage word of item 9 (driver and laser-scale alarm bits)\n"
         "  --vac-interlock 1     vacuum error word reports the ion-chamber interlock\n"
         "  --stage-speed N       stage axes move N units per second (default 20000)\n";
}

}  // namespace tarvel::controller_sim
