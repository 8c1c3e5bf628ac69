/*
 * Tests three report models whose payloads are big-endian reals and integers. The CPD model keeps
 * a working copy that single items update, and a unit report that only a complete item 1 replaces.
 * The EGun98 and GIS models map item numbers onto fixed slots of their value, mode, integer and
 * real arrays.
 */
#include "model/orvo_cpd_info.h"

#include <gtest/gtest.h>

#include "base/byte_writer.h"
#include "model/orvo_egun98_info.h"
#include "model/orvo_gis_info.h"
#include "model_test_support.h"

namespace tarvel::model {
namespace {

using base::ByteWriter;
using test::Feed;
using test::Report;

TEST(TOrvoCPDInfoTest, FullReportPublishesSingleItemsDoNot) {
  TOrvoCPDInfo model;
  // The expectation keeps only the low byte of 0x1203, which is 3, and turns the nonzero 9 into
  // -1.
  Feed(model, Report(22, 1), ByteWriter().f64be(1.5).f64be(2.5).i32be(0x1203).i32be(9).take());
  EXPECT_TRUE(model.TakeUnitReportChanged());
  EXPECT_EQ(model.UnitReport(), (CPDInformation{1.5, 2.5, 3, -1}));
  Feed(model, Report(22, 2), ByteWriter().f64be(7.0).take());
  Feed(model, Report(22, 5), ByteWriter().i32be(0).take());
  // 0x105 lands as 5, the same low byte.
  Feed(model, Report(22, 4), ByteWriter().i32be(0x105).take());
  EXPECT_FALSE(model.TakeUnitReportChanged());
  EXPECT_EQ(model.Information(), (CPDInformation{7.0, 2.5, 5, 0}));
  EXPECT_EQ(model.UnitReport(), (CPDInformation{1.5, 2.5, 3, -1}));
  // A full report cut short is not published in part.
  Feed(model, Report(22, 1), ByteWriter().f64be(9).f64be(9).i32be(1).take());
  EXPECT_FALSE(model.TakeUnitReportChanged());
  EXPECT_EQ(model.Information().value1, 7.0);
}

TEST(TOrvoEGun98InfoTest, ItemsAddressValuesAndMode) {
  TOrvoEGun98Info model;
  ByteWriter all;
  for (int i = 1; i <= 6; ++i) all.f64be(i * 1.0);
  // Only the low byte 0xA7 of 0x2A7 is expected as the mode.
  all.i32be(0x2A7);
  Feed(model, Report(21, 1), all.take());
  EXPECT_EQ(model.Information().values[5], 6.0);
  EXPECT_EQ(model.Information().mode, 0xA7);
  // Item 7 addresses the sixth value, so items 2 to 7 map to values 0 to 5.
  Feed(model, Report(21, 7), ByteWriter().f64be(-1.0).take());
  EXPECT_EQ(model.Information().values[5], -1.0);
  Feed(model, Report(21, 8), ByteWriter().i32be(2).take());
  EXPECT_EQ(model.Information().mode, 2);
  Feed(model, Report(21, 9), ByteWriter().f64be(5.0).take());
  // Three bytes are short of a real, so values[0] keeps 1.0.
  Feed(model, Report(21, 2), {1, 2, 3});
  EXPECT_EQ(model.Information().values[0], 1.0);
}

TEST(TOrvoGISInfoTest, IntegersThenRealsAndNothingElse) {
  TOrvoGISInfo model;
  ByteWriter all;
  for (int i = 0; i < 32; ++i) all.i32be(100 + i);
  Feed(model, Report(26, 1), all.take());
  EXPECT_EQ(model.Information().integers[31], 131);
  struct Case {
    std::int32_t item;
    bool real;
    std::size_t index;
  } cases[] = {{2, false, 0}, {33, false, 31}, {34, true, 0}, {40, true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Feed(model, Report(26, c.item),
         c.real ? ByteWriter().f64be(0.25).take() : ByteWriter().i32be(-7).take());
    const GISInformation info = model.Information();
    if (c.real) {
      EXPECT_EQ(info.reals[c.index], 0.25);
    } else {
      EXPECT_EQ(info.integers[c.index], -7);
    }
  }
  const GISInformation before = model.Information();
  // Items outside 1 to 40 are ignored even with a well-formed real payload.
  for (std::int32_t item : {0, 41, 1000, -3}) {
    Feed(model, Report(26, item), ByteWriter().f64be(9.0).take());
  }
  EXPECT_EQ(model.Information(), before);
}

}  // namespace
}  // namespace tarvel::model
