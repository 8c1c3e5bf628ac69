/*
 * Holds the out-of-line HeldRecord accessors. Field resolves (code, index) to an offset through
 * TSeekPosition and checks it against the view, and Read and Write copy blocks of any length
 * there. The double and extended accessors go through Element, which also requires the field's
 * table width, and convert to or from the record's extended encoding.
 */
#include "shm/held_record.h"

#include <cstring>

#include "base/byte_reader.h"
#include "shm/extended.h"
#include "shm/record_layout.h"
#include "shm/seek_position.h"

namespace tarvel::shm {

std::span<std::uint8_t> HeldRecord::Field(std::uint8_t code, std::int32_t index,
                                          std::size_t n) const {
  // Field does not check the table width, so a block may run across several fields as long as it
  // stays inside the view.
  if (RecordNumberOfCode(code) != kindNumber_) return {};
  const auto off = TSeekPosition::Offset(code, index);
  if (!off) return {};
  return Bytes(*off, n);
}

bool HeldRecord::Read(std::uint8_t code, std::int32_t index, std::span<std::uint8_t> out) const {
  const auto f = Field(code, index, out.size());
  if (f.size() != out.size()) return false;
  base::ByteReader r(f);
  return r.readBytes(out);
}

bool HeldRecord::Write(std::uint8_t code, std::int32_t index, std::span<const std::uint8_t> in) {
  const auto f = Field(code, index, in.size());
  if (f.size() != in.size()) return false;
  // The copy is skipped for empty input, where the spans' data pointers may be null.
  if (!in.empty()) std::memcpy(f.data(), in.data(), in.size());
  return true;
}

bool HeldRecord::ReadDouble(std::uint8_t code, std::int32_t index, double* v) const {
  base::ByteReader r(Element(code, index, 8));
  return r.readF64le(v);
}

bool HeldRecord::ReadExtended(std::uint8_t code, std::int32_t index, double* v) const {
  const auto f = Element(code, index, kExtendedSize);
  if (f.size() != kExtendedSize) return false;
  *v = DecodeExtended(std::span<const std::uint8_t, kExtendedSize>(f.data(), kExtendedSize));
  return true;
}

bool HeldRecord::WriteDouble(std::uint8_t code, std::int32_t index, double v) {
  std::uint8_t b[8];
  std::memcpy(b, &v, 8);
  return WriteElement<8>(code, index, b);
}

bool HeldRecord::WriteExtended(std::uint8_t code, std::int32_t index, double v) {
  const ExtendedBytes b = EncodeExtended(v);
  return WriteElement<kExtendedSize>(code, index, b.data());
}

}  // namespace tarvel::shm
