// TOrvoMonitData: creation steps and the typed accessors. The initial-data file is in
// monit_init_data.cpp, the alarm table and hardware error log in monit_alarms.cpp.
#include "shm/monit_data.h"

#include <array>
#include <cstring>

#include "shm/extended.h"

namespace tarvel::shm {
namespace {

// Code 9 indexes that hold extended reals. The others in 0..22 (10, 13, 20 and 22) are the integer
// words that OpticsBlockBytes copies raw, so reading or writing them as extended values would
// misread those bytes.
bool IsExtendedOpticsIndex(int i) {
  return (i >= 0 && i <= 9) || i == 11 || i == 12 || (i >= 14 && i <= 19) || i == 21;
}

// This only builds the OutOfRange status. Callers pass it through Report so the refusal is also
// reported, not just returned.
base::Status Refused(const std::string& what, int i) {
  return base::Status::OutOfRange(what + " index " + std::to_string(i) + " is out of range");
}

}  // namespace

// Only the master runs the creation steps, and only on an open section. Each write's status is
// discarded, so one failed step never stops the ones after it. The log rotation runs whether or
// not the section opened.
TOrvoMonitData::TOrvoMonitData(bool master, RecordOptions options)
    : TOrvoSharedData(std::string(kMonitorRecord), master, std::move(options)) {
  if (!master) return;
  if (IsOpen()) {
    (void)SetMonitorWord(-1);
    (void)WriteI32(Named("Reserved13", 2), 1);
    (void)Locked([](HeldRecord& h) {
      bool ok = h.WriteI32(Named("AlarmPresent"), 0) && h.WriteI32(Named("LowestAlarm"), -1);
      for (int n = 0; ok && n < kAlarmCount; ++n) ok = h.WriteI16(code::kAlarmFlag, n, 0);
      return ok;
    });
    (void)WriteI32(Named("CLType"), 1);
  }
  const base::Status rot = RotateHardwareLog();
  if (!rot.ok()) (void)Report(rot);
}

base::Result<double> TOrvoMonitData::GetStageConstant(int i) {
  return ReadExtended(code::kStageConstant, i);
}

base::Result<bool> TOrvoMonitData::GetZSafetyFlag() {
  // The threshold turns the stored real into a flag: 1.0 gives true, 0.0 and 0.4 give false. A
  // failed read returns its Status rather than false.
  auto v = GetStageConstant(22);
  if (!v.ok()) return v.status();
  return *v > 0.5;
}

base::Result<std::int32_t> TOrvoMonitData::GetPowerMode(int i) {
  return ReadI32(code::kPowerMode, i);
}

// --- aperture ---

base::Status TOrvoMonitData::SetApertureState(std::int32_t x, std::int32_t y, std::int32_t s1,
                                              std::int32_t s2) {
  // The four aperture words are written in one hold. The && chain stops at the first failed write
  // and leaves the later words as they were.
  return Locked([&](HeldRecord& h) {
    return h.WriteI32(Named("ApertureX"), x) && h.WriteI32(Named("ApertureY"), y) &&
           h.WriteI32(Named("ApertureState1"), s1) && h.WriteI32(Named("ApertureState2"), s2);
  });
}

base::Status TOrvoMonitData::SetApertureMoving(std::int16_t v) {
  return WriteI16(Named("ApertureMoving"), v);
}
base::Result<std::int16_t> TOrvoMonitData::GetApertureMoving() {
  return ReadI16(Named("ApertureMoving"));
}
base::Status TOrvoMonitData::SetApertureNo(std::int32_t n) {
  return WriteI32(Named("ApertureNo"), n);
}

base::Result<std::int32_t> TOrvoMonitData::GetApertureNo() {
  std::int32_t n = 0;
  std::int16_t moving = 0;
  // The moving flag and the number are read in the same hold, so they come from the same moment.
  base::Status st = Locked([&](HeldRecord& h) {
    return h.ReadI16(Named("ApertureMoving"), &moving) && h.ReadI32(Named("ApertureNo"), &n);
  });
  if (!st.ok()) return st;
  // Example: moving 1 with number 3 gives -1, and moving 0 with number 3 gives 3.
  return moving != 0 ? -1 : n;
}

base::Result<std::int32_t> TOrvoMonitData::GetApertureX() {
  return ReadI32(Named("ApertureX"));
}
base::Result<std::int32_t> TOrvoMonitData::GetApertureY() {
  return ReadI32(Named("ApertureY"));
}

// --- track ball ---

base::Result<std::int32_t> TOrvoMonitData::GetTrackBall(int axis, int i) {
  // Only the axis is checked here. The index i is passed on to the indexed read of the chosen
  // code.
  if (axis != 0 && axis != 1) return Report(Refused("track-ball axis", axis));
  return ReadI32(axis == 0 ? code::kTrackBallX : code::kTrackBallY, i);
}

base::Status TOrvoMonitData::SetTrackBall(int axis, int i, std::int32_t v) {
  if (axis != 0 && axis != 1) return Report(Refused("track-ball axis", axis));
  return WriteI32(axis == 0 ? code::kTrackBallX : code::kTrackBallY, i, v);
}

// --- vacuum ---

base::Status TOrvoMonitData::SetDeviceState(int i, std::int16_t v) {
  return WriteI16(code::kDeviceState, i, v);
}
base::Status TOrvoMonitData::SetValveState(int i, std::int16_t v) {
  return WriteI16(code::kValveState, i, v);
}
base::Status TOrvoMonitData::SetDeviceState3(int i, std::int16_t v) {
  return WriteI16(code::kDeviceState3, i, v);
}
base::Result<std::int16_t> TOrvoMonitData::GetDeviceState(int i) {
  return ReadI16(code::kDeviceState, i);
}
base::Result<std::int16_t> TOrvoMonitData::GetValveState(int i) {
  return ReadI16(code::kValveState, i);
}
base::Result<std::int16_t> TOrvoMonitData::GetDeviceState3(int i) {
  return ReadI16(code::kDeviceState3, i);
}
base::Status TOrvoMonitData::SetDeviceChanged(int i, std::int16_t v) {
  return WriteI16(code::kDeviceChanged, i, v);
}
base::Status TOrvoMonitData::SetValveChanged(int i, std::int16_t v) {
  return WriteI16(code::kValveChanged, i, v);
}
base::Status TOrvoMonitData::SetDevice3Changed(int i, std::int16_t v) {
  return WriteI16(code::kDevice3Changed, i, v);
}
base::Result<std::int16_t> TOrvoMonitData::GetDeviceChanged(int i) {
  return ReadI16(code::kDeviceChanged, i);
}
base::Result<std::int16_t> TOrvoMonitData::GetValveChanged(int i) {
  return ReadI16(code::kValveChanged, i);
}
base::Result<std::int16_t> TOrvoMonitData::GetDevice3Changed(int i) {
  return ReadI16(code::kDevice3Changed, i);
}
base::Status TOrvoMonitData::SetVacuumValue1(std::int32_t v) {
  return WriteI32(Named("VacuumValue1"), v);
}
base::Status TOrvoMonitData::SetVacuumValue2(std::int32_t v) {
  return WriteI32(Named("VacuumValue2"), v);
}
base::Result<std::int32_t> TOrvoMonitData::GetVacuumValue1() {
  return ReadI32(Named("VacuumValue1"));
}
base::Result<std::int32_t> TOrvoMonitData::GetVacuumValue2() {
  return ReadI32(Named("VacuumValue2"));
}

// --- optics ---

base::Status TOrvoMonitData::SetOpticsValue(int i, double x) {
  // Integer slots are refused before any access, because their bytes are not an extended value.
  if (!IsExtendedOpticsIndex(i)) return Report(Refused("extended optics value", i));
  return WriteExtended(code::kOptics, i, x);
}

base::Result<double> TOrvoMonitData::GetOpticsValue(int i) {
  if (!IsExtendedOpticsIndex(i)) return Report(Refused("extended optics value", i));
  return ReadExtended(code::kOptics, i);
}

namespace {

// The optics block in offset order: 3008 .. 3207, 200 bytes.
std::array<std::uint8_t, 200> OpticsBlockBytes(const OpticsBlock& block) {
  // The buffer is value-initialised, so any byte left unwritten is zero.
  std::array<std::uint8_t, 200> bytes{};
  std::size_t at = 0;
  // Each helper writes at `at` and advances it, so the calls below must follow the fields' offset
  // order exactly. The 200 bytes are 19 extended values plus 10 bytes of integers (4 + 2 + 2 + 2).
  auto ext = [&](double v) {
    EncodeExtended(v, std::span<std::uint8_t, kExtendedSize>(bytes.data() + at, kExtendedSize));
    at += kExtendedSize;
  };
  // The integers are copied in the host's byte order.
  auto raw = [&](const void* p, std::size_t n) {
    std::memcpy(bytes.data() + at, p, n);
    at += n;
  };
  for (int i = 0; i <= 9; ++i) ext(block.value[i]);
  raw(&block.magCode, 4);
  ext(block.value[11]);
  ext(block.value[12]);
  raw(&block.word13, 2);
  for (int i = 14; i <= 19; ++i) ext(block.value[i]);
  raw(&block.word20, 2);
  ext(block.value[21]);
  raw(&block.word22, 2);
  return bytes;
}

// The 24-byte form of the unit report; bytes 22..23 stay zero.
std::array<std::uint8_t, 24> UnitReportBytes(double a, double b, std::int32_t word,
                                             std::int16_t flag) {
  // Zero-initialisation leaves bytes 22..23 zero. a, b, word and flag are copied at 0, 8, 16 and
  // 20 in the host's byte order.
  std::array<std::uint8_t, 24> bytes{};
  std::memcpy(bytes.data(), &a, 8);
  std::memcpy(bytes.data() + 8, &b, 8);
  std::memcpy(bytes.data() + 16, &word, 4);
  std::memcpy(bytes.data() + 20, &flag, 2);
  return bytes;
}

}  // namespace

base::Status TOrvoMonitData::WriteOpticsBlock(const OpticsBlock& block) {
  // The 200-byte image is written as one block from the CondenserLens field, which therefore must
  // begin the optics area that the image covers.
  return WriteBlock(Named("CondenserLens"), OpticsBlockBytes(block));
}

base::Status TOrvoMonitData::PublishMagnification(double fieldValue, std::int32_t packedCode) {
  // The field value and the packed code are written in one hold, so a reader never sees a new
  // field value with the old code.
  return Locked([&](HeldRecord& h) {
    constexpr FieldId field = Named("FieldValue");
    return h.WriteExtended(field.code, field.index, fieldValue) &&
           h.WriteI32(Named("MagCode"), packedCode);
  });
}

base::Result<double> TOrvoMonitData::PublishIosChange(const IosPublication& p) {
  double before = 0;
  // Order matters here. The optics block is written, then the old acceleration reference
  // (Hard3Const index 2) is read, and only then are the constants overwritten. If the constants
  // were written first, `before` would be the new value. Writes made before a failing step stay in
  // place.
  base::Status st = Locked([&](HeldRecord& h) {
    constexpr FieldId acc = Named("Hard3Const", 2);
    constexpr FieldId consts = Named("Hard3Const");
    constexpr FieldId block = Named("CondenserLens");
    constexpr FieldId report = Named("UnitReport");
    // This copies the five constants, 40 bytes, into a byte array, so they go into the area as one
    // block in MagKX..ShiftKY order.
    std::array<std::uint8_t, sizeof p.constants> c{};
    std::memcpy(c.data(), p.constants.data(), c.size());
    return h.Write(block.code, block.index, OpticsBlockBytes(p.block)) &&
           h.ReadDouble(acc.code, acc.index, &before) && h.Write(consts.code, consts.index, c) &&
           h.Write(report.code, report.index,
                   UnitReportBytes(p.reportA, p.reportB, p.reportWord, p.reportFlag)) &&
           h.WriteI16(Named("ScanLinkWord"), p.scanLink);
  });
  if (!st.ok()) return st;
  return before;
}

base::Status TOrvoMonitData::WriteOpticsTail(double value16, double value17) {
  // The two extended values are encoded back to back and written as one block starting at
  // OpticsValue index 2.
  std::array<std::uint8_t, 2 * kExtendedSize> bytes{};
  EncodeExtended(value16, std::span<std::uint8_t, kExtendedSize>(bytes.data(), kExtendedSize));
  EncodeExtended(
      value17, std::span<std::uint8_t, kExtendedSize>(bytes.data() + kExtendedSize, kExtendedSize));
  return WriteBlock(Named("OpticsValue", 2), bytes);
}

base::Status TOrvoMonitData::SetMagCode(std::int32_t v) {
  return WriteI32(Named("MagCode"), v);
}

base::Result<std::int32_t> TOrvoMonitData::GetMagIndex() {
  // MagCode packs three bytes. For example, 0x00030207 gives index 7, byte 1 = 2 and byte 2 = 3.
  // The & 0xFF keeps each result in 0..255, even when the word is negative.
  auto v = ReadI32(Named("MagCode"));
  if (!v.ok()) return v.status();
  return *v & 0xFF;
}
base::Result<std::int32_t> TOrvoMonitData::GetMagByte1() {
  auto v = ReadI32(Named("MagCode"));
  if (!v.ok()) return v.status();
  return (*v >> 8) & 0xFF;
}
base::Result<std::int32_t> TOrvoMonitData::GetMagByte2() {
  auto v = ReadI32(Named("MagCode"));
  if (!v.ok()) return v.status();
  return (*v >> 16) & 0xFF;
}

// --- monitor words ---

base::Status TOrvoMonitData::SetScanLinkWord(std::int16_t v) {
  return WriteI16(Named("ScanLinkWord"), v);
}
base::Result<std::int16_t> TOrvoMonitData::GetScanLinkWord() {
  return ReadI16(Named("ScanLinkWord"));
}
base::Status TOrvoMonitData::SetMonitorWord(std::int16_t v) {
  return WriteI16(Named("MonitorWord"), v);
}
base::Result<std::int16_t> TOrvoMonitData::GetMonitorWord() {
  return ReadI16(Named("MonitorWord"));
}
base::Status TOrvoMonitData::SetFieldValue(double x) {
  return WriteExtended(Named("FieldValue"), x);
}
base::Result<double> TOrvoMonitData::GetFieldValue() {
  return ReadExtended(Named("FieldValue"));
}
base::Status TOrvoMonitData::SetMagLock(std::int16_t v) {
  return WriteI16(Named("MagLock"), v);
}
base::Result<std::int16_t> TOrvoMonitData::GetMagLock() {
  return ReadI16(Named("MagLock"));
}
base::Result<std::int32_t> TOrvoMonitData::GetCLType() {
  return ReadI32(Named("CLType"));
}

base::Status TOrvoMonitData::SetCLType(std::int32_t v) {
  return WriteI32(Named("CLType"), v);
}

base::Status TOrvoMonitData::MarkNotified(int message) {
  // The message number becomes a flag index by subtracting kFirstNotifyMessage. The flag is always
  // set to 1, and nothing here clears it.
  return WriteI16(code::kNotifyFlag, message - kFirstNotifyMessage, 1);
}

base::Result<std::int16_t> TOrvoMonitData::GetNotified(int message) {
  return ReadI16(code::kNotifyFlag, message - kFirstNotifyMessage);
}

base::Status TOrvoMonitData::WriteUnitReport(std::span<const double, 6> values, std::int32_t word) {
  // The 52-byte form is six doubles (48 bytes) followed by the 32-bit word at byte 48, copied in
  // the host's byte order.
  std::array<std::uint8_t, 52> bytes{};
  std::memcpy(bytes.data(), values.data(), 48);
  std::memcpy(bytes.data() + 48, &word, 4);
  return WriteBlock(Named("UnitReport"), bytes);
}

base::Status TOrvoMonitData::WriteUnitReport(double a, double b, std::int32_t word,
                                             std::int16_t flag) {
  return WriteBlock(Named("UnitReport"), UnitReportBytes(a, b, word, flag));
}

// --- scan ---

base::Status TOrvoMonitData::PublishScanWords(std::int32_t state, std::int16_t running,
                                              std::int32_t state2) {
  // The three scan words are written in one hold. A failure stops the chain, and the later words
  // keep their old values.
  return Locked([&](HeldRecord& h) {
    return h.WriteI32(Named("ScanState"), state) && h.WriteI16(Named("ScanRunning"), running) &&
           h.WriteI32(Named("ScanState2"), state2);
  });
}

base::Status TOrvoMonitData::SetScanState(std::int32_t v) {
  return WriteI32(Named("ScanState"), v);
}
base::Status TOrvoMonitData::SetScanRunning(std::int16_t v) {
  return WriteI16(Named("ScanRunning"), v);
}
base::Status TOrvoMonitData::SetScanState2(std::int32_t v) {
  return WriteI32(Named("ScanState2"), v);
}
base::Result<std::int32_t> TOrvoMonitData::GetScanState() {
  return ReadI32(Named("ScanState"));
}
base::Result<std::int16_t> TOrvoMonitData::GetScanRunning() {
  return ReadI16(Named("ScanRunning"));
}
base::Result<std::int32_t> TOrvoMonitData::GetScanState2() {
  return ReadI32(Named("ScanState2"));
}

// --- Hard3 constants ---

base::Status TOrvoMonitData::SetHard3Constants(double kx, double ky, double acc, double sx,
                                               double sy) {
  // The five constants are laid out in index order 0..4 (kx, ky, acc, sx, sy) and written as one
  // block. The getters below read that same order.
  const double v[kHard3ConstCount] = {kx, ky, acc, sx, sy};
  std::array<std::uint8_t, sizeof v> bytes{};
  std::memcpy(bytes.data(), v, sizeof v);
  return WriteBlock(Named("Hard3Const"), bytes);
}

base::Status TOrvoMonitData::SetHard3Constant(int i, double v) {
  // A bad index is returned directly, without Report, unlike the other refusals in this file.
  if (i < 0 || i >= kHard3ConstCount) {
    return base::Status::OutOfRange("Hard3 constant " + std::to_string(i) + " is not 0..4");
  }
  // The table maps the checked index to the constexpr field of that constant, so only the chosen
  // one is written.
  constexpr std::array<FieldId, kHard3ConstCount> kFields = {
      Named("Hard3Const", 0), Named("Hard3Const", 1), Named("Hard3Const", 2),
      Named("Hard3Const", 3), Named("Hard3Const", 4)};
  return WriteDouble(kFields[static_cast<std::size_t>(i)], v);
}

// MagKX is index 0 of the Hard3Const area. The getters that follow read indexes 1..4.
base::Result<double> TOrvoMonitData::GetMagKX() {
  return ReadDouble(Named("Hard3Const"));
}
base::Result<double> TOrvoMonitData::GetMagKY() {
  return ReadDouble(Named("Hard3Const", 1));
}
base::Result<double> TOrvoMonitData::GetRefAccV() {
  return ReadDouble(Named("Hard3Const", 2));
}
base::Result<double> TOrvoMonitData::GetShiftKX() {
  return ReadDouble(Named("Hard3Const", 3));
}
base::Result<double> TOrvoMonitData::GetShiftKY() {
  return ReadDouble(Named("Hard3Const", 4));
}

}  // namespace tarvel::shm
