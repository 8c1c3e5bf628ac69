// TOrvoGISInfo: the gas injection system's report (unit 26).
//
// Item 1: 32 integers; items 2..33: one integer each (integer item - 2); items 34..40: one real
// each (real item - 34). Every other item is ignored. Item 1 is read in any mode, the others
// only as reports (mode 2); a field cut short keeps its value. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "model/unit_model.h"

namespace tarvel::model {

struct GISInformation {
  std::array<std::int32_t, 32> integers{};
  std::array<double, 7> reals{};
  bool operator==(const GISInformation&) const = default;
};

class TOrvoGISInfo : public TUnitModel {
 public:
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;
  GISInformation Information() const { return info_; }

 private:
  GISInformation info_;
};

}  // namespace tarvel::model
