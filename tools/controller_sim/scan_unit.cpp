/*
 * ScanUnit holds the last accepted scan condition, the scan status, the frame count and the
 * rotation. A condition setting starts or stops a scan and replies with the report. While a scan
 * runs, stopAt_ is the deadline nextTick gives the caller, and tick ends the scan once that
 * deadline passes.
 */
#include "controller_sim/scan_unit.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tarvel::controller_sim {

void ScanUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                       std::vector<OutFrame>& replies) {
  if (ids.item == 2 && ids.mode == link::kModeRequest) {
    report(2, replies);
    return;
  }
  if (ids.item == 5 && ids.mode == link::kModeSet) {
    base::ByteReader r(payload);
    (void)r.readF64be(&rotation_);
    return;
  }
  // At least 152 bytes (66 words plus 20). Only the 132 word bytes are read, which keeps the
  // unchecked reads below within the payload.
  if (ids.item != 2 || ids.mode != link::kModeSet || payload.size() < kConditionBytes) return;
  base::ByteReader r(payload);
  std::array<std::uint16_t, kWords> words{};
  for (std::uint16_t& w : words) (void)r.readU16be(&w);
  const std::uint16_t state = words[0];
  if (state == 1) {
    words_ = words;
    // Word 0 is overwritten with word 2 of the condition.
    words_[0] = words[2];  // the sequence this unit works on
    status_ = 1;
    frames_ = 0;
    stopAt_ = Clock::now() + runTime_;
  } else if (state == 2 || state == 3) {
    status_ = state;
    stopAt_.reset();
  } else {
    // Any other state changes nothing and sends no report.
    return;
  }
  report(2, replies);
}

bool ScanUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  if (item != 2) return false;
  base::ByteWriter w;
  for (std::uint16_t v : words_) w.u16be(v);
  // The report is 132 + 20 + 8 = 160 bytes.
  w.i32be(frames_).i32be(status_).i32be(0).i32be(frames_).i32be(0).f64be(rotation_);
  out.push_back({{link::kUnitScan, 2, link::kModeRequest}, w.take()});
  return true;
}

std::optional<SimUnit::Clock::time_point> ScanUnit::nextTick() const {
  return stopAt_;
}

void ScanUnit::tick(Clock::time_point now, std::vector<OutFrame>& out) {
  // Guards against an early or spare call, so a stopped scan never counts another frame.
  if (!stopAt_ || now < *stopAt_) return;
  stopAt_.reset();
  status_ = 2;
  ++frames_;
  report(2, out);
}

}  // namespace tarvel::controller_sim
