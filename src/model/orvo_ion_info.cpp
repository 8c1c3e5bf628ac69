/*
 * Decodes the ion source's unit-6 frames into one IonInformation record. ReceiveAt picks the
 * decoder by item and mostly requires report mode 2. Monitor-channel items go to ReceiveChannels,
 * and the large item-10 report goes to ReceiveStatusReport. Both call Recompute right after
 * replacing channel words, so the converted readings follow the stored words. Fields are read in
 * full before anything is stored, so a short payload keeps the old value. The change flags set
 * here are cleared by the header's take methods.
 */
#include "model/orvo_ion_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/byte_reader.h"

namespace tarvel::model {
namespace {

using base::ByteReader;

constexpr std::int32_t kModeReport = 2;
constexpr std::int32_t kModeCounted = 3;  // item 8 with the report counter first

// Item-10 offsets, bytes from the start of the payload.
constexpr std::size_t kAtWords = 0;
constexpr std::size_t kAtTime1 = 98;
constexpr std::size_t kAtTime2 = 134;
constexpr std::size_t kAtReportWords = 206;
constexpr std::size_t kAtEmission = 434;
constexpr std::size_t kAtMonitored = 438;
// kAtMonitored + 4 reals of 8 bytes = 438 + 32 = 470, so the monitored values end where the name
// begins.
constexpr std::size_t kAtName = 470;
// 470 + 10 = 480 = kAtType, so the name can never run into the type field.
constexpr std::size_t kNameField = 10;  // up to the source type
constexpr std::size_t kAtType = 480;
// 484 + 6 integers of 4 bytes = 508 = kAtReals.
constexpr std::size_t kAtReportIntegers = 484;
constexpr std::size_t kAtReals = 508;
constexpr std::size_t kAtOperatingTime = 554;
constexpr std::size_t kAtTail = 654;

// A reader over the field at `offset`; empty when the payload ends before it.
ByteReader At(std::span<const std::uint8_t> payload, std::size_t offset) {
  // subspan with an offset past the end is undefined, so such a field gets an empty reader and no
  // read from it can succeed.
  return ByteReader(offset <= payload.size() ? payload.subspan(offset)
                                             : std::span<const std::uint8_t>{});
}

// Clamps into the int16 range, e.g. 40000 gives 32767 and -40000 gives -32768.
std::int16_t Saturate16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// Negative values give 0 and 70000 gives 65535.
std::uint16_t SaturateU16(std::int64_t v) {
  return static_cast<std::uint16_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint16_t>::max()));
}

// Six integers second, minute, hour, day, month (0..11), year; the field is kept whole or not
// at all.
void ReadTime(std::span<const std::uint8_t> payload, std::size_t offset, IonTimeStamp* t) {
  ByteReader r = At(payload, offset);
  std::int32_t v[6] = {};
  for (std::int32_t& x : v) {
    // Returning before any store keeps a partly present time stamp unchanged.
    if (!r.readI32be(&x)) return;
  }
  t->second = Saturate16(v[0]);
  t->minute = Saturate16(v[1]);
  t->hour = Saturate16(v[2]);
  t->day = Saturate16(v[3]);
  // Months arrive as 0..11 and are stored as 1..12; widening first keeps INT32_MAX + 1 from
  // overflowing before it saturates.
  t->month = Saturate16(static_cast<std::int64_t>(v[4]) + 1);
  t->year = Saturate16(v[5]);
}

// Compares bit patterns, so 0.0 against -0.0 counts as a change.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

double Conv(std::uint16_t raw, double fullScale) {
  // For example, raw 0x4000 at full scale 10 gives 16384 x 10 / 32768 = 5.0, raw 0 gives the full
  // scale, and 0x8000 and above give 0.
  if (raw >= 0x8000) return 0.0;
  return static_cast<double>(0x8000 - raw) * fullScale / 32768.0;
}

void TOrvoIonInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                             Clock::time_point /*readAt*/) {
  ByteReader r(payload);
  const bool report = ids.mode == kModeReport;
  switch (ids.item) {
    case 2:
    case 3: {
      std::string text;
      if (report && r.readCString(&text)) {
        (ids.item == 2 ? info_.sourceName : info_.sourceType) = std::move(text);
      }
      break;
    }
    case 4: {
      std::array<std::uint16_t, 3> w{};
      if (report && r.readU16be(&w[0]) && r.readU16be(&w[1]) && r.readU16be(&w[2])) {
        info_.identification = w;
      }
      break;
    }
    case 5:
    case 6: {
      std::uint16_t w = 0;
      if (report && r.readU16be(&w)) (ids.item == 5 ? info_.status1 : info_.status2) = w;
      break;
    }
    case 7: {
      std::array<double, 8> v{};
      if (!report) break;
      for (double& x : v) {
        // Returning instead of breaking drops an incomplete set of values, because v is copied
        // only after all eight reads succeed.
        if (!r.readF64be(&x)) return;
      }
      info_.setValues = v;
      break;
    }
    case 8:
      if (report) {
        // In mode 2 the payload is the channel words; mode 3 puts a counter first, and the counter
        // is stored even when the channel words then fall short.
        ReceiveChannels(payload);
      } else if (ids.mode == kModeCounted) {
        std::int32_t counter = 0;
        if (!r.readI32be(&counter)) break;
        info_.reportCounter = counter;
        ReceiveChannels(r.rest());
      }
      break;
    // Item 14 always carries the counter first, whatever the mode.
    case 14: {
      std::int32_t counter = 0;
      if (!r.readI32be(&counter)) break;
      info_.reportCounter = counter;
      ReceiveChannels(r.rest());
      break;
    }
    case 9: {
      std::array<std::uint16_t, 3> w{};
      if (report && r.readU16be(&w[0]) && r.readU16be(&w[1]) && r.readU16be(&w[2])) {
        info_.s = w;
      }
      break;
    }
    case 10:
      if (report) ReceiveStatusReport(payload);
      // Set for an item-10 frame of any mode, even when nothing was decoded from it.
      reportReceived_ = true;  // whatever the kind
      break;
    default:
      break;  // item 13 (monitor start and stop) carries nothing kept here
  }
}

void TOrvoIonInfo::ReceiveChannels(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  // A, B, D, C, E, then G, then F; H is not in this report.
  constexpr IonChannel kOrder[] = {kChA, kChB, kChD, kChC, kChE, kChG, kChF};
  std::array<std::uint16_t, std::size(kOrder)> w{};
  for (std::uint16_t& x : w) {
    if (!r.readU16be(&x)) return;
  }
  for (std::size_t i = 0; i < w.size(); ++i) info_.channels[kOrder[i]] = w[i];
  Recompute();
}

