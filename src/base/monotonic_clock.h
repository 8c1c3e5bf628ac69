// The monotonic clock as the diagnostics and the link-status record use it: CLOCK_MONOTONIC in
// nanoseconds, the clock every process of the machine shares, so one process's time stamp can
// be aged by another. Reading it costs a few tens of nanoseconds (no system call on Linux).
#pragma once

#include <time.h>

#include <cstdint>

namespace tarvel::base {

inline std::int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace tarvel::base
