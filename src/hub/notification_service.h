// TNotificationService: the one home of alarms and client notification.
//
// Every part that raises or clears a hardware alarm or announces a change calls it through
// base::TNotificationPort: the publication pass, the aperture controller, the hub's alarm panel,
// the automation objects, the offline simulator; the command catalogue's own notifications
// (1140, 1148) reach it through the link manager's OnDataChanged, bound by the composition root.
//
// It owns the client-notification state the monitor window shows (THubClients: the client
// window, the delivery switch "Msg Count Up" with its counters, the last id) and the current
// alarm number. Delivery goes through the adapter (base::TNotificationDelivery): a window message
// while "Msg Count Up" is down (counted), otherwise the automation event. Id 1140 only sets its
// flag. Id 1149 switches the hardware definitions to the IOS2 board's later names when that
// board reports word 5 above 0. After each notification Notified(msgid) is emitted, so the hub
// can run its own actions (the V1 countdown and scan history of 1134 and 1135).
//
// Pages are not refreshed from here: THubClients marks what changed and the hub shows it on its
// main tick. Borrows the monitor record, the Hard3 model, the hardware definitions and the
// delivery adapter, which must outlive it. Main thread only; nothing waits.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

#include "base/notification_delivery.h"
#include "base/notification_port.h"
#include "hub/hub_clients.h"

namespace tarvel::model {
class TOrvoHard3Info;
}
namespace tarvel::refdata {
class THardDefine;
}
namespace tarvel::shm {
class TOrvoMonitData;
}

namespace tarvel::hub {

class TNotificationService : public QObject, public base::TNotificationPort {
  Q_OBJECT

 public:
  // Monotonic nanoseconds (base::MonotonicNs unless a test steers it).
  using Clock = std::function<std::int64_t()>;

  TNotificationService(shm::TOrvoMonitData& monitor, const model::TOrvoHard3Info& hard3,
                       refdata::THardDefine& hardDefine, base::TNotificationDelivery& delivery,
                       Clock clock = nullptr, QObject* parent = nullptr);

  base::Result<bool> RaiseAlarm(int alarm, base::TAlarmNotice notice) override;
  base::Status ClearAlarm(int alarm, base::TClearNotice notice) override;
  void NotifyChange(int msgid) override;
  void FireEvent(int msgid) override;
  int CurrentAlarm() const override { return currentAlarm_; }
  void NoteScanStartRequest() override { scanStartNs_ = Now(); }

  // Seconds since the last scan start request; 0 when none was made.
  double SecondsSinceScanStartRequest() const;
  THubClients& Clients() { return clients_; }
  const THubClients& Clients() const { return clients_; }
  bool EventTargetAssigned() const { return delivery_.HasEventTarget(); }

 signals:
  void Notified(int msgid);

 private:
  std::int64_t Now() const;

  shm::TOrvoMonitData& monitor_;
  const model::TOrvoHard3Info& hard3_;
  refdata::THardDefine& hardDefine_;
  base::TNotificationDelivery& delivery_;
  Clock clock_;
  THubClients clients_;
  int currentAlarm_ = 0;
  std::optional<std::int64_t> scanStartNs_;
};

}  // namespace tarvel::hub
