// The stage's guarded moves and TStageSeq, the stage sequence controller.
//
// TStageGeometry reads what the move guards need: current positions from the stage record
// (falling back to the stage model when the record cannot be read), the magnification code of
// the monitor record clamped to the table, the tilt, the F-blank flag, the Z-safe offset and the
// Faraday-cup position (stage constants of the initial-data file). From them it answers the
// field-of-view margin and the large-move and outside-margin tests. A tilt whose cosine is at or
// below kMinCosine has no finite field: every X/Y move then counts as large.
//
// TStageMoves is the one way a stage move leaves the server: every target (absolute, or current
// position + offset for relative moves) must be a finite number within the axis limits of the
// stage model (R may run through zero); anything else is refused with OutOfRange and nothing is
// sent. Positions go out rounded to integers (offsets floored), saturated.
//
// TStageSeq turns one requested move into up to three phases (lift Z to a safe height, move the
// other axes, bring Z to its final height), owning the stage through the stage record's owner
// slot from step 1 to step 10000. It is stepped by the hub's phase-4 tick and by the objects'
// sequence wait. Beyond the plain step machine:
// - When the owner slot is taken at step 1 the sequence waits there, raising 1142 on each
//   step, sends nothing (not even the stops its plan begins with) and ends with 1141 after
//   kLastCheck steps.
// - Waiting for a phase's axes to stop is bounded like the arrival: 1141 after kLastCheck
//   steps.
// - The Z-safe height is clamped to the Z axis's upper limit as well as its lower one, and the
//   lift never lowers Z.
// - A target outside the limits at sending time ends the sequence with event 1147.
// - Step() is not re-entered; the owner slot is released on abort, on link loss, on
//   destruction; an open confirmation is withdrawn when the sequence ends.
// Borrowed: the models, records, command catalogue, notification port, confirmation port;
// all must outlive it. Main thread only; nothing waits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"

namespace tarvel::base {
class TNotificationPort;
}
namespace tarvel::link {
class TOrvoCommands;
}
namespace tarvel::model {
class TOrvoStageInfo;
}
namespace tarvel::shm {
class TOrvoMonitData;
class TOrvoStageData;
}  // namespace tarvel::shm

namespace tarvel::sequencers {

class TStageUpConfirm;

namespace stage {
inline constexpr int kX = 0;
inline constexpr int kY = 1;
inline constexpr int kZ = 2;
inline constexpr int kT = 3;
inline constexpr int kR = 4;
inline constexpr int kMotionAxes = 5;
inline constexpr int kAxes = 7;  // with the two aperture axes
inline constexpr int kMagCodes = 24;
inline constexpr double kMinCosine = 1e-6;
extern const std::array<double, kMagCodes> kFieldTable;
extern const std::array<int, kMagCodes> kJogTable;
// Any code read from the record, clamped to 0..23.
int ClampMagCode(std::int64_t code);
// Rounded or floored to a 32-bit integer, saturated; the value must be finite.
std::int32_t RoundedPosition(double v);
std::int32_t FlooredPosition(double v);
}  // namespace stage

class TStageGeometry {
 public:
  TStageGeometry(const model::TOrvoStageInfo& model, shm::TOrvoStageData& stageRecord,
                 shm::TOrvoMonitData& monitor)
      : model_(model), stageRecord_(stageRecord), monitor_(monitor) {}

  std::array<double, stage::kMotionAxes> Positions() const;
  double Position(int axis) const;
  int MagCode() const;
  bool FBlank() const;
  double ZSafeOffsetMm() const;
  std::array<double, stage::kMotionAxes> FCup() const;  // micrometres and millidegrees
  // Twice the field half-width; +infinity never (a tilt at 90 degrees gives 0, so every move
  // counts as outside).
  double Margin() const;
  // relative: |value| > margin; absolute: value outside current ± margin. X and Y only.
  bool OutsideMargin(int axis, bool relative, double value) const;
  // The same, only while the F-blank flag is on.
  bool LargeMove(int axis, bool relative, double value) const;

 private:
  const model::TOrvoStageInfo& model_;
  shm::TOrvoStageData& stageRecord_;
  shm::TOrvoMonitData& monitor_;
};

class TStageMoves {
 public:
  TStageMoves(link::TOrvoCommands& commands, const model::TOrvoStageInfo& model)
      : commands_(commands), model_(model) {}

  // Whether `target` lies within the limits of `axis` (false for NaN, infinities and axes
  // outside 0..9).
  bool WithinLimits(int axis, double target) const;
  base::Status Go(int axis, double target);
  base::Status GoOffset(int axis, double offset);
  base::Status GoXY(double x, double y);
  base::Status GoOffsetXY(double dx, double dy);

