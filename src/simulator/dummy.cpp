#include "simulator/dummy.h"

namespace tarvel::simulator {

void TDummy::SetMachineType(std::uint8_t type) {
  machineType_ = type;
  base::Result<int> index =
      readSystemType_ ? readSystemType_(type)
                      : base::Result<int>(base::Status::Unavailable("no system type reader"));
  lastRead_ = index.status();
  if (index.ok()) systemTypeIndex_ = *index;
  stage_.LoadDefaults(systemTypeIndex_);
}

}  // namespace tarvel::simulator
