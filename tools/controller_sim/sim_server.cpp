/*
 * Runs the simulated controller: it binds a loopback TCP socket, accepts one client at a time,
 * cuts received bytes into frames and hands each to the SimUnit whose unitId matches. Unit
 * replies, timed unit ticks, stdin command output and scenario fault bytes all pass through the
 * connection's FIFO deque of OutItems. flushOutput drains that deque, with optional --split
 * pacing, and prints "ok <line>" for each command once its item is written. run() is the single
 * ppoll loop over the signal pipe, stdin, the listener and the client socket, with its timeout
 * taken from split pauses, the quit deadline and the units' next ticks. The constructor builds the
 * unit list, start() must succeed before run(), and start() may append a ReplayUnit.
 */
#include "controller_sim/sim_server.h"
#include "controller_sim/aperture_unit.h"
#include "controller_sim/hard3_unit.h"
#include "controller_sim/ion_unit.h"
#include "controller_sim/monitoring_sem_unit.h"
#include "controller_sim/report_table_unit.h"
#include "controller_sim/scan_unit.h"
#include "controller_sim/stage_unit.h"
#include "controller_sim/vacuum_unit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller_sim/control_command.h"
#include "controller_sim/fault_frames.h"
#include "controller_sim/replay_unit.h"
#include "controller_sim/system_unit.h"
#include "link/frame_format.h"

namespace tarvel::controller_sim {
namespace {

// Set by start() and reset by the destructor only while it still names this server's pipe; -1
// means the handler writes nothing.
int g_signalWrite = -1;  // the write end of the signal pipe, for the async-signal handler

// Self-pipe wake-up: the handler only writes one byte, which makes ppoll in run() return. errno is
// saved and restored because write may change it under interrupted code. The result is ignored
// because the pipe is non-blocking, and a full pipe already holds a pending wake-up.
void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signalWrite >= 0) (void)!write(g_signalWrite, &byte, 1);
  errno = saved;
}

std::string ErrnoText(const char* call) {
  return std::string(call) + ": " + std::strerror(errno);
}

// EINTR counts as would-block, so callers return to the poll loop and retry on the next readiness
// instead of dropping the connection.
bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// Any family other than AF_INET is read as sockaddr_in6 and printed in brackets; the host stays
// "?" if inet_ntop fails.
std::string PeerText(const sockaddr_storage& ss) {
  char host[INET6_ADDRSTRLEN] = "?";
  std::uint16_t port = 0;
  if (ss.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof(host));
    port = ntohs(a->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
  inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof(host));
  port = ntohs(a->sin6_port);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

}  // namespace

// Units are stored in lookup order, and unitFor returns the first unit with a matching id, so on a
// duplicate id the earlier unit wins. The raw pointers kept for execute() point at objects owned
// by units_ through unique_ptr, so they stay valid even when the vector grows.
SimServer::SimServer(SimOptions options, FrameLog& log) : options_(std::move(options)), log_(log) {
  auto system = std::make_unique<SystemUnit>(options_.identity);
  system_ = system.get();
  units_.push_back(std::move(system));
  // The stage shares the system unit's identity, and its two callbacks only turn target changes
  // and refusals into log events; an unset target is logged as "none".
  auto stage = std::make_unique<StageUnit>(system_->identity(), options_.faults);
  stage->onTarget = [this](int axis, std::optional<float> target) {
    log_.event("stage-target", {{"axis", std::to_string(axis)},
                                {"target", target ? std::to_string(*target) : "none"}});
  };
  stage->onRefused = [this](int axis, double target) {
    log_.event("stage-refused",
               {{"axis", std::to_string(axis)}, {"target", std::to_string(target)}});
  };
  units_.push_back(std::move(stage));
  units_.push_back(std::make_unique<Hard3Unit>());
  units_.push_back(std::make_unique<Hard2Unit>());
  units_.push_back(std::make_unique<VacuumUnit>(options_.faults));
  units_.push_back(std::make_unique<IonUnit>());
  units_.push_back(std::make_unique<IonVacuumUnit>());
  units_.push_back(std::make_unique<MonitoringSemUnit>());
  for (auto& unit : MakeReadingUnits()) units_.push_back(std::move(unit));
  auto scan = std::make_unique<ScanUnit>();
  scan_ = scan.get();
  units_.push_back(std::move(scan));
  auto aperture = std::make_unique<ApertureUnit>();
  aperture_ = aperture.get();
  units_.push_back(std::move(aperture));
}

