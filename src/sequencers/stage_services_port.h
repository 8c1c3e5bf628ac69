// TStageServicesPort: what the stage object and the stage sequencer ask of the stage services
// (services/stage_services.h): move permission, the initialise-all sequence, the target labels
// and the vacuum condition for initialising. Main thread only.
#pragma once

#include <string>

namespace tarvel::sequencers {

class TStageServicesPort {
 public:
  // Whether the stage may move; a refusal has raised its alarm and notifications.
  virtual bool StageMovePermitted() = 0;
  // Starts the initialise-all sequence unless it runs.
  virtual void StartInitStage() = 0;
  virtual bool InitStageRunning() const = 0;
  // The target label of `axis` shows `value` (micrometres or millidegrees).
  virtual void ShowStageTarget(int axis, double value) = 0;
  // The sub valve is not on, or the load arm is back: initialising may run.
  virtual bool ArmAndValveClear() = 0;

 protected:
  ~TStageServicesPort() = default;
};

}  // namespace tarvel::sequencers
