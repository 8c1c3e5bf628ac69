#include "link/dispatcher.h"

namespace tarvel::link {
namespace {
constexpr std::int32_t kModeReport = 2;
}  // namespace

TDispatcher::TDispatcher(model::TUnitModels& models) : models_(models) {
  // The unit table: one row per model.
  for (const TRow& row : {
           TRow{1, &models_.System, TModeRule::kModeTwoOnly},
           TRow{10, &models_.Stage, TModeRule::kPerItem},
           TRow{2, &models_.OptFib, TModeRule::kModeTwoOnly},
           TRow{3, &models_.OptFib, TModeRule::kModeTwoOnly},
           TRow{18, &models_.Power, TModeRule::kModeTwoOnly},
           TRow{15, &models_.Adc64, TModeRule::kPerItem},
           TRow{8, &models_.Scan, TModeRule::kModeTwoOnly},
           TRow{19, &models_.Scan3, TModeRule::kModeTwoOnly},
           TRow{20, &models_.Aperture, TModeRule::kPerItem},
           TRow{21, &models_.EGun98, TModeRule::kPerItem},
           TRow{22, &models_.CPD, TModeRule::kPerItem},
           TRow{25, &models_.MonitSem, TModeRule::kModeTwoOnly},
           TRow{26, &models_.GIS, TModeRule::kPerItem},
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
