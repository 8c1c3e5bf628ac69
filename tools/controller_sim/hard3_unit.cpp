/*
 * Simulates the two I/O units. Hard3Unit keeps sixteen board slots, each with four word arrays, 64
 * machine-data values and eight board words, plus a tail of reals and ints sent after the board
 * reports. receive answers requests (mode 2) through report, which serializes state big-endian
 * through payload. It applies writes (mode 1) to that state and, on a HARD3 identity, sends the
 * board report back at once. Hard2Unit keeps one block and marks it owed on each change. nextTick
 * then makes the block due at once on a HARD2 identity, and tick sends it. Control-channel "set"
 * changes state directly and sends nothing by itself.
 */
#include "controller_sim/hard3_unit.h"

#include <cstdint>

#include <charconv>
#include <cmath>
#include <sstream>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "controller_sim/system_identity.h"

namespace tarvel::controller_sim {
namespace {

constexpr std::int32_t kModeSet = 1;
constexpr std::int32_t kModeReport = 2;
// A section of 999 stands for the whole machine data. It heads the item 18 report, and in a
// request it asks for that whole report.
constexpr std::int32_t kAllMachineData = 999;

// Decimal or 0x hex words of a "set" value.
bool ParseNumbers(const std::string& text, std::vector<std::int64_t>* out) {
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) {
    int base = 10;
    std::string_view s = tok;
    // A prefix needs at least one digit after it: a bare "0x" stays base 10 and fails on the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
    }
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // A token must be consumed whole and must fit in int64, so "12abc" or a 20-digit number fails
    // the whole value. Empty text returns true with no numbers.
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out->push_back(v);
  }
  return true;
}

OutFrame Report(std::int32_t unit, std::int32_t item, std::vector<std::uint8_t> payload) {
  // Every unit-initiated frame here is sent in the report mode, 2.
  return OutFrame{link::FrameIds{unit, item, kModeReport}, std::move(payload)};
}

}  // namespace

bool Hard3Unit::hard3() const {
  return identity_.hardType == "HARD3";
}

// Board numbers and counts set here define what items 1, 2, 18 and 19 list. A board not installed
// stays absent but still has storage that writes can reach.
Hard3Unit::Hard3Unit(const SystemIdentity& identity) : identity_(identity) {
  // Counts: analogue inputs, analogue outputs, input words, output words.
  install(0, {8, 0, 2, 3});
  install(1, {17, 14, 1, 1});
  install(3, {37, 41, 2, 6});
  install(7, {32, 36, 1, 5});
  install(10, {32, 49, 1, 6});
  install(11, {8, 8, 4, 3});
  // Healthy POWER inputs: interlocks clear, column power on.
  boards_[0].words[2][0] = 0x0007;
  boards_[0].words[2][1] = 0x0000;
  boards_[3].words[3][0] = 0x0001;  // deflector power on
  reals_[0] = 1.0;                  // MagKX
  reals_[1] = 1.0;                  // MagKY
  reals_[2] = 30.0;                 // RefAccV
  reals_[3] = 1.0;                  // ShiftKX
  reals_[4] = 1.0;                  // ShiftKY
  ints_[8] = 2048;                  // I9: alternative contrast
}

void Hard3Unit::install(int b, std::array<std::int32_t, 4> counts) {
  Board& board = boards_[static_cast<std::size_t>(b)];
  board.present = true;
  board.counts = counts;
  // 2048 is the midpoint of the 12-bit count range. It applies to all 112 channels of both
  // analogue arrays, not just the counted ones.
  for (auto& w : board.words[0]) w = 2048;  // 0 V on a bipolar input
  for (auto& w : board.words[1]) w = 2048;
  // Distinct recognizable values: board 7, index 5 holds 705.0.
  for (int i = 0; i < 64; ++i) board.machineData[static_cast<std::size_t>(i)] = b * 100 + i;
  // Every board word is 1 except word 1, which is 0.
  for (int i = 0; i < 8; ++i) board.boardWords[static_cast<std::size_t>(i)] = i == 1 ? 0 : 1;
}

// The address splits as board * 256 + channel, so 300 is board 1, channel 44. A negative address,
// board 16 or more, or channel 112 or more gives nullptr. Board presence and the board's counts
// are not checked.
std::uint16_t* Hard3Unit::word(int array, int address) {
  if (address < 0) return nullptr;
  const int b = address / 256;
  const int c = address % 256;
  if (b >= kBoards || c >= kChannels) return nullptr;
  return &boards_[static_cast<std::size_t>(b)]
              .words[static_cast<std::size_t>(array)][static_cast<std::size_t>(c)];
}

