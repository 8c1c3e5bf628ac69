// TVacMonitorRecord: the vacuum model's device-state areas, over the real monitor record.
//
// Each write is one mutex-protected transfer; one that fails is skipped (the record layer has
// said why), so the model keeps decoding. Borrows the record, which must outlive it.
#pragma once

#include "model/vac_record.h"
#include "shm/monit_data.h"

namespace tarvel::app {

class TVacMonitorRecord : public model::TVacRecord {
 public:
  explicit TVacMonitorRecord(shm::TOrvoMonitData& monitor) : monitor_(monitor) {}

  void SetState(model::TVacGroup group, int index, std::int16_t state) override;
  void SetChangeFlag(model::TVacGroup group, int index, std::int16_t flag) override;
  void SetSummary1(std::int32_t value) override { (void)monitor_.SetVacuumValue1(value); }
  void SetSummary2(std::int32_t value) override { (void)monitor_.SetVacuumValue2(value); }

 private:
  shm::TOrvoMonitData& monitor_;
};

}  // namespace tarvel::app
