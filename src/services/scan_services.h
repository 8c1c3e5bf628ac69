// TScanServices: the scan page's services, headless.
//
// EnforcedAbortScan (the scan page's stop button and the scan automation) marks the scan aborted
// in the scan model, sends the scan condition and tells clients the scan stopped (1135); the
// notification goes out even when the link is down, as the scan model has stopped the scan. The
// scan history and the bitmap dump join here when the scan page is built.
//
// Borrowed: the scan starts and the notification port; both must outlive the service.
// Main thread only.
#pragma once

#include "base/status.h"

namespace tarvel::base {
class TNotificationPort;
}
namespace tarvel::link {
class TScanStarts;
}

namespace tarvel::services {

class TScanServices {
 public:
  TScanServices(link::TScanStarts& scanStarts, base::TNotificationPort& notify);
  TScanServices(const TScanServices&) = delete;
  TScanServices& operator=(const TScanServices&) = delete;

  // The send's status: a link that is down cannot take the condition.
  base::Status EnforcedAbortScan();

 private:
  link::TScanStarts& scanStarts_;
  base::TNotificationPort& notify_;
};

}  // namespace tarvel::services
