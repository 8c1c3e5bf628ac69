#include "app/vac_monitor_record.h"

namespace tarvel::app {

void TVacMonitorRecord::SetState(model::TVacGroup group, int index, std::int16_t state) {
  switch (group) {
    case model::TVacGroup::kDevices:
      (void)monitor_.SetDeviceState(index, state);
      break;
    case model::TVacGroup::kValves:
      (void)monitor_.SetValveState(index, state);
      break;
    case model::TVacGroup::kDevices3:
      (void)monitor_.SetDeviceState3(index, state);
      break;
  }
}

void TVacMonitorRecord::SetChangeFlag(model::TVacGroup group, int index, std::int16_t flag) {
  switch (group) {
    case model::TVacGroup::kDevices:
      (void)monitor_.SetDeviceChanged(index, flag);
      break;
    case model::TVacGroup::kValves:
      (void)monitor_.SetValveChanged(index, flag);
      break;
    case model::TVacGroup::kDevices3:
      (void)monitor_.SetDevice3Changed(index, flag);
      break;
  }
}

}  // namespace tarvel::app
