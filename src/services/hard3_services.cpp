#include "services/hard3_services.h"

#include "hub/socket_hub.h"
#include "link/orvo_commands.h"
#include "model/orvo_hard3_info.h"

namespace tarvel::services {

THard3Services::THard3Services(hub::TSocketHub& hub, model::TOrvoHard3Info& hard3,
                               link::TOrvoCommands& commands)
    : hard3_(hard3), commands_(commands) {
  connect(&hub, &hub::TSocketHub::Phase4Step, this, [this] { Phase4Step(); });
}

void THard3Services::Phase4Step() {
  bool appeared = false;
  for (int b = 0; b < model::TOrvoHard3Info::kBoards; ++b) appeared |= hard3_.TakeBoardChanged(b);
  if (appeared) (void)commands_.CmdHard3StatusRequest();
}

}  // namespace tarvel::services
