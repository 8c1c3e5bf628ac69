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
// Borrows the record it writes, which must outlive it. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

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
  void Receive(const link::FrameIds& ids, std::span<const std::uint8_t> payload) override;
  void Receive(const link::FrameIds& ids, std::span<const std::uint8_t> payload,
               Clock::time_point now);
  void ReceiveAt(const link::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override {
    Receive(ids, payload, readAt);
  }

  struct VacInformation VacInformation() const {
    return info_;
  }
  // Test-and-clear of the any-state-changed and the summary-2 flags.
  bool TakeStatesChanged() { return std::exchange(info_.statesChanged, false); }
  bool TakeSummary2Changed() { return std::exchange(info_.summary2Changed, false); }
  // The end of the change window (the monitor window shows the seconds left).
  Clock::time_point WindowDeadline() const { return deadline_; }

 private:
  void ReceiveGroups12(std::span<const std::uint8_t> payload, Clock::time_point now);
  void ReceiveGroup3(std::span<const std::uint8_t> payload);

  TVacRecord& record_;
  struct VacInformation info_;
  Clock::time_point deadline_;
};

}  // namespace tarvel::model
