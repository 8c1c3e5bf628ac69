/*
 * Turns each scan command into a call on the scan model followed by the link frames the controller
 * needs. Each start lets the model compose its condition and then reads the model's error flags. A
 * refused start goes through Refused. Otherwise the bulk pattern frame, when the start needs one,
 * is sent before the scan condition. The condition goes out only after that frame succeeds.
 * Pattern blocks reach the model through one shared reader over shm::ReadClientBlock.
 */
#include "link/scan_starts.h"

#include <algorithm>

#include "shm/client_block.h"

namespace tarvel::link {
namespace {

// Built on the first call and returned by reference, so every model call borrows the same reader,
// which lives until the program ends. It only forwards the block name and size to
// shm::ReadClientBlock.
const model::TPatternReader& BlockReader() {
  static const model::TPatternReader reader = [](const std::string& name, std::size_t size) {
    return shm::ReadClientBlock(name, size);
  };
  return reader;
}

bool ValidThinOutKind(int kind) {
  return kind >= 1 && kind <= 4;
}
// Maps kind onto consecutive types starting at kScanThinOut1: kind 1 gives kScanThinOut1 and kind
// 4 gives kScanThinOut1 + 3. Callers run ValidThinOutKind first, since any other kind would fall
// outside that run.
std::uint16_t ThinOutType(int kind) {
  return static_cast<std::uint16_t>(model::kScanThinOut1 + kind - 1);
}

}  // namespace

base::Status TScanStarts::Refused(const std::string& what) {
  // The notification goes out before the Status is built. The message quotes the model's error
  // code and value as the failed composition left them.
  commands_.NotifyDataChanged(base::kNotifyScanParamError);
  return base::Status::InvalidArgument(what + " refused: error " +
                                       std::to_string(scan_.ErrorCode()) + ", value " +
                                       std::to_string(scan_.ErrorValue()));
}

base::Status TScanStarts::SendWithBitmap(TBitmapForm form) {
  // The bitmap frame goes first; if it fails, its Status is returned and no condition follows.
  if (base::Status s = commands_.CmdScanBitmapData(form); !s.ok()) return s;
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartFastScan(const TScanRequest& r) {
  (void)scan_.StartFastScan(r);
  // The model's result is discarded, so the condition is sent whatever StartFastScan returned. The
  // spot, process, dummy and blankless starts below work the same way.
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartAddScan(const TScanRequest& r) {
  // A refused add scan carries state 2: sent, it would stop whatever scan is running.
  if (!scan_.StartAddScan(r)) return Refused("add scan");
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartSpotScan(const TScanRequest& r) {
  (void)scan_.StartSpotScan(r);
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartFastProcScan(const TScanRequest& r) {
  (void)scan_.StartFastProcScan(r);
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartSlowProcScan(const TScanRequest& r) {
  (void)scan_.StartSlowProcScan(r);
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartDummyScan() {
  (void)scan_.StartDummyScan();
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartBlanklessScan(const TScanRequest& r) {
  (void)scan_.StartBlanklessScan(r);
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartBitMapScan(const TScanRequest& r, const std::string& name) {
  (void)scan_.StartBitMapScan(r, name, BlockReader());
  // Both flags are read after the call, so a failed copy of the named block refuses the start just
  // as a bad parameter does. A refusal sends neither frame.
  if (scan_.ParamError() || scan_.BitmapDataError()) return Refused("bitmap scan");
  return SendWithBitmap(TBitmapForm::kPlain);
}

base::Status TScanStarts::StartBitMapScan2(const TScanRequest& r) {
  (void)scan_.StartBitMapScan2(r);
  // No block is read here, so no bitmap frame is sent and the condition goes out alone.
  if (scan_.BitmapDataError()) return Refused("bitmap scan");
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartPadoBitMapScan(const TScanRequest& r, const std::string& name) {
  (void)scan_.StartPadoBitMapScan(r, name, BlockReader());
  if (scan_.ParamError() || scan_.BitmapDataError()) return Refused("bitmap scan");
  return SendWithBitmap(TBitmapForm::kPlain);
}

base::Status TScanStarts::StartPadoBitMapScan2(const TScanRequest& r) {
  (void)scan_.StartPadoBitMapScan2(r);
  if (scan_.BitmapDataError()) return Refused("bitmap scan");
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartPadoBitMapScanType(int kind, const TScanRequest& r,
                                                  const std::string& name) {
  // The kind is checked before the model is touched. A kind such as 0 or 5 leaves the model
  // unchanged and raises no notification.
  if (!ValidThinOutKind(kind)) {
    return base::Status::OutOfRange("thin-out kind " + std::to_string(kind) + " is not 1..4");
  }
  (void)scan_.StartPadoBitMapScanType(ThinOutType(kind), r, name, BlockReader());
  if (scan_.ParamError() || scan_.BitmapDataError()) return Refused("thin-out bitmap scan");
  return SendWithBitmap(TBitmapForm::kFourType);
}

base::Status TScanStarts::StartPadoBitMapScan2Type(int kind, const TScanRequest& r) {
  if (!ValidThinOutKind(kind)) {
    return base::Status::OutOfRange("thin-out kind " + std::to_string(kind) + " is not 1..4");
  }
  (void)scan_.StartPadoBitMapScan2Type(ThinOutType(kind), r);
  if (scan_.BitmapDataError()) return Refused("thin-out bitmap scan");
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartVectorScan(const TScanRequest& r, const std::string& name) {
  (void)scan_.StartVectorScan(r, name, BlockReader());
  if (scan_.VectorDataError()) return Refused("vector scan");
  // The vector frame size is the request size divided by four, with a negative size sent as 0:
  // size 10 gives 2, and size -8 gives 0.
  if (base::Status s = commands_.CmdScanVectorData(std::max(r.size, 0) / 4); !s.ok()) return s;
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StartVectorScan2(const TScanRequest& r) {
  (void)scan_.StartVectorScan2(r);
  if (scan_.ParamError()) return Refused("vector scan");
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::StopScan() {
  scan_.StopScan();
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::AbortScan() {
  scan_.AbortScan();
  return commands_.CmdScanCondition();
}

base::Status TScanStarts::SetBitMapData(std::int32_t sizeX, std::int32_t sizeY,
                                        const std::string& name) {
  // The bulk frame carries 16-bit sizes; a larger bitmap cannot be described to the controller.
  if (sizeX > 0xFFFF || sizeY > 0xFFFF || !scan_.SetBitMapData(sizeX, sizeY, name, BlockReader())) {
    return Refused("bitmap data " + name);
  }
  // When the model reports no bitmap area, the call succeeds without sending a frame.
  if (scan_.NoBitmapArea()) return {};
  return commands_.CmdScanBitmapData(TBitmapForm::kPlain, static_cast<std::uint16_t>(sizeX),
                                     static_cast<std::uint16_t>(sizeY));
}

base::Status TScanStarts::SetVectorData(std::int32_t size, const std::string& name) {
  if (!scan_.SetVectorData(size, name, BlockReader())) return Refused("vector data " + name);
  if (scan_.NoBitmapArea()) return {};
  // Unlike StartVectorScan, size is divided as given, so a size of 10 sends 2.
  return commands_.CmdScanVectorData(size / 4);
}

}  // namespace tarvel::link
