/*
 * Writes and reads the ion record through TOrvoSharedData. The publish calls encode values into
 * the record's layout, and the combined ones make several writes inside one Locked hold, so a
 * reader sees them together. The getters read only indexes whose field has the matching type.
 * Values 1..7, 16, 17 and 19..22 are extended numbers, words 0 and 8..15 are 32-bit, and word 18
 * is 16-bit.
 */
#include "shm/ion_data.h"

#include <cstring>

#include "shm/extended.h"

namespace tarvel::shm {
namespace {

constexpr std::uint8_t kCode = code::kIon;

// Indexes of the extended fields; 18 is absent because it is the 16-bit word.
bool IsExtendedIndex(int i) {
  return (i >= 1 && i <= 7) || i == 16 || i == 17 || (i >= 19 && i <= 22);
}
bool IsWordIndex(int i) {
  return i == 0 || (i >= 8 && i <= 15);
}

bool WriteBlockHeld(HeldRecord& h, const IonBlock& block) {
  // The 96 bytes hold word 0 at 0..3, values 1..7 at 4 + 10k, and words 8..12 from byte 76. Value
  // 3 (k = 2) therefore lands at byte 24.
  std::span<std::uint8_t> f = h.Field(kCode, 0, 96);
  if (f.size() != 96) return false;
  std::memcpy(f.data(), &block.word0, 4);
  for (int k = 0; k < 7; ++k) {
    EncodeExtended(block.values[k],
                   std::span<std::uint8_t, kExtendedSize>(f.data() + 4 + 10 * k, kExtendedSize));
  }
  // 74..75 are left as they are.
  std::memcpy(f.data() + 76, block.words.data(), 20);
  return true;
}

bool WritePairHeld(HeldRecord& h, double value16, double value17) {
  return h.WriteExtended(kCode, 16, value16) && h.WriteExtended(kCode, 17, value17);
}

// Four extended values packed back to back, written as one block at index 19.
std::array<std::uint8_t, 4 * kExtendedSize> TailBytes(std::span<const double, 4> values) {
  std::array<std::uint8_t, 4 * kExtendedSize> bytes{};
  for (int k = 0; k < 4; ++k) {
    EncodeExtended(values[k], std::span<std::uint8_t, kExtendedSize>(
                                  bytes.data() + kExtendedSize * k, kExtendedSize));
  }
  return bytes;
}

}  // namespace

TOrvoIonData::TOrvoIonData(bool master, RecordOptions options)
    : TOrvoSharedData(std::string(kIonRecord), master, std::move(options)) {}

base::Status TOrvoIonData::PublishIonBlock(const IonBlock& block) {
  return Locked([&](HeldRecord& h) { return WriteBlockHeld(h, block); });
}

base::Status TOrvoIonData::PublishIonPair(double value16, double value17) {
  return Locked([&](HeldRecord& h) { return WritePairHeld(h, value16, value17); });
}

base::Status TOrvoIonData::PublishIonWord(std::int16_t word18) {
  return WriteI16(kCode, 18, word18);
}

base::Status TOrvoIonData::PublishIonTail(std::span<const double, 4> values) {
  return WriteBlock(kCode, 19, TailBytes(values));
}

base::Status TOrvoIonData::PublishIonReport(const IonBlock& block, double value16, double value17) {
  return Locked([&](HeldRecord& h) {
    // && stops at the first failed write, and any earlier write of the same hold stays in place.
    return WriteBlockHeld(h, block) && WritePairHeld(h, value16, value17);
  });
}

base::Status TOrvoIonData::PublishIonState(std::int16_t word18, std::span<const double, 4> values) {
  return Locked([&](HeldRecord& h) {
    return h.WriteI16(kCode, 18, word18) && h.Write(kCode, 19, TailBytes(values));
  });
}

base::Result<double> TOrvoIonData::GetIonValue(int index) {
  if (!IsExtendedIndex(index)) {
    return Report(base::Status::OutOfRange("ion value index " + std::to_string(index) +
                                           " is not an extended field"));
  }
  return ReadExtended(kCode, index);
}

base::Result<std::int32_t> TOrvoIonData::GetIonWord(int index) {
  if (!IsWordIndex(index)) {
    return Report(base::Status::OutOfRange("ion word index " + std::to_string(index) +
                                           " is not a 32-bit field"));
  }
  return ReadI32(kCode, index);
}

}  // namespace tarvel::shm
