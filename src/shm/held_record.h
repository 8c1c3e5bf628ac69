// HeldRecord: typed field access to a record's bytes while its mutex is held.
//
// Given by TOrvoSharedData::Locked to its callback, so that a read-test-write (stage ownership,
// alarm flags) happens in one hold. Fields are found by (code, index) through TSeekPosition and
// every access is bounded by the view; a typed access must match the field's width in the
// record tables (blocks through Read/Write may span fields): a refused index or a field past the
// end returns false and leaves the output unchanged. No system calls; the view must outlive the
// object (it lives only for the callback).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "shm/record_fields.h"
#include "shm/record_layout.h"
#include "shm/seek_position.h"

namespace tarvel::shm {

// Typed fields are copied as they are: the records are little-endian, and so must the host be.
static_assert(std::endian::native == std::endian::little);

class HeldRecord {
 public:
  // `kindNumber` is the position in kRecordNames of the record the bytes belong to: codes of other
  // records are refused.
  HeldRecord(std::span<std::uint8_t> bytes, int kindNumber)
      : bytes_(bytes), kindNumber_(kindNumber) {}

  std::span<std::uint8_t> bytes() const { return bytes_; }

  // The bytes of a field of `n` bytes at (code, index); empty when refused or out of bounds.
  std::span<std::uint8_t> Field(std::uint8_t code, std::int32_t index, std::size_t n) const;

  bool Read(std::uint8_t code, std::int32_t index, std::span<std::uint8_t> out) const;
  bool Write(std::uint8_t code, std::int32_t index, std::span<const std::uint8_t> in);

  // The host is little-endian, as the records are (byte_reader.h).
  bool ReadI16(std::uint8_t code, std::int32_t index, std::int16_t* v) const {
    return ReadElement<2>(code, index, v);
  }
  bool ReadI32(std::uint8_t code, std::int32_t index, std::int32_t* v) const {
    return ReadElement<4>(code, index, v);
  }
  bool ReadDouble(std::uint8_t code, std::int32_t index, double* v) const;
  bool ReadExtended(std::uint8_t code, std::int32_t index, double* v) const;
  bool WriteI16(std::uint8_t code, std::int32_t index, std::int16_t v) {
    return WriteElement<2>(code, index, reinterpret_cast<const std::uint8_t*>(&v));
  }
  bool WriteI32(std::uint8_t code, std::int32_t index, std::int32_t v) {
    return WriteElement<4>(code, index, reinterpret_cast<const std::uint8_t*>(&v));
  }
  bool WriteDouble(std::uint8_t code, std::int32_t index, double v);
  bool WriteExtended(std::uint8_t code, std::int32_t index, double v);
  // The same for a field named in code (Named("MonitorWord")).
  bool ReadI16(FieldId f, std::int16_t* v) const { return ReadI16(f.code, f.index, v); }
  bool ReadI32(FieldId f, std::int32_t* v) const { return ReadI32(f.code, f.index, v); }
  bool WriteI16(FieldId f, std::int16_t v) { return WriteI16(f.code, f.index, v); }
  bool WriteI32(FieldId f, std::int32_t v) { return WriteI32(f.code, f.index, v); }

 private:
  // Field() for one typed element: empty unless the field is `n` bytes wide. Inline, with the
  // element writes below: a stage report writes seventeen fields in one hold.
  std::span<std::uint8_t> Element(std::uint8_t code, std::int32_t index, std::size_t n) const {
    if (RecordNumberOfCode(code) != kindNumber_) return {};
    const FieldSlot* slot = TSeekPosition::Slot(code, index);
    if (!slot || slot->type == ValueType::kBlock || slot->width != n) return {};
    return Bytes(slot->offset, n);
  }
  // Copies of a constant size, which the compiler turns into plain loads and stores; `out` is
  // untouched when the access is refused.
  template <std::size_t N, typename T>
  bool ReadElement(std::uint8_t code, std::int32_t index, T* out) const {
    static_assert(sizeof(T) == N);
    const auto f = Element(code, index, N);
    if (f.size() != N) return false;
    std::memcpy(out, f.data(), N);
    return true;
  }
  template <std::size_t N>
  bool WriteElement(std::uint8_t code, std::int32_t index, const std::uint8_t* in) {
    const auto f = Element(code, index, N);
    if (f.size() != N) return false;
    std::memcpy(f.data(), in, N);
    return true;
  }
  // The `n` bytes at `offset` when they lie inside the view; empty otherwise.
  std::span<std::uint8_t> Bytes(std::uint32_t offset, std::size_t n) const {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return {};
    return bytes_.subspan(offset, n);
  }

  std::span<std::uint8_t> bytes_;
  int kindNumber_;
};

}  // namespace tarvel::shm