// The global signal slot is cleared only if it still belongs to this server, so destroying another
// instance leaves a live server's handler working.
SimServer::~SimServer() {
  if (conn_) ::close(conn_->fd);
  if (listenFd_ >= 0) ::close(listenFd_);
  if (g_signalWrite == signalWrite_) g_signalWrite = -1;
  if (signalRead_ >= 0) ::close(signalRead_);
  if (signalWrite_ >= 0) ::close(signalWrite_);
}

// Order matters. The signal pipe and handlers come first, so a SIGTERM during setup leaves a byte
// that run() sees on its first pass. Then the address is parsed, the socket is bound, an optional
// capture is loaded, and listen is called last.
base::Status SimServer::start() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return base::Status::FromErrno("pipe2", errno);
  signalRead_ = fds[0];
  signalWrite_ = fds[1];
  g_signalWrite = signalWrite_;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a vanished client is seen as a send error instead

  sockaddr_storage ss{};
  socklen_t len = 0;
  // Any colon marks the host as IPv6. inet_pton accepts only numeric forms, so a name such as
  // "localhost" must already have been mapped.
  const bool v6 = options_.host.find(':') != std::string::npos;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(options_.port);
    if (inet_pton(AF_INET6, options_.host.c_str(), &a->sin6_addr) != 1)
      return base::Status::InvalidArgument("bad address " + options_.host);
    len = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.host.c_str(), &a->sin_addr) != 1)
      return base::Status::InvalidArgument("bad address " + options_.host);
    len = sizeof(sockaddr_in);
  }
  listenFd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return base::Status::FromErrno("socket", errno);
  const int one = 1;
  // SO_REUSEADDR lets a restarted simulator bind the port again while earlier connections are
  // still in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    return base::Status::FromErrno("bind " + options_.host + ":" + std::to_string(options_.port),
                                   errno);
  }
  // --refuse stops here: a bound port without a listener answers every connect with a reset.
  if (!options_.replayPath.empty()) {
    // The capture is read before listen, so an unreadable --replay file makes start() fail before
    // any client can connect.
    base::Result<std::vector<link::TCaptureRecord>> records =
        link::ReadCapture(options_.replayPath);
    if (!records.ok()) return records.status();
    // Once replay_ is set, handleFrame only logs incoming frames and no unit answers them.
    auto replay = std::make_unique<ReplayUnit>(std::move(*records), options_.replayFast);
    replay->onDone = [this](std::size_t frames) {
      log_.event("replay-done", {{"frames", std::to_string(frames)}});
    };
    replay_ = replay.get();
    units_.push_back(std::move(replay));
  }
  // The backlog is 8. With --refuse, listen is skipped and start() still succeeds.
  if (!options_.refuse && listen(listenFd_, 8) != 0)
    return base::Status::FromErrno("listen", errno);
  // getsockname reports the port actually bound, which differs from options_.port when port 0
  // asked for an ephemeral one.
  sockaddr_storage bound{};
  socklen_t boundLen = sizeof(bound);
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLen) != 0)
    return base::Status::FromErrno("getsockname", errno);
  address_ = PeerText(bound);
  return base::Status::Ok();
}

// ---- connection ------------------------------------------------------------------------------

void SimServer::acceptClients() {
  // Accepts until the non-blocking listener would block, so every pending connection is taken in
  // one wake, and only the last one accepted remains. ECONNABORTED, a client gone before accept,
  // ends the loop without a log entry.
  for (;;) {
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    const int fd =
        accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (!WouldBlock(errno) && errno != ECONNABORTED)
        log_.event("error", {{"text", ErrnoText("accept")}});
      return;
    }
    // The previous client is closed normally, and its unconfirmed commands get error lines from
    // dropConnection.
    if (conn_) dropConnection("replaced", false);
    // Replies go out at once, and with --split every piece becomes its own segment.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    conn_ = std::make_unique<Connection>();
    conn_->fd = fd;
    conn_->peer = PeerText(ss);
    log_.event("accepted", {{"peer", conn_->peer}});
  }
}

