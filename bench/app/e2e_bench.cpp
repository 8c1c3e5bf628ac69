// End to end: how long a stage report takes from the controller's socket to a client.
//
// This process builds the production graph headless (as tarvel does) and plays the controller
// on a loopback socket: it sends stage item-1 reports one at a time, each with a new X position.
// Two child processes of this same program stand for the clients:
//   --watch-shm   polls the stage record through the C library (libtarvel_shm) and prints the
//                 monotonic time at which each new X position appears;
//   --watch-event makes a SockSystem object over D-Bus, advises it and prints the monotonic time
//                 of every OnMyEvent(1128).
// The controller thread waits for both before it sends the next report (a report neither saw
// within a second counts as lost). CLOCK_MONOTONIC is one clock for every process of the machine.
//
// Prints:  e2e floor socket_wake p50_us=<n> p99_us=<n>
//          e2e report_to_shm p50_us=<n> p99_us=<n>
//          e2e server dispatch ...; publish ...   (the server's own time per report)
//          e2e server main_thread_cpu_per_report_us=<n>
//          e2e server publish_without_signal mean_us=<n>; event_send ...
//          e2e report_to_shm split: socket_to_server ..., server_to_reader ...
//          e2e floor dbus_signal p50_us=<n> p99_us=<n>
//          e2e report_to_event p50_us=<n> p99_us=<n>
// The floor is what one loopback send costs until a thread blocked in poll() runs, with the same
// pauses between sends: no server can deliver below it. On a virtual machine with idle cores it
// is often tens of microseconds, and a report passes at least two such wakes to reach a record
// reader (the server, then the reader) and at least three more to reach an event client (the
// bus daemon, then the client's bus thread and its main thread). The D-Bus floor is a bare Qt
// D-Bus signal from this process to a child (--watch-floor) through the same bus, sent and
// received as the server's OnMyEvent is: the event path's own floor.
// Needs a session bus (run it under dbus-run-session); without one the event line says why.
// --reports N sets the number of reports (default 2000).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/production_graph.h"
#include "base/notification_ids.h"
#include "loopback.h"
#include "shm/record_layout.h"
#include "stage_report.h"
#include "support/own_records.h"
#include "tarvel_shm.h"

extern char** environ;

