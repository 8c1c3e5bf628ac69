#include "ui/controls/operation_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "config/paths.h"

namespace tarvel::ui::controls {
namespace {

// A file descriptor closed on every path out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The lines of the log at `path` (a last line without its newline counts), 0 when there is no
// log, or the Status of a log that is there but cannot be read.
base::Result<int> CountLines(const std::filesystem::path& path) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return 0;
    return base::Status::FromErrno("cannot open " + path.string(), errno);
  }
  int lines = 0;
  char last = '\n';
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Status::FromErrno("cannot read " + path.string(), errno);
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n' ? 1 : 0;
    last = buf[n - 1];
  }
  return last == '\n' ? lines : lines + 1;
}

base::Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return base::Status::FromErrno("cannot rename " + from.string() + " to " + to.string(), errno);
  }
  return base::Status::Ok();
}

}  // namespace

TOperationLog& TOperationLog::Default() {
  static TOperationLog log;
  return log;
}

std::filesystem::path TOperationLog::Folder() const {
  if (!folder_.empty()) return folder_;
  // The whole value, however long.
  const char* env = std::getenv("OrvoDataPath");
  if (env != nullptr && *env != '\0') return config::NativePath(env);
  return config::OrvoRoot();
}

std::string TOperationLog::Line(const QDateTime& at, const QString& caption, const QString& name,
                                const QString& owner) {
  const QString shown = caption.isEmpty() ? QStringLiteral("**********") : caption;
  return (at.toString("yyyy-MM-dd hh:mm:ss ") + shown + " is Clicked. " +
          QString("--- %1 button in %2 form").arg(name, owner))
      .toStdString();
}

base::Status TOperationLog::Append(const QString& caption, const QString& name,
                                   const QString& owner, const QDateTime& at) {
  const base::Status st = Write(Line(at, caption, name, owner));
  Report(st);
  return st;
}

base::Status TOperationLog::Write(const std::string& line) {
  const std::filesystem::path log = LogPath();
  base::Status aside = base::Status::Ok();
  const base::Result<int> lines = CountLines(log);
  if (!lines.ok()) {
    // Kept for whoever wants to see what it held; the press goes to a new log.
    aside = Rename(log, AsidePath()).InContext(lines.status().message());
    if (!aside.ok()) return aside;
  } else if (*lines >= kMaxLines) {
    if (base::Status st = Rename(log, BackupPath()); !st.ok()) return st;
  }
  TFd fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd.get() < 0) return base::Status::FromErrno("cannot open " + log.string(), errno);
  const std::string out = line + "\n";
  // One write: an appended line lands whole or the failure says so.
  const ssize_t n = ::write(fd.get(), out.data(), out.size());
  if (n < 0) return base::Status::FromErrno("cannot write " + log.string(), errno);
  if (static_cast<std::size_t>(n) != out.size()) {
    return base::Status::IOError("short write to " + log.string());
  }
  if (!lines.ok()) {
    return base::Status::Corrupt(lines.status().message() + "; set aside as " +
                                 AsidePath().string());
  }
  return base::Status::Ok();
}

void TOperationLog::Report(const base::Status& st) {
  if (st.ok()) {
    failing_ = false;
    return;
  }
  // A log set aside is news every time (the press itself was logged); a failure to write is
  // said once until a write succeeds again.
  if (st.code() == base::Status::Code::kCorrupt) {
    failing_ = false;
  } else if (std::exchange(failing_, true)) {
    return;
  }
  const std::string message = "Operation log: " + st.message();
  if (reporter_) {
    reporter_(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

}  // namespace tarvel::ui::controls
