// Scan starts through the real link, with pattern blocks that a second process created.
#include "link/scan_starts.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "command_test_support.h"
#include "scan_link.h"

namespace tarvel::link::test {
namespace {

using model::TScanRequest;

// Creates (or removes) a block in another process, as a client does.
bool PatternBlock(const QStringList& args) {
  // Runs the helper program named by TARVEL_PATTERN_BLOCK with the given arguments; it counts as
  // success only if the program ends within ten seconds, exits normally and returns 0, so a
  // timeout or a crash reads as a refused block.
  QProcess p;
  p.start(QStringLiteral(TARVEL_PATTERN_BLOCK), args);
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Each test talks to a real TScanLink over a loopback peer and collects every OnDataChanged id in
// `notified`; the process id in the block name keeps blocks of separate test processes apart.
class ScanStartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block = "tarvel-scan-test-" + std::to_string(::getpid());
    QObject::connect(&link, &TOrvoComAna::OnDataChanged,
                     [this](int id) { notified.push_back(id); });
    link.IPAddr = "127.0.0.1";
    link.Port = std::to_string(peer.port());
    link.Connect();
    ASSERT_TRUE(peer.accept());
    // SetUp fails here if the link never reports connected and open, so no test sends commands
    // over a link that is not up.
    ASSERT_TRUE(testing::WaitUntil([&] { return link.IsConnected() != 0 && !link.Closed(); }));
  }
  // The result is ignored because TearDown also runs for tests that never created the block or
  // stopped before creating it.
  void TearDown() override { (void)PatternBlock({"--unlink", QString::fromStdString(block)}); }

  bool MakeBlock(std::size_t size) {
    return PatternBlock({QString::fromStdString(block), QString::number(size)});
  }

  // What the peer received for `cmd`, up to a sentinel frame.
  Bytes SentBy(const std::function<base::Status()>& cmd, base::Status* result) {
    *result = cmd();
    // The quit command is expected to send the sentinel frame F(1, 100, 1); reading until the
    // stream ends with it gives exactly what `cmd` sent, even when that is nothing, with no wait
    // for a timeout.
    EXPECT_TRUE(link.CmdSysQuit().ok());
    const Bytes sentinel = F(1, 100, 1);
    Bytes got;
    const bool closed = testing::WaitUntil([&] {
      const Bytes more = peer.readAvailable();
      got.insert(got.end(), more.begin(), more.end());
      return got.size() >= sentinel.size() &&
             std::equal(sentinel.begin(), sentinel.end(), got.end() - sentinel.size());
    });
    EXPECT_TRUE(closed);
    // The sentinel is cut off only when it arrived; otherwise the raw bytes come back and the
    // EXPECT above has already failed.
    if (closed) got.resize(got.size() - sentinel.size());
    return got;
  }

  // Builds the expected condition frame (unit 8, item 2, mode 1) from the words and then the ints
  // that the scan model currently holds, so expectations follow what the model composed.
  Bytes ConditionFrame() const {
    P p;
    for (std::uint16_t w : link.partModels.Scan.Condition().words) p.w(w);
    for (std::int32_t v : link.partModels.Scan.Condition().ints) p.i(v);
    return F(8, 2, 1, p);
  }

  // A 100 x 10 scan; the block sizes in the bitmap tests are derived from these two dimensions.
  static TScanRequest Request() {
    TScanRequest r;
    r.sizeX = 100;
    r.sizeY = 10;
    r.bWait = 8;
    r.sWait = 1;
    r.dWait = 1;
    r.fWait = 1;
    return r;
  }

