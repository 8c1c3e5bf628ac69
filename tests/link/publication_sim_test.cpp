// The publication pass over a real link: the controller simulator sends a report, the link
// dispatches it, and the pass writes the shared records and raises its notifications. Each row
// is one scenario: the simulator's options, a setup of the link's own state, then steps of
// control commands with the notifications each must raise, in order, and the record fields
// after it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "config/fib_system_ini.h"
#include "link/dispatcher.h"
#include "loopback_peer.h"
#include "support/controller_sim.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

using testing::WaitUntil;

// The value of a record read, or `fallback` when the read failed.
template <typename T, typename U>
T Or(const base::Result<T>& r, U fallback) {
  // A failed read yields the fallback converted to T, so a double field can fall back to NAN and
  // an integer field to -1 or -99. Each caller picks a fallback that the checked value never
  // takes, so a failed read fails the expectation instead of passing by chance.
  return r.ok() ? *r : static_cast<T>(fallback);
}

// One notification as the test's listener records it. Comparing two vectors of Note with the
// defaulted equality checks both the ids and their order.
struct Note {
  int id = 0;
  int alarm = 0;  // the current alarm number, for 1150 and 1151
  // Defaulted equality compares id and alarm, so Set(87) and Set(88) are different notes even
  // though both have id 1150.
  bool operator==(const Note&) const = default;
};
// Prints the alarm in parentheses only when it is nonzero, so gtest failure output reads like 1128
// 1150(87) 1145.
std::ostream& operator<<(std::ostream& os, const Note& n) {
  os << n.id;
  if (n.alarm) os << "(" << n.alarm << ")";
  return os;
}
// Any notification other than 1150 or 1151. Its alarm is 0, which matches what the listener stores
// for those ids.
Note N(int id) {
  return {id, 0};
}
// An alarm-set notification (1150) carrying the alarm number that was current when it was raised.
Note Set(int alarm) {
  return {1150, alarm};
}
// An alarm-cleared notification (1151), built the same way as Set.
Note Cleared(int alarm) {
  return {1151, alarm};
}

// Turns the payload bytes into a hex string with QByteArray::toHex. The frame builders below
// append it after the unit, item and the 2 of each simulator frame command.
QString Hex(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()))
      .toHex();
}

// A vacuum report (unit 9 item 1): group-1 device states, no valves, the two summary values.
QString VacuumFrame(std::int32_t summary2, std::vector<std::int16_t> devices = {}) {
  // Layout: a u16 device count, a u16 valve count of 0, one u16 per device state, a u16 0 as the
  // first summary value, then summary2 as a big-endian i32. VacuumFrame(0b101) is 10 bytes that
  // end in 00000005.
  base::ByteWriter w;
  w.u16be(static_cast<std::uint16_t>(devices.size())).u16be(0);
  for (std::int16_t d : devices) w.u16be(static_cast<std::uint16_t>(d));
  w.u16be(0).i32be(summary2);
  return "frame 9 1 2 " + Hex(w.bytes());
}

// A stage report (unit 10 item 1): the two stage status words, then per axis its status, status
// word 2, position and raw real.
struct StageAxis {
  // The default status is initialised, so std::vector<StageAxis>(5) reports five initialised axes.
  // StageAxis{0} sets status to 0 and reports an axis that is not initialised.
  std::int32_t status = model::kAxisInitialised;
  std::int32_t status2 = 0;
  std::int32_t position = 0;
  float raw = 0;
};
// Builds the header: axis count, moving, status and two zero words. Then, per axis: status,
// status2, a zero word, position, and the raw float sent as its IEEE bits.
QString StageFrame(std::int32_t moving, std::int32_t status, const std::vector<StageAxis>& axes) {
  base::ByteWriter w;
  w.i32be(static_cast<std::int32_t>(axes.size())).i32be(moving).i32be(status).i32be(0).i32be(0);
  for (const StageAxis& a : axes) {
    w.i32be(a.status).i32be(a.status2).i32be(0).i32be(a.position);
    // bit_cast keeps the float's bits exactly, so 1234.5f arrives as the same float and the stage
    // record's RealX can be compared with ==.
    w.u32be(std::bit_cast<std::uint32_t>(a.raw));
  }
  return "frame 10 1 2 " + Hex(w.bytes());
}

// The Hard2 block (unit 24 item 1) with the counts, bytes and real a test names.
struct Hard2Block {
  // Sixty-four 12-bit input counts. The optics checks below read channels up to in[27].
  std::array<std::uint16_t, 64> in{};
  // Sixty-four output counts. In the optics check, index n >= 64 means out[n - 64], so Hard2 96 is
  // out[32].
  std::array<std::uint16_t, 64> out{};
  std::array<std::uint8_t, 10> inBytes{};
  std::array<std::uint8_t, 4> outBytes{};
  double real = 0;
  // 282 bytes: 128 u16 counts, 10 input bytes, 4 output bytes, two zero u16s and the f64 real, all
  // big-endian.
  QString Frame() const {
    base::ByteWriter w;
    for (auto v : in) w.u16be(v);
    for (auto v : out) w.u16be(v);
    for (auto v : inBytes) w.u8(v);
    for (auto v : outBytes) w.u8(v);
    w.u16be(0).u16be(0).f64be(real);
    return "frame 24 1 2 " + Hex(w.bytes());
  }
};
// Maps a 12-bit count onto 0..10 V. Example: 2048 gives 5.0, which the E-GUN check expects for its
// unipolar channels.
double Unipolar(std::uint16_t c) {
  return c * 10.0 / 4096.0;
}
// Maps a 12-bit count onto -10..+10 V. Examples: 0 gives -10, 2048 gives 0, and 3072 gives 5.0.
double Bipolar(std::uint16_t c) {
  return c * 20.0 / 4096.0 - 10.0;
}

// A block whose every optics source differs from the others, as the Hard2 column names them.
Hard2Block OpticsHard2Block() {
  Hard2Block b;
  // The counts run 100, 137, ... up to 2431 at i = 63. Every count is distinct, so reading a
  // neighbouring channel by mistake shows as a mismatch.
  for (std::size_t i = 0; i < b.in.size(); ++i) b.in[i] = static_cast<std::uint16_t>(100 + 37 * i);
  b.in[4] = 0;  // bipolar at count 0: -10 V from the first report on
  // The counts run from 3000 down to 1173 at i = 63, all distinct and none equal to any in[]
  // count.
  for (std::size_t i = 0; i < b.out.size(); ++i) {
    b.out[i] = static_cast<std::uint16_t>(3000 - 29 * i);
  }
  // Bipolar(4000) = 9.53125 V. Row 17 expects 7 - 9.53125 / 0.775863, about -5.28, which is the
  // out-of-range marker at or below 0.
  b.out[32] = 4000;  // Hard2 96: above the display gauge's top decade
  // Bipolar(2500) is about 2.207 V. Row 16 turns that into the pressure 10^(2.207 * 0.486 - 9.21)
  // * 133.
  b.out[33] = 2500;  // Hard2 97
  // Sets bit 6 of input byte 0. The optics check expects word 20 to be 1 because of it.
  b.inBytes[0] = 0x40;
  b.outBytes[1] = 0x10;  // panel flag 0
  // The report's own real, which optics row 18 shows unchanged.
  b.real = 6.5e-4;
  return b;
}