void Hard3Unit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                        std::vector<OutFrame>& replies) {
  base::ByteReader r(payload);
  if (ids.mode == kModeReport) {
    if (ids.item == 18) {
      std::int32_t section = 0;
      std::int32_t index = 0;
      // Only a well-formed single-value request stops here. A short payload, or section 999, falls
      // through to the full item 18 report below.
      if (r.readI32be(&section) && r.readI32be(&index) && section != kAllMachineData) {
        if (section >= 0 && section < kBoards && index >= 0 && index < 64) {
          base::ByteWriter w;
          w.i32be(section).i32be(index).f64be(boards_[static_cast<std::size_t>(section)]
                                                  .machineData[static_cast<std::size_t>(index)]);
          replies.push_back(Report(23, 18, w.take()));
        }
        // An out-of-range section or index is answered by nothing.
        return;
      }
    }
    (void)report(ids.item, replies);
    // The request of the presence answers the board reports as well.
    if (ids.item == 1) (void)report(2, replies);
    return;
  }
  // Modes other than 1 and 2 are dropped silently.
  if (ids.mode != kModeSet) return;
  std::int32_t a = 0;
  std::int32_t b = 0;
  double v = 0.0;
  // A write the boards carry is reported back at once, as the machine reports a change.
  bool changed = false;
  switch (ids.item) {
    case 3:
    case 22:
      if (r.readI32be(&a) && r.readI32be(&b)) {
        // Writes the analogue output array. The value is cut to 16 bits, so 0x12345 is stored as
        // 0x2345.
        if (std::uint16_t* w = word(1, a)) {
          *w = static_cast<std::uint16_t>(b);
          changed = true;
        }
      }
      break;
    case 4: {
      std::int32_t sub = 0;
      if (!r.readI32be(&sub) || !r.readI32be(&a) || !r.readI32be(&b)) break;
      std::uint16_t* w = word(3, a);
      if (!w) break;
      // Set before sub 3 reads its mask, so a sub 3 without a mask still reports. Subs outside
      // 0..3 leave the word alone and report nothing.
      changed = sub >= 0 && sub <= 3;
      const auto bits = static_cast<std::uint16_t>(b);
      if (sub == 0) {
        *w = bits;
      } else if (sub == 1) {
        *w = static_cast<std::uint16_t>(*w | bits);
      } else if (sub == 2) {
        *w = static_cast<std::uint16_t>(*w & ~bits);
      } else if (sub == 3) {
        std::int32_t mask = 0;
        if (!r.readI32be(&mask)) break;
        const auto m = static_cast<std::uint16_t>(mask);
        *w = static_cast<std::uint16_t>((*w & ~m) | (bits & m));
      }
      break;
    }
    case 7:  // magnification constants 0..3: R6..R9 of the tail
      if (r.readI32be(&a) && r.readF64be(&v) && a >= 0 && a <= 3) {
        // a 0..3 maps to reals_[5..8], the tail's one-based R6..R9.
        reals_[static_cast<std::size_t>(5 + a)] = v;
        changed = true;
      }
      break;
    case 8:  // reference acceleration voltage: R3
      if (r.readF64be(&v)) {
        reals_[2] = v;
        changed = true;
      }
      break;
    case 9:  // shift constants X and Y: R4, R5
      if (r.readI32be(&a) && r.readF64be(&v) && (a == 0 || a == 1)) {
        reals_[static_cast<std::size_t>(3 + a)] = v;
        changed = true;
      }
      break;
    case 16:
      // Only stored. `changed` stays false, so nothing is reported.
      if (r.readI32be(&a)) opPanelControlType_ = a;
      break;
    case 18:
      if (r.readI32be(&a) && r.readI32be(&b) && r.readF64be(&v) && a >= 0 && a < kBoards &&
          b >= 0 && b < 64) {
        Board& board = boards_[static_cast<std::size_t>(a)];
        // Stored even for an absent board. The echo is the single value of item 18, not the board
        // report, so `changed` stays false.
        board.machineData[static_cast<std::size_t>(b)] = v;
        if (board.present && hard3()) {
          base::ByteWriter w;
          w.i32be(a).i32be(b).f64be(v);
          replies.push_back(Report(23, 18, w.take()));
        }
      }
      break;
    case 24:  // magnification code with beam mode
      if (r.readI32be(&a) && r.readI32be(&b)) {
        // The first word, the beam mode, is read and not kept. Only the code goes into the tail.
        magCode_ = b;
        changed = true;
      }
      break;
    default:
      break;
  }
  // On any other hardware type the write still changes state, but the host sees it only when it
  // asks.
  if (changed && hard3()) (void)report(2, replies);
}