void TOrvoIonInfo::ReceiveStatusReport(std::span<const std::uint8_t> payload) {
  {
    ByteReader r = At(payload, kAtWords);
    std::array<std::uint16_t, 11> w{};
    bool whole = true;
    // The && stops further reads after the first failed one, and any failure keeps all eleven
    // words.
    for (std::uint16_t& x : w) whole = whole && r.readU16be(&x);
    if (whole) {
      info_.s = {w[0], w[1], w[2]};
      // C before D here.
      constexpr IonChannel kOrder[] = {kChA, kChB, kChC, kChD, kChE, kChF, kChG, kChH};
      for (std::size_t i = 0; i < std::size(kOrder); ++i) info_.channels[kOrder[i]] = w[3 + i];
      Recompute();
    }
  }
  ReadTime(payload, kAtTime1, &info_.time1);
  ReadTime(payload, kAtTime2, &info_.time2);
  {
    ByteReader r = At(payload, kAtReportWords);
    std::int32_t v[3] = {};
    if (r.readI32be(&v[0]) && r.readI32be(&v[1]) && r.readI32be(&v[2])) {
      // The cast keeps the low 16 bits.
      for (std::size_t i = 0; i < 3; ++i) info_.reportWords[i] = static_cast<std::uint16_t>(v[i]);
    }
  }
  {
    ByteReader r = At(payload, kAtEmission);
    std::int32_t v = 0;
    // Values other than 0 or 1 are ignored; 1 is stored as -1 (on).
    if (r.readI32be(&v) && (v == 0 || v == 1)) {
      const std::int16_t emission = v == 1 ? -1 : 0;
      if (emission != info_.emission) ionChanged_ = true;
      info_.emission = emission;
    }
  }
  for (std::size_t i = 0; i < info_.m.size(); ++i) {
    ByteReader r = At(payload, kAtMonitored + 8 * i);
    double v = 0.0;
    // A real that is not a number is never published: the last value stays.
    if (!r.readF64be(&v) || !std::isfinite(v)) continue;
    if (!SameBits(v, info_.m[i])) ionChanged_ = true;
    info_.m[i] = v;
  }
  {
    // The name ends at its terminator, at the source type field, or at the payload's end.
    if (kAtName < payload.size()) {
      ByteReader r = At(payload, kAtName);
      std::string name;
      if (r.readFixedString(std::min(kNameField, r.remaining()), &name)) {
        info_.sourceName = std::move(name);
      }
    }
  }
  {
    ByteReader r = At(payload, kAtType);
    std::int32_t v = 0;
    if (r.readI32be(&v)) {
      // Type values other than 1 or 2 leave the source type as it was.
      if (v == 1) info_.sourceType = "TYPE-1";
      if (v == 2) info_.sourceType = "TYPE-2";
    }
  }
  for (std::size_t i = 0; i < info_.reportIntegers.size(); ++i) {
    ByteReader r = At(payload, kAtReportIntegers + 4 * i);
    std::int32_t v = 0;
    if (r.readI32be(&v)) info_.reportIntegers[i] = v;
  }
  for (std::size_t i = 0; i < info_.r.size(); ++i) {
    ByteReader r = At(payload, kAtReals + 8 * i);
    double v = 0.0;
    if (r.readF64be(&v) && std::isfinite(v)) info_.r[i] = v;
  }
  {
    ByteReader r = At(payload, kAtOperatingTime);
    std::int32_t secs = 0;
    if (r.readI32be(&secs)) {
      // A negative time counts as 0; for example 3725 s gives 1 h, 2 min, 5 s.
      const std::int64_t t = std::max<std::int64_t>(secs, 0);
      info_.hours = SaturateU16(t / 3600);
      info_.minutes = SaturateU16(t % 3600 / 60);
      info_.seconds = SaturateU16(t % 60);
    }
  }
  {
    ByteReader r = At(payload, kAtTail);
    std::int32_t v[5] = {};
    bool whole = true;
    for (std::int32_t& x : v) whole = whole && r.readI32be(&x);
    if (whole) {
      // The first tail integer is read only so that the tail is taken whole.
      info_.q0 = v[1];
      for (std::size_t i = 0; i < 3; ++i) {
        info_.reportValues[i] = static_cast<std::uint16_t>(v[2 + i] & 0xFFFF);
      }
    }
  }
}

void TOrvoIonInfo::Recompute() {
  const auto& c = info_.channels;
  auto& out = info_.readings;
  out[0] = Conv(c[kChA], 100);
  out[1] = Conv(c[kChB], 10);
  out[2] = Conv(c[kChC], 10);
  // When C reads 10 or more on its 10 scale, as raw 0 does, D's 100-scale reading replaces it.
  if (out[2] >= 10) out[2] = Conv(c[kChD], 100);
  out[3] = Conv(c[kChE], 10);
  out[4] = Conv(c[kChF], 10);
  out[5] = Conv(c[kChG], 10);
  out[6] = out[4] * out[5];
}

}  // namespace tarvel::model
