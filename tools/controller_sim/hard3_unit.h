// Hard3Unit and Hard2Unit: the I/O boards of both hardware generations (units 23 and 24).
//
// Hard3 simulates boards 0 (POWER), 1 (E-GUN), 3 (IOS; or 6, IOS2, after "set hard3.ios2 1"),
// 7 (EOS), 10 (EOC) and 11 (Power2) with healthy inputs. Reports: item 1 presence, item 2 the
// board reports with their tail, 13, 16, 18 (all machine data) and 19 (board words). A request
// (mode 2) of one of these items is answered by that report (item 1 by items 1 and 2); item 18
// with a single section and index answers that one value. Writes change the state and are
// reported back at once, as the machine reports a change: the DAC write (23/3 and 23/22), the DO
// bit commands (23/4: write, set, reset, masked write; the bits are a mask), the magnification
// and shift constants and the reference voltage (23/7, 23/8, 23/9: the tail's R6..R9, R4, R5,
// R3) and the magnification code with beam mode (23/24) by the board reports; machine data
// (23/18 mode 1) of a present board by that one value (item 18). Only a HARD3 machine (as the
// identity says) reports by itself. The panel control type (23/16) is kept, as no
// report carries it. Addresses are board * 256 + channel.
//
// Settable through "set" on the control channel (values decimal or 0x hex):
//   hard3.di <board> <word> <value>    a digital input word (the interlocks are POWER word 0)
//   hard3.do <board> <word> <value>    a digital output word
//   hard3.adc <board> <channel> <count> an analogue input count
//   hard3.ios-lock 0|1                 bit 2 of the IOS board's first output word
//   hard3.scan-link 0|1                bit 3 of the same word
//   hard3.ios2 0|1                     IOS2 instead of IOS (and the tail's selector 2)
//   hard3.mag <code>                   the magnification code of the report tail (any 32-bit
//                                      value, so codes outside the table can be sent)
//   hard3.beam-mode <word>             the beam-mode word (tail I7 and item 16)
//
// Hard2 answers item 1 with its block; the write (24/3, address 0..63, value) sets an output
// count. Nobody asks for the block in a running machine: on a HARD2 machine (as the identity
// says) the unit sends it by itself once a new host has started polling (its first vacuum status
// request), and again after every change (a write, or "set" on the control channel):
//   hard2.adc <channel> <count>        an analogue input count (0..63)
//   hard2.in-byte <n> <value>          input byte n (0..9)
//   hard2.real <value>                 the block's real (decimal)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "controller_sim/sim_unit.h"

namespace tarvel::controller_sim {

struct SystemIdentity;

class Hard3Unit : public SimUnit {
 public:
  static constexpr int kBoards = 16;
  static constexpr int kChannels = 112;

  // `identity` (whether the machine is HARD3) must outlive the unit.
  explicit Hard3Unit(const SystemIdentity& identity);

  std::int32_t unitId() const override { return 23; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;

  // One "set" key of the control channel (the keys above); NotFound for other keys.
  base::Status set(const std::string& key, const std::string& value);
  static bool OwnsKey(const std::string& key) { return key.rfind("hard3.", 0) == 0; }

  std::vector<std::uint8_t> payload(std::int32_t item) const;

 private:
  struct Board {
    bool present = false;
    std::array<std::int32_t, 4> counts{};
    std::array<std::array<std::uint16_t, kChannels>, 4> words{};
    std::array<double, 64> machineData{};
    std::array<std::int32_t, 8> boardWords{};
  };
  int iosBoard() const { return ios2_ ? 6 : 3; }
  bool hard3() const;
  void install(int b, std::array<std::int32_t, 4> counts);
  std::uint16_t* word(int array, int address);

  const SystemIdentity& identity_;
  std::array<Board, kBoards> boards_{};
  bool ios2_ = false;
  std::int32_t magCode_ = 3;
  std::array<double, 30> reals_{};
  std::array<std::int32_t, 30> ints_{};
  std::array<std::uint16_t, 16> item13_{};
  std::int32_t beamMode_ = 0;
  std::int32_t opPanelControlType_ = 0;  // no report carries it
};

class Hard2Unit : public SimUnit {
 public:
  // `identity` (which says whether the machine is HARD2) must outlive the unit.
  explicit Hard2Unit(const SystemIdentity& identity);
  std::int32_t unitId() const override { return 24; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;
  std::vector<std::uint8_t> payload() const;
  // Due at once while a block is owed to a HARD2 host.
  std::optional<Clock::time_point> nextTick() const override;
  void tick(Clock::time_point now, std::vector<OutFrame>& out) override;

  // A new host connected; its first vacuum status request is answered by the block as well.
  void hostConnected() { armed_ = true; }
  void hostPolling() {
    owed_ = owed_ || armed_;
    armed_ = false;
  }
  base::Status set(const std::string& key, const std::string& value);
  static bool OwnsKey(const std::string& key) { return key.rfind("hard2.", 0) == 0; }

 private:
  const SystemIdentity& identity_;
  bool armed_ = false;
  bool owed_ = false;
  std::array<std::uint16_t, 64> inputs_{};
  std::array<std::uint16_t, 64> outputs_{};
  std::array<std::uint8_t, 10> inputBytes_{};
  std::array<std::uint8_t, 4> outputBytes_{};
  std::array<std::uint16_t, 2> status_{};
  double real_ = 0.0;
};

}  // namespace tarvel::controller_sim
