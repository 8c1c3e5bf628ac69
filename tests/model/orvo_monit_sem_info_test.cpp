/*
 * Tests the SEM monitor words and the set-value encoder. A group 25 item 1 report replaces as many
 * of the sixteen words as its whole 16-bit words cover. The change flag rises only when a stored
 * word differs. EncodeSetValue maps a type and a value to a 16-bit code that saturates at 0 or
 * 0xFFFF.
 */
#include "model/orvo_monit_sem_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/byte_writer.h"
#include "model_test_support.h"

namespace tarvel::model {
namespace {

using test::Feed;
using test::Report;

TEST(TOrvoMonitSemInfoTest, OnlyDifferingWordsRaiseTheFlag) {
  TOrvoMonitSemInfo model;
  base::ByteWriter w;
  for (int i = 0; i < 16; ++i) w.u16be(static_cast<std::uint16_t>(i == 3 ? 5 : 0));
  const std::vector<std::uint8_t> report = w.take();
  Feed(model, Report(25, 1), report);
  EXPECT_TRUE(model.TakeMonitSemChanged());
  EXPECT_EQ(model.Words()[3], 5);
  Feed(model, Report(25, 1), report);
  EXPECT_FALSE(model.TakeMonitSemChanged());
  // Three bytes hold one whole word, so only word 0 is replaced.
  Feed(model, Report(25, 1), {0, 1, 0});  // the first word only
  EXPECT_TRUE(model.TakeMonitSemChanged());
  EXPECT_EQ(model.Words()[0], 1);
  EXPECT_EQ(model.Words()[3], 5);
}

TEST(TOrvoMonitSemInfoTest, EncodeSetValue) {
  struct Case {
    int type;
    double x;
    std::uint16_t code;
  } cases[] = {
      {1, 2.56, 32770},     {0, 15.36, 0xFFFF}, {2, 0.0004, 0}, {0, -7.68, 32776},
      {2, 256.0, 32776},    {3, 3.482, 0xFFFF}, {9, 1.0, 0},    {1, -2.56, 0},
      {1, std::nan(""), 0}, {0, 1e300, 0xFFFF}, {1, -1e300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.x);
    EXPECT_EQ(TOrvoMonitSemInfo::EncodeSetValue(c.type, c.x), c.code);
  }
}

}  // namespace
}  // namespace tarvel::model