// conn_ is cleared before anything is reported. okFirst confirms the command whose item caused the
// close ahead of the errors for items still queued behind it, so stdin replies keep command order.
void SimServer::dropConnection(const std::string& reason, bool reset,
                               const std::optional<std::string>& okFirst) {
  if (!conn_) return;
  std::unique_ptr<Connection> c = std::move(conn_);
  if (reset) {
    const linger lg{1, 0};  // close with RST, dropping whatever is still unsent
    setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
  }
  ::close(c->fd);
  log_.event("closed", {{"reason", reason}});
  if (okFirst) say("ok " + *okFirst);
  // Every item still queued that carries a command line is reported as an error, including an item
  // that was partly sent.
  for (const OutItem& item : c->out) {
    if (item.okLine) say("error connection closed before done: " + *item.okLine);
  }
}

// Makes up to four recv calls of 64 KiB each per wake, at most 256 KiB, before returning to the
// loop.
void SimServer::readClient() {
  std::uint8_t buf[64 * 1024];
  // A bounded number of reads per wake keeps stdin and timers served under a flood.
  for (int round = 0; round < 4 && conn_; ++round) {
    const ssize_t n = recv(conn_->fd, buf, sizeof(buf), 0);
    // recv returning 0 means the peer shut down in an orderly way.
    if (n == 0) {
      dropConnection("peer", false);
      return;
    }
    if (n < 0) {
      if (!WouldBlock(errno)) dropConnection("error: " + ErrnoText("recv"), false);
      return;
    }
    // The cutter keeps partial frames across reads, and every complete frame now buffered is
    // handled before the next recv.
    conn_->cutter.feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
    FrameCutter::Frame frame;
    std::string error;
    for (;;) {
      const FrameCutter::Next next = conn_->cutter.next(&frame, &error);
      if (next == FrameCutter::Next::kNeedMore) break;
      // A cut error is logged, and this batch stops, but the connection is not dropped.
      if (next == FrameCutter::Next::kError) {
        log_.event("rx-error", {{"text", error}});
        break;
      }
      handleFrame(frame);
      if (!conn_) return;  // a reply overflowed the queue and dropped the client
    }
    // A short read means the kernel buffer is empty. A full buffer may mean more data is waiting,
    // so another round is tried.
    if (static_cast<std::size_t>(n) < sizeof(buf)) return;  // the socket is drained
  }
}

// Linear search in construction order. It returns null for an unknown id, so such a frame is
// logged and nobody answers it.
SimUnit* SimServer::unitFor(std::int32_t unitId) {
  for (const auto& u : units_) {
    if (u->unitId() == unitId) return u.get();
  }
  return nullptr;
}

// Every frame is logged first, even one that is then ignored. receive runs even when the
// connection is muted or quitting, so unit state still follows the client, and only the replies
// are discarded.
void SimServer::handleFrame(const FrameCutter::Frame& frame) {
  log_.received(frame.ids, frame.frameLength, frame.payload);
  if (replay_) return;  // the capture answers for the controller
  SimUnit* unit = unitFor(frame.ids.unit);
  if (!unit) return;
  std::vector<OutFrame> replies;
  unit->receive(frame.ids, frame.payload, replies);
  if (conn_->muted || quitting_) return;
  // queueFrame can drop the client on overflow, so conn_ is checked again after each reply.
  for (const OutFrame& r : replies) {
    queueFrame(r);
    if (!conn_) return;
  }
}

