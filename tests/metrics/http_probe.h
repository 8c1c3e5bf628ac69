// Raw HTTP over loopback for the metrics tests: a client that says exactly what a test wants,
// from the local address it wants (127.0.0.2 plays another host), with bounded blocking I/O.
// Runs off the Qt thread: RunOffThread keeps the test's event loop turning while it works, as
// the server's snapshots are taken there.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace tarvel::testing {

struct THttpAnswer {
  int status = 0;       // 0: no status line came (closed or timed out first)
  bool closed = false;  // the server closed the connection
  std::string text;     // everything received
  std::string Body() const {
    const auto at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
  }
};

// A connected socket from `from` to 127.0.0.1:port, reads bounded by `timeoutS`; -1 on failure.
inline int ConnectFrom(const char* from, std::uint16_t port, int timeoutS = 10) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{timeoutS, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until the server closes or the read times out.
inline THttpAnswer ReadAnswer(int fd) {
  THttpAnswer a;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // An orderly close, or a reset (a close with our unread request still in its buffer).
    if (n == 0 || (n < 0 && errno == ECONNRESET)) a.closed = true;
    if (n <= 0) break;
    a.text.append(buf, static_cast<std::size_t>(n));
  }
  if (a.text.rfind("HTTP/1.", 0) == 0 && a.text.size() > 12)
    a.status = std::stoi(a.text.substr(9, 3));
  return a;
}

inline THttpAnswer Exchange(const char* from, std::uint16_t port, const std::string& request) {
  const int fd = ConnectFrom(from, port);
  if (fd < 0) return {};
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse before it has read everything
    sent += static_cast<std::size_t>(n);
  }
  THttpAnswer a = ReadAnswer(fd);
  ::close(fd);
  return a;
}

inline std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
}

// Runs `work` on a thread of its own while this thread's event loop runs; returns its result.
template <typename F>
auto RunOffThread(F work) {
  QEventLoop loop;
  decltype(work()) result{};
  std::thread t([&] {
    result = work();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  t.join();
  return result;
}

}  // namespace tarvel::testing
