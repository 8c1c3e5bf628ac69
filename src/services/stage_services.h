// TStageServices: the stage side of the monitor window's stage pages, headless.
//
// Move permission (the second FIB refuses without an alarm; specimen contact raises alarm 87;
// a stage not initialised raises alarm 85 unless its type needs no initialising), the
// initialise-all sequence in its ORVO and PADO variants with its time-outs (each time-out adds
// a line to the service message list), the target labels' texts and the owner labels. On the
// hub's phase-4 step it steps the initialise-all sequence and the stage sequencer; when the
// link goes down it ends both, releasing the owner slot.
//
// Borrowed: the hub, the stage model, the records, the command catalogue, the notification
// port, the configuration and the stage sequencer; all must outlive the service. Time-outs run
// on a monotonic deadline tested on the ticks. Main thread only.
#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <array>
#include <cstdint>
#include <string>

#include "sequencers/stage_services_port.h"

namespace tarvel::base {
class TNotificationPort;
}
namespace tarvel::config {
class TSysInitData;
}
namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::link {
class TOrvoCommands;
}
namespace tarvel::model {
class TOrvoStageInfo;
}
namespace tarvel::shm {
class TSharedRecords;
}
namespace tarvel::sequencers {
class TStageSeq;
}

namespace tarvel::services {

class TStageServices : public QObject, public sequencers::TStageServicesPort {
  Q_OBJECT

 public:
  static constexpr int kAlarmNotInitialised = 85;
  static constexpr int kAlarmTouch = 87;
  static constexpr std::int32_t kTouchStatus = 79;
  static constexpr int kFirstTimeOutMs = 120000;
  static constexpr const char* kOwnerName = "OLE Server";

  TStageServices(hub::TSocketHub& hub, model::TOrvoStageInfo& stage, shm::TSharedRecords& records,
                 link::TOrvoCommands& commands, base::TNotificationPort& notifications,
                 config::TSysInitData& config, sequencers::TStageSeq& seq);
  // A running initialise-all sequence gives its owner slot back.
  ~TStageServices() override;

  bool StageMovePermitted() override;
  void StartInitStage() override;
  bool InitStageRunning() const override { return initStep_ > 0; }
  void ShowStageTarget(int axis, double value) override;
  bool ArmAndValveClear() override;

  // One step of the initialise-all sequence (ORVO variant for machine type 1, else PADO).
  void InitStageTick();
  int InitStageStep() const { return initStep_; }
  std::int32_t InitStageOwnerId() const { return initOwner_; }
  void StartStageTimeOut(int ms);
  void StopStageTimeOut();
  bool StageTimedOut() const;

  // The labels' texts: LblStgTargetX .. LblStgTargetAPY, LblStgSeqOwner, LblStgSeqOwnID.
  const std::string& TargetLabel(int axis) const {
    return targets_.at(static_cast<std::size_t>(axis));
  }
  const std::string& OwnerLabel() const { return ownerName_; }
  const std::string& OwnerIdLabel() const { return ownerId_; }
  static std::string TargetText(int axis, double value);

 private:
  void ShowStageOwner();
  void OrvoTick();
  void PadoTick();
  void EndInit();
  void Message(const std::string& text);
  bool TakeOwner();
  bool Initialised(int axis);
  double RecordAxis(int axis);

  hub::TSocketHub& hub_;
  model::TOrvoStageInfo& stage_;
  shm::TSharedRecords& records_;
  link::TOrvoCommands& commands_;
  base::TNotificationPort& notifications_;
  config::TSysInitData& config_;
  sequencers::TStageSeq& seq_;
  int initStep_ = 0;
  std::int32_t initOwner_ = -1;
  bool timeOutOn_ = false;
  QDeadlineTimer deadline_;
  std::array<std::string, 7> targets_{};
  std::string ownerName_;
  std::string ownerId_;
};

}  // namespace tarvel::services
