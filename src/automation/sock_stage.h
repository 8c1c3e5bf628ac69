// TSockStage: the SockStage automation object (interface ISockStage).
//
// Moves, jogs, stops, locks and initialises the specimen stage. Every move is guarded, in the
// order the members give: the limit check (absolute targets, and current position + offset for
// relative ones; NaN and infinities never pass; a refusal fires event 1147 and answers success),
// the move permission (the stage services; a refusal raised its alarm), the sequence wait (a
// delayed reply: while the stage sequencer is busy it steps it every 100 ms for at most 20 or
// 10 rounds, then gives up with success and nothing sent), nozzle retraction before X/Y moves
// that leave the field, and the large-move test that hands X/Y moves to the sequencer. Every
// move leaves through TStageMoves, which refuses any target outside the limits once more. In
// debug mode (and for some members while the link is down) the offline simulator's stage moves.
//
// Per object: the Z jog speeds (never below 2) and the speed ratios (always positive). Axis,
// parameter, sub-table, move-type and Z-safe-kind arguments outside their range change nothing
// and fail with E_UNEXPECTED naming the argument. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockStage : public TAutomationObject {
 public:
  static constexpr int kSequenceRoundMs = 100;
  static constexpr int kLongWaitRounds = 20;
  static constexpr int kShortWaitRounds = 10;
  static constexpr int kLastAxis = 6;

  explicit TSockStage(TAutomationContext& context);
  static const TMemberRoutes& Routes();

  std::int32_t ZSpeedFast() const { return zSpeedFast_; }
  std::int32_t ZSpeedSlow() const { return zSpeedSlow_; }
  double SpeedRatioFast() const { return ratioFast_; }
  double SpeedRatioSlow() const { return ratioSlow_; }

 private:
  using TThen = std::function<TCallResult(TSockStage&)>;

  bool Debug() const;
  bool Touched() const;
  bool Permitted();
  bool InLimits(int axis, double target) const;
  double Current(int axis) const;
  // Fires 1147; the caller answers success.
  TCallResult RefuseLimits();
  TCallResult FromMove(const base::Status& s);
  void RetractNozzles();
  // Runs `then` once the sequencer is no longer busy, or answers success after `rounds`.
  // `ownerIsCaller`: the caller holds the owner slot (StageSeqGo), so only a running
  // sequence counts as busy.
  void AfterSequence(int rounds, bool ownerIsCaller, TReply reply, TThen then);

  void InitializeAll(TReply reply);
  void Initialize(std::int32_t ax, TReply reply);
  void Go(std::int32_t ax, float adrs, bool ownerIsCaller, TReply reply);
  TCallResult GoNow(std::int32_t ax, double adrs);
  void GoOffset(std::int32_t ax, float adrs, bool ownerIsCaller, TReply reply);
  TCallResult GoOffsetNow(std::int32_t ax, double adrs);
  void GoOffsetXY(float dx, float dy, TReply reply);
  void GoXY(float x, float y, TReply reply);
  void GoFCup(TReply reply);
  void GoAll(const std::array<double, 5>& v, std::int32_t zSafe, TReply reply);
  void MoveAll(const std::array<double, 5>& v, const std::array<int, 5>& types, TReply reply);
  void Jog(std::int32_t ax, std::int32_t direc, TReply reply);
  TCallResult JogNow(std::int32_t ax, std::int32_t direc);
  TCallResult Stop(std::int32_t ax);
  TCallResult Param(std::int32_t cmd, std::int32_t ax, std::int32_t no1, std::int32_t no2,
                    std::int32_t data);
  void SeqGo(std::int32_t id, std::int32_t ax, const std::array<double, 5>& v, TReply reply);
  void SeqGoStep(std::int32_t action, std::int32_t ax, std::array<double, 5> v, int axis,
                 TReply reply);

  std::int32_t zSpeedFast_ = 500;
  std::int32_t zSpeedSlow_ = 5;
  double ratioFast_ = 1.0;
  double ratioSlow_ = 1.0;
};

}  // namespace tarvel::automation