// An item-18 report of one machine-data value (board, index, value).
QString MachineDataFrame(std::int32_t board, std::int32_t index, double value) {
  // Board, index and an f64 value in one item-18 report. The IOS2 scenarios send board 6, indices
  // 12 and 13.
  base::ByteWriter w;
  w.i32be(board).i32be(index).f64be(value);
  return "frame 23 18 2 " + Hex(w.bytes());
}

// A CPD report (unit 22 item 1): two reals, the mode integer and the flag integer.
QString CpdFrame(double a, double b, std::int32_t mode, std::int32_t flag) {
  // Sends a, b, mode and flag in that order. The CPD check finds a and b in the first 16 bytes of
  // the unit report.
  base::ByteWriter w;
  w.f64be(a).f64be(b).i32be(mode).i32be(flag);
  return "frame 22 1 2 " + Hex(w.bytes());
}

// A scan report (unit 8 item 2) of no composed request: the report's status, its word 2 (scan
// state 2) and its real (the rotation).
QString ScanReportFrame(std::int32_t status, std::uint16_t word2, double real) {
  // Word 2 carries the scan state 2. Words 3..65 are zero, which makes 66 words in all; five i32s
  // follow with status second, then the rotation as an f64.
  base::ByteWriter w;
  w.u16be(0).u16be(0).u16be(word2);
  for (int i = 3; i < 66; ++i) w.u16be(0);
  w.i32be(0).i32be(status).i32be(0).i32be(0).i32be(0).f64be(real);
  return "frame 8 2 2 " + Hex(w.bytes());
}

// Reads the first 24 bytes of the UnitReport block. The read's status is dropped and the array
// starts zeroed, so callers check only the bytes.
std::array<std::uint8_t, 24> UnitReport24(test::TTestLink& l) {
  std::array<std::uint8_t, 24> bytes{};
  (void)l.Records().Monitor.ReadBlock(shm::Named("UnitReport").code, 0, bytes);
  return bytes;
}

struct Step {
  // The commands are sent in order. The wait then needs `frames` more frames than were counted
  // before the first command, so set commands that send no frame don't count.
  std::vector<QString> commands;  // the last one sends `frames` frames
  // The notifications expected for this step, compared in order and as a whole with what the
  // listener recorded.
  std::vector<Note> notes;
  // Runs after the notifications are compared. An empty function skips the field checks.
  std::function<void(test::TTestLink&)> check;
  // How many frames the step waits for before checking. A scenario's first report whose
  // notifications are not checked keeps the default of 1.
  int frames = 1;
  // Set on steps that only bring the simulator or link into a state, such as the first report of a
  // system name.
  bool anyNotes = false;  // the step only sets something up: its notifications are not checked
};

struct Scenario {
  const char* name;
  // Passed as they stand to the ControllerSim constructor, for example --stage-word 0x21.
  QStringList simArgs;
  // Runs on the link before Connect, so flags such as the vent or degas flag are already in force
  // when the first report arrives.
  std::function<void(test::TTestLink&)> setup;
  std::vector<Step> steps;
};

// A failed read gives NAN, which fails every EXPECT_NEAR and EXPECT_DOUBLE_EQ.
double OpticsValue(test::TTestLink& l, int i) {
  return Or(l.Records().Monitor.GetOpticsValue(i), NAN);
}
// A failed read gives -99, which no magnification code in these scenarios equals.
std::int32_t MagCode(test::TTestLink& l) {
  return Or(l.Records().Monitor.ReadI32(shm::Named("MagCode")), -99);
}
// A failed read gives NAN, so the field checks fail.
double FieldValue(test::TTestLink& l) {
  return Or(l.Records().Monitor.GetFieldValue(), NAN);
}
// A failed read counts as a clear alarm, so EXPECT_TRUE fails on it but EXPECT_FALSE does not.
bool Alarm(test::TTestLink& l, int n) {
  return Or(l.Records().Monitor.GetAlarm(n), 0) != 0;
}

// A Hard3 board report (unit 23 item 2) of the boards a test names, with its tail.
struct Hard3Board {
  // The board number, written first in each board's entry of the frame.
  std::int32_t number = 0;
  // Four word arrays. Each is sent as its count first, and the values of all four follow after the
  // four counts.
  std::array<std::vector<std::uint16_t>, 4> arrays;
};
struct Hard3Report {
  std::vector<Hard3Board> boards;
  std::int32_t magCode = 5;
  // R1..R6 in order. R6 = 2.25 is the value ExpectHard3Optics expects at row 19.
  std::array<double, 30> reals{1.0, 1.0, 30.0, 1.0, 1.0, 2.25};  // MagKX .. ShiftKY, R6
  std::array<std::int32_t, 30> ints{};
  // Sets I9 to 2048. The IOS scenario with board word 1 = 1 expects contrast row 12 at 5.0, which
  // is Unipolar(2048).
  Hard3Report() { ints[8] = 2048; }  // I9: the alternative contrast 5
  // Layout: the board count; per board its number, -1, four zero words, the four array sizes, then
  // the arrays' u16 values; then the magnification code, 30 f64 reals and 30 i32 ints.
  QString Frame() const {
    base::ByteWriter w;
    w.i32be(static_cast<std::int32_t>(boards.size()));
    for (const Hard3Board& b : boards) {
      w.i32be(b.number).i32be(-1).i32be(0).i32be(0).i32be(0).i32be(0);
      for (const auto& a : b.arrays) w.i32be(static_cast<std::int32_t>(a.size()));
      for (const auto& a : b.arrays) {
        for (std::uint16_t v : a) w.u16be(v);
      }
    }
    w.i32be(magCode);
    for (double r : reals) w.f64be(r);
    for (std::int32_t i : ints) w.i32be(i);
    return "frame 23 2 2 " + Hex(w.bytes());
  }
};

