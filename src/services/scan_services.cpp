#include "services/scan_services.h"

#include "base/notification_ids.h"
#include "link/publication_link.h"
#include "link/scan_starts.h"

namespace tarvel::services {

TScanServices::TScanServices(link::TScanStarts& scanStarts, link::TPublicationLink& notify)
    : scanStarts_(scanStarts), notify_(notify) {}

base::Status TScanServices::EnforcedAbortScan() {
  base::Status sent = scanStarts_.AbortScan();
  notify_.NotifyDataChanged(base::kNotifyScanStopped);
  return sent;
}

}  // namespace tarvel::services
