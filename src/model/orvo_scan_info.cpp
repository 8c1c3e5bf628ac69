/*
 * Tracks the scan controller's condition report and composes scan requests into the condition
 * record. Each Start method follows one pattern. Prepare resets the condition, advances the
 * sequence and marks the monitor running. The method then writes its words through Word and the
 * Raster, Waits and FrameCount helpers, with Validate or Fail recording an error. Finish refuses
 * the request, stepping the sequence back, if an error was recorded. ReceiveAt takes the
 * controller's report whole and matches its words against the current sequence to decide whether
 * its status and position apply.
 */
#include "model/orvo_scan_info.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/byte_reader.h"

namespace tarvel::model {
namespace {
constexpr std::int32_t kModeReport = 2;
constexpr std::int32_t kItemCondition = 2;
constexpr std::int64_t kMinHSync = 10;
constexpr std::int64_t kSpotDivisor = 85;  // spot frames = time x 1000 / 85

// Clamps to the int32 range; e.g. 3000000000 gives 2147483647.
std::int32_t Saturate32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
bool ZeroOrOne(std::int32_t v) {
  return v == 0 || v == 1;
}
// The controller reads the waits as 15-bit values; above 0x4000 they are out of its range.
bool WaitTooLong(std::int32_t v) {
  // Only the low 15 bits count: 0x4001 is too long, while 0x8001 reads as 1 and is not.
  return (v & 0x7FFF) > 0x4000;
}
}  // namespace

// ---- reports

void TOrvoScanInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                              Clock::time_point /*readAt*/) {
  if (ids.mode != kModeReport || ids.item != kItemCondition) return;
  base::ByteReader r(payload);
  // The report is taken whole or not at all: its integers refer to its words.
  ScanInformation report = report_;
  // The report is built in a local copy, so any short read returns with report_ unchanged.
  for (std::uint16_t& w : report.words) {
    if (!r.readU16be(&w)) return;
  }
  // The integers go into report.ints only after the trailing real has been read too.
  std::int32_t v[ScanInformation::kInts] = {};
  for (std::int32_t& x : v) {
    if (!r.readI32be(&x)) return;
  }
  double real = 0;
  if (!r.readF64be(&real)) return;
  std::copy(std::begin(v), std::end(v), report.ints.begin());
  report_ = report;

  // v[0] is the controller count and v[1] the status; v[2] and v[4] are kept as controller words;
  // v[3] is an offset from the request's current count.
  controllerCount_ = v[0];
  const std::int32_t status = v[1];
  // Compared with the previous report's status, not with scanStatus_.
  if (status != lastStatus_) statusChanged_ = true;
  const std::uint16_t sequence = condition_.words[ScanInformation::kSequence];
  // A running report of an older request must not overwrite the state of the current one.
  if (status != 1 && report.words[ScanInformation::kSequence] == sequence) scanStatus_ = status;
  if (report.words[ScanInformation::kState] == sequence) {
    // E.g. offset 5 with current count 100 gives position 105, saturated to int32.
    currentPosition_ = Saturate32(static_cast<std::int64_t>(v[3]) + currentCount_);
  }
  controllerWord3_ = v[2];
  controllerWord5_ = v[4];
  lastStatus_ = status;
  // NaN never equals itself; it is a change only when the stored value was a number.
  if (!(real == reportReal_) && !(std::isnan(real) && std::isnan(reportReal_))) {
    realChanged_ = true;
  }
  reportReal_ = real;
  monitor_.scanState = currentPosition_;
  monitor_.running = scanStatus_ == 1 ? -1 : 0;
  monitor_.scanState2 = report.words[2];
  // Raised on every accepted report, even when the monitor fields kept their values.
  monitorChanged_ = true;
}

// ---- composition

