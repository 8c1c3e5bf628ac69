/*
 * Simulates two controller units. IonUnit answers item requests with fixed or stored big-endian
 * payloads. It takes the mode, preset and name settings and reports each one back at once. Between
 * the monitor start and stop frames, its deadline in nextMonitor_ drives item-8 frames through
 * tick. IonVacuumUnit answers status requests, and its item-6 setting clears the interlock. The
 * caller must call tick only once nextTick's time has come; receive and tick both append to the
 * caller's vector and never send anything themselves.
 */
#include "controller_sim/ion_unit.h"

#include <bit>
#include <string_view>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tarvel::controller_sim {
namespace {

// Item 8 is used both for the monitor start and stop frames and for the frames the monitor sends;
// those frames go out with mode 3, not the request mode.
constexpr std::int32_t kItemMonitor = 8;
constexpr std::int32_t kModeCounted = 3;
// Seven channel words A, B, D, C, E, G, F: mid-scale readings that convert to distinct values.
constexpr std::uint16_t kChannels[] = {0x4000, 0x6000, 0x2000, 0x7000, 0x5000, 0x3000, 0x1000};

// Wraps the writer's bytes and the given unit, item and mode into one outgoing frame.
OutFrame Frame(std::int32_t unit, std::int32_t item, std::int32_t mode, base::ByteWriter& w) {
  return OutFrame{{unit, item, mode}, w.take()};
}

// Writes the characters and then one zero byte, so "TYPE-1" takes 7 bytes and an empty text takes
// 1.
void Text(base::ByteWriter& w, std::string_view text) {
  for (char c : text) w.u8(static_cast<std::uint8_t>(c));
  w.u8(0);
}

// A fixed-offset report: fields written into a zeroed buffer.
class Fixed {
 public:
  // Zero-filled at its fixed size, so every offset that is not written reads as zero.
  explicit Fixed(std::size_t size) : bytes_(size, 0) {}
  // bit_cast keeps the two's-complement bits, so -1 is written as FF FF FF FF.
  void i32(std::size_t at, std::int32_t v) { put(at, std::bit_cast<std::uint32_t>(v), 4); }
  void u16(std::size_t at, std::uint16_t v) { put(at, v, 2); }
  void f64(std::size_t at, double v) { put(at, std::bit_cast<std::uint64_t>(v), 8); }
  void text(std::size_t at, std::string_view t) {
    // No terminator is written; "GA-SIM" at 470 fills 470..475 and relies on 476 still being zero.
    // Like put, at() throws std::out_of_range past the end.
    for (std::size_t i = 0; i < t.size(); ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(t[i]);
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  // Writes the n low bytes most significant first: put(at, 0x0102, 2) puts 01 at `at` and 02 at
  // at+1.
  void put(std::size_t at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
    }
  }
  std::vector<std::uint8_t> bytes_;
};

// The 674-byte item-10 report. Time records sit at 98 and 134 (second first, year at 118 and 154).
// Ints 100..102 sit at 206..217. Doubles 1.5..4.5 fill 438..469, right before the text at 470.
// Ints 1000..1005 fill 484..507, doubles 10.25..41.0 fill 508..539, and the last five ints end
// exactly at 674.
std::vector<std::uint8_t> StatusReport() {
  Fixed f(674);
  const std::uint16_t words[11] = {0x11,   0x22,   0x33,   0x4000, 0x6000, 0x7000,
                                   0x2000, 0x5000, 0x1000, 0x3000, 0x0800};
  for (std::size_t i = 0; i < 11; ++i) f.u16(2 * i, words[i]);
  // second, minute, hour, day, month 0..11, year
  const std::int32_t t1[6] = {5, 4, 3, 2, 0, 2026};
  const std::int32_t t2[6] = {50, 40, 13, 28, 11, 2025};
  for (std::size_t i = 0; i < 6; ++i) {
    f.i32(98 + 4 * i, t1[i]);
    f.i32(134 + 4 * i, t2[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) f.i32(206 + 4 * i, 100 + static_cast<std::int32_t>(i));
  f.i32(434, 1);  // emission on
  for (std::size_t i = 0; i < 4; ++i) f.f64(438 + 8 * i, 1.5 + static_cast<double>(i));
  f.text(470, "GA-SIM");
  f.i32(480, 2);
  for (std::size_t i = 0; i < 6; ++i) f.i32(484 + 4 * i, 1000 + static_cast<std::int32_t>(i));
  for (std::size_t i = 0; i < 4; ++i) f.f64(508 + 8 * i, 10.25 * static_cast<double>(i + 1));
  // 12307 seconds, that is 3 h 25 min 7 s.
  f.i32(554, 3 * 3600 + 25 * 60 + 7);
  for (std::size_t i = 0; i < 5; ++i) f.i32(654 + 4 * i, 70 + static_cast<std::int32_t>(i));
  return f.take();
}

}  // namespace

// A setting is tried first. If takeSetting rejects it (unknown item or short payload), the frame
// falls through to the monitor and request checks, and when none matches it is dropped without a
// reply.
void IonUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                      std::vector<OutFrame>& replies) {
  if (ids.mode == link::kModeSet && takeSetting(ids.item, payload)) {
    // A setting is reported back as the source now stands.
    (void)report(ids.item == kItemChange ? 2 : ids.item, replies);
    return;
  }
  if (ids.item == kItemMonitor && ids.mode == link::kModeIonMonStart) {
    // A deadline of now is already due, so the first monitor frame leaves on the next tick rather
    // than a period later.
    nextMonitor_ = Clock::now();
    return;
  }
  if (ids.item == kItemMonitor && ids.mode == link::kModeIonMonStop) {
    // With no deadline, nextTick reports nothing and no more monitor frames are produced.
    nextMonitor_.reset();
    return;
  }
  if (ids.mode == link::kModeRequest) (void)report(ids.item, replies);
}

// Emits one frame per call without checking the deadline itself. It schedules the next one a full
// period after `now`, so a late tick shifts the schedule instead of catching up.
void IonUnit::tick(Clock::time_point now, std::vector<OutFrame>& out) {
  out.push_back(monitorReport(kItemMonitor, kModeCounted));
  nextMonitor_ = now + kMonitorPeriod;
}

bool IonUnit::takeSetting(std::int32_t item, std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  if (item == 6) {
    std::int32_t mode = 0;
    // A payload shorter than 4 bytes leaves the mode unchanged and returns false.
    if (!r.readI32be(&mode)) return false;
    // Only the low 16 bits are kept: 0x00010026 becomes 0x0026.
    currentMode_ = static_cast<std::uint16_t>(mode);
    return true;
  }
  if (item == 7) {
    std::array<double, 8> preset{};
    for (double& v : preset) {
      if (!r.readF64be(&v)) return false;
    }
    // Committed only after all eight doubles were read, so a short payload leaves the old preset
    // intact.
    preset_ = preset;
    return true;
  }
  if (item == kItemChange) {
    // The name ends at its terminator or at the end of the payload.
    std::string name;
    // A payload with no zero byte takes every byte; an empty payload gives an empty name and still
    // counts as taken.
    for (std::uint8_t c : payload) {
      if (c == 0) break;
      name.push_back(static_cast<char>(c));
    }
    name_ = name;
    return true;
  }
  return false;
}

OutFrame IonUnit::monitorReport(std::int32_t item, std::int32_t mode) {
  base::ByteWriter w;
  // Pre-increment, so the first monitor frame carries 1. Item 14 shares this counter, and each
  // payload is 4 + 7 × 2 = 18 bytes.
  w.i32be(++counter_);
  for (std::uint16_t c : kChannels) w.u16be(c);
  return Frame(link::kUnitIon, item, mode, w);
}

// Returns false and appends nothing for an unknown item. Items 10 and 14 push their own frame and
// return early; all other items share the final push.
bool IonUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  base::ByteWriter w;
  switch (item) {
    case 2:
      Text(w, name_);
      break;
    case 3:
      Text(w, "TYPE-1");
      break;
    case 4:
      w.u16be(0x0102).u16be(0x0304).u16be(0x0506);
      break;
    case 5:
      w.u16be(0x0015);
      break;
    case 6:
      w.u16be(currentMode_);
      break;
    case 7:
      for (double v : preset_) w.f64be(v);
      break;
    case 8:
      for (std::uint16_t c : kChannels) w.u16be(c);
      break;
    case 9:
      w.u16be(0x0A).u16be(0x0B).u16be(0x0C);
      break;
    case 10: {
      OutFrame f{{link::kUnitIon, 10, link::kModeRequest}, StatusReport()};
      out.push_back(std::move(f));
      return true;
    }
    case 13:
      w.i32be(0);
      break;
    case 14:
      out.push_back(monitorReport(14, link::kModeRequest));
      return true;
    default:
      return false;
  }
  out.push_back(Frame(link::kUnitIon, item, link::kModeRequest, w));
  return true;
}

void IonVacuumUnit::receive(link::FrameIds ids, std::span<const std::uint8_t>,
                            std::vector<OutFrame>& replies) {
  // The payload is ignored: any item-6 setting clears the interlock and replies with item 5, which
  // now reads 0.
  if (ids.item == 6 && ids.mode == link::kModeSet) {
    interlock_ = 0;
    (void)report(5, replies);
    return;
  }
  if (ids.mode == link::kModeRequest) (void)report(ids.item, replies);
}

bool IonVacuumUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  base::ByteWriter w;
  switch (item) {
    case 1:
      w.f64be(2.5e-5);
      break;
    case 2:
    case 3:
    case 4:
      // Items 2 and 4 report 1, item 3 reports 0.
      w.i32be(item == 3 ? 0 : 1);  // HV, IOS and GIS power
      break;
    case 5:
      w.i32be(interlock_);
      break;
    case 7:
      w.i32be(3);
      break;
    case 8:
      w.i32be(4);
      break;
    default:
      return false;
  }
  out.push_back(Frame(link::kUnitIonVacuum, item, link::kModeRequest, w));
  return true;
}

}  // namespace tarvel::controller_sim
