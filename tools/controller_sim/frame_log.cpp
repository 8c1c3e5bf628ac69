/*
 * Writes the simulator's JSON-lines log: one object per received frame or per event, each starting
 * with the seconds since the log was built. open picks stdout, a file, or nothing at all. With no
 * stream every write returns early, so callers need no check of their own. Each line is flushed as
 * soon as it is written.
 */
#include "controller_sim/frame_log.h"

#include <cerrno>
#include <cinttypes>

#include "controller_sim/command_names.h"
#include "controller_sim/hex.h"

namespace tarvel::controller_sim {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

FrameLog::FrameLog() : start_(std::chrono::steady_clock::now()) {}

FrameLog::~FrameLog() {
  // Closes only a file that open created. stdout is left open.
  if (ownsFile_ && out_) std::fclose(out_);
}

base::Status FrameLog::open(const std::string& path) {
  // An empty path leaves the log off.
  if (path.empty()) return base::Status::Ok();
  if (path == "-") {
    out_ = stdout;
    return base::Status::Ok();
  }
  out_ = std::fopen(path.c_str(), "w");
  if (!out_) return base::Status::FromErrno("open log " + path, errno);
  ownsFile_ = true;
  return base::Status::Ok();
}

std::string FrameLog::timeField() const {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  char buf[48];
  // Leaves the object open for the caller to extend and close. For example, 1,234,567 us gives
  // {"t":1.234567.
  std::snprintf(buf, sizeof(buf), "{\"t\":%" PRId64 ".%06" PRId64,
                static_cast<std::int64_t>(us / 1000000), static_cast<std::int64_t>(us % 1000000));
  return buf;
}

void FrameLog::writeLine(const std::string& line) {
  if (!out_) return;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  // Flushed per line, so a reader following the log sees whole lines as they happen.
  std::fflush(out_);
}

void FrameLog::received(link::FrameIds ids, std::int32_t frameLength,
                        std::span<const std::uint8_t> payload) {
  if (!out_) return;
  std::string line = timeField();
  line += ",\"dir\":\"rx\",\"unit\":" + std::to_string(ids.unit) +
          ",\"item\":" + std::to_string(ids.item) + ",\"mode\":" + std::to_string(ids.mode);
  if (const char* name = CommandName(ids)) {
    line += ",\"cmd\":" + JsonString(name);
    // Decoded fields go in their own object: their names ("mode", "item") would clash with
    // the frame's own.
    const std::string fields = CommandFieldsJson(ids, payload);
    // substr(1) drops the comma that CommandFieldsJson puts before its first member.
    if (!fields.empty()) line += ",\"fields\":{" + fields.substr(1) + "}";
  }
  line += ",\"len\":" + std::to_string(frameLength) + ",\"payload\":\"";
  // The frame length is logged as received, even when the hex is cut to kMaxLoggedPayload bytes.
  const bool cut = payload.size() > kMaxLoggedPayload;
  line += ToHex(cut ? payload.first(kMaxLoggedPayload) : payload);
  line += '"';
  if (cut) line += ",\"payload_truncated\":true";
  line += '}';
  writeLine(line);
}

void FrameLog::event(std::string_view name,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
  if (!out_) return;
  // Every field value is written as a JSON string, numbers included.
  std::string line = timeField() + ",\"event\":" + JsonString(name);
  // Appended piece by piece: "," + std::string&& trips GCC 12's false -Wrestrict at -O3.
  for (const auto& [key, value] : fields) {
    line += ',';
    line += JsonString(key);
    line += ':';
    line += JsonString(value);
  }
  line += '}';
  writeLine(line);
}

}  // namespace tarvel::controller_sim
