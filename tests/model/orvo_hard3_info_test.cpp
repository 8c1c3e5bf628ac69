// The Hard3 board model: board reports decoded and converted, the alarm word and its latches,
// the tail, the checks on malformed reports, and the panel values.
#include "model/orvo_hard3_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/byte_writer.h"
#include "config/fib_system_ini.h"

namespace tarvel::model {
namespace {

using Clock = TOrvoHard3Info::Clock;

struct BoardReport {
  std::int32_t number = 0;
  std::int32_t present = -1;
  std::array<std::vector<std::uint16_t>, 4> arrays;
};

struct Tail {
  std::int32_t magCode = 0;
  std::array<double, 30> reals{};
  std::array<std::int32_t, 30> ints{};
};

void PutBoard(base::ByteWriter& w, const BoardReport& b) {
  w.i32be(b.number).i32be(b.present);
  for (int i = 0; i < 4; ++i) w.i32be(100 + i);
  for (const auto& a : b.arrays) w.i32be(static_cast<std::int32_t>(a.size()));
  for (const auto& a : b.arrays) {
    for (std::uint16_t v : a) w.u16be(v);
  }
}

void PutTail(base::ByteWriter& w, const Tail& t) {
  w.i32be(t.magCode);
  for (double r : t.reals) w.f64be(r);
  for (std::int32_t i : t.ints) w.i32be(i);
}

std::vector<std::uint8_t> Item2(const std::vector<BoardReport>& boards, const Tail* tail) {
  base::ByteWriter w;
  w.i32be(static_cast<std::int32_t>(boards.size()));
  for (const BoardReport& b : boards) PutBoard(w, b);
  if (tail) PutTail(w, *tail);
  return w.take();
}

constexpr base::FrameIds Ids(std::int32_t item) {
  return base::FrameIds{23, item, 2};
}

// A board whose array `a` holds `raw` at every channel up to `n`.
BoardReport Filled(int number, int a, std::uint16_t raw, int n) {
  BoardReport b;
  b.number = number;
  b.arrays[static_cast<std::size_t>(a)].assign(static_cast<std::size_t>(n), raw);
  return b;
}

class Hard3Test : public ::testing::Test {
 protected:
  void SetUp() override { m.SetUseASEM(false); }
  void Send(std::int32_t item, const std::vector<std::uint8_t>& p, Clock::time_point at) {
    m.ReceiveAt(Ids(item), p, at);
  }
  void Send(std::int32_t item, const std::vector<std::uint8_t>& p) { Send(item, p, t0); }
  TOrvoHard3Info m;
  Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(Hard3Test, BoardReportsAreConvertedByBoardKind) {
  struct Case {
    int board;
    int array;  // 0 first (A1), 1 second (A2)
    int channel;
    std::uint16_t raw;
    double expected;
    std::uint16_t firstOutput = 0;  // the fourth array's first word (IOS range bits)
  };
  // 3072 counts: U = 7.5, B = 5.
  const Case cases[] = {
      {1, 0, 0, 3072, 5000},  // E-GUN voltages x1000
      {1, 0, 10, 3072, 50},   // x10
      {1, 0, 11, 3072, 5},    // others bipolar
      {1, 1, 7, 3072, 7.5},   // U
      {1, 1, 8, 3072, 5},     // B
      {1, 1, 11, 3072, 5},    // B
      {1, 1, 12, 3072, 7.5},  // U again
      {1, 1, 13, 3072, 7.5},
      {1, 1, 14, 3072, 0},              // not converted
      {2, 0, 1, 3072, -500},            // SID x -100
      {2, 1, 4, 3072, 5},               // B
      {3, 1, 17, 8192, 5},              // IOS c * 10 / 16384
      {3, 1, 18, 8192, 0},              // c * 20 / 16384 - 10
      {3, 1, 23, 1234, 1234},           // raw
      {3, 1, 40, 777, 777},             // 32 and above raw
      {3, 1, 5, 3072, 7.5},             // other below 32: U
      {3, 0, 4, 3072, 5e-9},            // x 1e-9
      {3, 0, 7, 3072, 100},             // x 20
      {3, 0, 15, 3072, 5 * 10 * 1e-9},  // range bits 0: x 10e-9
      {3, 0, 15, 1024, 0},              // negative probe current reads 0
      {3, 0, 15, 3072, 5 * 100 * 1e-9, 0x20},
      {3, 0, 15, 3072, 5 * 100 * 1e-12, 0x02},
      {3, 0, 15, 3072, 5 * 100 * 1e-12, 0x22},
      {3, 0, 15, 3072, 5 * 10 * 1e-9, 0xFFDD},  // only bits 0x22 choose the range
      {6, 0, 15, 3072, 5 * 100 * 1e-12, 0x02},  // IOS2 reads its own output word
      {3, 0, 15, 1024, 0, 0x02},
      {3, 1, 8, 3072, 7.5},  // the second array's bipolar set: 9..16, 21, 22, 25, 27
      {3, 1, 9, 3072, 5},
      {3, 1, 12, 3072, 5},
      {3, 1, 16, 3072, 5},
      {3, 1, 21, 3072, 5},
      {3, 1, 22, 3072, 5},
      {3, 1, 24, 3072, 7.5},
      {3, 1, 25, 3072, 5},
      {3, 1, 26, 3072, 7.5},
      {3, 1, 27, 3072, 5},
      {3, 1, 28, 3072, 7.5},
      {6, 1, 27, 3072, 5},
      {6, 1, 26, 3072, 7.5},
      {3, 0, 33, 3072, 7.5},   // U
      {6, 0, 5, 3072, 50000},  // IOS2 like IOS
      {4, 1, 0, 4096, 10000},  // EOC1 c * 10000 / 4096
      {4, 1, 6, 32768, 0},     // c * 300 / 65536 - 150
      {4, 1, 22, 999, 999},    // raw
      {4, 0, 8, 3072, 50000},  // x 10000
      {4, 0, 15, 3072, 50000},
      {4, 0, 16, 3072, 5},   // others bipolar
      {4, 0, 0, 3072, 0.5},  // x 0.1
      {4, 0, 7, 3072, 0.5},
      {4, 0, 1, 3072, 5},
      {4, 0, 2, 3072, 5000},  // x 1000: 2, 3, 5, 6, 18, 20, 22, 24, 26
      {4, 0, 3, 3072, 5000},
      {4, 0, 4, 3072, 5},
      {4, 0, 5, 3072, 5000},
      {4, 0, 6, 3072, 5000},
      {4, 0, 18, 3072, 5000},
      {4, 0, 19, 3072, 5},
      {4, 0, 20, 3072, 5000},
      {4, 0, 22, 3072, 5000},
      {4, 0, 24, 3072, 5000},
      {4, 0, 26, 3072, 5000},
      {4, 0, 27, 3072, 5},
      {5, 1, 0, 4096, 2.7},  // EOC2
      {5, 1, 5, 55, 55},     // raw
      {7, 1, 2, 3072, 6},    // EOS (c-2048)/2048 * 12
      {7, 1, 0, 3072, -2.5 * 0.5 - 2.5},
      {7, 0, 15, 3072, 50},    // gain 100
      {9, 0, 8, 3072, 0.005},  // Ar-GUN gain 0.01
      {9, 1, 7, 3072, 5},      // gain 10
      {11, 0, 0, 3072, 5},     // Power2 bipolar
      {11, 0, 8, 3072, 5},
      // Power2 channel 7 is the third gauge, read with its configured type (default TYPE2).
      {11, 0, 7, 3000, config::TFIBSystemINI::GaugePressure(1, 3, 3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "board " << c.board << " array " << c.array << " channel " << c.channel);
    TOrvoHard3Info model;
    BoardReport b;
    b.number = c.board;
    b.arrays[0].assign(40, 2048);
    b.arrays[1].assign(41, 2048);
    b.arrays[static_cast<std::size_t>(c.array)][static_cast<std::size_t>(c.channel)] = c.raw;
    b.arrays[3] = {c.firstOutput};
    model.ReceiveAt(Ids(2), Item2({b}, nullptr), t0);
    const Hard3Board rec = model.Board(c.board);
    const double got = (c.array == 0 ? rec.a1 : rec.a2)[static_cast<std::size_t>(c.channel)];
    EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 1e-9 + 1e-12);
  }
}

TEST_F(Hard3Test, PowerGaugesUseTheConfiguredTypesAndRaiseThePowerFlag) {
  m.SetGaugeType(2, 4);
  BoardReport b = Filled(0, 0, 3000, 8);
  Send(2, Item2({b}, nullptr));
  const Hard3Board rec = m.Board(0);
  EXPECT_DOUBLE_EQ(rec.a1[0], config::TFIBSystemINI::GaugePressure(0, 1, 3000));
  EXPECT_DOUBLE_EQ(rec.a1[2], config::TFIBSystemINI::GaugePressure(4, 3, 3000));
  EXPECT_DOUBLE_EQ(rec.a1[5], 3000 * 20.0 / 4096 - 10);
  EXPECT_TRUE(m.TakePowerChanged());
  EXPECT_FALSE(m.TakePowerChanged());
  EXPECT_DOUBLE_EQ(m.GetAIValue(0 * 256 + 5), rec.a1[5]);
  // The second power board's gauge follows the third configured type too.
  ASSERT_NE(config::TFIBSystemINI::GaugePressure(4, 3, 3000),
            config::TFIBSystemINI::GaugePressure(1, 3, 3000));
  Send(2, Item2({Filled(11, 0, 3000, 8)}, nullptr));
  EXPECT_DOUBLE_EQ(m.Board(11).a1[7], config::TFIBSystemINI::GaugePressure(4, 3, 3000));
  EXPECT_DOUBLE_EQ(m.Board(11).a1[6], 3000 * 20.0 / 4096 - 10);
  EXPECT_TRUE(m.TakePowerChanged());
}

TEST_F(Hard3Test, EosShortOutputArraysUseTheirOwnScaling) {
  BoardReport b = Filled(7, 1, 95, 11);
  Send(2, Item2({b}, nullptr));
  EXPECT_DOUBLE_EQ(m.Board(7).a2[3], 4000 * 0.5 / 4112);
  b = Filled(7, 1, 95, 12);
  Send(2, Item2({b}, nullptr));
  EXPECT_DOUBLE_EQ(m.Board(7).a2[3], 4000 * 0.5 / 1052672);
}

TEST_F(Hard3Test, IosLockAndScanLinkFollowTheOutputWord) {
  BoardReport ios = Filled(3, 3, 0x0004 | 0x0008, 1);
  ios.arrays[1].assign(10, 0);
  Send(2, Item2({ios}, nullptr));
  EXPECT_EQ(m.IosLockWord(), -1);
  EXPECT_EQ(m.ScanLinkWord(), -1);
  EXPECT_TRUE(m.TakeIosChanged());
  // The selector I2 = 2 takes the scan link from IOS2, which has the bit clear.
  Tail tail;
  tail.ints[1] = 2;
  Send(2, Item2({Filled(6, 3, 0, 1)}, &tail));
  EXPECT_EQ(m.ScanLinkWord(), 0);
  EXPECT_EQ(m.Ios2Selector(), 2);
  EXPECT_EQ(m.IosLockWord(), 0);  // IOS2 reported the lock clear
}

TEST_F(Hard3Test, TailIsStoredAndRaisesMagnificationChanges) {
  Tail t;
  t.magCode = 5;
  for (int i = 0; i < 30; ++i) t.reals[static_cast<std::size_t>(i)] = i + 1.5;
  t.ints[6] = 1;     // beam mode
  t.ints[8] = 2048;  // alternative contrast 5
  t.ints[9] = 100;
  t.ints[10] = 100;
  Send(2, Item2({}, &t));
  EXPECT_EQ(m.MagCode(), 5);
  EXPECT_TRUE(m.TakeMagChanged());
  EXPECT_DOUBLE_EQ(m.MagKX(), 1.5);
  EXPECT_DOUBLE_EQ(m.ShiftKY(), 5.5);
  EXPECT_DOUBLE_EQ(m.TailReal(14), 14.5);
  EXPECT_DOUBLE_EQ(m.TailReal(15), 0.0);  // not stored
  EXPECT_EQ(m.BeamModeWord(), 1);
  EXPECT_DOUBLE_EQ(m.AltContrast(), 5.0);
  // Scan sizes at or below 256 change no magnification; above it they do.
  t.ints[9] = 200;
  Send(2, Item2({}, &t));
  EXPECT_FALSE(m.TakeMagChanged());
  t.ints[9] = 512;
  Send(2, Item2({}, &t));
  EXPECT_TRUE(m.TakeMagChanged());
  // Item 16 sets the beam-mode word too.
  base::ByteWriter w;
  w.i32be(0);
  Send(16, w.take());
  EXPECT_EQ(m.BeamModeWord(), 0);
}

TEST_F(Hard3Test, PowerInputWordDrivesTheAlarmWordAndPowerFlag) {
  // Bits 1 and 2 clear: the alarm word becomes 1; bit 0 clear sets bit 1; bit 6 sets bit 7;
  // bit 5 set: POWER flag 0.
  Send(2, Item2({Filled(0, 2, 0x0060, 1)}, nullptr));
  EXPECT_EQ(m.AlarmWord(), 1u | 2u | 0x80u);
  EXPECT_EQ(m.PowerFlagWord(), 0);
  EXPECT_TRUE(m.TakeAlarmChanged());
  // Healthy: (w & 6) == 6 and bit 0 set clears bit 1; bit 0 of the word stays.
  Send(2, Item2({Filled(0, 2, 0x0007, 1)}, nullptr));
  EXPECT_EQ(m.AlarmWord(), 1u);
  EXPECT_EQ(m.PowerFlagWord(), -1);
  // The same word again changes nothing.
  EXPECT_TRUE(m.TakeAlarmChanged());
  Send(2, Item2({Filled(0, 2, 0x0007, 1)}, nullptr));
  EXPECT_FALSE(m.TakeAlarmChanged());
}

TEST_F(Hard3Test, InputWordsOfSidIos2AndEocSetTheirAlarmBits) {
  struct Step {
    int board;
    std::uint16_t word;
    std::uint32_t expected;  // the alarm word after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"SID bit 0 clear", {{2, 0x0010, 1u}}},
      {"an unchanged word is not looked at", {{2, 0x0000, 0u}}},
      {"SID bit 0 set", {{2, 0x0001, 0u}}},
      {"SID only sets", {{2, 0x0010, 1u}, {2, 0x0001, 1u}}},
      {"IOS2 bit 1 clear", {{6, 0x0001, 1u}}},
      {"IOS2 bit 1 set", {{6, 0x0002, 0u}}},
      {"other IOS2 bits leave bit 0", {{6, 0x0003, 0u}}},
      {"EOC bit 14", {{10, 0x4000, 1u << 16}}},
      {"EOC bit 15", {{10, 0x8000, 1u << 17}}},
      {"EOC bits 0..2, 14, 15",
       {{10, 0xC007, (1u << 8) | (1u << 9) | (1u << 10) | (1u << 16) | (1u << 17)}}},
      {"EOC bits stay when the word clears", {{10, 0xC000, 3u << 16}, {10, 0x0000, 3u << 16}}},
      {"a healthy POWER word leaves the EOC bits", {{10, 0x4000, 1u << 16}, {0, 0x0007, 1u << 16}}},
      {"a POWER fault clears them", {{10, 0x8001, (1u << 17) | (1u << 8)}, {0, 0x0001, 1u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOrvoHard3Info model;
    for (const Step& s : c.steps) {
      model.ReceiveAt(Ids(2), Item2({Filled(s.board, 2, s.word, 1)}, nullptr), t0);
      EXPECT_EQ(model.AlarmWord(), s.expected);
    }
  }
}

TEST_F(Hard3Test, DelayedLatchesSetTheirAlarmBitsAfterTheirDelay) {
  // IOS2 input bit 2 starts latch LA (5 s, alarm bit 3); bit 1 set keeps bit 0 clear.
  Send(2, Item2({Filled(6, 2, 0x0006, 1)}, nullptr), t0);
  EXPECT_EQ(m.AlarmWord(), 0u);
  Send(2, Item2({Filled(6, 2, 0x0006, 1)}, nullptr), t0 + std::chrono::seconds(4));
  EXPECT_EQ(m.AlarmWord(), 0u);
  Send(2, Item2({Filled(6, 2, 0x0006, 1)}, nullptr), t0 + std::chrono::seconds(6));
  EXPECT_EQ(m.AlarmWord(), 1u << 3);
  EXPECT_TRUE(m.TakeAlarmChanged());
  // The bit going clear clears the alarm bit at once.
  Send(2, Item2({Filled(6, 2, 0x0002, 1)}, nullptr), t0 + std::chrono::seconds(7));
  EXPECT_EQ(m.AlarmWord(), 0u);
  // EOC: bits 0..2 set alarm bits 8..10 at once; bit 4 starts LE (10 s, bit 11).
  Send(2, Item2({Filled(10, 2, 0x0011, 1)}, nullptr), t0 + std::chrono::seconds(8));
  EXPECT_EQ(m.AlarmWord(), 1u << 8);
  Send(2, Item2({Filled(10, 2, 0x0011, 1)}, nullptr), t0 + std::chrono::seconds(19));
  EXPECT_EQ(m.AlarmWord(), (1u << 8) | (1u << 11));
  // A latch that went off before its delay sets nothing.
  Send(2, Item2({Filled(6, 2, 0x0022, 1)}, nullptr), t0 + std::chrono::seconds(20));
  Send(2, Item2({Filled(6, 2, 0x0002, 1)}, nullptr), t0 + std::chrono::seconds(25));
  Send(2, Item2({Filled(6, 2, 0x0002, 1)}, nullptr), t0 + std::chrono::seconds(40));
  EXPECT_EQ(m.AlarmWord() & (1u << 6), 0u);
}

TEST_F(Hard3Test, MalformedBoardReportsChangeNothingOutsideTheirRecords) {
  Tail good;
  good.magCode = 7;
  Send(2, Item2({Filled(1, 0, 3072, 4)}, &good));
  ASSERT_EQ(m.MagCode(), 7);
  const Hard3Board before = m.Board(1);

  Tail other;
  other.magCode = 9;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
  };
  std::vector<Case> cases;
  {
    BoardReport bad = Filled(16, 0, 1, 4);  // board number out of range
    cases.push_back({"board 16", Item2({bad}, &other)});
    bad.number = -1;
    cases.push_back({"board -1", Item2({bad}, &other)});
  }
  {
    base::ByteWriter w;  // a channel count above the record
    w.i32be(1).i32be(2).i32be(-1);
    for (int i = 0; i < 4; ++i) w.i32be(0);
    w.i32be(113).i32be(0).i32be(0).i32be(0);
    for (int i = 0; i < 113; ++i) w.u16be(1);
    PutTail(w, other);
    cases.push_back({"count 113", w.take()});
  }
  {
    base::ByteWriter w;  // arrays the payload does not hold
    w.i32be(1).i32be(2).i32be(-1);
    for (int i = 0; i < 4; ++i) w.i32be(0);
    w.i32be(100).i32be(0).i32be(0).i32be(0);
    for (int i = 0; i < 10; ++i) w.u16be(1);
    cases.push_back({"short arrays", w.take()});
  }
  {
    base::ByteWriter w;  // a board count beyond the boards
    w.i32be(17);
    PutTail(w, other);
    cases.push_back({"board count 17", w.take()});
  }
  {
    std::vector<std::uint8_t> p = Item2({}, &other);  // a tail cut short
    p.resize(p.size() - 1);
    cases.push_back({"short tail", p});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(2, c.payload);
    EXPECT_EQ(m.MagCode(), 7);
    EXPECT_EQ(m.Board(1).words, before.words);
    EXPECT_EQ(m.Board(2).counts, (std::array<std::int32_t, 4>{112, 112, 12, 64}));
    EXPECT_FALSE(m.IsBoardPresent(2));
  }
  // The boards before a bad header are kept; the tail after it is not read.
  base::ByteWriter w;
  w.i32be(2);
  PutBoard(w, Filled(2, 0, 5, 3));
  PutBoard(w, Filled(20, 0, 5, 3));
  PutTail(w, other);
  Send(2, w.take());
  EXPECT_TRUE(m.IsBoardPresent(2));
  EXPECT_TRUE(m.TakeBoardChanged(2));
  EXPECT_EQ(m.MagCode(), 7);
}

TEST_F(Hard3Test, OtherItemsIgnoreEntriesOutsideTheirRanges) {
  {
    base::ByteWriter w;  // 18 presence entries: the two beyond the boards are ignored
    for (int i = 0; i < 18; ++i) w.i32be(i == 4 ? -1 : 0);
    Send(1, w.take());
    EXPECT_TRUE(m.IsBoardPresent(4));
    EXPECT_FALSE(m.IsBoardPresent(3));
  }
  {
    base::ByteWriter w;  // machine data: one value, then one out of range
    w.i32be(3).i32be(5).f64be(2.5);
    Send(18, w.take());
    base::ByteWriter bad;
    bad.i32be(3).i32be(64).f64be(9.0);
    Send(18, bad.take());
    base::ByteWriter all;  // all values: board 40 skipped, board 2 kept
    all.i32be(999).i32be(2).i32be(40);
    for (int i = 0; i < 64; ++i) all.f64be(1.0);
    all.i32be(2);
    for (int i = 0; i < 64; ++i) all.f64be(i * 0.5);
    Send(18, all.take(), t0);
    EXPECT_DOUBLE_EQ(m.MachineData(3, 5), 2.5);
    EXPECT_DOUBLE_EQ(m.DataInfo().GetConstant(3, 5), 2.5);
    EXPECT_DOUBLE_EQ(m.MachineData(2, 63), 31.5);
    EXPECT_DOUBLE_EQ(m.MachineData(3, 64), 0.0);
    // The machine data is ready once, 10 s after the last report.
    EXPECT_FALSE(m.TakeMachineDataReady(t0 + std::chrono::seconds(9)));
    EXPECT_TRUE(m.TakeMachineDataReady(t0 + std::chrono::seconds(10)));
    EXPECT_FALSE(m.TakeMachineDataReady(t0 + std::chrono::seconds(30)));
  }
  {
    base::ByteWriter w;  // board words: board 16 ignored, board 1 kept
    w.i32be(2).i32be(16);
    for (int i = 0; i < 8; ++i) w.i32be(5);
    w.i32be(1);
    for (int i = 0; i < 8; ++i) w.i32be(i);
    Send(19, w.take());
    EXPECT_EQ(m.Board(1).boardWords[7], 7);
    EXPECT_EQ(m.Board(0).boardWords[0], -1);
    EXPECT_TRUE(m.TakeBoardWordsChanged());
  }
  {
    base::ByteWriter w;  // 20 item-13 words: the first 16 are taken
    for (int i = 0; i < 20; ++i) w.u16be(static_cast<std::uint16_t>(i + 1));
    Send(13, w.take());
    EXPECT_EQ(m.Item13Word(15), 16);
    EXPECT_EQ(m.Item13Word(16), 0);
    EXPECT_TRUE(m.TakeItem13Changed());
  }
}

TEST_F(Hard3Test, ChannelAccessorsCheckBoardsChannelsAndBits) {
  BoardReport b = Filled(3, 3, 0x8001, 2);
  b.arrays[2].assign(2, 0x0100);
  Send(2, Item2({b}, nullptr));
  EXPECT_EQ(m.GetDO(3 * 256 + 1), 0x8001);
  EXPECT_TRUE(m.GetDOBit(3 * 256 + 1, 15));
  EXPECT_TRUE(m.GetDIBit(3 * 256, 8));
  for (int address : {-1, 16 * 256, 3 * 256 + 112, 3 * 256 + 255, 0x7FFFFFFF}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(m.GetDO(address), 0);
    EXPECT_EQ(m.GetDac(address), 0);
    EXPECT_EQ(m.GetAIValue(address), 0.0);
    m.SetDacImage(address, 5);
    m.SetDOImage(address, 5);
  }
  for (int bit : {-1, 16, 1000}) EXPECT_FALSE(m.GetDOBit(3 * 256 + 1, bit));
  m.SetDOBitImage(3 * 256 + 1, 16, false);
  EXPECT_EQ(m.GetDO(3 * 256 + 1), 0x8001);
  m.SetDOBitImage(3 * 256 + 1, 15, false);
  EXPECT_EQ(m.GetDO(3 * 256 + 1), 0x0001);
  m.SetDacImage(3 * 256 + 111, 77);
  EXPECT_EQ(m.GetDac(3 * 256 + 111), 77);
}

TEST_F(Hard3Test, PowerStatusAnswersFromThePowerAndIosBoards) {
  BoardReport power = Filled(0, 2, 0, 2);
  BoardReport ios;
  ios.number = 3;
  ios.arrays[3] = {0x0001, 0x0020, 0, 0, 0x0240};
  Send(2, Item2({power, ios}, nullptr));
  EXPECT_EQ(m.PowerStatus(8), true);
  EXPECT_EQ(m.PowerStatus(1), true);
  EXPECT_EQ(m.PowerStatus(2), true);
  EXPECT_EQ(m.PowerStatus(3), true);   // bit 6
  EXPECT_EQ(m.PowerStatus(4), false);  // bit 7
  EXPECT_EQ(m.PowerStatus(6), true);   // bit 9
  EXPECT_EQ(m.PowerStatus(9), false);
  EXPECT_FALSE(m.PowerStatus(7).has_value());
  // The POWER board's column power off answers false for every IOS unit.
  power.arrays[2] = {0, 0x0003};
  Send(2, Item2({power}, nullptr));
  EXPECT_EQ(m.PowerStatus(1), false);
  EXPECT_EQ(m.PowerStatus(8), false);
}

TEST_F(Hard3Test, PanelValuesFollowTheEocBoardAndTheKnob) {
  m.SetUseASEM(true);
  BoardReport eoc = Filled(10, 1, 0, 36);
  eoc.arrays[1][24] = 0x8123;
  eoc.arrays[1][35] = 2100;
  eoc.arrays[1][19] = 19;
  Tail t;
  t.magCode = 0x8004;
  t.ints[10] = 2000;  // knob scale 2
  Send(2, Item2({eoc}, &t));
  Hard3PanelValues v = m.TakePanelValues();
  EXPECT_EQ(v.dial[4], 0x7FFF);
  EXPECT_EQ(v.dial[5], 52);
  EXPECT_EQ(v.dial[2], 19);
  EXPECT_FALSE(v.fieldValue.has_value());  // the first code is only remembered
  t.magCode = 0x8005;
  Send(2, Item2({}, &t));
  v = m.TakePanelValues();
  EXPECT_EQ(v.fieldValue, 1000);
  EXPECT_FALSE(v.dial[4].has_value());
  Send(2, Item2({}, &t));
  EXPECT_FALSE(m.TakePanelValues().any());
  EXPECT_EQ(TOrvoHard3Info::KnobFieldValue(0x8017), 500000);
  EXPECT_EQ(TOrvoHard3Info::KnobFieldValue(0x8018), 100000);
  EXPECT_EQ(TOrvoHard3Info::KnobFieldValue(3), 100000);
}

TEST_F(Hard3Test, NoPanelValuesWithoutAsem) {
  Tail t;
  t.magCode = 0x8004;
  Send(2, Item2({Filled(10, 1, 5, 36)}, &t));
  t.magCode = 0x8005;
  Send(2, Item2({}, &t));
  EXPECT_FALSE(m.TakePanelValues().any());
}

}  // namespace
}  // namespace tarvel::model
