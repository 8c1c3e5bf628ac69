// TVacRecordCopy: the monitor-record areas the vacuum model writes, kept in memory.
//
// For tests and the fuzz target: every write lands in an array of the record's size, and one
// outside it aborts (the record itself would refuse it, which would hide the model's fault).
// While `refuse` holds a failure, a batch lands nowhere and Apply returns it, as the real
// record does when a peer holds its mutex past the wait.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "model/orvo_vac_info.h"
#include "model/vac_record.h"

namespace tarvel::testing {

struct TVacRecordCopy : model::TVacRecord {
  using Area = std::array<std::array<std::int16_t, model::kVacSlots>, 3>;
  Area states{};
  Area flags{};
  std::int32_t summary1 = 0;
  std::int32_t summary2 = 0;
  int writes = 0;   // single writes that landed
  int batches = 0;  // Apply calls, landed or not
  base::Status refuse = base::Status::Ok();

  base::Status Apply(std::span<const model::TVacWrite> batch) override {
    ++batches;
    if (!refuse.ok()) return refuse;
    for (const model::TVacWrite& w : batch) {
      ++writes;
      switch (w.kind) {
        case model::TVacWrite::TKind::kState:
          Slot(states, w.group, w.index) = static_cast<std::int16_t>(w.value);
          break;
        case model::TVacWrite::TKind::kChangeFlag:
          Slot(flags, w.group, w.index) = static_cast<std::int16_t>(w.value);
          break;
        case model::TVacWrite::TKind::kSummary1:
          summary1 = w.value;
          break;
        case model::TVacWrite::TKind::kSummary2:
          summary2 = w.value;
          break;
      }
    }
    return base::Status::Ok();
  }

  static std::int16_t& Slot(Area& a, model::TVacGroup g, int i) {
    if (i < 0 || i >= model::kVacSlots) std::abort();
    return a[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)];
  }
};

}  // namespace tarvel::testing
