/*
 * Checks how the aperture model decodes reports of group 20. Item 3 carries a selector and four
 * integers that fill one of two pairs. Item 2 clears the initialised state, and item 4 sets the
 * aperture number. Short payloads, other items and setting frames leave everything as it was.
 */
#include "model/orvo_aperture_info.h"

#include <gtest/gtest.h>

#include "base/byte_writer.h"
#include "model_test_support.h"

namespace tarvel::model {
namespace {

using base::ByteWriter;
using test::Feed;
using test::Report;

// Packs each integer as four big-endian bytes, so {0, 10, 20, 4, 4} makes a 20-byte payload.
std::vector<std::uint8_t> Ints(std::initializer_list<std::int32_t> v) {
  ByteWriter w;
  for (std::int32_t x : v) w.i32be(x);
  return w.take();
}

TEST(TOrvoApertureInfoTest, SelectorPicksThePair) {
  TOrvoApertureInfo model;
  EXPECT_EQ(model.Information().number, -1);
  Feed(model, Report(20, 3), Ints({0, 10, 20, 4, 4}));
  EXPECT_TRUE(model.TakeApertureChanged());
  EXPECT_EQ(model.Information().first, (AperturePair{10, 20, 4, 4}));
  EXPECT_TRUE(model.ApertureInitialised());
  Feed(model, Report(20, 3), Ints({1, 30, 40, 0, 0}));
  EXPECT_EQ(model.Information().first, (AperturePair{10, 20, 4, 4}));  // untouched
  EXPECT_EQ(model.Information().second, (AperturePair{30, 40, 0, 0}));
  Feed(model, Report(20, 2), Ints({0, 4, 1}));
  EXPECT_FALSE(model.ApertureInitialised());
  EXPECT_EQ(model.Information().first.x, 10);
  Feed(model, Report(20, 4), Ints({3}));
  EXPECT_EQ(model.Information().number, 3);
  // Take returns the flag and clears it, so an immediate second call reads false.
  EXPECT_TRUE(model.TakeApertureChanged());
  EXPECT_FALSE(model.TakeApertureChanged());
  model.ResetAperture();
  EXPECT_EQ(model.Information().number, -1);
}

TEST(TOrvoApertureInfoTest, ShortOrOtherReportsChangeNothing) {
  TOrvoApertureInfo model;
  const ApertureInformation before = model.Information();
  Feed(model, Report(20, 3), Ints({0, 10, 20, 4}));  // one integer short
  Feed(model, Report(20, 2), {0, 0, 0, 0, 0, 0});
  Feed(model, Report(20, 5), Ints({1}));
  Feed(model, {20, 4, base::kModeSet}, Ints({7}));
  EXPECT_EQ(model.Information(), before);
  EXPECT_FALSE(model.TakeApertureChanged());
}

}  // namespace
}  // namespace tarvel::model
