#include "link/link_diagnostics.h"

#include "base/monotonic_clock.h"

namespace tarvel::link {

static_assert(TLinkDiagnostics::kUnits == shm::kLinkStatusUnits,
              "the link-status record has one slot per unit id the dispatcher knows");

TLinkDiagnostics::TLinkDiagnostics(TOrvoComAna& link, shm::TLinkStatusRecord& record)
    : link_(link), record_(record), self_(std::make_shared<TLinkDiagnostics*>(this)) {
  // Connections made with this object as context end with it.
  QObject::connect(&link_, &TOrvoComAna::OnConnected, this, [this] { Connected(); });
  QObject::connect(&link_, &TOrvoComAna::OnDisconnected, this, [this] { Disconnected(); });
  link_.Dispatcher().AddFrameListener([self = self_](const ReceivedFrame& f) {
    if (*self) (*self)->Frame(f.ids.unit);
  });
  // The record starts as "down, generation 0": a connection counts from its OnConnected (the
  // graph builds this before anything connects).
  Wrote(record_.WriteLink(false, generation_, 0));
}

TLinkDiagnostics::~TLinkDiagnostics() {
  *self_ = nullptr;
}

void TLinkDiagnostics::Connected() {
  linkUp_ = true;
  ++generation_;
  connectedNs_ = base::MonotonicNs();
  Wrote(record_.WriteLink(true, generation_, static_cast<std::uint64_t>(connectedNs_)));
}

void TLinkDiagnostics::Disconnected() {
  linkUp_ = false;
  Wrote(record_.WriteLink(false, generation_, static_cast<std::uint64_t>(connectedNs_)));
}

void TLinkDiagnostics::Frame(std::int32_t unit) {
  // The time the link read for this frame's dispatch: one clock read per frame, not one each.
  const std::int64_t now = link_.Dispatcher().FrameTimeNs();
  lastFrameNs_ = now;
  std::uint64_t unitFrames = 0;
  std::uint32_t slot = shm::kLinkStatusUnits;  // none: only the totals
  if (unit >= 0 && static_cast<std::size_t>(unit) < kUnits) {
    TUnit& u = units_[static_cast<std::size_t>(unit)];
    ++u.frames;
    u.lastNs = now;
    unitFrames = u.frames;
    slot = static_cast<std::uint32_t>(unit);
  } else {
    ++otherUnitFrames_;
  }
  Wrote(record_.WriteFrame(slot, unitFrames, static_cast<std::uint64_t>(now),
                           static_cast<std::uint64_t>(link_.FramesReceived())));
}

TLinkDiagnostics::TSnapshot TLinkDiagnostics::Snapshot() const {
  TSnapshot s;
  s.takenNs = base::MonotonicNs();
  s.linkUp = linkUp_;
  s.generation = generation_;
  s.connectedNs = connectedNs_;
  s.lastFrameNs = lastFrameNs_;
  s.framesReceived = link_.FramesReceived();
  s.receiveErrors = link_.RecvErrorCount();
  s.sendErrors = link_.SendErrorCount();
  s.otherUnitFrames = otherUnitFrames_;
  s.recordWriteFailures = writeFailures_;
  s.missingRecords = record_.MissingRecords();
  s.units = units_;
  s.dispatch = link_.DispatchTimes();
  s.publish = link_.PublishTimes();
  return s;
}

}  // namespace tarvel::link
