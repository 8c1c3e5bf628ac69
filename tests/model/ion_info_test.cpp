// The ion model's conversions, its fixed-offset status report and its change flags.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "model/orvo_ion_info.h"

namespace tarvel::model {
namespace {

// An item-10 report built at its fixed offsets.
struct StatusReport {
  // 674 zero bytes, the length of a full item-10 report; any field not set reads as zero.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(674, 0);
  // Put writes the low n bytes of v, most significant first: Put(0, 0x1234, 2) gives bytes 0x12
  // then 0x34.
  void Put(std::size_t at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
  }
  // The setters take a byte offset and pass the raw bits through bit_cast, so a negative integer
  // or a double goes in unchanged. Each returns *this so that calls can be chained.
  StatusReport& I32(std::size_t at, std::int32_t v) {
    Put(at, std::bit_cast<std::uint32_t>(v), 4);
    return *this;
  }
  StatusReport& U16(std::size_t at, std::uint16_t v) {
    Put(at, v, 2);
    return *this;
  }
  StatusReport& F64(std::size_t at, double v) {
    Put(at, std::bit_cast<std::uint64_t>(v), 8);
    return *this;
  }
};

// Readings fall as the count rises: 0 reads the full scale, 0x4000 reads half of it, and 0x8000
// and 0xFFFF both read zero.
TEST(IonConv, CountsConvertOnTheirFullScale) {
  EXPECT_DOUBLE_EQ(Conv(0, 100), 100.0);
  EXPECT_DOUBLE_EQ(Conv(0x4000, 10), 5.0);
  EXPECT_DOUBLE_EQ(Conv(0x8000, 10), 0.0);
  EXPECT_DOUBLE_EQ(Conv(0xFFFF, 10), 0.0);
}

TEST(IonReadings, AFullScaleCSwitchesTheThirdReadingToD) {
  TOrvoIonInfo ion;
  // A, B, D, C, E, G, F
  const std::vector<std::uint8_t> words = {0x40, 0,    0x40, 0,    0x60, 0,    0x00,
                                           0,    0x40, 0,    0x20, 0,    0x60, 0};
  // Item 8, mode 2 carries seven big-endian 16-bit words. A (0x4000) reads 50 on 100, and F
  // (0x6000) reads 2.5 on 10. C is 0, so it reads its full scale of 10, and the third reading
  // switches to D: 0x6000 on 100 gives 25.
  ion.Receive({6, 8, 2}, words);
  const IonInformation info = ion.IonInformation();
  EXPECT_DOUBLE_EQ(info.readings[0], 50.0);  // A on 100
  EXPECT_DOUBLE_EQ(info.readings[2], 25.0);  // C = 0 reads 10, so D on 100
  EXPECT_DOUBLE_EQ(info.readings[4], 2.5);   // F
  EXPECT_DOUBLE_EQ(info.readings[5], 7.5);   // G
  EXPECT_DOUBLE_EQ(info.readings[6], 18.75);
}

// Item 10 carries C before D (item 8 the other way round): each lands in its own channel.
TEST(IonStatusReport, ChannelsCAndDInTheirOrder) {
  TOrvoIonInfo ion;
  StatusReport r;
  const std::uint16_t words[] = {0x11,   0x22,   0x33,   0x1000, 0x2000, 0x3000,
                                 0x4000, 0x5000, 0x6000, 0x6800, 0x7000};
  // The words go in as big-endian pairs from offset 0. The first three come before the channels,
  // so A is at offset 6, and C (offset 10) comes before D (offset 12).
  for (std::size_t i = 0; i < std::size(words); ++i) r.U16(2 * i, words[i]);
  ion.Receive({6, 10, 2}, r.bytes);
  const IonInformation info = ion.IonInformation();
  EXPECT_EQ(info.channels[kChA], 0x1000);
  EXPECT_EQ(info.channels[kChB], 0x2000);
  EXPECT_EQ(info.channels[kChC], 0x3000);
  EXPECT_EQ(info.channels[kChD], 0x4000);
  EXPECT_EQ(info.channels[kChE], 0x5000);
}

TEST(IonStatusReport, FieldsAtTheirOffsets) {
  TOrvoIonInfo ion;
  StatusReport r;
  // The month is stored from 0 and reported from 1. An emission word of 1 reads as -1. The seconds
  // at 554 total 12307, which splits into 3 h 25 min 7 s. Of 0x12345 at 670, only 0x2345 reaches
  // reportValues[2].
  r.U16(6, 0x7000).I32(98, 9).I32(114, 0).I32(118, 2026);  // second 9, month 0, year 2026
  r.I32(434, 1).F64(438, 1.25).I32(480, 2).I32(484, -7).F64(532, 4.5);
  r.I32(554, 3 * 3600 + 25 * 60 + 7).I32(658, 99).I32(670, 0x12345);
  for (std::size_t i = 0; i < 6; ++i) r.bytes[470 + i] = static_cast<std::uint8_t>("GA-SRC"[i]);
  ion.Receive({6, 10, 2}, r.bytes);
  const IonInformation info = ion.IonInformation();
  EXPECT_EQ(info.channels[kChA], 0x7000);
  EXPECT_EQ(info.time1.second, 9);
  EXPECT_EQ(info.time1.month, 1);
  EXPECT_EQ(info.time1.year, 2026);
  EXPECT_EQ(info.emission, -1);
  EXPECT_DOUBLE_EQ(info.m[0], 1.25);
  EXPECT_EQ(info.sourceName, "GA-SRC");
  EXPECT_EQ(info.sourceType, "TYPE-2");
  EXPECT_EQ(info.reportIntegers[0], -7);
  EXPECT_DOUBLE_EQ(info.r[3], 4.5);
  EXPECT_EQ(info.hours, 3);
  EXPECT_EQ(info.minutes, 25);
  EXPECT_EQ(info.seconds, 7);
  EXPECT_EQ(info.q0, 99);
  EXPECT_EQ(info.reportValues[2], 0x2345);
  EXPECT_TRUE(ion.TakeReportReceived());
  EXPECT_TRUE(ion.TakeIonChanged());
}

// A name filling all ten bytes from 470 to 479 ends at the field's end rather than running on into
// the type integer at 480.
TEST(IonStatusReport, ANameFillingItsFieldEndsAtTheField) {
  TOrvoIonInfo ion;
  StatusReport r;
  for (std::size_t i = 470; i < 480; ++i) r.bytes[i] = 'N';
  r.I32(480, 1);
  ion.Receive({6, 10, 2}, r.bytes);
  EXPECT_EQ(ion.IonInformation().sourceName, "NNNNNNNNNN");
  EXPECT_EQ(ion.IonInformation().sourceType, "TYPE-1");
}

// TakeIonChanged rises only when the emission or the reals differ from the previous report. An
// emission word of 2 leaves -1 in place and counts as no change. TakeReportReceived rises for
// every unit-6 report, even a mode that is not decoded.
TEST(IonStatusReport, ChangeFlagsRiseOnlyWithChanges) {
  TOrvoIonInfo ion;
  StatusReport r;
  r.I32(434, 1).F64(438, 1.0).F64(462, 4.0);
  ion.Receive({6, 10, 2}, r.bytes);
  EXPECT_TRUE(ion.TakeIonChanged());
  ion.Receive({6, 10, 2}, r.bytes);  // the same emission and reals
  EXPECT_FALSE(ion.TakeIonChanged());
  EXPECT_TRUE(ion.TakeReportReceived());
  r.I32(434, 2);  // neither on nor off: left as it was
  ion.Receive({6, 10, 2}, r.bytes);
  EXPECT_FALSE(ion.TakeIonChanged());
  EXPECT_EQ(ion.IonInformation().emission, -1);
  r.F64(462, 4.5);
  ion.Receive({6, 10, 2}, r.bytes);
  EXPECT_TRUE(ion.TakeIonChanged());
  // Another kind is not decoded, but still counts as a report received.
  ion.Receive({6, 10, 1}, r.bytes);
  EXPECT_TRUE(ion.TakeReportReceived());
}

// A field is decoded only when the cut report holds all of its bytes; otherwise it keeps its
// initial value. The emission at 434 needs a length of 438, m[1] at 446 needs 454, the type at 480
// needs 484, the seconds at 554 need 558, and the value at 670 needs 674.
TEST(IonStatusReport, ACutReportKeepsTheFieldsItDoesNotHold) {
  StatusReport full;
  full.I32(434, 1).F64(446, 2.0).I32(480, 2).I32(554, 7200).I32(670, 5);
  struct Case {
    std::size_t length;
    bool emission, m2, type, hours, tail;
  } const cases[] = {
      {0, false, false, false, false, false},  {437, false, false, false, false, false},
      {438, true, false, false, false, false}, {453, true, false, false, false, false},
      {454, true, true, false, false, false},  {475, true, true, false, false, false},
      {483, true, true, false, false, false},  {484, true, true, true, false, false},
      {557, true, true, true, false, false},   {558, true, true, true, true, false},
      {673, true, true, true, true, false},    {674, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // A fresh object for each case, so fields decoded by a longer case cannot show through in a
    // shorter one.
    TOrvoIonInfo ion;
    // Exactly the cut length, so a read beyond it would be caught by the sanitizers.
    const std::vector<std::uint8_t> cut(full.bytes.begin(),
                                        full.bytes.begin() + static_cast<std::ptrdiff_t>(c.length));
    ion.Receive({6, 10, 2}, cut);
    const IonInformation info = ion.IonInformation();
    EXPECT_EQ(info.emission, c.emission ? -1 : 0);
    EXPECT_EQ(info.m[1], c.m2 ? 2.0 : 0.0);
    EXPECT_EQ(info.sourceType, c.type ? "TYPE-2" : "");
    EXPECT_EQ(info.hours, c.hours ? 2 : 0);
    EXPECT_EQ(info.reportValues[2], c.tail ? 5 : 0);
    EXPECT_TRUE(ion.TakeReportReceived());
  }
}

// The counter is the fourth payload byte. CounterChanged is true once after each new value and is
// consumed by the call. Item 14's 1 equals item 8's earlier 1, so it is no change, and item 8 in
// mode 5 is ignored.
TEST(IonCounter, CounterChangedOnceForEachNewValue) {
  TOrvoIonInfo ion;
  const auto counted = [&](std::int32_t item, std::int32_t mode, std::uint8_t counter) {
    std::vector<std::uint8_t> p = {0, 0, 0, counter};
    p.resize(4 + 14, 0);
    ion.Receive({6, item, mode}, p);
  };
  EXPECT_FALSE(ion.CounterChanged());
  counted(8, 3, 1);
  EXPECT_TRUE(ion.CounterChanged());
  EXPECT_FALSE(ion.CounterChanged());
  counted(14, 1, 1);  // item 14 in any mode
  EXPECT_FALSE(ion.CounterChanged());
  counted(14, 1, 2);
  EXPECT_TRUE(ion.CounterChanged());
  counted(8, 5, 3);  // item 8 only in modes 2 and 3
  EXPECT_FALSE(ion.CounterChanged());
}

}  // namespace
}  // namespace tarvel::model
