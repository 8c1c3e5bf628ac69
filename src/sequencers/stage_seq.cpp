/*
 * Guards and sequences stage moves. TStageGeometry reads positions, the magnification code and
 * stage constants to decide whether an X/Y move leaves the field of view. TStageMoves checks every
 * target against the model's limits before it sends a command. TStageSeq plans a move as up to
 * three phases: lift Z, move the other axes, set Z. It then drives them one step per call, holding
 * the stage-owner slot from step 1 until Finish releases it. The Start methods fill phases_ and
 * call Begin. Step, called repeatedly, advances step_ through owner acquisition, waiting for axes
 * to stop, an optional Z-up confirmation, sending and arrival checks.
 */
#include "sequencers/stage_seq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/notification_ids.h"
#include "base/notification_port.h"
#include "link/orvo_commands.h"
#include "model/orvo_stage_info.h"
#include "sequencers/stage_up_confirm.h"
#include "shm/monit_data.h"
#include "shm/stage_data.h"

namespace tarvel::sequencers {

namespace stage {

// One entry per magnification code. Margin halves an entry and scales it by 10/8, so code 0 gives
// a half-width of 1500.
const std::array<double, kMagCodes> kFieldTable = {2400, 1500, 1200, 800, 600, 400, 240, 150,
                                                   120,  80,   60,   40,  24,  15,  12,  8,
                                                   6,    4,    2.4,  1.5, 1.2, 0.8, 0.6, 0.4};
const std::array<int, kMagCodes> kJogTable = {4000, 2500, 2000, 1333, 1000, 667, 400, 250,
                                              200,  133,  100,  67,   40,   25,  20,  13,
                                              10,   7,    4,    3,    2,    1,   1,   1};

// Any out-of-range code maps to the nearest end, so -3 gives 0 and 99 gives 23.
int ClampMagCode(std::int64_t code) {
  return static_cast<int>(std::clamp<std::int64_t>(code, 0, kMagCodes - 1));
}

namespace {
std::int32_t Saturated(double v) {
  // A NaN or infinity has no integer form and becomes 0; finite values beyond the int32 range are
  // clamped, so 3e9 gives 2147483647.
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
}  // namespace

std::int32_t RoundedPosition(double v) {
  return Saturated(std::round(v));
}
std::int32_t FlooredPosition(double v) {
  return Saturated(std::floor(v));
}

}  // namespace stage

using namespace stage;

namespace {
// Stage constants of the initial-data file, as the monitor record holds them.
constexpr int kConstZSafeOffset = 2;
constexpr int kConstFCupX = 17;
constexpr int kConstFBlank = 22;
constexpr double kLeaveFCup = 10000.0;
constexpr std::int32_t kErrorBits = 0x3;  // status word 2
constexpr int kLowerLimit = 4;
constexpr int kUpperLimit = 5;

std::uint32_t Bit(int axis) {
  return 1u << static_cast<unsigned>(axis);
}

// Brings an R difference into [-turn/2, turn/2), so a difference of turn-5 counts as -5 and a
// rotation just short of a full turn counts as arrived.
double RWrapped(double d) {
  const double turn = model::TOrvoStageInfo::kFullTurn;
  while (d >= turn / 2) d -= turn;
  while (d < -turn / 2) d += turn;
  return d;
}
}  // namespace

// ---- geometry

std::array<double, kMotionAxes> TStageGeometry::Positions() const {
  std::array<double, kMotionAxes> p{};
  // Prefers the live stage record; when it cannot be read, each axis falls back to the model's
  // cached position.
  const base::Result<shm::StagePosition> r = stageRecord_.GetStagePosition();
  if (r.ok()) {
    p = {r->x, r->y, r->z, r->t, r->r};
  } else {
    for (int a = 0; a < kMotionAxes; ++a) p[static_cast<std::size_t>(a)] = model_.Axis(a).position;
  }
  return p;
}

double TStageGeometry::Position(int axis) const {
  // Axes outside X..R are not in the record's position set, so they are read from the model
  // directly.
  if (axis < 0 || axis >= kMotionAxes) return model_.Axis(axis).position;
  return Positions()[static_cast<std::size_t>(axis)];
}

int TStageGeometry::MagCode() const {
  const base::Result<std::int32_t> code = monitor_.GetMagIndex();
  // An unreadable index counts as code 0.
  return ClampMagCode(code.ok() ? *code : 0);
}

bool TStageGeometry::FBlank() const {
  const base::Result<double> v = monitor_.GetStageConstant(kConstFBlank);
  // The constant is a double, so any value above 0.5 counts as the flag being on.
  return v.ok() && *v > 0.5;
}

double TStageGeometry::ZSafeOffsetMm() const {
  const base::Result<double> v = monitor_.GetStageConstant(kConstZSafeOffset);
  // An unreadable or non-finite offset counts as no offset, so ZSafeHeight falls back to its base.
  return v.ok() && std::isfinite(*v) ? *v : 0.0;
}

std::array<double, kMotionAxes> TStageGeometry::FCup() const {
  std::array<double, kMotionAxes> f{};
  for (int i = 0; i < kMotionAxes; ++i) {
    const base::Result<double> v = monitor_.GetStageConstant(kConstFCupX + i);
    // Constants are scaled by 1000 and rounded; an unreadable or non-finite one gives 0 for that
    // axis.
    f[static_cast<std::size_t>(i)] = v.ok() && std::isfinite(*v) ? std::round(*v * 1000.0) : 0.0;
  }
  return f;
}

double TStageGeometry::Margin() const {
  // Worked example: code 0 with tilt 0 gives h = 1500 and a margin of 3000. With tilt 60000 the
  // cosine is 0.5, so h = (1500+20)/0.5 = 3040 and the margin is 6080.
  double h = kFieldTable[static_cast<std::size_t>(MagCode())] / 2.0 * 10.0 / 8.0;
  const double tilt = Position(kT);
  if (!std::isfinite(tilt)) return 0.0;  // unknown tilt: every X/Y move is large
  if (tilt > 0) {
    const double c = std::cos(tilt / 1000.0 * std::numbers::pi / 180.0);
    // No finite field at or beyond 90 degrees: no margin, so every move is large.
    if (c <= kMinCosine) return 0.0;
    h = (h + 20.0) / c;
  }
  return 2.0 * h;
}

bool TStageGeometry::OutsideMargin(int axis, bool relative, double value) const {
  if (axis != kX && axis != kY) return false;
  const double m = Margin();
  if (!std::isfinite(value)) return true;
  // A relative value is the distance itself. For example, with a margin of 3000, an offset of
  // -3500 is outside.
  if (relative) return std::fabs(value) > m;
  const double cur = Position(axis);
  // An absolute target is compared with the current position. With the stage at 10000 and margin
  // 3000, only targets in 7000..13000 stay inside.
  return value < cur - m || value > cur + m;
}

bool TStageGeometry::LargeMove(int axis, bool relative, double value) const {
  return FBlank() && OutsideMargin(axis, relative, value);
}

// ---- guarded moves

bool TStageMoves::WithinLimits(int axis, double target) const {
  // Non-finite targets are rejected here so the model's limit check only sees real numbers.
  if (axis < 0 || axis >= model::TOrvoStageInfo::kAxes || !std::isfinite(target)) return false;
  return model_.CheckLimit(axis, target);
}

base::Status TStageMoves::Refused(int axis, double target) const {
  const model::AxisInformation a = model_.Axis(axis);
  return base::Status::OutOfRange("stage axis " + std::to_string(axis) + " target " +
                                  std::to_string(target) + " is outside its limits " +
                                  std::to_string(a.parameters[kLowerLimit]) + ".." +
                                  std::to_string(a.parameters[kUpperLimit]));
}

base::Status TStageMoves::Go(int axis, double target) {
  if (!WithinLimits(axis, target)) return Refused(axis, target);
  // The target was checked as a double; the command carries it rounded, for example 1234.6 becomes
  // 1235.
  return commands_.CmdStageGo(axis, static_cast<float>(RoundedPosition(target)));
}

base::Status TStageMoves::GoOffset(int axis, double offset) {
  if (!std::isfinite(offset)) return Refused(axis, offset);
  // The offset is floored before the limit check, so the checked target is the one that will be
  // sent. An offset of -2.5 becomes -3.
  const std::int32_t step = FlooredPosition(offset);
  const double target = model_.Axis(axis).position + static_cast<double>(step);
  if (!WithinLimits(axis, target)) return Refused(axis, target);
  return commands_.CmdStageGoOffset(axis, static_cast<float>(step));
}

base::Status TStageMoves::GoXY(double x, double y) {
  // X is checked before Y, so when both are out of range the refusal names X, and no command goes
  // out for either.
  if (!WithinLimits(kX, x)) return Refused(kX, x);
  if (!WithinLimits(kY, y)) return Refused(kY, y);
  return commands_.CmdStageGoXY(static_cast<float>(RoundedPosition(x)),
                                static_cast<float>(RoundedPosition(y)));
}

base::Status TStageMoves::GoOffsetXY(double dx, double dy) {
  if (!std::isfinite(dx)) return Refused(kX, dx);
  if (!std::isfinite(dy)) return Refused(kY, dy);
  const std::int32_t sx = FlooredPosition(dx);
  const std::int32_t sy = FlooredPosition(dy);
  const double tx = model_.Axis(kX).position + static_cast<double>(sx);
  const double ty = model_.Axis(kY).position + static_cast<double>(sy);
  if (!WithinLimits(kX, tx)) return Refused(kX, tx);
  if (!WithinLimits(kY, ty)) return Refused(kY, ty);
  return commands_.CmdStageGoOffsetXY(static_cast<float>(sx), static_cast<float>(sy));
}

// ---- the sequencer

void THeadlessStageUpConfirm::Ask(double zTarget, double currentZ) {
  if (log_) {
    log_("Stage sequence: Z up to " + std::to_string(zTarget / 1000.0) + " mm (from " +
         std::to_string(currentZ / 1000.0) +
         " mm) needs the operator's confirmation, and no window can ask: refused");
  }
}

// geometry_ and moves_ hold references into ports_, which is declared before them, so they bind to
// the moved-in copy rather than the argument.
TStageSeq::TStageSeq(TPorts ports, TStageUpConfirm& confirm)
    : ports_(std::move(ports)),
      confirm_(&confirm),
      geometry_(ports_.stage, ports_.stageRecord, ports_.monitor),
      moves_(ports_.commands, ports_.stage) {}

TStageSeq::~TStageSeq() {
  // A sequence still running at destruction is finished so the owner slot is released and any open
  // question is withdrawn.
  if (running_) {
    step_ = kEnd;
    Finish();
  }
}

void TStageSeq::Log(const std::string& line) const {
  if (ports_.log) ports_.log("Stage sequence: " + line);
}

void TStageSeq::ShowTarget(int axis, double v) const {
  if (ports_.showTarget) ports_.showTarget(axis, v);
}

bool TStageSeq::Busy() {
  const base::Result<std::int32_t> owner = ports_.stageRecord.GetStageOwnerID();
  // Any positive owner ID counts, including this sequence's own. A running Z-safe sequence alone
  // does not make it busy.
  const bool busy = (running_ && !zSafe_) || (owner.ok() && *owner > 0);
  if (busy) ports_.notifications.NotifyChange(base::kNotifyStageSeqError);
  return busy;
}

double TStageSeq::ZSafeHeight(double base) const {
  const model::AxisInformation z = ports_.stage.Axis(kZ);
  // The offset is in millimetres and the base in micrometres. For example, an offset of 2 with
  // base 1500 gives 3500.
  double h = geometry_.ZSafeOffsetMm() * 1000.0 + base;
  if (!std::isfinite(h)) h = base;
  // Raised to the Z lower limit and to at least 0 before the upper-limit cap.
  h = std::max(h, static_cast<double>(z.parameters[kLowerLimit]));
  if (h < 0) h = 0;
  // Never above the axis's travel: a lift past the upper limit would be refused at sending
  // time at best, and would drive the specimen into the column at worst.
  return std::min(h, static_cast<double>(z.parameters[kUpperLimit]));
}

double TStageSeq::LiftHeight(double base, double currentZ) const {
  const double h = ZSafeHeight(base);
  // The lift never lowers Z: X/Y must not travel with the specimen nearer the column than it
  // already was.
  const double upper = ports_.stage.Axis(kZ).parameters[kUpperLimit];
  // A current Z above the safe height is kept only while it lies within the upper limit; otherwise
  // the clamped safe height wins.
  return h < currentZ && currentZ <= upper ? currentZ : h;
}

bool TStageSeq::LeavingFCup(double x, double y) const {
  const auto fc = geometry_.FCup();
  const auto cur = geometry_.Positions();
  // The stage counts as at the cup when both X and Y are within 10000 of the cup position.
  const bool atCup =
      std::fabs(cur[kX] - fc[kX]) < kLeaveFCup && std::fabs(cur[kY] - fc[kY]) < kLeaveFCup;
  // Leaving means either target axis ends 10000 or more away. The plans then drop phase 2, so Z is
  // not brought back down after leaving the cup.
  return atCup && (std::fabs(x - fc[kX]) >= kLeaveFCup || std::fabs(y - fc[kY]) >= kLeaveFCup);
}

// All per-run counters are reset here so a new plan does not inherit a previous run's waits. Step
// runs at once, so owner acquisition begins within the Start call.
void TStageSeq::Begin(std::uint32_t stopMask, bool zSafe, int phaseCount) {
  stopMask_ = stopMask;
  running_ = true;
  zSafe_ = zSafe;
  phaseIndex_ = 0;
  phaseCount_ = phaseCount;
  ownerWaits_ = 0;
  stillWaits_ = 0;
  step_ = 1;
  Step();
}

void TStageSeq::StartXY(int mode, double y, double x) {
  // A plan started while one runs is ignored, so phases_ of the running sequence are never
  // overwritten.
  if (running_) return;
  const auto cur = geometry_.Positions();
  phases_ = {};
  phases_[0].mask = Bit(kZ);
  // Phase 0 lifts from the current Z, and phase 2 returns Z to where it was before the move.
  phases_[0].targets[kZ] = LiftHeight(cur[kZ], cur[kZ]);
  phases_[1].mask = Bit(kX) | Bit(kY);
  // Mode 1 makes the X/Y targets offsets; phase 1 is then sent through the offset commands.
  phases_[1].relative = mode == 1;
  phases_[1].targets[kX] = x;
  phases_[1].targets[kY] = y;
  phases_[2].mask = Bit(kZ);
  phases_[2].targets[kZ] = cur[kZ];
  phases_[2].confirm = zUpConfirm_;
  Begin(Bit(kX) | Bit(kY) | Bit(kZ), true, LeavingFCup(x, y) ? 2 : 3);
}

void TStageSeq::StartFCup() {
  if (running_) return;
  const auto cur = geometry_.Positions();
  const auto fc = geometry_.FCup();
  phases_ = {};
  phases_[0].mask = Bit(kZ);
  phases_[0].targets[kZ] = LiftHeight(std::min(cur[kZ], fc[kZ]), cur[kZ]);
  phases_[1].mask = Bit(kX) | Bit(kY) | Bit(kT);
  phases_[1].targets[kX] = fc[kX];
  phases_[1].targets[kY] = fc[kY];
  phases_[1].targets[kT] = fc[kT];
  phases_[2].mask = Bit(kZ);
  phases_[2].targets[kZ] = fc[kZ];
  Begin(Bit(kX) | Bit(kY) | Bit(kZ), true, 3);
}

void TStageSeq::StartAll(int kind, double r, double t, double z, double y, double x) {
  if (running_) return;
  const auto cur = geometry_.Positions();
  const bool fBlank = geometry_.FBlank();
  // Kind 1 always lifts Z; kinds 2 and 4 lift only with the F-blank flag on.
  bool zSafe = kind == 1 || ((kind == 2 || kind == 4) && fBlank);
  const bool confirm = (kind == 3 || kind == 4) && zUpConfirmGoAll_;
  // The lift is dropped when R changes by less than 5 and neither X nor Y leaves the field, so a
  // small move goes out as one phase with all five axes.
  if (zSafe && std::fabs(cur[kR] - r) < 5 && !geometry_.LargeMove(kX, false, x) &&
      !geometry_.LargeMove(kY, false, y)) {
    zSafe = false;
  }
  phases_ = {};
  const std::array<double, kMotionAxes> targets = {x, y, z, t, r};
  if (!zSafe) {
    phases_[0].mask = 0x1F;
    phases_[0].targets = targets;
    Begin(0x1F, false, 1);
    return;
  }
  phases_[0].mask = Bit(kZ);
  // Lifting from the lower of current and final Z makes the safe height cover both ends of the
  // move.
  phases_[0].targets[kZ] = LiftHeight(std::min(cur[kZ], z), cur[kZ]);
  phases_[1].mask = Bit(kX) | Bit(kY) | Bit(kT) | Bit(kR);
  phases_[1].targets = targets;
  // Z is outside phase 1's mask, so this target is never sent.
  phases_[1].targets[kZ] = -1;
  phases_[2].mask = Bit(kZ);
  phases_[2].targets[kZ] = z;
  phases_[2].confirm = confirm;
  Begin(0x1F, true, 3);
}

bool TStageSeq::StartTypes(const std::array<int, kMotionAxes>& types,
                           const std::array<double, kMotionAxes>& values) {
  if (running_) return true;
  const auto cur = geometry_.Positions();
  std::array<double, kMotionAxes> abs{};
  std::uint32_t moving = 0;
  for (int a = 0; a < kMotionAxes; ++a) {
    const auto i = static_cast<std::size_t>(a);
    // Type 2 leaves the axis out of the move, holds its current position, and clears its pending
    // entry in the model.
    if (types[i] == 2) {
      abs[i] = cur[i];
      ports_.stage.ClearPending(a);
      continue;
    }
    abs[i] = types[i] == 1 ? cur[i] + values[i] : values[i];
    moving |= Bit(a);
    // The first out-of-range axis stops the loop. No plan is started and the caller gets false.
    if (!moves_.WithinLimits(a, abs[i])) {
      Log("move refused, axis " + std::to_string(a) + " target " + std::to_string(abs[i]) +
          " is outside its limits");
      ports_.notifications.FireEvent(base::kNotifyStageMove);
      return false;
    }
  }
  bool zSafe = geometry_.FBlank();
  // Moving R keeps the F-blank decision. Otherwise the lift is needed only when an X/Y target
  // leaves the field; a non-moving axis holds its current position and never counts as large.
  if ((moving & Bit(kR)) == 0) {
    const bool xyMoves = (moving & (Bit(kX) | Bit(kY))) != 0;
    if (!xyMoves ||
        (!geometry_.LargeMove(kX, false, abs[kX]) && !geometry_.LargeMove(kY, false, abs[kY]))) {
      zSafe = false;
    }
  }
  phases_ = {};
  if (!zSafe) {
    phases_[0].mask = moving;
    phases_[0].targets = abs;
    Begin(moving, false, 1);
    return true;
  }
  phases_[0].mask = Bit(kZ);
  phases_[0].targets[kZ] = LiftHeight(std::min(cur[kZ], abs[kZ]), cur[kZ]);
  // Z is kept out of phase 1 even when requested, because phases 0 and 2 handle it.
  phases_[1].mask = moving & (Bit(kX) | Bit(kY) | Bit(kT) | Bit(kR));
  phases_[1].targets = abs;
  phases_[2].mask = Bit(kZ);
  phases_[2].targets[kZ] = abs[kZ];
  phases_[2].confirm = zUpConfirm_;
  Begin(moving, true, LeavingFCup(abs[kX], abs[kY]) ? 2 : 3);
  return true;
}

void TStageSeq::Step() {
  // inStep_ blocks re-entry from callbacks run inside a step. Abort during a step then only marks
  // kEnd and leaves Finish to the running loop.
  if (!running_ || inStep_) return;
  inStep_ = true;
  RunStep();
  inStep_ = false;
}

void TStageSeq::Abort(const std::string& why) {
  if (!running_) return;
  Log("ended: " + why);
  step_ = kEnd;
  // Inside a step, the loop reaches kEnd and calls Finish itself.
  if (!inStep_) Finish();
}

void TStageSeq::RunStep() {
  // Up to 32 transitions run per call, so one tick can go from owner acquisition through sending.
  // Each wait state returns early and resumes on the next call.
  for (int guard = 0; guard < 32 && running_; ++guard) {
    if (step_ == 1) {
      const base::Result<std::int32_t> id = ports_.stageRecord.AcquireStageOwner(kOwnerName);
      // A negative ID means another program holds the slot. A failed read goes ahead with owner
      // -1, which Finish never releases.
      if (id.ok() && *id < 0) {
        // Someone else owns the stage: wait here, moving nothing, until the time-out.
        ports_.notifications.NotifyChange(base::kNotifyStageSeqError);
        // kLastCheck-4 gives the same 1996-step bound as the arrival checks from step 5 to
        // kLastCheck.
        if (++ownerWaits_ >= kLastCheck - 4) {
          Log("the stage stays owned by another program; nothing was moved");
          ports_.notifications.NotifyChange(base::kNotifyStageSeqTimeOut);
          step_ = kEnd;
          continue;
        }
        return;
      }
      ownerId_ = id.ok() ? *id : -1;
      for (int a = 0; a < kMotionAxes; ++a) {
        // Stops go out only once the slot is ours, and only for the axes in the plan's stop mask.
        if (stopMask_ & Bit(a)) (void)ports_.commands.CmdStageStop(a);
      }
      phaseIndex_ = 0;
      step_ = 2;
      continue;
    }
    if (step_ == 2) {
      const TPhase& p = phases_[static_cast<std::size_t>(phaseIndex_)];
      bool moving = false;
      for (int a = 0; a < kMotionAxes; ++a) {
        moving =
            moving || ((p.mask & Bit(a)) && (ports_.stage.Axis(a).status & model::kAxisMoving));
      }
      if (moving) {
        // An axis that never stops would hold the owner slot for ever: give up like a move
        // that never arrives.
        if (++stillWaits_ >= kLastCheck - 4) {
          Log("time-out: an axis of the next phase never stopped");
          ports_.notifications.NotifyChange(base::kNotifyStageSeqTimeOut);
          step_ = kEnd;
          continue;
        }
        return;
      }
      stillWaits_ = 0;
      if (!OpenConfirmOrSend()) return;
      continue;
    }
    if (step_ == 3) {
      // Polled on each step; kNone leaves the sequence at step 3 until an answer arrives.
      switch (confirm_->Answer()) {
        case TStageUpConfirm::TAnswer::kNone:
          return;
        case TStageUpConfirm::TAnswer::kOk:
          confirmOpen_ = false;
          step_ = 4;
          continue;
        case TStageUpConfirm::TAnswer::kCancel:
          confirmOpen_ = false;
          Log("Z up not confirmed; the sequence ends without moving Z");
          step_ = kEnd;
          continue;
      }
    }
    if (step_ == 4) {
      SendPhase();
      // SendPhase sets kEnd on a refused target; otherwise checking starts at step 5.
      if (step_ == 4) step_ = 5;
      if (step_ == kEnd) continue;
      return;
    }
    if (step_ >= 5 && step_ <= kLastCheck) {
      const int before = step_;
      const int phaseBefore = phaseIndex_;
      CheckPhase();
      // CheckPhase advances step_ by one only while axes are still travelling, so that case waits
      // for the next tick. A phase change (step 2) or kEnd continues at once.
      if (step_ == before + 1 && phaseIndex_ == phaseBefore) return;  // still moving
      continue;
    }
    if (step_ >= kEnd) {
      Finish();
      return;
    }
    return;
  }
}

bool TStageSeq::OpenConfirmOrSend() {
  const TPhase& p = phases_[static_cast<std::size_t>(phaseIndex_)];
  if (!p.confirm) {
    step_ = 4;
    return true;
  }
  const double t = p.targets[kZ];
  const double cur = geometry_.Position(kZ);
  // Only a rise of at least 1 micrometre asks. For example, target 5000 from 4999.5 gives 0.0005
  // mm and is sent without a question.
  if ((t - cur) / 1000.0 < 0.001) {
    step_ = 4;
    return true;
  }
  confirm_->Ask(t, cur);
  confirmOpen_ = true;
  step_ = 3;
  return true;
}

void TStageSeq::SendPhase() {
  TPhase& p = phases_[static_cast<std::size_t>(phaseIndex_)];
  const auto cur = geometry_.Positions();
  // Every target of the phase is checked before anything of it goes out.
  std::array<double, kMotionAxes> abs{};
  for (int a = 0; a < kMotionAxes; ++a) {
    const auto i = static_cast<std::size_t>(a);
    if (!(p.mask & Bit(a))) continue;
    // Relative targets are floored here as GoOffset does, so this check matches the one the send
    // repeats.
    abs[i] = p.relative ? ports_.stage.Axis(a).position + std::floor(p.targets[i]) : p.targets[i];
    if (!moves_.WithinLimits(a, abs[i])) {
      Log("phase " + std::to_string(phaseIndex_) + " refused: axis " + std::to_string(a) +
          " target " + std::to_string(abs[i]) + " is outside its limits");
      ports_.notifications.FireEvent(base::kNotifyStageMove);
      step_ = kEnd;
      return;
    }
  }
  // Arrival bits and move-done flags are cleared per phase because CheckPhase accumulates them
  // across checks.
  p.arrived = 0;
  stopFlags_ = {};
  std::uint32_t left = p.mask;
  const std::uint32_t xy = Bit(kX) | Bit(kY);
  // X and Y go out as one combined command when both are in the phase. A refused send is only
  // logged, and the phase still waits for arrival.
  if ((p.mask & xy) == xy) {
    base::Status s = p.relative ? moves_.GoOffsetXY(p.targets[kX], p.targets[kY])
                                : moves_.GoXY(p.targets[kX], p.targets[kY]);
    if (!s.ok()) Log("X/Y move not sent: " + s.message());
    for (int a : {kX, kY}) {
      const auto i = static_cast<std::size_t>(a);
      // commanded is what CheckPhase compares with the measured position, so it uses the same
      // floored offset as the sent command.
      p.commanded[i] = p.relative ? cur[i] + std::floor(p.targets[i]) : p.targets[i];
      ShowTarget(a, p.commanded[i]);
    }
    left &= ~xy;
  }
  for (int a = 0; a < kMotionAxes; ++a) {
    const auto i = static_cast<std::size_t>(a);
    if (!(left & Bit(a))) continue;
    base::Status s = p.relative ? moves_.GoOffset(a, p.targets[i]) : moves_.Go(a, p.targets[i]);
    if (!s.ok()) Log("axis " + std::to_string(a) + " move not sent: " + s.message());
    p.commanded[i] = p.relative ? cur[i] + std::floor(p.targets[i]) : p.targets[i];
    ShowTarget(a, p.commanded[i]);
  }
}

void TStageSeq::CheckPhase() {
  TPhase& p = phases_[static_cast<std::size_t>(phaseIndex_)];
  const auto cur = geometry_.Positions();
  for (int a = 0; a < kMotionAxes; ++a) {
    const auto i = static_cast<std::size_t>(a);
    if (!(p.mask & Bit(a))) continue;
    const model::AxisInformation info = ports_.stage.Axis(a);
    // Checked before arrival so an axis that faults or loses initialisation ends the sequence with
    // an alarm instead of running into the time-out.
    if (!(info.status & model::kAxisInitialised) || (info.status2 & kErrorBits)) {
      Log("axis " + std::to_string(a) + " is not initialised or reports an error");
      ports_.notifications.NotifyChange(base::kNotifyStageAlarm);
      step_ = kEnd;
      return;
    }
    if (!(info.status & model::kAxisMoving)) {
      double d = p.commanded[i] - cur[i];
      if (a == kR) d = RWrapped(d);
      // Arrived when stopped within 10 of the commanded position, for example 1000 against 1008,
      // or when a move-done was seen on an earlier check.
      if (std::fabs(d) < kArrived || stopFlags_[i]) p.arrived |= Bit(a);
    }
    // Set after the arrival test, so a move-done takes effect on the next check.
    if (ports_.stage.IsMoveDone(a)) stopFlags_[i] = true;
  }
  // Each phase starts again from step 2 and gets a fresh range of steps 5..kLastCheck.
  if ((p.arrived & p.mask) == p.mask) {
    ++phaseIndex_;
    if (phaseIndex_ >= phaseCount_) {
      step_ = kEnd;
      return;
    }
    step_ = 2;
    return;
  }
  ++step_;
  if (step_ > kLastCheck) {
    Log("time-out: the axes did not arrive");
    ports_.notifications.NotifyChange(base::kNotifyStageSeqTimeOut);
    step_ = kEnd;
  }
}

void TStageSeq::Finish() {
  running_ = false;
  zSafe_ = false;
  if (confirmOpen_) {
    confirm_->Withdraw();
    confirmOpen_ = false;
  }
  // Only a positive ID was granted to this sequence. The -1 used for "not owned" and an unreadable
  // acquisition are never released.
  if (ownerId_ > 0) (void)ports_.stageRecord.ReleaseStageOwner(ownerId_);
  ownerId_ = -1;
  step_ = kEnd;
}

}  // namespace tarvel::sequencers
