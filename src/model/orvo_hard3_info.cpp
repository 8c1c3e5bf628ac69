/*
 * Holds the third-generation board table and decodes its mode-2 reports by item: presence flags,
 * board blocks with an optional tail, a word list, the beam mode, machine data and per-board
 * words. A board block stores each array's raw words, runs the alarm and latch logic on changed
 * digital inputs, then calls Convert to scale the values. The tail refreshes the magnification
 * code, the stored reals and integers, and the knob panel value. Accessors address a channel as
 * board * 256 + channel through Split, and the Take methods are test-and-clear reads.
 */
#include "model/orvo_hard3_info.h"

#include <algorithm>
#include <cmath>

#include "base/byte_reader.h"
#include "config/fib_system_ini.h"

namespace tarvel::model {
namespace {

constexpr std::int32_t kModeReport = 2;
constexpr std::int32_t kItemPresence = 1;
constexpr std::int32_t kItemBoards = 2;
constexpr std::int32_t kItem13 = 13;
constexpr std::int32_t kItemBeamMode = 16;
constexpr std::int32_t kItemMachineData = 18;
constexpr std::int32_t kItemBoardWords = 19;
constexpr std::int32_t kAllMachineData = 999;
// Each block header has ten integers: h[0] is the board number, h[1] presence, the header words
// start at h[2], and the array lengths at h[6].
constexpr int kBoardHeaderInts = 10;
// The tail is one magnification integer, then kTailReals 8-byte reals and kTailInts 4-byte
// integers. It is read only when this many bytes remain.
constexpr std::size_t kTailSize =
    4 + 8 * TOrvoHard3Info::kTailReals + 4 * TOrvoHard3Info::kTailInts;

// Field values of the magnification knob positions 0..23.
constexpr std::array<std::int32_t, 24> kKnobFieldValues = {
    83,   133,   166,   250,   333,   500,   833,   1333,   1667,   2500,   3333,   5000,
    8333, 13333, 16667, 25000, 33333, 50000, 83333, 133333, 166667, 250000, 333333, 500000};

std::int16_t Flag(bool on) {
  return on ? -1 : 0;
}

}  // namespace

// useASEM_ is fixed here from the configuration and decides whether board reports drive panel_.
TOrvoHard3Info::TOrvoHard3Info() : useASEM_(config::TFIBSystemINI::FixedUseASEM()) {}

void TOrvoHard3Info::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                               Clock::time_point readAt) {
  // Only reports are decoded; every other mode is dropped for every item.
  if (ids.mode != kModeReport) return;
  switch (ids.item) {
    case kItemPresence:
      ReceivePresence(payload);
      break;
    case kItemBoards:
      ReceiveBoards(payload, readAt);
      break;
    case kItem13:
      ReceiveItem13(payload);
      break;
    case kItemBeamMode: {
      base::ByteReader r(payload);
      std::int32_t v = 0;
      // A short payload keeps the previous beam mode. The board tail also overwrites beamMode_,
      // from ints_[6].
      if (r.readI32be(&v)) beamMode_ = v;
      break;
    }
    case kItemMachineData:
      ReceiveMachineData(payload, readAt);
      break;
    case kItemBoardWords:
      ReceiveBoardWords(payload);
      break;
    default:
      break;
  }
}

// One big-endian integer per board, in board order. A short list updates only the leading boards,
// and this path does not raise any board's changed flag.
void TOrvoHard3Info::ReceivePresence(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  for (Hard3Board& board : boards_) {
    std::int32_t v = 0;
    if (!r.readI32be(&v)) break;
    board.present = Flag(v != 0);
  }
}

