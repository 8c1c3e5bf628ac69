#include "hub/notification_service.h"

#include "base/monotonic_clock.h"
#include "base/notification_ids.h"
#include "model/orvo_hard3_info.h"
#include "refdata/hard_define.h"
#include "shm/monit_data.h"

namespace tarvel::hub {
namespace {
// The IOS2 board's word that tells its later revision (its names differ).
constexpr int kIos2RevisionWord = 5;
}  // namespace

TNotificationService::TNotificationService(shm::TOrvoMonitData& monitor,
                                           const model::TOrvoHard3Info& hard3,
                                           refdata::THardDefine& hardDefine,
                                           base::TNotificationDelivery& delivery, Clock clock,
                                           QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      hard3_(hard3),
      hardDefine_(hardDefine),
      delivery_(delivery),
      clock_(std::move(clock)) {}

std::int64_t TNotificationService::Now() const {
  return clock_ ? clock_() : base::MonotonicNs();
}

double TNotificationService::SecondsSinceScanStartRequest() const {
  if (!scanStartNs_) return 0.0;
  return static_cast<double>(Now() - *scanStartNs_) / 1e9;
}

base::Result<bool> TNotificationService::RaiseAlarm(int alarm, base::TAlarmNotice notice) {
  // The record refuses numbers outside 0..150 with its own message, and logs the alarm to the
  // hardware error log on every call it takes.
  const base::Result<bool> wasClear = monitor_.SetAlarm(alarm);
  if (!wasClear.ok()) return wasClear;
  using N = base::TAlarmNotice;
  if (notice == N::kShowOnly) {
    NotifyChange(base::kNotifyShowAlarm);
    return wasClear;
  }
  if (notice == N::kSetAndShowIfNew && !*wasClear) return wasClear;
  currentAlarm_ = alarm;
  NotifyChange(base::kNotifyAlarmSet);
  if (notice != N::kSet) NotifyChange(base::kNotifyShowAlarm);
  return wasClear;
}

base::Status TNotificationService::ClearAlarm(int alarm, base::TClearNotice notice) {
  if (base::Status s = monitor_.ResetAlarm(alarm); !s.ok()) return s;
  if (notice == base::TClearNotice::kQuiet) return base::Status::Ok();
  currentAlarm_ = alarm;
  NotifyChange(base::kNotifyAlarmCleared);
  return base::Status::Ok();
}

void TNotificationService::NotifyChange(int msgid) {
  const bool known = msgid >= base::kNotifyFirst && msgid <= base::kNotifyLast;
  const std::uint32_t handle =
      delivery_.ClientWindow(clients_.ClientWindowHandle(), clients_.ClientWindowTitle());
  if (handle != clients_.ClientWindowHandle()) clients_.SetClientWindowHandle(handle);
  clients_.ShowMessageId(msgid);
  // The flag first: a client that reads the record on the message finds it set. A record that
  // cannot be held now loses only this flag.
  if (known) (void)monitor_.MarkNotified(msgid);
  if (msgid != base::kNotifyScanParamError) {
    if (clients_.MessageCountUp()) {
      if (handle != 0) delivery_.PostToWindow(handle, msgid);
      clients_.AddMessageCount(msgid);
    } else {
      delivery_.FireEvent(msgid);
    }
  }
  if (msgid == base::kNotifyHard3BoardWords &&
      hard3_.Board(model::TOrvoHard3Info::kIos2).boardWords[kIos2RevisionWord] > 0) {
    hardDefine_.UseIos2AltNames();
  }
  emit Notified(msgid);
}

void TNotificationService::FireEvent(int msgid) {
  delivery_.FireEvent(msgid);
}

}  // namespace tarvel::hub