 private:
  base::Status Refused(int axis, double target) const;
  link::TOrvoCommands& commands_;
  const model::TOrvoStageInfo& model_;
};

class TStageSeq {
 public:
  static constexpr int kEnd = 10000;
  static constexpr int kLastCheck = 2000;
  static constexpr const char* kOwnerName = "OLE Server";
  static constexpr double kArrived = 10.0;

  struct TPorts {
    model::TOrvoStageInfo& stage;
    shm::TOrvoStageData& stageRecord;
    shm::TOrvoMonitData& monitor;
    link::TOrvoCommands& commands;
    base::TNotificationPort& notifications;
    std::function<void(int axis, double value)> showTarget;  // may be empty
    std::function<void(const std::string&)> log;             // may be empty
  };

  struct TPhase {
    bool relative = false;
    bool confirm = false;
    std::uint32_t mask = 0;
    std::uint32_t arrived = 0;
    std::array<double, stage::kMotionAxes> targets{-1, -1, -1, -1, -1};
    std::array<double, stage::kMotionAxes> commanded{};
  };

  TStageSeq(TPorts ports, TStageUpConfirm& confirm);
  ~TStageSeq();
  TStageSeq(const TStageSeq&) = delete;
  TStageSeq& operator=(const TStageSeq&) = delete;

  void SetConfirm(TStageUpConfirm& confirm) { confirm_ = &confirm; }
  const TStageGeometry& Geometry() const { return geometry_; }
  TStageMoves& Moves() { return moves_; }

  // True while a sequence without Z-safe runs or anyone owns the stage; true raises 1142.
  bool Busy();
  bool Running() const { return running_; }
  int StepNo() const { return step_; }
  int PhaseIndex() const { return phaseIndex_; }
  int OwnerId() const { return ownerId_; }
  int PhaseCount() const { return phaseCount_; }
  const TPhase& Phase(int i) const { return phases_.at(static_cast<std::size_t>(i)); }

  void Step();
  // Ends a running sequence through step 10000 (stop, link loss); `why` goes to the log.
  void Abort(const std::string& why);

  // The plans; each does nothing while a sequence runs.
  void StartXY(int mode, double y, double x);
  void StartFCup();
  void StartAll(int kind, double r, double t, double z, double y, double x);
  // Types per axis X..R: 0 absolute, 1 relative, 2 none. False (with event 1147) when a moving
  // axis's target is outside its limits; nothing started then.
  bool StartTypes(const std::array<int, stage::kMotionAxes>& types,
                  const std::array<double, stage::kMotionAxes>& values);

  bool ZUpConfirm() const { return zUpConfirm_; }
  void SetZUpConfirm(bool on) { zUpConfirm_ = on; }
  bool ZUpConfirmGoAll() const { return zUpConfirmGoAll_; }
  void SetZUpConfirmGoAll(bool on) { zUpConfirmGoAll_ = on; }
  double ZWarningHeight() const { return zWarningHeight_; }
  void SetZWarningHeight(double h) { zWarningHeight_ = h; }

 private:
  double ZSafeHeight(double base) const;
  // The phase-0 target: the Z-safe height, or the current Z when that is higher.
  double LiftHeight(double base, double currentZ) const;
  bool LeavingFCup(double x, double y) const;
  void Begin(std::uint32_t stopMask, bool zSafe, int phaseCount);
  void RunStep();
  void SendPhase();
  void CheckPhase();
  bool OpenConfirmOrSend();
  void Finish();
  void Log(const std::string& line) const;
  void ShowTarget(int axis, double v) const;

  TPorts ports_;
  TStageUpConfirm* confirm_;
  TStageGeometry geometry_;
  TStageMoves moves_;
  std::int32_t ownerId_ = -1;
  bool running_ = false;
  int phaseIndex_ = 0;
  int step_ = 0;
  int phaseCount_ = 0;
  std::array<TPhase, 3> phases_{};
  bool zSafe_ = false;
  std::array<bool, stage::kMotionAxes> stopFlags_{};
  bool zUpConfirm_ = false;
  bool zUpConfirmGoAll_ = false;
  double zWarningHeight_ = 10.0;
  std::uint32_t stopMask_ = 0;  // stops the plan sends once the stage is ours
  int ownerWaits_ = 0;
  int stillWaits_ = 0;  // steps spent waiting for a phase's axes to stop
  bool confirmOpen_ = false;
  bool inStep_ = false;
};

}  // namespace tarvel::sequencers
