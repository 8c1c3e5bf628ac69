// TOrvoIonVacInfo: the ion-column vacuum (unit 27): the ion-chamber vacuum value and six status
// integers (ion-gun HV power, IOS power, GIS power, ion-chamber interlock, specimen vacuum
// status, noble pump status). Mode-2 reports only; other items change nothing. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "model/unit_model.h"

namespace tarvel::model {

struct IonVacInformation {
  double vacuum = 0.0;                   // item 1
  std::array<std::int32_t, 6> values{};  // items 2, 3, 4, 5, 7, 8 in this order
  bool operator==(const IonVacInformation&) const = default;
};

class TOrvoIonVacInfo : public TUnitModel {
 public:
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;
  struct IonVacInformation IonVacInformation() const {
    return info_;
  }

 private:
  struct IonVacInformation info_;
};

}  // namespace tarvel::model
