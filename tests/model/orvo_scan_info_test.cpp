/*
 * Exercises how the scan model composes its controller condition words from a TScanRequest, when
 * it refuses a start, and how it takes status reports; the scan3 image and parameter reports are
 * checked as well. A start validates the request, raises waits to their minimums, loads any bitmap
 * or vector pattern through a TPatternReader and, on success, advances the sequence number written
 * into the condition. A refusal sets an error code and value, state 2, and keeps the previous
 * sequence. Reports fed through the Feed and Report helpers change the model only when whole and
 * of the expected item and mode.
 */
#include "model/orvo_scan_info.h"

#include <gtest/gtest.h>

#include <map>

#include "base/byte_writer.h"
#include "model/orvo_scan3_info.h"
#include "model_test_support.h"

namespace tarvel::model {
namespace {

using base::ByteWriter;
using S = ScanInformation;
using test::Feed;
using test::Report;

// A request every validated type accepts.
TScanRequest Good() {
  TScanRequest r;
  r.startX = 95;
  r.startY = 1095;
  r.sizeX = 100;
  r.sizeY = 10;
  // currentCount 2 and frame 5 give the add scan's frame count 5 − 2 = 3.
  r.currentCount = 2;
  r.frame = 5;
  // incX 3 and incY 4 reach the condition negated, as the 16-bit words of −3 and −4.
  r.incX = 3;
  r.incY = 4;
  r.add = 16;
  // bWait 8 and sWait 2 sit above the minimums 4 and 1 that the raster types apply.
  r.bWait = 8;
  r.sWait = 2;
  r.dWait = 100;
  r.fWait = 3;
  r.dummy = 5;
  r.blankCtrl = 1;
  r.thinOutX = 2;
  r.thinOutY = 3;
  r.beamTime = 77;
  r.dotBlankCtrl = 1;
  return r;
}

// A reader over blocks a test holds, standing in for the shared-memory copy.
struct Blocks {
  std::map<std::string, std::vector<std::uint8_t>> blocks;
  // Every size the reader is asked for is recorded here, so a test can tell whether a start opened
  // any block at all.
  std::vector<std::size_t> asked;
  TPatternReader Reader() {
    return [this](const std::string& name,
                  std::size_t size) -> base::Result<std::vector<std::uint8_t>> {
      // The size is logged before the lookup, so a failed lookup still counts as a request.
      asked.push_back(size);
      auto it = blocks.find(name);
      if (it == blocks.end()) return base::Status::NotFound(name);
      // A block shorter than the asked size is OutOfRange; a longer one yields only its first size
      // bytes.
      if (it->second.size() < size) return base::Status::OutOfRange(name);
      return std::vector<std::uint8_t>(it->second.begin(), it->second.begin() + size);
    };
  }
};

TEST(TOrvoScanInfoTest, RasterWordsOfTheAddScan) {
  TOrvoScanInfo scan;
  ASSERT_TRUE(scan.StartAddScan(Good()));
  const S c = scan.Condition();
  EXPECT_EQ(c.words[S::kState], 1);
  EXPECT_EQ(c.words[S::kType], kScanAdd);
  EXPECT_EQ(c.words[S::kSequence], 1);
  EXPECT_EQ(c.words[S::kXStart], 4000);
  EXPECT_EQ(c.words[S::kYStart], 3000);
  EXPECT_EQ(c.words[S::kXPoints], 100);
  EXPECT_EQ(c.words[S::kYLines], 10);
  EXPECT_EQ(c.words[S::kXStep], static_cast<std::uint16_t>(-3));
  EXPECT_EQ(c.words[S::kYStep], static_cast<std::uint16_t>(-4));
  EXPECT_EQ(c.words[S::kHSync], 10);
  // Here 110 is the 100 points plus the 10 sync words; the add scan does not count the dummy 5
  // into the points.
  EXPECT_EQ(c.words[S::kLinePeriod], 110);
  EXPECT_EQ(c.words[S::kAdd], 16);
  EXPECT_EQ(c.words[S::kDummy], 5);
  EXPECT_EQ(c.words[S::kFrameLow], 3);  // frame - currentCount
  EXPECT_EQ(c.words[S::kFrameHigh], 0);
  EXPECT_EQ(c.words[S::kContinuous], 0);
  EXPECT_EQ(c.words[S::kBlankCtrl], 1);
  // The monitor words start from the request's current count 2.
  EXPECT_EQ(scan.MonitorWords(), (ScanMonitorWords{2, -1, 0}));
  EXPECT_TRUE(scan.TakeMonitorChanged());
}

TEST(TOrvoScanInfoTest, FastScanSyncAndDummyAndWaitMinimums) {
  TOrvoScanInfo scan;
  TScanRequest r = Good();
  r.syncH = 3;
  r.dummy = 7;
  r.bWait = 2;
  r.sWait = 0;
  r.frame = 0;
  ASSERT_TRUE(scan.StartFastScan(r));
  const S c = scan.Condition();
  // A sync of 3 is raised to 10, and the dummy 7 is added to the 100 points, giving 107 points and
  // a 117 line period.
  EXPECT_EQ(c.words[S::kHSync], 10);
  EXPECT_EQ(c.words[S::kXPoints], 107);
  EXPECT_EQ(c.words[S::kLinePeriod], 117);
  // bWait 2 and sWait 0 are raised to the minimums 4 and 1.
  EXPECT_EQ(c.words[S::kBWait], 4);
  EXPECT_EQ(c.words[S::kSWait], 1);
  EXPECT_EQ(c.words[S::kFrameLow], 1);  // frame 0: continuous
  EXPECT_EQ(c.words[S::kContinuous], 1);
  r.syncH = 25;
  ASSERT_TRUE(scan.StartFastScan(r));
  // 25 is above the minimum and kept as given; the second successful start advances the sequence
  // to 2.
  EXPECT_EQ(scan.Condition().words[S::kHSync], 25);
  EXPECT_EQ(scan.Condition().words[S::kSequence], 2);
}

// Every raster type takes the wait minimums: a wait of 0 would reach the controller as a
// condition the add scan's own checks call invalid.
TEST(TOrvoScanInfoTest, RasterTypesTakeTheWaitMinimums) {
  TScanRequest r = Good();
  r.bWait = 0;
  r.sWait = 0;
  r.dWait = 0;
  r.fWait = 0;
  struct Case {
    const char* name;
    bool (TOrvoScanInfo::*start)(const TScanRequest&);
  } cases[] = {
      {"fast", &TOrvoScanInfo::StartFastScan},
      {"fast processing", &TOrvoScanInfo::StartFastProcScan},
      {"slow processing", &TOrvoScanInfo::StartSlowProcScan},
      {"blankless", &TOrvoScanInfo::StartBlanklessScan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOrvoScanInfo scan;
    // Each start type is called through a member pointer on a fresh model, so no sequence or error
    // carries over between cases.
    ASSERT_TRUE((scan.*c.start)(r));
    const S cond = scan.Condition();
    EXPECT_EQ(cond.words[S::kBWait], 4);
    EXPECT_EQ(cond.words[S::kSWait], 1);
    EXPECT_EQ(cond.words[S::kDWait], 1);
    EXPECT_EQ(cond.words[S::kFWait], 1);
  }
}

TEST(TOrvoScanInfoTest, SpotScanFrameCountIs64BitAndSaturates) {
  struct Case {
    std::int32_t time;
    std::uint16_t low, high, continuous;
  } cases[] = {
      {170, 2000, 0, 0},
      {0, 1, 0, 1},
      {-5, 1, 0, 1},
      // 3000000 x 1000 overflows 32 bits; the count itself fits.
      {3000000, static_cast<std::uint16_t>(35294117 & 0xFFFF),
       static_cast<std::uint16_t>(35294117 >> 16), 0},
      // A count beyond 32 bits saturates.
      {0x7FFFFFFF, 0xFFFF, 0xFFFF, 0},
  };
  // Each case starts a spot scan from a default request with only the time set; a time of 0 or
  // below gives a continuous scan with count 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    TOrvoScanInfo scan;
    TScanRequest r;
    r.time = c.time;
    ASSERT_TRUE(scan.StartSpotScan(r));
    const S s = scan.Condition();
    EXPECT_EQ(s.words[S::kFrameLow], c.low);
    EXPECT_EQ(s.words[S::kFrameHigh], c.high);
    EXPECT_EQ(s.words[S::kContinuous], c.continuous);
    // The wait, line period and add words are the same whatever the time.
    EXPECT_EQ(s.words[S::kDWait], 9832);
    EXPECT_EQ(s.words[S::kLinePeriod], 11);
    EXPECT_EQ(s.words[S::kAdd], 16);
  }
}

TEST(TOrvoScanInfoTest, LargeFrameSpanFillsBothWords) {
  TOrvoScanInfo scan;
  TScanRequest r = Good();
  r.currentCount = -2147483647 - 1;
  // 2147483647 − (−2147483648) = 4294967295, which fills both words with 0xFFFF and is not taken
  // as continuous.
  r.frame = 2147483647;  // the difference needs 32 unsigned bits
  ASSERT_TRUE(scan.StartFastProcScan(r));
  EXPECT_EQ(scan.Condition().words[S::kFrameLow], 0xFFFF);
  EXPECT_EQ(scan.Condition().words[S::kFrameHigh], 0xFFFF);
  EXPECT_EQ(scan.Condition().words[S::kContinuous], 0);
}

TEST(TOrvoScanInfoTest, AddScanValidationNamesTheLastFailingCheck) {
  struct Case {
    const char* what;
    void (*change)(TScanRequest&);
    std::int32_t code, value;
  } cases[] = {
      {"add", [](TScanRequest& r) { r.add = 5000; }, 8, 5000},
      {"negative add", [](TScanRequest& r) { r.add = -1; }, 8, -1},
      {"bWait", [](TScanRequest& r) { r.bWait = 3; }, 9, 3},
      {"bWait 15 bits", [](TScanRequest& r) { r.bWait = 0x4001; }, 9, 0x4001},
      {"sWait", [](TScanRequest& r) { r.sWait = 0; }, 10, 0},
      {"dWait", [](TScanRequest& r) { r.dWait = 16385; }, 11, 16385},
      {"fWait", [](TScanRequest& r) { r.fWait = 0x7FFF; }, 12, 0x7FFF},
      {"dummy", [](TScanRequest& r) { r.dummy = 257; }, 13, 257},
      {"add and dummy",
       [](TScanRequest& r) {
         // Both add and dummy fail here; the expected code 13 and value −1 are the dummy's, so the
         // later check wins.
         r.add = 5000;
         r.dummy = -1;
       },
       13, -1},
      {"switch", [](TScanRequest& r) { r.lineSync = 2; }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOrvoScanInfo scan;
    // A successful start comes first, so the refused one can be seen to give back sequence 1 and
    // not leave 2.
    ASSERT_TRUE(scan.StartAddScan(Good()));
    TScanRequest r = Good();
    c.change(r);
    EXPECT_FALSE(scan.StartAddScan(r));
    EXPECT_TRUE(scan.ParamError());
    // The switch case, lineSync 2, is refused with code and value both 0.
    EXPECT_EQ(scan.ErrorCode(), c.code);
    EXPECT_EQ(scan.ErrorValue(), c.value);
    EXPECT_EQ(scan.Condition().words[S::kState], 2);
    // The refused request gives its number back, and nothing looks as if it runs.
    EXPECT_EQ(scan.Sequence(), 1);
    EXPECT_EQ(scan.Condition().words[S::kSequence], 1);
    EXPECT_EQ(scan.ScanStatus(), 0);
    EXPECT_EQ(scan.MonitorWords().running, 0);
  }
}

TEST(TOrvoScanInfoTest, ThinOutTypesNeedPositiveFactors) {
  Blocks blocks;
  blocks.blocks["bmp"] = std::vector<std::uint8_t>(160, 0xAA);
  struct Case {
    std::int32_t x, y, code, value;
  } cases[] = {{0, 3, 27, 0}, {2, -1, 28, -1}, {-4, 0, 28, 0}};
  // With x −4 and y 0 both bad, the expected code is 28 with value 0, the y check's, again the
  // last failing one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TOrvoScanInfo scan;
    TScanRequest r = Good();
    r.thinOutX = c.x;
    r.thinOutY = c.y;
    EXPECT_FALSE(scan.StartPadoBitMapScanType(14, r, "bmp", blocks.Reader()));
    EXPECT_EQ(scan.ErrorCode(), c.code);
    EXPECT_EQ(scan.ErrorValue(), c.value);
    // No start succeeded on this model, so the sequence stays at 0.
    EXPECT_EQ(scan.Sequence(), 0);
  }
  TOrvoScanInfo scan;
  // Type 16 passes with Good's factors 2 and 3 and records the block name as dataName.
  ASSERT_TRUE(scan.StartPadoBitMapScanType(16, Good(), "bmp", blocks.Reader()));
  const S s = scan.Condition();
  EXPECT_EQ(s.words[S::kType], 16);
  EXPECT_EQ(s.words[S::kThinOutMark], 1);
  EXPECT_EQ(s.words[S::kThinOutX], 2);
  EXPECT_EQ(s.words[S::kThinOutY], 3);
  EXPECT_EQ(s.words[S::kBeamTime], 77);
  EXPECT_EQ(s.words[S::kDotBlankCtrl], 1);
  EXPECT_EQ(s.dataName, "bmp");
  EXPECT_FALSE(scan.StartPadoBitMapScan2Type(12, Good()));  // not a thin-out type
}

TEST(TOrvoScanInfoTest, BitmapBlockSizeAndRefusals) {
  Blocks blocks;
  blocks.blocks["big"] = std::vector<std::uint8_t>(160, 1);
  blocks.blocks["small"] = std::vector<std::uint8_t>(159, 1);
  TOrvoScanInfo scan;
  // 100 x 10 bits: four 32-bit words a row.
  EXPECT_TRUE(scan.SetBitMapData(100, 10, "big", blocks.Reader()));
  // 100 bits round up to 128 bits, 16 bytes a row, and 10 rows make the 160 bytes asked of the
  // block.
  EXPECT_EQ(blocks.asked.back(), 160u);
  EXPECT_EQ(scan.PatternBytes(), 160u);
  EXPECT_FALSE(scan.BitmapDataError());

  // The 159-byte block is one byte short, so the reader answers OutOfRange and the call fails.
  EXPECT_FALSE(scan.SetBitMapData(100, 10, "small", blocks.Reader()));
  EXPECT_TRUE(scan.BitmapDataError());
  EXPECT_EQ(scan.PatternBytes(), 160u);  // the held data stays

  const std::size_t asked = blocks.asked.size();
  // Zero or negative sizes, and sizes as large as 65535 or 0x7FFFFFFF, are refused by the size
  // check alone.
  for (auto [x, y] : {std::pair{0, 10}, {10, -1}, {65535, 65535}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
    SCOPED_TRACE(x);
    EXPECT_FALSE(scan.SetBitMapData(x, y, "big", blocks.Reader()));
    EXPECT_TRUE(scan.BitmapDataError());
  }
  EXPECT_EQ(blocks.asked.size(), asked);  // refused before any block is opened

  // The two special names are accepted without any block being read; kNoBitmapArea also sets
  // NoBitmapArea.
  EXPECT_TRUE(scan.SetBitMapData(100, 10, TOrvoScanInfo::kBitmapAlreadySent, blocks.Reader()));
  EXPECT_FALSE(scan.BitmapDataError());
  EXPECT_TRUE(scan.SetBitMapData(100, 10, TOrvoScanInfo::kNoBitmapArea, blocks.Reader()));
  EXPECT_TRUE(scan.NoBitmapArea());
  EXPECT_EQ(blocks.asked.size(), asked);
}

TEST(TOrvoScanInfoTest, BitmapStartWithAMissingBlockIsRefused) {
  Blocks blocks;
  TOrvoScanInfo scan;
  EXPECT_FALSE(scan.StartBitMapScan(Good(), "missing", blocks.Reader()));
  EXPECT_TRUE(scan.BitmapDataError());
  // A failed block read leaves state 2 and sequence 0, as a failed validation does.
  EXPECT_EQ(scan.Condition().words[S::kState], 2);
  EXPECT_EQ(scan.Sequence(), 0);
  blocks.blocks["missing"] = std::vector<std::uint8_t>(160, 2);
  EXPECT_TRUE(scan.StartBitMapScan(Good(), "missing", blocks.Reader()));
  EXPECT_EQ(scan.Condition().words[S::kType], kScanBitmap);
  EXPECT_EQ(scan.Condition().words[S::kDummy], 0);  // the bitmap scan takes no dummy read
}

TEST(TOrvoScanInfoTest, VectorBlockCount) {
  Blocks blocks;
  blocks.blocks["vec"] = std::vector<std::uint8_t>(8192, 3);
  struct Case {
    std::int32_t size;
    std::uint16_t blocks;
  } cases[] = {{4, 1}, {2048, 1}, {2052, 2}, {8192, 4}, {8191, 4}};
  // The counts match 2048-byte blocks rounded up: 4 and 2048 bytes take one block, 2052 takes two,
  // 8191 and 8192 take four.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TOrvoScanInfo scan;
    TScanRequest r = Good();
    r.size = c.size;
    // dWait 0 is raised to 1 here too.
    r.dWait = 0;
    ASSERT_TRUE(scan.StartVectorScan(r, "vec", blocks.Reader()));
    EXPECT_EQ(scan.Condition().words[S::kBlockCount], c.blocks);
    EXPECT_EQ(scan.Condition().words[S::kDWait], 1);
    EXPECT_EQ(scan.PatternBytes(), static_cast<std::uint64_t>(c.size));
  }
  TOrvoScanInfo scan;
  TScanRequest r = Good();
  r.size = 0;
  // A size of 0 is refused and flagged as a vector data error.
  EXPECT_FALSE(scan.StartVectorScan(r, "vec", blocks.Reader()));
  EXPECT_TRUE(scan.VectorDataError());
}

TEST(TOrvoScanInfoTest, StopAndAbortKeepTheSequence) {
  TOrvoScanInfo scan;
  ASSERT_TRUE(scan.StartDummyScan());
  scan.StopScan();
  EXPECT_EQ(scan.Condition().words[S::kState], 2);
  EXPECT_EQ(scan.Condition().words[S::kType], 0);
  EXPECT_EQ(scan.Condition().words[S::kSequence], 1);
  scan.AbortScan();
  EXPECT_EQ(scan.Condition().words[S::kState], 3);
}

// Builds a 160-byte scan report: 66 big-endian words (the first, an 8, the sequence, then fill
// values equal to their index), five 32-bit integers and a double.
std::vector<std::uint8_t> ScanReport(std::uint16_t first, std::uint16_t sequence,
                                     std::int32_t status, std::int32_t position, double real) {
  ByteWriter w;
  w.u16be(first).u16be(8).u16be(sequence);
  for (int i = 3; i < 66; ++i) w.u16be(static_cast<std::uint16_t>(i));
  w.i32be(40).i32be(status).i32be(7).i32be(position).i32be(9).f64be(real);
  return w.take();
}

TEST(TOrvoScanInfoTest, ReportOfTheComposedSequenceSetsStatusAndPosition) {
  TOrvoScanInfo scan;
  TScanRequest r = Good();
  r.currentCount = 10;
  ASSERT_TRUE(scan.StartAddScan(r));  // sequence 1
  (void)scan.TakeMonitorChanged();

  // The report's first word and sequence are both 1, matching the started request's sequence 1.
  Feed(scan, Report(8, 2), ScanReport(1, 1, 2, 5, 12.5));
  EXPECT_EQ(scan.ScanStatus(), 2);
  EXPECT_EQ(scan.LastStatus(), 2);
  // 15 is the reported position 5 plus the request's currentCount 10.
  EXPECT_EQ(scan.CurrentPosition(), 15);
  EXPECT_EQ(scan.ControllerCount(), 40);
  EXPECT_EQ(scan.ControllerWord3(), 7);
  EXPECT_EQ(scan.ControllerWord5(), 9);
  EXPECT_TRUE(scan.TakeStatusChanged());
  EXPECT_TRUE(scan.TakeRealChanged());
  EXPECT_EQ(scan.Rotation(), 12.5);
  // words[5] holds the fill value 5.
  EXPECT_EQ(scan.Report().words[5], 5);
  EXPECT_TRUE(scan.TakeMonitorChanged());
  EXPECT_EQ(scan.MonitorWords(), (ScanMonitorWords{15, 0, 1}));

  // Another request's report updates the last status only.
  Feed(scan, Report(8, 2), ScanReport(4, 4, 3, 99, 12.5));
  EXPECT_EQ(scan.ScanStatus(), 2);
  EXPECT_EQ(scan.LastStatus(), 3);
  EXPECT_EQ(scan.CurrentPosition(), 15);
  EXPECT_TRUE(scan.TakeStatusChanged());
  // The rotation is again 12.5, and no real change is flagged.
  EXPECT_FALSE(scan.TakeRealChanged());
}

TEST(TOrvoScanInfoTest, TruncatedOrSettingReportsChangeNothing) {
  TOrvoScanInfo scan;
  ASSERT_TRUE(scan.StartDummyScan());
  const std::vector<std::uint8_t> whole = ScanReport(1, 1, 2, 5, 1.0);
  // The cuts fall at the start, after one byte, inside the last word, at the end of the words and
  // one byte short; none of them is taken.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{1}, std::size_t{131}, std::size_t{132}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    Feed(scan, Report(8, 2), std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
    EXPECT_EQ(scan.ScanStatus(), 1);
    EXPECT_EQ(scan.Report(), ScanInformation{});
  }
  // A setting-mode frame and an item-3 frame are both ignored even when whole.
  Feed(scan, {8, 2, base::kModeSet}, whole);
  Feed(scan, Report(8, 3), whole);
  EXPECT_EQ(scan.Report(), ScanInformation{});
}

// Image payload: width and height as big-endian 32-bit values, then `bytes` pixel bytes numbered
// 0, 1, 2 and so on.
std::vector<std::uint8_t> Image(std::int32_t w, std::int32_t h, std::size_t bytes) {
  ByteWriter out;
  out.i32be(w).i32be(h);
  for (std::size_t i = 0; i < bytes; ++i) out.u8(static_cast<std::uint8_t>(i));
  return out.take();
}

TEST(TOrvoScan3InfoTest, ImagesNeedPositiveSizesThatFitThePayload) {
  struct Case {
    std::int32_t w, h;
    std::size_t bytes;
    bool taken;
  } cases[] = {
      {4, 3, 12, true},
      {4, 3, 20, true},  // trailing bytes are not pixels
      {4, 3, 11, false},
      {0, 3, 12, false},
      {-4, -3, 12, false},
      {0x7FFFFFFF, 0x7FFFFFFF, 16, false},  // the product overflows 32 bits
      {65536, 65536, 16, false},
      {5000, 5000, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    TOrvoScan3Info model;
    Feed(model, Report(19, 3), Image(c.w, c.h, c.bytes));
    // Only a taken image flags a change, and Pixels then holds exactly w × h = 12 bytes whatever
    // the payload's length.
    EXPECT_EQ(model.TakeImageChanged(), c.taken);
    EXPECT_EQ(model.Pixels().size(), c.taken ? 12u : 0u);
    EXPECT_EQ(model.ImageWidth(), c.taken ? c.w : 0);
  }
  // 100 maps to 200, and 200 is capped at 255.
  EXPECT_EQ(TOrvoScan3Info::GreyLevel(100), 200);
  EXPECT_EQ(TOrvoScan3Info::GreyLevel(200), 255);
}

TEST(TOrvoScan3InfoTest, ParameterReportIsTakenWhole) {
  // The layout written is three ints, 16 filler bytes, five words, fifteen ints, two words and an
  // int, four words and two doubles.
  ByteWriter w;
  w.i32be(1).i32be(2).i32be(3);
  for (int i = 0; i < 16; ++i) w.u8(0xEE);
  for (int i = 0; i < 5; ++i) w.u16be(static_cast<std::uint16_t>(10 + i));
  for (int i = 0; i < 15; ++i) w.i32be(100 + i);
  w.u16be(20).u16be(21).i32be(30);
  for (int i = 0; i < 4; ++i) w.u16be(static_cast<std::uint16_t>(40 + i));
  w.f64be(1.5).f64be(-2.5);
  std::vector<std::uint8_t> bytes = w.take();
  TOrvoScan3Info model;
  // One byte short of the layout leaves Parameters at its default.
  Feed(model, Report(19, 4), std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_EQ(model.Parameters(), Scan3Parameters{});
  Feed(model, Report(19, 4), bytes);
  const Scan3Parameters p = model.Parameters();
  EXPECT_EQ(p.head[2], 3);
  EXPECT_EQ(p.words1[4], 14);
  // The fifteen ints split as seven in ints1, ending at 106, and the rest in ints2, starting at
  // 107.
  EXPECT_EQ(p.ints1[6], 106);
  EXPECT_EQ(p.ints2[0], 107);
  EXPECT_EQ(p.words2[1], 21);
  EXPECT_EQ(p.int3, 30);
  EXPECT_EQ(p.words3[3], 43);
  EXPECT_EQ(p.reals[1], -2.5);
}

}  // namespace
}  // namespace tarvel::model
