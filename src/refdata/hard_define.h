// THardDefine: the names, register addresses and bit-state texts of every I/O channel.
//
// The monitor window's Hard2 and Hard3 pages list channels with these texts. The caller sets
// the selector fields (Mode, Unit, Kind) before its lookups; lookups never fail: channels are
// clamped to 0..127, revision channels of 8 or more, units, kinds and entries without data give
// empty texts and a count of 0.
//
// Entries: ADC, DAC and Const entry n is channel n. Hard3 DI and DO have one entry per bit,
// word * 16 + (15 - bit), titled "bb:" + name; Hard2 DI and DO one per bit of a byte,
// byte * 8 + (7 - bit), titled "b:" + name.
//
// Built once; the only later change is UseIos2AltNames, for the later IOS2 board revision.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::refdata {

class THardDefine {
 public:
  static constexpr int kHard2Kinds = 4;
  static constexpr int kUnits = 16;
  static constexpr int kHard3Kinds = 5;
  static constexpr int kEntries = 192;
  static constexpr int kRevisions = 8;
  static constexpr int kMaxChannel = 127;
  enum TMode : std::int8_t { kHard2 = 0, kHard3 = 1 };
  enum TKind : std::uint8_t { kAdc = 0, kDac = 1, kDi = 2, kDo = 3, kConst = 4, kRevision = 5 };

  THardDefine();

  // Selectors, set by the caller before each lookup.
  std::int8_t Mode = kHard2;
  std::uint8_t Unit = 0;
  std::uint8_t Kind = 0;

  std::string GetTitle(int channel) const;
  // Hard2 has no address table: its name is answered instead.
  std::string GetAddressText(int channel) const;
  // The text for bit value 0 or 1 of a Hard3 DI or DO entry of `unit`; selectors not used.
  std::string GetDIStateText(int unit, int value, int entry) const;
  std::string GetDOStateText(int unit, int value, int entry) const;
  int GetCount() const;

  // Switches the IOS2 unit to its later board's names (address texts stay). A second call
  // changes nothing.
  void UseIos2AltNames();

 private:
  static constexpr int kIos2Unit = 6;

  static std::size_t Hard3Index(int unit, int kind, int entry) {
    return (static_cast<std::size_t>(unit) * kHard3Kinds + static_cast<std::size_t>(kind)) *
               kEntries +
           static_cast<std::size_t>(entry);
  }
  static std::size_t StateIndex(int unit, int value, int entry) {
    return (static_cast<std::size_t>(unit) * 2 + static_cast<std::size_t>(value)) * kEntries +
           static_cast<std::size_t>(entry);
  }
  std::string Lookup(const std::vector<std::string>& hard3, int channel) const;
  static std::string State(const std::vector<std::string>& table, int unit, int value, int entry);

  // Table builders (the contents are in hard_define_tables.cpp).
  void BuildHard2();
  void BuildHard3();
  void SetHard2Names(int kind, std::initializer_list<const char*> names);
  void SetHard2Bytes(int kind, int bytes);
  void SetHard2Bit(int kind, int byte, int bit, const char* name);
  void SetCounts(int unit, std::array<int, kHard3Kinds> counts);
  void SetTitles(int unit, int kind, std::initializer_list<const char*> titles);
  void SetTitlesFrom(int unit, int kind, int first, std::initializer_list<const char*> titles);
  void SetAddresses(int unit, int kind,
                    std::initializer_list<std::pair<int, const char*>> addresses);
  void SetBitWords(int unit, int kind, int words);
  void SetWordAddress(int unit, int kind, int word, const char* address);
  void SetBit(int unit, int kind, int word, int bit, const char* title, const char* state0 = "",
              const char* state1 = "");

  std::array<std::array<std::string, kEntries>, kHard2Kinds> hard2Names_{};
  std::array<int, kHard2Kinds> hard2Counts_{64, 32, 32, 80};
  std::vector<std::string> titles_;     // [unit][kind][entry]
  std::vector<std::string> addresses_;  // [unit][kind][entry]
  std::vector<std::string> diStates_;   // [unit][value][entry]
  std::vector<std::string> doStates_;   // [unit][value][entry]
  std::array<std::array<int, kHard3Kinds>, kUnits> counts_{};
  std::array<std::string, kRevisions> revisionNames_{};
};

}  // namespace tarvel::refdata
