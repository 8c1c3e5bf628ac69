// TLatencyHistogram: how long a piece of work took, in fixed log-scale buckets.
//
// Bucket 0 holds durations below 1024 ns; bucket k (1..kBuckets-2) those from 2^(9+k) up to
// 2^(10+k) ns, so each bucket is twice as wide as the one before; the last bucket holds
// everything from 2^(9+kBuckets-1) ns (about 4.3 s) up. Besides the counts it keeps the number
// of samples, their sum and the largest. Fixed memory, no allocation, and adding a sample is a
// few instructions, so it can sit on the receive path. Not thread-safe (main thread only).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarvel::link {

class TLatencyHistogram {
 public:
  static constexpr std::size_t kBuckets = 24;

  void Add(std::int64_t ns) {
    const auto v = ns < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ns);
    const auto k = static_cast<std::size_t>(std::bit_width(v >> 10));
    ++counts_[k < kBuckets ? k : kBuckets - 1];
    ++count_;
    sum_ += v;
    if (v > max_) max_ = v;
  }

  // The exclusive upper bound of bucket k in ns; the last bucket has none (UINT64_MAX).
  static constexpr std::uint64_t UpperBoundNs(std::size_t k) {
    return k + 1 >= kBuckets ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{1024} << k;
  }

  const std::array<std::uint64_t, kBuckets>& Counts() const { return counts_; }
  std::uint64_t Count() const { return count_; }
  std::uint64_t SumNs() const { return sum_; }
  std::uint64_t MaxNs() const { return max_; }

 private:
  std::array<std::uint64_t, kBuckets> counts_{};
  std::uint64_t count_ = 0;
  std::uint64_t sum_ = 0;
  std::uint64_t max_ = 0;
};

}  // namespace tarvel::link
