// The monotonic clock as the diagnostics and the link-status record use it: CLOCK_MONOTONIC in
// nanoseconds, the clock every process of the machine shares, so one process's time stamp can
// be aged by another. Reading it costs a few tens of nanoseconds (no system call on Linux).
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace tarvel::base {

inline std::int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A MonotonicNs time as a std::chrono::steady_clock time point: on Linux both count
// CLOCK_MONOTONIC from the same origin.
inline std::chrono::steady_clock::time_point SteadyAt(std::int64_t monotonicNs) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::nanoseconds(monotonicNs)));
}

}  // namespace tarvel::base
