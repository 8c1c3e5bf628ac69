// TLinkCapture: every frame the server receives from and sends to the controller, written to a
// file with a monotonic time stamp, so a field problem can be replayed at a desk
// (`tarvel-controller-sim --replay FILE`) and kept as a regression test.
//
// The format is compact and fixed (every number big-endian, as on the wire):
//   file     "TVLCAP01" (8 bytes), then one record per frame, in the order seen
//   record   u8  direction: 'R' received from the controller, 'S' sent to it
//            u64 nanoseconds since the capture was opened (steady clock)
//            u32 n, the frame length: the three id words and the payload
//            n bytes: unit, item, mode and payload exactly as on the wire
// The four mark bytes and the length word before the ids are not kept: the length is n, and a
// replay sends the mark the controller sends. A file is bounded (kMaxBytes); at the bound, or at
// the first write error, capturing stops and Failure() says why; the link is never held up.
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "link/frame.h"

namespace tarvel::link {

inline constexpr char kCaptureMagic[] = "TVLCAP01";
inline constexpr std::size_t kCaptureMagicSize = 8;
inline constexpr std::size_t kCaptureRecordHeader = 1 + 8 + 4;

struct TCaptureRecord {
  enum class Direction : std::uint8_t { kReceived = 'R', kSent = 'S' };
  Direction direction = Direction::kReceived;
  std::chrono::nanoseconds at{0};
  FrameIds ids;
  std::vector<std::uint8_t> body;  // ids + payload as on the wire
  std::span<const std::uint8_t> Payload() const;
};

class TLinkCapture {
 public:
  static constexpr std::uint64_t kMaxBytes = 1ull << 30;

  TLinkCapture() = default;
  ~TLinkCapture();
  TLinkCapture(const TLinkCapture&) = delete;
  TLinkCapture& operator=(const TLinkCapture&) = delete;

  // Creates (or truncates) the file and writes its magic.
  base::Status Open(const std::string& path, std::uint64_t maxBytes = kMaxBytes);
  // `body`: the frame's ids and payload, as on the wire.
  void Received(std::span<const std::uint8_t> body) { Write('R', {body}); }
  // A whole frame as written: parts of the mark, the length and the body, in order.
  void Sent(std::initializer_list<std::span<const std::uint8_t>> wholeFrame);
  // Flushes what is buffered; the file stays open.
  void Flush();

  bool Active() const { return file_ != nullptr; }
  // Why capturing stopped (the size bound or a write error), once it has.
  const std::optional<std::string>& Failure() const { return failure_; }
  std::uint64_t Records() const { return records_; }

 private:
  void Write(char direction, std::initializer_list<std::span<const std::uint8_t>> body);
  void Stop(std::string why);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::chrono::steady_clock::time_point start_{};
  std::uint64_t written_ = 0;
  std::uint64_t maxBytes_ = kMaxBytes;
  std::uint64_t records_ = 0;
  std::optional<std::string> failure_;
};

// Reads a whole capture. A file that is not a capture, or that ends inside a record, or whose
// record is not a plausible frame, is an error naming the offset; records before it are kept in
// `partial` when given.
base::Result<std::vector<TCaptureRecord>> ReadCapture(
    const std::string& path, std::vector<TCaptureRecord>* partial = nullptr);

}  // namespace tarvel::link