namespace {

constexpr int kLostAfterMs = 1000;

std::int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t ThreadCpuNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Say(const char* fmt, const std::string& what) {
  std::fprintf(stderr, fmt, what.c_str());
  std::fflush(stderr);
}

// ---- child: the stage record through the C library ----

int WatchShm() {
  tarvel_shm* h = nullptr;
  const char* suffix = std::getenv("TARVEL_SHM_SUFFIX");
  // The server creates the record; wait for it a bounded time.
  const std::int64_t give_up = NowNs() + 10'000'000'000;
  while (tarvel_shm_open("OrvoStageData", suffix ? suffix : "", 0, &h) != 0) {
    if (NowNs() > give_up) {
      Say("watch-shm: %s\n", tarvel_shm_open_error());
      return 1;
    }
    ::usleep(10000);
  }
  // When the server took each frame off the socket: splits the trip into the kernel's part and
  // the server's plus this reader's.
  tarvel_shm_link* link = nullptr;
  if (tarvel_shm_link_open(suffix ? suffix : "", &link) != 0) link = nullptr;
  // The default timer slack (50 us) would stretch every pause below far past its length.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::printf("ready\n");
  std::fflush(stdout);
  double last = 0.0;
  const timespec pause{0, 20000};  // 20 us between reads: a client polling hard, not spinning
  for (;;) {
    double x = 0.0;
    if (tarvel_shm_read_ext(h, TARVEL_SHM_CODE_STAGE, 7, &x) == 0 && x != last) {
      const std::int64_t t = NowNs();
      last = x;
      tarvel_shm_link_status status{};
      const long long taken = link && tarvel_shm_link_read(link, &status) == 0
                                  ? static_cast<long long>(status.units[10].last_ns)
                                  : 0;
      std::printf("shm %.0f %lld %lld\n", x, static_cast<long long>(t), taken);
      std::fflush(stdout);
      if (x < 0) break;  // the last report
    }
    ::nanosleep(&pause, nullptr);
  }
  if (link) tarvel_shm_link_close(link);
  tarvel_shm_close(h);
  return 0;
}

// ---- child: OnMyEvent over D-Bus ----

class TEventWatcher : public QObject {
  Q_OBJECT
 public slots:
  void OnMyEvent(int msg) {
    const std::int64_t t = NowNs();
    if (msg != tarvel::base::kNotifyChangeStage) return;
    std::printf("event %lld\n", static_cast<long long>(t));
    std::fflush(stdout);
  }
};

int WatchEvent(const QString& service) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::printf("error no session bus\n");
    return 1;
  }
  auto call = [&](const QString& path, const QString& iface, const QString& member,
                  const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, member);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, 10000);
  };
  const QDBusMessage made = call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject",
                                 {QString("ProjectTarvel.SockSystem")});
  if (made.type() != QDBusMessage::ReplyMessage || made.arguments().isEmpty()) {
    std::printf("error CreateObject: %s\n", qPrintable(made.errorMessage()));
    return 1;
  }
  const QString path = made.arguments().at(0).value<QDBusObjectPath>().path().isEmpty()
                           ? made.arguments().at(0).toString()
                           : made.arguments().at(0).value<QDBusObjectPath>().path();
  TEventWatcher watcher;
  if (!bus.connect(service, path, "ProjectTarvel.ISockSystemEvents", "OnMyEvent", &watcher,
                   SLOT(OnMyEvent(int)))) {
    std::printf("error the bus refused the match rule\n");
    return 1;
  }
  for (const auto& [iface, member, args] : std::vector<std::tuple<QString, QString, QVariantList>>{
           {"ProjectTarvel.ConnectionPoint", "Advise", {}},
           {"ProjectTarvel.ISockSystem", "put_UseEventFlag", {true}}}) {
    const QDBusMessage r = call(path, iface, member, args);
    if (r.type() != QDBusMessage::ReplyMessage) {
      std::printf("error %s: %s\n", qPrintable(member), qPrintable(r.errorMessage()));
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Ends when the parent closes our stdin.
  std::thread([] {
    char b;
    while (::read(0, &b, 1) > 0) {
    }
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
  }).detach();
  return QCoreApplication::exec();
}

// ---- child: the D-Bus floor, a bare signal from the parent ----

class TFloorWatcher : public QObject {
  Q_OBJECT
 public slots:
  void Ping(int n) {
    const std::int64_t t = NowNs();
    std::printf("ping %d %lld\n", n, static_cast<long long>(t));
    std::fflush(stdout);
  }
};

int WatchFloor() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::printf("error no session bus\n");
    return 1;
  }
  TFloorWatcher watcher;
  if (!bus.connect(QString(), "/Bench", "ProjectTarvel.BenchFloor", "Ping", &watcher,
                   SLOT(Ping(int)))) {
    std::printf("error the bus refused the match rule\n");
    return 1;
  }
  std::printf("ready %s\n", qPrintable(bus.baseService()));
  std::fflush(stdout);
  std::thread([] {
    char b;
    while (::read(0, &b, 1) > 0) {
    }
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
  }).detach();
  return QCoreApplication::exec();
}

// ---- the floor: one bare wake over loopback ----

