// Receive path: frames per second through DataArrival up to dispatch, over a real loopback
// socket, beside a bare recv loop reading the same byte stream.
//
// Prints one line per payload size: receive <size> frames_per_s=<n> ratio_to_raw=<r>; then
// receive stage-report frames_per_s=<n> ratio_to_raw=<r> for a stream of real stage reports,
// each of which the publication pass writes to the stage record and announces (1128).
// Arguments (8, 200, 4096, 60000, stage-report) run only the lines named.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"
#include "link/link_diagnostics.h"
#include "link/orvo_com_ana.h"
#include "link/test_link.h"
#include "loopback.h"
#include "stage_report.h"
#include "support/own_records.h"

namespace {

using tarvel::link::FrameIds;

// The sized lines measure the receive path itself (cutting, counting, dating, dispatching and a
// publication pass with nothing new), so their frames belong to a unit no model reads. The
// publication of a report is the stage-report line's.
constexpr std::int32_t kNoModelUnit = 30;

struct CountingDispatcher {
  void Count(const tarvel::link::ReceivedFrame& f) {
    ++frames;
    checksum += f.payload.empty() ? 0 : f.payload[0];
  }
  std::size_t frames = 0;
  std::size_t checksum = 0;
};

// The controller side: accepts one connection and writes the whole stream.
std::thread Writer(int listenFd, const std::vector<std::uint8_t>& stream) {
  return std::thread([listenFd, &stream] {
    const int c = ::accept(listenFd, nullptr, nullptr);
    std::size_t done = 0;
    while (done < stream.size()) {
      const ssize_t n = ::send(c, stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    char b;
    while (::recv(c, &b, 1, 0) > 0) {
    }
    ::close(c);
  });
}

double RawSeconds(const std::vector<std::uint8_t>& stream) {
  std::uint16_t port = 0;
  const int l = tarvel::bench::ListenLoopback(&port);
  std::thread w = Writer(l, stream);
  const int s = tarvel::bench::ConnectLoopback(port);
  std::vector<std::uint8_t> buf(64 * 1024);
  std::size_t got = 0;
  QElapsedTimer t;
  t.start();
  while (got < stream.size()) {
    const ssize_t n = ::recv(s, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const double secs = static_cast<double>(t.nsecsElapsed()) / 1e9;
  ::close(s);
  w.join();
  ::close(l);
  return secs;
}

double LinkSeconds(const std::vector<std::uint8_t>& stream, std::size_t frames) {
  std::uint16_t port = 0;
  const int l = tarvel::bench::ListenLoopback(&port);
  tarvel::link::test::TTestLink link;
  // As in the server: every frame is counted and dated in the link-status record.
  tarvel::link::TLinkDiagnostics diagnostics(link, link.Records().LinkStatus);
  CountingDispatcher count;
  CountingDispatcher* counter = &count;
  link.Dispatcher().AddFrameListener([counter](const auto& f) { counter->Count(f); });
  link.IPAddr = "127.0.0.1";
  link.Port = std::to_string(port);
  link.Connect();
  while (link.IsConnected() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QElapsedTimer t;
  t.start();
  std::thread w = Writer(l, stream);
  while (counter->frames < frames && link.Socket() != -1) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  const double secs = static_cast<double>(t.nsecsElapsed()) / 1e9;
  link.Disconnect();
  w.join();
  ::close(l);
  if (counter->frames != frames)
    std::fprintf(stderr, "lost frames: %zu of %zu\n", counter->frames, frames);
  return secs;
}

// Best of three runs each, to keep scheduler noise out of the ratio.
void Measure(const char* name, const std::vector<std::uint8_t>& stream, std::size_t frames) {
  double raw = 1e9, viaLink = 1e9;
  for (int run = 0; run < 3; ++run) {
    raw = std::min(raw, RawSeconds(stream));
    viaLink = std::min(viaLink, LinkSeconds(stream, frames));
  }
  const double fps = static_cast<double>(frames) / viaLink;
  std::printf("receive %s frames_per_s=%.0f ratio_to_raw=%.2f\n", name, fps, raw / viaLink);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Records of this run's own, removed at its end.
  const tarvel::testing::TOwnRecordNames records("bench");
  QCoreApplication app(argc, argv);
  // Names on the command line (8, 200, 4096, 60000, stage-report) run only those lines.
  const QStringList only = app.arguments().mid(1);
  const auto wanted = [&](const QString& name) { return only.isEmpty() || only.contains(name); };
  const std::size_t budget = 128u * 1024 * 1024;  // bytes per case
  for (std::size_t size : {8u, 200u, 4096u, 60000u}) {
    if (!wanted(QString::number(size))) continue;
    const std::vector<std::uint8_t> payload(size, 0x5A);
    const auto frame = tarvel::link::BuildFrame(FrameIds{kNoModelUnit, 1, 2}, payload);
    const std::size_t frames = std::max<std::size_t>(200, budget / frame.size());
    std::vector<std::uint8_t> stream;
    stream.reserve(frames * frame.size());
    for (std::size_t i = 0; i < frames; ++i)
      stream.insert(stream.end(), frame.begin(), frame.end());
    Measure(std::to_string(size).c_str(), stream, frames);
  }
  // Real stage reports, each with a new X position, through the dispatcher and the whole pass.
  if (!wanted("stage-report")) return 0;
  const std::size_t reports = 200000;
  std::vector<std::uint8_t> stream;
  for (std::size_t i = 0; i < reports; ++i) {
    const auto frame = tarvel::bench::StageReport(static_cast<float>(i % 100000));
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  Measure("stage-report", stream, reports);
  return 0;
}
