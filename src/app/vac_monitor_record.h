// TVacMonitorRecord: the vacuum model's device-state areas, over the real monitor record.
//
// A report's batch is written in one hold of the record, so a peer holding the record's mutex
// costs one mutex wait per report. A batch that does not land returns the record layer's Status
// (which has also logged it); the model keeps decoding and writes it again with its next
// report. Borrows the record, which must outlive it.
#pragma once

#include "model/vac_record.h"
#include "shm/monit_data.h"

namespace tarvel::app {

class TVacMonitorRecord : public model::TVacRecord {
 public:
  explicit TVacMonitorRecord(shm::TOrvoMonitData& monitor) : monitor_(monitor) {}

  base::Status Apply(std::span<const model::TVacWrite> writes) override;

 private:
  shm::TOrvoMonitData& monitor_;
};

}  // namespace tarvel::app
