// TSockEShower98: the SockEShower98 automation object (interface ISockEShower98).
//
// Each member sends one electron shower command when ready and does nothing otherwise (the
// simulator keeps no electron shower). Main thread only.
#pragma once

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockEShower98 : public TAutomationObject {
 public:
  explicit TSockEShower98(TAutomationContext& context);
  static const TMemberRoutes& Routes();
};

}  // namespace tarvel::automation
