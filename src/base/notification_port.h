// TNotificationPort: how a part raises and clears hardware alarms and tells clients of changes.
//
// The one rule behind every alarm: the monitor record takes the flag (and logs the alarm to the
// hardware error log) first; only an alarm the record took becomes the current alarm number and
// is announced (1150 raised, 1151 cleared), then, as the caller's notice says, "Show Alarm"
// (1145). An alarm the record refused is announced to nobody: clients would read a flag that is
// not there. A change is announced by its notification id: the id's flag in the monitor record,
// then delivery to the client (window message or automation event). The hub's notification
// service implements it; the parts that raise take it by reference. Main thread only.
#pragma once

#include <cstdint>

#include "base/status.h"

namespace tarvel::base {

// What follows a raised alarm.
enum class TAlarmNotice : std::uint8_t {
  kSet,              // 1150; the caller announces 1145 once for a batch
  kSetAndShow,       // 1150, then 1145
  kSetAndShowIfNew,  // 1150 and 1145 only when the flag was clear before
  kShowOnly,         // 1145 alone, the current alarm number unchanged (a client's own SetAlarm)
};

// What follows a cleared alarm.
enum class TClearNotice : std::uint8_t {
  kCleared,  // 1151
  kQuiet,    // nothing (a client's own ResetAlarm)
};

class TNotificationPort {
 public:
  // Alarm `alarm` (0..150): true when its flag was clear before. A refusal of the record is the
  // error, and nothing is announced.
  virtual Result<bool> RaiseAlarm(int alarm, TAlarmNotice notice) = 0;
  // Resets alarm `alarm`; with kCleared, 1151 with it as the current alarm number. A refusal
  // announces nothing.
  virtual Status ClearAlarm(int alarm, TClearNotice notice) = 0;
  // The id's flag in the monitor record, then delivery and the actions tied to the id.
  virtual void NotifyChange(int msgid) = 0;
  // OnMyEvent(msgid) on the automation event target only (1147 and the like): no flag, no
  // window message, no counter.
  virtual void FireEvent(int msgid) = 0;
  // The alarm number last announced with 1150 or 1151 (ISockSystem.CurAlarmNo); 0 before any.
  virtual int CurrentAlarm() const = 0;
  // A client asked for a scan start: the "Start Timer" line of the next 1134 counts from here.
  virtual void NoteScanStartRequest() = 0;

 protected:
  ~TNotificationPort() = default;
};

}  // namespace tarvel::base
