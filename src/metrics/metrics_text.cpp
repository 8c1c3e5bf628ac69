/*
 * Renders a TMetricsSnapshot as Prometheus text exposition lines. TWriter accumulates the output:
 * Family writes the HELP and TYPE lines, Sample writes a name, an optional label set and a value,
 * and One does both for a single unlabeled series. Histogram turns a latency histogram into
 * cumulative _bucket, _sum and _count samples. FormatMetrics writes the families in a fixed order,
 * skipping ages whose timestamp is 0 and units with nothing to show; labeled families still get
 * their HELP and TYPE lines when they have no samples.
 */
#include "metrics/metrics_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvel::metrics {
namespace {

// Shortest round-trip text of a double, locale-free; Prometheus spells the specials itself.
std::string Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[32];
  // With no format argument, to_chars writes the shortest text that reads back to v, and always
  // with '.': 0.25 gives "0.25". 32 bytes hold any double in that form.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The integer overloads print counters exactly in decimal instead of going through double.
std::string Number(std::uint64_t v) {
  return std::to_string(v);
}

std::string Number(std::int64_t v) {
  return std::to_string(v);
}

class TWriter {
 public:
  // The help text is written unescaped, so it must not contain a newline.
  void Family(const char* name, const char* type, const char* help) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
  }
  // `labels` is the text inside the braces, already escaped by the caller: unit="3" with value 12
  // gives tarvel_unit_reports_total{unit="3"} 12.
  void Sample(const std::string& name, const std::string& labels, const std::string& value) {
    out_ += name;
    if (!labels.empty()) {
      out_ += '{';
      out_ += labels;
      out_ += '}';
    }
    out_ += ' ';
    out_ += value;
    out_ += '\n';
  }
  // T selects the Number overload, so the caller's cast decides whether a value prints as an
  // integer or as a double.
  template <typename T>
  void One(const char* name, const char* type, const char* help, T value) {
    Family(name, type, help);
    Sample(name, {}, Number(value));
  }
  // Moves the text out; the writer's string is left unspecified afterwards, so Take ends the
  // writer's use.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

void Histogram(TWriter& w, const char* name, const char* help, const link::TLatencyHistogram& h) {
  w.Family(name, "histogram", help);
  const std::string n = name;
  std::uint64_t cumulative = 0;
  const auto& counts = h.Counts();
  // The last entry of Counts gets no finite bucket; the +Inf line below carries Count(), the
  // total.
  for (std::size_t k = 0; k + 1 < counts.size(); ++k) {
    // Running sum, because a Prometheus bucket counts every observation up to its le, not just
    // bucket k's.
    cumulative += counts[k];
    // Durations are whole nanoseconds below the bucket's exclusive bound.
    const double le = static_cast<double>(link::TLatencyHistogram::UpperBoundNs(k) - 1) / 1e9;
    w.Sample(n + "_bucket", "le=\"" + Number(le) + "\"", Number(cumulative));
  }
  // +Inf must equal _count, so both use Count().
  w.Sample(n + "_bucket", "le=\"+Inf\"", Number(h.Count()));
  // The whole-nanosecond sum becomes seconds: 2'500'000'000 ns gives 2.5.
  w.Sample(n + "_sum", {}, Number(static_cast<double>(h.SumNs()) / 1e9));
  w.Sample(n + "_count", {}, Number(h.Count()));
}

}  // namespace