// Blocks are checked header by header. A bad count, board number or array length, or too few bytes
// for the arrays, ends the whole report: boards already decoded stay, and the tail and scanLink_
// update are skipped.
void TOrvoHard3Info::ReceiveBoards(std::span<const std::uint8_t> payload, Clock::time_point now) {
  base::ByteReader r(payload);
  std::int32_t count = 0;
  if (!r.readI32be(&count) || count < 0 || count > kBoards) return;
  for (std::int32_t k = 0; k < count; ++k) {
    std::array<std::int32_t, kBoardHeaderInts> h{};
    for (std::int32_t& v : h) {
      if (!r.readI32be(&v)) return;
    }
    const std::int32_t number = h[0];
    if (number < 0 || number >= kBoards) return;
    std::size_t words = 0;
    for (int a = 0; a < Hard3Board::kArrays; ++a) {
      const std::int32_t n = h[static_cast<std::size_t>(6 + a)];
      if (n < 0 || n > Hard3Board::kChannels) return;
      words += static_cast<std::size_t>(n);
    }
    // For example, lengths 40, 24, 2 and 5 need 71 words, so 142 bytes must remain before anything
    // is stored.
    if (r.remaining() < words * 2) return;

    Hard3Board& board = boards_[static_cast<std::size_t>(number)];
    // changed rises only when a board goes from absent to present, and stays up until
    // TakeBoardChanged.
    if (board.present == 0 && h[1] != 0) board.changed = true;
    board.present = Flag(h[1] != 0);
    board.number = number;
    for (int i = 0; i < Hard3Board::kHeaderWords; ++i) {
      board.headerWords[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(2 + i)];
    }
    for (int a = 0; a < Hard3Board::kArrays; ++a) {
      board.counts[static_cast<std::size_t>(a)] = h[static_cast<std::size_t>(6 + a)];
    }
    for (int a = 0; a < Hard3Board::kArrays; ++a) {
      auto& stored = board.words[static_cast<std::size_t>(a)];
      for (int c = 0; c < board.counts[static_cast<std::size_t>(a)]; ++c) {
        std::uint16_t w = 0;
        (void)r.readU16be(&w);  // the length was checked above
        // Only the third array feeds the alarms, and only for words that differ from the stored
        // one, so a repeated report does not restart a latch. The comparison must come before the
        // store.
        if (a == 2 && w != stored[static_cast<std::size_t>(c)]) UpdateAlarms(number, c, w, now);
        stored[static_cast<std::size_t>(c)] = w;
      }
      // Expiry is checked once per board that carries third-array words, after all of them are
      // stored.
      if (a == 2 && board.counts[2] > 0) ExpireLatches(now);
    }
    // Conversion runs after every array is stored, because a kind can read several arrays; the IOS
    // boards, for example, read output word 0.
    Convert(number);
  }

  // The tail is optional; with fewer bytes left, the magnification, reals and integers keep their
  // values.
  if (r.remaining() >= kTailSize) {
    std::int32_t mag = 0;
    (void)r.readI32be(&mag);
    if (mag != magCode_) magChanged_ = true;
    magCode_ = mag;
    for (int i = 0; i < kTailReals; ++i) {
      double v = 0.0;
      (void)r.readF64be(&v);
      // Reals beyond kStoredReals are still read, to keep the reader aligned, and then dropped.
      if (i < kStoredReals) reals_[static_cast<std::size_t>(i)] = v;
    }
    for (int i = 0; i < kTailInts; ++i) {
      std::int32_t v = 0;
      (void)r.readI32be(&v);
      if (i >= kStoredInts) continue;
      std::int32_t& stored = ints_[static_cast<std::size_t>(i)];
      // These two raise magChanged_ only when the value changes and the old or new value exceeds
      // 256. For example, 128 to 200 does not, and 256 to 512 does.
      if (i == 9 || i == 10) {  // the scan sizes
        if (v != stored && (v > 256 || stored > 256)) magChanged_ = true;
      }
      stored = v;
    }
    // altContrast_ is ints_[8] * 10 / 4096, so 2048 gives 5.0. A zero or negative ints_[10] keeps
    // the last knobScale_.
    beamMode_ = ints_[6];
    altContrast_ = static_cast<double>(ints_[8]) * 10.0 / 4096.0;
    if (ints_[10] > 0) knobScale_ = static_cast<double>(ints_[10]) / 1000.0;
    // Runs after knobScale_ is updated, so a knob change is scaled by this report's value.
    if (useASEM_) TakeKnobCode(magCode_);
  }

  // Runs after the tail for every report that passed the block checks, reading bit 3 of output
  // word 0 on the IOS board that Ios2Selector picks.
  const Hard3Board& link = boards_[Ios2Selector() == 2 ? kIos2 : kIos];
  scanLink_ = Flag((link.words[3][0] & 0x8) != 0);
}

