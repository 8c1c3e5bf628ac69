// TSockScan: the SockScan automation object (interface ISockScan).
//
// Starts, stops and aborts the controller's scans, passes bitmap and vector patterns that the
// client left in a named shared-memory block, and sets the scan rotation and mode. Every start,
// stop, abort and pattern member first writes a numbered line to the scan history (each object
// counts its own lines). The scan model composes and checks each start and copies the pattern
// (link::TScanStarts); a start the model refuses sends nothing, raises 1140 and answers
// Value = false. In debug mode or with the link down the offline simulator keeps the scanning
// flag, rotation and mode. AbortScan answers 200 ms after its command went out (a delayed reply,
// never a sleep); every other member answers at once. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "automation/automation_object.h"
#include "base/status.h"
#include "model/orvo_scan_info.h"

namespace tarvel::link {
class TScanStarts;
}

namespace tarvel::automation {

class TSockScan : public TAutomationObject {
 public:
  static constexpr int kAbortSettleMs = 200;

  explicit TSockScan(TAutomationContext& context);
  static const TMemberRoutes& Routes();

  // The rotation the controller is sent for `degrees`: above 360 it is brought into (0, 360].
  static double NormalisedRotation(double degrees);
  // "NONE", "START", "STOP", "ABORT" or "????" for a reported scan state.
  static const char* ScanStateText(std::int32_t state);

 private:
  using TStart = std::function<base::Status(link::TScanStarts&)>;
  using TRequest = model::TScanRequest;

  // The numbered history line for `label`; the counter then moves on.
  void History(const std::string& label);
  void HistoryText(const std::string& text);
  // Sends a start; Value is false when the scan model refused it.
  TCallResult SendStart(const TStart& start, bool* sent);
  // Check A: a finished frame count is not restarted; offline only the flag is set.
  TCallResult StartA(const std::string& label, const TRequest& r, const TStart& start);
  // Check B (the PADO bitmap starts): the frame must lie at or after the current count;
  // `twice` repeats the start time and the history line once the start went out.
  TCallResult StartB(const std::string& label, const TRequest& r, const TStart& start, bool twice);
  TCallResult StartAdd(const TRequest& r);
  TCallResult StartVector(const TRequest& r, const std::string* name);
  TCallResult StopScan();
  void AbortScan(TReply reply);
  TCallResult SetBitMapData(std::int32_t sizeX, std::int32_t sizeY, const std::string& name);
  TCallResult SetVectorData(std::int32_t size, const std::string& name);
  TCallResult PutRotation(double degrees);
  TCallResult PutRotationOffset(double degrees);
  TCallResult PutScanMode(std::int32_t mode);

  std::int32_t historyCounter_ = 0;
};

}  // namespace tarvel::automation
