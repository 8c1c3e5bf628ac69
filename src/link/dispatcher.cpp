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
           TRow{10, &models_.Stage, TModeRule::kPerItem},
           TRow{23, &models_.Hard3, TModeRule::kModeTwoOnly},
           TRow{24, &models_.Hard2, TModeRule::kModeTwoOnly},
           TRow{6, &models_.Ion, TModeRule::kPerItem},
           TRow{9, &models_.Vacuum, TModeRule::kPerItem},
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

}  // namespace tarvel::link