void TOrvoScanInfo::Prepare(std::uint16_t type, const TScanRequest& r) {
  // The request is recorded and the monitor marked running before any word is composed, which
  // Refuse undoes if the request is not sent.
  lastRequest_ = r;
  scanStatus_ = 1;
  previousCount_ = currentCount_;
  currentCount_ = r.currentCount;
  currentPosition_ = r.currentCount;
  monitor_.scanState = r.currentCount;
  monitor_.running = -1;
  monitorChanged_ = true;
  paramError_ = false;
  errorCode_ = 0;
  errorValue_ = 0;
  // Only the pattern data name survives the reset; every other field returns to ScanInformation's
  // defaults.
  const std::string name = condition_.dataName;
  condition_ = ScanInformation{};
  condition_.dataName = name;
  // Refuse decrements this again, so a refused request does not use up a sequence number.
  ++sequence_;
  condition_.words[ScanInformation::kState] = 1;
  condition_.words[ScanInformation::kType] = type;
  condition_.words[ScanInformation::kSequence] = sequence_;
}

// Only records; Finish refuses later, and the last Fail decides the code and value.
void TOrvoScanInfo::Fail(std::int32_t code, std::int32_t value) {
  paramError_ = true;
  errorCode_ = code;
  errorValue_ = value;
}

void TOrvoScanInfo::Refuse() {
  condition_.words[ScanInformation::kState] = 2;
  --sequence_;
  condition_.words[ScanInformation::kSequence] = sequence_;
  // Nothing is sent for a refused request, so nothing may look as if it runs.
  scanStatus_ = 0;
  monitor_.running = 0;
  monitorChanged_ = true;
}

bool TOrvoScanInfo::Finish() {
  // Any error recorded since Prepare, by Fail or by setting paramError_ directly, refuses the
  // request.
  if (paramError_) {
    Refuse();
    return false;
  }
  return true;
}

void TOrvoScanInfo::FrameCount(std::int64_t count) {
  // The count is capped at 0xFFFFFFFF and split into two 16-bit words; e.g. 70000 gives low 4464
  // and high 1. Zero or negative means continuous: one frame with the continuous word set.
  if (count > 0) {
    const std::uint64_t c =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), 0xFFFFFFFFull);
    Word(ScanInformation::kFrameLow, static_cast<std::int64_t>(c & 0xFFFF));
    Word(ScanInformation::kFrameHigh, static_cast<std::int64_t>(c >> 16));
    Word(ScanInformation::kContinuous, 0);
  } else {
    Word(ScanInformation::kFrameLow, 1);
    Word(ScanInformation::kFrameHigh, 0);
    Word(ScanInformation::kContinuous, 1);
  }
}

void TOrvoScanInfo::FrameCountOf(const TScanRequest& r) {
  // E.g. frame 10 with current count 3 gives 7 frames; frame 0, or a count already at or past
  // frame, is continuous.
  FrameCount(r.frame != 0 ? static_cast<std::int64_t>(r.frame) - r.currentCount : 0);
}

void TOrvoScanInfo::Raster(const TScanRequest& r, std::int32_t xPoints, std::int32_t hSync) {
  // Starts are mirrored as 4095 - value and steps negated; e.g. startX 100 gives 3995, and incX 2
  // gives -2.
  Word(ScanInformation::kXStart, 4095 - static_cast<std::int64_t>(r.startX));
  Word(ScanInformation::kYStart, 4095 - static_cast<std::int64_t>(r.startY));
  Word(ScanInformation::kXStep, -static_cast<std::int64_t>(r.incX));
  Word(ScanInformation::kYStep, -static_cast<std::int64_t>(r.incY));
  Word(ScanInformation::kXPoints, xPoints);
  Word(ScanInformation::kYLines, r.sizeY);
  Word(ScanInformation::kHSync, hSync);
  // E.g. 512 points with sync 10 give a line period of 522.
  Word(ScanInformation::kLinePeriod, static_cast<std::int64_t>(xPoints) + hSync);
  FrameCountOf(r);
}

void TOrvoScanInfo::Waits(const TScanRequest& r) {
  // Waits below the usable minimum are raised when composed; Validate checks the request's own
  // values, not these.
  Word(ScanInformation::kBWait, r.bWait <= 3 ? 4 : r.bWait);
  Word(ScanInformation::kSWait, r.sWait == 0 ? 1 : r.sWait);
  Word(ScanInformation::kDWait, r.dWait == 0 ? 1 : r.dWait);
  Word(ScanInformation::kFWait, r.fWait == 0 ? 1 : r.fWait);
}

