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
#include "services/hard3_settings.h"
#include "services/vacuum_keywords.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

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
  services::TMagRefTable hard3Settings;
  TAutomationPorts ports{hub,           link.Models(), link.Records(), link.Commands(), link,
                         notifications, dummy,         scanStarts,     apControl,       initData,
                         windows,       notifier,      vacuumKeywords, hard3Settings};
};

}  // namespace tarvel::automation
