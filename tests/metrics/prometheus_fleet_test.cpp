// The fleet view end to end: the real `tarvel` with --metrics against the controller simulator,
// scraped by a real Prometheus (Debian's package) with the example's alerting rules, queried
// through Prometheus's HTTP API. Then hostile clients from other loopback addresses, while the
// simulator keeps reporting. Everything runs on loopback: the simulator on an address of
// 127/8 of this test's own (port 20000, which NetInfo.INI can name), tarvel on a private bus.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller_sim.h"
#include "http_probe.h"
#include "temp_dir.h"

namespace tarvel::metrics {
namespace {

using testing::Exchange;
using testing::Get;

// Runs the event loop (children's output is read meanwhile) until `done` or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

std::uint16_t FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

class Child {
 public:
  explicit Child(std::string name) : name_(std::move(name)) {
    p_.setProcessChannelMode(QProcess::MergedChannels);
  }
  ~Child() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.terminate();
    if (!p_.waitForFinished(5000)) {
      p_.kill();
      p_.waitForFinished(2000);
    }
  }
  QProcess& P() { return p_; }
  // Everything it printed so far.
  const QByteArray& Output() {
    out_ += p_.readAll();
    return out_;
  }
  void Dump() const { std::fprintf(stderr, "--- %s:\n%s\n", name_.c_str(), out_.constData()); }

 private:
  std::string name_;
  QProcess p_;
  QByteArray out_;
};

class PrometheusFleetTest : public testing::TempDirTest {
 protected:
  // One instant query; the result vector (empty on any failure).
  QJsonArray Query(const std::string& promql) {
    const std::string path = "/api/v1/query?query=" +
                             QUrl::toPercentEncoding(QString::fromStdString(promql)).toStdString();
    const testing::THttpAnswer a =
        Exchange("127.0.0.1", promPort_, "GET " + path + " HTTP/1.0\r\n\r\n");
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body())).object();
    return o.value("data").toObject().value("result").toArray();
  }
  // The value of the first series of `promql`, if there is one.
  std::optional<double> Value(const std::string& promql) {
    const QJsonArray r = Query(promql);
    if (r.isEmpty()) return std::nullopt;
    return r.first().toObject().value("value").toArray().at(1).toString().toDouble();
  }
  // Waits until the first series of `promql` satisfies `ok`; false after `ms`.
  bool Until(const std::string& promql, const std::function<bool(double)>& ok, int ms = 20000) {
    return WaitFor(
        [&] {
          const auto v = Value(promql);
          return v && ok(*v);
        },
        ms);
  }

  std::uint16_t promPort_ = 0;
};