void TOrvoScanInfo::Validate(const TScanRequest& r, bool dummy) {
  // In this order, so the error names the last check that failed.
  if (r.add < 0 || r.add > 4096) Fail(kErrAdd, r.add);
  // E.g. bWait 4 passes, 3 fails, and 0x4001 fails as too long.
  if (r.bWait <= 3 || WaitTooLong(r.bWait)) Fail(kErrBWait, r.bWait);
  if (r.sWait <= 0 || WaitTooLong(r.sWait)) Fail(kErrSWait, r.sWait);
  // dWait is checked by range rather than WaitTooLong; up to 16384 is accepted.
  if (r.dWait < 1 || r.dWait > 16384) Fail(kErrDWait, r.dWait);
  if (r.fWait <= 0 || WaitTooLong(r.fWait)) Fail(kErrFWait, r.fWait);
  if (dummy && (r.dummy < 0 || r.dummy > 256)) Fail(kErrDummy, r.dummy);
  // The switches have no error code of their own; the request is refused all the same.
  for (std::int32_t v : {r.frameSync, r.blankCtrl, r.blankMain, r.lineSync, r.dataBit}) {
    if (!ZeroOrOne(v)) paramError_ = true;
  }
}

bool TOrvoScanInfo::StartFastScan(const TScanRequest& r) {
  Prepare(kScanFast, r);
  // Points per line include the dummy points; a syncH below kMinHSync is raised to it. Nothing
  // after Prepare records an error here, so Finish returns true.
  Raster(r, Saturate32(static_cast<std::int64_t>(r.sizeX) + r.dummy),
         static_cast<std::int32_t>(std::max<std::int64_t>(r.syncH, kMinHSync)));
  Waits(r);
  Word(ScanInformation::kDummy, r.dummy);
  Word(ScanInformation::kFrameSync, r.frameSync);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  return Finish();
}

bool TOrvoScanInfo::StartAddScan(const TScanRequest& r) {
  Prepare(kScanAdd, r);
  // Validate runs before composition, but its errors take effect only in Finish, so every word is
  // still written for a refused request.
  Validate(r, true);
  Raster(r, r.sizeX, kMinHSync);
  Waits(r);
  Word(ScanInformation::kAdd, r.add);
  Word(ScanInformation::kDummy, r.dummy);
  Word(ScanInformation::kFrameSync, r.frameSync);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  Word(ScanInformation::kLineSync, r.lineSync);
  Word(ScanInformation::kDataBit, r.dataBit);
  return Finish();
}

bool TOrvoScanInfo::StartPattern(std::uint16_t type, const TScanRequest& r, bool load,
                                 const std::string& name, const TPatternReader& read) {
  const bool thinOut = type >= kScanThinOut1 && type <= kScanThinOut4;
  // A failed copy still calls Prepare, so that Refuse has a sequence to step back and a running
  // state to clear.
  if (load && !SetBitMapData(r.sizeX, r.sizeY, name, read)) {
    // The copy failed: nothing to scan, so the request is refused before it is composed.
    Prepare(type, r);
    Refuse();
    return false;
  }
  Prepare(type, r);
  // Any type other than the two bitmap types and the kScanThinOut1..kScanThinOut4 range is
  // refused.
  if (type != kScanBitmap && type != kScanPadoBitmap && !thinOut) paramError_ = true;
  Validate(r, false);
  if (thinOut) {
    if (r.thinOutX <= 0) Fail(kErrThinOutX, r.thinOutX);
    if (r.thinOutY <= 0) Fail(kErrThinOutY, r.thinOutY);
  }
  Raster(r, r.sizeX, kMinHSync);
  Waits(r);
  Word(ScanInformation::kAdd, r.add);
  Word(ScanInformation::kFrameSync, r.frameSync);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  Word(ScanInformation::kLineSync, r.lineSync);
  Word(ScanInformation::kDataBit, r.dataBit);
  // Beam time and dot blanking are composed for every pattern type except the plain bitmap.
  if (type != kScanBitmap) {
    Word(ScanInformation::kBeamTime, r.beamTime);
    Word(ScanInformation::kDotBlankCtrl, r.dotBlankCtrl);
  }
  if (thinOut) {
    Word(ScanInformation::kThinOutMark, 1);
    Word(ScanInformation::kThinOutX, r.thinOutX);
    Word(ScanInformation::kThinOutY, r.thinOutY);
  }
  return Finish();
}

