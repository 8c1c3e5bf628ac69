// TOrvoMonitData: the monitor record "OrvoMonitorData", 3872 bytes.
//
// Offsets of every field are TSeekPosition's (seek_position.h). Beyond the typed accessors the
// record publishes what the initial-data file gave (PublishInitData; the file itself is
// config::TInitDataFile's), keeps the alarm table, and hands each raised alarm to the hardware
// error log (config/hardware_error_log.h), which whoever reads the initial data tells the data
// folder.
//
// Mendings of the original: indexes outside a field's area are refused (see TSeekPosition);
// SetAlarm sets the flag before it logs, and a log failure is logged and never reaches the
// caller; a bad value in the initial-data file takes its key's default and is reported, and
// the rest of the file still loads. Reads that fail return the Status; the caller keeps its
// last value.
//
// Borrowed: the stage record given to SetStageRecord (for the alarm-87 log line) must outlive
// this object or be reset. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "config/hardware_error_log.h"
#include "config/init_data_file.h"
#include "shm/shared_data.h"

namespace tarvel::shm {

class TOrvoStageData;

// The 200-byte optics block of WriteOpticsBlock (code 9 indexes 0..22 in offset order).
struct OpticsBlock {
  std::array<double, kOpticsIndexCount> value{};  // the extended indexes 0..9, 11, 12, 14..19, 21
  std::int32_t magCode = 0;                       // index 10
  std::int16_t word13 = 0;
  std::int16_t word20 = 0;
  std::int16_t word22 = 0;
};

class TOrvoMonitData : public TOrvoSharedData {
 public:
  using AlarmTextSource = std::function<std::string(int)>;

  // The master runs the creation steps: monitor word -1, reserved word 13/2 := 1, no alarms
  // (present 0, lowest -1, 151 flags 0), CL type 1, then RotateHardwareLog.
  explicit TOrvoMonitData(bool master, RecordOptions options = {});

  // --- initial data ---
  // Writes what one read of the initial-data file gave: the power modes and stage constants
  // present, every track-ball value, the CL type when present. Ok, or InvalidArgument listing
  // the file's problems (each bad value took its default) and the record writes that failed;
  // every value is written in every case.
  base::Status PublishInitData(const config::InitDataValues& values);

  base::Result<double> GetStageConstant(int i);
  base::Result<bool> GetZSafetyFlag();  // stage constant 22 > 0.5
  base::Result<std::int32_t> GetPowerMode(int i);

  // --- aperture (code 3) ---
  base::Status SetApertureState(std::int32_t x, std::int32_t y, std::int32_t s1, std::int32_t s2);
  base::Status SetApertureMoving(std::int16_t v);
  base::Result<std::int16_t> GetApertureMoving();
  base::Status SetApertureNo(std::int32_t n);
  base::Result<std::int32_t> GetApertureNo();  // -1 while the moving flag is non-zero
  base::Result<std::int32_t> GetApertureX();
  base::Result<std::int32_t> GetApertureY();

  // --- track ball (codes 16 X, 17 Y; axis 0 or 1) ---
  base::Result<std::int32_t> GetTrackBall(int axis, int i);
  // The record only; config::TInitDataFile::SaveTrackBall keeps the file.
  base::Status SetTrackBall(int axis, int i, std::int32_t v);

  // --- vacuum (codes 5, 6, 7, 24, 22, 23, 25) ---
  base::Status SetDeviceState(int i, std::int16_t v);
  base::Status SetValveState(int i, std::int16_t v);
  base::Status SetDeviceState3(int i, std::int16_t v);
  base::Result<std::int16_t> GetDeviceState(int i);
  base::Result<std::int16_t> GetValveState(int i);
  base::Result<std::int16_t> GetDeviceState3(int i);
  base::Status SetDeviceChanged(int i, std::int16_t v);
  base::Status SetValveChanged(int i, std::int16_t v);
  base::Status SetDevice3Changed(int i, std::int16_t v);
  base::Result<std::int16_t> GetDeviceChanged(int i);
  base::Result<std::int16_t> GetValveChanged(int i);
  base::Result<std::int16_t> GetDevice3Changed(int i);
  base::Status SetVacuumValue1(std::int32_t v);
  base::Status SetVacuumValue2(std::int32_t v);
  base::Result<std::int32_t> GetVacuumValue1();
  base::Result<std::int32_t> GetVacuumValue2();

  // --- optics (code 9) ---
  // The extended indexes only (0..9, 11, 12, 14..19, 21); others are refused.
  base::Status SetOpticsValue(int i, double x);
  base::Result<double> GetOpticsValue(int i);
  base::Status WriteOpticsBlock(const OpticsBlock& block);
  base::Status WriteOpticsTail(double value16, double value17);
  // The field value (code 10 index 2) and the packed magnification code in one hold.
  base::Status PublishMagnification(double fieldValue, std::int32_t packedCode);
  base::Status SetMagCode(std::int32_t v);
  base::Result<std::int32_t> GetMagIndex();  // byte 0
  base::Result<std::int32_t> GetMagByte1();
  base::Result<std::int32_t> GetMagByte2();

