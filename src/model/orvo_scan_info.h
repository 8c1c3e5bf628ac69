// TOrvoScanInfo: the scan model, composer of the scan condition and keeper of the scan report.
//
// Every scan request is composed into one ScanInformation record with a new sequence number
// (a refused request takes the number back and leaves state 2 with an error code and value);
// the link manager sends that record. Bitmap and vector scans first copy the client's pattern
// block: the model works out the size the pattern needs and asks the reader it is given for
// that many bytes of the named block (the shared-memory copy itself is the caller's platform
// part). Unit-8 item-2 reports fill a second ScanInformation with the controller's view.
//
// The scan words of the monitor record (scan state, running, scan state 2) are kept here as
// MonitorWords with a change flag; the publication pass writes them. Nothing here writes a
// shared record, sends or waits.
//
// Arithmetic on client values (frame counts, spot times, pattern sizes) is 64-bit and
// saturates, so no request can wrap into a plausible-looking count. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "model/unit_model.h"

namespace tarvel::model {

struct ScanInformation {
  static constexpr std::size_t kWords = 66;
  static constexpr std::size_t kInts = 5;
  // Word indexes.
  static constexpr std::size_t kState = 0;  // 1 started, 2 stop requested or refused, 3 abort
  static constexpr std::size_t kType = 1;
  static constexpr std::size_t kSequence = 2;
  static constexpr std::size_t kParams = 34;  // first of the 32 parameter words
  static constexpr std::size_t kXStart = 34, kYStart = 35, kXPoints = 36, kYLines = 37;
  static constexpr std::size_t kXStep = 38, kYStep = 39, kLinePeriod = 40, kHSync = 41;
  static constexpr std::size_t kAdd = 42, kBWait = 43, kSWait = 44, kDWait = 45, kFWait = 46;
  static constexpr std::size_t kDummy = 47, kBlockCount = 48, kFrameLow = 49, kFrameHigh = 50;
  static constexpr std::size_t kFrameSync = 51, kBlankCtrl = 52, kContinuous = 53;
  static constexpr std::size_t kLineSync = 54, kDataBit = 55, kBeamTime = 56;
  static constexpr std::size_t kDotBlankCtrl = 57, kBlankMain = 58;
  static constexpr std::size_t kThinOutMark = 59, kThinOutX = 60, kThinOutY = 61;

  std::array<std::uint16_t, kWords> words{};
  std::array<std::int32_t, kInts> ints{};
  std::string dataName;  // the block of the last bitmap or vector data, as the client named it

  bool operator==(const ScanInformation&) const = default;
};

// Scan types.
enum ScanType : std::uint16_t {
  kScanFast = 1,
  kScanAdd = 2,
  kScanBitmap = 5,
  kScanVector = 6,
  kScanSpot = 7,
  kScanFastProc = 8,
  kScanSlowProc = 9,
  kScanDummy = 10,
  kScanPadoBitmap = 11,
  kScanBlankless = 12,
  kScanThinOut1 = 13,  // .. 16: the four thin-out bitmap types
  kScanThinOut4 = 16,
};

// The arguments of a scan start, by name; each type reads the ones its start takes.
struct TScanRequest {
  std::int32_t startX = 0, startY = 0, sizeX = 0, sizeY = 0;
  std::int32_t currentCount = 0, frame = 0, incX = 0, incY = 0;
  std::int32_t syncH = 0, add = 0, bWait = 0, sWait = 0, dWait = 0, fWait = 0, dummy = 0;
  std::int32_t frameSync = 0, blankCtrl = 0, blankMain = 0, lineSync = 0, dataBit = 0;
  std::int32_t beamTime = 0, dotBlankCtrl = 0, thinOutX = 0, thinOutY = 0;
  std::int32_t time = 0;  // spot scan
  std::int32_t size = 0;  // vector scan, bytes
};

// The monitor record's scan words (code 14).
struct ScanMonitorWords {
  std::int32_t scanState = 0;
  std::int16_t running = 0;  // -1 / 0
  std::int32_t scanState2 = 0;
  bool operator==(const ScanMonitorWords&) const = default;
};

// Copies `size` bytes from the start of the client's block `name`, or says why it cannot.
using TPatternReader = std::function<base::Result<std::vector<std::uint8_t>>(
    const std::string& name, std::size_t size)>;

class TOrvoScanInfo : public TUnitModel {
 public:
  // Names that are not blocks.
  static constexpr const char* kBitmapAlreadySent = "BitmapAlreadySent";
  static constexpr const char* kNoBitmapArea = "NoBitmapArea";
  // The largest pattern copied: far above any pattern the scan hardware takes, and small enough
  // that a hostile size cannot make the server allocate without bound.
  static constexpr std::uint64_t kMaxPatternBytes = 64ull * 1024 * 1024;
  static constexpr std::int32_t kErrAdd = 8, kErrBWait = 9, kErrSWait = 10, kErrDWait = 11;
  static constexpr std::int32_t kErrFWait = 12, kErrDummy = 13;
  static constexpr std::int32_t kErrThinOutX = 27, kErrThinOutY = 28;

