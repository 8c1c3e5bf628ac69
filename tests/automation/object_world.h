// What automation objects need around them without the production graph: a link manager that
// never connects (with its models and records), a hub of plain members, the real notification
// service delivering through the real adapter, the simulator, the scan starts and an aperture
// controller over tables that are not there, handed over as the objects' ports.
#pragma once

#include <QObject>

#include "automation/automation_context.h"
#include "automation/client_notifier.h"
#include "automation/message_windows.h"
#include "config/sys_init_data.h"
#include "hub/notification_service.h"
#include "link/scan_starts.h"
#include "link/test_link.h"
#include "memory_hub.h"
#include "refdata/ap_data_base.h"
#include "refdata/hard_define.h"
#include "sequencers/ap_control.h"
#include "sequencers/stage_seq.h"
#include "sequencers/stage_services_port.h"
#include "sequencers/stage_up_confirm.h"
#include "services/vacuum_keywords.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

// Stage services that permit every move and start nothing.
struct TPermissiveStageServices final : sequencers::TStageServicesPort {
  bool StageMovePermitted() override { return true; }
  void StartInitStage() override {}
  bool InitStageRunning() const override { return false; }
  void ShowStageTarget(int, double) override {}
  bool ArmAndValveClear() override { return true; }
};

struct TObjectPorts {
  link::test::TTestLink link;
  config::TSysInitData initData{[](int) -> base::Result<std::string> {
    return base::Status::NotFound("no data directory in this test");
  }};
  TMessageWindows windows;
  TClientNotifier notifier{windows};
  refdata::THardDefine hardDefine;
  hub::TNotificationService notifications{link.Records().Monitor, link.Models().Hard3, hardDefine,
                                          notifier};
  TMemoryHub hub{link, initData, notifications.Clients()};
  simulator::TDummy dummy{link.Records(), link.Models(), notifications,
                          [](int) -> base::Result<int> {
                            return base::Status::NotFound("no configuration in this test");
                          }};
  link::TScanStarts scanStarts{link.Commands(), link.Models().Scan};
  refdata::TApDataBase apTables{{}, [](const std::string&) {}};
  sequencers::TApControl apControl{link.Models(), link.Records().Monitor, link.Commands(),
                                   apTables,      notifications,          initData,
                                   nullptr};
  services::TVacuumKeywords vacuumKeywords{link,
                                           [this] { return link.SysInformation().SysHardType; }};
  sequencers::THeadlessStageUpConfirm stageConfirm{nullptr};
  sequencers::TStageSeq stageSeq{{link.Models().Stage, link.Records().Stage, link.Records().Monitor,
                                  link.Commands(), notifications, nullptr, nullptr},
                                 stageConfirm};
  TPermissiveStageServices stageServices;
  TAutomationPorts ports{
      hub,           link.Models(), link.Records(), link.Commands(), link,
      notifications, dummy,         scanStarts,     apControl,       initData,
      windows,       notifier,      vacuumKeywords, stageSeq,        stageServices};
};

}  // namespace tarvel::automation
