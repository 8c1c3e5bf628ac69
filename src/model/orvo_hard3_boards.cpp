// TOrvoHard3Info, continued: the conversions of each board kind and the alarm word.
#include "model/orvo_hard3_info.h"

#include <array>
#include <chrono>

#include "config/fib_system_ini.h"
#include "model/io_conversions.h"

namespace tarvel::model {
namespace {

// Alarm bits set by the delayed latches LA..LI, and their delays.
constexpr std::array<int, TOrvoHard3Info::kLatches> kLatchBits = {3, 4, 5, 6, 11, 12, 13, 14, 15};
// Matched by index to kLatchBits. Latch i sets its alarm bit only once its input has stayed on for
// longer than this, as ExpireLatches checks; at exactly the delay it does not fire yet.
constexpr std::array<std::chrono::seconds, TOrvoHard3Info::kLatches> kLatchDelays = {
    std::chrono::seconds{5},  std::chrono::seconds{5},  std::chrono::seconds{5},
    std::chrono::seconds{10}, std::chrono::seconds{10}, std::chrono::seconds{10},
    std::chrono::seconds{10}, std::chrono::seconds{10}, std::chrono::seconds{10}};

// (c - 2048) / 2048 * gain: the EOS and Ar-GUN boards.
double Centred(std::uint16_t c, double gain) {
  // Count 2048 maps to 0, and the range runs from -gain at count 0 to just under +gain at 4095.
  // For example, count 3072 with gain 10 gives 5.
  return (static_cast<double>(c) - 2048.0) / 2048.0 * gain;
}

// Gain and offset of EOS output channels 0..23 in the long layout. A negative gain inverts the
// channel: channel 0 at count 0 gives (-1)(-2.5) - 2.5 = 0, and at count 4095 gives about -5.
constexpr std::array<double, 24> kEosOutGain = {-2.5, -2.5,  12, 12, 12, 12, 12, 12,
                                                -2.5, -0.25, 1,  1,  10, 10, 10, 10,
                                                10,   10,    10, 10, 10, 10, 10, 10};
constexpr std::array<double, 24> kEosOutOffset = {-2.5, -2.5, 0, 0, 0, 0, 0, 0, -2.5, -0.25, 0, 0,
                                                  0,    0,    0, 0, 0, 0, 0, 0, 0,    0,     0, 0};
// Gains of EOS input channels 0..31; Convert stops at 32 even when the board reports more.
constexpr std::array<double, 32> kEosInGain = {
    -10, 0.1, 20,  10,  10,  10,  10,  10,  10,  10,  10,  1, 1, 1, 1, 100,
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1, 1, 1, 1, 1};
// Gains of Ar-GUN input channels 0..9.
constexpr std::array<double, 10> kArGunInGain = {10000, 10000, 10000, 40,   40,
                                                 40,    40,    10000, 0.01, 0.01};

// Inclusive range test used by the channel selections below.
bool In(int c, int lo, int hi) {
  return c >= lo && c <= hi;
}

// Boolean flags in these models are -1 for on and 0 for off.
std::int16_t Flag(bool on) {
  return on ? -1 : 0;
}

}  // namespace

// Only channel 0 of a board's third array drives the alarm word. Changes are made on a copy and
// written back once, so alarmChanged_ rises only when the word really differs.
void TOrvoHard3Info::UpdateAlarms(int b, int channel, std::uint16_t w, Clock::time_point now) {
  if (channel != 0) return;
  std::uint32_t a = alarmWord_;
  const auto bit = [w](int n) { return (w >> n) & 1u; };
  // A cleared input bit drops the latch and, when an alarm bit is given, clears that bit at once.
  // A rising bit starts the latch timer. A bit that stays set keeps the first start time, so the
  // delay runs from the rising edge.
  const auto latchRule = [&](int wbit, int latch, int alarmBit) {
    Latch& l = latches_[static_cast<std::size_t>(latch)];
    if (!bit(wbit)) {
      l.on = false;
      if (alarmBit >= 0) a &= ~(1u << alarmBit);
    } else if (!l.on) {
      l.on = true;
      l.start = now;
    }
  };
  switch (b) {
    case kPower:
      // When bits 1 and 2 are not both set, the whole word becomes 1, discarding all other alarm
      // bits. Bits 1 and 7 are then recomputed. For example, w = 0x0002 gives a = 1, and bit 1 is
      // then set because bit 0 is clear, giving 3.
      if ((w & 6) != 6) a = 1;
      if (bit(0)) {
        a &= ~(1u << 1);
      } else {
        a |= 1u << 1;
      }
      if (bit(6)) {
        a |= 1u << 7;
      } else {
        a &= ~(1u << 7);
      }
      // powerFlag_ is 0 while bit 5 is set and -1 while it is clear.
      powerFlag_ = bit(5) ? 0 : -1;
      break;
    case kSid:
      // These boards can set alarm bit 0 here but do not clear it.
      if (!bit(0)) a |= 1u;
      break;
    case kIos2:
      if (!bit(1)) a |= 1u;
      // Input bits 2..5 drive latches 0..3, which clear alarm bits 3..6 at once when their input
      // drops.
      for (int i = 0; i < 4; ++i) latchRule(2 + i, i, 3 + i);
      break;
    case kEoc:
      for (int i = 0; i < 3; ++i) {
        if (bit(i)) a |= 1u << (8 + i);
      }
      // Input bits 4..8 drive latches 4..8 with no immediate alarm bit, so a dropping input here
      // clears none of alarm bits 11..15.
      for (int i = 0; i < 5; ++i) latchRule(4 + i, 4 + i, -1);
      if (bit(14)) a |= 1u << 16;
      if (bit(15)) a |= 1u << 17;
      break;
    default:
      break;
  }
  if (a != alarmWord_) {
    alarmWord_ = a;
    alarmChanged_ = true;
  }
}

// Runs from ReceiveBoards, so a latch fires at the first board report that arrives after its
// delay. A latch that fires sets its alarm bit and switches off, so it fires once per rising edge.
// For example, latch 0 started at t and checked at t + 6 s is past its 5 s delay and sets bit 3.
void TOrvoHard3Info::ExpireLatches(Clock::time_point now) {
  std::uint32_t a = alarmWord_;
  for (std::size_t i = 0; i < latches_.size(); ++i) {
    Latch& l = latches_[i];
    if (l.on && now - l.start > kLatchDelays[i]) {
      a |= 1u << kLatchBits[i];
      l.on = false;
    }
  }
  if (a != alarmWord_) {
    alarmWord_ = a;
    alarmChanged_ = true;
  }
}

// Turns one board's raw words into scaled values, using the counts just stored: array 0 goes to a1
// and array 1 goes to a2. Each board kind has its own channel map, and several kinds raise their
// own change flag.
void TOrvoHard3Info::Convert(int b) {
  Hard3Board& board = boards_[static_cast<std::size_t>(b)];
  const int n1 = board.counts[0];
  const int n2 = board.counts[1];
  const auto& w1 = board.words[0];
  const auto& w2 = board.words[1];
  const auto at = [](int c) { return static_cast<std::size_t>(c); };
  switch (b) {
    case kPower:
      for (int c = 0; c < n1; ++c) {
        // The first kGauges channels go through their configured gauge type with a 1-based gauge
        // number; the others are plain bipolar volts.
        board.a1[at(c)] =
            c < kGauges ? config::TFIBSystemINI::GaugePressure(gaugeTypes_[at(c)], c + 1, w1[at(c)])
                        : Bipolar(w1[at(c)]);
      }
      powerChanged_ = true;
      break;
    case kPower2:
      for (int c = 0; c < n1; ++c) {
        // On the second power board only channel 7 is treated as a gauge, as gauge 3 with the
        // third configured type.
        board.a1[at(c)] = c == 7
                              ? config::TFIBSystemINI::GaugePressure(gaugeTypes_[2], 3, w1[at(c)])
                              : Bipolar(w1[at(c)]);
      }
      powerChanged_ = true;
      break;
    case kEGun:
      for (int c = 0; c < n1; ++c) {
        const double v = Bipolar(w1[at(c)]);
        // For example, count 3072 gives Bipolar 5 V, stored as 5000 on channels 0..5, 50 on
        // channel 10 and 5 elsewhere.
        board.a1[at(c)] = c <= 5 ? v * 1000 : c == 10 ? v * 10 : v;
      }
      // Second-array channels past 13 are left as they were, and so are channels past 5 for the
      // SID board below.
      for (int c = 0; c < n2 && c <= 13; ++c) {
        board.a2[at(c)] = (c <= 7 || c >= 12) ? Unipolar(w2[at(c)]) : Bipolar(w2[at(c)]);
      }
      eGunChanged_ = true;
      break;
    case kSid:
      for (int c = 0; c < n1; ++c) {
        const double v = Bipolar(w1[at(c)]);
        board.a1[at(c)] = c == 0   ? v * 50
                          : c == 1 ? v * -100
                          : c == 2 ? v * 100
                          : c <= 6 ? v * 1000
                                   : v;
      }
      for (int c = 0; c < n2 && c <= 5; ++c) {
        board.a2[at(c)] = c <= 3 ? Unipolar(w2[at(c)]) : Bipolar(w2[at(c)]);
      }
      break;
    case kIos:
    case kIos2:
      ConvertIos(b);
      break;
    case kEoc1:
      // The second array is converted first. Each branch scales the raw word; channels 22 and up
      // keep the word itself. For example, word 32768 on channels 6..9 gives 32768 * 300 / 65536 -
      // 150 = 0, and word 8192 on channel 15 gives 0.
      for (int c = 0; c < n2; ++c) {
        const double x = w2[at(c)];
        double v = x;  // 22 and above: the word itself
        if (c == 0 || c == 1) {
          v = x * 10000 / 4096;
        } else if (c == 3) {
          v = x * 2000 / 4096;
        } else if (c == 4 || c == 5) {
          v = x * -2000 / 4096;
        } else if (In(c, 6, 9)) {
          v = x * 300 / 65536 - 150;
        } else if (c == 12 || c == 13) {
          v = x * 0.25 / 65536;
        } else if (c == 15 || c == 17) {
          v = x * 20 / 16384 - 10;
        } else if (c < 22) {
          v = Unipolar(w2[at(c)]);
        }
        board.a2[at(c)] = v;
      }
      for (int c = 0; c < n1; ++c) {
        // First-array channels are bipolar volts times a factor: 0.1 on channels 0 and 7, 1000 on
        // the channels listed, 10000 on channels 8..15, and 1 elsewhere.
        const double v = Bipolar(w1[at(c)]);
        double f = 1;
        if (c == 0 || c == 7) {
          f = 0.1;
        } else if (c == 2 || c == 3 || c == 5 || c == 6 || c == 18 || c == 20 || c == 22 ||
                   c == 24 || c == 26) {
          f = 1000;
        } else if (In(c, 8, 15)) {
          f = 10000;
        }
        board.a1[at(c)] = v * f;
      }
      break;
    case kEoc2:
      for (int c = 0; c < n2; ++c) {
        const double x = w2[at(c)];
        // Only channels 0 and 1 are scaled; the rest keep the raw word. This kind leaves a1
        // unconverted.
        board.a2[at(c)] = c == 0 ? x * 2.7 / 4096 : c == 1 ? Unipolar(w2[at(c)]) : x;
      }
      break;
    case kEos:
      // The length of the output array picks the formula. For 11 or 12 words the count is
      // inverted, (4095 - w) * 0.5 / div: count 4095 gives 0, and count 0 gives 2047.5 / 4112,
      // about 0.498, for 11 words.
      if (n2 == 11 || n2 == 12) {
        // Short output arrays carry another scaling for every channel.
        const double div = n2 == 11 ? 4112.0 : 1052672.0;
        for (int c = 0; c < n2; ++c) board.a2[at(c)] = (4095.0 - w2[at(c)]) * 0.5 / div;
      } else {
        // Any other length uses Centred with the per-channel tables, capped at their 24 entries.
        for (int c = 0; c < n2 && c < 24; ++c) {
          board.a2[at(c)] = Centred(w2[at(c)], kEosOutGain[at(c)]) + kEosOutOffset[at(c)];
        }
      }
      for (int c = 0; c < n1 && c < 32; ++c)
        board.a1[at(c)] = Centred(w1[at(c)], kEosInGain[at(c)]);
      eosChanged_ = true;
      break;
    case kArGun:
      // Ar-GUN outputs 0..7 share gain 10, so count 0 reads -10 and count 2048 reads 0.
      for (int c = 0; c < n2 && c < 8; ++c) board.a2[at(c)] = Centred(w2[at(c)], 10);
      for (int c = 0; c < n1 && c < 10; ++c)
        board.a1[at(c)] = Centred(w1[at(c)], kArGunInGain[at(c)]);
      break;
    case kEoc:
      // Nothing is scaled for this board. It raises its change flag and, when useASEM_ was set at
      // construction, copies dial values from its second array into panel_.
      board10Changed_ = true;
      if (useASEM_) ForwardPanel();
      break;
    default:
      break;  // E-GUN2 and the boards without a kind are not converted
  }
}

// Shared by both IOS boards. Array 1 goes to a2 with per-channel scales. Array 0 goes to a1 as
// bipolar volts times a per-channel factor, where channel 15's factor depends on bits of the first
// output word.
void TOrvoHard3Info::ConvertIos(int b) {
  Hard3Board& board = boards_[static_cast<std::size_t>(b)];
  const auto at = [](int c) { return static_cast<std::size_t>(c); };
  const auto& w1 = board.words[0];
  const auto& w2 = board.words[1];
  for (int c = 0; c < board.counts[1]; ++c) {
    const double x = w2[at(c)];
    double v = x;  // 23 and 32 upwards: the word itself
    // For example, word 8192 gives 5 on channel 17 and 0 on channel 18.
    if (In(c, 9, 16) || c == 21 || c == 22 || c == 25 || c == 27) {
      v = Bipolar(w2[at(c)]);
    } else if (c == 17 || c == 19) {
      v = x * 10 / 16384;
    } else if (c == 18 || c == 20) {
      v = x * 20 / 16384 - 10;
    } else if (c != 23 && c < 32) {
      v = Unipolar(w2[at(c)]);
    }
    board.a2[at(c)] = v;
  }
  // Only bits 1 and 5 of output word 0 matter. 0x20 alone multiplies channel 15 by 1e-7, 0x02 or
  // 0x22 by 1e-10, and neither bit by 1e-8. For example, 2 V with 0x20 gives 2e-7.
  const std::uint16_t range = board.words[3][0] & 0x22;
  for (int c = 0; c < board.counts[0]; ++c) {
    const double v = Bipolar(w1[at(c)]);
    double out = v;
    if (In(c, 1, 3) || c == 6) {
      out = v * 1000;
    } else if (c == 4) {
      out = v * 1e-9;
    } else if (c == 5 || c == 12 || c == 14) {
      out = v * 10000;
    } else if (In(c, 7, 10)) {
      out = v * 20;
    } else if (c == 11 || c == 13) {
      out = v * 1e-4;
    } else if (c == 15) {
      // The probe current's range follows the amplifier selection of the first output word.
      if (v < 0) {
        out = 0;
      } else if (range == 0x20) {
        out = v * 100 * 1e-9;
      } else if (range != 0) {
        out = v * 100 * 1e-12;
      } else {
        out = v * 10 * 1e-9;
      }
    } else if (c == 16) {
      out = v * 10;
    } else if (In(c, 32, 36)) {
      // Channels 32..36 are unipolar volts; unlisted channels below 32 stay unscaled bipolar
      // volts.
      out = Unipolar(w1[at(c)]);
    }
    board.a1[at(c)] = out;
  }
  // The values the publication pass takes from these boards lie at channel 4 and above.
  if (board.counts[1] > 4) iosChanged_ = true;
  // Bit 2 of output word 0 gives the lock flag; a change in it alone also raises iosChanged_.
  const std::int16_t lock = Flag((board.words[3][0] & 0x4) != 0);
  if (lock != iosLock_) {
    iosLock_ = lock;
    iosChanged_ = true;
  }
}

}  // namespace tarvel::model
