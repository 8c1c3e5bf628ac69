/*
 * Tests how the optics model turns group 2 and group 3 reports into raw counts and voltages. Group
 * 2 item 1 carries up to fourteen words and items 2 to 14 one word each. Items 19, 20 and 26 carry
 * the switch integers and a real. Group 3 item 1 carries four gauge words and a real, from which
 * pressures and a display value are derived. Other tests cover the change flag, the received flag
 * it clears, and payloads too short for their field, which change nothing.
 */
#include "model/orvo_opt_fib_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/byte_writer.h"
#include "model_test_support.h"

namespace tarvel::model {
namespace {

using base::ByteWriter;
using test::Feed;
using test::Report;

// Packs words as big-endian 16-bit values; one word makes the two-byte payload of a single-word
// item.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
  ByteWriter w;
  for (std::uint16_t v : words) w.u16be(v);
  return w.take();
}

// Expected volts fit count * 10 / 4096 for unipolar words and count * 20 / 4096 - 10 for bipolar
// ones, so 1024 gives 2.5 unipolar and -5 bipolar. Item k sets word k - 2, but words 6 to 9 sit in
// slots 8, 9, 6 and 7.
TEST(TOrvoOptFibInfoTest, SingleWordItemsConvertByTheirWordsPolarity) {
  struct Case {
    std::int32_t item;
    std::uint16_t count;
    int slot;
    double volts;
  } cases[] = {
      {2, 4096, 0, 10.0},   // word 0, unipolar
      {5, 2048, 3, 5.0},    // word 3, unipolar
      {6, 0, 4, -10.0},     // word 4, bipolar
      {7, 2048, 5, 0.0},    // word 5, bipolar
      {8, 4096, 8, 10.0},   // word 6 is stored after words 8 and 9
      {9, 1024, 9, -5.0},   // word 7
      {10, 3072, 6, 5.0},   // word 8
      {11, 0, 7, -10.0},    // word 9
      {13, 1024, 10, 2.5},  // word 11, unipolar
      {14, 0, 11, 0.0},     // word 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TOrvoOptFibInfo model;
    Feed(model, Report(2, c.item), Words({c.count}));
    const OptFibInformation info = model.Information();
    EXPECT_EQ(info.raw[static_cast<std::size_t>(c.slot)], c.count);
    EXPECT_DOUBLE_EQ(info.value[static_cast<std::size_t>(c.slot)], c.volts);
  }
}

TEST(TOrvoOptFibInfoTest, Word10ChangedOnlyByANewValueInTheFullReportButAlwaysByItem12) {
  TOrvoOptFibInfo model;
  std::vector<std::uint16_t> words(14, 0);
  words[10] = 7;
  // A nonzero word 13 reads back as switchA -1.
  words[13] = 1;
  ByteWriter w;
  for (std::uint16_t v : words) w.u16be(v);
  const std::vector<std::uint8_t> full = w.take();

  Feed(model, Report(2, 1), full);
  EXPECT_TRUE(model.ReportReceived());
  EXPECT_EQ(model.Information().word10, 7);
  EXPECT_EQ(model.Information().switchA, -1);
  EXPECT_TRUE(model.TakeOpticsChanged());
  EXPECT_FALSE(model.ReportReceived());  // cleared with it

  // The same word 10 again marks the report received but raises no change.
  Feed(model, Report(2, 1), full);
  EXPECT_TRUE(model.ReportReceived());
  EXPECT_FALSE(model.TakeOpticsChanged());

  // Item 12 sets word 10, and even the unchanged 7 raises the flag.
  Feed(model, Report(2, 12), Words({7}));
  EXPECT_TRUE(model.TakeOpticsChanged());
  EXPECT_FALSE(model.TakeOpticsChanged());
}

TEST(TOrvoOptFibInfoTest, SwitchFlagsAndReportReal) {
  TOrvoOptFibInfo model;
  // Any nonzero integer for item 20 sets flag B and reads back as switchB -1; 0 clears it.
  Feed(model, Report(2, 20), ByteWriter().i32be(5).take());
  EXPECT_TRUE(model.SwitchFlagB());
  EXPECT_EQ(model.Information().switchB, -1);
  Feed(model, Report(2, 20), ByteWriter().i32be(0).take());
  EXPECT_FALSE(model.SwitchFlagB());
  Feed(model, Report(2, 19), ByteWriter().i32be(1).take());
  EXPECT_EQ(model.Information().switchA, -1);
  Feed(model, Report(2, 26), ByteWriter().f64be(1.25).take());
  EXPECT_EQ(model.Information().reportReal, 1.25);
}

TEST(TOrvoOptFibInfoTest, SettingFramesAndTruncatedFieldsChangeNothing) {
  TOrvoOptFibInfo model;
  const OptFibInformation before = model.Information();
  // A frame in setting mode is not decoded, however well formed.
  Feed(model, {2, 2, base::kModeSet}, Words({100}));
  Feed(model, Report(2, 2), {0x01});                     // half a word
  Feed(model, Report(2, 26), {1, 2, 3, 4});              // half a real
  Feed(model, Report(2, 20), {0, 0, 1});                 // three bytes of an integer
  Feed(model, Report(3, 1), Words({1, 2, 3, 4}));        // gauges without their real
  Feed(model, Report(3, 2), Words({1, 2, 3, 4, 5, 6}));  // not a gauge item
  EXPECT_EQ(model.Information(), before);
  EXPECT_FALSE(model.ReportReceived());
}

TEST(TOrvoOptFibInfoTest, ShortFullReportFillsWhatItHolds) {
  TOrvoOptFibInfo model;
  // Three words fill slots 0 to 2; slot 3 keeps its initial 0, yet the report still counts as
  // received.
  Feed(model, Report(2, 1), Words({4096, 2048, 1}));
  const OptFibInformation info = model.Information();
  EXPECT_DOUBLE_EQ(info.value[0], 10.0);
  EXPECT_DOUBLE_EQ(info.value[1], 5.0);
  EXPECT_EQ(info.raw[2], 1);
  EXPECT_EQ(info.raw[3], 0);
  EXPECT_TRUE(model.ReportReceived());
}

TEST(TOrvoOptFibInfoTest, GaugeReportDerivesPressures) {
  TOrvoOptFibInfo model;
  // g0 = 4096 (B = 10 V), g1 = 2048 (0 V), g2 = 3072 (5 V), g3 = 1024 (-5 V).
  ByteWriter w;
  // Four words then a real make 2 * 4 + 8 = 16 bytes.
  w.u16be(4096).u16be(2048).u16be(3072).u16be(1024).f64be(12.6);
  Feed(model, Report(3, 1), w.take());
  const OptFibInformation info = model.Information();
  // The words are stored rotated: the input order g0, g1, g2, g3 becomes g2, g3, g0, g1.
  EXPECT_EQ(info.gaugeRaw, (std::array<std::uint16_t, 4>{3072, 1024, 4096, 2048}));
  // 12.6 rounds to 13.
  EXPECT_EQ(info.gaugeRounded, 13);
  EXPECT_DOUBLE_EQ(info.gaugeReal, 12.6);
  // p1x10 and p2x10 are the g2 and g3 voltages times ten, so 5 V gives 50 and -5 V gives -50.
  EXPECT_DOUBLE_EQ(info.p1x10, 50.0);
  EXPECT_DOUBLE_EQ(info.p2x10, -50.0);
  // pressure1 follows g0 at 10 V, while pressure2 and the display value follow g1 at 0 V.
  EXPECT_NEAR(info.pressure1, std::pow(10.0, -4.35) * 133.0, 1e-15);
  EXPECT_DOUBLE_EQ(info.pressure2, TOrvoOptFibInfo::GaugePressure2(0.0));
  EXPECT_DOUBLE_EQ(info.displayValue, *TOrvoOptFibInfo::GaugeDisplayValue(0.0));
}

TEST(TOrvoOptFibInfoTest, GaugeRealOutOfRangeSaturatesAndUndefinedDisplayKeepsItsValue) {
  TOrvoOptFibInfo model;
  ByteWriter first;
  first.u16be(0).u16be(2048).u16be(0).u16be(0).f64be(1e300);
  Feed(model, Report(3, 1), first.take());
  const double shown = model.Information().displayValue;
  // 1e300 lies beyond the 16-bit signed range and saturates at 32767; the NaN below rounds to 0.
  EXPECT_EQ(model.Information().gaugeRounded, 32767);
  // g1 = 4096 is +10 V: above 7 decades the display value is undefined and keeps the last one.
  ByteWriter second;
  second.u16be(0).u16be(4096).u16be(0).u16be(0).f64be(std::nan(""));
  Feed(model, Report(3, 1), second.take());
  EXPECT_EQ(model.Information().displayValue, shown);
  EXPECT_EQ(model.Information().gaugeRounded, 0);
}

TEST(TOrvoOptFibInfoTest, GaugeConversions) {
  EXPECT_NEAR(TOrvoOptFibInfo::GaugePressure1(10.0), std::pow(10.0, -4.35) * 133.0, 1e-15);
  EXPECT_DOUBLE_EQ(TOrvoOptFibInfo::GaugePressure2(5.6), 0.5);
  EXPECT_FALSE(TOrvoOptFibInfo::GaugeDisplayValue(8.0).has_value());
  // 1 V: h = 5.711, n = 6, m = ((1 - 0.7758674) / 0.0086207 + 10) / 10.
  const double m = ((1.0 - 0.77586741977530879525) / 0.0086207 + 10.0) / 10.0;
  EXPECT_DOUBLE_EQ(*TOrvoOptFibInfo::GaugeDisplayValue(1.0), m / 1e6);
  // A mantissa between 0 and 1 is raised to 1.
  const auto low = TOrvoOptFibInfo::GaugeDisplayValue(-0.07);
  ASSERT_TRUE(low.has_value());
  EXPECT_DOUBLE_EQ(*low, 1.0 / 1e7);
}

}  // namespace
}  // namespace tarvel::model
