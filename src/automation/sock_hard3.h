// TSockHard3: the SockHard3 automation object (interface ISockHard3).
//
// Channel-level access to the Hard3 I/O boards (channel = board * 256 + index) and the functions
// built on them. Writes go to the controller (unit 23) when ready; otherwise they land in the
// Hard3 model, the monitor record or the simulator, so that a client can work offline. Reads
// come from the Hard3 model. On a board 3 channel the getters marked so read the IOS2 board
// (board 6) instead when the model reports it.
//
// Every argument is checked before anything happens: channels of boards 0..15, bits 0..15,
// boards 0..15, machine data 0..63, cards 0..7, dial modes 0..3, words that must fit 16 bits and
// reals that must be finite. A bad one is answered with E_UNEXPECTED naming it; nothing is sent
// and nothing changes. The dial gains must be 32 finite numbers that fit an integer.
//
// Takes from its context: the hub (modes, command log), the Hard3 model, the monitor record, the
// command catalogue, the simulator, the aperture controller (table selection) and the Hard3
// settings (dial gains, wobbler address). Main thread only.
#pragma once

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockHard3 : public TAutomationObject {
 public:
  explicit TSockHard3(TAutomationContext& context);
  static const TMemberRoutes& Routes();

  // The aperture-table class of an acceleration voltage in kV.
  static int VoltageClass(double kV);

 private:
  TCallResult SetDac(std::int32_t ch, std::int32_t data);
  TCallResult SetMagKAxis(int axis, double v);
  TCallResult SetRefAccV(double v);
  TCallResult SetShiftK(int axis, double v);
  TCallResult SetDialGain(std::int32_t mode, const QVariant& gains);
  TCallResult GetDialGain(std::int32_t mode, const QVariant& callers);
  TCallResult MachineDataPut(std::int32_t unit, std::int32_t no, double v, bool everyMode);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

}  // namespace tarvel::automation
