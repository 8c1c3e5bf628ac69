/*
 * Decodes unit-9 vacuum reports into VacInformation and writes every state change straight to the
 * monitor record. ReceiveAt sends items 1 and 5 to the group readers, which open a batch with
 * BeginBatch, queue writes through Push and end with Commit. Commit adds what earlier failed
 * batches left behind and applies everything in one Apply. pending_, flags_, summaryPending_ and
 * pendingCount_ carry unpublished marks from one report to the next. deadline_ decides when the
 * raised change flags of groups 1 and 2 fall back to 0.
 */
#include "model/orvo_vac_info.h"

#include <algorithm>

#include "base/byte_reader.h"

namespace tarvel::model {
namespace {

using base::ByteReader;

enum VacItem : std::int32_t { kItemGroups12 = 1, kItemText = 3, kItemGroup3 = 5 };
constexpr std::int32_t kModeReport = 2;
constexpr std::int16_t kFlagRaised = -1;
constexpr std::int16_t kFlagClear = 0;
// The slots that hold "never reported" at start; the rest start at 0.
constexpr std::array<int, 3> kInitialSlots = {116, 73, 103};

// A group's count as far as the payload carries it: the states beyond it are not there.
std::size_t Carried(std::uint16_t count, const ByteReader& r) {
  // Example: count 10 with 7 bytes left gives 3, because the odd byte cannot hold a state.
  return std::min<std::size_t>(count, r.remaining() / sizeof(std::uint16_t));
}

}  // namespace

// The first window is kFirstWindow (60 s), so the reports in the first minute leave raised flags
// standing.
TOrvoVacInfo::TOrvoVacInfo(TVacRecord& record, Clock::time_point now)
    : record_(record), deadline_(now + kFirstWindow) {
  // Marking slots as never reported makes the first real value count as a change, so it is pushed
  // with a raised flag.
  for (std::size_t g = 0; g < info_.states.size(); ++g) {
    std::fill_n(info_.states[g].begin(), kInitialSlots[g], kVacNeverReported);
  }
}

void TOrvoVacInfo::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                             Clock::time_point readAt) {
  // Only report frames carry data; any other mode returns before anything is read.
  if (ids.mode != kModeReport) return;
  switch (ids.item) {
    case kItemGroups12:
      ReceiveGroups12(payload, readAt);
      break;
    case kItemText: {
      ByteReader r(payload);
      std::string text;
      // The text is replaced only when a terminated string was read; otherwise the old text stays.
      if (r.readCString(&text)) info_.texts[1] = std::move(text);
      break;
    }
    case kItemGroup3:
      ReceiveGroup3(payload);
      break;
    default:
      break;
  }
}

void TOrvoVacInfo::ReceiveGroups12(std::span<const std::uint8_t> payload, Clock::time_point now) {
  ByteReader r(payload);
  std::uint16_t n1 = 0, n2 = 0;
  if (!r.readU16be(&n1) || !r.readU16be(&n2)) return;
  // The stored counts are clamped to kVacSlots, but the raw n1 and n2 are passed to group so its
  // reads still cover every state the frame carries.
  info_.counts[0] = std::min<int>(n1, kVacSlots);
  info_.counts[1] = std::min<int>(n2, kVacSlots);
  // Expiry is decided once, before any state is read. A change later in this report can therefore
  // move the new deadline without undoing the clears already queued.
  const bool expired = now > deadline_;
  if (expired) deadline_ = now + kWindow;
  BeginBatch();

  const auto group = [&](TVacGroup g, std::uint16_t count, bool movesWindow) {
    auto& states = info_.states[static_cast<std::size_t>(g)];
    const std::size_t carried = Carried(count, r);
    for (std::size_t i = 0; i < carried; ++i) {
      std::int16_t v = 0;
      (void)r.readI16be(&v);  // within `carried`
      // States beyond the slots are read past, so the next group starts where it should.
      if (i >= states.size()) continue;
      const int index = static_cast<int>(i);
      // An unchanged state is pushed again when an earlier batch lost it.
      if (v != states[i] || StatePending(g, i)) {
        if (v != states[i]) {
          info_.statesChanged = true;
          // Only group 1 passes true here, so only a change there pushes the deadline out to now +
          // kWindow.
          if (movesWindow) deadline_ = std::max(deadline_, now + kWindow);
        }
        states[i] = v;
        Push(TVacWrite::TKind::kState, g, index, v);
        Push(TVacWrite::TKind::kChangeFlag, g, index, kFlagRaised);
      } else if (expired) {
        Push(TVacWrite::TKind::kChangeFlag, g, index, kFlagClear);
      }
    }
    // False when the payload ended inside the group. The next group and the summaries are then
    // left unread and unchanged.
    return carried == count;
  };
  const auto summaries = [&] {
    std::uint16_t summary1 = 0;
    // If summary2 is missing, summary1 has still been updated and pushed.
    if (!r.readU16be(&summary1)) return;
    if (summary1 != info_.summary1) {
      info_.summary1 = summary1;
      Push(TVacWrite::TKind::kSummary1, TVacGroup::kDevices, 0, summary1);
      info_.summary1Changed = true;
    }
    std::int32_t summary2 = 0;
    if (!r.readI32be(&summary2)) return;
    if (summary2 != info_.summary2) {
      info_.summary2 = summary2;
      Push(TVacWrite::TKind::kSummary2, TVacGroup::kDevices, 0, summary2);
      info_.summary2Changed = true;
    }
  };
  // The short-circuit skips group 2 when group 1 was cut short, because its position in the
  // payload is unknown.
  if (group(TVacGroup::kDevices, n1, true) && group(TVacGroup::kValves, n2, false)) summaries();
  // Commit runs even after a short report, so earlier unpublished writes still go out.
  Commit();
}

