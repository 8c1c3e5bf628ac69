// TSockCPD98: the SockCPD98 automation object (interface ISockCPD98).
//
// Each setter sends one CPD command when ready; otherwise the value is kept by the offline
// simulator. Main thread only.
#pragma once

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockCPD98 : public TAutomationObject {
 public:
  explicit TSockCPD98(TAutomationContext& context);
  static const TMemberRoutes& Routes();
};

}  // namespace tarvel::automation
