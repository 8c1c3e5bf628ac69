// TVacRecord: the monitor-record areas the vacuum model writes straight through.
//
// Unlike the other models, the vacuum model copies every state that changes, with its change
// flag, into the monitor record at once, so that other programs see which device has just moved.
// This is the narrow part of the record it writes; the production graph implements it over the
// real monitor record. A write that fails is skipped (the record layer reports it).
#pragma once

#include <cstdint>

namespace tarvel::model {

enum class TVacGroup : std::uint8_t { kDevices = 0, kValves = 1, kDevices3 = 2 };

class TVacRecord {
 public:
  virtual ~TVacRecord() = default;
  virtual void SetState(TVacGroup group, int index, std::int16_t state) = 0;
  virtual void SetChangeFlag(TVacGroup group, int index, std::int16_t flag) = 0;
  virtual void SetSummary1(std::int32_t value) = 0;
  virtual void SetSummary2(std::int32_t value) = 0;
};

}  // namespace tarvel::model
