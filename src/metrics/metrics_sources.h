// The figures the metrics endpoint serves, and where the server keeps them.
//
// TMetricsSnapshot is a plain copy: taken on the main thread in one go (TMetricsSources::Collect)
// and then formatted wherever the answer is built, so the HTTP side never reaches into the link,
// the records or the automation server. Collect reads the link diagnostics, the link's counters,
// the monitor record's alarm flags (one hold of its mutex), the alarm texts of the flags that are
// set, and the automation server's clients and deliveries. Main thread only; it borrows every
// part, which must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/link_diagnostics.h"

namespace tarvel::automation {
class TAutomationServer;
class TClientNotifier;
}  // namespace tarvel::automation
namespace tarvel::link {
class TOrvoComAna;
}
namespace tarvel::shm {
class TOrvoMonitData;
}

namespace tarvel::metrics {

struct TMetricsSnapshot {
  link::TLinkDiagnostics::TSnapshot link;
  std::int64_t framesSent = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t bytesSent = 0;
  struct TAlarm {
    int number = 0;
    std::string text;  // UTF-8, trimmed
  };
  std::vector<TAlarm> alarms;  // the flags set in the monitor record, by number
  bool alarmsRead = false;     // false: the monitor record could not be read this time
  std::uint64_t clients = 0;   // peers holding automation objects
  std::uint64_t objects = 0;
  std::uint64_t eventsDelivered = 0;
  std::uint64_t messagesPosted = 0;
  link::TLatencyHistogram eventSend;  // firing one automation event, on the main thread
};

class TMetricsSources {
 public:
  // The alarm text of number n as the error-message table has it (CP932).
  using AlarmText = std::function<std::string(int n)>;
  // The automation server once it runs; nullptr before.
  using Server = std::function<const automation::TAutomationServer*()>;

  TMetricsSources(const link::TLinkDiagnostics& diagnostics, const link::TOrvoComAna& link,
                  shm::TOrvoMonitData& monitor, AlarmText alarmText,
                  const automation::TClientNotifier& notifier, Server server);

  TMetricsSnapshot Collect() const;

 private:
  const link::TLinkDiagnostics& diagnostics_;
  const link::TOrvoComAna& link_;
  shm::TOrvoMonitData& monitor_;
  AlarmText alarmText_;
  const automation::TClientNotifier& notifier_;
  Server server_;
};

}  // namespace tarvel::metrics
