// THard3Services: the Hard3 page's connection steps, headless.
//
// On every phase-4 step it takes the board-changed flag of each of the 16 Hard3 boards (all of
// them, so every raised flag is cleared) and asks the controller for the Hard3 status once when
// any board has become present since the last step. It owns the Hard3 page's settings (the
// magnification reference grid and the wobbler address) that the automation object shares. The
// constant-data steps and the DAC loop check join here when the Hard3 page is built.
//
// Borrowed: the hub, the Hard3 model and the command catalogue; all must outlive the service.
// Main thread only.
#pragma once

#include <QObject>

#include "services/hard3_settings.h"

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::model {
class TOrvoHard3Info;
}
namespace tarvel::link {
class TOrvoCommands;
}

namespace tarvel::services {

class THard3Services : public QObject {
  Q_OBJECT

 public:
  THard3Services(hub::TSocketHub& hub, model::TOrvoHard3Info& hard3, link::TOrvoCommands& commands);

  TMagRefTable& Settings() { return settings_; }

 private:
  void Phase4Step();

  model::TOrvoHard3Info& hard3_;
  link::TOrvoCommands& commands_;
  TMagRefTable settings_;
};

}  // namespace tarvel::services