  testing::LoopbackPeer peer;
  TScanLink link;
  TModelScanState& state = link.partState;
  TScanStarts starts{link, link.partModels.Scan};
  std::vector<int> notified;
  std::string block;
};

Bytes PatternBytes(std::size_t n) {
  Bytes b(n);
  // The expected first n bytes of a block the helper created, for example i = 20 gives 261, kept
  // as 5; the frames are compared against it.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

TEST_F(ScanStartsTest, BitmapStartSendsTheClientsBlockThenTheCondition) {
  ASSERT_TRUE(MakeBlock(160));  // 100 x 10 bits in rows of four 32-bit words
  base::Status s;
  const Bytes sent = SentBy([&] { return starts.StartBitMapScan(Request(), block); }, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  P bulk;
  bulk.w(100).w(10);
  // The frame carries the width and height words and then 100 * 10 / 8 = 125 bytes, the first 125
  // of the block.
  const Bytes data = PatternBytes(100 * 10 / 8);
  bulk.b.insert(bulk.b.end(), data.begin(), data.end());
  EXPECT_EQ(sent, Cat({F(8, 4, 1, bulk), ConditionFrame()}));
  EXPECT_EQ(link.partModels.Scan.Condition().words[1], model::kScanBitmap);
  EXPECT_EQ(link.partModels.Scan.Condition().words[0], 1);
  EXPECT_TRUE(notified.empty());
}

TEST_F(ScanStartsTest, RefusedBlocksSendNothingAndRaise1140) {
  ASSERT_TRUE(MakeBlock(159));  // one byte short
  // A block one byte short, an empty name, a name with a slash, a 300-character name, "..", and a
  // block that does not exist; both bitmap commands must refuse each one.
  const std::string names[] = {block, "", "a/b", std::string(300, 'x'), "..", "no-such-block"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    notified.clear();
    base::Status s;
    EXPECT_TRUE(SentBy([&] { return starts.StartBitMapScan(Request(), name); }, &s).empty());
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(notified, std::vector<int>{1140});
    // The error flag stays set after the refusal, and the held-bitmap start at the end depends on
    // it.
    EXPECT_TRUE(link.partModels.Scan.BitmapDataError());
    notified.clear();
    EXPECT_TRUE(SentBy([&] { return starts.SetBitMapData(100, 10, name); }, &s).empty());
    EXPECT_EQ(notified, std::vector<int>{1140});
  }
  // The held-bitmap start refuses too while the last load failed.
  notified.clear();
  base::Status s;
  // The last load in the loop used "no-such-block" and failed, so the held-bitmap start must
  // refuse as well.
  EXPECT_TRUE(SentBy([&] { return starts.StartBitMapScan2(Request()); }, &s).empty());
  EXPECT_EQ(notified, std::vector<int>{1140});
}

TEST_F(ScanStartsTest, VectorDataSendsACountOfFourByteEntries) {
  ASSERT_TRUE(MakeBlock(4096));
  base::Status s;
  const Bytes sent = SentBy([&] { return starts.SetVectorData(1000, block); }, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  P bulk;
  // 1000 bytes hold 1000 / 4 = 250 entries; only the requested 1000 bytes of the 4096-byte block
  // follow the count.
  bulk.i(250);
  const Bytes data = PatternBytes(1000);
  bulk.b.insert(bulk.b.end(), data.begin(), data.end());
  EXPECT_EQ(sent, F(8, 6, 1, bulk));
}

// A refused add scan sends nothing: its condition carries state 2 and would stop the running
// scan. The caller is told, and 1140 is raised as for every refused start.
TEST_F(ScanStartsTest, RefusedAddScanSendsNothingAndRaises1140) {
  TScanRequest r = Request();
  r.add = 5000;
  base::Status s;
  const Bytes sent = SentBy([&] { return starts.StartAddScan(r); }, &s);
  // The model still composes a condition with word 0 set to 2, checked below, and the start must
  // withhold it.
  EXPECT_EQ(link.partModels.Scan.ErrorCode(), 8);
  EXPECT_EQ(link.partModels.Scan.Condition().words[0], 2);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(notified, std::vector<int>{1140});
  // An add scan that passes its checks goes out.
  notified.clear();
  const Bytes accepted = SentBy([&] { return starts.StartAddScan(Request()); }, &s);
  EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(accepted, ConditionFrame());
  EXPECT_TRUE(notified.empty());
}

TEST_F(ScanStartsTest, Hard3BeamModeWordSelectsTheBeamModeOutputs) {
  state.hardType = "HARD3";
  TScanRequest r = Request();
  // Each start is expected to be preceded by a unit 23, item 4 frame whose first int is 1 when the
  // beam mode word is 1 and 2 when it is 0.
  r.lineSync = 1;  // word 54
  const Bytes set = F(23, 4, 1, P().i(1).i(770).i(2));
  const Bytes reset = F(23, 4, 1, P().i(2).i(770).i(2));
  for (const auto& [word, before] : {std::pair{1, set}, std::pair{0, reset}}) {
    SCOPED_TRACE(word);
    state.beamModeWord = word;
    base::Status s;
    const Bytes sent = SentBy([&] { return starts.StartFastProcScan(r); }, &s);
    EXPECT_EQ(sent, Cat({before, ConditionFrame()}));
  }
  // A stop is no start: no pre-step.
  base::Status s;
  const Bytes sent = SentBy([&] { return starts.StopScan(); }, &s);
  // Even with HARD3 and line sync set, a stop sends only the condition frame.
  EXPECT_EQ(sent, ConditionFrame());
}

}  // namespace
}  // namespace tarvel::link::test
