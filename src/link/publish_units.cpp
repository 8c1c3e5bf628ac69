// The publication steps of the ion, vacuum, stage, aperture, scan and magnification units.
#include <bit>

#include "base/monotonic_clock.h"
#include "base/notification_ids.h"
#include "link/dispatcher.h"

namespace tarvel::link {
namespace {

constexpr int kStageNotInitialisedAlarm = 85;
constexpr int kApertureNotInitialisedAlarm = 86;
constexpr int kSpecimenContactAlarm = 87;
constexpr int kStageDriverAlarm = 88;
constexpr int kLaserScaleAlarm = 89;
// Both first words of the X axis read this while the specimen touches the column.
constexpr std::int32_t kSpecimenContact = 79;
constexpr std::int32_t kDriverAlarmBits = 0x1F;  // stage word bits 0-4
constexpr std::int32_t kLaserScaleBits = 0x60;   // stage word bits 5-6
constexpr int kApertureXAxis = 5;                // on the PADO line, stage axes 5 and 6
constexpr int kApertureYAxis = 6;
constexpr std::int32_t kScanStopBit5 = 0x20;

}  // namespace

void TDispatcher::PublishStage() {
  model::TOrvoStageInfo& stage = models_.Stage;
  const auto ax = stage.AxisReports();
  const auto stageStatus = stage.StageStatus();
  const std::int32_t stageWord = stage.StageWord();

  // Detail words: per motion axis its status (bit 0 also set while a move this system asked for
  // is open) and its status word 2.
  std::array<std::int32_t, shm::kStageDetailCount> detail{};
  for (int a = 0; a < model::TOrvoStageInfo::kMotionAxes; ++a) {
    const auto& axis = ax[static_cast<std::size_t>(a)];
    detail[static_cast<std::size_t>(2 * a)] =
        axis.status | (stage.IsMoveDone(a) ? 0 : model::kAxisMoving);
    detail[static_cast<std::size_t>(2 * a + 1)] = axis.status2;
  }
  (void)records_.Stage.PublishStage(stageStatus[0], stageStatus[1],
                                    std::bit_cast<float>(ax[0].rawPosition),
                                    std::bit_cast<float>(ax[1].rawPosition), ax[2].position,
                                    ax[3].position, ax[4].position, detail);
  if (models_.System.OnPadoLine()) {
    const auto& apX = ax[kApertureXAxis];
    const auto& apY = ax[kApertureYAxis];
    (void)records_.Monitor.SetApertureState(apX.position, apY.position, apX.status, apY.status);
  }
  notify_.NotifyChange(base::kNotifyChangeStage);

  // The flags this report decides on, 85..89, in one hold of the monitor record (none of the
  // changes below touches another's flag); a record that cannot be read counts as all clear, as
  // in AlarmSet.
  std::array<std::int16_t, kLaserScaleAlarm - kStageNotInitialisedAlarm + 1> flags{};
  const bool read = records_.Monitor.GetAlarmRange(kStageNotInitialisedAlarm, flags).ok();
  const auto set = [&](int n) {
    return read && flags[static_cast<std::size_t>(n - kStageNotInitialisedAlarm)] != 0;
  };

  // Specimen contact is raised again on every report that shows it (the log rotates).
  if (ax[0].status == kSpecimenContact && ax[0].status2 == kSpecimenContact) {
    (void)RaiseAlarm(kSpecimenContactAlarm, base::TAlarmNotice::kSetAndShow);
  } else if (set(kSpecimenContactAlarm)) {
    ClearAlarm(kSpecimenContactAlarm);
  }
  if (set(kStageNotInitialisedAlarm) &&
      stage.AllAxesInitialised(link_.SecondFib(), frameNs_ != 0
                                                      ? base::SteadyAt(frameNs_)
                                                      : base::SteadyAt(base::MonotonicNs()))) {
    ClearAlarm(kStageNotInitialisedAlarm);
  }
  FollowAlarm(kStageDriverAlarm, (stageWord & kDriverAlarmBits) != 0, set(kStageDriverAlarm));
  FollowAlarm(kLaserScaleAlarm, (stageWord & kLaserScaleBits) != 0, set(kLaserScaleAlarm));
}

void TDispatcher::PublishAperture() {
  const model::ApertureInformation info = models_.Aperture.Information();
  (void)records_.Monitor.SetApertureState(info.first.x, info.first.y, info.first.statusX,
                                          info.first.statusY);
  if (info.number != -1) {
    const base::Result<std::int32_t> held = records_.Monitor.GetApertureNo();
    if (held.ok() && *held == 0) (void)records_.Monitor.SetApertureNo(info.number);
  }
  notify_.NotifyChange(base::kNotifyChangeAperture);
  if (models_.Aperture.ApertureInitialised() && AlarmSet(kApertureNotInitialisedAlarm)) {
    ClearAlarm(kApertureNotInitialisedAlarm);
  }
}

void TDispatcher::PublishScanWords() {
  const model::ScanMonitorWords w = models_.Scan.MonitorWords();
  Landed(kRetryScanWords, records_.Monitor.PublishScanWords(w.scanState, w.running, w.scanState2));
}

void TDispatcher::PublishScanStatus() {
  const model::TOrvoScanInfo& scan = models_.Scan;
  if (scan.ScanStatus() == 1) {
    notify_.NotifyChange(base::kNotifyScanStarted);
    return;
  }
  notify_.NotifyChange(base::kNotifyScanStopped);
  // The low byte of the controller's last scan status carries the stop flags.
  if ((scan.LastStatus() & kScanStopBit5) != 0) notify_.NotifyChange(base::kNotifyScanStopBit5);
}

void TDispatcher::PublishIonReport() {
  const model::IonInformation info = models_.Ion.IonInformation();
  shm::IonBlock block;
  block.word0 = info.reportCounter;
  block.values = info.readings;
  block.words = {info.s[0], info.s[1], info.s[2], info.reportIntegers[0], info.reportIntegers[1]};
  Landed(kRetryIonReport, records_.Ion.PublishIonReport(block, info.r[3], info.r[0]));
}

void TDispatcher::PublishIonState() {
  const model::IonInformation info = models_.Ion.IonInformation();
  Landed(kRetryIonState, records_.Ion.PublishIonState(info.emission, info.m));
}

}  // namespace tarvel::link
