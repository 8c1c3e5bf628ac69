/*
 * Builds one TMetricsSnapshot by reading each borrowed source in turn and copying its figures into
 * plain fields. Alarm numbers come from the nonzero entries of the monitor's flag array, and their
 * texts are converted from CP932 to UTF-8 and trimmed.
 */
#include "metrics/metrics_sources.h"

#include "automation/automation_server.h"
#include "automation/client_notifier.h"
#include "base/code_page.h"
#include "link/orvo_com_ana.h"
#include "shm/monit_data.h"

namespace tarvel::metrics {
namespace {

// Strips spaces, tabs, CR and LF at both ends, and all-blank text becomes empty: "  Door open\r\n"
// becomes "Door open".
std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

TMetricsSources::TMetricsSources(const link::TLinkDiagnostics& diagnostics,
                                 const link::TOrvoComAna& link, shm::TOrvoMonitData& monitor,
                                 AlarmText alarmText, const automation::TClientNotifier& notifier,
                                 Server server)
    : diagnostics_(diagnostics),
      link_(link),
      monitor_(monitor),
      alarmText_(std::move(alarmText)),
      notifier_(notifier),
      server_(std::move(server)) {}

TMetricsSnapshot TMetricsSources::Collect() const {
  TMetricsSnapshot s;
  s.link = diagnostics_.Snapshot();
  s.framesSent = link_.FramesSent();
  s.bytesReceived = link_.BytesReceived();
  s.bytesSent = link_.BytesSent();
  // A failed read leaves alarms empty and alarmsRead false, and the formatter then omits the
  // alarms_set count.
  if (auto flags = monitor_.GetAlarms(); flags.ok()) {
    s.alarmsRead = true;
    for (std::size_t n = 0; n < flags->size(); ++n) {
      // The index of each nonzero flag is the alarm number; without alarmText_ the text is empty.
      if ((*flags)[n] == 0) continue;
      const int number = static_cast<int>(n);
      s.alarms.push_back(
          {number, alarmText_ ? Trimmed(base::Cp932ToUtf8(alarmText_(number))) : ""});
    }
  }
  // server_ and its result may both be empty, and then clients and objects stay 0.
  if (const automation::TAutomationServer* server = server_ ? server_() : nullptr) {
    s.clients = server->ClientCount();
    s.objects = server->ObjectCount();
  }
  s.eventsDelivered = notifier_.EventsDelivered();
  s.messagesPosted = notifier_.MessagesPosted();
  s.eventSend = notifier_.EventTimes();
  return s;
}

}  // namespace tarvel::metrics
