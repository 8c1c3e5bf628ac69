// TSockVacuum: the SockVacuum automation object (interface ISockVacuum).
//
// VacCmd checks that the keyword can travel in one frame before anything else, so a refused
// keyword raises no request and sets no operation flag; then the keyword is noted (requests,
// flags, last keyword), and sent to the controller when ready or performed by the offline
// simulator otherwise. A keyword the simulator's queue has no room for is refused before it is
// noted. GetVacCalcConst answers the conversion of a configured gauge in every mode. Main
// thread only.
#pragma once

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockVacuum : public TAutomationObject {
 public:
  static constexpr int kGauges = 5;

  explicit TSockVacuum(TAutomationContext& context);
  static const TMemberRoutes& Routes();

 private:
  TCallResult VacCmd(const QString& keyword);
  TCallResult GetVacCalcConst(std::int32_t calType);
};

}  // namespace tarvel::automation