// The counts of an IOS-kind board: every channel of both analogue arrays differs.
std::uint16_t IosA1(int board, int n) {
  // Gives 2100 + 40n, plus 7 on board 6. At n = 36 that is 3540, inside 12 bits. The offset keeps
  // board 6's counts apart from board 3's, so a check against board 6 can't pass on board 3's
  // counts.
  return static_cast<std::uint16_t>(2100 + 40 * n + (board == 6 ? 7 : 0));
}
std::uint16_t IosA2(int board, int n) {
  // Gives 200 + 90n, plus 11 on board 6. At n = 40 that is 3811 for board 6, still inside 12 bits.
  return static_cast<std::uint16_t>(200 + 90 * n + (board == 6 ? 11 : 0));
}
Hard3Board IosBoard(int board, std::uint16_t outputWord4) {
  Hard3Board b;
  b.number = board;
  // Thirty-seven A1 channels and forty-one A2 channels, enough for the highest channels the optics
  // rows read (A1[15] and A2[28]).
  for (int n = 0; n < 37; ++n) b.arrays[0].push_back(IosA1(board, n));
  for (int n = 0; n < 41; ++n) b.arrays[1].push_back(IosA2(board, n));
  b.arrays[2] = {0x0020, 0};                        // W3[0] bit 5: the unit report flag
  b.arrays[3] = {0x0005, 0, 0, 0, outputWord4, 0};  // W4[0]: the lock bit, range bits 0
  return b;
}
Hard3Board PowerBoard() {
  Hard3Board b;
  // Its first and third counts, 2500 and 3500, are the counts ExpectHard3Optics passes to
  // GaugePressure for rows 17 and 16.
  b.arrays[0] = {2500, 3000, 3500, 3000, 3000, 3000, 3000, 3000};
  b.arrays[2] = {0x0007, 0};  // healthy: interlocks clear, bit 5 clear
  return b;
}
// Board 3, or 6 with board 3 beside it: its words are those IosBoard gave.
Hard3Report IosReport(std::uint16_t iosWord4, bool withIos2 = false, std::uint16_t ios2Word4 = 0) {
  // Always includes the POWER board first, so the interlock and gauge values stay healthy while
  // the IOS words vary.
  Hard3Report r;
  r.boards = {PowerBoard(), IosBoard(3, iosWord4)};
  if (withIos2) {
    r.boards.push_back(IosBoard(6, ios2Word4));
    // Sets I2 to 2 alongside board 6, as the scenario with IOS2 alone also does.
    r.ints[1] = 2;
  }
  return r;
}

// Item 19: the eight board words of one board.
QString BoardWordsFrame(std::int32_t board, const std::array<std::int32_t, 8>& words) {
  // A board count of 1, the board number, then its eight i32 words.
  base::ByteWriter w;
  w.i32be(1).i32be(board);
  for (std::int32_t v : words) w.i32be(v);
  return "frame 23 19 2 " + Hex(w.bytes());
}

// The optics block of an IOS change, row by row, from the counts that board `board` sent.
void ExpectHard3Optics(test::TTestLink& l, int board, int brightness, int contrast,
                       double contrastValue = NAN) {
  // The expected values are computed from the same count formulas the frame was built from. A row
  // that differs therefore points at the channel mapping or the conversion, not at the counts.
  const auto a1 = [&](int n) { return Bipolar(IosA1(board, n)); };
  const auto a2u = [&](int n) { return Unipolar(IosA2(board, n)); };
  const auto a2b = [&](int n) { return Bipolar(IosA2(board, n)); };
  // Scales onto -10..+10 over 14 bits rather than 12. Board 3's A2[18] = 1820 gives 1820 * 20 /
  // 16384 - 10, about -7.78.
  const auto shift = [&](int n) { return IosA2(board, n) * 20.0 / 16384 - 10; };
  const struct {
    int index;
    double want;
  } rows[] = {
      {0, a2u(5)},
      {1, a2u(6)},
      {2, a2u(7)},
      {3, a2u(8)},
      {4, a2b(11)},
      {5, a2b(12)},
      {6, a2b(9)},
      {7, a2b(10)},
      {8, board == 6 ? NAN : shift(18)},
      {9, board == 6 ? NAN : shift(20)},
      {11, brightness == 27 ? a2b(27) : a2b(25)},
      {12, !std::isnan(contrastValue) ? contrastValue
           : contrast == 26           ? a2u(26)
                                      : a2u(24)},
      {14, a1(14) * 10000 / 1000},
      {15, a1(12) * 10000 / 1000},
      {16, config::TFIBSystemINI::GaugePressure(1, 3, 3500)},
      {17, config::TFIBSystemINI::GaugePressure(0, 1, 2500)},
      {18, a1(15) * 10 * 1e-9 * 1e12},
      {19, 2.25},
      {21, a2u(28)},
  };
  for (const auto& r : rows) {
    // NAN rows are skipped: rows 8 and 9 on board 6, whose fine shift comes from machine data,
    // which the scenarios check themselves.
    if (std::isnan(r.want)) continue;
    SCOPED_TRACE(r.index);
    // The tolerance is 1e-9 relative for values above 1 and absolute below, so both pressures near
    // 1e-10 and volts near 10 compare sensibly.
    EXPECT_NEAR(OpticsValue(l, r.index), r.want, 1e-9 * std::max(1.0, std::fabs(r.want)));
  }
  shm::TOrvoMonitData& m = l.Records().Monitor;
  EXPECT_EQ(Or(m.ReadI16(shm::code::kOptics, 13), 0), -1);  // the IOS lock word
  EXPECT_EQ(Or(m.ReadI16(shm::code::kOptics, 22), 0), -1);  // the POWER flag word
  // The 24-byte unit report: A1[3] and A1[2], the lock bit, the W3[0] bit-5 flag.
  const std::array<std::uint8_t, 24> u = UnitReport24(l);
  // Start values that the expectations below never accept, so bytes that were not written show as
  // a failure.
  double a = 0, b = 0;
  std::int32_t word = -1;
  std::int16_t flag = -1;
  // Copied in the host's byte order, so the record holds native doubles and integers, unlike the
  // big-endian frame.
  std::memcpy(&a, u.data(), 8);
  std::memcpy(&b, u.data() + 8, 8);
  std::memcpy(&word, u.data() + 16, 4);
  std::memcpy(&flag, u.data() + 20, 2);
  EXPECT_DOUBLE_EQ(a, a1(3) * 1000);
  EXPECT_DOUBLE_EQ(b, a1(2) * 1000);
  // The lock bit from W4[0] = 0x0005, reported as 1.
  EXPECT_EQ(word, 1);
  // The flag from W3[0] bit 5 (0x0020), reported as its bit value 32.
  EXPECT_EQ(flag, 32);
}

// An ion status report (unit 6 item 10) of zero words, emission on and every real `real`.
QString IonStatusFrame(double real) {
  // The report is 674 bytes of zeros except for the fields put writes.
  std::vector<std::uint8_t> bytes(674, 0);
  // Writes v big-endian into n bytes starting at byte `at`.
  const auto put = [&](std::size_t at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
  };
  put(434, 1, 4);
  // The same real is written at eight offsets. NAN or -INFINITY therefore reach every real field
  // of the report at once.
  for (std::size_t at : {438, 446, 454, 462, 508, 516, 524, 532}) {
    put(at, std::bit_cast<std::uint64_t>(real), 8);
  }
  return "frame 6 10 2 " + Hex(bytes);
}

// An optics report (unit 2 item 1): 14 monitor words, word 10 the magnification code.
QString OpticsFrame(std::uint16_t word10) {
  base::ByteWriter w;
  // Every word is 2048 except word 10, so only the magnification code differs between two optics
  // frames.
  for (int i = 0; i < 14; ++i) w.u16be(i == 10 ? word10 : 2048);
  return "frame 2 1 2 " + Hex(w.bytes());
}

