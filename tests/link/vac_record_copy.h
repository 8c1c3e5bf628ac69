// TVacRecordCopy: the monitor-record areas the vacuum model writes, kept in memory.
//
// For tests and the fuzz target: every write lands in an array of the record's size, and one
// outside it aborts (the record itself would refuse it, which would hide the model's fault).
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
  int writes = 0;

  void SetState(model::TVacGroup g, int i, std::int16_t v) override { Slot(states, g, i) = v; }
  void SetChangeFlag(model::TVacGroup g, int i, std::int16_t v) override { Slot(flags, g, i) = v; }
  void SetSummary1(std::int32_t v) override { summary1 = v, ++writes; }
  void SetSummary2(std::int32_t v) override { summary2 = v, ++writes; }

  std::int16_t& Slot(Area& a, model::TVacGroup g, int i) {
    ++writes;
    if (i < 0 || i >= model::kVacSlots) std::abort();
    return a[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)];
  }
};

}  // namespace tarvel::testing