// Fills dials 2..7 of panel_ from EOC output words 19, 20, 24, 27, 28 and 35. Word 24 with its top
// bit set becomes 0x7FFF, and word 35 is centred, so 2048 gives 0.
void TOrvoHard3Info::ForwardPanel() {
  const auto& w2 = boards_[kEoc].words[1];
  const auto word = [&](int c) {
    return static_cast<std::int32_t>(w2[static_cast<std::size_t>(c)]);
  };
  panel_.dial[4] = (word(24) & 0x8000) ? 0x7FFF : word(24);
  panel_.dial[5] = word(35) - 2048;
  panel_.dial[6] = word(27);
  panel_.dial[7] = word(28);
  panel_.dial[2] = word(19);
  panel_.dial[3] = word(20);
}

// Code 0x8003 indexes entry 3 and gives 250; any code outside the 24 entries gives 100000.
std::int32_t TOrvoHard3Info::KnobFieldValue(std::int32_t code) {
  const std::int32_t k = code - 0x8000;
  if (k < 0 || k >= static_cast<std::int32_t>(kKnobFieldValues.size())) return 100000;
  return kKnobFieldValues[static_cast<std::size_t>(k)];
}

// Only a change from the code seen before writes fieldValue. For example, code 0x8005 with
// knobScale_ 2.0 gives round(500 * 2.0) = 1000. The clamp keeps a large scale inside the int32
// range.
void TOrvoHard3Info::TakeKnobCode(std::int32_t code) {
  // The first code after start is only remembered.
  const bool first = !lastKnobCode_.has_value();
  const bool changed = !first && *lastKnobCode_ != code;
  lastKnobCode_ = code;
  if (!changed) return;
  const double v = std::round(static_cast<double>(KnobFieldValue(code)) * knobScale_);
  constexpr double kMax = 2147483647.0;
  panel_.fieldValue = static_cast<std::int32_t>(std::clamp(v, -kMax, kMax));
}

// Hands out the pending values and clears panel_, so each value is delivered once.
Hard3PanelValues TOrvoHard3Info::TakePanelValues() {
  Hard3PanelValues out = panel_;
  panel_ = {};
  return out;
}

// A short list updates only the leading words; item13Changed_ is raised here and never lowered.
void TOrvoHard3Info::ReceiveItem13(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  for (std::uint16_t& stored : item13_) {
    std::uint16_t w = 0;
    if (!r.readU16be(&w)) break;
    if (w != stored) item13Changed_ = true;
    stored = w;
  }
}

// Any payload with a selector marks the data pending and restarts the clock, even if no valid
// entry follows. TakeMachineDataReady reports it only once kMachineDataHold has passed since the
// last such payload, so a burst is answered once.
void TOrvoHard3Info::ReceiveMachineData(std::span<const std::uint8_t> payload,
                                        Clock::time_point now) {
  base::ByteReader r(payload);
  std::int32_t s = 0;
  if (!r.readI32be(&s)) return;
  machineDataPending_ = true;
  machineDataAt_ = now;
  // Out-of-range board or index values are ignored; valid ones are also mirrored into dataInfo_.
  const auto store = [this](std::int32_t b, std::int32_t n, double v) {
    if (b < 0 || b >= kBoards || n < 0 || n >= Hard3Board::kMachineData) return;
    boards_[static_cast<std::size_t>(b)].machineData[static_cast<std::size_t>(n)] = v;
    dataInfo_.SetConstant(b, n, v);
  };
  // Any other selector is one entry: board s, an index and a value.
  if (s != kAllMachineData) {
    std::int32_t index = 0;
    double v = 0.0;
    if (r.readI32be(&index) && r.readF64be(&v)) store(s, index, v);
    return;
  }
  std::int32_t n = 0;
  if (!r.readI32be(&n)) return;
  for (std::int32_t k = 0; k < n; ++k) {
    std::int32_t b = 0;
    // Each board needs all kMachineData reals, and a short block ends the list. An out-of-range
    // board number still consumes its reals, keeping the reader aligned.
    if (!r.readI32be(&b) || r.remaining() < 8u * Hard3Board::kMachineData) return;
    for (int i = 0; i < Hard3Board::kMachineData; ++i) {
      double v = 0.0;
      (void)r.readF64be(&v);
      store(b, i, v);
    }
  }
}

