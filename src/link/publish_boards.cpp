// The publication steps of the I/O boards (Hard3 and Hard2) and the optics block they fill.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "base/notification_ids.h"
#include "link/dispatcher.h"

namespace tarvel::link {
namespace {

using H3 = model::TOrvoHard3Info;

constexpr int kIonChamberInterlockAlarm = 8;
constexpr int kMainChamberInterlockAlarm = 9;
constexpr std::uint16_t kIonChamberInterlockBit = 1u << 10;  // POWER board W3[0]
constexpr std::uint16_t kMainChamberInterlockBit = 1u << 9;
// Fine beam shift of the IOS2 board: machine data 12 and 13 are 13-bit DAC codes over ±10.
constexpr int kBeamShiftBits = 13;
constexpr double kBeamShiftLow = -10.0;
constexpr double kBeamShiftHigh = 10.0;

bool Bit(std::uint16_t w, int bit) {
  return ((w >> bit) & 1u) != 0;
}

// The board an IOS change publishes: IOS2 when present, else IOS.
int IosBoard(const H3& h3) {
  return h3.IsBoardPresent(H3::kIos2) ? H3::kIos2 : H3::kIos;
}

}  // namespace

void TDispatcher::PublishHard3Power() {
  const model::Hard3Board& power = models_.Hard3.BoardRef(H3::kPower);
  shm::OpticsBlock o;
  o.value[16] = power.a1[2];
  o.value[17] = power.a1[0];
  KeepFinite(o);
  const base::Status st = records_.Monitor.WriteOpticsTail(o.value[16], o.value[17]);
  if (st.ok()) {
    publishedOptics_[16] = o.value[16];
    publishedOptics_[17] = o.value[17];
  }
  Landed(kRetryPower, st);
}

void TDispatcher::KeepFinite(shm::OpticsBlock& block) const {
  for (std::size_t i = 0; i < block.value.size(); ++i) {
    if (!std::isfinite(block.value[i])) block.value[i] = publishedOptics_[i];
  }
}

base::Status TDispatcher::WriteOptics(const shm::OpticsBlock& block) {
  const base::Status st = records_.Monitor.WriteOpticsBlock(block);
  if (st.ok()) publishedOptics_ = block.value;
  return st;
}

shm::OpticsBlock TDispatcher::Hard3OpticsBlock(int board) const {
  const H3& h3 = models_.Hard3;
  const model::Hard3Board& b = h3.BoardRef(board);
  const model::Hard3Board& power = h3.BoardRef(H3::kPower);
  shm::OpticsBlock o;
  auto& v = o.value;
  v[0] = b.a2[5];
  v[1] = b.a2[6];
  v[2] = b.a2[7];
  v[3] = b.a2[8];
  v[4] = b.a2[11];
  v[5] = b.a2[12];
  v[6] = b.a2[9];
  v[7] = b.a2[10];
  if (board == H3::kIos2) {
    // Machine data that are not numbers give no code; the value keeps what it last published.
    const auto shift = [](double m) {
      const std::optional<std::int32_t> code = FloorToCode(m);
      return code ? DacToValue(*code, kBeamShiftBits, kBeamShiftLow, kBeamShiftHigh)
                  : std::numeric_limits<double>::quiet_NaN();
    };
    v[8] = shift(b.machineData[12]);
    v[9] = shift(b.machineData[13]);
  } else {
    v[8] = b.a2[18];
    v[9] = b.a2[20];
  }
  // A code outside the table was not published; the block keeps the last one that was.
  const std::int32_t code = h3.MagCode();
  o.magCode = code >= 0 && code < kMagCodes ? PackMagCode(code) : publishedMagCode_;
  // Brightness and contrast: the alternative detector is read when the detector board (IOS, or
  // IOS2 without IOS) selects it in its output word 4.
  int detector = -1;
  if (h3.IsBoardPresent(H3::kIos)) {
    detector = H3::kIos;
  } else if (h3.IsBoardPresent(H3::kIos2)) {
    detector = H3::kIos2;
  }
  const std::uint16_t w = detector >= 0 ? h3.BoardRef(detector).words[3][4] : 0;
  if ((w & 0x2C0) != 0x2C0 && Bit(w, 9)) {
    v[11] = b.a2[27];
    v[12] = b.a2[26];
  } else {
    v[11] = b.a2[25];
    v[12] = b.boardWords[1] == 1 ? h3.AltContrast() : b.a2[24];
  }
  o.word13 = h3.IosLockWord();
  v[14] = b.a1[14] / 1000.0;
  v[15] = b.a1[12] / 1000.0;
  v[16] = power.a1[2];
  v[17] = power.a1[0];
  v[18] = b.a1[15] * 1e12;
  v[19] = h3.TailReal(6);
  o.word20 = Bit(b.words[3][4], 5) ? 1 : 0;
  v[21] = b.a2[28];
  o.word22 = h3.PowerFlagWord();
  KeepFinite(o);
  return o;
}

void TDispatcher::PublishHard3Ios() {
  H3& h3 = models_.Hard3;
  const int board = IosBoard(h3);
  const model::Hard3Board& b = h3.BoardRef(board);
  shm::TOrvoMonitData::IosPublication p;
  p.block = Hard3OpticsBlock(board);
  p.constants = {h3.MagKX(), h3.MagKY(), h3.RefAccV(), h3.ShiftKX(), h3.ShiftKY()};
  p.reportA = b.a1[3];
  p.reportB = b.a1[2];
  p.reportWord = Bit(b.words[3][0], 2) ? 1 : 0;
  p.reportFlag = Bit(b.words[2][0], 5) ? 32 : 0;
  p.scanLink = h3.ScanLinkWord();
  const base::Result<double> before = records_.Monitor.PublishIosChange(p);
  if (before.ok()) publishedOptics_ = p.block.value;
  // Compared as bits: a NaN held on both sides is no new reference.
  const double acc = h3.RefAccV();
  if (before.ok() && std::memcmp(&*before, &acc, sizeof acc) != 0) {
    notify_.NotifyChange(base::kNotifyChangeAccRef);
  }
  notify_.NotifyChange(base::kNotifyChangeOptics);

  const std::uint16_t interlocks = h3.BoardRef(H3::kPower).words[2][0];
  const bool ionChamber = (interlocks & kIonChamberInterlockBit) != 0;
  const bool mainChamber = (interlocks & kMainChamberInterlockBit) != 0;
  if (ionChamber || mainChamber) {
    if (ionChamber && !AlarmSet(kIonChamberInterlockAlarm)) {
      (void)RaiseAlarm(kIonChamberInterlockAlarm, base::TAlarmNotice::kSetAndShow);
    }
    if (mainChamber && !AlarmSet(kMainChamberInterlockAlarm) &&
        !link_.VacuumOperationFlags().any()) {
      (void)RaiseAlarm(kMainChamberInterlockAlarm, base::TAlarmNotice::kSetAndShow);
    }
  } else {
    if (AlarmSet(kIonChamberInterlockAlarm)) ClearAlarm(kIonChamberInterlockAlarm);
    if (AlarmSet(kMainChamberInterlockAlarm)) ClearAlarm(kMainChamberInterlockAlarm);
  }
  if (h3.TakeBoardWordsChanged()) notify_.NotifyChange(base::kNotifyHard3BoardWords);
}

void TDispatcher::PublishHard3EGun() {
  const model::Hard3Board& g = models_.Hard3.BoardRef(H3::kEGun);
  const std::array<double, 6> values = {g.a2[8], g.a2[9], g.a2[1], g.a2[3], g.a2[2], g.a1[12]};
  Landed(kRetryEGun, records_.Monitor.WriteUnitReport(values, 0));
}

void TDispatcher::PublishHard3Eos() {
  // Channels 11 to 14 are not published.
  static constexpr std::array<int, shm::kMonitSemValueCount> kChannels = {
      0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  const model::Hard3Board& eos = models_.Hard3.BoardRef(H3::kEos);
  std::array<double, shm::kMonitSemValueCount> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = eos.a1[static_cast<std::size_t>(kChannels[i])];
  }
  Landed(kRetryEos, records_.MonitoringSEM.PublishMonitoringSEM(values));
}

shm::OpticsBlock TDispatcher::Hard2OpticsBlock() const {
  const model::Hard2Information& h = models_.Hard2.Information();
  const model::OptFibInformation optics = models_.OptFib.Information();
  const auto& in = h.values;
  shm::OpticsBlock o;
  auto& v = o.value;
  for (int i = 0; i <= 5; ++i) v[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(i)];
  v[6] = in[10];
  v[7] = in[11];
  v[8] = in[6];
  v[9] = in[7];
  o.magCode = optics.word10;
  v[11] = in[8];
  v[12] = in[9];
  o.word13 = optics.switchA;
  v[14] = in[66] * 10.0;
  v[15] = in[68] * 10.0;
  v[16] = model::TOrvoOptFibInfo::GaugePressure1(in[97]);
  const std::string& name = models_.System.SysName();
  if (name == "ORVO450SEC" || name == "ORVO450C") {
    v[17] = model::TOrvoOptFibInfo::GaugePressure2(in[96]);
  } else {
    // Above the gauge's range the record shows the marker (at most 0, never a pressure), so no
    // client takes the last in-range pressure for the column's.
    v[17] = model::TOrvoOptFibInfo::GaugeDisplayOrMarker(in[96]);
  }
  v[18] = h.real;
  v[19] = 1.0;
  o.word20 = (h.inputBytes[0] & 0x40) != 0 ? 1 : 0;
  v[21] = in[21];
  o.word22 = h.panelFlag;
  KeepFinite(o);
  return o;
}

void TDispatcher::PublishHard2() {
  Landed(kRetryHard2, WriteOptics(Hard2OpticsBlock()));
  notify_.NotifyChange(base::kNotifyChangeOptics);
}

void TDispatcher::PublishCpdReport() {
  const model::CPDInformation cpd = models_.CPD.UnitReport();
  Landed(kRetryCpd, records_.Monitor.WriteUnitReport(cpd.value1, cpd.value2, cpd.mode, cpd.flag));
}

}  // namespace tarvel::link