std::vector<double> SocketWakeUs(int samples) {
  std::uint16_t port = 0;
  const int l = tarvel::bench::ListenLoopback(&port);
  const int a = tarvel::bench::ConnectLoopback(port);
  const int b = ::accept(l, nullptr, nullptr);
  const int one = 1;
  ::setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::atomic<std::int64_t> woke{0};
  std::thread reader([b, &woke] {
    char buf[64];
    for (;;) {
      pollfd p{b, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      const std::int64_t t = NowNs();
      if (::recv(b, buf, sizeof buf, 0) <= 0) return;
      woke.store(t);
    }
  });
  std::vector<double> us;
  for (int i = 0; i < samples; ++i) {
    woke.store(0);
    const std::int64_t t0 = NowNs();
    if (::send(a, "x", 1, MSG_NOSIGNAL) != 1) break;
    // Polled with short pauses, as the controller thread below waits on its pipes.
    const std::int64_t give_up = t0 + 1'000'000'000;
    while (woke.load() == 0 && NowNs() < give_up) ::usleep(20);
    if (woke.load() != 0) us.push_back(static_cast<double>(woke.load() - t0) / 1000.0);
    ::usleep(500);  // as between reports
  }
  ::shutdown(a, SHUT_RDWR);
  reader.join();
  ::close(a);
  ::close(b);
  ::close(l);
  return us;
}

// ---- parent ----

struct TChild {
  pid_t pid = -1;
  int out = -1;  // its stdout
  int in = -1;   // its stdin
  std::string buffer;
};

std::optional<TChild> Spawn(const char* self, std::vector<std::string> args) {
  int out[2], in[2];
  if (::pipe(out) != 0 || ::pipe(in) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  std::vector<char*> argv{const_cast<char*>(self)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TChild c;
  const int rc = posix_spawn(&c.pid, self, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(in[0]);
  if (rc != 0) return std::nullopt;
  c.out = out[0];
  c.in = in[1];
  return c;
}

// The next line of the child, or nullopt after `ms` or at its end.
std::optional<std::string> Line(TChild& c, int ms) {
  const std::int64_t end = NowNs() + static_cast<std::int64_t>(ms) * 1000000;
  for (;;) {
    const std::size_t nl = c.buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = c.buffer.substr(0, nl);
      c.buffer.erase(0, nl + 1);
      return line;
    }
    const std::int64_t left = end - NowNs();
    if (left <= 0) return std::nullopt;
    pollfd p{c.out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left / 1000000) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    c.buffer.append(buf, static_cast<std::size_t>(n));
  }
}

void End(TChild& c) {
  if (c.in >= 0) ::close(c.in);
  if (c.pid > 0) {
    // Each child ends by itself once its input closes or its last report came; bounded anyway.
    for (int i = 0; i < 200; ++i) {
      int st = 0;
      if (::waitpid(c.pid, &st, WNOHANG) == c.pid) {
        c.pid = -1;
        break;
      }
      ::usleep(10000);
    }
    if (c.pid > 0) {
      ::kill(c.pid, SIGKILL);
      ::waitpid(c.pid, nullptr, 0);
    }
  }
  if (c.out >= 0) ::close(c.out);
}

std::string Percentiles(std::vector<double> us, int lost) {
  if (us.empty()) return "no samples, lost=" + std::to_string(lost);
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[std::min(us.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(us.size())))];
  };
  char line[128];
  std::snprintf(line, sizeof line, "p50_us=%.0f p99_us=%.0f", at(0.50), at(0.99));
  std::string s = line;
  if (lost > 0) s += " lost=" + std::to_string(lost);
  return s;
}

// The server's own share, from the link's histograms: mean, the bucket bound below which 99% of
// the frames fell, and the largest.
std::string ServerShare(const tarvel::link::TLatencyHistogram& h) {
  if (h.Count() == 0) return "no samples";
  std::uint64_t seen = 0;
  std::uint64_t p99 = 0;
  for (std::size_t k = 0; k < tarvel::link::TLatencyHistogram::kBuckets; ++k) {
    seen += h.Counts()[k];
    if (seen * 100 >= h.Count() * 99) {
      p99 = tarvel::link::TLatencyHistogram::UpperBoundNs(k);
      break;
    }
  }
  char line[160];
  std::snprintf(line, sizeof line, "mean_us=%.1f p99_below_us=%.1f max_us=%.1f",
                static_cast<double>(h.SumNs()) / static_cast<double>(h.Count()) / 1000.0,
                static_cast<double>(p99) / 1000.0, static_cast<double>(h.MaxNs()) / 1000.0);
  return line;
}

// The D-Bus floor: a bare Qt D-Bus signal from this process's main thread to a child's main
// thread through the same bus, built and sent as the server sends OnMyEvent (a targeted signal
// with one int). Nothing a server does can deliver an event below it.
std::vector<double> DBusSignalUs(const char* self, int samples, std::string* error) {
  std::vector<double> us;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    *error = "no session bus";
    return us;
  }
  std::optional<TChild> child = Spawn(self, {"--watch-floor"});
  const std::optional<std::string> ready = child ? Line(*child, 15000) : std::nullopt;
  if (!ready || ready->rfind("ready ", 0) != 0) {
    *error = ready ? *ready : "the floor watcher did not start";
    if (child) End(*child);
    return us;
  }
  const QString peer = QString::fromStdString(ready->substr(6));
  for (int i = 0; i < samples; ++i) {
    const std::int64_t t0 = NowNs();
    QDBusMessage m =
        QDBusMessage::createTargetedSignal(peer, "/Bench", "ProjectTarvel.BenchFloor", "Ping");
    m << qint32(i);
    bus.send(m);
    for (;;) {
      const std::optional<std::string> l = Line(*child, kLostAfterMs);
      if (!l) break;
      int n = -1;
      long long t = 0;
      if (std::sscanf(l->c_str(), "ping %d %lld", &n, &t) == 2 && n == i) {
        us.push_back(static_cast<double>(t - t0) / 1000.0);
        break;
      }
    }
    ::usleep(500);  // as between reports
  }
  End(*child);
  return us;
}

