/*
 * Implements the SockStage members: initialisation, absolute, offset, XY and all-axis moves, jogs,
 * stops, axis parameters and the bit-coded SeqGo, plus the Z and speed-ratio properties. Most
 * moves reply later. They check limits and the move permission up front, then AfterSequence polls
 * the stage sequencer on a timer until it is idle and runs a step that rechecks the limits and
 * performs the move. When Ready() is false a move goes to the offline simulator. Otherwise a large
 * X or Y move becomes a sequencer XY start, and other moves go to the sequencer's direct moves,
 * with the nozzles retracted when X or Y leaves a margin. A target outside the limits fires the
 * stage-move notification and still answers success.
 */
#include "automation/sock_stage.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "base/notification_ids.h"
#include "base/notification_port.h"
#include "config/sys_init_data.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "sequencers/stage_seq.h"
#include "sequencers/stage_services_port.h"
#include "shm/shared_records.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

namespace st = sequencers::stage;

// Touched requires both of X's status words to equal this value.
constexpr std::int32_t kTouchStatus = 79;
constexpr int kInitialPosition = 3;  // axis parameter "iposi"
// Row of the speed table that receives the jog speed before each X, Y or Z jog.
constexpr int kJogSpeedRow = 2;
// Clamp bounds for the jog speeds JogNow writes; kMinSpeed is also the floor of the ZSpeed
// properties.
constexpr int kMaxSpeedXY = 4000;
constexpr int kMaxSpeedZ = 1000;
constexpr int kMinSpeed = 2;
// Gas nozzles: vacuum part and the keyword that raises it.
struct TNozzle {
  int part;
  const char* keyword;
};
// RetractNozzles reads each part's state and sends its keyword only when the state reads 1.
constexpr TNozzle kNozzles[] = {{4, "UP_GAS"}, {42, "UP_GAS2"}, {46, "MGS_UP_NOZZLE"}};

TCallResult OutOfRange(const char* what, int lo, int hi, std::int64_t got) {
  return TCallResult::Fail(kE_UNEXPECTED, std::string(what) + " must lie in " + std::to_string(lo) +
                                              ".." + std::to_string(hi) + ", not " +
                                              std::to_string(got));
}

bool AxisOk(std::int32_t ax) {
  return ax >= 0 && ax <= TSockStage::kLastAxis;
}

TCallResult BadAxis(std::int32_t ax) {
  return OutOfRange("ax", 0, TSockStage::kLastAxis, ax);
}

// An R8 as the R4 a member takes; beyond float's range it becomes an infinity (refused later).
float ToR4(double v) {
  // Example: 1e39 becomes +infinity and -1e39 becomes -infinity instead of going through an
  // out-of-range conversion; NaN and in-range values go through the cast.
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(v);
}

std::int32_t Q(const QVariant& v) {
  return v.value<qint32>();
}

// Reads five consecutive arguments starting at first, in the axis order that kNames in MoveAll
// lists; StageSeqGo starts at 2 and the all-axis moves at 0.
std::array<double, 5> Xyztr(const TArgs& in, std::size_t first) {
  return {in[first].toDouble(), in[first + 1].toDouble(), in[first + 2].toDouble(),
          in[first + 3].toDouble(), in[first + 4].toDouble()};
}

}  // namespace

