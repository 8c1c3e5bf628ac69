#include "services/scan_services.h"

#include "base/notification_ids.h"
#include "base/notification_port.h"
#include "link/scan_starts.h"

namespace tarvel::services {

TScanServices::TScanServices(link::TScanStarts& scanStarts, base::TNotificationPort& notify)
    : scanStarts_(scanStarts), notify_(notify) {}

base::Status TScanServices::EnforcedAbortScan() {
  base::Status sent = scanStarts_.AbortScan();
  notify_.NotifyChange(base::kNotifyScanStopped);
  return sent;
}

}  // namespace tarvel::services
