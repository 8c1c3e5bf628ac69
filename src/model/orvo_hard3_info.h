// TOrvoHard3Info: the I/O boards of the newer hardware generation (unit 23).
//
// Up to 16 boards (0 POWER, 1 E-GUN, 2 SID, 3 IOS, 4 EOC1, 5 EOC2, 6 IOS2, 7 EOS, 8 E-GUN2,
// 9 Ar-GUN, 10 EOC, 11 Power2). Each board record keeps four word arrays as reported (first:
// analogue inputs, second: analogue outputs, third: digital inputs, fourth: digital outputs),
// the converted values of the first two, its 64 machine-data values and its eight board words.
// Model-wide: the values of the tail of the board report (magnification code, R1..R14,
// I1..I11), the item-13 words, the scan link, IOS lock and POWER flag words, the alarm word with
// its delayed latches, and the panel values for the operation panel's dials.
//
// Decoded reports (mode 2 only): 1 presence, 2 board reports and tail, 13 sixteen words,
// 16 beam-mode word, 18 machine data, 19 board words. A board report is checked before use:
// a board number outside 0..15, a count above the record or arrays the payload does not hold
// end the report there; the boards before it are kept, the tail is not read. The tail is taken
// whole or not at all. Entries of items 1, 13, 18 and 19 outside their ranges are ignored.
//
// The model decodes only. Changes are announced by test-and-clear flags read by the
// publication pass; panel values are handed out by TakePanelValues to whoever drives the dials.
//
// Channel accessors take a channel address board * 256 + channel and answer 0 (or false) for a
// board outside 0..15, a channel outside the record or a bit outside 0..15. The record holds
// kChannels (112) channels per array, and GetDI, GetDO and GetAIValue answer all of them rather
// than 0 from channel 64 on: boards report past 64 (the IOS2 board has 66 converters), and a
// bound at 64 would hand a client a made-up 0 for a channel the controller did report. A client
// that never asks past 63 reads exactly what it read before.
//
// Plain C++; main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "model/hard3_data_info.h"
#include "model/unit_model.h"

namespace tarvel::model {

struct Hard3Board {
  static constexpr int kChannels = 112;
  static constexpr int kArrays = 4;
  static constexpr int kHeaderWords = 4;
  static constexpr int kMachineData = 64;
  static constexpr int kBoardWords = 8;

  std::int16_t present = 0;  // -1 present, 0 absent
  std::int32_t number = 0;
  std::array<std::int32_t, kHeaderWords> headerWords{};
  std::array<std::int32_t, kArrays> counts{112, 112, 12, 64};
  std::array<std::array<std::uint16_t, kChannels>, kArrays> words{};
  std::array<double, kChannels> a1{};  // converted first array
  std::array<double, kChannels> a2{};  // converted second array
  std::array<double, kMachineData> machineData{};
  std::array<std::int32_t, kBoardWords> boardWords{-1, -1, -1, -1, -1, -1, -1, -1};
  bool changed = false;  // presence went from absent to present in a board report
};

// Values for the operation panel's dials (ASEM columns): each set member is a new reading to
// compare with the dial record and send when it differs. `fieldValue` is sent as it stands.
struct Hard3PanelValues {
  std::array<std::optional<std::int32_t>, 8> dial{};  // dial words 2..7 used
  std::optional<std::int32_t> fieldValue;
  bool any() const {
    for (const auto& d : dial) {
      if (d) return true;
    }
    return fieldValue.has_value();
  }
};

class TOrvoHard3Info : public TUnitModel {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kBoards = 16;
  static constexpr int kTailReals = 30;
  static constexpr int kTailInts = 30;
  static constexpr int kStoredReals = 14;
  static constexpr int kStoredInts = 11;
  static constexpr int kItem13Words = 16;
  static constexpr int kGauges = 5;
  static constexpr int kLatches = 9;  // LA..LI
  static constexpr std::chrono::seconds kMachineDataHold{10};
  enum BoardNumber : int {
    kPower = 0,
    kEGun = 1,
    kSid = 2,
    kIos = 3,
    kEoc1 = 4,
    kEoc2 = 5,
    kIos2 = 6,
    kEos = 7,
    kEGun2 = 8,
    kArGun = 9,
    kEoc = 10,
    kPower2 = 11,
  };

