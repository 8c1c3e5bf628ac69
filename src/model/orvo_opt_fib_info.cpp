/*
 * Decodes mode-2 reports of the optics and optics-monitor units into one OptFibInformation record.
 * ReceiveAt routes by unit. ReceiveOptics stores lens words through StoreWord, which picks the
 * slot from kOptSlotOfWord and converts the count with the unipolar or bipolar scale; word 10 and
 * the switch flags bypass the table. ReceiveGauges derives pressures and a display value with the
 * static gauge formulas.
 */
#include "model/orvo_opt_fib_info.h"

#include <cmath>
#include <limits>

#include "base/byte_reader.h"
#include "base/frame_ids.h"

namespace tarvel::model {
namespace {
constexpr std::int32_t kModeReport = 2;
constexpr int kWord10 = 10;
constexpr int kSwitchWord = 13;

bool IsUnipolar(int word) {
  return word <= 3 || word >= 11;
}

// Clamps after rounding; e.g. 40000.4 gives 32767, and -1.5 rounds away from zero to -2.
std::int16_t SaturatedRound16(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r <= std::numeric_limits<std::int16_t>::min())
    return std::numeric_limits<std::int16_t>::min();
  if (r >= std::numeric_limits<std::int16_t>::max())
    return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(r);
}
}  // namespace

void TOrvoOptFibInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                                Clock::time_point /*readAt*/) {
  if (ids.mode != kModeReport) return;
  if (ids.unit == base::kUnitOptics) {
    ReceiveOptics(ids.item, payload);
  } else if (ids.unit == base::kUnitOpticsMonitor && ids.item == 1) {
    ReceiveGauges(payload);
  }
}

void TOrvoOptFibInfo::StoreWord(int word, std::uint16_t count) {
  // The table is indexed without a range check, so word must be 0..13; words 10 and 13 map to -1
  // and store nothing.
  const int slot = kOptSlotOfWord[static_cast<std::size_t>(word)];
  if (slot < 0) return;
  info_.raw[static_cast<std::size_t>(slot)] = count;
  info_.value[static_cast<std::size_t>(slot)] = IsUnipolar(word) ? Unipolar(count) : Bipolar(count);
}

void TOrvoOptFibInfo::ReceiveOptics(std::int32_t item, std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  std::uint16_t w = 0;
  std::int32_t n = 0;
  switch (item) {
    case 1:
      for (int word = 0; word < 14; ++word) {
        if (!r.readU16be(&w)) break;
        if (word == kWord10) {
          if (info_.word10 != w) word10Changed_ = true;
          info_.word10 = w;
        } else if (word == kSwitchWord) {
          info_.switchA = w != 0 ? -1 : 0;
        } else {
          StoreWord(word, w);
        }
      }
      // Set even when the loop broke early, so a short report still counts as received.
      reportReceived_ = true;
      return;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
      // Item k carries monitor word k - 2 (items 12 and 19.. are not lens words).
      if (r.readU16be(&w)) StoreWord(item - 2, w);
      return;
    // Item 12 carries word 10 and, unlike item 1, flags a change even when the value is the same.
    case 12:
      if (r.readU16be(&w)) {
        info_.word10 = w;
        word10Changed_ = true;
      }
      return;
    case 19:
      if (r.readI32be(&n)) info_.switchA = n != 0 ? -1 : 0;
      return;
    case 20:
      if (r.readI32be(&n)) info_.switchB = n != 0 ? -1 : 0;
      return;
    case 26:
      (void)r.readF64be(&info_.reportReal);
      return;
    default:
      return;
  }
}

void TOrvoOptFibInfo::ReceiveGauges(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  std::uint16_t g[4] = {};
  double real = 0;
  // The derived values need all four counts and the real; a short report changes nothing.
  for (std::uint16_t& v : g) {
    if (!r.readU16be(&v)) return;
  }
  if (!r.readF64be(&real)) return;
  // Counts 2 and 3 come first, then 0 and 1, which is the layout gaugeRaw keeps.
  info_.gaugeRaw = {g[2], g[3], g[0], g[1]};
  info_.gaugeReal = real;
  info_.gaugeRounded = SaturatedRound16(real);
  info_.p1x10 = Bipolar(g[2]) * 10.0;
  info_.p2x10 = Bipolar(g[3]) * 10.0;
  info_.pressure1 = GaugePressure1(Bipolar(g[0]));
  info_.pressure2 = GaugePressure2(Bipolar(g[1]));
  if (const auto d = GaugeDisplayValue(Bipolar(g[1]))) info_.displayValue = *d;
}

double TOrvoOptFibInfo::GaugePressure1(double volts) {
  return std::pow(10.0, volts * 0.486 - 9.21) * 133.0;
}

double TOrvoOptFibInfo::GaugePressure2(double volts) {
  return std::pow(10.0, (volts - 5.6) / 0.6) / 2.0;
}

namespace {
double GaugeDecades(double volts) {
  return 7.0 - volts / 0.775863;
}
}  // namespace

double TOrvoOptFibInfo::GaugeDisplayOrMarker(double volts) {
  if (!std::isfinite(volts)) return std::numeric_limits<double>::quiet_NaN();
  if (const std::optional<double> d = GaugeDisplayValue(volts)) return *d;
  // Reached only for finite volts with h <= 0, so the returned marker is at most 0.
  return GaugeDecades(volts);
}

std::optional<double> TOrvoOptFibInfo::GaugeDisplayValue(double volts) {
  if (!std::isfinite(volts)) return std::nullopt;
  const double h = GaugeDecades(volts);
  if (h <= 0) return std::nullopt;
  // n is h rounded up once its fraction reaches 0.1; e.g. h = 2.15 gives n = 3, h = 2.05 gives n =
  // 2.
  const double n = std::floor(h + 0.9);
  double m = ((volts - (7.0 - n) * 0.77586741977530879525) / 0.0086207 + 10.0) / 10.0;
  // Only a mantissa strictly between 0 and 1 is raised to 1; 0 or a negative m passes through to
  // the result.
  if (m > 0 && m < 1) m = 1;
  return m / std::pow(10.0, n);
}

}  // namespace tarvel::model