TSockStage::TSockStage(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

// Built once. Members that may wait are registered with Later so their handlers receive a TReply;
// StageStop, StageLock, StageMagnetMode and StageParam answer at once.
const TMemberRoutes& TSockStage::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockStage;
    using K = TMemberKind;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockStage"));
    TRoutesOf<S> on(r);
    on.Later(K::kMethod, "StageInitializeAll",
             [](S& s, const TArgs&, TReply reply) { s.InitializeAll(std::move(reply)); });
    on.Later(K::kMethod, "StageInitialize",
             [](S& s, const TArgs& in, TReply reply) { s.Initialize(Q(in[0]), std::move(reply)); });
    on.Later(K::kMethod, "StageGo", [](S& s, const TArgs& in, TReply reply) {
      // A client Go passes ownerIsCaller false, so any busy sequencer makes it wait; only SeqGo
      // passes true.
      s.Go(Q(in[0]), in[1].toFloat(), false, std::move(reply));
    });
    on.Later(K::kMethod, "StageGoOffset", [](S& s, const TArgs& in, TReply reply) {
      s.GoOffset(Q(in[0]), in[1].toFloat(), false, std::move(reply));
    });
    on.Later(K::kMethod, "StageGoOffsetXY", [](S& s, const TArgs& in, TReply reply) {
      s.GoOffsetXY(in[0].toFloat(), in[1].toFloat(), std::move(reply));
    });
    on.Later(K::kMethod, "StageGoFCup",
             [](S& s, const TArgs&, TReply reply) { s.GoFCup(std::move(reply)); });
    on.Later(K::kMethod, "StageJog", [](S& s, const TArgs& in, TReply reply) {
      s.Jog(Q(in[0]), Q(in[1]), std::move(reply));
    });
    on.Method("StageStop", [](S& s, const TArgs& in) { return s.Stop(Q(in[0])); });
    on.Method("StageLock", [](S& s, const TArgs& in) {
      const std::int32_t ax = Q(in[0]);
      const std::int32_t mode = Q(in[1]);
      if (!AxisOk(ax)) return BadAxis(ax);
      // Offline, a lock or magnet-mode change answers success without any effect.
      if (!s.Ready()) return TCallResult::Ok();
      return TCallResult::From(s.context_.commands.CmdStageLock(ax, mode));
    });
    on.Method("StageMagnetMode", [](S& s, const TArgs& in) {
      const std::int32_t ax = Q(in[0]);
      const std::int32_t mode = Q(in[1]);
      if (!AxisOk(ax)) return BadAxis(ax);
      if (!s.Ready()) return TCallResult::Ok();
      return TCallResult::From(s.context_.commands.CmdStageMagnetMode(ax, mode));
    });
    on.Method("StageParam", [](S& s, const TArgs& in) {
      return s.Param(Q(in[0]), Q(in[1]), Q(in[2]), Q(in[3]), Q(in[4]));
    });
    on.Later(K::kMethod, "StageSeqGo", [](S& s, const TArgs& in, TReply reply) {
      s.SeqGo(Q(in[0]), Q(in[1]), Xyztr(in, 2), std::move(reply));
    });
    on.Later(K::kMethod, "StageGoXY", [](S& s, const TArgs& in, TReply reply) {
      s.GoXY(in[0].toFloat(), in[1].toFloat(), std::move(reply));
    });
    on.Later(K::kMethod, "StageGoAll", [](S& s, const TArgs& in, TReply reply) {
      s.GoAll(Xyztr(in, 0), Q(in[5]), std::move(reply));
    });
    on.Later(K::kMethod, "StageMoveAll", [](S& s, const TArgs& in, TReply reply) {
      s.MoveAll(Xyztr(in, 0), {Q(in[5]), Q(in[6]), Q(in[7]), Q(in[8]), Q(in[9])}, std::move(reply));
    });
    // The Z warning and Z-up settings live in the stage sequencer, not in this object.
    auto seq = [](S& s) -> sequencers::TStageSeq& { return s.context_.stageSeq; };
    on.Get("ZWarningHeight",
           [seq](S& s) { return TCallResult::Ok({QVariant(seq(s).ZWarningHeight())}); });
    on.Put("ZWarningHeight", [seq](S& s, const QVariant& v) {
      seq(s).SetZWarningHeight(v.toDouble());
      return TCallResult::Ok();
    });
    on.Get("ZUpConfirm", [seq](S& s) { return TCallResult::Ok({QVariant(seq(s).ZUpConfirm())}); });
    on.Put("ZUpConfirm", [seq](S& s, const QVariant& v) {
      seq(s).SetZUpConfirm(v.toBool());
      return TCallResult::Ok();
    });
    on.Get("ZUpConfirmGoAll",
           [seq](S& s) { return TCallResult::Ok({QVariant(seq(s).ZUpConfirmGoAll())}); });
    on.Put("ZUpConfirmGoAll", [seq](S& s, const QVariant& v) {
      seq(s).SetZUpConfirmGoAll(v.toBool());
      return TCallResult::Ok();
    });
    on.Get("ZSpeedFast",
           [](S& s) { return TCallResult::Ok({QVariant::fromValue<qint32>(s.zSpeedFast_)}); });
    on.Put("ZSpeedFast", [](S& s, const QVariant& v) {
      // Values below kMinSpeed are raised to it, so 0 or -5 becomes 2.
      s.zSpeedFast_ = std::max(Q(v), kMinSpeed);
      return TCallResult::Ok();
    });
    on.Get("ZSpeedSlow",
           [](S& s) { return TCallResult::Ok({QVariant::fromValue<qint32>(s.zSpeedSlow_)}); });
    on.Put("ZSpeedSlow", [](S& s, const QVariant& v) {
      s.zSpeedSlow_ = std::max(Q(v), kMinSpeed);
      return TCallResult::Ok();
    });
    // Not a number fails "greater than 0" as well, so it becomes 1.0 too.
    on.Get("SpeedRatioFast", [](S& s) { return TCallResult::Ok({QVariant(s.ratioFast_)}); });
    on.Put("SpeedRatioFast", [](S& s, const QVariant& v) {
      const double d = v.toDouble();
      // Example: 0, -1 or infinity becomes 1.0, while 2.5 is kept.
      s.ratioFast_ = d > 0 && std::isfinite(d) ? d : 1.0;
      return TCallResult::Ok();
    });
    on.Get("SpeedRatioSlow", [](S& s) { return TCallResult::Ok({QVariant(s.ratioSlow_)}); });
    on.Put("SpeedRatioSlow", [](S& s, const QVariant& v) {
      const double d = v.toDouble();
      s.ratioSlow_ = d > 0 && std::isfinite(d) ? d : 1.0;
      return TCallResult::Ok();
    });
    return r;
  }();
  return routes;
}

