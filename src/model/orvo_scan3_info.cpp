/*
 * Keeps the scan unit's latest image and parameter report. ReceiveImage replaces pixels and size
 * only for a whole, bounded image and raises a flag that TakeImageChanged clears.
 * ReceiveParameters replaces the set only when every field was read.
 */
#include "model/orvo_scan3_info.h"

#include "base/byte_reader.h"

namespace tarvel::model {

void TOrvoScan3Info::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                               Clock::time_point /*readAt*/) {
  if (ids.mode != 2) return;
  if (ids.item == 3) ReceiveImage(payload);
  if (ids.item == 4) ReceiveParameters(payload);
}

void TOrvoScan3Info::ReceiveImage(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  std::int32_t w = 0, h = 0;
  if (!r.readI32be(&w) || !r.readI32be(&h)) return;
  if (w <= 0 || h <= 0) return;
  const std::int64_t pixels = static_cast<std::int64_t>(w) * h;  // both positive: no overflow
  // The product is checked against kMaxPixels and against the unread bytes before the copy;
  // trailing bytes beyond the last pixel are ignored.
  if (pixels > kMaxPixels || static_cast<std::uint64_t>(pixels) > r.remaining()) return;
  const auto bytes = r.rest().first(static_cast<std::size_t>(pixels));
  pixels_.assign(bytes.begin(), bytes.end());
  width_ = w;
  height_ = h;
  imageChanged_ = true;
}

void TOrvoScan3Info::ReceiveParameters(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  Scan3Parameters p;
  bool ok = true;
  // ok short-circuits, so once one read fails no later read is attempted.
  for (auto& v : p.head) ok = ok && r.readI32be(&v);
  // Sixteen bytes between head and words1 are skipped unread.
  ok = ok && r.skip(16);
  for (auto& v : p.words1) ok = ok && r.readU16be(&v);
  for (auto& v : p.ints1) ok = ok && r.readI32be(&v);
  for (auto& v : p.ints2) ok = ok && r.readI32be(&v);
  for (auto& v : p.words2) ok = ok && r.readU16be(&v);
  ok = ok && r.readI32be(&p.int3);
  for (auto& v : p.words3) ok = ok && r.readU16be(&v);
  for (auto& v : p.reals) ok = ok && r.readF64be(&v);
  // The values belong together; a report cut short keeps the previous set.
  if (ok) params_ = p;
}

bool TOrvoScan3Info::TakeImageChanged() {
  const bool was = imageChanged_;
  imageChanged_ = false;
  return was;
}

}  // namespace tarvel::model