std::vector<std::uint8_t> Hard3Unit::payload(std::int32_t item) const {
  base::ByteWriter w;
  switch (item) {
    case 1:
      // One word per slot: -1 for present, 0 for absent, 16 words in all.
      for (const Board& b : boards_) w.i32be(b.present ? -1 : 0);
      break;
    case 2: {
      std::int32_t count = 0;
      for (const Board& b : boards_) count += b.present ? 1 : 0;
      w.i32be(count);
      for (int n = 0; n < kBoards; ++n) {
        const Board& b = boards_[static_cast<std::size_t>(n)];
        if (!b.present) continue;
        // Each present board opens with its number, -1, four zero words and its four counts. Only
        // as many words of each array as its count are sent. Board 0, with counts {8,0,2,3}, takes
        // 40 + 13 * 2 = 66 bytes.
        w.i32be(n).i32be(-1);
        for (int i = 0; i < 4; ++i) w.i32be(0);
        for (std::int32_t c : b.counts) w.i32be(c);
        for (int a = 0; a < 4; ++a) {
          for (int c = 0; c < b.counts[static_cast<std::size_t>(a)]; ++c) {
            w.u16be(b.words[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)]);
          }
        }
      }
      w.i32be(magCode_);
      for (double r : reals_) w.f64be(r);
      // A copy, so the selector and beam mode are patched into the report without changing the
      // stored tail. I2 is 2 for IOS2 and 0 otherwise, and I7 is the beam mode.
      std::array<std::int32_t, 30> ints = ints_;
      ints[1] = ios2_ ? 2 : 0;
      ints[6] = beamMode_;
      for (std::int32_t i : ints) w.i32be(i);
      break;
    }
    case 13:
      for (std::uint16_t v : item13_) w.u16be(v);
      break;
    case 16:
      w.i32be(beamMode_);
      break;
    case 18: {
      std::int32_t count = 0;
      for (const Board& b : boards_) count += b.present ? 1 : 0;
      // Opens with the whole-data marker 999, then the count, then per present board its number
      // and 64 doubles.
      w.i32be(kAllMachineData).i32be(count);
      for (int n = 0; n < kBoards; ++n) {
        const Board& b = boards_[static_cast<std::size_t>(n)];
        if (!b.present) continue;
        w.i32be(n);
        for (double v : b.machineData) w.f64be(v);
      }
      break;
    }
    case 19: {
      std::int32_t count = 0;
      for (const Board& b : boards_) count += b.present ? 1 : 0;
      w.i32be(count);
      for (int n = 0; n < kBoards; ++n) {
        const Board& b = boards_[static_cast<std::size_t>(n)];
        if (!b.present) continue;
        w.i32be(n);
        for (std::int32_t v : b.boardWords) w.i32be(v);
      }
      break;
    }
    default:
      // Any other item gives an empty payload. report does not call payload for such items.
      break;
  }
  return w.take();
}

bool Hard3Unit::report(std::int32_t item, std::vector<OutFrame>& out) {
  // These six items are the only reports. For any other item nothing is appended and the result is
  // false.
  if (item != 1 && item != 2 && item != 13 && item != 16 && item != 18 && item != 19) {
    return false;
  }
  out.push_back(Report(23, item, payload(item)));
  return true;
}

base::Status Hard3Unit::set(const std::string& key, const std::string& value) {
  std::vector<std::int64_t> v;
  if (!ParseNumbers(value, &v)) return base::Status::InvalidArgument("not numbers: " + value);
  const auto bad = [&] { return base::Status::InvalidArgument(key + ": bad value " + value); };
  const auto setWord = [&](int array) -> base::Status {
    // Expects board, channel and value. The value is cut to 16 bits without a range check, so
    // 65537 is stored as 1.
    if (v.size() != 3 || v[0] < 0 || v[0] >= kBoards || v[1] < 0 || v[1] >= kChannels) {
      return bad();
    }
    boards_[static_cast<std::size_t>(v[0])]
        .words[static_cast<std::size_t>(array)][static_cast<std::size_t>(v[1])] =
        static_cast<std::uint16_t>(v[2]);
    return base::Status::Ok();
  };
  const auto setBit = [&](std::uint16_t mask) -> base::Status {
    if (v.size() != 1) return bad();
    // Always the first output word of whichever board is the IOS board now. Any non-zero value
    // sets the bit.
    std::uint16_t& w = boards_[static_cast<std::size_t>(iosBoard())].words[3][0];
    w = static_cast<std::uint16_t>(v[0] ? (w | mask) : (w & ~mask));
    return base::Status::Ok();
  };
  if (key == "hard3.adc") return setWord(0);
  if (key == "hard3.di") return setWord(2);
  if (key == "hard3.do") return setWord(3);
  if (key == "hard3.mag" || key == "hard3.beam-mode") {
    // Any 32-bit value: the server must cope with codes outside its table.
    if (v.size() != 1 || v[0] < INT32_MIN || v[0] > INT32_MAX) return bad();
    (key == "hard3.mag" ? magCode_ : beamMode_) = static_cast<std::int32_t>(v[0]);
    return base::Status::Ok();
  }
  if (key == "hard3.ios-lock") return setBit(0x4);
  if (key == "hard3.scan-link") return setBit(0x8);
  if (key == "hard3.ios2") {
    if (v.size() != 1) return bad();
    const bool on = v[0] != 0;
    if (on == ios2_) return base::Status::Ok();
    // `from` must be bound before ios2_ flips, because iosBoard reads ios2_. The board moves
    // between slots 3 and 6 with new counts, and the old slot is reset to an absent board.
    Board& from = boards_[static_cast<std::size_t>(iosBoard())];
    ios2_ = on;
    Board& to = boards_[static_cast<std::size_t>(iosBoard())];
    to = from;
    to.counts =
        on ? std::array<std::int32_t, 4>{32, 66, 2, 8} : std::array<std::int32_t, 4>{37, 41, 2, 6};
    from = Board{};
    return base::Status::Ok();
  }
  return base::Status::NotFound("no setting " + key);
}

