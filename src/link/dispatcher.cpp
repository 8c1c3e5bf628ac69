#include "link/dispatcher.h"

namespace tarvel::link {
namespace {
constexpr std::int32_t kModeReport = 2;

// The Hard3 and Hard2 steps write records whose writers land with the publication steps; until
// then the changes are taken so that they do not stand for a later report.
void PublishIoBoards(model::TUnitModels& models) {
  model::TOrvoHard3Info& h3 = models.Hard3;
  for (bool (model::TOrvoHard3Info::*take)() :
       {&model::TOrvoHard3Info::TakeMagChanged, &model::TOrvoHard3Info::TakeAlarmChanged,
        &model::TOrvoHard3Info::TakePowerChanged, &model::TOrvoHard3Info::TakeIosChanged,
        &model::TOrvoHard3Info::TakeEGunChanged, &model::TOrvoHard3Info::TakeItem13Changed,
        &model::TOrvoHard3Info::TakeEosChanged, &model::TOrvoHard3Info::TakeBoard10Changed}) {
    (void)(h3.*take)();
  }
  (void)models.Hard2.TakeHard2Changed();
}
}  // namespace

TDispatcher::TDispatcher(model::TUnitModels& models) : models_(models) {
  // The unit table: one row per model.
  for (const TRow& row : {
           TRow{1, &models_.System, TModeRule::kModeTwoOnly},
           TRow{2, &models_.OptFib, TModeRule::kModeTwoOnly},
           TRow{3, &models_.OptFib, TModeRule::kModeTwoOnly},
           TRow{6, &models_.Ion, TModeRule::kPerItem},
           TRow{8, &models_.Scan, TModeRule::kModeTwoOnly},
           TRow{9, &models_.Vacuum, TModeRule::kPerItem},
           TRow{10, &models_.Stage, TModeRule::kPerItem},
           TRow{15, &models_.Adc64, TModeRule::kPerItem},
           TRow{18, &models_.Power, TModeRule::kModeTwoOnly},
           TRow{19, &models_.Scan3, TModeRule::kModeTwoOnly},
           TRow{20, &models_.Aperture, TModeRule::kPerItem},
           TRow{21, &models_.EGun98, TModeRule::kPerItem},
           TRow{22, &models_.CPD, TModeRule::kPerItem},
           TRow{23, &models_.Hard3, TModeRule::kModeTwoOnly},
           TRow{24, &models_.Hard2, TModeRule::kModeTwoOnly},
           TRow{25, &models_.MonitSem, TModeRule::kModeTwoOnly},
           TRow{26, &models_.GIS, TModeRule::kPerItem},
           TRow{27, &models_.IonVac, TModeRule::kModeTwoOnly},
       }) {
    rows_[static_cast<std::size_t>(row.unit)] = row;
  }
}

const TDispatcher::TRow* TDispatcher::Row(std::int32_t unit) const {
  if (unit < 0 || unit > kMaxUnit) return nullptr;
  const TRow& row = rows_[static_cast<std::size_t>(unit)];
  return row.model ? &row : nullptr;
}

void TDispatcher::Dispatch(const ReceivedFrame& frame) {
  // Ids no unit has, and units whose models are not built yet, reach no model.
  const TRow* row = Row(frame.ids.unit);
  if (row && (row->rule != TModeRule::kModeTwoOnly || frame.ids.mode == kModeReport)) {
    row->model->Receive(frame.ids, frame.payload);
  }
  for (const FrameListener& l : listeners_) l(frame);
}

void TDispatcher::PublishChanges() {
  ++publications_;
  PublishSystem();
  PublishStage();
  PublishIoBoards(models_);
  PublishUnitReadings();
}

void TDispatcher::PublishSystem() {
  // The system model's fields reach the clients through the link manager's getters; nothing of
  // it is published to a record.
}

void TDispatcher::PublishStage() {
  // The stage record is written here once its writer lands; until then the change is taken so
  // that it does not stand for a later report.
  (void)models_.Stage.TakeChanged();
}

void TDispatcher::PublishUnitReadings() {
  // Aperture state, scan state and rotation, the optics magnification word, the CPD unit report
  // and the monitoring-SEM words reach their records and notifications here once the record
  // writers land; until then each change is taken so that it does not stand for a later report.
  (void)models_.Aperture.TakeApertureChanged();
  (void)models_.Scan.TakeStatusChanged();
  (void)models_.Scan.TakeRealChanged();
  (void)models_.Scan.TakeMonitorChanged();
  (void)models_.OptFib.TakeOpticsChanged();
  (void)models_.CPD.TakeUnitReportChanged();
  (void)models_.MonitSem.TakeMonitSemChanged();
  (void)models_.Scan3.TakeImageChanged();
}

}  // namespace tarvel::link