  // The ASEM flag is read from the fixed FIBSystem.INI; tests set it with SetUseASEM.
  TOrvoHard3Info();

  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  // A copy of board b's record; a default record for b outside 0..15.
  Hard3Board Board(int b) const;
  // The same without the copy (the publication pass reads several boards per change).
  const Hard3Board& BoardRef(int b) const;
  bool IsBoardPresent(int b) const;

  // Channel accessors by address board * 256 + channel.
  std::uint16_t GetAdc(int address) const;  // first array, raw
  double GetAIValue(int address) const;     // first array, converted
  std::uint16_t GetDac(int address) const;  // second array (the DAC image)
  double GetAOValue(int address) const;     // second array, converted
  std::uint16_t GetDI(int address) const;   // third array
  bool GetDIBit(int address, int bit) const;
  std::uint16_t GetDO(int address) const;  // fourth array
  bool GetDOBit(int address, int bit) const;
  // The images written while the link is down (offline); out-of-range addresses are ignored.
  void SetDacImage(int address, std::uint16_t value);
  void SetDOImage(int address, std::uint16_t value);
  void SetDOBitImage(int address, int bit, bool on);

  // Whether power unit n is on, as the boards tell it: n = 8 from the POWER board's inputs, the
  // others from the IOS board (IOS2 when the tail selects it) unless the POWER board reports the
  // column power off. Unit 7 is not on the boards: nullopt, the power model answers it.
  std::optional<bool> PowerStatus(int n) const;

  // Machine data value n (0..63) of board b; 0 outside.
  double MachineData(int b, int n) const;
  // A machine-data value written while no report can bring it (offline); ignored outside.
  void SetMachineDataImage(int b, int n, double v);

  // No report carries these: the probe range is the clients' own, the control type the one
  // last sent to the controller.
  double ProbeRangeHigh() const { return probeRangeHigh_; }
  double ProbeRangeLow() const { return probeRangeLow_; }
  void SetProbeRangeHigh(double v) { probeRangeHigh_ = v; }
  void SetProbeRangeLow(double v) { probeRangeLow_ = v; }
  std::int32_t OpPanelControlType() const { return opPanelControlType_; }
  void SetOpPanelControlType(std::int32_t v) { opPanelControlType_ = v; }

  // Tail values of the board report.
  std::int32_t MagCode() const { return magCode_; }
  // R1..R14 by number (1-based); 0 outside.
  double TailReal(int n) const;
  // I1..I11 by number (1-based); 0 outside.
  std::int32_t TailInt(int n) const;
  double MagKX() const { return TailReal(1); }
  double MagKY() const { return TailReal(2); }
  double RefAccV() const { return TailReal(3); }
  double ShiftKX() const { return TailReal(4); }
  double ShiftKY() const { return TailReal(5); }
  std::int32_t Ios2Selector() const { return TailInt(2); }
  // The beam-mode word: I7 of the board report's tail, or the last item-16 report.
  std::int32_t BeamModeWord() const { return beamMode_; }
  std::int32_t ScanSizeX() const { return TailInt(10); }
  std::int32_t ScanSizeY() const { return TailInt(11); }
  double AltContrast() const { return altContrast_; }
  std::uint16_t Item13Word(int i) const;

  std::int16_t ScanLinkWord() const { return scanLink_; }
  std::int16_t IosLockWord() const { return iosLock_; }
  std::int16_t PowerFlagWord() const { return powerFlag_; }
  // Bit k stands for alarm 65 + k.
  std::uint32_t AlarmWord() const { return alarmWord_; }

  // Gauge types of GAUGE1..GAUGE5 (0..4 = "TYPE1".."TYPE5"); out-of-range i is ignored.
  void SetGaugeType(int i, std::int32_t type);
  std::int32_t GaugeType(int i) const;
  bool UseASEM() const { return useASEM_; }
  void SetUseASEM(bool on) { useASEM_ = on; }

