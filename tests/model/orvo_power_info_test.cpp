/*
 * Feeds power-switch and ADC reports to the models through the Feed and Report helpers, built from
 * big-endian values, and checks which slots or channels each report writes. For the power model,
 * item 1 carries consecutive 32-bit values from slot 1 on, a single item n writes slot n − 1, and
 * IsPowerOn(k) reads slot k + 1, so both forms name the same switch. Truncated, setting-mode and
 * out-of-range frames are checked to leave the record as it was.
 */
#include "model/orvo_power_info.h"

#include <gtest/gtest.h>

#include "base/byte_writer.h"
#include "model/orvo_adc64_info.h"
#include "model_test_support.h"

namespace tarvel::model {
namespace {

using base::ByteWriter;
using test::Feed;
using test::Report;

TEST(TOrvoPowerInfoTest, SingleItemAndFullReportNameTheSameSwitch) {
  TOrvoPowerInfo model;
  // Item 5 writes slot 4, which IsPowerOn(3) reads.
  Feed(model, Report(18, 5), ByteWriter().i32be(1).take());
  EXPECT_TRUE(model.IsPowerOn(3));
  EXPECT_FALSE(model.IsPowerOn(2));
  ByteWriter all;
  // Value index 2 lands in slot 3, which IsPowerOn(2) reads, and the zero at index 3 clears slot 4
  // again.
  for (int i = 0; i < 5; ++i) all.i32be(i == 2 ? 9 : 0);
  Feed(model, Report(18, 1), all.take());
  EXPECT_TRUE(model.IsPowerOn(2));
  EXPECT_FALSE(model.IsPowerOn(3));
  EXPECT_EQ(model.Slot(3), 9);
}

TEST(TOrvoPowerInfoTest, OnlySlotsOneToHundredAreWritten) {
  TOrvoPowerInfo model;
  // 150 values: those past slot 100 are dropped, not written past the array.
  ByteWriter all;
  for (int i = 0; i < 150; ++i) all.i32be(1);
  Feed(model, Report(18, 1), all.take());
  // Slot 0 is written by neither form; the first hundred values fill slots 1 to 100.
  EXPECT_EQ(model.Slot(0), 0);
  EXPECT_EQ(model.Slot(100), 1);
  for (std::int32_t item : {102, 1000, 0x7fffffff, -1, 0}) {
    SCOPED_TRACE(item);
    // Item 102 would name slot 101, and items 0 and below name negative slots, so each is dropped
    // and slot 100 keeps its 1.
    Feed(model, Report(18, item), ByteWriter().i32be(0).take());
  }
  EXPECT_EQ(model.Slot(100), 1);
  Feed(model, Report(18, 101), ByteWriter().i32be(0).take());
  EXPECT_EQ(model.Slot(100), 0);
  EXPECT_FALSE(model.IsPowerOn(99));
  // Switch 98 reads slot 99, still 1 from the full report.
  EXPECT_TRUE(model.IsPowerOn(98));
  for (int i : {-1, 100, 101, -2147483647 - 1}) EXPECT_FALSE(model.IsPowerOn(i)) << i;
}

TEST(TOrvoPowerInfoTest, TruncatedAndSettingFramesChangeNothing) {
  TOrvoPowerInfo model;
  Feed(model, Report(18, 4), {0, 0, 1});
  Feed(model, {18, 4, base::kModeSet}, ByteWriter().i32be(1).take());
  EXPECT_EQ(model.Slot(3), 0);
  // A partial last value of item 1 is not read.
  Feed(model, Report(18, 1), {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(model.Slot(1), 1);
  EXPECT_EQ(model.Slot(2), 0);
}

TEST(TOrvoAdc64InfoTest, ChannelsInOrderAndShortReportFillsWhatItHolds) {
  TOrvoAdc64Info model;
  ByteWriter all;
  for (int i = 0; i < 64; ++i) all.u16be(static_cast<std::uint16_t>(1000 + i));
  all.u16be(7);  // beyond the block
  // The 64 channels take the first 64 words in order; the 65th word is not read.
  Feed(model, Report(15, 1), all.take());
  EXPECT_EQ(model.Information().counts[0], 1000);
  EXPECT_EQ(model.Information().counts[63], 1063);
  // Two whole words and a stray byte: channels 0 and 1 change, and channel 2 keeps 1002 from the
  // previous report.
  Feed(model, Report(15, 1), ByteWriter().u16be(5).u16be(6).u8(1).take());
  EXPECT_EQ(model.Information().counts[0], 5);
  EXPECT_EQ(model.Information().counts[1], 6);
  EXPECT_EQ(model.Information().counts[2], 1002);
  Feed(model, Report(15, 2), ByteWriter().u16be(9).take());
  EXPECT_EQ(model.Information().counts[0], 5);
}

}  // namespace
}  // namespace tarvel::model
