// TMetricsServer: GET /metrics over HTTP, for a fleet's Prometheus to scrape.
//
// The HTTP side is libmicrohttpd on a thread of its own: it parses requests, enforces the
// limits and writes answers, so a slow, malformed or greedy client never reaches the main
// thread. Anything but GET /metrics is answered 404 at once. A request for /metrics is held
// (suspended, not waited for) while the main thread takes one snapshot through `collect`, queued
// on its event loop like any other event; the text is then built on the HTTP thread. Requests
// that come while a snapshot is being taken share it, and one taken less than `reuseNs` ago is
// served again, so however many requests arrive the main thread takes at most one snapshot per
// `reuseNs`.
//
// Limits (TLimits): connections open at once, in all and per client address (so one host
// cannot take every slot from the others); the bytes of a request line with its headers (a
// larger request gets an error status and is closed); the seconds a connection may stay idle.
// A connection beyond the limits is closed as soon as it is accepted.
//
// Lives on the main thread; Start and the destructor run there. The destructor answers held
// requests with 503 and joins the HTTP thread. `collect` must outlive the server.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/status.h"
#include "metrics/metrics_address.h"
#include "metrics/metrics_sources.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace tarvel::metrics {

// What one endpoint allows (see TMetricsServer).
struct TMetricsLimits {
  unsigned connections = 32;             // open at once
  unsigned perAddress = 8;               // open at once from one client address
  unsigned idleSeconds = 5;              // a connection idle this long is closed
  std::size_t requestBytes = 16 * 1024;  // a request's buffer: request line and headers
  std::int64_t reuseNs = 200'000'000;    // a snapshot this young is served again
};

class TMetricsServer : public QObject {
 public:
  using TLimits = TMetricsLimits;
  using Collect = std::function<TMetricsSnapshot()>;

  explicit TMetricsServer(Collect collect, TLimits limits = TLimits(), QObject* parent = nullptr);
  ~TMetricsServer() override;
  TMetricsServer(const TMetricsServer&) = delete;
  TMetricsServer& operator=(const TMetricsServer&) = delete;

  // Listens on `address`; fails (naming the address and the reason) when it cannot.
  base::Status Start(const TMetricsAddress& address);
  // The port listened on (the system's pick for port 0); 0 before Start.
  std::uint16_t Port() const { return port_; }
  // "http://127.0.0.1:9464/metrics".
  std::string Url() const;
  // Snapshots taken so far (main thread).
  std::uint64_t Snapshots() const { return snapshots_; }

 private:
  // The HTTP thread's side (metrics_server.cpp): the library's callbacks.
  struct THttp;
  friend struct THttp;
  // The main thread's side: one snapshot for every request waiting.
  void TakeSnapshot();

  Collect collect_;
  TLimits limits_;
  TMetricsAddress address_;
  std::uint16_t port_ = 0;
  std::uint64_t snapshots_ = 0;
  MHD_Daemon* daemon_ = nullptr;

  // Shared between the threads, under mutex_.
  std::mutex mutex_;
  std::vector<MHD_Connection*> waiting_;  // suspended until the next snapshot
  bool snapshotQueued_ = false;
  bool stopping_ = false;
  std::shared_ptr<const TMetricsSnapshot> snapshot_;
  std::int64_t snapshotNs_ = 0;

  // The HTTP thread's own: the text of the snapshot last formatted.
  std::shared_ptr<const TMetricsSnapshot> formattedOf_;
  std::string text_;
};

}  // namespace tarvel::metrics