// ---- guards

bool TSockStage::Debug() const {
  return context_.hub.DebugMode();
}

// Only the X axis's two status words are looked at.
bool TSockStage::Touched() const {
  const model::AxisInformation x = context_.models.Stage.Axis(st::kX);
  return x.status == kTouchStatus && x.status2 == kTouchStatus;
}

// Debug mode permits every move; otherwise the stage services decide.
bool TSockStage::Permitted() {
  return Debug() || context_.stageServices.StageMovePermitted();
}

bool TSockStage::InLimits(int axis, double target) const {
  // Offline the simulator's limits apply; otherwise the sequencer's move limits do.
  if (!Ready()) return context_.dummy.Stage().WithinLimits(axis, target);
  return context_.stageSeq.Moves().WithinLimits(axis, target);
}

double TSockStage::Current(int axis) const {
  if (!Ready()) return context_.dummy.Stage().Position(axis);
  return context_.models.Stage.Axis(axis).position;
}

// The caller sees no error for a target outside the limits; only the notification tells of the
// refusal.
TCallResult TSockStage::RefuseLimits() {
  context_.notifications.FireEvent(base::kNotifyStageMove);
  return TCallResult::Ok();
}

TCallResult TSockStage::FromMove(const base::Status& s) {
  // The last guard refused a target outside the limits: explained as the limit check is.
  if (s.code() == base::Status::Code::kOutOfRange) return RefuseLimits();
  return TCallResult::From(s);
}

// Does nothing offline. A failed state read skips that nozzle, and the vacuum command's status is
// discarded.
void TSockStage::RetractNozzles() {
  if (!Ready()) return;
  for (const TNozzle& n : kNozzles) {
    const base::Result<std::int16_t> state = context_.records.Monitor.GetDeviceState(n.part);
    if (state.ok() && *state == 1) (void)context_.commands.CmdVacCommand(n.keyword);
  }
}

// With ownerIsCaller, the sequencer counts as busy only while it is both running and busy;
// otherwise being busy is enough. When idle, the step runs now and its result is the reply.
// Otherwise the sequencer is stepped once each kSequenceRoundMs and checked again. Example: with
// rounds 3 and a sequencer that stays busy, it steps three times and then answers success without
// running the step.
void TSockStage::AfterSequence(int rounds, bool ownerIsCaller, TReply reply, TThen then) {
  sequencers::TStageSeq& seq = context_.stageSeq;
  const bool busy = ownerIsCaller ? (seq.Running() && seq.Busy()) : seq.Busy();
  if (!busy) {
    reply(then(*this));
    return;
  }
  // Still busy after the last round: nothing is sent, and the caller is told success as ever.
  if (rounds <= 0) {
    reply(TCallResult::Ok());
    return;
  }
  // The shared pointer keeps this object alive across the rounds; the timer's context is
  // context_.owner, so the call is dropped if the owner goes first.
  auto self = std::static_pointer_cast<TSockStage>(shared_from_this());
  QTimer::singleShot(
      kSequenceRoundMs, &context_.owner,
      [self, rounds, ownerIsCaller, reply = std::move(reply), then = std::move(then)]() mutable {
        self->context_.stageSeq.Step();
        self->AfterSequence(rounds - 1, ownerIsCaller, std::move(reply), std::move(then));
      });
}

// ---- members

