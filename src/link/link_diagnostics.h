// TLinkDiagnostics: whether the machine state clients see is live, and what the link costs.
//
// The one home of the link's staleness figures: link up, the link generation (1 for the first
// connection of this server, one more for each connection after), when the current connection
// came up, and per unit id 0..TDispatcher::kMaxUnit the frames received and the monotonic time
// of the last one. It listens to the link manager's OnConnected/OnDisconnected and to every
// dispatched frame, and writes each change at once into the link-status record, so another
// process can tell a live value from one left over from before the link went down. A write that
// fails (the record could not be opened) is counted, never retried and never waited for.
//
// The records the server runs without are the link-status record's list, copied into each
// snapshot. Figures the link manager keeps already (frames received, receive and send errors, the
// dispatch and publication time histograms) are read from it, not counted twice. Snapshot()
// copies everything for the D-Bus interface and the monitor window.
//
// The frame path takes one clock reading and a few stores: no allocation, no system call. The
// link manager, its dispatcher and the record must outlive this object. Main thread only.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/dispatcher.h"
#include "link/latency_histogram.h"
#include "link/orvo_com_ana.h"
#include "shm/link_status_record.h"

namespace tarvel::link {

class TLinkDiagnostics : public QObject {
 public:
  static constexpr std::size_t kUnits = static_cast<std::size_t>(TDispatcher::kMaxUnit) + 1;

  struct TUnit {
    std::uint64_t frames = 0;
    std::int64_t lastNs = 0;  // monotonic; 0: never reported
  };
  struct TSnapshot {
    std::int64_t takenNs = 0;  // monotonic time of the snapshot, to age the times below
    bool linkUp = false;
    std::uint64_t generation = 0;
    std::int64_t connectedNs = 0;  // when the current (or last) connection came up; 0 never
    std::int64_t lastFrameNs = 0;  // 0: no frame yet
    std::int64_t framesReceived = 0;
    std::int64_t receiveErrors = 0;
    std::int64_t sendErrors = 0;
    std::uint64_t otherUnitFrames = 0;  // frames of unit ids outside 0..kMaxUnit
    std::uint64_t recordWriteFailures = 0;
    // The shared records the server runs without, and why (the link-status record keeps them).
    std::vector<shm::MissingRecord> missingRecords;
    std::array<TUnit, kUnits> units{};
    TLatencyHistogram dispatch;  // per frame, in the dispatcher
    TLatencyHistogram publish;   // per frame, in the publication pass
  };

  TLinkDiagnostics(TOrvoComAna& link, shm::TLinkStatusRecord& record);
  ~TLinkDiagnostics() override;
  TLinkDiagnostics(const TLinkDiagnostics&) = delete;
  TLinkDiagnostics& operator=(const TLinkDiagnostics&) = delete;

  TSnapshot Snapshot() const;

  bool LinkUp() const { return linkUp_; }
  std::uint64_t Generation() const { return generation_; }
  std::uint64_t RecordWriteFailures() const { return writeFailures_; }

  // Seconds from `thenNs` to `nowNs`, or -1 for a time that never was (0).
  static double AgeSeconds(std::int64_t nowNs, std::int64_t thenNs) {
    return thenNs == 0 ? -1.0 : static_cast<double>(nowNs - thenNs) / 1e9;
  }

 private:
  void Connected();
  void Disconnected();
  void Frame(std::int32_t unit);
  void Wrote(bool ok) {
    if (!ok) ++writeFailures_;
  }

  TOrvoComAna& link_;
  shm::TLinkStatusRecord& record_;
  // The dispatcher keeps its listeners for its whole life; this cell lets the one added here
  // do nothing once this object is gone.
  std::shared_ptr<TLinkDiagnostics*> self_;
  bool linkUp_ = false;
  std::uint64_t generation_ = 0;
  std::int64_t connectedNs_ = 0;
  std::int64_t lastFrameNs_ = 0;
  std::uint64_t otherUnitFrames_ = 0;
  std::uint64_t writeFailures_ = 0;
  std::array<TUnit, kUnits> units_{};
};

}  // namespace tarvel::link
