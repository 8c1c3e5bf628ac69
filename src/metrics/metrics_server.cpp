/*
 * Serves GET /metrics from a libmicrohttpd daemon whose callbacks run on the library's internal
 * polling thread, while snapshots are taken on the server object's Qt thread. Start builds the
 * listening socket address and starts the daemon with THttp::Access as its request callback.
 * Access hands each request to Answer, which either formats a recent snapshot or suspends the
 * connection and queues TakeSnapshot on the event loop. TakeSnapshot stores the new snapshot and
 * resumes every waiting connection, whose callback then runs again and finds the held marker.
 * mutex_ guards waiting_, snapshotQueued_, stopping_, snapshot_ and snapshotNs_, while
 * formattedOf_ and text_ are used only inside Answer.
 */
#include "metrics/metrics_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QMetaObject>

#include <cstring>

#include "base/monotonic_clock.h"
#include "metrics/metrics_text.h"

namespace tarvel::metrics {
namespace {

// The state of a held request (the per-request pointer libmicrohttpd keeps for us).
char kHeld;

// The only path answered; Url appends it to the address as well.
constexpr const char* kPath = "/metrics";
// Content type for the 404 and 503 answers; the 200 answer uses kMetricsContentType instead.
constexpr const char* kPlainText = "text/plain; charset=utf-8";

}  // namespace

// Static adapters between libmicrohttpd's C callbacks and the server; as a friend it reads the
// private shared state directly.
struct TMetricsServer::THttp {
  // `self` is the `this` that Start passes to MHD_start_daemon; the version and upload arguments
  // go unused because only GET is answered.
  static MHD_Result Access(void* self, MHD_Connection* c, const char* url, const char* method,
                           const char*, const char*, std::size_t*, void** state) {
    return Answer(*static_cast<TMetricsServer*>(self), c, url, method, state);
  }

  static MHD_Result Respond(MHD_Connection* c, unsigned status, const std::string& body,
                            const char* type) {
    // MHD_RESPMEM_MUST_COPY makes the library copy the bytes, so `body` may be a temporary (the
    // literal answers) or text_, which a later request overwrites.
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;  // out of memory: the library closes the connection
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result queued = MHD_queue_response(c, status, r);
    // Queuing takes its own reference to the response, so this reference is dropped whether or not
    // queuing succeeded.
    MHD_destroy_response(r);
    return queued;
  }

