// Range checks of client arguments: a value outside its range changes nothing and fails with
// E_UNEXPECTED naming the argument and its range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "automation/call_result.h"

namespace tarvel::automation {

// The failure for `what` = `got` outside lo..hi, or nothing when it lies inside.
inline std::optional<TCallResult> OutsideRange(const char* what, std::int64_t lo, std::int64_t hi,
                                               std::int64_t got) {
  if (got >= lo && got <= hi) return std::nullopt;
  return TCallResult::Fail(kE_UNEXPECTED, std::string(what) + " must lie in " + std::to_string(lo) +
                                              ".." + std::to_string(hi) + ", not " +
                                              std::to_string(got));
}

}  // namespace tarvel::automation
