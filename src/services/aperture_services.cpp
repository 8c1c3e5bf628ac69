/*
 * On each hub phase-3 step, for machine type 1 on a system that hub::IsPado does not match, this
 * starts the aperture controller's initialise action while the aperture reports a negative number.
 * It also formats a column-lens type's voltage range from the aperture tables.
 */
#include "services/aperture_services.h"

#include <cstdio>

#include "hub/hub_texts.h"
#include "hub/socket_hub.h"
#include "model/orvo_aperture_info.h"
#include "model/orvo_system_info.h"
#include "sequencers/ap_control.h"

namespace tarvel::services {

TApertureServices::TApertureServices(hub::TSocketHub& hub, const model::TOrvoSystemInfo& system,
                                     const model::TOrvoApertureInfo& aperture,
                                     sequencers::TApControl& apControl)
    : hub_(hub), system_(system), aperture_(aperture), apControl_(apControl) {
  connect(&hub_, &hub::TSocketHub::Phase3Step, this, [this] { Phase3Step(); });
}

void TApertureServices::Phase3Step() {
  if (hub_.MachineType() != 1 || hub::IsPado(system_.SysInformation().SysName)) return;
  // A non-negative number means the aperture is set up, so nothing is started.
  if (aperture_.Information().number >= 0) return;
  // A refusal (stage or axes not initialised) has said why in the memo already.
  (void)apControl_.Start(kInitialiseAction);
}

std::string TApertureServices::CLTypeVoltages() const {
  return CLTypeVoltagesOf(system_.SysInformation().CLType);
}

std::string TApertureServices::CLTypeVoltagesOf(int clType) {
  // An out-of-range type yields an empty string; otherwise, for example, 1000 and 30000 give "(
  // 1.0kV,30.0kV)".
  const auto i = model::CheckedIndex(clType, sequencers::ap::kCLTypes);
  if (!i) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "(%4.1fkV,%4.1fkV)", sequencers::ap::kCLMin[*i] / 1000.0,
                sequencers::ap::kCLMax[*i] / 1000.0);
  return buf;
}

}  // namespace tarvel::services