void TSockStage::InitializeAll(TReply reply) {
  // Retracts the nozzles in both modes; this does nothing offline.
  RetractNozzles();
  model::TOrvoStageInfo& stage = context_.models.Stage;
  const bool ready = Ready();
  // Online, each motion axis's target is set to its iposi parameter and shown before the
  // initialisation starts; offline the loop does nothing.
  for (int a = 0; a < st::kMotionAxes; ++a) {
    if (ready) {
      const double initial = stage.Axis(a).parameters[kInitialPosition];
      (void)stage.SetTarget(a, initial);
      context_.stageServices.ShowStageTarget(a, initial);
    }
  }
  if (ready) {
    // The initialisation is started only when the arm and valve are clear; otherwise nothing
    // moves, yet the answer is still success.
    if (context_.stageServices.ArmAndValveClear()) context_.stageServices.StartInitStage();
    reply(TCallResult::Ok());
    return;
  }
  simulator::TDummyStage& dummy = context_.dummy.Stage();
  // Uses the type codes MoveAll checks (0 absolute, 1 offset, 2 left alone): X and Y go to their
  // initial positions, and the other axes stay put.
  dummy.Move({0, 0, 2, 2, 2}, {dummy.InitialPosition(0), dummy.InitialPosition(1), 0, 0, 0});
  dummy.WriteDefaultState();
  context_.notifications.NotifyChange(base::kNotifyChangeStage);
  reply(TCallResult::Ok());
}

// The target shown is the iposi parameter online and the simulator's initial position offline.
// Online the reply carries the initialize command's status.
void TSockStage::Initialize(std::int32_t ax, TReply reply) {
  if (!AxisOk(ax)) return reply(BadAxis(ax));
  RetractNozzles();
  if (Ready()) {
    model::TOrvoStageInfo& stage = context_.models.Stage;
    const double initial = stage.Axis(ax).parameters[kInitialPosition];
    (void)stage.SetTarget(ax, initial);
    context_.stageServices.ShowStageTarget(ax, initial);
    return reply(TCallResult::From(context_.commands.CmdStageInitialize(ax)));
  }
  context_.stageServices.ShowStageTarget(ax, context_.dummy.Stage().InitialPosition(ax));
  context_.dummy.Stage().Initialize(ax);
  reply(TCallResult::Ok());
}

// The limits are checked here so a refusal answers without waiting, and again in GoNow, because
// the stage may move while the sequencer finishes.
void TSockStage::Go(std::int32_t ax, float adrs, bool ownerIsCaller, TReply reply) {
  if (!AxisOk(ax)) return reply(BadAxis(ax));
  // After a touch Z may be driven away without the other guards; the limits still hold.
  if (!(Touched() && ax == st::kZ)) {
    if (!InLimits(ax, adrs)) return reply(RefuseLimits());
    if (!Permitted()) return reply(TCallResult::Ok());
  }
  const double target = adrs;
  AfterSequence(kLongWaitRounds, ownerIsCaller, std::move(reply),
                [ax, target](TSockStage& s) { return s.GoNow(ax, target); });
}

// Offline, moving axis 5 or above also writes the rounded positions of axes 5 and 6 into the
// monitor record's aperture state. Online, stage types 5, 6 and 7 always take the direct move.
// Other types turn a large X or Y move into an XY sequence to the new point, keeping the other
// axis at its present geometry position.
TCallResult TSockStage::GoNow(std::int32_t ax, double adrs) {
  if (!InLimits(ax, adrs)) return RefuseLimits();
  context_.stageServices.ShowStageTarget(ax, adrs);
  if (!Ready()) {
    context_.dummy.Stage().MoveAxis(ax, false, adrs);
    if (ax >= 5) {
      simulator::TDummyStage& d = context_.dummy.Stage();
      (void)context_.records.Monitor.SetApertureState(st::RoundedPosition(d.Position(5)),
                                                      st::RoundedPosition(d.Position(6)), 0, 0);
    }
    return TCallResult::Ok();
  }
  sequencers::TStageSeq& seq = context_.stageSeq;
  const int type = context_.config.StageType();
  if (type == 5 || type == 6 || type == 7) return FromMove(seq.Moves().Go(ax, adrs));
  if (ax == st::kX || ax == st::kY) {
    const sequencers::TStageGeometry& g = seq.Geometry();
    if (g.LargeMove(ax, false, adrs)) {
      RetractNozzles();
      const double x = ax == st::kX ? adrs : g.Position(st::kX);
      const double y = ax == st::kY ? adrs : g.Position(st::kY);
      // StartXY takes y before x; its first argument is 0 here for an absolute target and 1 in the
      // offset moves.
      seq.StartXY(0, y, x);
      return TCallResult::Ok();
    }
    if (g.OutsideMargin(ax, false, adrs)) RetractNozzles();
  }
  return FromMove(seq.Moves().Go(ax, adrs));
}

