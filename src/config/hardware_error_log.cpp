/*
 * Keeps an append-only hardware error log with a one-file backup, and decides whether the log is
 * kept at all. SetDataFolder records whether the data folder names the excluded line, and Enabled
 * combines that flag with a check that the fixed data directory exists. Append writes one CR LF
 * line and then calls Rotate, which moves a log that has reached the rotation threshold over the
 * backup. Both paths go through NativePath and ResolveCaseInsensitive, so a differently cased
 * existing file is reused.
 */
#include "config/hardware_error_log.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "config/paths.h"

namespace tarvel::config {
namespace {

constexpr std::string_view kDataDir = "C:\\ORVO\\Data";
constexpr std::string_view kLogFile = "C:\\ORVO\\Data\\OrvoHardwareError.Log";
constexpr std::string_view kBackupFile = "C:\\ORVO\\Data\\BackOrvoHardwareError.Log";

}  // namespace

HardwareErrorLog::HardwareErrorLog() = default;

std::filesystem::path HardwareErrorLog::LogPath() const {
  return ResolveCaseInsensitive(NativePath(kLogFile));
}

std::filesystem::path HardwareErrorLog::BackupPath() const {
  return ResolveCaseInsensitive(NativePath(kBackupFile));
}

void HardwareErrorLog::SetDataFolder(std::string_view dataFolder) {
  // The search is case-sensitive, so only these two spellings match; a name with other mixed case
  // leaves the log on.
  padoLine_ = dataFolder.find("Pado") != std::string_view::npos ||
              dataFolder.find("PADO") != std::string_view::npos;
}

bool HardwareErrorLog::Enabled() const {
  // The flag is checked first, so an excluded line never touches the disk.
  if (padoLine_) return false;
  std::error_code ec;
  return std::filesystem::is_directory(ResolveCaseInsensitive(NativePath(kDataDir)), ec);
}

base::Status HardwareErrorLog::Rotate() {
  const std::filesystem::path log = LogPath();
  std::error_code ec;
  // A missing log, or one that cannot be inspected, is not an error: there is simply nothing to
  // rotate.
  if (!std::filesystem::is_regular_file(log, ec)) return base::Status::Ok();
  const std::uintmax_t size = std::filesystem::file_size(log, ec);
  if (ec) return base::Status::IOError(log.string() + ": " + ec.message());
  // With the default threshold of 1048704 bytes, a log of exactly 1048704 bytes rotates and one of
  // 1048703 bytes stays.
  if (size < rotateBytes_) return base::Status::Ok();
  const std::filesystem::path backup = BackupPath();
  // The copy comes before the delete, so a failed copy leaves the log in place and nothing is
  // lost.
  std::filesystem::copy_file(log, backup, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec)
    return base::Status::IOError("copying " + log.string() + " to " + backup.string() + ": " +
                                 ec.message());
  std::filesystem::remove(log, ec);
  if (ec) return base::Status::IOError("deleting " + log.string() + ": " + ec.message());
  return base::Status::Ok();
}

base::Status HardwareErrorLog::Append(std::string_view line) {
  const std::filesystem::path log = LogPath();
  std::FILE* f = std::fopen(log.c_str(), "ab");
  if (!f) return base::Status::FromErrno("opening " + log.string(), errno);
  // The CR LF is added here, so callers pass the line without an ending.
  const std::string text = std::string(line) + "\r\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // errno is saved straight after fwrite, because fclose may overwrite it.
  const int writeErr = errno;
  // The file is closed before any write error is reported, so the handle is released on every
  // path.
  const bool closed = std::fclose(f) == 0;
  if (!written) return base::Status::FromErrno("writing " + log.string(), writeErr);
  if (!closed) return base::Status::FromErrno("closing " + log.string(), errno);
  // The append is reported as successful only if the rotation that follows it also succeeds.
  return Rotate();
}

std::string HardwareErrorLog::FormatTime(std::time_t t) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  // Each field has two digits, and the month index is taken modulo 12. The output is at most 19
  // characters plus the terminator, well inside the 40-byte buffer.
  std::snprintf(buf, sizeof buf, "%02d/%s/%02d %02d:%02d    ", tm.tm_year % 100,
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

}  // namespace tarvel::config
