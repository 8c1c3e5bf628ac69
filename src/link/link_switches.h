// TLinkSwitches: the link manager's switches a client sets directly.
//
// The cyclic report request of a unit (the 550 ms poll, counted per request), the switch that
// holds back alarm 9 (main-chamber vacuum interlock) while a client runs its own vacuum work, and
// the degas, evacuation and vent flags that hold it back while a vacuum sequence runs. The
// link manager implements it; the automation objects take it from their ports, so they need
// nothing else of the link. Main thread only; nothing here waits.
#pragma once

namespace tarvel::link {

class TLinkSwitches {
 public:
  virtual void CycleRequest(int unit, bool on) = 0;
  virtual bool CancelVacMainInterlockAlarm() const = 0;
  virtual void SetCancelVacMainInterlockAlarm(bool on) = 0;
  virtual void SetDegasFlag(bool on) = 0;
  virtual void SetEvacuationFlag(bool on) = 0;
  virtual void SetVentFlag(bool on) = 0;

 protected:
  ~TLinkSwitches() = default;
};

}  // namespace tarvel::link