// Each entry is a board number followed by kBoardWords integers. A bad board number still consumes
// its words, and boardWordsChanged_ rises even for an empty or cut-short list.
void TOrvoHard3Info::ReceiveBoardWords(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  std::int32_t n = 0;
  if (!r.readI32be(&n)) return;
  for (std::int32_t k = 0; k < n; ++k) {
    std::int32_t b = 0;
    if (!r.readI32be(&b) || r.remaining() < 4u * Hard3Board::kBoardWords) break;
    std::array<std::int32_t, Hard3Board::kBoardWords> words{};
    for (std::int32_t& w : words) (void)r.readI32be(&w);
    if (b >= 0 && b < kBoards) boards_[static_cast<std::size_t>(b)].boardWords = words;
  }
  boardWordsChanged_ = true;
}

// For example, 1029 splits into board 4 and channel 5. A negative address, a board past the table
// or a channel at or above kChannels is rejected.
bool TOrvoHard3Info::Split(int address, int* board, int* channel) {
  if (address < 0) return false;
  const int b = address / 256;
  const int c = address % 256;
  if (b >= kBoards || c >= Hard3Board::kChannels) return false;
  *board = b;
  *channel = c;
  return true;
}

// Returns a copy. BoardRef returns a reference, using one shared empty board for numbers out of
// range.
Hard3Board TOrvoHard3Info::Board(int b) const {
  return BoardRef(b);
}

const Hard3Board& TOrvoHard3Info::BoardRef(int b) const {
  static const Hard3Board kNone{};
  if (b < 0 || b >= kBoards) return kNone;
  return boards_[static_cast<std::size_t>(b)];
}

bool TOrvoHard3Info::IsBoardPresent(int b) const {
  return b >= 0 && b < kBoards && boards_[static_cast<std::size_t>(b)].present != 0;
}

// Shared lookup for the Get accessors, which return 0 for any address Split rejects. GetAdc and
// GetAIValue read array 0 and a1, GetDac and GetAOValue read array 1 and a2, GetDI reads array 2
// and GetDO array 3.
const Hard3Board* TOrvoHard3Info::At(int address, std::size_t* channel) const {
  int b = 0;
  int c = 0;
  if (!Split(address, &b, &c)) return nullptr;
  *channel = static_cast<std::size_t>(c);
  return &boards_[static_cast<std::size_t>(b)];
}

std::uint16_t TOrvoHard3Info::GetAdc(int address) const {
  std::size_t c = 0;
  const Hard3Board* board = At(address, &c);
  return board ? board->words[0][c] : 0;
}
double TOrvoHard3Info::GetAIValue(int address) const {
  std::size_t c = 0;
  const Hard3Board* board = At(address, &c);
  return board ? board->a1[c] : 0.0;
}
std::uint16_t TOrvoHard3Info::GetDac(int address) const {
  std::size_t c = 0;
  const Hard3Board* board = At(address, &c);
  return board ? board->words[1][c] : 0;
}
double TOrvoHard3Info::GetAOValue(int address) const {
  std::size_t c = 0;
  const Hard3Board* board = At(address, &c);
  return board ? board->a2[c] : 0.0;
}
std::uint16_t TOrvoHard3Info::GetDI(int address) const {
  std::size_t c = 0;
  const Hard3Board* board = At(address, &c);
  return board ? board->words[2][c] : 0;
}
std::uint16_t TOrvoHard3Info::GetDO(int address) const {
  std::size_t c = 0;
  const Hard3Board* board = At(address, &c);
  return board ? board->words[3][c] : 0;
}

// A bit outside 0..15 reads false, as in GetDOBit.
bool TOrvoHard3Info::GetDIBit(int address, int bit) const {
  return bit >= 0 && bit < 16 && ((GetDI(address) >> bit) & 1u) != 0;
}

