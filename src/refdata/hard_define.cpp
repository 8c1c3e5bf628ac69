/*
 * Holds the channel texts for the I/O monitor as flat tables filled once at construction. The
 * constructor sizes the Hard3 title, address and DI/DO state vectors before BuildHard2 and
 * BuildHard3 run, because the Set* builders write into them by computed index. Lookups read the
 * public Mode, Unit and Kind selectors. Hard2 goes to hard2Names_ by kind, Hard3 to titles_ or
 * addresses_ by unit, kind and entry, and the revision kind to revisionNames_.
 */
#include "refdata/hard_define.h"

#include <algorithm>
#include <cstdio>

namespace tarvel::refdata {
namespace {

std::string BitPrefix(int bit, bool twoDigits) {
  // Room for any int, so no bit number is ever cut short.
  char buf[16];
  // For example, bit 5 gives "05:" for Hard3 and "5:" for Hard2.
  std::snprintf(buf, sizeof buf, twoDigits ? "%02d:" : "%d:", bit);
  return buf;
}

}  // namespace

// The Hard3 tables hold 16 × 5 × 192 = 15360 entries each, and the state tables 16 × 2 × 192 =
// 6144.
THardDefine::THardDefine()
    : titles_(static_cast<std::size_t>(kUnits) * kHard3Kinds * kEntries),
      addresses_(titles_.size()),
      diStates_(static_cast<std::size_t>(kUnits) * 2 * kEntries),
      doStates_(diStates_.size()) {
  BuildHard2();
  BuildHard3();
}

std::string THardDefine::Lookup(const std::vector<std::string>& hard3, int channel) const {
  // A channel of 200 reads entry 127 and -3 reads entry 0, so Lookup never reaches entries
  // 128..191.
  const int c = std::clamp(channel, 0, kMaxChannel);
  // Hard2 ignores the table passed in, so GetAddressText answers the name there.
  if (Mode == kHard2) {
    if (Kind >= kHard2Kinds) return {};
    return hard2Names_[Kind][static_cast<std::size_t>(c)];
  }
  if (Mode != kHard3) return {};
  if (Kind == kRevision) {
    // Revision channels use the unclamped value and must lie in 0..7.
    return channel >= 0 && channel < kRevisions ? revisionNames_[static_cast<std::size_t>(channel)]
                                                : std::string{};
  }
  if (Unit >= kUnits || Kind >= kHard3Kinds) return {};
  return hard3[Hard3Index(Unit, Kind, c)];
}

std::string THardDefine::GetTitle(int channel) const {
  return Lookup(titles_, channel);
}

std::string THardDefine::GetAddressText(int channel) const {
  return Lookup(addresses_, channel);
}

std::string THardDefine::State(const std::vector<std::string>& table, int unit, int value,
                               int entry) {
  // Every argument is bounds-checked, so an out-of-range request gives an empty text.
  if (unit < 0 || unit >= kUnits || value < 0 || value > 1 || entry < 0 || entry >= kEntries) {
    return {};
  }
  return table[StateIndex(unit, value, entry)];
}

std::string THardDefine::GetDIStateText(int unit, int value, int entry) const {
  return State(diStates_, unit, value, entry);
}

std::string THardDefine::GetDOStateText(int unit, int value, int entry) const {
  return State(doStates_, unit, value, entry);
}

int THardDefine::GetCount() const {
  // Follows the same selector checks as Lookup, so a selection that Lookup answers empty counts 0.
  if (Mode == kHard2) return Kind < kHard2Kinds ? hard2Counts_[Kind] : 0;
  if (Mode != kHard3) return 0;
  if (Kind == kRevision) return kRevisions;
  if (Unit >= kUnits || Kind >= kHard3Kinds) return 0;
  return counts_[Unit][Kind];
}

void THardDefine::SetHard2Names(int kind, std::initializer_list<const char*> names) {
  std::size_t i = 0;
  for (const char* n : names) {
    if (i >= static_cast<std::size_t>(kEntries)) break;
    hard2Names_[static_cast<std::size_t>(kind)][i++] = n;
  }
}

void THardDefine::SetHard2Bytes(int kind, int bytes) {
  // Puts a bare prefix on each bit entry of the first `bytes` bytes, highest bit first: entry 0
  // gets "7:" and entry 9 gets "6:". SetHard2Bit later adds the names.
  for (int e = 0; e < bytes * 8 && e < kEntries; ++e) {
    hard2Names_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(e)] =
        BitPrefix(7 - e % 8, false);
  }
}

void THardDefine::SetHard2Bit(int kind, int byte, int bit, const char* name) {
  // For example, byte 1, bit 0 is entry 15.
  const int e = byte * 8 + (7 - bit);
  if (e < 0 || e >= kEntries) return;
  hard2Names_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(e)] =
      BitPrefix(bit, false) + name;
}

void THardDefine::SetCounts(int unit, std::array<int, kHard3Kinds> counts) {
  counts_[static_cast<std::size_t>(unit)] = counts;
}

void THardDefine::SetTitles(int unit, int kind, std::initializer_list<const char*> titles) {
  SetTitlesFrom(unit, kind, 0, titles);
}

void THardDefine::SetTitlesFrom(int unit, int kind, int first,
                                std::initializer_list<const char*> titles) {
  int e = first;
  for (const char* t : titles) {
    if (e >= kEntries) break;
    titles_[Hard3Index(unit, kind, e++)] = t;
  }
}

void THardDefine::SetAddresses(int unit, int kind,
                               std::initializer_list<std::pair<int, const char*>> addresses) {
  for (const auto& [entry, text] : addresses) {
    if (entry >= 0 && entry < kEntries) addresses_[Hard3Index(unit, kind, entry)] = text;
  }
}

void THardDefine::SetBitWords(int unit, int kind, int words) {
  // Same layout per 16-bit word: entry 17 gets "14:".
  for (int e = 0; e < words * 16 && e < kEntries; ++e) {
    titles_[Hard3Index(unit, kind, e)] = BitPrefix(15 - e % 16, true);
  }
}

void THardDefine::SetWordAddress(int unit, int kind, int word, const char* address) {
  // All 16 bit entries of a word share the word's address.
  for (int e = word * 16; e < word * 16 + 16 && e < kEntries; ++e) {
    addresses_[Hard3Index(unit, kind, e)] = address;
  }
}

void THardDefine::SetBit(int unit, int kind, int word, int bit, const char* title,
                         const char* state0, const char* state1) {
  // For example, word 2, bit 3 is entry 44. Unit and kind are not checked here.
  const int e = word * 16 + (15 - bit);
  if (e < 0 || e >= kEntries) return;
  titles_[Hard3Index(unit, kind, e)] = BitPrefix(bit, true) + title;
  // Any kind other than DI writes the DO states.
  std::vector<std::string>& states = kind == kDi ? diStates_ : doStates_;
  states[StateIndex(unit, 0, e)] = state0;
  states[StateIndex(unit, 1, e)] = state1;
}

}  // namespace tarvel::refdata
