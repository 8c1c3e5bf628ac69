// TVacRecord: the monitor-record areas the vacuum model writes straight through.
//
// Unlike the other models, the vacuum model copies every state that changes, with its change
// flag, into the monitor record at once, so that other programs see which device has just moved.
// This is the narrow part of the record it writes; the production graph implements it over the
// real monitor record.
//
// A report's writes come as one batch, applied in one hold of the record: a peer that holds the
// record's mutex costs a report one mutex wait, not one per device. The batch lands whole or not
// at all; Apply says which, so the model can mark what it must write again.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"

namespace tarvel::model {

enum class TVacGroup : std::uint8_t { kDevices = 0, kValves = 1, kDevices3 = 2 };

struct TVacWrite {
  enum class TKind : std::uint8_t { kState, kChangeFlag, kSummary1, kSummary2 };
  TKind kind = TKind::kState;
  TVacGroup group = TVacGroup::kDevices;  // states and change flags
  int index = 0;                          // slot, 0..kVacSlots - 1
  std::int32_t value = 0;                 // a state or flag is 16-bit
};

class TVacRecord {
 public:
  virtual ~TVacRecord() = default;
  // Every write of `writes`, in order, in one hold; on failure none has landed (or the record
  // cannot tell which) and the Status says why.
  virtual base::Status Apply(std::span<const TVacWrite> writes) = 0;
};

}  // namespace tarvel::model
