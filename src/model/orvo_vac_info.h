// TOrvoVacInfo: the vacuum model (unit 9).
//
// Keeps three groups of 16-bit device states (1: pumps, doors, gas injectors, transfer and lift
// devices; 2: valves; 3: further devices), two summary values (the vacuum error code and the
// vacuum error word whose bit k is alarm k + 1) and two texts. Every state that changes is
// written at once to the monitor record with a per-device change flag (-1). Group 1 and 2 flags
// fall back to 0 on the first report that finds the change window run out; a group-1 change
// moves the window to at least kWindow from then, a group-2 change does not. Group-3 flags last
// one report.
//
// Group sizes from the wire are clamped to the kSlots slots of each group and to the payload; a
// report cut short stores what it holds and leaves the rest (the summaries too) unchanged.
// Times are monotonic.
//
// A report's record writes go out as one batch (one hold of the record). When the batch does not
// land (a peer held the record past the mutex wait, or there is no record), every slot and
// summary it carried is marked unpublished and written again with the next report of any item:
// a state as a change (flag -1, so peers see it move), a flag with the value it should have.
// Without that, a lost write would leave peers a steady, false valve state until that device
// moved again.
//
// Borrows the record it writes, which must outlive it. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/unit_model.h"
#include "model/vac_record.h"

namespace tarvel::model {

inline constexpr int kVacSlots = 201;
inline constexpr std::int16_t kVacNeverReported = 0x7FFF;

struct VacInformation {
  std::array<std::string, 2> texts;  // item 3 fills the second
  std::int32_t summary1 = 0;         // vacuum error code (a 16-bit word on the wire)
  std::int32_t summary2 = 0;         // vacuum error word: bit k is alarm k + 1
  std::array<std::int32_t, 2> spare{};
  std::array<std::int32_t, 3> counts{115, 72, 102};  // N1, N2, N3
  std::array<std::array<std::int16_t, kVacSlots>, 3> states{};
  bool statesChanged = false;
  bool summary1Changed = false;
  bool summary2Changed = false;

  bool operator==(const VacInformation&) const = default;
};

class TOrvoVacInfo : public TUnitModel {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstWindow{60};
  static constexpr std::chrono::seconds kWindow{5};

  explicit TOrvoVacInfo(TVacRecord& record, Clock::time_point now = Clock::now());
  TOrvoVacInfo(const TOrvoVacInfo&) = delete;
  TOrvoVacInfo& operator=(const TOrvoVacInfo&) = delete;

  // Unit-9 reports (mode 2): items 1, 3 and 5.
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  struct VacInformation VacInformation() const {
    return info_;
  }
  // Single fields without copying the record (the publication pass reads them per frame).
  std::int32_t Summary2() const { return info_.summary2; }
  // Slot `index` of a group; 0 outside 0..kVacSlots - 1.
  std::int16_t State(TVacGroup group, int index) const {
    if (index < 0 || index >= kVacSlots) return 0;
    return info_.states[static_cast<std::size_t>(group)][static_cast<std::size_t>(index)];
  }
  // Test-and-clear of the any-state-changed and the summary-2 flags.
  bool TakeStatesChanged() { return std::exchange(info_.statesChanged, false); }
  bool TakeSummary2Changed() { return std::exchange(info_.summary2Changed, false); }
  // The end of the change window (the monitor window shows the seconds left).
  Clock::time_point WindowDeadline() const { return deadline_; }
  // Slots and summaries whose last write did not land, waiting for the next report.
  int Unpublished() const;

 private:
  void ReceiveGroups12(std::span<const std::uint8_t> payload, Clock::time_point now);
  void ReceiveGroup3(std::span<const std::uint8_t> payload);
  // The batch of the report being read: Push queues a write and takes its slot's unpublished
  // mark; Commit adds what earlier reports left unpublished, applies the batch and, when it does
  // not land, marks everything it carried.
  void BeginBatch();
  void Push(TVacWrite::TKind kind, TVacGroup group, int index, std::int32_t value);
  bool StatePending(TVacGroup group, std::size_t index) const;
  void Commit();

  // Unpublished marks per slot.
  static constexpr std::uint8_t kStatePending = 1;
  static constexpr std::uint8_t kFlagPending = 2;
  static constexpr std::uint8_t kSummary1Pending = 1;
  static constexpr std::uint8_t kSummary2Pending = 2;

  TVacRecord& record_;
  struct VacInformation info_;
  Clock::time_point deadline_;
  std::array<std::array<std::uint8_t, kVacSlots>, 3> pending_{};
  std::array<std::array<std::int16_t, kVacSlots>, 3> flags_{};  // the flag each slot should show
  std::uint8_t summaryPending_ = 0;
  int pendingCount_ = 0;          // slots and summaries with a mark
  std::vector<TVacWrite> batch_;  // kept between reports for its capacity
  bool retried_ = false;          // the batch carries a state an earlier batch lost
};

}  // namespace tarvel::model
