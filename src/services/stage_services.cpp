/*
 * Serves the monitor's stage pages without any UI. It decides whether a stage move may start,
 * keeps the target and owner label texts, and runs the initialise-all sequence as a step machine.
 * The hub's phase-4 step advances that sequence once and then the stage sequencer. initStep_ holds
 * the position in the sequence (0 idle, 100 finishing) and initOwner_ the owner slot taken in step
 * 1, while a monotonic deadline bounds each wait. EndInit releases a held slot and refreshes the
 * owner labels; a link drop aborts the sequencer and ends a running sequence.
 */
#include "services/stage_services.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

#include "base/notification_port.h"
#include "config/sys_init_data.h"
#include "hub/hub_texts.h"
#include "hub/socket_hub.h"
#include "link/orvo_commands.h"
#include "model/orvo_stage_info.h"
#include "sequencers/stage_seq.h"
#include "shm/shared_records.h"

namespace tarvel::services {

namespace {
// Axis indices into the stage model and records; TargetText shows axes 3 and 4 in degrees and the
// others in millimetres.
constexpr int kAxisX = 0;
constexpr int kAxisZ = 2;
constexpr int kInitialPosition = 3;  // axis parameter "iposi"
// Both are compared with raw record positions, the same units as the axis parameter at
// kInitialPosition.
constexpr double kNear = 50.0;
constexpr double kZDown = 10.0;
// Part indices whose device states ArmAndValveClear reads from the monitor records.
constexpr int kPartArm = 7;
constexpr int kPartSubValve = 9;
}  // namespace

TStageServices::TStageServices(hub::TSocketHub& hub, model::TOrvoStageInfo& stage,
                               shm::TSharedRecords& records, link::TOrvoCommands& commands,
                               base::TNotificationPort& notifications, config::TSysInitData& config,
                               sequencers::TStageSeq& seq)
    : hub_(hub),
      stage_(stage),
      records_(records),
      commands_(commands),
      notifications_(notifications),
      config_(config),
      seq_(seq) {
  // Each phase-4 step advances the initialise-all sequence once, then the stage sequencer once.
  connect(&hub_, &hub::TSocketHub::Phase4Step, this, [this] {
    InitStageTick();
    seq_.Step();
  });
  connect(&hub_, &hub::TSocketHub::LinkDown, this, [this] {
    seq_.Abort("the controller link went down");
    // Only a running sequence is reported and ended; an idle one holds no owner slot.
    if (initStep_ > 0) {
      Message("Init Stage ended: the controller link went down");
      EndInit();
    }
  });
}

// Releases the slot only when a positive owner id is held.
TStageServices::~TStageServices() {
  if (initOwner_ > 0) (void)records_.Stage.ReleaseStageOwner(initOwner_);
}

// Record values are thousandths, so axis 0 with 12345 gives " 12.345mm" (padded to width 7) and
// axis 3 with -90000 gives "-90.000deg".
std::string TStageServices::TargetText(int axis, double value) {
  const bool degrees = axis == 3 || axis == 4;
  char buf[64];
  std::snprintf(buf, sizeof buf, degrees ? "%7.3fdeg" : "%7.3fmm", value / 1000.0);
  return buf;
}

// The owner labels refresh even when the axis falls outside the seven target slots; such an axis
// is then ignored.
void TStageServices::ShowStageTarget(int axis, double value) {
  ShowStageOwner();
  if (axis < 0 || axis >= static_cast<int>(targets_.size())) return;
  targets_[static_cast<std::size_t>(axis)] = TargetText(axis, value);
}

// A failed read keeps the previous label text.
void TStageServices::ShowStageOwner() {
  const base::Result<std::string> name = records_.Stage.GetStageOwnerName();
  const base::Result<std::int32_t> id = records_.Stage.GetStageOwnerID();
  if (name.ok()) ownerName_ = *name;
  if (id.ok()) ownerId_ = std::to_string(*id);
}

// Contact raises its alarm, but checking goes on, so an uninitialised stage in contact raises both
// alarms. Types 5 and 6 check only axes 0 and 1, and types 3, 4 and 7 never raise the
// not-initialised alarm. For example, type 7 with axis 0 uninitialised and no contact returns true
// with no alarm.
bool TStageServices::StageMovePermitted() {
  if (config_.SecondFIB()) {
    // No alarm belongs to this refusal; the log still says why nothing moved.
    hub_.MemoSocket().Add(hub::StampedLine("Stage move refused: this system is the second FIB",
                                           QDateTime::currentDateTime()));
    return false;
  }
  bool result = true;
  const model::AxisInformation x = stage_.Axis(kAxisX);
  // Contact means both status words of axis 0 equal kTouchStatus.
  if (x.status == kTouchStatus && x.status2 == kTouchStatus) {
    (void)notifications_.RaiseAlarm(kAlarmTouch, base::TAlarmNotice::kSetAndShow);
    result = false;
  }
  const int type = config_.StageType();
  const bool fewAxes = type == 5 || type == 6 || type == 7;
  bool initialised = Initialised(0) && Initialised(1);
  if (!fewAxes) initialised = initialised && Initialised(2) && Initialised(3) && Initialised(4);
  if (initialised) return result;
  if (type == 3 || type == 4 || type == 7) return result;
  (void)notifications_.RaiseAlarm(kAlarmNotInitialised, base::TAlarmNotice::kSetAndShow);
  return false;
}

bool TStageServices::Initialised(int axis) {
  return stage_.IsAxisInitialised(axis, config_.SecondFIB());
}

// True when the sub valve reads anything but 2 or the arm reads below 2; a failed read counts for
// neither.
bool TStageServices::ArmAndValveClear() {
  const base::Result<std::int16_t> sub = records_.Monitor.GetDeviceState(kPartSubValve);
  const base::Result<std::int16_t> arm = records_.Monitor.GetDeviceState(kPartArm);
  return (sub.ok() && *sub != 2) || (arm.ok() && *arm < 2);
}

// A second start while running is ignored. Step 1 may wait up to kFirstTimeOutMs for the owner
// slot.
void TStageServices::StartInitStage() {
  if (initStep_ > 0) return;
  initStep_ = 1;
  initOwner_ = -1;
  StartStageTimeOut(kFirstTimeOutMs);
}

void TStageServices::StartStageTimeOut(int ms) {
  deadline_ = QDeadlineTimer(ms);
  timeOutOn_ = true;
}

void TStageServices::StopStageTimeOut() {
  timeOutOn_ = false;
}

// A stopped time-out never reports expiry.
bool TStageServices::StageTimedOut() const {
  return timeOutOn_ && deadline_.hasExpired();
}

void TStageServices::Message(const std::string& text) {
  hub_.AddListMessage(text);
}

// Refuses while any owner id of 1 or more holds the slot. On success the id is kept so that
// EndInit can release it.
bool TStageServices::TakeOwner() {
  const base::Result<std::int32_t> owner = records_.Stage.GetStageOwnerID();
  if (owner.ok() && *owner >= 1) return false;
  const base::Result<std::int32_t> id = records_.Stage.AcquireStageOwner(kOwnerName);
  if (!id.ok() || *id < 0) return false;
  initOwner_ = *id;
  ShowStageOwner();
  return true;
}

// Falls back to the stage model's position when the record read fails.
double TStageServices::RecordAxis(int axis) {
  const base::Result<double> v = records_.Stage.GetStageAxis(axis);
  return v.ok() ? *v : stage_.Axis(axis).position;
}

void TStageServices::InitStageTick() {
  if (initStep_ <= 0) return;
  if (hub_.MachineType() == 1) {
    OrvoTick();
  } else {
    PadoTick();
  }
}

void TStageServices::OrvoTick() {
  auto moving = [this](int a) { return (stage_.Axis(a).status & model::kAxisMoving) != 0; };
  auto initialPosition = [this](int a) {
    return static_cast<double>(stage_.Axis(a).parameters[kInitialPosition]);
  };
  switch (initStep_) {
    case 1:
      // When every axis is already initialised, Z is lowered and the other four are moved to their
      // initial positions before re-initialising; otherwise the sequence goes straight to
      // initialising.
      if (TakeOwner()) {
        bool all = true;
        for (int a = 0; a < 5; ++a) all = all && Initialised(a);
        if (all) {
          (void)seq_.Moves().Go(kAxisZ, 0);  // lower the stage first
          initStep_ = 2;
        } else {
          initStep_ = 5;
        }
        // This 60 s deadline also bounds the Z-down wait of step 2.
        StartStageTimeOut(60000);
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out, Can not get Owner ID");
        StopStageTimeOut();
        initStep_ = 0;
      }
      return;
    case 2:
      // A time-out only adds a message; the sequence goes on with the moves.
      if (!moving(kAxisZ) && RecordAxis(kAxisZ) < kZDown) {
        initStep_ = 3;
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out Z-Axis Down");
        initStep_ = 3;
      }
      return;
    case 3:
      for (int a : {0, 1, 3, 4}) (void)seq_.Moves().Go(a, initialPosition(a));
      StartStageTimeOut(120000);
      initStep_ = 4;
      return;
    case 4: {
      bool there = true;
      for (int a : {0, 1, 3, 4}) {
        double d = std::fabs(RecordAxis(a) - initialPosition(a));
        // Axis 4 distance is taken modulo a full turn, so a position one turn plus 30 away from
        // its initial value counts as 30 and is within kNear.
        if (a == 4) d = std::fmod(d, model::TOrvoStageInfo::kFullTurn);
        there = there && !moving(a) && d <= kNear;
      }
      if (there) {
        initStep_ = 5;
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out All-Axis Move");
        initStep_ = 5;
      }
      return;
    }
    case 5:
      (void)commands_.CmdStageInitialize(kAxisZ);
      StartStageTimeOut(60000);
      initStep_ = 6;
      return;
    case 6:
      if (Initialised(kAxisZ)) {
        initStep_ = 7;
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out Z-Axis");
        // A Z time-out skips the other axes and goes to the finish.
        initStep_ = 100;
      }
      return;
    case 7:
      for (int a : {0, 1, 3, 4}) (void)commands_.CmdStageInitialize(a);
      initStep_ = 8;
      StartStageTimeOut(120000);
      return;
    case 8: {
      bool all = true;
      for (int a = 0; a < 5; ++a) all = all && Initialised(a);
      if (all) {
        initStep_ = 100;
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out XYTR-Axis");
        initStep_ = 100;
      }
      return;
    }
    // Step 100 and any unknown step finish through EndInit.
    default:
      EndInit();
      return;
  }
}

// This variant has no Z lowering and no moves. It initialises Z, then axes 0, 1, 3 and 4, and
// finishes once those report initialised or time out.
void TStageServices::PadoTick() {
  switch (initStep_) {
    case 1:
      if (TakeOwner()) {
        (void)commands_.CmdStageInitialize(kAxisZ);
        StartStageTimeOut(60000);
        initStep_ = 2;
      } else if (StageTimedOut()) {
        // No slot was taken, so ending here has nothing to release.
        Message("Init Stage Time Out, Can not get Owner ID");
        StopStageTimeOut();
        initStep_ = 0;
      }
      return;
    case 2:
      if (Initialised(kAxisZ)) {
        StopStageTimeOut();
        initStep_ = 3;
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out Z-Axis");
        EndInit();
      }
      return;
    case 3:
      for (int a : {0, 1, 3, 4}) (void)commands_.CmdStageInitialize(a);
      initStep_ = 4;
      StartStageTimeOut(120000);
      return;
    case 4: {
      bool all = true;
      for (int a : {0, 1, 3, 4}) all = all && Initialised(a);
      if (all) {
        EndInit();
      } else if (StageTimedOut()) {
        Message("Init Stage Time Out XYTR-Axis");
        EndInit();
      }
      return;
    }
    default:
      EndInit();
      return;
  }
}

// Releases a held slot, returns to idle and shows the new owner.
void TStageServices::EndInit() {
  StopStageTimeOut();
  initStep_ = 0;
  if (initOwner_ > 0) (void)records_.Stage.ReleaseStageOwner(initOwner_);
  initOwner_ = -1;
  ShowStageOwner();
}

}  // namespace tarvel::services