// The Hard3 board report, sent once to settle what the first report always changes.
const QString kHard3Report = "report 23 2";

// Built once on first use. INSTANTIATE_TEST_SUITE_P calls this too, to size the range of test
// indices.
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"specimen contact: every stage report raises alarm 87 again",
       {"--stage-contact", "1"},
       {},
       {{{"report 10 1"},
         {N(1128), Set(87), N(1145)},
         [](test::TTestLink& l) { EXPECT_TRUE(Alarm(l, 87)); }},
        {{"report 10 1"}, {N(1128), Set(87), N(1145)}, {}}}},
      {"stage driver and laser-scale alarms follow the stage word",
       {"--stage-word", "0x21"},
       {},
       {{{"report 10 9"}, {}, {}},
        {{"report 10 1"},
         {N(1128), Set(88), Set(89)},
         [](test::TTestLink& l) {
           // Stage word 0x21 raises both 88 and 89 in one report, in that order.
           EXPECT_TRUE(Alarm(l, 88));
           EXPECT_TRUE(Alarm(l, 89));
           // The stage record: X moving flag from stage status word 1, positions as reported.
           auto pos = l.Records().Stage.GetAxisPositions();
           ASSERT_TRUE(pos.ok());
           // Axis index 2 is compared with the simulator model's own position, so the value is
           // whatever the model holds.
           EXPECT_EQ((*pos)[2], l.Models().Stage.Axis(2).position);
         }},
        {{"report 10 1"}, {N(1128)}, {}}}},
      {"vacuum summary bits raise and clear their alarms",
       {},
       {},
       {{{VacuumFrame(0b101)},
         {Set(1), Set(3), N(1145)},
         [](test::TTestLink& l) {
           // Summary bits 0 and 2 raise alarms 1 and 3. Bit 1 is clear, so alarm 2 stays off.
           EXPECT_TRUE(Alarm(l, 1));
           EXPECT_FALSE(Alarm(l, 2));
           EXPECT_TRUE(Alarm(l, 3));
         }},
        {{VacuumFrame(0)},
         {Cleared(1), Cleared(3)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 1) || Alarm(l, 3)); }}}},
      {"the interlock-alarm cancel flag holds back alarm 9 only",
       {},
       [](test::TTestLink& l) { l.SetCancelVacMainInterlockAlarm(true); },
       {{{VacuumFrame(1 << 8)}, {}, [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 9)); }},
        {{VacuumFrame((1 << 8) | (1 << 7))}, {Set(8), N(1145)}, {}}}},
      {"a vent in progress holds back alarm 9",
       {},
       [](test::TTestLink& l) { l.SetVentFlag(true); },
       {{{VacuumFrame(1 << 8)}, {}, {}}}},
      {"alarm 15 follows the sub-chamber state on every report its bit is set",
       {},
       {},
       {{{VacuumFrame(1 << 14, {0, 3})}, {N(1130), Set(15), N(1145)}, {}},
        {{VacuumFrame((1 << 14) | 1, {0, 3})}, {Set(1), Set(15), N(1145)}, {}},
        {{VacuumFrame(1 << 14, {0, 1})},
         {N(1130), Cleared(1), Cleared(15)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 15)); }}}},
      {"the POWER board's interlock bits raise alarms 8 and 9",
       {},
       {},
       {{{kHard3Report}, {}, {}},  // settles; its notifications are checked below
        {{kHard3Report}, {N(1137)}, {}},
        {{"set hard3.di 0 0 0x407", kHard3Report}, {N(1137), Set(8), N(1145)}, {}},
        {{"set hard3.di 0 0 0x607", kHard3Report}, {N(1137), Set(9), N(1145)}, {}},
        {{"set hard3.di 0 0 0x207", kHard3Report}, {N(1137)}, {}},
        {{"set hard3.di 0 0 7", kHard3Report},
         {N(1137), Cleared(8), Cleared(9)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 8) || Alarm(l, 9)); }}}},
      {"a degas in progress holds back the POWER board's alarm 9",
       {},
       [](test::TTestLink& l) { l.SetDegasFlag(true); },
       {{{kHard3Report}, {}, {}},
        {{"set hard3.di 0 0 0x207", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 9)); }}}},
      {"magnification codes: the table, the code bytes, codes outside the table",
       {},
       {},
       {{{kHard3Report}, {}, {}},
        {{"set hard3.mag 5", kHard3Report},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           // Code 5 gives field 400/800 = 0.5. The code bytes are 5 + 5 * 256 = 1285 because no
           // scan size is above 256.
           EXPECT_DOUBLE_EQ(FieldValue(l), 400.0 / 800.0);
           EXPECT_EQ(MagCode(l), 5 + 256 * 5);
         }},
        {{"set hard3.mag 3", kHard3Report},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           // Code 3 gives field 1.0 and MagCode 3 + 3 * 256 = 771.
           EXPECT_DOUBLE_EQ(FieldValue(l), 1.0);
           EXPECT_EQ(MagCode(l), 771);
         }},
        {{"set hard3.mag 24", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           // Code 24 is counted as bad and changes nothing: the field stays at the last good
           // code's 1.0.
           EXPECT_EQ(l.Dispatcher().BadMagCodes(), 1);
           EXPECT_DOUBLE_EQ(FieldValue(l), 1.0);
           EXPECT_EQ(MagCode(l), 771);  // the optics block keeps the last code too
         }},
        {{"set hard3.mag -1", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           // A negative code is counted as well, so the count reaches 2 and MagCode still holds
           // 771.
           EXPECT_EQ(l.Dispatcher().BadMagCodes(), 2);
           EXPECT_EQ(MagCode(l), 771);
         }},
        {{"set hard3.beam-mode 1", "set hard3.mag 4", kHard3Report},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           // In beam mode 1 the code 4 fills the third byte too: 4 + 768 + 4 * 65536 = 262916.
           EXPECT_EQ(MagCode(l), 4 + 256 * 3 + 65536 * 4);
           EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetCoefficient(28), 0), 0.75);
           EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetCoefficient(29), 0), 0.75);
         }}}},
      {"Hard2 values fill the optics block",
       {},
       {},
       {{{"report 24 1"},
         {N(1137)},
         [](test::TTestLink& l) {
           // Row 19 reads 1.0 in the simulator's own Hard2 report. Row 0 follows the model's first
           // value.
           EXPECT_DOUBLE_EQ(OpticsValue(l, 19), 1.0);
           EXPECT_DOUBLE_EQ(OpticsValue(l, 0), l.Models().Hard2.Information().values[0]);
         }}}},
      {"the ion report fills the ion record with the values the controller sent",
       {},
       {},
       {{{"report 6 14"}, {}, {}},
        {{"report 6 10"},
         {},
         [](test::TTestLink& l) {
           // Word 0 keeps the item-14 report's counter after item 10 is processed.
           shm::TOrvoIonData& ion = l.Records().Ion;
           EXPECT_EQ(Or(ion.GetIonWord(0), -1), 1);  // the counter of the item-14 report
           // A 0x4000, B 0x6000, C 0x7000, E 0x5000, F 0x1000, G 0x3000 (item 10 sends C before D)
           const double values[] = {50.0, 2.5, 1.25, 3.75, 8.75, 6.25, 8.75 * 6.25};
           for (int i = 0; i < 7; ++i) {
             EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(1 + i), NAN), values[i]) << i;
           }
           const std::int32_t words[] = {0x11, 0x22, 0x33, 1000, 1001};
           for (int i = 0; i < 5; ++i) EXPECT_EQ(Or(ion.GetIonWord(8 + i), -1), words[i]) << i;
           // R4 and R1 are compared with fixed values from the simulator's default report.
           EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(16), NAN), 41.0);   // R4
           EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(17), NAN), 10.25);  // R1
           // Value 18 is read as a 16-bit word and reads -1.
           EXPECT_EQ(Or(ion.ReadI16(shm::code::kIon, 18), 0), -1);
           for (int i = 0; i < 4; ++i) {
             EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(19 + i), NAN), 1.5 + i) << i;
           }
         }},
        {{IonStatusFrame(NAN)},
         {},
         [](test::TTestLink& l) {
           shm::TOrvoIonData& ion = l.Records().Ion;
           // A frame of NaN reals still writes the block: value 1 changes to 100.0 while the real
           // fields keep 41.0, 10.25 and 1.5..4.5.
           EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(1), NAN), 100.0);  // the block was written
           EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(16), NAN), 41.0);
           EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(17), NAN), 10.25);
           for (int i = 0; i < 4; ++i) {
             EXPECT_DOUBLE_EQ(Or(ion.GetIonValue(19 + i), NAN), 1.5 + i) << i;
           }
         }},
        {{IonStatusFrame(-INFINITY)},
         {},
         [](test::TTestLink& l) {
           // -INFINITY is ignored like NaN: 17 keeps 10.25 and 22 keeps 4.5, which is 1.5 + 3.
           EXPECT_DOUBLE_EQ(Or(l.Records().Ion.GetIonValue(17), NAN), 10.25);
           EXPECT_DOUBLE_EQ(Or(l.Records().Ion.GetIonValue(22), NAN), 4.5);
         }}}},
      {"the aperture report fills the aperture fields",
       {},
       {},
       {{{"report 20 3"},
         {N(1136)},
         [](test::TTestLink& l) {
           // The X field follows the simulator model's first aperture x.
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureX(), -1),
                     l.Models().Aperture.Information().first.x);
         }}}},
      {"PADO line: the aperture follows stage axes 5 and 6",
       {"--sys-name", "PADO530"},
       {},
       {{{"report 1 1"}, {}, {}},
        {{"report 10 1"},
         {N(1128)},
         [](test::TTestLink& l) {
           // On the PADO line, stage axes 5 and 6 are the aperture X and Y, so the fields follow
           // those axes' positions.
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureX(), -1), l.Models().Stage.Axis(5).position);
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureY(), -1), l.Models().Stage.Axis(6).position);
         }}}},
      {"2nd FIB: a stage report clears alarm 85 whatever its axes report",
       {},
       [](test::TTestLink& l) {
         // The source returns true, so the stage report clears 85 even though every axis reports
         // status 0.
         l.SetSecondFibSource([] { return true; });
         // Alarm 85 is set before connecting, so the 1151 that clears it in the first step is
         // visible.
         ASSERT_TRUE(l.Records().Monitor.SetAlarm(85).ok());
       },
       {{{StageFrame(0, 0, std::vector<StageAxis>(5, StageAxis{0}))},
         {N(1128), Cleared(85)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 85)); }}}},
      {"without 2nd FIB alarm 85 waits for every axis to report itself initialised",
       {},
       [](test::TTestLink& l) {
         // The source returns false, so the first report, whose fourth axis has status 0, leaves
         // 85 set.
         l.SetSecondFibSource([] { return false; });
         ASSERT_TRUE(l.Records().Monitor.SetAlarm(85).ok());
       },
       {{{StageFrame(0, 0, {{}, {}, {}, {0}, {}})},
         {N(1128)},
         [](test::TTestLink& l) { EXPECT_TRUE(Alarm(l, 85)); }},
        {{StageFrame(0, 0, std::vector<StageAxis>(5))}, {N(1128), Cleared(85)}, {}}}},
      {"the stage record holds what the controller reported, field by field",
       {},
       {},
       {{{StageFrame(1, 0x55,
                     {{model::kAxisInitialised | model::kAxisMoving, 0x100, 1234, 1234.5f},
                      {model::kAxisInitialised, 0x200, -987, -987.25f},
                      {model::kAxisInitialised, 0x300, 300, 300.0f},
                      {model::kAxisInitialised, 0, -20, -20.0f},
                      {model::kAxisInitialised | model::kAxisAcknowledged, 7, 359000, 359000.0f}})},
         {N(1128)},
         [](test::TTestLink& l) {
           shm::TOrvoStageData& st = l.Records().Stage;
           // Moving 1 in the frame reads back as -1, the record's true value.
           EXPECT_EQ(Or(st.GetStageMoving(), 0), -1);
           EXPECT_EQ(Or(st.ReadI32(shm::Named("Status")), 0), 0x55);
           // The first two axes' raw floats go to RealX and RealY. The exact == works because
           // these floats are exact binary fractions.
           EXPECT_EQ(Or(st.ReadExtended(shm::Named("RealX")), NAN), 1234.5);
           EXPECT_EQ(Or(st.ReadExtended(shm::Named("RealY")), NAN), -987.25);
           // Axes 3..5 land at word indices 4..6.
           const std::int32_t positions[] = {300, -20, 359000};
           for (int k = 0; k < 3; ++k) {
             EXPECT_EQ(Or(st.ReadI32(shm::code::kStage, 4 + k), -1), positions[k]) << k;
           }
           // Word indices 12..21 hold, per axis in order, its status then its status word 2, as
           // sent in the frame.
           const std::int32_t detail[] = {5, 0x100, 4, 0x200, 4, 0x300, 4, 0, 0xC, 7};
           for (int k = 0; k < 10; ++k) {
             EXPECT_EQ(Or(st.ReadI32(shm::code::kStage, 12 + k), -1), detail[k]) << k;
           }
         }},
        {{StageFrame(0, 0, std::vector<StageAxis>(5))},
         {N(1128)},
         [](test::TTestLink& l) { EXPECT_EQ(Or(l.Records().Stage.GetStageMoving(), -1), 0); }}}},
      {"the Hard2 optics block, row by row, from the counts the controller sent",
       {},
       {},
       {{{OpticsHard2Block().Frame()},
         {N(1137)},
         [](test::TTestLink& l) {
           // The expected rows are rebuilt from the same block that was sent, so the two cannot
           // drift apart.
           const Hard2Block b = OpticsHard2Block();
           const auto in = [&](int n) {
             // Indices 64 and above name output counts, all bipolar. For example, in(97) is
             // Bipolar(out[33]).
             if (n >= 64) return Bipolar(b.out[static_cast<std::size_t>(n - 64)]);
             const std::uint16_t c = b.in[static_cast<std::size_t>(n)];
             // The channels that read 0..10 V. Every other input channel reads -10..+10.
             const bool unipolar =
                 n <= 3 || n == 8 || n == 9 || (n >= 16 && n <= 19) || (n >= 22 && n <= 27);
             return unipolar ? Unipolar(c) : Bipolar(c);
           };
           const struct {
             int index;
             double want;
           } rows[] = {
               {0, in(0)},
               {1, in(1)},
               {2, in(2)},
               {3, in(3)},
               {4, -10.0},
               {5, in(5)},
               {6, in(10)},
               {7, in(11)},
               {8, in(6)},
               {9, in(7)},
               {11, in(8)},
               {12, in(9)},
               {14, in(66) * 10},
               {15, in(68) * 10},
               {16, std::pow(10.0, in(97) * 0.486 - 9.21) * 133.0},
               {17, 7.0 - in(96) / 0.775863},  // out of range: the marker, at most 0
               {18, 6.5e-4},
               {19, 1.0},
               {21, in(21)},
           };
           for (const auto& r : rows) {
             SCOPED_TRACE(r.index);
             EXPECT_NEAR(OpticsValue(l, r.index), r.want, 1e-9 * std::max(1.0, std::fabs(r.want)));
           }
           // Row 17 must be at or below 0, the out-of-range marker, whatever its exact value.
           EXPECT_LE(OpticsValue(l, 17), 0.0);
           shm::TOrvoMonitData& m = l.Records().Monitor;
           EXPECT_EQ(Or(m.ReadI16(shm::code::kOptics, 20), -1), 1);  // input byte 0 bit 6
           // outBytes[1] = 0x10 still gives panel flag 0 here.
           EXPECT_EQ(Or(m.ReadI16(shm::code::kOptics, 22), -1), 0);  // the panel flag
         }},
        {{[] {
           Hard2Block b = OpticsHard2Block();
           // A NaN real leaves row 18 at 6.5e-4, the value from the previous step.
           b.real = NAN;      // not a number: value 18 keeps what it showed
           // Bipolar(1000) is about -5.12 V, giving a positive row 17 again.
           b.out[32] = 1000;  // back in range: a pressure again
           return b.Frame();
         }()},
         {N(1137)},
         [](test::TTestLink& l) {
           EXPECT_DOUBLE_EQ(OpticsValue(l, 18), 6.5e-4);
           EXPECT_GT(OpticsValue(l, 17), 0.0);
         }}}},
      {"Hard2 optics value 17 on the machines whose second gauge reads a pressure",
       {"--sys-name", "ORVO450SEC"},
       {},
       {{{"report 1 1"}, {}, {}, 1, true},
        {{OpticsHard2Block().Frame()},
         {N(1137)},
         [](test::TTestLink& l) {
           // On this machine the second gauge turns 9.53125 V into 10^((V - 5.6) / 0.6) / 2.
           const double volts = Bipolar(OpticsHard2Block().out[32]);
           EXPECT_DOUBLE_EQ(OpticsValue(l, 17), std::pow(10.0, (volts - 5.6) / 0.6) / 2.0);
         }}}},
      {"IOS2 fine beam shift from machine data; data that are not numbers change nothing",
       {},
       {},
       {{{"set hard3.ios2 1", "report 23 1"}, {}, {}, 1, true},
        {{kHard3Report}, {}, {}, 1, true},
        {{MachineDataFrame(6, 12, 8190.5)}, {}, {}},
        {{MachineDataFrame(6, 13, 4096.0)}, {}, {}},
        {{"set hard3.adc 6 0 100", kHard3Report},
         {},
         [](test::TTestLink& l) {
           // Code 8190.5 is used as 8190: 20 * 8190 / 8192 - 10. Code 4096 gives 0.0.
           EXPECT_DOUBLE_EQ(OpticsValue(l, 8), 20.0 * 8190 / 8192 - 10);
           EXPECT_DOUBLE_EQ(OpticsValue(l, 9), 0.0);
         },
         1,
         true},
        {{MachineDataFrame(6, 12, NAN)}, {}, {}},
        {{MachineDataFrame(6, 13, -INFINITY)}, {}, {}},
        {{"set hard3.adc 6 0 200", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           // After NaN and -INFINITY machine data, both values keep 8190's and 4096's results.
           EXPECT_DOUBLE_EQ(OpticsValue(l, 8), 20.0 * 8190 / 8192 - 10);
           EXPECT_DOUBLE_EQ(OpticsValue(l, 9), 0.0);
         }}}},
      {"the IOS change: scan link word, and 1149 once the board words were reported",
       {},
       {},
       {{{kHard3Report}, {}, {}},
        {{"set hard3.scan-link 1", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) { EXPECT_NE(Or(l.Records().Monitor.GetScanLinkWord(), 0), 0); }},
        {{"report 23 19"}, {}, {}},
        {{"set hard3.adc 3 0 321", kHard3Report}, {N(1137), N(1149)}, {}},
        {{"set hard3.adc 3 0 322", kHard3Report}, {N(1137)}, {}}}},
      {"the CPD report fills the 24-byte unit report",
       {},
       {},
       {{{CpdFrame(2.5, -0.125, 0x1234, 3)},
         {},
         [](test::TTestLink& l) {
           // The CPD report writes its two reals, the mode and the flag into the first 24 bytes.
           const std::array<std::uint8_t, 24> r = UnitReport24(l);
           double a = 0, b = 0;
           std::memcpy(&a, r.data(), 8);
           std::memcpy(&b, r.data() + 8, 8);
           EXPECT_EQ(a, 2.5);
           EXPECT_EQ(b, -0.125);
           // Only the low byte of mode 0x1234 is stored, at byte 16 in the host's order, with
           // bytes 17..19 zero.
           EXPECT_EQ(r[16], 0x34);  // the mode byte, then three zero bytes
           EXPECT_EQ(r[17] | r[18] | r[19], 0);
           std::int16_t flag = 0;
           std::memcpy(&flag, r.data() + 20, 2);
           // Flag 3 reads -1 as a 16-bit value, followed by two zero bytes.
           EXPECT_EQ(flag, -1);
           EXPECT_EQ(r[22] | r[23], 0);
         }}}},
      {"aperture: the number only over a record that holds 0, alarm 86 once both axes are set up",
       {},
       [](test::TTestLink& l) {
         // Alarm 86 is set and aperture number 0 stored before connecting, so the first item-4
         // report may write its number.
         ASSERT_TRUE(l.Records().Monitor.SetAlarm(86).ok());
         ASSERT_TRUE(l.Records().Monitor.SetApertureNo(0).ok());
       },
       {{{"report 20 4"},
         {N(1136)},
         [](test::TTestLink& l) {
           // The record held 0, so the report's number 1 is written.
           EXPECT_EQ(Or(l.Records().Monitor.GetApertureNo(), -9), 1);
           // A nonzero number stands in for a peer's value. The next report must leave it alone.
           ASSERT_TRUE(l.Records().Monitor.SetApertureNo(7).ok());  // a peer's number
         }},
        {{"report 20 4"},
         {N(1136)},
         [](test::TTestLink& l) { EXPECT_EQ(Or(l.Records().Monitor.GetApertureNo(), -9), 7); }},
        {{"set aperture-initialised 0", "report 20 3"},
         {N(1136)},
         [](test::TTestLink& l) { EXPECT_TRUE(Alarm(l, 86)); }},
        {{"set aperture-initialised 1", "report 20 3"},
         {N(1136), Cleared(86)},
         [](test::TTestLink& l) { EXPECT_FALSE(Alarm(l, 86)); }}}},
      {"scan reports: stopped with bit 5, a new rotation, and the scan words",
       {},
       {},
       {{{ScanReportFrame(0x22, 9, 1.5)},
         {N(1135), N(1146), N(1139)},
         [](test::TTestLink& l) {
           // Status 0x22 has bit 5 set, so the scan reads as stopped. Scan state 2 is word 2 as
           // sent.
           EXPECT_EQ(Or(l.Records().Monitor.GetScanRunning(), -9), 0);
           EXPECT_EQ(Or(l.Records().Monitor.GetScanState2(), -9), 9);
         }},
        {{ScanReportFrame(0x22, 4, 1.5)},
         {},
         [](test::TTestLink& l) { EXPECT_EQ(Or(l.Records().Monitor.GetScanState2(), -9), 4); }},
        {{ScanReportFrame(2, 4, 2.5)}, {N(1135), N(1139)}, {}}}},
      {"E-GUN board: the 52-byte unit report from the board's converted channels",
       {},
       {},
       {{{kHard3Report}, {}, {}},
        {{"set hard3.adc 1 12 3072", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           // The E-GUN unit report is 52 bytes: six native doubles, then an i32 word.
           std::array<std::uint8_t, 52> r{};
           ASSERT_TRUE(
               l.Records().Monitor.ReadBlock(shm::Named("UnitReport").code, 0, r).ok());
           // A2[8], A2[9] bipolar and A2[1], A2[3], A2[2] unipolar at the simulator's count 2048;
           // A1[12] bipolar at 3072.
           const double want[6] = {0.0, 0.0, 5.0, 5.0, 5.0, Bipolar(3072)};
           for (int k = 0; k < 6; ++k) {
             double v = NAN;
             std::memcpy(&v, r.data() + 8 * k, 8);
             EXPECT_DOUBLE_EQ(v, want[k]) << k;
           }
           std::int32_t word = -1;
           std::memcpy(&word, r.data() + 48, 4);
           EXPECT_EQ(word, 0);
         }}}},
      {"EOS board: the monitoring-SEM values in their channel order",
       {},
       {},
       {{{kHard3Report}, {}, {}},
        {{"set hard3.adc 7 1 3072", "set hard3.adc 7 2 1024", "set hard3.adc 7 12 0",
          "set hard3.adc 7 15 4095", "set hard3.adc 7 26 0", kHard3Report},
         {N(1137)},
         [](test::TTestLink& l) {
           // (count - 2048) / 2048 x the channel's gain; every other channel reads 2048 (0).
           std::array<double, 23> want{};
           // Index 1 is channel 2: (1024 - 2048) / 2048 = -0.5, times gain 20.
           want[1] = -0.5 * 20;          // channel 2
           // Index 2 is channel 1: (3072 - 2048) / 2048 = 0.5, times gain 0.1.
           want[2] = 0.5 * 0.1;          // channel 1
           // Count 4095 gives 2047 / 2048 of gain 100.
           want[11] = 2047.0 / 2048 * 100;  // channel 15
           // Count 0 gives -1 times gain 100. Channel 12's count 0 shows in no index.
           want[22] = -1.0 * 100;        // channel 26; channel 12 is not published
           for (int i = 0; i < 23; ++i) {
             EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetMonitoringSEMValue(i), NAN),
                              want[static_cast<std::size_t>(i)])
                 << i;
           }
         }}}},
      {"the Hard3 optics block, row by row, from the counts the controller sent",
       {},
       {},
       {{{IosReport(0x0020).Frame()}, {}, {}, 1, true},
        {{IosReport(0x0020).Frame()},
         {N(1137)},
         [](test::TTestLink& l) {
           // Word 4 = 0x0020 leaves the usual channels: brightness A2[25] and contrast A2[24].
           ExpectHard3Optics(l, 3, 25, 24);
           EXPECT_EQ(Or(l.Records().Monitor.ReadI16(shm::code::kOptics, 20), -1), 1);
           EXPECT_EQ(MagCode(l), 5 + 256 * 5);
         }},
        // Bit 9 of W4[4] without all of 0x2C0: the alternative detector.
        {{IosReport(0x0200).Frame()},
         {N(1137)},
         [](test::TTestLink& l) {
           // 0x0200 chooses A2[27] and A2[26], and optics word 20 changes from 1 to 0.
           ExpectHard3Optics(l, 3, 27, 26);
           EXPECT_EQ(Or(l.Records().Monitor.ReadI16(shm::code::kOptics, 20), -1), 0);
         }},
        // All of 0x2C0: the usual detector; board word 1 = 1 takes the alternative contrast.
        {{BoardWordsFrame(3, {0, 1, 0, 0, 0, 0, 0, 0})}, {}, {}},
        {{IosReport(0x02C0).Frame()},
         {N(1137), N(1149)},
         [](test::TTestLink& l) { ExpectHard3Optics(l, 3, 25, 24, 5.0); }}}},
      {"Hard3 with IOS2 beside IOS: the values of IOS2, the detector word of IOS",
       {},
       {},
       {{{IosReport(0x0200, true, 0).Frame()}, {}, {}, 1, true},
        {{MachineDataFrame(6, 12, 4096.0)}, {}, {}},
        {{MachineDataFrame(6, 13, 9000.0)}, {}, {}},
        {{IosReport(0x0200, true, 0).Frame()},
         {N(1137)},
         [](test::TTestLink& l) {
           // With IOS2 beside IOS the values are board 6's counts. The detector choice comes from
           // IOS's word 0x0200.
           ExpectHard3Optics(l, 6, 27, 26);
           // Machine data 4096 gives 0.0. Code 9000 is above 8191 and reads the top, 10.0.
           EXPECT_DOUBLE_EQ(OpticsValue(l, 8), 0.0);   // DacToValue(4096)
           EXPECT_DOUBLE_EQ(OpticsValue(l, 9), 10.0);  // codes at or above 8191 read the top
         }},
        {{IosReport(0x0000, true, 0x0200).Frame()},
         {N(1137)},
         [](test::TTestLink& l) { ExpectHard3Optics(l, 6, 25, 24); }}}},
      {"Hard3 with IOS2 alone: its own detector word, its fine shift from machine data 0",
       {},
       {},
       {{{[] {
           // Board 6 alone, with no machine data sent.
           Hard3Report r;
           r.boards = {PowerBoard(), IosBoard(6, 0x0200)};
           r.ints[1] = 2;
           return r.Frame();
         }()},
         {},
         [](test::TTestLink& l) {
           ExpectHard3Optics(l, 6, 27, 26);
           // With no machine data, rows 8 and 9 read -10, the bottom of the range.
           EXPECT_DOUBLE_EQ(OpticsValue(l, 8), -10.0);
           EXPECT_DOUBLE_EQ(OpticsValue(l, 9), -10.0);
         },
         1,
         true}}},
      {"magnification: scan sizes above 256 give the code bytes, and the optics word 10",
       {},
       {},
       {{{IosReport(0).Frame()}, {}, {}, 1, true},
        {{[] {
           Hard3Report r = IosReport(0);
           r.magCode = 4;
           // 300 = 0x12C. Only the low byte 0x2C goes into the second code byte.
           r.ints[9] = 300;  // I10: second byte 0x2C
           // 513 = 0x201. Only the low byte 0x01 goes into the third code byte.
           r.ints[10] = 513;  // I11: third byte 0x01
           return r.Frame();
         }()},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           // Code 4 gives field 600/800 = 0.75. Coefficients 28 and 29 follow the same value.
           EXPECT_DOUBLE_EQ(FieldValue(l), 600.0 / 800.0);
           EXPECT_EQ(MagCode(l), 4 + 0x2C * 256 + 0x01 * 65536);
           EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetCoefficient(28), 0), 0.75);
           EXPECT_DOUBLE_EQ(Or(l.Records().MonitoringSEM.GetCoefficient(29), 0), 0.75);
         }},
        // Only one size above 256: the code goes to the second byte, the third stays.
        {{[] {
           // One size is above 256 and the other is not. The second byte takes the code 6, and the
           // third keeps 0x01 from the previous step.
           Hard3Report r = IosReport(0);
           r.magCode = 6;
           r.ints[9] = 300;
           r.ints[10] = 200;
           return r.Frame();
         }()},
         {N(1138), N(1137)},
         [](test::TTestLink& l) {
           // Code 6 gives field 240/800 = 0.3.
           EXPECT_DOUBLE_EQ(FieldValue(l), 240.0 / 800.0);
           EXPECT_EQ(MagCode(l), 6 + 6 * 256 + 0x01 * 65536);
         }},
        // The optics unit's word 10 goes through the same steps.
        {{OpticsFrame(7)},
         {N(1138)},
         [](test::TTestLink& l) {
           // Word 10 = 7 gives field 150/800. The code fills the second byte as well, and the
           // third keeps 0x01.
           EXPECT_DOUBLE_EQ(FieldValue(l), 150.0 / 800.0);
           EXPECT_EQ(MagCode(l), 7 + 7 * 256 + 0x01 * 65536);
         }},
        {{OpticsFrame(7)}, {}, {}},
        {{OpticsFrame(30)},
         {},
         [](test::TTestLink& l) {
           // Code 30 is outside the table: it is counted as bad, and MagCode keeps its value from
           // code 7.
           EXPECT_EQ(l.Dispatcher().BadMagCodes(), 1);
           EXPECT_EQ(MagCode(l), 7 + 7 * 256 + 0x01 * 65536);
         }}}},
      {"frames without payload reach no model",
       {},
       {},
       {{{"report 6 10"}, {}, {}},
        {{"frame 6 10 2 -"},
         {},
         [](test::TTestLink& l) {
           // A peer's value stays: the empty report did not rewrite the ion record.
           ASSERT_TRUE(l.Records().Ion.WriteI32(shm::Named("IonWord0"), 424242).ok());
         }},
        {{"frame 6 10 2 -"},
         {},
         [](test::TTestLink& l) { EXPECT_EQ(Or(l.Records().Ion.GetIonWord(0), -1), 424242); }},
        {{"frame 2 1 2 -"}, {}, {}}}},
  };
  return kScenarios;
}