bool TOrvoHard3Info::GetDOBit(int address, int bit) const {
  return bit >= 0 && bit < 16 && ((GetDO(address) >> bit) & 1u) != 0;
}

// The image setters write only boards_ and do not rerun Convert, so the converted values stay as
// they were.
void TOrvoHard3Info::SetDacImage(int address, std::uint16_t value) {
  int b = 0;
  int c = 0;
  if (Split(address, &b, &c)) {
    boards_[static_cast<std::size_t>(b)].words[1][static_cast<std::size_t>(c)] = value;
  }
}

void TOrvoHard3Info::SetDOImage(int address, std::uint16_t value) {
  int b = 0;
  int c = 0;
  if (Split(address, &b, &c)) {
    boards_[static_cast<std::size_t>(b)].words[3][static_cast<std::size_t>(c)] = value;
  }
}

// Read-modify-write of one bit. For a rejected address, GetDO reads 0 and Split then drops the
// write.
void TOrvoHard3Info::SetDOBitImage(int address, int bit, bool on) {
  if (bit < 0 || bit >= 16) return;
  const auto mask = static_cast<std::uint16_t>(1u << bit);
  const std::uint16_t w = GetDO(address);
  SetDOImage(address, static_cast<std::uint16_t>(on ? (w | mask) : (w & ~mask)));
}

std::optional<bool> TOrvoHard3Info::PowerStatus(int n) const {
  const auto& w3 = boards_[kPower].words[2];
  if (n == 8) return (w3[1] & 0x1) == 0;
  if (n == 7) return std::nullopt;
  if (w3[1] & 0x2) return false;
  const auto& w4 = boards_[Ios2Selector() == 2 ? kIos2 : kIos].words[3];
  switch (n) {
    case 1:
      return (w4[0] & 0x1) != 0;
    case 2:
      return (w4[1] & 0x20) != 0;
    case 3:
    case 4:
    case 5:
    case 6:
      return ((w4[4] >> (n + 3)) & 1u) != 0;
    default:
      return false;
  }
}

double TOrvoHard3Info::MachineData(int b, int n) const {
  if (b < 0 || b >= kBoards || n < 0 || n >= Hard3Board::kMachineData) return 0.0;
  return boards_[static_cast<std::size_t>(b)].machineData[static_cast<std::size_t>(n)];
}

void TOrvoHard3Info::SetMachineDataImage(int b, int n, double v) {
  if (b < 0 || b >= kBoards || n < 0 || n >= Hard3Board::kMachineData) return;
  boards_[static_cast<std::size_t>(b)].machineData[static_cast<std::size_t>(n)] = v;
}

// The tail accessors are 1-based: TailReal(1) is reals_[0], and 0 or a number past the stored
// count returns 0.
double TOrvoHard3Info::TailReal(int n) const {
  if (n < 1 || n > kStoredReals) return 0.0;
  return reals_[static_cast<std::size_t>(n - 1)];
}

std::int32_t TOrvoHard3Info::TailInt(int n) const {
  if (n < 1 || n > kStoredInts) return 0;
  return ints_[static_cast<std::size_t>(n - 1)];
}

std::uint16_t TOrvoHard3Info::Item13Word(int i) const {
  if (i < 0 || i >= kItem13Words) return 0;
  return item13_[static_cast<std::size_t>(i)];
}

// Convert reads the gauge types, so a new type applies from the next board report.
void TOrvoHard3Info::SetGaugeType(int i, std::int32_t type) {
  if (i >= 0 && i < kGauges) gaugeTypes_[static_cast<std::size_t>(i)] = type;
}

std::int32_t TOrvoHard3Info::GaugeType(int i) const {
  return i >= 0 && i < kGauges ? gaugeTypes_[static_cast<std::size_t>(i)] : 0;
}

bool TOrvoHard3Info::TakeBoardChanged(int b) {
  if (b < 0 || b >= kBoards) return false;
  return Take(boards_[static_cast<std::size_t>(b)].changed);
}

bool TOrvoHard3Info::TakeMachineDataReady(Clock::time_point now) {
  if (!machineDataPending_ || now - machineDataAt_ < kMachineDataHold) return false;
  machineDataPending_ = false;
  return true;
}

}  // namespace tarvel::model
