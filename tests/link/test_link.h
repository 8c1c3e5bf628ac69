// A link manager with the parts it is built from, for tests that run the link on its own.
//
// The parts (unit models, a scripted command state, the shared records, the notification service
// with a delivery that reaches no client) are constructed before the link and outlive it; the
// real dispatcher follows the link, as in the production graph, and raises through the real
// service, which also takes the catalogue's own notifications.
// TScriptedState answers what a test sets; by default the blanking check is off (monitor word
// 0), which is what a link with no machine state would read. The records take the process's
// own name suffix ($TARVEL_SHM_SUFFIX, which the test mains set), or one of their own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/notification_delivery.h"
#include "hub/notification_service.h"
#include "link/command_state.h"
#include "link/dispatcher.h"
#include "link/orvo_com_ana.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "refdata/hard_define.h"
#include "shm/shared_records.h"
#include "vac_record_copy.h"

namespace tarvel::link::test {

struct TScriptedState : TCommandState {
  int magIndex = -1;
  std::int16_t monitorWord = 0;
  double axes[10] = {};
  bool flagB = false;
  std::string hardType;
  bool extraBoard = false;
  std::int32_t beamModeWord = 0;
  TScanCondition condition;
  std::vector<std::uint8_t> bulk;

  int GetMagIndex() const override { return magIndex; }
  std::int16_t GetMonitorWord() const override { return monitorWord; }
  double GetStageAxis(int axis) const override { return axis >= 0 && axis < 10 ? axes[axis] : 0.0; }
  bool SwitchFlagB() const override { return flagB; }
  std::string SysHardType() const override { return hardType; }
  bool Hard3HasExtraOutputBoard() const override { return extraBoard; }
  std::int32_t Hard3BeamModeWord() const override { return beamModeWord; }
  TScanCondition ScanCondition() const override { return condition; }
  std::span<const std::uint8_t> ScanBulkData() const override { return bulk; }
};

inline shm::RecordOptions TestRecordOptions() {
  shm::RecordOptions o;
  if (o.nameSuffix.empty()) o.nameSuffix = "_link" + std::to_string(::getpid());
  return o;
}

// No client window and no event target: notifications end at the service.
struct TNoClient final : base::TNotificationDelivery {
  std::uint32_t ClientWindow(std::uint32_t, const std::string&) const override { return 0; }
  void PostToWindow(std::uint32_t, int) override {}
  void FireEvent(int) override {}
  bool HasEventTarget() const override { return false; }
};

template <typename State>
struct TLinkPartsWith {
  testing::TVacRecordCopy partVacRecord;
  model::TUnitModels partModels{partVacRecord};
  State partState;
  shm::TSharedRecords partRecords{TestRecordOptions()};
  refdata::THardDefine partHardDefine;
  TNoClient partNoClient;
  hub::TNotificationService partNotifications{partRecords.Monitor, partModels.Hard3, partHardDefine,
                                              partNoClient};
};

// The link over its parts, with the dispatcher built after it and the command catalogue
// sending through it.
template <typename State>
class TLinkWith : public TLinkPartsWith<State>, public TOrvoComAna {
 public:
  TLinkWith() : TOrvoComAna(partDispatcher, this->partModels) {
    QObject::connect(this, &TOrvoComAna::OnDataChanged, &this->partNotifications,
                     [this](int msgid) { this->partNotifications.NotifyChange(msgid); });
  }
  TDispatcher partDispatcher{this->partModels, this->partRecords, *this, this->partNotifications};
  TOrvoCommands partCommands{*this, this->partModels.Stage, this->partState};
  TOrvoCommands& Commands() { return partCommands; }
};

class TTestLink : public TLinkWith<TScriptedState> {
 public:
  TScriptedState& State() { return partState; }
  model::TUnitModels& Models() { return partModels; }
  shm::TSharedRecords& Records() { return partRecords; }
  hub::TNotificationService& Notifications() { return partNotifications; }
};

}  // namespace tarvel::link::test
