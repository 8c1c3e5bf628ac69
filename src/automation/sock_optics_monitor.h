// TSockOpticsMonitor: the SockOpticsMonitor automation object (interface ISockOpticsMonitor).
//
// Reads back the column's monitored values: the ion and main vacuum, the condenser and
// objective lens monitors, the probe current and the 64-channel converter block. On a "HARD3"
// system the vacuum and probe-current readings come from the Hard3 I/O boards, otherwise from
// the optics model; in debug mode the probe current is the simulator's. Holds no state; every
// member answers at once. Main thread only.
#pragma once

#include <cstdint>

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockOpticsMonitor : public TAutomationObject {
 public:
  static constexpr int kAdcChannels = 64;

  explicit TSockOpticsMonitor(TAutomationContext& context);
  static const TMemberRoutes& Routes();

 private:
  // Channel `ch` (0..63) of the converter block when ready.
  TCallResult Adc64Data(std::int32_t ch);
};

}  // namespace tarvel::automation
