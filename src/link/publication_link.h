// TPublicationLink: what the publication pass needs of the link manager.
//
// The link manager implements it: the pass reads the state the link manager keeps for it (the
// vacuum operation flags that hold back the main-chamber interlock alarm, and the installation's
// "2nd FIB" flag). Kept apart from TOrvoComAna so that the dispatcher builds without sockets or Qt
// (the fuzzer links it alone).
#pragma once

#include <cstdint>

namespace tarvel::link {

// While any of these is set, alarm 9 (main-chamber vacuum interlock) is not raised.
struct TVacuumOperationFlags {
  bool degas = false;
  bool evacuation = false;
  bool vent = false;
  bool cancelInterlockAlarm = false;
  bool any() const { return degas || evacuation || vent || cancelInterlockAlarm; }
};

class TPublicationLink {
 public:
  // New ion data arrived (a new report counter value).
  virtual void UpIonData() = 0;
  virtual TVacuumOperationFlags VacuumOperationFlags() const = 0;
  // The installation's "2nd FIB" flag: every stage axis then counts as initialised, so a stage
  // report clears alarm 85 whatever its axes say.
  virtual bool SecondFib() const = 0;

 protected:
  ~TPublicationLink() = default;
};

}  // namespace tarvel::link
