// The link diagnostics over the link manager and a controller peer on a real loopback socket:
// one generation per connection, link down on every way a connection ends, per-unit counts, the
// link-status record following each change; and the latency histogram's buckets.
#include "link/link_diagnostics.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "link/frame.h"
#include "loopback_peer.h"
#include "test_link.h"

namespace tarvel::link {
namespace {

using testing::LoopbackPeer;
using testing::WaitUntil;

TEST(LatencyHistogram, EachSampleLandsInTheBucketWhoseBoundsHoldIt) {
  struct Case {
    std::int64_t ns;
    std::size_t bucket;
  };
  const Case cases[] = {
      {-5, 0},
      {0, 0},
      {1023, 0},
      {1024, 1},
      {2047, 1},
      {2048, 2},
      {1'000'000, 10},                    // 1 ms: [2^19, 2^20) ns
      {(std::int64_t{1} << 32) - 1, 22},  // just below the last bucket
      {std::int64_t{1} << 32, 23},
      {std::numeric_limits<std::int64_t>::max(), 23},
  };
  TLatencyHistogram all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    TLatencyHistogram h;
    h.Add(c.ns);
    for (std::size_t k = 0; k < TLatencyHistogram::kBuckets; ++k) {
      EXPECT_EQ(h.Counts()[k], k == c.bucket ? 1u : 0u) << "bucket " << k;
    }
    const auto v = static_cast<std::uint64_t>(c.ns < 0 ? 0 : c.ns);
    EXPECT_LT(v, TLatencyHistogram::UpperBoundNs(c.bucket));
    if (c.bucket > 0) {
      EXPECT_GE(v, TLatencyHistogram::UpperBoundNs(c.bucket - 1));
    }
    all.Add(c.ns);
  }
  EXPECT_EQ(all.Count(), std::size(cases));
  EXPECT_EQ(all.MaxNs(), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(TLatencyHistogram::UpperBoundNs(0), 1024u);
  EXPECT_EQ(TLatencyHistogram::UpperBoundNs(TLatencyHistogram::kBuckets - 1),
            std::numeric_limits<std::uint64_t>::max());
}

class LinkDiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&link, &TOrvoComAna::OnDisconnected, [this] { ++disconnections; });
    link.IPAddr = "127.0.0.1";
    link.Port = std::to_string(peer.port());
  }
  void Connect() {
    link.Connect();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(WaitUntil([&] { return diagnostics.LinkUp(); }));
  }
  shm::LinkStatusSnapshot Record() {
    auto reader = shm::TLinkStatusReader::Open(shm::SuffixFromEnvironment());
    EXPECT_TRUE(reader.ok()) << reader.status().message();
    if (!reader.ok()) return {};
    auto s = (*reader)->Read();
    EXPECT_TRUE(s.ok()) << s.status().message();
    return s.ok() ? *s : shm::LinkStatusSnapshot{};
  }

  LoopbackPeer peer;
  test::TTestLink link;
  shm::TLinkStatusRecord record;
  TLinkDiagnostics diagnostics{link, record};
  int disconnections = 0;
};

TEST_F(LinkDiagnosticsTest, EveryConnectionIsAGenerationAndEveryEndTakesTheLinkDown) {
  ASSERT_TRUE(record.IsOpen()) << record.OpenStatus().message();
  EXPECT_FALSE(Record().linkUp);
  EXPECT_EQ(Record().generation, 0u);

  Connect();
  EXPECT_EQ(diagnostics.Generation(), 1u);
  shm::LinkStatusSnapshot r = Record();
  EXPECT_TRUE(r.linkUp);
  EXPECT_EQ(r.generation, 1u);
  EXPECT_GT(r.connectedNs, 0u);

  // Three frames of unit 30 (no model reads it) and one of an id no unit has, one at a time as
  // the controller sends them: each is the first of its socket read, so each is timed.
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < 3; ++i)
    frames.push_back(BuildFrame({30, 1, 2}, std::vector<std::uint8_t>(4, 0)));
  frames.push_back(BuildFrame({40, 1, 2}, {}));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(peer.write(frames[i]));
    ASSERT_TRUE(
        WaitUntil([&] { return link.FramesReceived() == static_cast<std::int64_t>(i) + 1; }));
  }
  auto s = diagnostics.Snapshot();
  EXPECT_EQ(s.units[30].frames, 3u);
  EXPECT_GT(s.units[30].lastNs, 0);
  EXPECT_EQ(s.units[3].frames, 0u);
  EXPECT_EQ(s.units[3].lastNs, 0);
  EXPECT_EQ(s.otherUnitFrames, 1u);
  EXPECT_EQ(s.dispatch.Count(), 4u);
  EXPECT_EQ(s.publish.Count(), 4u);
  r = Record();
  EXPECT_EQ(r.units[30].frames, 3u);
  EXPECT_EQ(r.units[30].lastNs, static_cast<std::uint64_t>(s.units[30].lastNs));
  EXPECT_EQ(r.frames, 4u);
  EXPECT_EQ(r.lastFrameNs, static_cast<std::uint64_t>(s.lastFrameNs));

  // A burst in one write: frames 5..84 arrive in one read (or a few). Its first frame and every
  // kTimingStride-th are timed, not each one; every frame is still counted and dated.
  std::vector<std::uint8_t> burst;
  for (int i = 0; i < 80; ++i) {
    const auto f = BuildFrame({30, 1, 2}, std::vector<std::uint8_t>(4, 0));
    burst.insert(burst.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(peer.write(burst));
  ASSERT_TRUE(WaitUntil([&] { return link.FramesReceived() == 84; }));
  const auto b = diagnostics.Snapshot();
  EXPECT_EQ(b.units[30].frames, 83u);
  EXPECT_GE(b.units[30].lastNs, s.units[30].lastNs);
  const std::uint64_t timed = b.dispatch.Count() - s.dispatch.Count();
  EXPECT_GE(timed, 80u / TOrvoComAna::kTimingStride);
  EXPECT_LT(timed, 80u);
  EXPECT_EQ(b.publish.Count(), b.dispatch.Count());
  EXPECT_EQ(Record().frames, 84u);
  // The peer closes.
  peer.close();
  ASSERT_TRUE(WaitUntil([&] { return !diagnostics.LinkUp(); }));
  EXPECT_EQ(disconnections, 1);
  EXPECT_FALSE(Record().linkUp);
  EXPECT_EQ(Record().generation, 1u);
  EXPECT_EQ(Record().units[30].frames, 83u);  // kept, for the reader to age

  // Connecting again; then connecting while connected ends that connection first.
  Connect();
  EXPECT_EQ(diagnostics.Generation(), 2u);
  Connect();
  EXPECT_EQ(diagnostics.Generation(), 3u);
  EXPECT_EQ(disconnections, 2);

  // Disconnecting ends it once; a second Disconnect has nothing to end.
  link.Disconnect();
  EXPECT_FALSE(diagnostics.LinkUp());
  link.Disconnect();
  EXPECT_EQ(disconnections, 3);
  r = Record();
  EXPECT_FALSE(r.linkUp);
  EXPECT_EQ(r.generation, 3u);

  // A connection that never came up is no generation and no disconnection.
  peer.stopListening();
  link.Connect();
  ASSERT_TRUE(WaitUntil([&] { return link.Socket() == -1; }));
  EXPECT_EQ(diagnostics.Generation(), 3u);
  EXPECT_EQ(disconnections, 3);
  EXPECT_EQ(diagnostics.RecordWriteFailures(), 0u);
}

}  // namespace
}  // namespace tarvel::link
