// The hardware definition tables: lookups of both generations, clamping, the later IOS2 names.
#include "refdata/hard_define.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tarvel::refdata {
namespace {

// Each test points one THardDefine at a mode, unit and kind through Select, and every later lookup
// answers for the selection last made.
class HardDefineTest : public ::testing::Test {
 protected:
  // Narrowing casts store the selection: Mode as a signed 8-bit value, Unit and Kind as unsigned
  // 8-bit values. Test values such as unit 200, kind 9 and mode 2 fit these types, so they reach
  // the object unchanged and exercise its out-of-range answers.
  void Select(int mode, int unit, int kind) {
    d.Mode = static_cast<std::int8_t>(mode);
    d.Unit = static_cast<std::uint8_t>(unit);
    d.Kind = static_cast<std::uint8_t>(kind);
  }
  THardDefine d;
};

TEST_F(HardDefineTest, Hard3LookupsAnswerTitlesAddressesAndStates) {
  struct Case {
    int unit;
    int kind;
    int entry;
    const char* title;
    const char* address;
  };
  // Entries of the bit kinds are written as a group times 16 plus an offset. For example, 16*4+5 =
  // 69, and 15 - 5 gives its "10:" prefix. An empty expected string shows that an entry with no
  // title or address is answered with "" and not skipped.
  const Case cases[] = {
      {0, THardDefine::kDi, 1, "14:Ion Chamber Ready", "004h"},
      {0, THardDefine::kDi, 0, "15:", "004h"},
      {0, THardDefine::kAdc, 7, "Degital VDD", "07h"},
      {1, THardDefine::kAdc, 13, "STIGMA -Y", "1Ch"},
      {1, THardDefine::kDac, 13, "Mag Y", "111h"},
      {2, THardDefine::kAdc, 10, "", ""},
      {2, THardDefine::kAdc, 36, "Gas Flow E", "278-04"},
      {3, THardDefine::kDac, 32, "Ion Gun Motor Speed", "32Ah"},
      {3, THardDefine::kDo, 16 * 4 + 5, "10:Image(Ion/Electron) ", "350h"},
      {3, THardDefine::kConst, 9, "Def. Y-Axis", ""},
      {4, THardDefine::kAdc, 31, "CL1 Volt.", ""},
      {6, THardDefine::kDac, 18, "OL-Align X(UPPER)", "642h"},
      {6, THardDefine::kDac, 65, "", "66Bh"},
      {6, THardDefine::kConst, 56, "ScanRotation", ""},
      {7, THardDefine::kAdc, 0, "CL Volt.", "0Fh"},
      {7, THardDefine::kAdc, 16, "Def. U2", "1Fh"},
      {9, THardDefine::kAdc, 12, "Mass Flow", "03h"},
      {10, THardDefine::kDac, 39, "GX", "G91h"},
      {10, THardDefine::kDo, 16 * 3 + 1, "14:", "A63h"},
      {11, THardDefine::kDi, 8, "07:Ion chamber vac interlock", ""},
      {11, THardDefine::kDo, 16 + 1, "14:Gas Nozzle2 Open", "B38h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "unit " << c.unit << " kind " << c.kind << " entry " << c.entry);
    Select(1, c.unit, c.kind);
    EXPECT_EQ(d.GetTitle(c.entry), c.title);
    EXPECT_EQ(d.GetAddressText(c.entry), c.address);
  }
  // State texts take the unit as their first argument and the state as their second. They answer
  // for unit 0 although unit 11 is still selected, and entry 11 of unit 7 has an empty text for
  // state 0.
  EXPECT_EQ(d.GetDIStateText(0, 0, 1), "NG");
  EXPECT_EQ(d.GetDIStateText(0, 1, 1), "READY");
  EXPECT_EQ(d.GetDOStateText(7, 0, 11), "");  // empty state text
  EXPECT_EQ(d.GetDOStateText(7, 1, 11), "Large");
  EXPECT_EQ(d.GetDOStateText(3, 1, 16 * 4 + 5), "ION");
  // State texts are not clamped the way titles are: an out-of-range unit, state or entry, whether
  // negative or large, yields an empty string.
  for (int bad : {-1, 192, 100000}) {
    EXPECT_EQ(d.GetDIStateText(0, 0, bad), "");
    EXPECT_EQ(d.GetDIStateText(bad, 0, 1), "");
    EXPECT_EQ(d.GetDOStateText(0, bad, 1), "");
  }
}

TEST_F(HardDefineTest, CountsOfEveryUnitAndKind) {
  // These are the expected counts for units 0..11 by kind 0..4. Units 12..15 must answer 0, while
  // the revision kind answers 8 for every unit 0..15, including units whose counts are all 0.
  const int counts[12][5] = {{8, 0, 32, 48, 0},     {17, 14, 16, 16, 0},  {37, 15, 16, 32, 0},
                             {37, 41, 32, 96, 10},  {32, 0, 0, 0, 0},     {0, 0, 0, 0, 0},
                             {32, 66, 32, 128, 57}, {32, 36, 16, 80, 13}, {8, 14, 16, 16, 0},
                             {13, 13, 16, 16, 0},   {32, 49, 16, 96, 59}, {8, 8, 64, 48, 0}};
  for (int u = 0; u < 16; ++u) {
    for (int k = 0; k < 5; ++k) {
      Select(1, u, k);
      EXPECT_EQ(d.GetCount(), u < 12 ? counts[u][k] : 0) << u << " " << k;
    }
    Select(1, u, THardDefine::kRevision);
    EXPECT_EQ(d.GetCount(), 8);
  }
  // Mode 0 has counts only for unit 0 and kinds 0..3. Kind 4, mode 2 and unit 200 each count 0.
  const int hard2[4] = {64, 32, 32, 80};
  for (int k = 0; k < 4; ++k) {
    Select(0, 0, k);
    EXPECT_EQ(d.GetCount(), hard2[k]);
  }
  Select(0, 0, 4);
  EXPECT_EQ(d.GetCount(), 0);
  Select(2, 0, 0);
  EXPECT_EQ(d.GetCount(), 0);
  Select(1, 200, 0);
  EXPECT_EQ(d.GetCount(), 0);
}

// Every bit entry of both generations is titled with its bit number, and every counted channel
// of the analogue kinds answers without leaving the tables.
TEST_F(HardDefineTest, EveryChannelOfBothGenerationsAnswers) {
  for (int u = 0; u < 16; ++u) {
    for (int k = 0; k < 5; ++k) {
      Select(1, u, k);
      const int n = d.GetCount();
      // Entries stop at kMaxChannel as well as at the count. For the two bit kinds, a title must
      // start with the bit number counted down from 15 and zero-padded; for example, entry 21
      // gives 15 - 21%16 = 10, so "10:".
      for (int e = 0; e < n && e <= THardDefine::kMaxChannel; ++e) {
        const std::string t = d.GetTitle(e);
        if (k == THardDefine::kDi || k == THardDefine::kDo) {
          char prefix[8];
          std::snprintf(prefix, sizeof prefix, "%02d:", 15 - e % 16);
          EXPECT_EQ(t.rfind(prefix, 0), 0u) << u << " " << k << " " << e << " " << t;
        }
      }
    }
  }
  for (int k = 0; k < 4; ++k) {
    Select(0, 0, k);
    // Mode 0 titles are never empty. Bit kinds count down from 7 without padding, so entry 2 gives
    // "5:", and every entry's address text equals its title.
    for (int e = 0; e < d.GetCount(); ++e) {
      const std::string t = d.GetTitle(e);
      EXPECT_FALSE(t.empty()) << k << " " << e;
      if (k >= THardDefine::kDi) {
        EXPECT_EQ(t.rfind(std::to_string(7 - e % 8) + ":", 0), 0u) << k << " " << e;
      }
      EXPECT_EQ(d.GetAddressText(e), t);  // Hard2 has no address table
    }
  }
  Select(0, 0, THardDefine::kDi);
  EXPECT_EQ(d.GetTitle(0), "7:MCP2 OverLoad");
  EXPECT_EQ(d.GetTitle(2), "5:");
  Select(0, 0, THardDefine::kAdc);
  // Entry 47 is a single blank, which still passes the non-empty check above.
  EXPECT_EQ(d.GetTitle(47), " ");
  EXPECT_EQ(d.GetTitle(48), "MAP HV");
}

TEST_F(HardDefineTest, ChannelsAreClampedAndRevisionsAreEmpty) {
  Select(1, 7, THardDefine::kAdc);
  Select(1, 3, THardDefine::kDo);
  // Channels are clamped rather than refused: 200 reads as 127 and -5 reads as 0. Entry 127
  // answers even though unit 3 counts only 96 DO entries.
  EXPECT_EQ(d.GetTitle(200), d.GetTitle(127));
  EXPECT_EQ(d.GetTitle(-5), d.GetTitle(0));
  EXPECT_EQ(d.GetTitle(-5), "15:");
  Select(1, 6, THardDefine::kDo);
  // Entry 1000 gives the prefix that entry 127 would give: 15 - 127%16 = 0, so "00:".
  EXPECT_EQ(d.GetTitle(1000), "00:SED-R Inc On/Off");
  // The revision kind counts 8 but has no texts, so every channel inside or outside 0..7 answers
  // an empty title and address.
  Select(1, 0, THardDefine::kRevision);
  for (int c : {-1, 0, 7, 8, 200}) {
    EXPECT_EQ(d.GetTitle(c), "");
    EXPECT_EQ(d.GetAddressText(c), "");
  }
  // An undefined kind answers empty titles in both modes.
  Select(1, 0, 9);
  EXPECT_EQ(d.GetTitle(0), "");
  Select(0, 0, 9);
  EXPECT_EQ(d.GetTitle(0), "");
}

TEST_F(HardDefineTest, LaterIos2NamesReplaceTitlesOnly) {
  Select(1, 6, THardDefine::kDac);
  EXPECT_EQ(d.GetTitle(18), "OL-Align X(UPPER)");
  // A second call must not undo the first: after two calls the alternative names are in force.
  d.UseIos2AltNames();
  d.UseIos2AltNames();
  EXPECT_EQ(d.GetTitle(18), "SHIFT X");
  EXPECT_EQ(d.GetTitle(49), "GX-UX");
  // Alternative names can blank a title (entry 41) or fill one that was empty before the switch
  // (entry 65). The address text and the count stay as they were.
  EXPECT_EQ(d.GetTitle(41), "");
  EXPECT_EQ(d.GetTitle(65), "OL-Align Y(LOWER)");
  EXPECT_EQ(d.GetAddressText(18), "642h");
  EXPECT_EQ(d.GetCount(), 66);
  // The switch outlasts a change of selection: it still holds after Select moves to unit 6 ADC and
  // to unit 3 DAC.
  Select(1, 6, THardDefine::kAdc);
  EXPECT_EQ(d.GetTitle(1), "SED-T Volt / ION HV(SEID)");
  EXPECT_EQ(d.GetTitle(7), "Def.Lo Y");
  Select(1, 3, THardDefine::kDac);
  EXPECT_EQ(d.GetTitle(18), "Fine Shift X");
}

}  // namespace
}  // namespace tarvel::refdata
