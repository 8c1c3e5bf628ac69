/*
 * Writes link frames to a capture file and reads them back. Open creates the file and writes the
 * magic. Each Received or Sent call becomes one record through Write, which appends a 13-byte
 * header (direction, steady-clock nanoseconds since Open, body length) and then the body, while
 * keeping written_ within maxBytes_. Reaching the bound, or a failed write or flush, goes through
 * Stop, which closes the file and keeps the reason, so later calls write nothing. ReadCapture
 * parses the same layout and checks each record before keeping it.
 */
#include "link/link_capture.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "link/frame_format.h"

namespace tarvel::link {
namespace {

// Stores the low `bytes` bytes of v, most significant first, and drops any higher bytes; v =
// 0x0102 with bytes 4 gives 00 00 01 02.
void PutBE(std::uint8_t* out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

// Big-endian read of `bytes` bytes; callers pass 4 or 8, so nothing shifts out of the 64-bit
// value.
std::uint64_t GetBE(const std::uint8_t* in, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | in[i];
  return v;
}

// Reinterprets the unsigned word as signed, so FF FF FF FF reads as -1.
std::int32_t GetInt(const std::uint8_t* in) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetBE(in, 4)));
}

}  // namespace

std::span<const std::uint8_t> TCaptureRecord::Payload() const {
  // A body of 12 bytes or fewer holds no payload past the three ids, so the span is empty.
  if (body.size() <= kIdsSize) return {};
  return std::span<const std::uint8_t>(body).subspan(kIdsSize);
}

TLinkCapture::~TLinkCapture() {
  if (file_) std::fclose(file_);
}

base::Status TLinkCapture::Open(const std::string& path, std::uint64_t maxBytes) {
  // Reopening closes any earlier file and resets the counters and the stored failure, so capturing
  // starts over.
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return base::Status::FromErrno("cannot create capture file " + path, errno);
  path_ = path;
  maxBytes_ = maxBytes;
  written_ = 0;
  records_ = 0;
  failure_.reset();
  start_ = std::chrono::steady_clock::now();
  // A failed magic write leaves no file open, so Active is false and later frames are dropped.
  if (std::fwrite(kCaptureMagic, 1, kCaptureMagicSize, file_) != kCaptureMagicSize) {
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    return base::Status::FromErrno("cannot write capture file " + path, err);
  }
  // The magic counts toward maxBytes_.
  written_ = kCaptureMagicSize;
  return base::Status::Ok();
}

void TLinkCapture::Sent(std::initializer_list<std::span<const std::uint8_t>> wholeFrame) {
  if (!file_) return;
  // Skip the mark and the length word, which may end in any part.
  std::vector<std::span<const std::uint8_t>> body;
  // Parts of 4 and 16 bytes: the first is dropped whole (skip 8 to 4), the second loses 4 bytes,
  // and 12 body bytes remain.
  std::size_t skip = kPrefixSize;
  for (std::span<const std::uint8_t> p : wholeFrame) {
    const std::size_t drop = std::min(skip, p.size());
    skip -= drop;
    if (p.size() > drop) body.push_back(p.subspan(drop));
  }
  std::size_t n = 0;
  for (const auto& p : body) n += p.size();
  std::vector<std::uint8_t> joined;
  joined.reserve(n);
  for (const auto& p : body) joined.insert(joined.end(), p.begin(), p.end());
  Write('S', {joined});
}

void TLinkCapture::Write(char direction,
                         std::initializer_list<std::span<const std::uint8_t>> body) {
  if (!file_) return;
  std::size_t n = 0;
  for (const auto& p : body) n += p.size();
  // Header and body are counted before anything is written, so the file never passes maxBytes_.
  // The first record that would cross the bound stops capturing for good, even if later records
  // are smaller.
  if (written_ + kCaptureRecordHeader + n > maxBytes_) {
    Stop("capture " + path_ + " reached its bound of " + std::to_string(maxBytes_) +
         " bytes; later frames are not captured");
    return;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  std::uint8_t head[kCaptureRecordHeader];
  head[0] = static_cast<std::uint8_t>(direction);
  PutBE(head + 1, static_cast<std::uint64_t>(ns), 8);
  PutBE(head + 9, n, 4);
  bool ok = std::fwrite(head, 1, sizeof(head), file_) == sizeof(head);
  for (const auto& p : body) {
    // Once one fwrite falls short, the remaining parts are not written.
    if (ok && !p.empty()) ok = std::fwrite(p.data(), 1, p.size(), file_) == p.size();
  }
  if (!ok) {
    Stop("capture " + path_ + ": write failed: " + std::strerror(errno));
    return;
  }
  // written_ and records_ grow only after the header and every part were written.
  written_ += sizeof(head) + n;
  ++records_;
}

void TLinkCapture::Flush() {
  if (file_ && std::fflush(file_) != 0) {
    Stop("capture " + path_ + ": write failed: " + std::strerror(errno));
  }
}

void TLinkCapture::Stop(std::string why) {
  std::fclose(file_);
  file_ = nullptr;
  failure_ = std::move(why);
}

base::Result<std::vector<TCaptureRecord>> ReadCapture(const std::string& path,
                                                      std::vector<TCaptureRecord>* partial) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Status::FromErrno("cannot open capture " + path, errno);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (bytes.size() < kCaptureMagicSize ||
      std::memcmp(bytes.data(), kCaptureMagic, kCaptureMagicSize) != 0) {
    return base::Status::Corrupt(path + " is not a link capture (no " + std::string(kCaptureMagic) +
                                 " at its start)");
  }
  std::vector<TCaptureRecord> records;
  std::size_t pos = kCaptureMagicSize;
  // Hands the records parsed so far to `partial` and names the offset of the record that failed.
  const auto fail = [&](const std::string& why) -> base::Status {
    if (partial) *partial = std::move(records);
    return base::Status::Corrupt(path + ": " + why + " at offset " + std::to_string(pos));
  };
  while (pos < bytes.size()) {
    if (bytes.size() - pos < kCaptureRecordHeader) return fail("record header cut short");
    const std::uint8_t* h = bytes.data() + pos;
    if (h[0] != 'R' && h[0] != 'S') return fail("unknown direction");
    const std::uint64_t n = GetBE(h + 9, 4);
    // A body under 12 bytes cannot hold the ids; the upper limit is the one the receiver applies.
    if (n < kIdsSize || n > static_cast<std::uint64_t>(kMaxFrameLength)) {
      return fail("implausible frame length " + std::to_string(n));
    }
    // The subtraction cannot wrap, because the header check above ensured that at least 13 bytes
    // remain after pos.
    if (bytes.size() - pos - kCaptureRecordHeader < n) return fail("frame cut short");
    TCaptureRecord r;
    // Only 'R' and 'S' get past the direction check, so the cast always gives a named Direction.
    r.direction = static_cast<TCaptureRecord::Direction>(h[0]);
    r.at = std::chrono::nanoseconds(static_cast<std::int64_t>(GetBE(h + 1, 8)));
    const std::uint8_t* b = h + kCaptureRecordHeader;
    r.body.assign(b, b + n);
    r.ids = {GetInt(b), GetInt(b + 4), GetInt(b + 8)};
    records.push_back(std::move(r));
    pos += kCaptureRecordHeader + n;
  }
  return records;
}

}  // namespace tarvel::link
