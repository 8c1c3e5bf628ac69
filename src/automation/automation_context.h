// TAutomationContext: what every automation object reaches, borrowed for the server's life.
//
// The composition root hands the server narrow references (TAutomationPorts): the hub's own
// state (THubAccess), the unit models (read through their value records), the shared records,
// the command catalogue, the notification port, the offline simulator, the scan starts, the
// aperture controller, the configuration, the client windows and the notification delivery
// adapter, the vacuum keywords' requests, the stage sequencer and the stage services. The server
// adds what it makes itself: the synchronisation exchange and `owner`, a QObject that lives as
// long as the server, which members that wait use as the context of their timers. An object
// takes from the context only what it uses.
#pragma once

class QObject;

namespace tarvel::base {
class TNotificationPort;
class TVacuumRequests;
}  // namespace tarvel::base
namespace tarvel::config {
class TSysInitData;
}
namespace tarvel::link {
class TLinkSwitches;
class TOrvoCommands;
class TScanStarts;
}  // namespace tarvel::link
namespace tarvel::model {
struct TUnitModels;
}
namespace tarvel::sequencers {
class TApControl;
class TStageSeq;
class TStageServicesPort;
}  // namespace tarvel::sequencers
namespace tarvel::shm {
class TSharedRecords;
}
namespace tarvel::simulator {
class TDummy;
}

namespace tarvel::automation {

class THubAccess;
class TSyncExchange;
class TMessageWindows;
class TClientNotifier;

struct TAutomationPorts {
  THubAccess& hub;
  model::TUnitModels& models;
  shm::TSharedRecords& records;
  link::TOrvoCommands& commands;
  link::TLinkSwitches& linkSwitches;
  base::TNotificationPort& notifications;
  simulator::TDummy& dummy;
  link::TScanStarts& scanStarts;
  sequencers::TApControl& apControl;
  config::TSysInitData& config;
  TMessageWindows& windows;
  TClientNotifier& notifier;
  base::TVacuumRequests& vacuumRequests;
  sequencers::TStageSeq& stageSeq;
  sequencers::TStageServicesPort& stageServices;
};

// The ports, and what the server adds to them.
struct TAutomationContext : TAutomationPorts {
  TSyncExchange& sync;
  QObject& owner;

  TAutomationContext(const TAutomationPorts& p, TSyncExchange& syncExchange, QObject& owner_)
      : TAutomationPorts(p), sync(syncExchange), owner(owner_) {}
};

}  // namespace tarvel::automation
