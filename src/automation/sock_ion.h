// TSockIon: the SockIon automation object (interface ISockIon).
//
// Operates the ion source: chooses the source, keeps and sends its operating values, runs
// source operations by code (only the codes the controller knows travel; others are accepted
// and dropped), sends the preset, current mode, acceleration rate, monitor, oscillation-recovery
// and standby settings, and reads the ion model's preset, monitor, status, cycle and time
// values. Setters send only when ready (debug mode off, link ready); getters read the ion model
// in every mode, but IonCurrentMode, which reads the simulator in debug mode. Texts are checked
// against the room in their frame before anything is sent; reals must be finite. UseEventFlag
// registers or clears this object as the ion event target (ignored in debug mode); the target
// gets OnMyEvent with the report counter for each new ion report. Holds no state of its own;
// every member answers at once. Main thread only.
#pragma once

#include <cstdint>

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockIon : public TAutomationObject {
 public:
  explicit TSockIon(TAutomationContext& context);
  static const TMemberRoutes& Routes();

  // The operation codes IonExec sends.
  static bool ExecCodeSent(std::int32_t code);

 private:
  TCallResult Exec(std::int32_t code);
  TCallResult PresetData(bool send, const TArgs& in);
  TCallResult Change(const QString& name);
};

}  // namespace tarvel::automation