  // Unit-8 item-2 reports.
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  // Compositions. Each returns true when the request was accepted (state 1).
  bool StartFastScan(const TScanRequest& r);
  bool StartAddScan(const TScanRequest& r);
  // Loads the bitmap from block `name` through `read`, then composes type 5.
  bool StartBitMapScan(const TScanRequest& r, const std::string& name, const TPatternReader& read);
  bool StartBitMapScan2(const TScanRequest& r);  // the bitmap held
  bool StartVectorScan(const TScanRequest& r, const std::string& name, const TPatternReader& read);
  bool StartVectorScan2(const TScanRequest& r);
  bool StartSpotScan(const TScanRequest& r);
  bool StartFastProcScan(const TScanRequest& r);
  bool StartSlowProcScan(const TScanRequest& r);
  bool StartDummyScan();
  bool StartPadoBitMapScan(const TScanRequest& r, const std::string& name,
                           const TPatternReader& read);
  bool StartPadoBitMapScan2(const TScanRequest& r);
  bool StartBlanklessScan(const TScanRequest& r);
  // type 13..16; another type is refused as a parameter error.
  bool StartPadoBitMapScanType(std::uint16_t type, const TScanRequest& r, const std::string& name,
                               const TPatternReader& read);
  bool StartPadoBitMapScan2Type(std::uint16_t type, const TScanRequest& r);
  void StopScan();
  void AbortScan();

  // Pattern data alone. True when the block was copied (or the name needs no copy).
  bool SetBitMapData(std::int32_t sizeX, std::int32_t sizeY, const std::string& name,
                     const TPatternReader& read);
  bool SetVectorData(std::int32_t size, const std::string& name, const TPatternReader& read);

  void ClearScanStatus() { scanStatus_ = 0; }
  bool TakeStatusChanged() { return Take(statusChanged_); }
  bool TakeRealChanged() { return Take(realChanged_); }
  bool TakeMonitorChanged() { return Take(monitorChanged_); }

  ScanInformation Condition() const { return condition_; }
  ScanInformation Report() const { return report_; }
  // The copied pattern: valid until the next load.
  std::span<const std::uint8_t> PatternData() const { return pattern_; }
  ScanMonitorWords MonitorWords() const { return monitor_; }

  bool ParamError() const { return paramError_; }
  bool BitmapDataError() const { return bitmapFailed_; }
  bool VectorDataError() const { return vectorFailed_; }
  bool NoBitmapArea() const { return noBitmapArea_; }
  std::int32_t ErrorCode() const { return errorCode_; }
  std::int32_t ErrorValue() const { return errorValue_; }
  std::int32_t ScanStatus() const { return scanStatus_; }
  std::int32_t LastStatus() const { return lastStatus_; }
  std::int32_t ControllerCount() const { return controllerCount_; }
  std::int32_t CurrentPosition() const { return currentPosition_; }
  std::int32_t CurrentCount() const { return currentCount_; }
  std::int32_t PreviousCount() const { return previousCount_; }
  std::int32_t ControllerWord3() const { return controllerWord3_; }
  std::int32_t ControllerWord5() const { return controllerWord5_; }
  double Rotation() const { return reportReal_; }
  std::uint16_t Sequence() const { return sequence_; }
  std::uint64_t PatternBytes() const { return pattern_.size(); }
  const TScanRequest& LastRequest() const { return lastRequest_; }

  // Bytes of a sizeX x sizeY bitmap in rows of 32-bit words; 0 when a size is not positive.
  static std::uint64_t BitmapBytes(std::int32_t sizeX, std::int32_t sizeY);

 private:
  static bool Take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
  }
  void Prepare(std::uint16_t type, const TScanRequest& r);
  void Refuse();
  bool Finish();  // refuses when an error was found, else accepts
  void Raster(const TScanRequest& r, std::int32_t xPoints, std::int32_t hSync);
  void FrameCount(std::int64_t count);
  void FrameCountOf(const TScanRequest& r);
  void Waits(const TScanRequest& r);
  // The checks of the add scan; `dummy` only for the types that take one.
  void Validate(const TScanRequest& r, bool dummy);
  void Fail(std::int32_t code, std::int32_t value);
  void Word(std::size_t index, std::int64_t v) {
    condition_.words[index] = static_cast<std::uint16_t>(v);
  }
  // A pattern of `size` bytes from block `name`; sets `failed`.
  bool LoadPattern(std::uint64_t size, const std::string& name, const TPatternReader& read,
                   bool* failed);
  bool StartPattern(std::uint16_t type, const TScanRequest& r, bool load, const std::string& name,
                    const TPatternReader& read);

  ScanInformation condition_;
  ScanInformation report_;
  std::vector<std::uint8_t> pattern_;
  TScanRequest lastRequest_;
  ScanMonitorWords monitor_;
  std::uint16_t sequence_ = 0;
  std::int32_t currentCount_ = 0;
  std::int32_t previousCount_ = 0;
  std::int32_t controllerCount_ = 0;
  std::int32_t scanStatus_ = 0;
  std::int32_t controllerWord3_ = 0;
  std::int32_t currentPosition_ = 0;
  std::int32_t controllerWord5_ = 0;
  std::int32_t lastStatus_ = 0;
  double reportReal_ = 0;
  std::int32_t errorCode_ = 0;
  std::int32_t errorValue_ = 0;
  bool paramError_ = false;
  bool bitmapFailed_ = false;
  bool vectorFailed_ = false;
  bool noBitmapArea_ = false;
  bool statusChanged_ = false;
  bool realChanged_ = false;
  bool monitorChanged_ = false;
};

}  // namespace tarvel::model