// Unlike Go, permission is checked before the limits, and the limit check adds the floored offset
// to the current position. Example: at 100 with offset 2.7, the check is against 102, while the
// move is asked for 2.7. An infinite or NaN offset is refused as out of limits.
void TSockStage::GoOffset(std::int32_t ax, float adrs, bool ownerIsCaller, TReply reply) {
  if (!AxisOk(ax)) return reply(BadAxis(ax));
  if (!Permitted()) return reply(TCallResult::Ok());
  const double offset = adrs;
  if (!std::isfinite(offset) || !InLimits(ax, Current(ax) + std::floor(offset))) {
    return reply(RefuseLimits());
  }
  AfterSequence(kLongWaitRounds, ownerIsCaller, std::move(reply),
                [ax, offset](TSockStage& s) { return s.GoOffsetNow(ax, offset); });
}

TCallResult TSockStage::GoOffsetNow(std::int32_t ax, double adrs) {
  // Checked again against the position reached after the wait.
  if (!InLimits(ax, Current(ax) + std::floor(adrs))) return RefuseLimits();
  if (!Ready()) {
    context_.dummy.Stage().MoveAxis(ax, true, adrs);
    return TCallResult::Ok();
  }
  sequencers::TStageSeq& seq = context_.stageSeq;
  if (ax == st::kX || ax == st::kY) {
    const sequencers::TStageGeometry& g = seq.Geometry();
    if (g.LargeMove(ax, true, adrs)) {
      RetractNozzles();
      // The moving axis gets the offset and the other axis 0, so only one axis moves.
      seq.StartXY(1, ax == st::kY ? adrs : 0.0, ax == st::kX ? adrs : 0.0);
      return TCallResult::Ok();
    }
    if (g.OutsideMargin(ax, true, adrs)) RetractNozzles();
  }
  return FromMove(seq.Moves().GoOffset(ax, adrs));
}

// Applies GoOffset's checks to both axes. After a direct move, the pending state of X and Y is
// cleared whatever the move's result.
void TSockStage::GoOffsetXY(float dx, float dy, TReply reply) {
  if (!Permitted()) return reply(TCallResult::Ok());
  const double x = dx;
  const double y = dy;
  auto fits = [](TSockStage& s, double ox, double oy) {
    return std::isfinite(ox) && std::isfinite(oy) &&
           s.InLimits(st::kX, s.Current(st::kX) + std::floor(ox)) &&
           s.InLimits(st::kY, s.Current(st::kY) + std::floor(oy));
  };
  if (!fits(*this, x, y)) return reply(RefuseLimits());
  AfterSequence(kLongWaitRounds, false, std::move(reply), [x, y, fits](TSockStage& s) {
    if (!fits(s, x, y)) return s.RefuseLimits();
    if (!s.Ready()) {
      // Offline, X and Y move by offset (type 1) and the other axes are left alone.
      s.context_.dummy.Stage().Move({1, 1, 2, 2, 2}, {x, y, 0, 0, 0});
      return TCallResult::Ok();
    }
    sequencers::TStageSeq& seq = s.context_.stageSeq;
    const sequencers::TStageGeometry& g = seq.Geometry();
    if (g.LargeMove(st::kX, true, x) || g.LargeMove(st::kY, true, y)) {
      s.RetractNozzles();
      seq.StartXY(1, y, x);
      return TCallResult::Ok();
    }
    if (g.OutsideMargin(st::kX, true, x) || g.OutsideMargin(st::kY, true, y)) s.RetractNozzles();
    TCallResult r = s.FromMove(seq.Moves().GoOffsetXY(x, y));
    s.context_.models.Stage.ClearPending(st::kX);
    s.context_.models.Stage.ClearPending(st::kY);
    return r;
  });
}

// Checks limits before permission, as Go does, but has no exception for a touched Z.
void TSockStage::GoXY(float fx, float fy, TReply reply) {
  const double x = fx;
  const double y = fy;
  if (!InLimits(st::kX, x) || !InLimits(st::kY, y)) return reply(RefuseLimits());
  if (!Permitted()) return reply(TCallResult::Ok());
  AfterSequence(kLongWaitRounds, false, std::move(reply), [x, y](TSockStage& s) {
    if (!s.InLimits(st::kX, x) || !s.InLimits(st::kY, y)) return s.RefuseLimits();
    s.context_.stageServices.ShowStageTarget(st::kX, x);
    s.context_.stageServices.ShowStageTarget(st::kY, y);
    if (!s.Ready()) {
      s.context_.dummy.Stage().Move({0, 0, 2, 2, 2}, {x, y, 0, 0, 0});
      return TCallResult::Ok();
    }
    sequencers::TStageSeq& seq = s.context_.stageSeq;
    const sequencers::TStageGeometry& g = seq.Geometry();
    // If either axis is past the large-move threshold, both go through one XY sequence.
    if (g.LargeMove(st::kX, false, x) || g.LargeMove(st::kY, false, y)) {
      s.RetractNozzles();
      seq.StartXY(0, y, x);
      return TCallResult::Ok();
    }
    if (g.OutsideMargin(st::kX, false, x) || g.OutsideMargin(st::kY, false, y)) {
      s.RetractNozzles();
    }
    return s.FromMove(seq.Moves().GoXY(x, y));
  });
}

