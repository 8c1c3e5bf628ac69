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
  return std::min<std::size_t>(count, r.remaining() / sizeof(std::uint16_t));
}

}  // namespace

TOrvoVacInfo::TOrvoVacInfo(TVacRecord& record, Clock::time_point now)
    : record_(record), deadline_(now + kFirstWindow) {
  for (std::size_t g = 0; g < info_.states.size(); ++g) {
    std::fill_n(info_.states[g].begin(), kInitialSlots[g], kVacNeverReported);
  }
}

void TOrvoVacInfo::Receive(const link::FrameIds& ids, std::span<const std::uint8_t> payload) {
  Receive(ids, payload, Clock::now());
}

void TOrvoVacInfo::Receive(const link::FrameIds& ids, std::span<const std::uint8_t> payload,
                           Clock::time_point now) {
  if (ids.mode != kModeReport) return;
  switch (ids.item) {
    case kItemGroups12:
      ReceiveGroups12(payload, now);
      break;
    case kItemText: {
      ByteReader r(payload);
      std::string text;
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
  info_.counts[0] = std::min<int>(n1, kVacSlots);
  info_.counts[1] = std::min<int>(n2, kVacSlots);
  const bool expired = now > deadline_;
  if (expired) deadline_ = now + kWindow;

  const auto group = [&](TVacGroup g, std::uint16_t count, bool movesWindow) {
    auto& states = info_.states[static_cast<std::size_t>(g)];
    const std::size_t carried = Carried(count, r);
    for (std::size_t i = 0; i < carried; ++i) {
      std::int16_t v = 0;
      (void)r.readI16be(&v);  // within `carried`
      // States beyond the slots are read past, so the next group starts where it should.
      if (i >= states.size()) continue;
      const int index = static_cast<int>(i);
      if (v != states[i]) {
        states[i] = v;
        record_.SetState(g, index, v);
        info_.statesChanged = true;
        if (movesWindow) deadline_ = std::max(deadline_, now + kWindow);
        record_.SetChangeFlag(g, index, kFlagRaised);
      } else if (expired) {
        record_.SetChangeFlag(g, index, kFlagClear);
      }
    }
    return carried == count;
  };
  if (!group(TVacGroup::kDevices, n1, true)) return;
  if (!group(TVacGroup::kValves, n2, false)) return;

  std::uint16_t summary1 = 0;
  if (!r.readU16be(&summary1)) return;
  if (summary1 != info_.summary1) {
    info_.summary1 = summary1;
    record_.SetSummary1(summary1);
    info_.summary1Changed = true;
  }
  std::int32_t summary2 = 0;
  if (!r.readI32be(&summary2)) return;
  if (summary2 != info_.summary2) {
    info_.summary2 = summary2;
    record_.SetSummary2(summary2);
    info_.summary2Changed = true;
  }
}

void TOrvoVacInfo::ReceiveGroup3(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  std::uint16_t n3 = 0;
  if (!r.readU16be(&n3)) return;
  info_.counts[2] = std::min<int>(n3, kVacSlots);
  auto& states = info_.states[2];
  const std::size_t stored = std::min<std::size_t>(Carried(n3, r), states.size());
  for (std::size_t i = 0; i < stored; ++i) {
    std::int16_t v = 0;
    (void)r.readI16be(&v);
    const int index = static_cast<int>(i);
    const bool changed = v != states[i];
    if (changed) {
      states[i] = v;
      record_.SetState(TVacGroup::kDevices3, index, v);
      info_.statesChanged = true;
    }
    record_.SetChangeFlag(TVacGroup::kDevices3, index, changed ? kFlagRaised : kFlagClear);
  }
}

}  // namespace tarvel::model
