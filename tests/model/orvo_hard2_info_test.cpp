// The Hard2 I/O block: conversions by channel, changes only, the panel flag, short reports.
#include "model/orvo_hard2_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/byte_writer.h"

namespace tarvel::model {
namespace {

struct Block {
  std::array<std::uint16_t, 64> in{};
  std::array<std::uint16_t, 64> out{};
  std::array<std::uint8_t, 10> inBytes{};
  std::array<std::uint8_t, 4> outBytes{};
  std::array<std::uint16_t, 2> words{};
  double real = 0.0;
  std::vector<std::uint8_t> Payload() const {
    base::ByteWriter w;
    for (auto v : in) w.u16be(v);
    for (auto v : out) w.u16be(v);
    for (auto v : inBytes) w.u8(v);
    for (auto v : outBytes) w.u8(v);
    for (auto v : words) w.u16be(v);
    w.f64be(real);
    return w.take();
  }
};

constexpr base::FrameIds kIds{24, 1, 2};

TEST(Hard2Test, ChannelsConvertUnipolarOrBipolar) {
  TOrvoHard2Info m;
  Block b;
  b.in.fill(2048);
  b.in[4] = 1024;
  b.in[28] = 1024;
  b.out.fill(3072);
  m.Receive(kIds, b.Payload());
  EXPECT_DOUBLE_EQ(m.Value(8), 5.0);   // unipolar
  EXPECT_DOUBLE_EQ(m.Value(4), -5.0);  // bipolar
  EXPECT_DOUBLE_EQ(m.Value(27), 5.0);
  EXPECT_DOUBLE_EQ(m.Value(28), -5.0);
  EXPECT_DOUBLE_EQ(m.Value(64 + 8), 5.0);  // outputs are all bipolar
  EXPECT_DOUBLE_EQ(m.Value(128), 0.0);
  EXPECT_DOUBLE_EQ(m.Value(-1), 0.0);
  EXPECT_TRUE(m.TakeHard2Changed());
  EXPECT_FALSE(m.TakeHard2Changed());
}

// The first report converts every count, also those equal to the initial 0: a bipolar channel
// at count 0 reads -10 V from the start, and every group counts as changed.
TEST(Hard2Test, TheFirstReportConvertsEveryChannel) {
  TOrvoHard2Info m;
  const Block zero;
  m.Receive(kIds, zero.Payload());
  EXPECT_TRUE(m.TakeHard2Changed());
  EXPECT_DOUBLE_EQ(m.Value(4), -10.0);        // bipolar input
  EXPECT_DOUBLE_EQ(m.Value(64 + 33), -10.0);  // an output (the gauge channel of optics value 16)
  EXPECT_DOUBLE_EQ(m.Value(8), 0.0);          // unipolar input
  EXPECT_EQ(m.Information().panelFlag, -1);   // output byte 1 bit 4 clear
  for (bool group : {m.InputsChanged(), m.OutputsChanged(), m.InputBytesChanged(),
                     m.OutputBytesChanged(), m.StatusWordsChanged(), m.RealChanged()}) {
    EXPECT_TRUE(group);
  }
  m.Receive(kIds, zero.Payload());
  EXPECT_FALSE(m.TakeHard2Changed());
}

TEST(Hard2Test, OnlyChangesRaiseFlags) {
  TOrvoHard2Info m;
  Block b;
  b.in[3] = 100;
  m.Receive(kIds, b.Payload());
  ASSERT_TRUE(m.TakeHard2Changed());
  m.Receive(kIds, b.Payload());
  EXPECT_FALSE(m.TakeHard2Changed());
  EXPECT_FALSE(m.InputsChanged());
  b.words[1] = 7;
  m.Receive(kIds, b.Payload());
  EXPECT_TRUE(m.StatusWordsChanged());
  EXPECT_FALSE(m.InputsChanged());
  EXPECT_TRUE(m.TakeHard2Changed());
}

TEST(Hard2Test, PanelFlagFollowsOutputByteOne) {
  TOrvoHard2Info m;
  Block b;
  b.outBytes[1] = 0x01;  // bit 4 clear
  m.Receive(kIds, b.Payload());
  EXPECT_EQ(m.Information().panelFlag, -1);
  b.outBytes[1] = 0x11;
  m.Receive(kIds, b.Payload());
  EXPECT_EQ(m.Information().panelFlag, 0);
}

TEST(Hard2Test, ShortOrOtherReportsChangeNothing) {
  TOrvoHard2Info m;
  Block b;
  b.in.fill(1000);
  std::vector<std::uint8_t> p = b.Payload();
  p.pop_back();
  m.Receive(kIds, p);
  m.Receive(base::FrameIds{24, 2, 2}, b.Payload());
  m.Receive(base::FrameIds{24, 1, 1}, b.Payload());
  EXPECT_FALSE(m.TakeHard2Changed());
  EXPECT_EQ(m.Information().inputs[0], 0);
}

}  // namespace
}  // namespace tarvel::model