void TSockStage::GoFCup(TReply reply) {
  // The nozzles are retracted before any check, so even a refused or unpermitted call retracts
  // them.
  RetractNozzles();
  const std::array<double, 5> fc = context_.stageSeq.Geometry().FCup();
  for (int a = 0; a < st::kMotionAxes; ++a) {
    // All five FCup coordinates must lie within limits, or nothing moves.
    if (!InLimits(a, fc[static_cast<std::size_t>(a)])) return reply(RefuseLimits());
  }
  if (!Permitted()) return reply(TCallResult::Ok());
  // Waits up to kShortWaitRounds, where the single-axis moves use kLongWaitRounds.
  AfterSequence(kShortWaitRounds, false, std::move(reply), [fc](TSockStage& s) {
    if (!s.Ready()) {
      s.context_.dummy.Stage().Move({0, 0, 0, 0, 0}, fc);
      return TCallResult::Ok();
    }
    s.context_.stageSeq.StartFCup();
    return TCallResult::Ok();
  });
}

void TSockStage::GoAll(const std::array<double, 5>& v, std::int32_t zSafe, TReply reply) {
  // zSafe must lie in 0..4 and is passed to StartAll unchanged.
  if (zSafe < 0 || zSafe > 4) return reply(OutOfRange("zSafe", 0, 4, zSafe));
  for (int a = 0; a < st::kMotionAxes; ++a) {
    if (!InLimits(a, v[static_cast<std::size_t>(a)])) return reply(RefuseLimits());
  }
  if (Ready()) {
    const sequencers::TStageGeometry& g = context_.stageSeq.Geometry();
    // The nozzles may be retracted here even when the permission check below then refuses the
    // move.
    if (g.OutsideMargin(st::kX, false, v[0]) || g.OutsideMargin(st::kY, false, v[1])) {
      RetractNozzles();
    }
  }
  if (!Permitted()) return reply(TCallResult::Ok());
  AfterSequence(kShortWaitRounds, false, std::move(reply), [v, zSafe](TSockStage& s) {
    for (int a = 0; a < st::kMotionAxes; ++a) {
      s.context_.stageServices.ShowStageTarget(a, v[static_cast<std::size_t>(a)]);
    }
    if (!s.Ready()) {
      s.context_.dummy.Stage().Move({0, 0, 0, 0, 0}, v);
      return TCallResult::Ok();
    }
    // StartAll takes the coordinates in reverse, the last axis first and X last.
    s.context_.stageSeq.StartAll(zSafe, v[4], v[3], v[2], v[1], v[0]);
    return TCallResult::Ok();
  });
}

// Per axis, types reads 0 as an absolute target, 1 as an offset from the current position and 2 as
// leaving the axis alone. Example: with X at 100, type 1 and value -30, the limit check is against
// 70.
void TSockStage::MoveAll(const std::array<double, 5>& v, const std::array<int, 5>& types,
                         TReply reply) {
  static const char* const kNames[] = {"mvTypeX", "mvTypeY", "mvTypeZ", "mvTypeT", "mvTypeR"};
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i] < 0 || types[i] > 2) return reply(OutOfRange(kNames[i], 0, 2, types[i]));
  }
  if (!Permitted()) return reply(TCallResult::Ok());
  auto fits = [](TSockStage& s, const std::array<double, 5>& v, const std::array<int, 5>& t) {
    for (int a = 0; a < st::kMotionAxes; ++a) {
      const auto i = static_cast<std::size_t>(a);
      if (t[i] == 2) continue;
      const double target = t[i] == 1 ? s.Current(a) + v[i] : v[i];
      if (!s.InLimits(a, target)) return false;
    }
    return true;
  };
  if (!fits(*this, v, types)) return reply(RefuseLimits());
  AfterSequence(kShortWaitRounds, false, std::move(reply), [v, types, fits](TSockStage& s) {
    if (!fits(s, v, types)) return s.RefuseLimits();
    if (!s.Ready()) {
      s.context_.dummy.Stage().Move(types, v);
      return TCallResult::Ok();
    }
    sequencers::TStageSeq& seq = s.context_.stageSeq;
    const sequencers::TStageGeometry& g = seq.Geometry();
    // The margin check uses the geometry's positions, while the limit check uses Current.
    const auto cur = g.Positions();
    for (int a : {st::kX, st::kY}) {
      const auto i = static_cast<std::size_t>(a);
      if (types[i] == 2) continue;
      const double target = types[i] == 1 ? cur[i] + v[i] : v[i];
      if (g.OutsideMargin(a, false, target)) {
        s.RetractNozzles();
        break;
      }
    }
    (void)seq.StartTypes(types, v);
    return TCallResult::Ok();
  });
}