// Only backslash, double quote and newline are escaped, so a"b becomes a\"b; every other byte,
// UTF-8 included, passes through unchanged.
std::string EscapeLabel(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatMetrics(const TMetricsSnapshot& s) {
  using D = link::TLinkDiagnostics;
  const D::TSnapshot& l = s.link;
  TWriter w;
  // The cast to int64 makes the bool print as 1 or 0 through the integer overload.
  w.One("tarvel_link_up", "gauge", "1 while the controller link is up.",
        static_cast<std::int64_t>(l.linkUp ? 1 : 0));
  w.One("tarvel_link_generation", "gauge",
        "Connections made since the server started (1 for the first).", l.generation);
  // 0 means the event never happened, so the series is left out instead of showing an age measured
  // from the clock's origin.
  if (l.connectedNs != 0) {
    w.One("tarvel_link_connected_age_seconds", "gauge",
          "Seconds since the current (or last) connection came up.",
          D::AgeSeconds(l.takenNs, l.connectedNs));
  }
  if (l.lastFrameNs != 0) {
    w.One("tarvel_link_last_frame_age_seconds", "gauge", "Seconds since the last frame arrived.",
          D::AgeSeconds(l.takenNs, l.lastFrameNs));
  }
  w.One("tarvel_link_frames_received_total", "counter", "Frames received from the controller.",
        l.framesReceived);
  w.One("tarvel_link_frames_sent_total", "counter",
        "Frames accepted for the controller (sent or queued).", s.framesSent);
  w.One("tarvel_link_bytes_received_total", "counter", "Bytes read from the controller link.",
        s.bytesReceived);
  w.One("tarvel_link_bytes_sent_total", "counter", "Bytes written to the controller link.",
        s.bytesSent);
  w.One("tarvel_link_receive_errors_total", "counter",
        "Frames given up on the receive path (stalled mid-frame).", l.receiveErrors);
  w.One("tarvel_link_send_errors_total", "counter",
        "Frames that could not be sent (link closed, queue full, socket error).", l.sendErrors);
  w.One("tarvel_link_other_unit_frames_total", "counter",
        "Frames of unit ids the server has no slot for.", l.otherUnitFrames);
  w.One("tarvel_record_write_failures_total", "counter", "Link-status record writes that failed.",
        l.recordWriteFailures);
  // The family is written even with no missing records, giving its HELP and TYPE lines with no
  // samples.
  w.Family("tarvel_record_missing", "gauge",
           "1 for each shared record the server runs without (clients find no values there).");
  for (const auto& m : l.missingRecords) {
    w.Sample("tarvel_record_missing", "record=\"" + EscapeLabel(m.name) + "\"", "1");
  }

  w.Family("tarvel_unit_reports_total", "counter", "Frames received per controller unit id.");
  for (std::size_t u = 0; u < l.units.size(); ++u) {
    // The vector index is the unit id; units with no frames are skipped, so unit labels appear
    // only for ids that were seen.
    if (l.units[u].frames == 0) continue;
    w.Sample("tarvel_unit_reports_total", "unit=\"" + std::to_string(u) + "\"",
             Number(l.units[u].frames));
  }
  w.Family("tarvel_unit_report_age_seconds", "gauge",
           "Seconds since each controller unit last reported (units that reported only).");
  for (std::size_t u = 0; u < l.units.size(); ++u) {
    // A unit that never reported has lastNs 0 and gets no age.
    if (l.units[u].lastNs == 0) continue;
    w.Sample("tarvel_unit_report_age_seconds", "unit=\"" + std::to_string(u) + "\"",
             Number(D::AgeSeconds(l.takenNs, l.units[u].lastNs)));
  }

  Histogram(w, "tarvel_dispatch_duration_seconds",
            "Time to dispatch a received frame to its unit model (timed frames).", l.dispatch);
  Histogram(w, "tarvel_publish_duration_seconds",
            "Time of the publication pass after a frame: records, alarms, notifications.",
            l.publish);
  Histogram(w, "tarvel_event_send_duration_seconds",
            "Time the main thread spends firing one automation event (part of the publication).",
            s.eventSend);

  w.Family("tarvel_alarm", "gauge",
           "1 for each hardware alarm flag set in the monitor record, with its number and text.");
  // One series per set alarm, labeled with its number and its escaped text.
  for (const auto& a : s.alarms) {
    w.Sample("tarvel_alarm",
             "number=\"" + std::to_string(a.number) + "\",text=\"" + EscapeLabel(a.text) + "\"",
             "1");
  }
  // Left out when the monitor record could not be read, so a failed read is not reported as zero
  // alarms.
  if (s.alarmsRead) {
    w.One("tarvel_alarms_set", "gauge", "Hardware alarm flags set in the monitor record.",
          static_cast<std::uint64_t>(s.alarms.size()));
  }
  w.One("tarvel_automation_clients", "gauge", "Client connections holding automation objects.",
        s.clients);
  w.One("tarvel_automation_objects", "gauge", "Automation objects alive.", s.objects);
  w.Family("tarvel_notifications_delivered_total", "counter",
           "Notifications delivered to clients, by way (automation event or window message).");
  // One counter family whose two series are told apart by the way label.
  w.Sample("tarvel_notifications_delivered_total", "way=\"event\"", Number(s.eventsDelivered));
  w.Sample("tarvel_notifications_delivered_total", "way=\"window_message\"",
           Number(s.messagesPosted));
  return w.Take();
}

}  // namespace tarvel::metrics