  // Test-and-clear change flags.
  bool TakePowerChanged() { return Take(powerChanged_); }
  bool TakeEGunChanged() { return Take(eGunChanged_); }
  bool TakeEosChanged() { return Take(eosChanged_); }
  bool TakeIosChanged() { return Take(iosChanged_); }
  bool TakeBoard10Changed() { return Take(board10Changed_); }
  bool TakeMagChanged() { return Take(magChanged_); }
  bool TakeItem13Changed() { return Take(item13Changed_); }
  bool TakeBoardWordsChanged() { return Take(boardWordsChanged_); }
  bool TakeAlarmChanged() { return Take(alarmChanged_); }
  // Test-and-clear of board b's board-changed flag.
  bool TakeBoardChanged(int b);
  // True once, and only when kMachineDataHold has passed since the last item-18 report.
  bool TakeMachineDataReady(Clock::time_point now = Clock::now());

  // Panel values collected since the last call (only with the ASEM flag set).
  Hard3PanelValues TakePanelValues();

  THard3DataInfo& DataInfo() { return dataInfo_; }
  const THard3DataInfo& DataInfo() const { return dataInfo_; }

  // The field value of magnification knob code 0x8000 + k (k = 0..23); 100000 for other codes.
  // The panel gets it times the knob scale: I11 / 1000 from the last item-2 tail whose I11 was
  // positive, 1.0 before any. The scan size I11 is said to set the scale without saying how;
  // this reading sends the listed field values unchanged until a size is reported, and never
  // turns the dial to 0 on a missing or nonsensical size.
  static std::int32_t KnobFieldValue(std::int32_t code);

 private:
  struct Latch {
    bool on = false;
    Clock::time_point start{};
  };
  static bool Take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
  }
  // Board and channel of an address; false when outside the record.
  static bool Split(int address, int* board, int* channel);
  const Hard3Board* At(int address, std::size_t* channel) const;

  void ReceivePresence(std::span<const std::uint8_t> payload);
  void ReceiveBoards(std::span<const std::uint8_t> payload, Clock::time_point now);
  void ReceiveItem13(std::span<const std::uint8_t> payload);
  void ReceiveMachineData(std::span<const std::uint8_t> payload, Clock::time_point now);
  void ReceiveBoardWords(std::span<const std::uint8_t> payload);

  void UpdateAlarms(int b, int channel, std::uint16_t w, Clock::time_point now);
  void ExpireLatches(Clock::time_point now);
  void Convert(int b);
  void ConvertIos(int b);
  void ForwardPanel();
  void TakeKnobCode(std::int32_t code);

  std::array<Hard3Board, kBoards> boards_{};
  std::int32_t magCode_ = 0;
  std::array<double, kStoredReals> reals_{};
  std::array<std::int32_t, kStoredInts> ints_{};
  std::int32_t beamMode_ = 0;
  double altContrast_ = 0.0;
  std::array<std::uint16_t, kItem13Words> item13_{};
  std::int16_t scanLink_ = 0;
  std::int16_t iosLock_ = 0;
  std::int16_t powerFlag_ = 0;
  std::uint32_t alarmWord_ = 0;
  std::array<Latch, kLatches> latches_{};
  std::array<std::int32_t, kGauges> gaugeTypes_{0, 0, 1, 2, 1};
  bool useASEM_ = false;
  double knobScale_ = 1.0;
  std::optional<std::int32_t> lastKnobCode_;
  Hard3PanelValues panel_;
  double probeRangeHigh_ = 0.0;
  double probeRangeLow_ = 0.0;
  std::int32_t opPanelControlType_ = 0;

  bool powerChanged_ = false;
  bool eGunChanged_ = false;
  bool eosChanged_ = false;
  bool iosChanged_ = false;
  bool board10Changed_ = false;
  bool magChanged_ = false;
  bool item13Changed_ = false;
  bool boardWordsChanged_ = false;
  bool alarmChanged_ = false;
  bool machineDataPending_ = false;
  Clock::time_point machineDataAt_{};

  THard3DataInfo dataInfo_;
};

}  // namespace tarvel::model