Hard2Unit::Hard2Unit(const SystemIdentity& identity) : identity_(identity) {
  // Analogue inputs and outputs start at the 2048 midpoint. Bytes, status words and the real start
  // at zero.
  inputs_.fill(2048);
  outputs_.fill(2048);
}

std::optional<SimUnit::Clock::time_point> Hard2Unit::nextTick() const {
  // While the identity is not HARD2, an owed block stays owed, so it goes out once the identity
  // becomes HARD2. The default time point is the clock's epoch, earlier than any now, so the block
  // is due at once.
  if (!owed_ || identity_.hardType != "HARD2") return std::nullopt;
  return Clock::time_point{};
}

void Hard2Unit::tick(Clock::time_point, std::vector<OutFrame>& out) {
  owed_ = false;
  (void)report(1, out);
}

base::Status Hard2Unit::set(const std::string& key, const std::string& value) {
  const auto bad = [&] { return base::Status::InvalidArgument(key + ": bad value " + value); };
  if (key == "hard2.real") {
    double v = 0.0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The whole value must parse as one finite double, so "1.5" is accepted and "inf", "nan" or
    // "1.5x" are refused.
    if (ec != std::errc() || p != value.data() + value.size() || !std::isfinite(v)) return bad();
    real_ = v;
    owed_ = true;
    return base::Status::Ok();
  }
  std::vector<std::int64_t> v;
  // This parse comes before the key check, so an unknown hard2 key with a non-numeric value gives
  // InvalidArgument rather than NotFound.
  if (!ParseNumbers(value, &v)) return base::Status::InvalidArgument("not numbers: " + value);
  if (key == "hard2.adc") {
    if (v.size() != 2 || v[0] < 0 || v[0] >= 64 || v[1] < 0 || v[1] > 0xFFFF) return bad();
    inputs_[static_cast<std::size_t>(v[0])] = static_cast<std::uint16_t>(v[1]);
  } else if (key == "hard2.in-byte") {
    if (v.size() != 2 || v[0] < 0 || v[0] >= 10 || v[1] < 0 || v[1] > 0xFF) return bad();
    inputBytes_[static_cast<std::size_t>(v[0])] = static_cast<std::uint8_t>(v[1]);
  } else {
    // An unknown key leaves owed_ unchanged.
    return base::Status::NotFound("no setting " + key);
  }
  owed_ = true;
  return base::Status::Ok();
}

void Hard2Unit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                        std::vector<OutFrame>& replies) {
  if (ids.mode == kModeReport) {
    (void)report(ids.item, replies);
    return;
  }
  base::ByteReader r(payload);
  std::int32_t a = 0;
  std::int32_t v = 0;
  if (ids.mode == kModeSet && ids.item == 3 && r.readI32be(&a) && r.readI32be(&v) && a >= 0 &&
      a < 64) {
    // The value is cut to 16 bits. The write is not answered directly; it reaches the host through
    // the owed block and tick.
    outputs_[static_cast<std::size_t>(a)] = static_cast<std::uint16_t>(v);
    owed_ = true;
  }
}

std::vector<std::uint8_t> Hard2Unit::payload() const {
  base::ByteWriter w;
  // The block is 64 + 64 counts, 10 + 4 bytes, two status words and one double: 282 bytes.
  for (std::uint16_t c : inputs_) w.u16be(c);
  for (std::uint16_t c : outputs_) w.u16be(c);
  for (std::uint8_t b : inputBytes_) w.u8(b);
  for (std::uint8_t b : outputBytes_) w.u8(b);
  for (std::uint16_t s : status_) w.u16be(s);
  w.f64be(real_);
  return w.take();
}

bool Hard2Unit::report(std::int32_t item, std::vector<OutFrame>& out) {
  // Item 1 is the only report this unit serves.
  if (item != 1) return false;
  out.push_back(Report(24, 1, payload()));
  return true;
}

}  // namespace tarvel::controller_sim
