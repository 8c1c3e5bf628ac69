// TOrvoPowerInfo: the power units' switch states (unit 18).
//
// Slots 1..100 hold the switch values; slot 0 is never written. Item 1 carries a run of
// 32-bit values stored from slot 1 on (at most 100, however long the payload); item k >= 2
// carries the one value of slot k - 1, so item k and value k - 2 of item 1 name the same
// switch. Only reports (mode 2) are read. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "model/unit_model.h"

namespace tarvel::model {

class TOrvoPowerInfo : public TUnitModel {
 public:
  static constexpr int kSlots = 101;
  static constexpr int kSwitches = kSlots - 1;

  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  // Switch i (0..99) is on when slot i + 1 is non-zero; any other i is off.
  bool IsPowerOn(int i) const;
  // The raw slot value; 0 outside 0..100.
  std::int32_t Slot(int slot) const;

 private:
  std::array<std::int32_t, kSlots> slots_{};
};

}  // namespace tarvel::model
