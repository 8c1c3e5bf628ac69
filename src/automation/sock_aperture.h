// TSockAperture: the SockAperture automation object (interface ISockAperture).
//
// Ready (debug mode off, link ready): moves go to the controller unless an aperture change or
// initialisation is running, changes and initialisations go through the aperture controller.
// Otherwise the offline simulator plays them on the monitor record's aperture block and
// announces 1136. Aperture numbers outside 0..19 and axes outside 0..2 are refused in every
// mode. The table-maintenance members are accepted and do nothing: the tables are kept through
// the monitor window. Main thread only.
#pragma once

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockAperture : public TAutomationObject {
 public:
  explicit TSockAperture(TAutomationContext& context);
  static const TMemberRoutes& Routes();

 private:
  // An aperture change or initialisation is running (the controller's or the record's flag).
  bool ChangeInProgress();
  TCallResult Move(std::optional<std::int32_t> x, std::optional<std::int32_t> y);
  TCallResult MoveOffset(std::int32_t x, std::int32_t y);
  TCallResult Initialize(std::int32_t mode, std::int32_t axis);
  TCallResult PutApNo(std::int32_t n);
};

}  // namespace tarvel::automation
