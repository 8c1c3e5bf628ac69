// Commands built from client values: refusals send nothing; bulk frames and the scan condition.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "command_test_support.h"

namespace tarvel::link::test {
namespace {

using Cmd = std::function<base::Status(TTestLink&)>;

// U+30A4, three bytes in UTF-8 and two in CP932.
std::string Katakana(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\xE3\x82\xA4";
  return s;
}

// Each case must go out whole: a 20-byte header, then the CP932 text with its terminating zero. So
// the frame is 20 + payload bytes, and its last byte is 0.
TEST_F(CommandTest, StringsUpToTheFrameBufferAreSentWhole) {
  struct Case {
    const char* name;
    Cmd cmd;
    std::size_t payload;  // text bytes in CP932 plus the zero
  };
  // Both long cases reach the 236-byte payload that the refusal test shows is still allowed. 235
  // 'A's plus the zero give 236. Katakana(117) is 351 bytes of UTF-8 but 234 of CP932; adding "B"
  // and the zero gives 236. The empty keyword still carries its zero, so it sends 1 byte.
  const Case cases[] = {
      {"235 ASCII bytes", [](auto& l) { return l.Commands().CmdIonChange(std::string(235, 'A')); },
       236},
      {"117 two-byte characters and one ASCII",
       [](auto& l) { return l.Commands().CmdVacCommand(Katakana(117) + "B"); }, 236},
      {"empty keyword", [](auto& l) { return l.Commands().CmdVacCommand(""); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Status s;
    // SentBy runs the command, then returns only what the peer read before the sentinel frame. `s`
    // receives the command's own status.
    const Bytes got = SentBy([&] { return c.cmd(link); }, &s);
    EXPECT_TRUE(s.ok()) << s.ToString();
    ASSERT_EQ(got.size(), 20 + c.payload);
    EXPECT_EQ(got.back(), 0);
  }
}

// Every refusal here must leave the wire untouched and put a recognisable fragment in the error
// text. The cases cover length limits, an embedded zero, axis and count ranges, non-finite
// numbers, wrong array sizes and unknown item numbers.
TEST_F(CommandTest, RefusedCommandsSendNothingAndSayWhy) {
  struct Case {
    const char* name;
    Cmd cmd;
    const char* message;  // part of the error text
  };
  // One ASCII byte past the previous test's 235 makes 236 text bytes, which is refused.
  const Case cases[] = {
      {"ion name one byte too long",
       [](auto& l) { return l.Commands().CmdIonChange(std::string(236, 'A')); },
       "236 bytes exceeds"},
      // 118 characters are 354 bytes of UTF-8 but 236 of CP932: the limit counts CP932.
      {"keyword too long once converted",
       [](auto& l) { return l.Commands().CmdVacCommand(Katakana(118)); }, "236 bytes exceeds"},
      {"very long keyword",
       [](auto& l) { return l.Commands().CmdVacCommand(std::string(100000, 'K')); }, "exceeds"},
      {"keyword with a zero byte",
       [](auto& l) { return l.Commands().CmdVacCommand(std::string("VENT\0MC", 7)); }, "zero byte"},
      {"stop count -6", [](auto& l) { return l.Commands().CmdStageStop(-6); }, "-5..-1"},
      {"stop count INT_MIN",
       [](auto& l) { return l.Commands().CmdStageStop(std::numeric_limits<std::int32_t>::min()); },
       "-5..-1"},
      {"stop axis 10", [](auto& l) { return l.Commands().CmdStageStop(10); }, "axis 10"},
      {"move axis -1", [](auto& l) { return l.Commands().CmdStageGo(-1, 5.0f); }, "axis -1"},
      {"move to NaN",
       [](auto& l) { return l.Commands().CmdStageGo(0, std::numeric_limits<float>::quiet_NaN()); },
       "finite"},
      {"XY offset infinite",
       [](auto& l) {
         // Only the second offset is infinite, so the refusal shows the check does not stop at a
         // finite first coordinate.
         return l.Commands().CmdStageGoOffsetXY(1.0f, std::numeric_limits<float>::infinity());
       },
       "finite"},
      {"dial gains 31",
       [](auto& l) { return l.Commands().CmdOpticsDialGain(0, std::vector<std::int32_t>(31)); },
       "31 entries"},
      {"dial mode 4",
       [](auto& l) { return l.Commands().CmdOpticsDialGain(4, std::vector<std::int32_t>(32)); },
       "dial mode 4"},
      {"aperture init axis 3", [](auto& l) { return l.Commands().CmdApertureInit(0, 3); },
       "axis 3"},
      {"aperture table 14 values",
       [](auto& l) { return l.Commands().CmdApertureTable(1, std::vector<double>(14)); },
       "14 values"},
      {"lens item 12 (the magnification code)",
       [](auto& l) { return l.Commands().CmdOpticsSetLens(12, 1); }, "lens item 12"},
      {"power unit 7", [](auto& l) { return l.Commands().CmdPowerSet(7, true); }, "power unit 7"},
      {"MagK constant 4", [](auto& l) { return l.Commands().CmdHard3MagK(4, 1.0); }, "constant 4"},
      {"machine data DAC value NaN",
       [](auto& l) {
         // Unit 6 and index 14 are accepted values here, so only the NaN value can cause the
         // refusal.
         return l.Commands().CmdHard3MachineData(6, 14, std::numeric_limits<double>::quiet_NaN());
       },
       "finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Status s;
    // An empty capture means nothing at all preceded the sentinel, not even a partial header.
    EXPECT_EQ(SentBy([&] { return c.cmd(link); }, &s), Bytes{});
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
  }
  // A refused keyword was never issued: nothing announces it.
  EXPECT_TRUE(notified.empty());
  // Refusals happen before any send, so they are not counted as send errors.
  EXPECT_EQ(link.SendErrorCount(), 0);
}

// The keyword goes out as unit 9, item 4, mode 1. The change id 1148 is announced only for a
// keyword that was actually sent.
TEST_F(CommandTest, VacuumKeywordIsAnnouncedAfterSending) {
  EXPECT_EQ(SentBy([&] { return link.Commands().CmdVacCommand("VCLOSE_IG"); }),
            F(9, 4, 1, P().s("VCLOSE_IG")));
  EXPECT_EQ(notified, std::vector<int>{1148});
}

// ---- scan condition and its Hard3 pre-step

TScanCondition Condition(std::uint16_t state, std::uint16_t beamSelect) {
  // Filling every word with i*3 makes each word distinct, so a misplaced word would show in the
  // frame. Word 0 carries the state and word 54 the beam selection. The ints include -2 and 70000
  // to exercise sign and values above 16 bits.
  TScanCondition c;
  for (std::size_t i = 0; i < c.words.size(); ++i) c.words[i] = static_cast<std::uint16_t>(i * 3);
  c.words[0] = state;
  c.words[54] = beamSelect;
  c.ints = {1, -2, 70000, 4, 5};
  return c;
}

Bytes ConditionFrame(const TScanCondition& c) {
  P p;
  for (std::uint16_t w : c.words) p.w(w);
  for (std::int32_t i : c.ints) p.i(i);
  // The fixed 152-byte payload pins the combined layout of words and ints in the frame.
  EXPECT_EQ(p.b.size(), 152u);
  return F(8, 2, 1, p);
}

// Before the condition frame, a Hard3 system with state 1 gets a unit-23 pre-step. The "set" frame
// is sent when word 54 is nonzero and beam mode is on, otherwise "reset". The mask frame follows
// only when the extra board is present. State 2 and Hard2 send no pre-step.
TEST_F(CommandTest, ScanConditionPreStepSelectsTheBeamOutputs) {
  // Set and reset differ only in their first int (1 vs 2); the two mask frames differ only in
  // their third int (8 vs 0).
  const Bytes set = F(23, 4, 1, P().i(1).i(770).i(2));
  const Bytes reset = F(23, 4, 1, P().i(2).i(770).i(2));
  const Bytes maskOn = F(23, 4, 1, P().i(3).i(1792).i(8).i(24));
  const Bytes maskOff = F(23, 4, 1, P().i(3).i(1792).i(0).i(24));
  struct Case {
    const char* name;
    const char* hardType;
    std::uint16_t state, beamSelect;
    bool beamMode, extraBoard;
    Bytes before;
  };
  const Case cases[] = {
      {"beam mode, extra board", "HARD3", 1, 1, true, true, Cat({set, maskOn})},
      {"beam mode, no board", "HARD3", 1, 1, true, false, set},
      {"word 54 is 0", "HARD3", 1, 0, true, true, Cat({reset, maskOff})},
      {"beam-mode flag off", "HARD3", 1, 1, false, false, reset},
      {"stop request (state 2)", "HARD3", 2, 1, true, true, {}},
      {"Hard2 system", "HARD2", 1, 1, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is set before each command, because CmdScanCondition reads the hard type, the
    // extra board and the condition from it.
    state.hardType = c.hardType;
    state.extraBoard = c.extraBoard;
    state.condition = Condition(c.state, c.beamSelect);
    link.Commands().SetBeamMode(c.beamMode);
    EXPECT_EQ(SentBy([&] { return link.Commands().CmdScanCondition(); }),
              Cat({c.before, ConditionFrame(state.condition)}));
  }
}

// ---- bulk frames

Bytes Pattern(std::size_t n) {
  // With i*13+1 taken modulo 256, neighbouring bytes differ, so a shifted or truncated copy of the
  // bulk data would not compare equal.
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

// Each bulk command must produce exactly one frame: its header and head words, then the first
// dataSize bytes of the held bulk data. The plain bitmap is 800*600/8 = 60000 bytes. The four-type
// width 100 rounds up to 128, so 10 rows give 160 bytes, and width 0 rounds to 32 with no data.
// Vectors take 4 bytes each: 3 give 12, and 75000 give all 300000 bytes.
TEST_F(CommandTest, BulkFramesArriveAsOneFrameCoveringBothWrites) {
  struct Case {
    const char* name;
    Cmd cmd;
    P head;
    std::size_t dataSize;
    std::int32_t item;
  };
  state.bulk = Pattern(300000);
  // Words 36 and 37 hold the width and height that the plain bitmap takes from the scan condition.
  state.condition.words[36] = 800;
  state.condition.words[37] = 600;
  const Case cases[] = {
      {"plain bitmap from the scan condition",
       [](auto& l) { return l.Commands().CmdScanBitmapData(TBitmapForm::kPlain); },
       P().w(800).w(600), 800 * 600 / 8, 4},
      {"four-type bitmap rounds the width to 32",
       [](auto& l) { return l.Commands().CmdScanBitmapData(TBitmapForm::kFourType, 100, 10); },
       P().w(128).w(10), 4 * 10 * 4, 4},
      {"four-type bitmap of width 0",
       [](auto& l) { return l.Commands().CmdScanBitmapData(TBitmapForm::kFourType, 0, 10); },
       P().w(32).w(10), 0, 4},
      {"vectors", [](auto& l) { return l.Commands().CmdScanVectorData(3); }, P().i(3), 12, 6},
      // Larger than the peer's socket buffer: the rest is queued and follows in order.
      {"large vector list", [](auto& l) { return l.Commands().CmdScanVectorData(75000); },
       P().i(75000), 300000, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Status s;
    const Bytes got = SentBy([&] { return c.cmd(link); }, &s);
    EXPECT_TRUE(s.ok()) << s.ToString();
    P payload = c.head;
    // The expected payload is the case's head words followed by a prefix of the same bulk buffer
    // the command reads.
    payload.b.insert(payload.b.end(), state.bulk.begin(),
                     state.bulk.begin() + static_cast<std::ptrdiff_t>(c.dataSize));
    // A byte-for-byte match against a single frame shows the header's length covers both the head
    // and the data, even though they are written separately.
    EXPECT_TRUE(got == F(8, c.item, 1, payload)) << "got " << got.size() << " bytes";
  }
  EXPECT_TRUE(notified.empty());
}

// Each case asks for more than the 1000 held bytes or an impossible size. 1001*8 bits need 1001
// bytes. Width 33 rounds to 64, and 126 rows need 1008 bytes. Width 65535 rounds past 16 bits. 251
// vectors need 1004 bytes. INT32_MAX vectors overflow the length, and -1 is negative. 250 vectors,
// exactly 1000 bytes, are still sent.
TEST_F(CommandTest, BulkBeyondTheHeldDataIsRefusedAndFlagged) {
  state.bulk = Pattern(1000);
  struct Case {
    const char* name;
    Cmd cmd;
  };
  const Case cases[] = {
      {"bitmap one byte past the data",
       [](auto& l) { return l.Commands().CmdScanBitmapData(TBitmapForm::kPlain, 1001 * 8, 1); }},
      {"four-type bitmap past the data",
       [](auto& l) { return l.Commands().CmdScanBitmapData(TBitmapForm::kFourType, 33, 126); }},
      {"four-type width beyond 16 bits",
       [](auto& l) { return l.Commands().CmdScanBitmapData(TBitmapForm::kFourType, 65535, 0); }},
      {"vector count past the data", [](auto& l) { return l.Commands().CmdScanVectorData(251); }},
      {"vector count overflowing the frame length",
       [](auto& l) {
         return l.Commands().CmdScanVectorData(std::numeric_limits<std::int32_t>::max());
       }},
      {"negative vector count", [](auto& l) { return l.Commands().CmdScanVectorData(-1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Notifications are cleared per case, so each refusal must raise exactly one 1140 of its own.
    notified.clear();
    base::Status s;
    EXPECT_EQ(SentBy([&] { return c.cmd(link); }, &s), Bytes{});
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.message().empty());
    EXPECT_EQ(notified, std::vector<int>{1140});
  }
  // Exactly the data held is still fine.
  EXPECT_EQ(SentBy([&] { return link.Commands().CmdScanVectorData(250); }).size(), 20u + 4 + 1000);
}

TEST_F(CommandTest, BulkFrameOnAClosedLinkIsNotHalfSent) {
  state.bulk = Pattern(64);
  // The link is closed before the command, so the send must fail as kUnavailable rather than write
  // part of the frame.
  link.Disconnect();
  const base::Status s = link.Commands().CmdScanVectorData(16);
  EXPECT_EQ(s.code(), base::Status::Code::kUnavailable);
  EXPECT_TRUE(peer.readAvailable().empty());
}

}  // namespace
}  // namespace tarvel::link::test
