// TSockOptics: the SockOptics automation object (interface ISockOptics).
//
// Sets the ion-optical column: lenses, stigmators, alignment, fine beam shift, magnification,
// brightness and contrast, probe polarity, blanking, the power units, the wobbler, gamma, pixel
// size and the SE detector's high voltage. Voltages become 12-bit DAC counts with the fixed
// conversions below before they are sent (optics unit 2; power unit 18; Hard3 outputs). With the
// link not ready, or in debug mode, the settings go to the offline simulator and, for the lens
// and deflector values, to the monitor record, where clients read them. Values that are not
// finite numbers are refused (E_UNEXPECTED naming the member) and change nothing.
//
// Holds its brightness offset (added to every brightness), which it also hands to the aperture
// controller. Every member answers at once. Main thread only.
#pragma once

#include <cstdint>

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockOptics : public TAutomationObject {
 public:
  explicit TSockOptics(TAutomationContext& context);
  static const TMemberRoutes& Routes();

  // The DAC conversions. Results saturate: above 4095 they are 4095; the unipolar and bipolar
  // counts have no lower limit but the 16-bit word's (they travel as its two's complement).
  static std::int32_t Unipolar10(double volts);
  static std::int32_t Bipolar10(double volts);
  // `full` is 4096, 8192 or 16384; the count lies in 0..full-1.
  static std::int32_t FineShift(double volts, std::int32_t full);
  // `kV` on the condenser-lens supply of CL type `type` (0..5; another type reads as 0): the
  // 0..10 V value and its count (0..4095).
  static double CLVolts(double kV, int type);
  static std::int32_t CLCount(double kV, int type);

 private:
  bool Hard3() const;
  // A lens or deflector setting: `count` sent under `item` when ready; offline the volts go to
  // the simulator and the monitor record at `index`.
  TCallResult SetLens(std::int32_t item, std::int32_t count, int index, double volts);
  TCallResult SetFineShift(bool y, double volts);
  TCallResult SetMagCode(std::int32_t code);
  TCallResult SetBrightness(double volts);
  TCallResult PowerSet(std::int32_t no, std::int32_t onoff);
  TCallResult PowerStatus(std::int32_t no);
  TCallResult SetBipolarOutput(std::int32_t polarity, double volts);

  double brightnessOffset_ = 0;
};

}  // namespace tarvel::automation
