// TDummyHard3: the Hard3 I/O side of the offline simulator.
//
// Holds the operation-panel control type a client sets while the machine is simulated, and plays
// a magnification change by code and beam mode: the field width (the magnification table's
// entry / 800) goes to the monitor record (and, for the SEM, to the monitoring-SEM record), the
// code into the FIB byte (byte 0) or the SEM byte (byte 1) of the simulated magnification word,
// which becomes the monitor record's magnification code; then 1138 is announced. Borrows the
// records and the notification port. Main thread only.
#pragma once

#include <cstdint>

#include "base/notification_port.h"
#include "base/status.h"
#include "shm/shared_records.h"

namespace tarvel::simulator {

class TDummyHard3 {
 public:
  static constexpr int kMagCodes = 24;

  TDummyHard3(shm::TSharedRecords& records, base::TNotificationPort& notifications)
      : records_(records), notifications_(notifications) {}

  std::int32_t OpPanelControlType() const { return opPanelControlType_; }
  void SetOpPanelControlType(std::int32_t type) { opPanelControlType_ = type; }

  std::int32_t MagnificationWord() const { return magWord_; }
  // A code outside 0..23 is refused and changes nothing.
  base::Status ChangeMagnification(std::int32_t code, bool sem);

 private:
  shm::TSharedRecords& records_;
  base::TNotificationPort& notifications_;
  std::int32_t opPanelControlType_ = 0;
  std::int32_t magWord_ = 0;
};

}  // namespace tarvel::simulator