  static MHD_Result Answer(TMetricsServer& s, MHD_Connection* c, const char* url,
                           const char* method, void** state) {
    // A resumed connection comes back through this callback with *state still pointing at kHeld;
    // on a request's first call *state is null, so it counts as fresh.
    const bool held = *state == &kHeld;
    // Only fresh requests are checked: a held request passed these checks before it was suspended.
    if (!held && (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 || std::strcmp(url, kPath) != 0)) {
      return Respond(c, MHD_HTTP_NOT_FOUND, "only GET /metrics is served here\n", kPlainText);
    }
    std::shared_ptr<const TMetricsSnapshot> snapshot;
    {
      std::lock_guard lock(s.mutex_);
      // This is read under the same lock the destructor sets it under, so no connection joins
      // waiting_ after the destructor has swapped it out.
      if (s.stopping_) {
        return Respond(c, MHD_HTTP_SERVICE_UNAVAILABLE, "the server is stopping\n", kPlainText);
      }
      // A held request takes the stored snapshot whatever its age, so it is never suspended twice.
      // A fresh request reuses it only while it is younger than reuseNs: with the default
      // 200'000'000 ns, a request 150 ms after the snapshot reuses it, and one at 250 ms is
      // suspended.
      if (s.snapshot_ && (held || base::MonotonicNs() - s.snapshotNs_ < s.limits_.reuseNs)) {
        snapshot = s.snapshot_;
      } else {
        // Held until the main thread has taken a snapshot; suspended under the lock, so the
        // resume cannot come before it.
        *state = &kHeld;
        s.waiting_.push_back(c);
        MHD_suspend_connection(c);
        // Only the first waiter queues TakeSnapshot; later waiters just join waiting_, which that
        // one call drains.
        if (!s.snapshotQueued_) {
          s.snapshotQueued_ = true;
          // With &s as the context object, Qt runs the lambda on the server's thread and discards
          // it if the server is destroyed first.
          QMetaObject::invokeMethod(
              &s, [&s] { s.TakeSnapshot(); }, Qt::QueuedConnection);
        }
        // MHD_YES with no response queued leaves the connection open, suspended, until it is
        // resumed.
        return MHD_YES;
      }
    }
    // Formatting happens outside the lock and only when the snapshot changed, so requests that
    // share one snapshot format it once. The shared_ptr comparison compares pointers, not
    // contents.
    if (snapshot != s.formattedOf_) {
      s.text_ = FormatMetrics(*snapshot);
      s.formattedOf_ = snapshot;
    }
    return Respond(c, MHD_HTTP_OK, s.text_, kMetricsContentType);
  }
};

TMetricsServer::TMetricsServer(Collect collect, TLimits limits, QObject* parent)
    : QObject(parent), collect_(std::move(collect)), limits_(limits) {}

// Without daemon_ (Start was never called, or it failed) no connection was ever suspended.
TMetricsServer::~TMetricsServer() {
  if (!daemon_) return;
  std::vector<MHD_Connection*> held;
  {
    std::lock_guard lock(mutex_);
    // Once this is set, any later callback answers 503 instead of joining waiting_.
    stopping_ = true;
    held.swap(waiting_);
  }
  // A held request may not outlive the daemon: each is resumed and answered 503.
  for (MHD_Connection* c : held) MHD_resume_connection(c);
  // Each connection resumed above reruns Answer, sees stopping_ and gets its 503. MHD_stop_daemon
  // then stops the polling thread, so no callback reaches this object once it returns.
  MHD_stop_daemon(daemon_);
}

std::string TMetricsServer::Url() const {
  TMetricsAddress shown = address_;
  shown.port = port_;
  return "http://" + shown.ToString() + kPath;
}

base::Status TMetricsServer::Start(const TMetricsAddress& address) {
  // A second Start is refused rather than replacing the running daemon.
  if (daemon_) return base::Status::InvalidArgument("the metrics endpoint is already serving");
  address_ = address;
  // The storage is zero-filled and large enough for either family; only the fields below are set.
  sockaddr_storage storage{};
  const bool v6 = address.host.protocol() == QAbstractSocket::IPv6Protocol;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(address.port);
    // Q_IPV6ADDR holds the 16 bytes in network order, so they are copied into sin6_addr as they
    // are.
    const Q_IPV6ADDR bytes = address.host.toIPv6Address();
    std::memcpy(&a->sin6_addr, &bytes, sizeof a->sin6_addr);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(address.port);
    // toIPv4Address gives host order, hence the htonl.
    a->sin_addr.s_addr = htonl(address.host.toIPv4Address());
  }
  // ALLOW_SUSPEND_RESUME is what lets Answer suspend connections; with the internal polling
  // thread, every callback runs off the Qt thread.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_ALLOW_SUSPEND_RESUME;
  if (v6) flags |= MHD_USE_IPv6;
  // Because MHD_OPTION_SOCK_ADDR is given, that address decides where the daemon binds. The
  // TLimits fields map to the total and per-address connection limits, the idle timeout and the
  // per-connection memory.
  daemon_ = MHD_start_daemon(
      flags, address.port, nullptr, nullptr, &THttp::Access, this, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<const sockaddr*>(&storage), MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.perAddress, MHD_OPTION_CONNECTION_TIMEOUT,
      limits_.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.requestBytes,
      MHD_OPTION_LISTEN_BACKLOG_SIZE, 16u, MHD_OPTION_END);
  if (!daemon_) {
    return base::Status::IOError("metrics: cannot listen on " + address.ToString() +
                                 " (address in use or not on this host?)");
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  // With port 0 only the daemon knows the chosen port; if the query fails, the requested port is
  // kept.
  port_ = info ? info->port : address.port;
  return base::Status::Ok();
}

void TMetricsServer::TakeSnapshot() {
  // collect_ runs outside the lock, so the polling thread goes on answering other requests in the
  // meantime.
  auto snapshot = std::make_shared<const TMetricsSnapshot>(collect_());
  ++snapshots_;
  std::vector<MHD_Connection*> ready;
  {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    snapshotNs_ = base::MonotonicNs();
    // This is cleared in the same locked step that empties waiting_, so the next request that
    // finds this snapshot too old queues a fresh one.
    snapshotQueued_ = false;
    ready.swap(waiting_);
  }
  // Resumed connections rerun Answer on the polling thread, where the held marker makes them take
  // snapshot_ whatever its age.
  for (MHD_Connection* c : ready) MHD_resume_connection(c);
}

}  // namespace tarvel::metrics
