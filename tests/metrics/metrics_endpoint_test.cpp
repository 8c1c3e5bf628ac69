// The metrics endpoint: the text it serves, the addresses it takes, and the HTTP server under
// honest and hostile clients over real loopback sockets.
#include <gtest/gtest.h>

#include <QThread>

#include <string>
#include <vector>

#include "http_probe.h"
#include "metrics/metrics_address.h"
#include "metrics/metrics_server.h"
#include "metrics/metrics_text.h"

namespace tarvel::metrics {
namespace {

using testing::Exchange;
using testing::Get;
using testing::RunOffThread;

bool Has(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

TEST(MetricsText, FiguresHistogramsAlarmsAndNeverTimes) {
  TMetricsSnapshot s;
  s.link.takenNs = 10'000'000'000;
  s.link.linkUp = true;
  s.link.generation = 2;
  s.link.connectedNs = 7'500'000'000;
  s.link.framesReceived = 41;
  s.link.units[10] = {40, 9'000'000'000};
  s.link.units[1] = {1, 0};  // counted but never dated: no age
  s.link.missingRecords.push_back({"CanDialData", "no room"});
  s.link.dispatch.Add(500);      // bucket 0 (below 1024 ns)
  s.link.dispatch.Add(3000);     // bucket 2 (2048..4095 ns)
  s.link.dispatch.Add(1 << 30);  // far out
  s.framesSent = 5;
  s.alarms = {{87, "Stage \"X\" limit \\ contact\nnow"}};
  s.alarmsRead = true;
  s.eventsDelivered = 3;
  const std::string t = FormatMetrics(s);

  for (const char* line : {
           "tarvel_link_up 1",
           "tarvel_link_generation 2",
           "tarvel_link_connected_age_seconds 2.5",
           "tarvel_link_frames_received_total 41",
           "tarvel_link_frames_sent_total 5",
           "tarvel_record_missing{record=\"CanDialData\"} 1",
           "tarvel_unit_reports_total{unit=\"10\"} 40",
           "tarvel_unit_reports_total{unit=\"1\"} 1",
           "tarvel_unit_report_age_seconds{unit=\"10\"} 1",
           "tarvel_dispatch_duration_seconds_bucket{le=\"1.023e-06\"} 1",
           "tarvel_dispatch_duration_seconds_bucket{le=\"2.047e-06\"} 1",
           "tarvel_dispatch_duration_seconds_bucket{le=\"4.095e-06\"} 2",
           "tarvel_dispatch_duration_seconds_bucket{le=\"+Inf\"} 3",
           "tarvel_dispatch_duration_seconds_count 3",
           "tarvel_publish_duration_seconds_count 0",
           "tarvel_alarm{number=\"87\",text=\"Stage \\\"X\\\" limit \\\\ contact\\nnow\"} 1",
           "tarvel_alarms_set 1",
           "tarvel_notifications_delivered_total{way=\"event\"} 3",
           "# TYPE tarvel_dispatch_duration_seconds histogram",
       }) {
    EXPECT_TRUE(Has(t, line)) << "missing: " << line << "\n" << t;
  }
  // Times that never were are left out, not given a made-up age.
  EXPECT_EQ(t.find("tarvel_link_last_frame_age_seconds "), std::string::npos);
  EXPECT_EQ(t.find("tarvel_unit_report_age_seconds{unit=\"1\"}"), std::string::npos);
  // The bucket counts are cumulative and never fall.
  std::uint64_t last = 0;
  for (std::size_t at = t.find("tarvel_dispatch_duration_seconds_bucket"); at != std::string::npos;
       at = t.find("tarvel_dispatch_duration_seconds_bucket", at + 1)) {
    const std::uint64_t v = std::stoull(t.substr(t.find(' ', at) + 1));
    EXPECT_GE(v, last);
    last = v;
  }
}

TEST(MetricsAddress, ParsesWhatTheUserNamesAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
  };
  for (const Case& c : std::vector<Case>{
           {"9464", "127.0.0.1:9464"},
           {"localhost:0", "127.0.0.1:0"},
           {"127.0.0.1:9464", "127.0.0.1:9464"},
           {"0.0.0.0:9464", "0.0.0.0:9464"},
           {"[::1]:9464", "[::1]:9464"},
           {"", nullptr},
           {"65536", nullptr},
           {"-1", nullptr},
           {"127.0.0.1:", nullptr},
           {"127.0.0.1:94x", nullptr},
           {"instrument7.lab:9464", nullptr},  // no name look-ups
           {"::1:9464", nullptr},
           {"[::1]9464", nullptr},
           {"[::1", nullptr},
       }) {
    const auto r = ParseMetricsAddress(c.text);
    if (c.shown) {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.status().message();
      EXPECT_EQ(r->ToString(), c.shown) << c.text;
    } else {
      EXPECT_FALSE(r.ok()) << c.text << " taken as " << r->ToString();
    }
  }
}

class MetricsServerTest : public ::testing::Test {
 protected:
  void Start(TMetricsServer::TLimits limits = {}) {
    server_ = std::make_unique<TMetricsServer>(
        [this] {
          // The snapshot is taken where the models live.
          if (QThread::currentThread() != QCoreApplication::instance()->thread()) offThread_ = true;
          TMetricsSnapshot s;
          s.link.framesReceived = ++collects_;
          return s;
        },
        limits);
    const auto address = ParseMetricsAddress("127.0.0.1:0");
    ASSERT_TRUE(address.ok());
    ASSERT_TRUE(server_->Start(*address).ok());
    port_ = server_->Port();
    ASSERT_NE(port_, 0);
  }
  testing::THttpAnswer Ask(const std::string& request, const char* from = "127.0.0.1") {
    const std::uint16_t port = port_;
    return RunOffThread([=] { return Exchange(from, port, request); });
  }

  std::unique_ptr<TMetricsServer> server_;
  std::uint16_t port_ = 0;
  int collects_ = 0;
  bool offThread_ = false;
};

TEST_F(MetricsServerTest, ServesGetMetricsAndAnswersAnythingElse404) {
  Start();
  const testing::THttpAnswer ok = Ask(Get("/metrics"));
  EXPECT_EQ(ok.status, 200) << ok.text;
  EXPECT_NE(ok.text.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << ok.text;
  EXPECT_TRUE(Has(ok.Body(), "tarvel_link_frames_received_total 1")) << ok.Body();

  struct Case {
    const char* what;
    std::string request;
  };
  for (const Case& c : std::vector<Case>{
           {"root", Get("/")},
           {"other path", Get("/metrics/x")},
           {"traversal", Get("/../metrics")},
           {"POST",
            "POST /metrics HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\nhello"},
           {"HEAD", "HEAD /metrics HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"},
           {"DELETE", "DELETE /metrics HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"},
       }) {
    EXPECT_EQ(Ask(c.request).status, 404) << c.what;
  }
  // Malformed requests get an error status (or are dropped), never an answer of figures.
  for (const std::string& bad :
       {std::string("\x01\x02\x03 nonsense\r\n\r\n"), std::string("GET /metrics HTTP/9.9\r\n\r\n"),
        std::string("GET /metrics HTTP/1.1\r\nHost: t\r\nContent-Length: -4\r\n\r\n")}) {
    const testing::THttpAnswer a = Ask(bad);
    EXPECT_TRUE(a.status == 0 || a.status >= 400) << a.text;
  }
  // A request with huge headers is refused before it is buffered whole.
  const std::string huge =
      "GET /metrics HTTP/1.1\r\nHost: t\r\nX-Fill: " + std::string(256 * 1024, 'a') +
      "\r\nConnection: close\r\n\r\n";
  const testing::THttpAnswer big = Ask(huge);
  EXPECT_TRUE(big.closed);
  EXPECT_TRUE(big.status == 0 || big.status >= 400) << big.text.substr(0, 200);
  // Still serving, and every snapshot was taken on the main thread.
  EXPECT_EQ(Ask(Get("/metrics")).status, 200);
  EXPECT_FALSE(offThread_);
}

TEST_F(MetricsServerTest, HostileClientsCannotHoldIt) {
  TMetricsServer::TLimits limits;
  limits.perAddress = 4;
  limits.connections = 16;
  limits.idleSeconds = 1;
  limits.reuseNs = 0;  // every request takes a snapshot: the main thread is really asked
  Start(limits);
  const std::uint16_t port = port_;
  // Another host (127.0.0.2) opens many connections and sends half a request on each, then
  // nothing; meanwhile this host is served, and the idle ones are all closed.
  struct Outcome {
    int idleOpened = 0;
    int idleClosed = 0;
    int servedMeanwhile = 0;
  };
  const Outcome o = RunOffThread([port] {
    Outcome r;
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) {
      const int fd = testing::ConnectFrom("127.0.0.2", port);
      if (fd < 0) continue;
      ++r.idleOpened;
      (void)::send(fd, "GET /metr", 9, MSG_NOSIGNAL);
      idle.push_back(fd);
    }
    for (int i = 0; i < 3; ++i) {
      if (Exchange("127.0.0.1", port, Get("/metrics")).status == 200) ++r.servedMeanwhile;
    }
    for (int fd : idle) {
      if (testing::ReadAnswer(fd).closed) ++r.idleClosed;  // beyond the limit, or idle too long
      ::close(fd);
    }
    return r;
  });
  EXPECT_EQ(o.idleOpened, 12);
  EXPECT_EQ(o.servedMeanwhile, 3);
  EXPECT_EQ(o.idleClosed, 12);
  EXPECT_GE(server_->Snapshots(), 3u);
  // A client that trickles its request byte by byte holds one slot of its own host only.
  const auto trickled = RunOffThread([port] {
    const int fd = testing::ConnectFrom("127.0.0.3", port);
    const std::string req = Get("/metrics");
    bool servedOther = false;
    for (std::size_t i = 0; i < req.size() / 2; ++i) {
      (void)::send(fd, req.data() + i, 1, MSG_NOSIGNAL);
      if (i == 4) servedOther = Exchange("127.0.0.1", port, Get("/metrics")).status == 200;
    }
    ::close(fd);
    return servedOther;
  });
  EXPECT_TRUE(trickled);
}

}  // namespace
}  // namespace tarvel::metrics