TEST_F(PrometheusFleetTest, ScrapedLinkStalenessAndAlarmsAndHostileClientsRefused) {
  const QString prometheus = QStandardPaths::findExecutable("prometheus");
  if (prometheus.isEmpty()) {
    GTEST_SKIP() << "no prometheus binary on PATH (Debian package \"prometheus\"; "
                    "scripts/install-deps installs it)";
  }
  // The simulator on an address of this test's own, so the port NetInfo.INI fixes is free.
  const std::string host = "127.0." + std::to_string(100 + ::getpid() % 150) + "." +
                           std::to_string(2 + ::getpid() % 250);
  tarvel::testing::ControllerSim sim({"--host", QString::fromStdString(host), "--port", "20000"});
  ASSERT_TRUE(sim.start()) << "the simulator could not listen on " << host << ":20000";
  ASSERT_EQ(sim.port(), 20000);

  // tarvel as an instrument PC runs it: a working folder beside ../Data, a bus of its own.
  const std::filesystem::path work = dir_ / "work";
  WriteAll(dir_ / "Data" / "NetInfo.INI", "IP = " + host + "\nPort = 20000\nLog = \n");
  std::filesystem::create_directories(work);
  Child bus("dbus-daemon");
  bus.P().setProcessChannelMode(QProcess::SeparateChannels);
  bus.P().start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(WaitFor([&] { return bus.P().canReadLine() || bus.Output().contains('\n'); }, 10000));
  const QString busAddress = QString::fromUtf8(bus.P().readLine()).trimmed();
  ASSERT_FALSE(busAddress.isEmpty());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
  env.insert("TARVEL_ORVO_ROOT", QString::fromStdString(dir_.string()));
  env.insert("XDG_DATA_HOME", QString::fromStdString((dir_ / "xdg").string()));

  Child tarvel("tarvel");
  tarvel.P().setProcessEnvironment(env);
  tarvel.P().setWorkingDirectory(QString::fromStdString(work.string()));
  tarvel.P().start(TARVEL_BIN, {"--no-window", "--connect", "--metrics", "127.0.0.1:0"});
  std::uint16_t metricsPort = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const QByteArray& out = tarvel.Output();
        const qsizetype at = out.indexOf("metrics: serving http://127.0.0.1:");
        if (at < 0) return false;
        metricsPort = static_cast<std::uint16_t>(out.mid(at + 34).split('/').first().toUInt());
        return true;
      },
      10000))
      << tarvel.Output().constData();
  ASSERT_NE(metricsPort, 0);

  // Prometheus with a one-second scrape and the example's alerting rules.
  promPort_ = FreePort();
  const std::filesystem::path config = dir_ / "prometheus.yml";
  WriteAll(config,
           "global: {scrape_interval: 1s, scrape_timeout: 900ms, evaluation_interval: 1s}\n"
           "rule_files: [\"" TARVEL_RULES
           "\"]\n"
           "scrape_configs:\n"
           "  - job_name: tarvel\n"
           "    static_configs:\n"
           "      - targets: [\"127.0.0.1:" +
               std::to_string(metricsPort) + "\"]\n        labels: {instrument: test}\n");
  Child prom("prometheus");
  prom.P().start(
      prometheus,
      {"--config.file=" + QString::fromStdString(config.string()),
       "--storage.tsdb.path=" + QString::fromStdString((dir_ / "tsdb").string()),
       "--web.listen-address=127.0.0.1:" + QString::number(promPort_), "--log.level=warn"});

  bool ok = Until(
      "tarvel_link_up{instrument=\"test\"}", [](double v) { return v == 1; }, 30000);
  if (!ok) {
    tarvel.Dump();
    prom.Output();
    prom.Dump();
  }
  ASSERT_TRUE(ok) << "Prometheus never saw the link up";

  // An alarm raised through SockSystem appears with its number and text, and the example's
  // rule for it fires.
  Child client("tarvel-client");
  client.P().setProcessEnvironment(env);
  client.P().start(TARVEL_CLIENT, {"create ProjectTarvel.SockSystem", "call put_SetAlarm 87"});
  ASSERT_TRUE(client.P().waitForFinished(15000));
  EXPECT_EQ(client.P().exitCode(), 0) << client.Output().constData();
  ASSERT_TRUE(WaitFor([&] { return !Query("tarvel_alarm{number=\"87\"}").isEmpty(); }, 20000));
  const QJsonObject alarm = Query("tarvel_alarm{number=\"87\"}").first().toObject();
  EXPECT_TRUE(alarm.value("metric").toObject().value("text").toString().startsWith("Stage Error"))
      << QJsonDocument(alarm).toJson().constData();
  EXPECT_TRUE(WaitFor(
      [&] { return !Query("ALERTS{alertname=\"TarvelAlarm87\",alertstate=\"firing\"}").isEmpty(); },
      20000));

  // A unit that reported once (the system unit, at the link's first phase) ages.
  const auto age = Value("tarvel_unit_report_age_seconds{unit=\"1\"}");
  ASSERT_TRUE(age.has_value());
  EXPECT_TRUE(
      Until("tarvel_unit_report_age_seconds{unit=\"1\"}", [&](double v) { return v >= *age + 2; }));

  // Hostile clients from other addresses: idle and trickling connections, huge headers, other
  // paths. Meanwhile the simulator reports and Prometheus still scrapes.
  const auto frames = Value("tarvel_link_frames_received_total");
  ASSERT_TRUE(frames.has_value());
  const std::uint16_t port = metricsPort;
  struct Hostile {
    int opened = 0;
    int closed = 0;
    int notFound = 0;
    int hugeRefused = 0;
  } h;
  std::thread hostile([&h, port] {
    std::vector<int> idle;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
      for (int i = 0; i < 20; ++i) {
        const int fd = testing::ConnectFrom(from, port);
        if (fd < 0) continue;
        ++h.opened;
        (void)::send(fd, "GET /met", 8, MSG_NOSIGNAL);
        idle.push_back(fd);
      }
    }
    for (int i = 0; i < 10; ++i) {
      if (Exchange("127.0.0.4", port, Get("/admin")).status == 404) ++h.notFound;
      const testing::THttpAnswer big =
          Exchange("127.0.0.4", port,
                   "GET /metrics HTTP/1.1\r\nX: " + std::string(100000, 'x') + "\r\n\r\n");
      if (big.closed && big.status != 200) ++h.hugeRefused;
    }
    for (int fd : idle) {
      if (testing::ReadAnswer(fd).closed) ++h.closed;
      ::close(fd);
    }
  });
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(sim.command("report 10 1"));
  const double scrapesBefore = Value("count_over_time(up{instrument=\"test\"}[10m])").value_or(0);
  hostile.join();
  EXPECT_EQ(h.opened, 40);
  EXPECT_EQ(h.closed, 40);
  EXPECT_EQ(h.notFound, 10);
  EXPECT_EQ(h.hugeRefused, 10);
  EXPECT_TRUE(
      Until("tarvel_link_frames_received_total", [&](double v) { return v >= *frames + 10; }));
  EXPECT_TRUE(Until("count_over_time(up{instrument=\"test\"}[10m])",
                    [&](double v) { return v >= scrapesBefore + 2; }));
  EXPECT_EQ(Value("up{instrument=\"test\"}"), 1.0);
  EXPECT_EQ(tarvel.P().state(), QProcess::Running);
}

}  // namespace
}  // namespace tarvel::metrics