// One instance per scenario index.
class PublicationSimTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PublicationSimTest, StepsRaiseTheirNotificationsInOrder) {
  // Takes the scenario by index into the static table, so the trace names it by text.
  const Scenario& sc = Scenarios()[GetParam()];
  SCOPED_TRACE(sc.name);
  // A new simulator per scenario, started with that scenario's arguments.
  tarvel::testing::ControllerSim sim(sc.simArgs);
  ASSERT_TRUE(sim.start());
  test::TTestLink link;
  std::vector<Note> notes;
  int ionData = 0;
  // Reads the current alarm while handling 1150 or 1151, so each note carries the alarm number at
  // the moment it was raised.
  QObject::connect(&link.Notifications(), &hub::TNotificationService::Notified, [&](int id) {
    notes.push_back({id, id == 1150 || id == 1151 ? link.Notifications().CurrentAlarm() : 0});
  });
  // Counts ion-data updates over the whole scenario for the check after the loop.
  QObject::connect(&link, &TOrvoComAna::OnUpIonData, [&] { ++ionData; });
  // Setup runs before Connect so its flags and records are in place before any report.
  if (sc.setup) sc.setup(link);
  link.IPAddr = "127.0.0.1";
  link.Port = std::to_string(sim.port());
  link.Connect();
  // Waits until the link is connected and not closed before any command is sent.
  ASSERT_TRUE(WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));

  for (std::size_t i = 0; i < sc.steps.size(); ++i) {
    const Step& step = sc.steps[i];
    SCOPED_TRACE(::testing::Message()
                 << "step " << i << ": " << step.commands.back().toStdString());
    // Cleared per step, so each step sees only the notifications its own commands caused.
    notes.clear();
    // The frame count before the commands, so the wait counts only this step's frames.
    const auto before = link.FramesReceived();
    for (const QString& c : step.commands) ASSERT_TRUE(sim.command(c));
    ASSERT_TRUE(WaitUntil([&] { return link.FramesReceived() >= before + step.frames; }));
    // Skips the notes and the check for a first step that only sends the Hard3 report. What that
    // report changes is left out of the next step's expectations.
    if (i == 0 && step.commands.back() == kHard3Report) continue;  // the settling report
    // Steps marked anyNotes still run their check but skip the notification comparison.
    if (!step.anyNotes) {
      EXPECT_EQ(notes, step.notes);
    }
    if (step.check) step.check(link);
  }
  // Only the ion scenario starts with report 6 14. Its four steps must raise OnUpIonData exactly
  // once in all.
  if (sc.steps.front().commands.front() == "report 6 14") {
    EXPECT_EQ(ionData, 1);
  }
}

// One test per entry, from 0 to the table's size, named by index.
INSTANTIATE_TEST_SUITE_P(Scenarios, PublicationSimTest,
                         ::testing::Range<std::size_t>(0, Scenarios().size()));

}  // namespace
}  // namespace tarvel::link
