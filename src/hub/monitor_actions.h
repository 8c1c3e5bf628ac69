// The rules behind the monitor window's controls, as operations on the hub.
//
// The window only shows hub snapshots and calls these; what a click changes in the system model,
// the monitor record or the link is decided here, so the server behaves the same whatever shows
// it. Failures that the operator should see become MemoSocket lines. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"

namespace tarvel::hub {

class TSocketHub;

// Which hardware sub-pages are shown for a system. The others are always shown.
struct THardwarePagesShown {
  bool hard3 = true;
  bool hard2 = false;
  bool beam = false;
  bool stage = true;
  bool operator==(const THardwarePagesShown&) const = default;
};
// "HARD2": Hard2 and Beam, no Hard3. Anything else: Hard3, no Hard2 nor Beam. On a "HARD3"
// system of the PADO line the Stage page is shown only for the stage types 5, 6 and 7 (the
// index held by the initial-data configuration).
THardwarePagesShown HardwarePagesShown(const std::string& hardType, const std::string& sysName,
                                       std::size_t stageType);
// The same for the hub's system model and configuration now.
THardwarePagesShown HardwarePagesShown(TSocketHub& hub);

// The System page's refresh: unless in debug mode, asks for the stage (not on the PADO line)
// and vacuum reports, whose replies carry the versions the page shows.
void RequestVersionReports(TSocketHub& hub);
// "Adjust Time": sets the controller clock to the PC's.
void AdjustControllerTime(TSocketHub& hub);

// The common menu's conditional items: "Mag Unlock" while the monitor record's magnification
// lock flag is set (an unreadable flag reads as clear); "Debug IOS2 Unit" while the Hard3 model
// reports the IOS2 unit present.
bool MagLockSet(TSocketHub& hub);
bool Ios2UnitPresent(TSocketHub& hub);
// "Mag Unlock": clears the monitor record's lock flag and, out of debug mode with the link
// ready, tells the controller. A failure is said in MemoSocket and returned.
base::Status MagUnlock(TSocketHub& hub);

// Double-click on the CL type: the system model's CL type steps 0 -> 1 -> ... -> 5 -> 0.
void StepCLType(TSocketHub& hub);
// "Save CL Type": the model's CL type into the monitor record, which writes it on to its
// initial-data file; a failure is said in MemoSocket and returned.
base::Status SaveCLType(TSocketHub& hub);
// Debug mode only (false otherwise, nothing changed): the hard type switches between "HARD2"
// and "HARD3" (other texts stay); the aperture type steps 0..4 and back to 0.
bool DebugToggleHardType(TSocketHub& hub);
bool DebugStepApertureType(TSocketHub& hub);

// Alarm n's flag in the monitor record; numbers outside 0..150 and unreadable flags read as
// clear.
bool AlarmFlagSet(TSocketHub& hub, int n);
// The alarm panel's SET: `shownSet` is what the panel showed last, which the operator acts on;
// shown set resets the alarm, shown clear sets it. A failure is said in MemoSocket and
// returned.
base::Status ToggleAlarmAsShown(TSocketHub& hub, int n, bool shownSet);

}  // namespace tarvel::hub