struct TResults {
  std::string serverDispatch, serverPublish, eventSend, publishWithoutSignal;
  std::vector<double> shmUs, eventUs;
  // The stage-record trip split at the moment the server took the frame off its socket.
  std::vector<double> socketUs, serverUs;
  int shmLost = 0, eventLost = 0;
  double cpuPerReportUs = 0;
  std::string eventError;
};

// The controller: accepts the server's connection, drains what it sends, and sends the reports.
void Controller(int listenFd, const char* self, int reports, const QString& service,
                TResults* out) {
  const int c = ::accept(listenFd, nullptr, nullptr);
  const int one = 1;
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::thread drain([c] {
    char buf[65536];
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
  });
  std::optional<TChild> shm = Spawn(self, {"--watch-shm"});
  std::optional<TChild> event = Spawn(self, {"--watch-event", service.toStdString()});
  const bool shmReady = shm && Line(*shm, 15000) == std::optional<std::string>("ready");
  std::optional<std::string> eventReady = event ? Line(*event, 15000) : std::nullopt;
  if (!eventReady || *eventReady != "ready") {
    out->eventError = eventReady ? *eventReady : "the event watcher did not start";
  }
  const bool events = out->eventError.empty();
  if (!shmReady) out->shmLost = reports;
  for (int i = 1; i <= reports && shmReady; ++i) {
    const float x = i == reports ? -1.0f : static_cast<float>(i);
    const std::vector<std::uint8_t> frame = tarvel::bench::StageReport(x);
    const std::int64_t t0 = NowNs();
    if (::send(c, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
      break;
    bool sawShm = false, sawEvent = !events;
    while (!sawShm || !sawEvent) {
      const std::int64_t waited = (NowNs() - t0) / 1000000;
      if (waited > kLostAfterMs) break;
      if (!sawShm) {
        if (std::optional<std::string> l = Line(*shm, sawEvent ? kLostAfterMs : 1)) {
          long long t = 0, taken = 0;
          double v = 0;
          if (std::sscanf(l->c_str(), "shm %lf %lld %lld", &v, &t, &taken) >= 2 &&
              static_cast<float>(v) == x) {
            out->shmUs.push_back(static_cast<double>(t - t0) / 1000.0);
            if (taken >= t0 && taken <= t) {
              out->socketUs.push_back(static_cast<double>(taken - t0) / 1000.0);
              out->serverUs.push_back(static_cast<double>(t - taken) / 1000.0);
            }
            sawShm = true;
          }
        }
      }
      if (!sawEvent) {
        if (std::optional<std::string> l = Line(*event, sawShm ? kLostAfterMs : 1)) {
          long long t = 0;
          if (std::sscanf(l->c_str(), "event %lld", &t) == 1) {
            out->eventUs.push_back(static_cast<double>(t - t0) / 1000.0);
            sawEvent = true;
          }
        }
      }
    }
    if (!sawShm) ++out->shmLost;
    if (!sawEvent) ++out->eventLost;
    ::usleep(500);  // the server idle again before the next report
  }
  if (shm) End(*shm);
  if (event) End(*event);
  ::shutdown(c, SHUT_RDWR);
  drain.join();
  ::close(c);
  QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

int RunParent(const char* self, int reports) {
  // Records of our own, so a running server's records are never touched.
  const tarvel::testing::TOwnRecordNames records("e2e");
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tarvel-e2e-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Data");
  std::filesystem::create_directories(root / "work");
  ::setenv("TARVEL_ORVO_ROOT", root.c_str(), 1);
  std::filesystem::current_path(root / "work");

  const std::vector<double> floorUs = SocketWakeUs(reports);
  std::string dbusFloorError;
  const std::vector<double> dbusFloorUs = DBusSignalUs(self, reports, &dbusFloorError);

  std::uint16_t port = 0;
  const int listenFd = tarvel::bench::ListenLoopback(&port);
  const QString service = QString("ProjectTarvel.Bench%1").arg(::getpid());

  tarvel::app::TGraphOptions o;
  o.window = false;
  o.port = std::to_string(port);
  o.busName = service;
  o.hub.useASEM = false;
  const std::string dataDir = (root / "Data").string();
  o.findDataDir = [dataDir](int) -> tarvel::base::Result<std::string> { return dataDir; };
  TResults results;
  {
    tarvel::app::TProductionGraph graph(std::move(o));
    if (!graph.Start().ok()) results.eventError = "the bus name could not be claimed";
    graph.Hub().PressConnect();
    std::thread controller(Controller, listenFd, self, reports, service, &results);
    // The main thread's processor time over the run (not its waits): what each report costs the
    // server, steadier than the latencies on a busy machine.
    const std::int64_t cpu0 = ThreadCpuNs();
    QCoreApplication::exec();
    results.cpuPerReportUs =
        static_cast<double>(ThreadCpuNs() - cpu0) / 1000.0 / static_cast<double>(reports);
    controller.join();
    results.serverDispatch = ServerShare(graph.Link().DispatchTimes());
    results.serverPublish = ServerShare(graph.Link().PublishTimes());
    // The signal's share of the pass: firing the event, timed by the notifier for every event.
    const tarvel::link::TLatencyHistogram& publish = graph.Link().PublishTimes();
    const tarvel::link::TLatencyHistogram& send = graph.Notifier().EventTimes();
    results.eventSend = ServerShare(send);
    if (publish.Count() > 0 && send.Count() > 0) {
      const double perReport =
          static_cast<double>(publish.SumNs()) / static_cast<double>(publish.Count());
      const double perEvent = static_cast<double>(send.SumNs()) / static_cast<double>(send.Count());
      char line[96];
      std::snprintf(line, sizeof line, "mean_us=%.1f", (perReport - perEvent) / 1000.0);
      results.publishWithoutSignal = line;
    }
  }
  ::close(listenFd);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);

  std::printf("e2e floor socket_wake %s\n", Percentiles(floorUs, 0).c_str());
  std::printf("e2e report_to_shm %s\n", Percentiles(results.shmUs, results.shmLost).c_str());
  std::printf("e2e server dispatch %s; publish %s\n", results.serverDispatch.c_str(),
              results.serverPublish.c_str());
  std::printf("e2e server main_thread_cpu_per_report_us=%.1f\n", results.cpuPerReportUs);
  std::printf(
      "e2e server publish_without_signal %s; event_send %s\n",
      results.publishWithoutSignal.empty() ? "no samples" : results.publishWithoutSignal.c_str(),
      results.eventSend.c_str());
  if (!results.socketUs.empty()) {
    std::printf("e2e report_to_shm split: socket_to_server %s, server_to_reader %s\n",
                Percentiles(results.socketUs, 0).c_str(), Percentiles(results.serverUs, 0).c_str());
  }
  if (dbusFloorError.empty()) {
    std::printf("e2e floor dbus_signal %s\n", Percentiles(dbusFloorUs, 0).c_str());
  } else {
    std::printf("e2e floor dbus_signal skipped: %s\n", dbusFloorError.c_str());
  }
  if (!results.eventError.empty()) {
    std::printf("e2e report_to_event skipped: %s\n", results.eventError.c_str());
  } else {
    std::printf("e2e report_to_event %s\n",
                Percentiles(results.eventUs, results.eventLost).c_str());
  }
  return results.shmUs.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--watch-shm") return WatchShm();
  QCoreApplication app(argc, argv);
  if (mode == "--watch-event") return WatchEvent(argc > 2 ? argv[2] : "");
  if (mode == "--watch-floor") return WatchFloor();
  int reports = 2000;
  if (mode == "--reports" && argc > 2) reports = std::max(2, std::atoi(argv[2]));
  return RunParent("/proc/self/exe", reports);
}

#include "e2e_bench.moc"