bool TOrvoScanInfo::StartBitMapScan(const TScanRequest& r, const std::string& name,
                                    const TPatternReader& read) {
  return StartPattern(kScanBitmap, r, true, name, read);
}

bool TOrvoScanInfo::StartBitMapScan2(const TScanRequest& r) {
  return StartPattern(kScanBitmap, r, false, {}, {});
}

bool TOrvoScanInfo::StartPadoBitMapScan(const TScanRequest& r, const std::string& name,
                                        const TPatternReader& read) {
  return StartPattern(kScanPadoBitmap, r, true, name, read);
}

bool TOrvoScanInfo::StartPadoBitMapScan2(const TScanRequest& r) {
  return StartPattern(kScanPadoBitmap, r, false, {}, {});
}

bool TOrvoScanInfo::StartPadoBitMapScanType(std::uint16_t type, const TScanRequest& r,
                                            const std::string& name, const TPatternReader& read) {
  return StartPattern(type, r, true, name, read);
}

bool TOrvoScanInfo::StartPadoBitMapScan2Type(std::uint16_t type, const TScanRequest& r) {
  return StartPattern(type, r, false, {}, {});
}

bool TOrvoScanInfo::StartVectorScan(const TScanRequest& r, const std::string& name,
                                    const TPatternReader& read) {
  // On success, composition continues in StartVectorScan2, which calls Prepare itself.
  if (!SetVectorData(r.size, name, read)) {
    Prepare(kScanVector, r);
    Refuse();
    return false;
  }
  return StartVectorScan2(r);
}

bool TOrvoScanInfo::StartVectorScan2(const TScanRequest& r) {
  Prepare(kScanVector, r);
  Word(ScanInformation::kDWait, r.dWait == 0 ? 1 : r.dWait);
  Word(ScanInformation::kFWait, r.fWait == 0 ? 1 : r.fWait);
  FrameCountOf(r);
  Word(ScanInformation::kFrameSync, r.frameSync);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  // A negative size refuses the request, while the block count is still composed from 0.
  if (r.size < 0) paramError_ = true;
  // Blocks of 512 vectors of four bytes.
  const std::int64_t vectors = std::max<std::int64_t>(r.size, 0) / 4;
  // E.g. 2052 bytes give 513 vectors, rounded up to 2 blocks; the count is capped at 0xFFFF.
  Word(ScanInformation::kBlockCount, std::min<std::int64_t>((vectors + 511) / 512, 0xFFFF));
  return Finish();
}

bool TOrvoScanInfo::StartSpotScan(const TScanRequest& r) {
  // Only the start position and time come from r; the raster, waits and add count are fixed.
  Prepare(kScanSpot, r);
  Word(ScanInformation::kXStart, 4095 - static_cast<std::int64_t>(r.startX));
  Word(ScanInformation::kYStart, 4095 - static_cast<std::int64_t>(r.startY));
  Word(ScanInformation::kXPoints, 1);
  Word(ScanInformation::kYLines, 1);
  Word(ScanInformation::kHSync, kMinHSync);
  Word(ScanInformation::kLinePeriod, kMinHSync + 1);
  Word(ScanInformation::kAdd, 16);
  Word(ScanInformation::kBWait, 4);
  Word(ScanInformation::kSWait, 1);
  Word(ScanInformation::kDWait, 9832);
  Word(ScanInformation::kFWait, 1);
  // 64-bit: time x 1000 overflows 32 bits from 2147484 ms on.
  FrameCount(r.time > 0 ? static_cast<std::int64_t>(r.time) * 1000 / kSpotDivisor : 0);
  Word(ScanInformation::kBlankCtrl, 1);
  return Finish();
}