void TOrvoVacInfo::ReceiveGroup3(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  std::uint16_t n3 = 0;
  if (!r.readU16be(&n3)) return;
  info_.counts[2] = std::min<int>(n3, kVacSlots);
  BeginBatch();
  auto& states = info_.states[2];
  // Nothing follows group 3, so states beyond the slots are not read past.
  const std::size_t stored = std::min<std::size_t>(Carried(n3, r), states.size());
  for (std::size_t i = 0; i < stored; ++i) {
    std::int16_t v = 0;
    (void)r.readI16be(&v);
    const int index = static_cast<int>(i);
    const bool changed = v != states[i];
    if (changed || StatePending(TVacGroup::kDevices3, i)) {
      if (changed) info_.statesChanged = true;
      states[i] = v;
      Push(TVacWrite::TKind::kState, TVacGroup::kDevices3, index, v);
      Push(TVacWrite::TKind::kChangeFlag, TVacGroup::kDevices3, index, kFlagRaised);
    } else {
      Push(TVacWrite::TKind::kChangeFlag, TVacGroup::kDevices3, index, kFlagClear);
    }
  }
  Commit();
}

// ---- the report's batch

void TOrvoVacInfo::BeginBatch() {
  batch_.clear();
  retried_ = false;
}

bool TOrvoVacInfo::StatePending(TVacGroup group, std::size_t index) const {
  // The index must be below kVacSlots; callers only pass stored slot indices.
  return (pending_[static_cast<std::size_t>(group)][index] & kStatePending) != 0;
}

void TOrvoVacInfo::Push(TVacWrite::TKind kind, TVacGroup group, int index, std::int32_t value) {
  // Queuing a write takes its unpublished mark, because this batch now carries it.
  batch_.push_back({kind, group, index, value});
  const auto take = [&](std::uint8_t& marks, std::uint8_t bit) {
    if ((marks & bit) == 0) return;
    marks = static_cast<std::uint8_t>(marks & ~bit);
    // pendingCount_ counts slots and summaries, not bits. A slot with both marks is released only
    // when its second mark goes.
    if (marks == 0) --pendingCount_;
  };
  const auto slot = static_cast<std::size_t>(index);
  auto& marks = pending_[static_cast<std::size_t>(group)][slot];
  switch (kind) {
    case TVacWrite::TKind::kState:
      // retried_ records that this batch carries a lost state, so peers are notified after it
      // lands.
      if ((marks & kStatePending) != 0) retried_ = true;
      take(marks, kStatePending);
      break;
    case TVacWrite::TKind::kChangeFlag:
      // Each flag value pushed is kept, so a lost flag can be resent with the value it should
      // show.
      flags_[static_cast<std::size_t>(group)][slot] = static_cast<std::int16_t>(value);
      take(marks, kFlagPending);
      break;
    case TVacWrite::TKind::kSummary1:
      take(summaryPending_, kSummary1Pending);
      break;
    case TVacWrite::TKind::kSummary2:
      take(summaryPending_, kSummary2Pending);
      break;
  }
}

void TOrvoVacInfo::Commit() {
  // What earlier reports could not write goes out with this one.
  for (std::size_t g = 0; pendingCount_ > 0 && g < pending_.size(); ++g) {
    const auto group = static_cast<TVacGroup>(g);
    for (std::size_t i = 0; pendingCount_ > 0 && i < pending_[g].size(); ++i) {
      const std::uint8_t marks = pending_[g][i];
      const int index = static_cast<int>(i);
      if ((marks & kStatePending) != 0) {
        // A lost state is resent with a raised flag, which also takes any flag mark on that slot.
        Push(TVacWrite::TKind::kState, group, index, info_.states[g][i]);
        Push(TVacWrite::TKind::kChangeFlag, group, index, kFlagRaised);
      } else if ((marks & kFlagPending) != 0) {
        Push(TVacWrite::TKind::kChangeFlag, group, index, flags_[g][i]);
      }
    }
  }
  if ((summaryPending_ & kSummary1Pending) != 0) {
    Push(TVacWrite::TKind::kSummary1, TVacGroup::kDevices, 0, info_.summary1);
  }
  if ((summaryPending_ & kSummary2Pending) != 0) {
    Push(TVacWrite::TKind::kSummary2, TVacGroup::kDevices, 0, info_.summary2);
  }
  // An empty batch is not applied, so a report that changed nothing never holds the record.
  if (batch_.empty()) return;
  if (record_.Apply(batch_).ok()) {
    // Peers are told again once the states they missed are there to read.
    if (retried_) info_.statesChanged = true;
    return;
  }
  const auto mark = [&](std::uint8_t& marks, std::uint8_t bit) {
    // The count rises only when a slot goes from no mark to some mark. Example: a lost state and
    // flag for one slot leave marks 3 and add 1.
    if (marks == 0) ++pendingCount_;
    marks = static_cast<std::uint8_t>(marks | bit);
  };
  for (const TVacWrite& w : batch_) {
    const auto g = static_cast<std::size_t>(w.group);
    const auto i = static_cast<std::size_t>(w.index);
    switch (w.kind) {
      case TVacWrite::TKind::kState:
        mark(pending_[g][i], kStatePending);
        break;
      case TVacWrite::TKind::kChangeFlag:
        mark(pending_[g][i], kFlagPending);
        break;
      case TVacWrite::TKind::kSummary1:
        mark(summaryPending_, kSummary1Pending);
        break;
      case TVacWrite::TKind::kSummary2:
        mark(summaryPending_, kSummary2Pending);
        break;
    }
  }
}

int TOrvoVacInfo::Unpublished() const {
  return pendingCount_;
}

}  // namespace tarvel::model