  // --- monitor words (code 10) ---
  base::Status SetScanLinkWord(std::int16_t v);
  base::Result<std::int16_t> GetScanLinkWord();
  base::Status SetMonitorWord(std::int16_t v);
  base::Result<std::int16_t> GetMonitorWord();
  base::Status SetFieldValue(double x);
  base::Result<double> GetFieldValue();
  base::Status SetMagLock(std::int16_t v);
  base::Result<std::int16_t> GetMagLock();
  base::Result<std::int32_t> GetCLType();
  // The record only; config::TInitDataFile::SaveCLType keeps the file.
  base::Status SetCLType(std::int32_t v);

  // Sets the flag of notification `message` (1124..1225) to 1.
  base::Status MarkNotified(int message);
  base::Result<std::int16_t> GetNotified(int message);

  // The unit-report area (code 12): six doubles and a 32-bit value, or the 24-byte form
  // (two doubles, a 32-bit value, a 16-bit value, two zero bytes).
  base::Status WriteUnitReport(std::span<const double, 6> values, std::int32_t word);
  base::Status WriteUnitReport(double a, double b, std::int32_t word, std::int16_t flag);

  // What a change of the Hard3 IOS board publishes, written in one hold: the optics block, the
  // Hard3 constants, the 24-byte unit report and the scan link word.
  struct IosPublication {
    OpticsBlock block;
    std::array<double, kHard3ConstCount> constants{};  // MagKX, MagKY, RefAccV, ShiftKX, ShiftKY
    double reportA = 0, reportB = 0;
    std::int32_t reportWord = 0;
    std::int16_t reportFlag = 0;
    std::int16_t scanLink = 0;
  };
  // Returns the acceleration reference the record held before the write.
  base::Result<double> PublishIosChange(const IosPublication& p);

  // --- scan (code 14) ---
  // Scan state, scan running and scan state 2 in one hold.
  base::Status PublishScanWords(std::int32_t state, std::int16_t running, std::int32_t state2);
  base::Status SetScanState(std::int32_t v);
  base::Status SetScanRunning(std::int16_t v);
  base::Status SetScanState2(std::int32_t v);
  base::Result<std::int32_t> GetScanState();
  base::Result<std::int16_t> GetScanRunning();
  base::Result<std::int32_t> GetScanState2();

  // --- Hard3 constants (code 15) ---
  base::Status SetHard3Constants(double kx, double ky, double acc, double sx, double sy);
  // One of them (0 MagKX, 1 MagKY, 2 RefAccV, 3 ShiftKX, 4 ShiftKY), the others unchanged.
  base::Status SetHard3Constant(int i, double v);
  base::Result<double> GetMagKX();
  base::Result<double> GetMagKY();
  base::Result<double> GetRefAccV();
  base::Result<double> GetShiftKX();
  base::Result<double> GetShiftKY();

  // --- alarms (codes 18, 19) ---
  // Sets flag n (0..150) and alarm-present, then appends the log line. True when the flag was
  // clear before. The log line is written on every call; its failure is logged only.
  base::Result<bool> SetAlarm(int n);
  // Clears flag n, then FirstAlarm; alarm-present := 0 when none is left.
  base::Status ResetAlarm(int n);
  // The lowest raised alarm number (also stored at 3564), or -1 (3564 unchanged).
  base::Result<int> FirstAlarm();
  // Flag n; 0 for n outside 0..150 without touching the section.
  base::Result<std::int16_t> GetAlarm(int n);
  // Flags 0..150 in one hold.
  base::Result<std::array<std::int16_t, kAlarmCount>> GetAlarms();
  // Flags first..first+out.size()-1 in one hold (a report's few flags without reading all 151);
  // OutOfRange, touching nothing, when the range leaves 0..150. `out` is unspecified on failure.
  base::Status GetAlarmRange(int first, std::span<std::int16_t> out);
  base::Result<std::int32_t> GetAlarmPresent();

  // --- hardware error log ---
  base::Status RotateHardwareLog();
  base::Status LogHardwareError(int n);
  // Where the log line's alarm text comes from (the error-message table); until one is set the
  // line carries " ", as the table answers a number it has no row for.
  void SetAlarmTextSource(AlarmTextSource source) { alarmText_ = std::move(source); }
  void SetStageRecord(TOrvoStageData* stage) { stage_ = stage; }
  const config::HardwareErrorLog& HardwareLog() const { return hardwareLog_; }
  config::HardwareErrorLog& HardwareLog() { return hardwareLog_; }

 private:
  base::Status WriteAlarmFlags(int n, bool raise, bool* wasClear);

  config::HardwareErrorLog hardwareLog_;
  AlarmTextSource alarmText_;        // the text of an alarm number, CP932
  TOrvoStageData* stage_ = nullptr;  // borrowed, for the alarm-87 line
};

}  // namespace tarvel::shm
