// TDummy: the offline simulator, as far as the system object needs it.
//
// In debug mode (and for some getters while the link is down) the automation objects answer
// from here instead of the controller's models. One instance, owned by the composition root,
// which keeps its machine type in step with the hub's; the objects reach it through their
// context. It is built over the shared records, the unit models and the notification port,
// which the other units' simulated state (joining as their objects are built) writes and
// announces through; they must outlive it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/notification_port.h"
#include "base/status.h"
#include "model/unit_models.h"
#include "shm/shared_records.h"
#include "simulator/dummy_hard3.h"

namespace tarvel::simulator {

class TDummy {
 public:
  // The system-type index of a machine line's FIBSystem.INI.
  using SystemTypeReader = std::function<base::Result<int>(int machineType)>;

  TDummy(shm::TSharedRecords& records, model::TUnitModels& models,
         base::TNotificationPort& notifications, SystemTypeReader readSystemType)
      : records_(records),
        models_(models),
        notifications_(notifications),
        readSystemType_(std::move(readSystemType)) {}
  TDummy(const TDummy&) = delete;
  TDummy& operator=(const TDummy&) = delete;

  shm::TSharedRecords& Records() { return records_; }
  model::TUnitModels& Models() { return models_; }
  base::TNotificationPort& Notifications() { return notifications_; }
  TDummyHard3& Hard3() { return hard3_; }

  bool SocketStatus() const { return socketStatus_; }
  void SetSocketStatus(bool on) { socketStatus_ = on; }
  const std::string& SysName() const { return sysName_; }
  const std::string& SysVersion() const { return sysVersion_; }
  const std::string& SysHardType() const { return sysHardType_; }
  std::int32_t SysVacGaugeType() const { return 1; }
  std::int32_t SysApertureType() const { return 4; }
  std::uint8_t MachineType() const { return machineType_; }
  // Stores the type and reads that machine's system type; a file that cannot be read keeps the
  // index it had, and the reason stays in LastReadStatus().
  void SetMachineType(std::uint8_t type);
  int SystemTypeIndex() const { return systemTypeIndex_; }
  const base::Status& LastReadStatus() const { return lastRead_; }

 private:
  bool socketStatus_ = false;
  std::string sysName_ = "ORVO410";
  std::string sysVersion_ = "V4.00A";
  std::string sysHardType_ = "HARD3";
  shm::TSharedRecords& records_;
  model::TUnitModels& models_;
  base::TNotificationPort& notifications_;
  std::uint8_t machineType_ = 1;
  int systemTypeIndex_ = 0;
  SystemTypeReader readSystemType_;
  base::Status lastRead_;
  TDummyHard3 hard3_{records_, notifications_};
};

}  // namespace tarvel::simulator