bool TOrvoScanInfo::StartFastProcScan(const TScanRequest& r) {
  Prepare(kScanFastProc, r);
  Raster(r, r.sizeX, kMinHSync);
  Waits(r);
  Word(ScanInformation::kFrameSync, r.frameSync);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  Word(ScanInformation::kLineSync, r.lineSync);
  return Finish();
}

bool TOrvoScanInfo::StartSlowProcScan(const TScanRequest& r) {
  Prepare(kScanSlowProc, r);
  Raster(r, r.sizeX, kMinHSync);
  Waits(r);
  Word(ScanInformation::kAdd, r.add);
  Word(ScanInformation::kFrameSync, r.frameSync);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  Word(ScanInformation::kLineSync, r.lineSync);
  Word(ScanInformation::kDataBit, r.dataBit);
  return Finish();
}

bool TOrvoScanInfo::StartDummyScan() {
  Prepare(kScanDummy, TScanRequest{});
  return Finish();
}

bool TOrvoScanInfo::StartBlanklessScan(const TScanRequest& r) {
  Prepare(kScanBlankless, r);
  Raster(r, r.sizeX, kMinHSync);
  Waits(r);
  Word(ScanInformation::kBlankCtrl, r.blankCtrl);
  Word(ScanInformation::kBlankMain, r.blankMain);
  return Finish();
}

void TOrvoScanInfo::StopScan() {
  // The sequence word is kept, so later reports still match the stopped request.
  condition_.words[ScanInformation::kState] = 2;
  condition_.words[ScanInformation::kType] = 0;
}

void TOrvoScanInfo::AbortScan() {
  condition_.words[ScanInformation::kState] = 3;
  condition_.words[ScanInformation::kType] = 0;
}

// ---- pattern data

std::uint64_t TOrvoScanInfo::BitmapBytes(std::int32_t sizeX, std::int32_t sizeY) {
  // Rows are padded to 32-bit words; e.g. 100 x 10 gives 10 x 4 x 4 = 160 bytes. A non-positive
  // side gives 0, which LoadPattern rejects.
  if (sizeX <= 0 || sizeY <= 0) return 0;
  return static_cast<std::uint64_t>(sizeY) * ((static_cast<std::uint64_t>(sizeX) + 31) / 32) * 4;
}

bool TOrvoScanInfo::LoadPattern(std::uint64_t size, const std::string& name,
                                const TPatternReader& read, bool* failed) {
  // Cleared on every call, so the mark reflects only the latest load.
  noBitmapArea_ = false;
  // The two reserved names succeed without reading, leaving pattern_ and dataName unchanged.
  if (name == kBitmapAlreadySent) {
    *failed = false;
    return true;
  }
  if (name == kNoBitmapArea) {
    noBitmapArea_ = true;
    *failed = false;
    return true;
  }
  *failed = true;
  // A failed check or a block of the wrong size keeps the previous pattern and name, and failed
  // stays true.
  if (size == 0 || size > kMaxPatternBytes || !read) return false;
  auto block = read(name, static_cast<std::size_t>(size));
  if (!block.ok() || block->size() != size) return false;
  pattern_ = std::move(*block);
  // Prepare carries this name across requests.
  condition_.dataName = name;
  *failed = false;
  return true;
}

bool TOrvoScanInfo::SetBitMapData(std::int32_t sizeX, std::int32_t sizeY, const std::string& name,
                                  const TPatternReader& read) {
  return LoadPattern(BitmapBytes(sizeX, sizeY), name, read, &bitmapFailed_);
}

bool TOrvoScanInfo::SetVectorData(std::int32_t size, const std::string& name,
                                  const TPatternReader& read) {
  // A non-positive size becomes 0 and fails in LoadPattern unless the name is reserved.
  return LoadPattern(size > 0 ? static_cast<std::uint64_t>(size) : 0, name, read, &vectorFailed_);
}

}  // namespace tarvel::model
