// TDummyStage: the offline simulator's stage, what the stage object moves in debug mode.
//
// Keeps a position per axis (X, Y, Z, T, R and the two aperture axes) and the offline axis
// parameters of the stage type (the same table the stage model uses offline), so that debug
// mode checks targets against limits like the real stage. A move writes the positions into the
// stage record (X and Y as reals, Z, T and R as integers) and the model's positions, then raises
// 1128. Borrowed: the records, the models and the notification port, which must outlive it.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "base/notification_port.h"
#include "model/orvo_stage_info.h"
#include "model/unit_models.h"
#include "shm/shared_records.h"

namespace tarvel::simulator {

class TDummyStage {
 public:
  static constexpr int kAxes = 7;
  enum TMove : int { kAbsolute = 0, kRelative = 1, kNone = 2 };

  TDummyStage(shm::TSharedRecords& records, model::TUnitModels& models,
              base::TNotificationPort& notifications);

  // The offline parameters of the system type's stage (types 5 and 9 have the large stage).
  void LoadDefaults(int systemTypeIndex);
  bool WithinLimits(int axis, double target) const;
  double Position(int axis) const;
  double InitialPosition(int axis) const;
  // Per axis X..R a type (TMove) and a value.
  void Move(const std::array<int, 5>& types, const std::array<double, 5>& values);
  void MoveAxis(int axis, bool relative, double value);
  // The axis goes to its initial position and is marked initialised in the model.
  void Initialize(int axis);
  // The stage record's default state: stopped, the simulator's positions, no detail words.
  void WriteDefaultState();
  std::int32_t Parameter(int axis, int i) const;
  void SetParameter(int axis, int i, std::int32_t v);
  void SetSpeedEntry(int axis, int row, int column, std::int32_t v);

 private:
  void Publish();

  shm::TSharedRecords& records_;
  model::TUnitModels& models_;
  base::TNotificationPort& notifications_;
  model::TOrvoStageInfo params_;
  std::array<double, kAxes> position_{};
  std::array<double, kAxes> initial_{};
};

}  // namespace tarvel::simulator