void TSockStage::Jog(std::int32_t ax, std::int32_t direc, TReply reply) {
  if (!AxisOk(ax)) return reply(BadAxis(ax));
  // After a touch Z may be jogged away from the column whatever else holds, debug mode too.
  if (Touched() && ax == st::kZ) {
    // Depends on the link only, not on Ready(), so a touched Z jogs in debug mode too whenever the
    // link is up; without the link the call just succeeds.
    if (!context_.hub.LinkReady()) return reply(TCallResult::Ok());
    return reply(JogNow(ax, direc));
  }
  // X and Y jogs retract the nozzles before the permission check.
  if (ax == st::kX || ax == st::kY) RetractNozzles();
  if (!Permitted()) return reply(TCallResult::Ok());
  AfterSequence(kShortWaitRounds, false, std::move(reply), [ax, direc](TSockStage& s) {
    if (!s.Ready()) return TCallResult::Ok();
    return s.JogNow(ax, direc);
  });
}

// A jog state that reads non-zero means fast; a failed read means slow. For X and Y, base is the
// jog table entry for the magnification code times 1000 divided by 4000 in integer arithmetic,
// times the fast ratio or times the slow ratio divided by 5, rounded and clamped to 2..4000.
// Example: entry 8000 gives base 2000, and a slow jog at ratio 1 gives 400. Z uses the ZSpeed
// properties times the ratio, clamped to 2..1000; other axes jog with no speed write.
TCallResult TSockStage::JogNow(std::int32_t ax, std::int32_t direc) {
  link::TOrvoCommands& c = context_.commands;
  const base::Result<std::int16_t> jog = context_.records.Stage.GetJogState();
  const bool fast = jog.ok() && *jog != 0;
  if (ax == st::kX || ax == st::kY) {
    const int base =
        st::kJogTable[static_cast<std::size_t>(context_.stageSeq.Geometry().MagCode())] * 1000 /
        4000;
    const double raw = fast ? base * ratioFast_ : base * ratioSlow_ / 5.0;
    const std::int32_t speed =
        std::clamp(st::RoundedPosition(raw), std::int32_t{kMinSpeed}, std::int32_t{kMaxSpeedXY});
    if (base::Status s = c.CmdStageParamEntry(ax, kJogSpeedRow, speed, 0); !s.ok()) {
      return TCallResult::From(s);
    }
  } else if (ax == st::kZ) {
    const double raw = fast ? zSpeedFast_ * ratioFast_ : zSpeedSlow_ * ratioSlow_;
    const std::int32_t speed =
        std::clamp(st::RoundedPosition(raw), std::int32_t{kMinSpeed}, std::int32_t{kMaxSpeedZ});
    if (base::Status s = c.CmdStageParamEntry(ax, kJogSpeedRow, speed, 0); !s.ok()) {
      return TCallResult::From(s);
    }
  }
  return TCallResult::From(c.CmdStageJog(ax, direc));
}

TCallResult TSockStage::Stop(std::int32_t ax) {
  // ax may go as low as -kMaxStopCount, and such values pass to the stop command unchanged.
  if (ax < -link::TOrvoCommands::kMaxStopCount || ax > kLastAxis) {
    return OutOfRange("ax", -link::TOrvoCommands::kMaxStopCount, kLastAxis, ax);
  }
  // A stop ends a running sequence in every mode: nothing of it may move on afterwards.
  context_.stageSeq.Abort("stopped by a client");
  if (!Ready()) return TCallResult::Ok();
  TCallResult r = TCallResult::From(context_.commands.CmdStageStop(ax));
  model::TOrvoStageInfo& stage = context_.models.Stage;
  // Every model axis, not only the motion axes, is cancelled and cleared, even when the stop
  // command failed.
  for (int a = 0; a < model::TOrvoStageInfo::kAxes; ++a) {
    stage.CancelMove(a);
    stage.ClearPending(a);
  }
  return r;
}

