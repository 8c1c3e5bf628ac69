// TScanStarts: the scan starts, stops and pattern uploads of the command catalogue.
//
// Each operation hands its arguments to the scan model, which composes (and validates) the scan
// condition and copies the client's pattern block; then, unless the model's flags refuse the
// start, it sends the bulk pattern frame the start needs and the scan condition (whose Hard3
// pre-step runs in CmdScanCondition). A refused start sends nothing and raises notification 1140.
// The result is ok when everything was sent; a refusal or a link failure is the Status.
//
// Which flags refuse a start:
//   bitmap starts with a block name      the parameter error or the bitmap-data error
//   bitmap starts on the held bitmap     the bitmap-data error
//   vector start with a block name       the vector-data error
//   vector start on the held vectors     the parameter error
//   add scan                             the parameter error (its checks failed)
//   every other start                    none (their compositions refuse nothing)
// The add scan is refused although a start of its kind was once said never to be held back: a
// refused composition carries state 2, so sending it would stop whatever scan is running while
// the caller is told its scan started; sending nothing loses no scan.
// The bitmap start with a name is also refused when its block could not be copied, and the
// vector start when its vectors could not: sending the data of an earlier request would scan
// the wrong pattern.
//
// Pattern blocks are copied from shared memory by shm::ReadClientBlock. Borrows the commands
// (the link manager) and the scan model, which must outlive it; the link's command state must
// read its scan condition and pattern from the same model. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "link/orvo_commands.h"
#include "model/orvo_scan_info.h"

namespace tarvel::link {

class TScanStarts {
 public:
  using TScanRequest = model::TScanRequest;

  TScanStarts(TOrvoCommands& commands, model::TOrvoScanInfo& scan)
      : commands_(commands), scan_(scan) {}
  TScanStarts(const TScanStarts&) = delete;
  TScanStarts& operator=(const TScanStarts&) = delete;

  base::Status StartFastScan(const TScanRequest& r);
  base::Status StartAddScan(const TScanRequest& r);
  base::Status StartSpotScan(const TScanRequest& r);
  base::Status StartFastProcScan(const TScanRequest& r);
  base::Status StartSlowProcScan(const TScanRequest& r);
  base::Status StartDummyScan();
  base::Status StartBlanklessScan(const TScanRequest& r);
  base::Status StartBitMapScan(const TScanRequest& r, const std::string& name);
  base::Status StartBitMapScan2(const TScanRequest& r);
  base::Status StartPadoBitMapScan(const TScanRequest& r, const std::string& name);
  base::Status StartPadoBitMapScan2(const TScanRequest& r);
  // `kind` 1..4 selects scan type 13..16.
  base::Status StartPadoBitMapScanType(int kind, const TScanRequest& r, const std::string& name);
  base::Status StartPadoBitMapScan2Type(int kind, const TScanRequest& r);
  base::Status StartVectorScan(const TScanRequest& r, const std::string& name);
  base::Status StartVectorScan2(const TScanRequest& r);
  base::Status StopScan();
  base::Status AbortScan();
  // The bulk frame alone, once the block is copied.
  base::Status SetBitMapData(std::int32_t sizeX, std::int32_t sizeY, const std::string& name);
  base::Status SetVectorData(std::int32_t size, const std::string& name);

 private:
  base::Status Refused(const std::string& what);
  base::Status SendWithBitmap(TBitmapForm form);

  TOrvoCommands& commands_;
  model::TOrvoScanInfo& scan_;
};

}  // namespace tarvel::link
