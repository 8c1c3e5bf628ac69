/*
 * Keeps only the records the server received and hands them out from tick, paced by nextTick
 * relative to the first tick's time.
 */
#include "controller_sim/replay_unit.h"

namespace tarvel::controller_sim {

ReplayUnit::ReplayUnit(std::vector<link::TCaptureRecord> records, bool fast) : fast_(fast) {
  for (link::TCaptureRecord& r : records) {
    if (r.direction == link::TCaptureRecord::Direction::kReceived) frames_.push_back(std::move(r));
  }
}

std::optional<SimUnit::Clock::time_point> ReplayUnit::nextTick() const {
  if (next_ >= frames_.size()) return std::nullopt;
  // Before the first tick the epoch is returned, so that tick comes at once. In fast mode every
  // frame is due at start_.
  if (!start_ || fast_) return start_.value_or(Clock::time_point{});
  // Offsets count from the first kept frame: frames captured 300 ms apart leave 300 ms apart.
  const auto offset = frames_[next_].at - frames_.front().at;
  return *start_ + std::chrono::duration_cast<Clock::duration>(offset);
}

void ReplayUnit::tick(Clock::time_point now, std::vector<OutFrame>& out) {
  if (!start_) start_ = now;
  std::size_t batch = 0;
  while (next_ < frames_.size()) {
    const std::optional<Clock::time_point> due = nextTick();
    if (!due || *due > now || (fast_ && batch == kFastBatch)) break;
    const link::TCaptureRecord& r = frames_[next_++];
    const auto payload = r.Payload();
    out.push_back({r.ids, {payload.begin(), payload.end()}});
    ++batch;
  }
  // Cleared after the call, so onDone runs only once.
  if (next_ == frames_.size() && onDone) {
    onDone(frames_.size());
    onDone = nullptr;
  }
}

}  // namespace tarvel::controller_sim
