#include "link/dispatcher.h"

#include <cmath>
#include <limits>
#include <utility>

#include "base/monotonic_clock.h"
#include "base/notification_ids.h"
#include "link/field_width_table.h"

namespace tarvel::link {
namespace {
constexpr std::int32_t kModeReport = 2;
constexpr int kSubChamberAlarm = 15;
constexpr int kMainChamberInterlockAlarm = 9;
constexpr int kFirstElectronicsAlarm = 65;
constexpr int kLastElectronicsAlarm = 82;
}  // namespace

TDispatcher::TDispatcher(model::TUnitModels& models, shm::TSharedRecords& records,
                         TPublicationLink& link, base::TNotificationPort& notify)
    : models_(models), records_(records), link_(link), notify_(notify) {
  // The unit table: one row per model.
  for (const TRow& row : {
           TRow{1, &models_.System, TModeRule::kModeTwoOnly},
           TRow{2, &models_.OptFib, TModeRule::kModeTwoOnly},
           TRow{3, &models_.OptFib, TModeRule::kModeTwoOnly},
           TRow{6, &models_.Ion, TModeRule::kPerItem},
           TRow{8, &models_.Scan, TModeRule::kModeTwoOnly},
           TRow{9, &models_.Vacuum, TModeRule::kPerItem},
           TRow{10, &models_.Stage, TModeRule::kPerItem},
           TRow{15, &models_.Adc64, TModeRule::kAnyMode},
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
  Dispatch(frame, base::MonotonicNs());
}

void TDispatcher::Dispatch(const ReceivedFrame& frame, std::int64_t nowNs) {
  frameNs_ = nowNs;
  // Ids no unit has, units whose models are not built yet, and frames without payload reach no
  // model: an empty report would otherwise count as received (an empty ion item 10 rewrote the
  // ion record).
  const TRow* row = frame.payload.empty() ? nullptr : Row(frame.ids.unit);
  if (row && (row->rule != TModeRule::kModeTwoOnly || frame.ids.mode == kModeReport)) {
    row->model->ReceiveAt(frame.ids, frame.payload, base::SteadyAt(nowNs));
  }
  for (const FrameListener& l : listeners_) l(frame);
}

void TDispatcher::PublishChanges() {
  ++publications_;
  passWaited_ = false;
  // The twenty steps, each testing (and clearing) its model's flag here, where the test costs a
  // load: most frames change one model, and the pass runs after every frame.
  model::TOrvoHard3Info& h3 = models_.Hard3;
  if (models_.Ion.CounterChanged()) link_.UpIonData();  // 1
  if (models_.Vacuum.TakeStatesChanged()) {             // 2
    notify_.NotifyChange(base::kNotifyChangeVacuum);
  }
  if (models_.Vacuum.TakeSummary2Changed()) {  // 3
    UpdateAlarmRange(static_cast<std::uint32_t>(models_.Vacuum.Summary2()), 1, 32);
  }
  if (models_.Stage.TakeChanged()) PublishStage();                // 4
  if (models_.Aperture.TakeApertureChanged()) PublishAperture();  // 5
  // The scan words go out before the scan notifications, which clients answer by reading them.
  if (Due(kRetryScanWords, models_.Scan.TakeMonitorChanged())) PublishScanWords();
  if (models_.Scan.TakeStatusChanged()) PublishScanStatus();  // 6
  if (models_.Scan.TakeRealChanged()) {                       // 7
    notify_.NotifyChange(base::kNotifyChangeRotation);
  }
  if (models_.OptFib.TakeOpticsChanged()) {  // 8
    (void)ProcessMagCode(models_.OptFib.Information().word10);
  }
  if (h3.TakeMagChanged()) (void)ProcessMagCode(h3.MagCode());                     // 9
  if (Due(kRetryIonReport, models_.Ion.TakeReportReceived())) PublishIonReport();  // 10
  if (Due(kRetryIonState, models_.Ion.TakeIonChanged())) PublishIonState();        // 11
  if (h3.TakeAlarmChanged()) {                                                     // 12
    UpdateAlarmRange(h3.AlarmWord(), kFirstElectronicsAlarm, kLastElectronicsAlarm);
  }
  if (Due(kRetryPower, h3.TakePowerChanged())) PublishHard3Power();  // 13
  if (h3.TakeIosChanged()) PublishHard3Ios();                        // 14
  if (Due(kRetryEGun, h3.TakeEGunChanged())) PublishHard3EGun();     // 15
  (void)h3.TakeItem13Changed();                                      // 16: nothing publishes it
  if (Due(kRetryEos, h3.TakeEosChanged())) PublishHard3Eos();        // 17
  (void)h3.TakeBoard10Changed();                                     // 18: nothing publishes it
  if (Due(kRetryHard2, models_.Hard2.TakeHard2Changed())) PublishHard2();  // 19
  (void)models_.MonitSem.TakeMonitSemChanged();  // 20: nothing publishes it
  if (Due(kRetryCpd, models_.CPD.TakeUnitReportChanged())) PublishCpdReport();
}

bool TDispatcher::Due(TRetry step, bool changed) {
  const bool due = std::exchange(retry_[step], false) || changed;
  // After one write of this pass waited out a held mutex, the rest wait for the next pass: a
  // peer that holds a record costs a frame one wait, not one per step.
  if (due && passWaited_) {
    retry_[step] = true;
    return false;
  }
  return due;
}

void TDispatcher::Landed(TRetry step, const base::Status& st) {
  retry_[step] = !st.ok();
  const base::Status::Code c = st.code();
  if (c == base::Status::Code::kTimeout || c == base::Status::Code::kIOError) passWaited_ = true;
}

// ---- alarms

bool TDispatcher::AlarmSet(int n) {
  // A record that cannot be read counts as clear: the alarm is raised (again) rather than lost.
  const base::Result<std::int16_t> flag = records_.Monitor.GetAlarm(n);
  return flag.ok() && *flag != 0;
}

bool TDispatcher::RaiseAlarm(int n, base::TAlarmNotice notice) {
  // A flag the record refused is not announced; the next report that still shows the condition
  // raises it again.
  return notify_.RaiseAlarm(n, notice).ok();
}

void TDispatcher::ClearAlarm(int n) {
  (void)notify_.ClearAlarm(n, base::TClearNotice::kCleared);
}

void TDispatcher::FollowAlarm(int n, bool on, bool set) {
  if (on && !set) {
    RaiseAlarm(n);
  } else if (!on && set) {
    ClearAlarm(n);
  }
}

bool TDispatcher::SubChamberRule() {
  // Group-1 device 1 is the sub-chamber: 0 or 1 (vented or venting) explains the interlock.
  const std::int16_t state = models_.Vacuum.State(model::TVacGroup::kDevices, 1);
  if (state == 0 || state == 1) {
    ClearAlarm(kSubChamberAlarm);
    return false;
  }
  return RaiseAlarm(kSubChamberAlarm);
}

void TDispatcher::UpdateAlarmRange(std::uint32_t bits, int first, int last) {
  if (first < 1) first = 1;
  if (last > shm::kAlarmCount - 1) last = shm::kAlarmCount - 1;
  if (last - first >= 32) last = first + 31;
  if (last < first) return;
  int raised = 0;
  // The flags in one hold; a record that cannot be read counts as all clear, as in AlarmSet.
  std::array<std::int16_t, 32> flags{};
  const bool read =
      records_.Monitor
          .GetAlarmRange(first, std::span(flags).first(static_cast<std::size_t>(last - first + 1)))
          .ok();
  for (int n = first; n <= last; ++n) {
    const bool bit = ((bits >> (n - first)) & 1u) != 0;
    const bool set = read && flags[static_cast<std::size_t>(n - first)] != 0;
    if (bit) {
      if (n == kSubChamberAlarm) {
        if (SubChamberRule()) ++raised;
      } else if (!set && !(n == kMainChamberInterlockAlarm && link_.VacuumOperationFlags().any())) {
        if (RaiseAlarm(n)) ++raised;
      }
    } else if (set) {
      ClearAlarm(n);
    }
  }
  if (raised > 0) notify_.NotifyChange(base::kNotifyShowAlarm);
}

// ---- magnification

std::int32_t TDispatcher::PackMagCode(std::int32_t code) const {
  const TMagCodeBytes& b = magCodeBytes_;
  const std::uint32_t packed = static_cast<std::uint32_t>(code) +
                               (static_cast<std::uint32_t>(b.second) & 0xFFu) * 256u +
                               (static_cast<std::uint32_t>(b.third) & 0xFFu) * 65536u;
  return static_cast<std::int32_t>(packed);
}

bool TDispatcher::ProcessMagCode(std::int32_t code) {
  if (code < 0 || code >= kMagCodes) {
    ++badMagCodes_;
    return false;
  }
  const double width = kFieldWidthTable[static_cast<std::size_t>(code)] / 800.0;
  model::TOrvoHard3Info& h3 = models_.Hard3;
  TMagCodeBytes& bytes = magCodeBytes_;
  bool semField = false;
  if (h3.ScanSizeX() > 256 && h3.ScanSizeY() > 256) {
    semField = true;
    bytes.second = h3.ScanSizeX();
    bytes.third = h3.ScanSizeY();
  } else if (h3.BeamModeWord() == 1) {
    semField = true;
    bytes.third = code;
  } else {
    bytes.second = code;
  }
  const std::int32_t packed = PackMagCode(code);
  publishedMagCode_ = packed;
  (void)records_.Monitor.PublishMagnification(width, packed);
  if (semField) (void)records_.MonitoringSEM.SetFieldValues(width);
  notify_.NotifyChange(base::kNotifyChangeMag);
  return true;
}

double TDispatcher::DacToValue(std::int32_t code, int bits, double low, double high) {
  if (bits < 1 || bits > 31) return low;
  const double f = std::ldexp(1.0, bits) - 1.0;
  if (code >= f) return high;
  const double span = high - low;
  if (low < -0.0001) return span * code / (f + 1.0) - span / 2.0;
  return span * code / f;
}

std::optional<std::int32_t> TDispatcher::FloorToCode(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double f = std::floor(v);
  if (f <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (f >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(f);
}

}  // namespace tarvel::link
