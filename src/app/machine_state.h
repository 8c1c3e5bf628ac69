// TMachineState: the state the command catalogue reads, over the real records and models.
//
// The blanking check before a stage move reads the monitor record's magnification index and
// monitor word, and the axis positions from the stage model, where the controller's reports land
// (the stage record is that model's published copy, and other processes may write it); the scan
// pre-step reads the system model's hardware type, the Hard3 boards and beam-mode word, the scan
// model's condition and pattern and the optics model's switch flag B. A record access that fails
// answers so that the check errs on the safe side (monitor word -1 keeps the blanking check on; an
// unknown tilt blanks). Borrows the records and models, which must outlive it. Main thread only.
#pragma once

#include "link/command_state.h"
#include "model/unit_models.h"
#include "shm/shared_records.h"

namespace tarvel::app {

class TMachineState : public link::TCommandState {
 public:
  TMachineState(shm::TSharedRecords& records, model::TUnitModels& models)
      : records_(records), models_(models) {}

  int GetMagIndex() const override;
  std::int16_t GetMonitorWord() const override;
  double GetStageAxis(int axis) const override;
  bool SwitchFlagB() const override { return models_.OptFib.SwitchFlagB(); }
  std::string SysHardType() const override { return models_.System.SysInformation().SysHardType; }
  // The EOS board, whose outputs the scan pre-step also drives.
  bool Hard3HasExtraOutputBoard() const override {
    return models_.Hard3.IsBoardPresent(model::TOrvoHard3Info::kEos);
  }
  std::int32_t Hard3BeamModeWord() const override { return models_.Hard3.BeamModeWord(); }
  link::TScanCondition ScanCondition() const override;
  std::span<const std::uint8_t> ScanBulkData() const override { return models_.Scan.PatternData(); }

 private:
  shm::TSharedRecords& records_;
  model::TUnitModels& models_;
};

}  // namespace tarvel::app
