// TScanServices: the scan page's services, headless.
//
// EnforcedAbortScan (the scan page's stop button and the scan automation) marks the scan aborted
// in the scan model, sends the scan condition and tells clients the scan stopped (1135); the
// notification goes out even when the link is down, as the scan model has stopped the scan. The
// scan history and the bitmap dump join here when the scan page is built.
//
// Borrowed: the scan starts and the publication side of the link; both must outlive the service.
// Main thread only.
#pragma once

#include "base/status.h"

namespace tarvel::link {
class TScanStarts;
class TPublicationLink;
}  // namespace tarvel::link

namespace tarvel::services {

class TScanServices {
 public:
  TScanServices(link::TScanStarts& scanStarts, link::TPublicationLink& notify);
  TScanServices(const TScanServices&) = delete;
  TScanServices& operator=(const TScanServices&) = delete;

  // The send's status: a link that is down cannot take the condition.
  base::Status EnforcedAbortScan();

 private:
  link::TScanStarts& scanStarts_;
  link::TPublicationLink& notify_;
};

}  // namespace tarvel::services