// No client, a muted client or a pending quit suspends all timed steps, which also takes their
// deadline out of run()'s ppoll timeout.
std::optional<SimServer::Clock::time_point> SimServer::nextUnitTick() const {
  if (!conn_ || conn_->muted || quitting_) return std::nullopt;
  std::optional<Clock::time_point> next;
  for (const auto& u : units_) {
    const auto at = u->nextTick();
    if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

// Only units due at or before now tick. Their frames are queued in unit order, and ticking stops
// if an overflow drops the client.
void SimServer::tickUnits(Clock::time_point now) {
  if (!nextUnitTick()) return;
  for (const auto& u : units_) {
    const auto at = u->nextTick();
    if (!at || *at > now) continue;
    std::vector<OutFrame> frames;
    u->tick(now, frames);
    for (const OutFrame& f : frames) {
      queueFrame(f);
      if (!conn_) return;
    }
  }
}

// ---- output ----------------------------------------------------------------------------------

void SimServer::queueFrame(const OutFrame& frame, std::optional<std::string> okLine) {
  // Bytes are built when the frame is queued, so later changes to unit state do not alter output
  // already waiting.
  OutItem item;
  item.bytes = link::BuildFrame(frame.ids, frame.payload);
  item.okLine = std::move(okLine);
  queueItem(std::move(item));
  // The scenario fires once, right after the first full system report (system unit, all items,
  // request mode) is queued, so its fault bytes follow that report in the FIFO. conn_ is checked
  // because queueItem may have dropped the client.
  const bool fullSystemReport =
      frame.ids == link::FrameIds{link::kUnitSystem, SystemUnit::kItemAll, link::kModeRequest};
  if (fullSystemReport && conn_ && options_.scenario != Scenario::kNone && !scenarioDone_) {
    scenarioDone_ = true;
    runScenario();
  }
}

// Builds one fault item and queues it behind the report. Stall also mutes the connection, so later
// replies and ticks are discarded. Close queues an item with no bytes that closes the connection
// once everything before it is written.
void SimServer::runScenario() {
  OutItem item;
  switch (options_.scenario) {
    case Scenario::kNone:
      return;
    case Scenario::kBadHeader:
      item.bytes = BadHeaderBytes();
      break;
    case Scenario::kLen0:
      item.bytes = LengthFaultBytes(0);
      break;
    case Scenario::kLen11:
      item.bytes = LengthFaultBytes(11);
      break;
    case Scenario::kLenMax:
      item.bytes = LengthFaultBytes(0x7FFFFFFF);
      break;
    case Scenario::kStall:
      item.bytes = StallBytes({link::kUnitSystem, SystemUnit::kItemAll, link::kModeRequest},
                              kStallScenarioPayload);
      conn_->muted = true;
      break;
    case Scenario::kClose:
      item.after = After::kClose;
      item.closeReason = "scenario close";
      break;
  }
  // An immediately invoked lambda maps the scenario enum back to its option spelling for the log.
  log_.event("scenario", {{"name", [this] {
                             switch (options_.scenario) {
                               case Scenario::kBadHeader:
                                 return "bad-header";
                               case Scenario::kLen0:
                                 return "len0";
                               case Scenario::kLen11:
                                 return "len11";
                               case Scenario::kLenMax:
                                 return "lenmax";
                               case Scenario::kStall:
                                 return "stall";
                               case Scenario::kClose:
                                 return "close";
                               case Scenario::kNone:
                                 break;
                             }
                             return "none";
                           }()}});
  queueItem(std::move(item));
}

// The limit covers bytes still unsent plus the new item. For example, with 127 MiB queued, a 2 MiB
// item exceeds the 128 MiB limit and drops the client. The rejected item's command gets its
// overflow error after dropConnection has reported the items already queued.
void SimServer::queueItem(OutItem item) {
  if (!conn_) {
    if (item.okLine) say("error no connection");
    return;
  }
  if (conn_->queuedBytes + item.bytes.size() > kMaxQueuedBytes) {
    const std::optional<std::string> ok = item.okLine;
    dropConnection("output overflow: the client does not read", false);
    if (ok) say("error output overflow, connection dropped: " + *ok);
    return;
  }
  conn_->queuedBytes += item.bytes.size();
  conn_->out.push_back(std::move(item));
  // Each queued item is written at once where the socket allows, so output usually leaves without
  // waiting for POLLOUT.
  flushOutput();
}

// True only during a split pause: the last piece is complete, the kSplitPause gap has not yet
// passed, and the front item still has bytes. run() then waits on a timer instead of on POLLOUT.
bool SimServer::pausing(Clock::time_point now) const {
  return conn_ && options_.split > 0 && conn_->pieceLeft == 0 && now < conn_->nextPieceAt &&
         !conn_->out.empty() && conn_->out.front().sent < conn_->out.front().bytes.size();
}

// Writes the front item until the socket blocks, and with --split limits each write to the current
// piece. For example, --split 4 on a 10-byte frame sends pieces of 4, 4 and 2 bytes with a pause
// after each. A short send leaves pieceLeft above zero, so the rest of that piece goes out without
// a pause.
void SimServer::flushOutput() {
  while (conn_ && !conn_->out.empty()) {
    OutItem& item = conn_->out.front();
    if (item.sent < item.bytes.size()) {
      const Clock::time_point now = Clock::now();
      std::size_t want = item.bytes.size() - item.sent;
      if (options_.split > 0) {
        if (conn_->pieceLeft == 0) {
          if (now < conn_->nextPieceAt) return;  // the loop's timeout resumes here
          // A new piece never exceeds what remains of the current item, so no piece spans two
          // items.
          conn_->pieceLeft = std::min(options_.split, want);
        }
        want = conn_->pieceLeft;
      }
      const ssize_t n = send(conn_->fd, item.bytes.data() + item.sent, want, MSG_NOSIGNAL);
      if (n < 0) {
        if (!WouldBlock(errno)) dropConnection("error: " + ErrnoText("send"), false);
        return;  // writable again: POLLOUT
      }
      const auto written = static_cast<std::size_t>(n);
      item.sent += written;
      // queuedBytes counts only unsent bytes, so the queueItem limit eases as data leaves.
      conn_->queuedBytes -= written;
      if (options_.split > 0) {
        conn_->pieceLeft -= written;
        if (conn_->pieceLeft == 0) conn_->nextPieceAt = Clock::now() + kSplitPause;
      }
      continue;
    }
    // The fields are copied before pop_front, which invalidates the item reference. A close or
    // reset item passes its ok line to dropConnection, so that line comes before the errors for
    // anything queued behind it.
    const After after = item.after;
    const std::string reason = item.closeReason;
    const std::optional<std::string> ok = std::move(item.okLine);
    conn_->out.pop_front();
    if (after == After::kNothing) {
      if (ok) say("ok " + *ok);
      continue;
    }
    dropConnection(reason, after == After::kReset, ok);
    return;
  }
}

// ---- control channel -------------------------------------------------------------------------

void SimServer::say(const std::string& text) {
  // Control replies go to stdout and are flushed per line, so a driving process sees each one at
  // once.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The marker has no bytes, so flushOutput treats it as already sent and prints its ok line once
// everything ahead of it is out.
void SimServer::confirm(const std::optional<std::string>& okLine) {
  if (!okLine) return;
  if (conn_ && !conn_->out.empty()) {
    // Something is still queued: confirm after it, so the replies keep the command order.
    OutItem marker;
    marker.okLine = okLine;
    conn_->out.push_back(std::move(marker));
    return;
  }
  say("ok " + *okLine);
}

// Reads one chunk per wake and splits it on newlines, carrying a partial line in stdinBuffer_
// between reads. EOF or a read error closes the control channel and starts a quit with no ok line.
void SimServer::readStdin() {
  char buf[64 * 1024];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    stdinOpen_ = false;
    // A last line without its newline still counts.
    if (!stdinBuffer_.empty() && !discardingLine_) handleLine(stdinBuffer_);
    stdinBuffer_.clear();
    if (!quitting_) beginQuit(std::nullopt);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    if (buf[i] != '\n') continue;
    // The newline that ends an over-long line only clears the discard flag, and nothing of that
    // line is handled.
    if (discardingLine_) {
      discardingLine_ = false;
    } else {
      stdinBuffer_.append(buf + start, i - start);
      std::string line = std::move(stdinBuffer_);
      stdinBuffer_.clear();
      // Lines that arrive after a quit has begun are read but ignored.
      if (!quitting_) handleLine(line);
    }
    start = i + 1;
  }
  if (!discardingLine_) stdinBuffer_.append(buf + start, static_cast<std::size_t>(n) - start);
  // The check comes after appending, so the buffer can exceed kMaxLineBytes by up to one 64 KiB
  // read before the line is rejected and the rest of it discarded.
  if (stdinBuffer_.size() > kMaxLineBytes) {
    say("error line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    stdinBuffer_.clear();
    discardingLine_ = true;
  }
}

// A trailing CR is removed, so CRLF input works. A command that sends bytes is refused when no
// client is connected, before execute runs.
void SimServer::handleLine(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(" \t") == std::string::npos) return;  // blank lines are ignored
  base::Result<ControlCommand> command = ParseControlCommand(line);
  if (!command.ok()) {
    say("error " + command.status().message());
    return;
  }
  if (command->sends() && !conn_) {
    say("error no connection");
    return;
  }
  if (base::Status s = execute(*command, line); !s.ok()) say("error " + s.message());
}

// Most kinds fill the shared item with bytes or a close action and fall through to queueItem at
// the end; report, frame, quit and set return early. The item carries the raw line, so flushOutput
// confirms the command once the item is written.
base::Status SimServer::execute(const ControlCommand& c, const std::string& line) {
  using Kind = ControlCommand::Kind;
  OutItem item;
  item.okLine = line;
  switch (c.kind) {
    case Kind::kReport: {
      SimUnit* unit = unitFor(c.ids.unit);
      std::vector<OutFrame> frames;
      // A unit that returns false or produces no frames counts as not found.
      if (!unit || !unit->report(c.ids.item, frames) || frames.empty()) {
        return base::Status::NotFound("no report for unit " + std::to_string(c.ids.unit) +
                                      " item " + std::to_string(c.ids.item));
      }
      // Only the last frame carries the ok line, so the command is confirmed after all its frames
      // are out.
      for (std::size_t i = 0; i < frames.size(); ++i) {
        queueFrame(frames[i],
                   i + 1 == frames.size() ? std::optional<std::string>(line) : std::nullopt);
      }
      return base::Status::Ok();
    }
    case Kind::kFrame:
      queueFrame({c.ids, c.bytes}, line);
      return base::Status::Ok();
    case Kind::kBurst:
      item.bytes = BurstBytes(c.count, c.ids, c.payloadLength);
      break;
    case Kind::kRaw:
      item.bytes = c.bytes;
      break;
    case Kind::kBadHeader:
      item.bytes = BadHeaderBytes();
      break;
    case Kind::kLength:
      item.bytes = LengthFaultBytes(c.frameLength);
      break;
    case Kind::kStall:
      item.bytes = StallBytes(c.ids, c.payloadLength);
      break;
    case Kind::kClose:
      item.after = After::kClose;
      item.closeReason = "close";
      break;
    case Kind::kReset:
      item.after = After::kReset;
      item.closeReason = "reset";
      break;
    // Quit is confirmed later by run(), after the queue drains or kQuitDrain runs out.
    case Kind::kQuit:
      beginQuit(line);
      return base::Status::Ok();
    case Kind::kSet: {
      // Keys are tried in this order: Hard3-owned keys for the unit with id 23, which must be a
      // Hard3Unit; then the scan and aperture keys; and finally identity fields.
      if (Hard3Unit::OwnsKey(c.key)) {
        auto* hard3 = dynamic_cast<Hard3Unit*>(unitFor(23));
        if (!hard3) return base::Status::NotFound("no Hard3 unit");
        if (base::Status s = hard3->set(c.key, c.value); !s.ok()) return s;
        confirm(line);
        return base::Status::Ok();
      }
      if (c.key == "scan-time-ms") {
        // How long a started scan runs before it stops by itself.
        const auto ms = ParseInt32(c.value);
        // Negative values are rejected; zero is accepted.
        if (!ms.ok() || *ms < 0) return base::Status::InvalidArgument("scan-time-ms " + c.value);
        scan_->setRunTime(std::chrono::milliseconds(*ms));
        confirm(line);
        return base::Status::Ok();
      }
      if (c.key == "aperture-initialised") {
        if (c.value != "0" && c.value != "1")
          return base::Status::InvalidArgument("aperture-initialised " + c.value + " (0 or 1)");
        aperture_->setInitialised(c.value == "1");
        confirm(line);
        return base::Status::Ok();
      }
      // Any other key goes to SetIdentityField, and its error is returned unchanged.
      if (base::Status s = SetIdentityField(system_->identity(), c.key, c.value); !s.ok()) return s;
      confirm(line);
      return base::Status::Ok();
    }
  }
  queueItem(std::move(item));
  return base::Status::Ok();
}

// Only records the quit. run() finishes it once the queue is empty, the client is gone or the
// deadline passes.
void SimServer::beginQuit(std::optional<std::string> okLine) {
  quitting_ = true;
  quitOk_ = std::move(okLine);
  quitDeadline_ = Clock::now() + kQuitDrain;
}

// ---- loop ------------------------------------------------------------------------------------

int SimServer::run() {
  // With --no-control, stdin is never polled, so the loop runs until a signal arrives.
  if (!options_.control) stdinOpen_ = false;
  for (;;) {
    // A signal closes the client at once without draining the queue, unlike quit.
    if (stopped_) {
      dropConnection("terminated", false);
      return 0;
    }
    const Clock::time_point now = Clock::now();
    // Quit ends when nothing is queued, no client is connected, or kQuitDrain has passed, and then
    // it confirms the quit command.
    if (quitting_ && (!conn_ || conn_->out.empty() || now >= quitDeadline_)) {
      if (quitOk_) say("ok " + *quitOk_);
      dropConnection("quit", false);
      return 0;
    }

    // Holds at most four descriptors: the signal pipe, stdin, the listener and the client. The
    // index of any descriptor left out stays -1.
    pollfd fds[4];
    nfds_t count = 0;
    int signalIndex = -1, stdinIndex = -1, listenIndex = -1, clientIndex = -1;
    signalIndex = static_cast<int>(count);
    fds[count++] = {signalRead_, POLLIN, 0};
    if (stdinOpen_ && !quitting_) {
      stdinIndex = static_cast<int>(count);
      fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    if (!options_.refuse && !quitting_) {
      listenIndex = static_cast<int>(count);
      fds[count++] = {listenFd_, POLLIN, 0};
    }
    std::optional<Clock::time_point> wake;
    if (conn_) {
      // While quitting, the client is only written, never read. During a split pause POLLOUT is
      // left out so a writable socket does not wake the loop, and the end of the pause becomes the
      // wake time instead.
      short events = quitting_ ? 0 : POLLIN;
      if (pausing(now)) {
        wake = conn_->nextPieceAt;
      } else if (!conn_->out.empty()) {
        events |= POLLOUT;
      }
      clientIndex = static_cast<int>(count);
      fds[count++] = {conn_->fd, events, 0};
    }
    // The timeout is the earliest of the pause end, the quit deadline and the next unit tick. With
    // none of these, ppoll blocks until a descriptor is ready.
    if (quitting_ && (!wake || quitDeadline_ < *wake)) wake = quitDeadline_;
    if (const auto tickAt = nextUnitTick(); tickAt && (!wake || *tickAt < *wake)) wake = tickAt;

    timespec ts{};
    timespec* timeout = nullptr;
    if (wake) {
      // A deadline that has already passed gives a zero timeout, not a negative one.
      const auto ns = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(*wake - now).count());
      ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeout = &ts;
    }
    const int ready = ppoll(fds, count, timeout, nullptr);
    if (ready < 0) {
      // The signal that interrupted ppoll has left a byte in the pipe, so the next pass sees it.
      if (errno == EINTR) continue;
      std::fprintf(stderr, "tarvel-controller-sim: %s\n", ErrnoText("ppoll").c_str());
      return 1;
    }

    // The pipe byte is never read back, and stopped_ ends the loop on the next pass.
    if (fds[signalIndex].revents & POLLIN) {
      stopped_ = true;
      continue;
    }
    // Comparing the fd confirms that the client polled is still the current one.
    if (clientIndex >= 0 && conn_ && fds[clientIndex].fd == conn_->fd) {
      const short re = fds[clientIndex].revents;
      if (re & (POLLIN | POLLHUP | POLLERR)) readClient();
      if (conn_ && (re & POLLOUT)) flushOutput();
    }
    // Runs on every pass, so a pause that ended while ppoll slept resumes writing even without
    // POLLOUT.
    if (conn_ && !pausing(Clock::now())) flushOutput();  // a finished pause resumes the pieces
    tickUnits(Clock::now());
    if (listenIndex >= 0 && (fds[listenIndex].revents & POLLIN)) acceptClients();
    // stdin is handled last, so commands act on the connection state left by this pass's client
    // I/O, ticks and accepts.
    if (stdinIndex >= 0 && (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR))) readStdin();
  }
}

}  // namespace tarvel::controller_sim