// cmd 1 requests the parameters, 4 reads an axis parameter, 5 writes one, 6 reads a speed entry, 7
// writes one and 8 saves; any other cmd just echoes data. Writes in debug mode update the model
// and the simulator; otherwise they go to the controller with the status discarded. Every write
// answers with data, not with a value read back.
TCallResult TSockStage::Param(std::int32_t cmd, std::int32_t ax, std::int32_t no1, std::int32_t no2,
                              std::int32_t data) {
  const bool usesAxis = cmd >= 4 && cmd <= 7;
  if (usesAxis && !AxisOk(ax)) return BadAxis(ax);
  if ((cmd == 4 || cmd == 5) && (no1 < 0 || no1 >= model::kStageParameters)) {
    return OutOfRange("no1", 0, model::kStageParameters - 1, no1);
  }
  if (cmd == 6 || cmd == 7) {
    if (no1 < 0 || no1 >= model::kSpeedRows)
      return OutOfRange("no1", 0, model::kSpeedRows - 1, no1);
    if (no2 < 0 || no2 >= model::kSpeedColumns) {
      return OutOfRange("no2", 0, model::kSpeedColumns - 1, no2);
    }
  }
  model::TOrvoStageInfo& stage = context_.models.Stage;
  const auto i1 = static_cast<std::size_t>(no1);
  const auto i2 = static_cast<std::size_t>(no2);
  auto out = [](std::int32_t v) { return TCallResult::Ok({QVariant::fromValue<qint32>(v)}); };
  link::TOrvoCommands& c = context_.commands;
  const bool debug = Debug();
  switch (cmd) {
    case 1:
      if (!debug) (void)c.CmdStageParamRequest();
      return out(data);
    case 4:
      return out(stage.Axis(ax).parameters[i1]);
    case 5:
      if (debug) {
        stage.SetAxisParameter(ax, no1, data);
        context_.dummy.Stage().SetParameter(ax, no1, data);
      } else {
        (void)c.CmdStageParam(ax, no1, data);
      }
      return out(data);
    case 6:
      return out(stage.Axis(ax).speeds[i1][i2]);
    case 7:
      if (debug) {
        stage.SetSpeedEntry(ax, no1, no2, data);
        context_.dummy.Stage().SetSpeedEntry(ax, no1, no2, data);
      } else {
        (void)c.CmdStageParamEntry(ax, no1, data, no2);
      }
      return out(data);
    case 8:
      if (!debug) (void)c.CmdStageParamSave();
      return out(data);
    default:
      return out(data);
  }
}

// Answers success without moving when the move is not permitted, when the owner ID cannot be read
// or differs from id, or when ax has no action bit. The low bits of ax select axes, and 256 takes
// precedence over 512, which takes precedence over 1024. Example: ax = 512 + 1 + 4 = 517 moves
// axes 0 and 2 to absolute targets.
void TSockStage::SeqGo(std::int32_t id, std::int32_t ax, const std::array<double, 5>& v,
                       TReply reply) {
  if (!Debug() && !context_.stageServices.StageMovePermitted()) return reply(TCallResult::Ok());
  const base::Result<std::int32_t> owner = context_.records.Stage.GetStageOwnerID();
  if (!owner.ok() || *owner != id) return reply(TCallResult::Ok());
  constexpr std::int32_t kInit = 256;
  constexpr std::int32_t kAbsolute = 512;
  constexpr std::int32_t kRelative = 1024;
  const std::int32_t action = (ax & kInit)       ? kInit
                              : (ax & kAbsolute) ? kAbsolute
                              : (ax & kRelative) ? kRelative
                                                 : 0;
  if (action == 0) return reply(TCallResult::Ok());
  SeqGoStep(action, ax, v, 0, std::move(reply));
}

// Moves one selected axis at a time in rising order. It skips to the next set bit and runs that
// axis's move with a reply that continues with the following axis. A failed result ends the chain;
// a limit refusal answers success, so the chain goes on.
void TSockStage::SeqGoStep(std::int32_t action, std::int32_t ax, std::array<double, 5> v, int axis,
                           TReply reply) {
  while (axis < st::kMotionAxes && !(ax & (1 << axis))) ++axis;
  if (axis >= st::kMotionAxes) return reply(TCallResult::Ok());
  auto self = std::static_pointer_cast<TSockStage>(shared_from_this());
  TReply next = [self, action, ax, v, axis, reply](TCallResult r) {
    if (!r.ok()) return reply(std::move(r));
    self->SeqGoStep(action, ax, v, axis + 1, reply);
  };
  // Narrowed through ToR4 so a value beyond float's range becomes an infinity, which GoOffset
  // refuses; the initialise action ignores it.
  const float value = ToR4(v[static_cast<std::size_t>(axis)]);
  if (action == 256) return Initialize(axis, std::move(next));
  // The caller holds the owner slot: only a running sequence makes these wait.
  if (action == 512) return Go(axis, value, true, std::move(next));
  GoOffset(axis, value, true, std::move(next));
}

}  // namespace tarvel::automation
