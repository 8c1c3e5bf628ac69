// TDummyOptics: the offline simulator's column, scan and ion-source values.
//
// What the scan, optics and ion objects keep while they cannot reach the controller: the
// scanning flag, rotation and scan mode, the optics settings (in volts, by their index in the
// monitor record's optics area), brightness and contrast, the eleven power states, the SEM mode
// and magnification word, the ion source's current mode and the probe current. Settings that
// clients read back through the monitor record are written there too. Owned by TDummy, over its
// shared records and notification port. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "base/notification_port.h"
#include "base/status.h"
#include "shm/shared_records.h"

namespace tarvel::simulator {

class TDummyOptics {
 public:
  static constexpr int kPowerUnits = 11;  // numbers 0..10
  static constexpr int kMagCodes = 24;    // codes 0..23
  // Indexes of the monitor record's optics area that the setters write.
  static constexpr int kOpticsIndexes = 13;

  TDummyOptics(shm::TSharedRecords& records, base::TNotificationPort& notifications)
      : records_(records), notifications_(notifications) {}
  TDummyOptics(const TDummyOptics&) = delete;
  TDummyOptics& operator=(const TDummyOptics&) = delete;

  // ---- scan
  bool Scanning() const { return scanning_; }
  void SetScanning(bool on) { scanning_ = on; }
  double Rotation() const { return rotation_; }
  void SetRotation(double degrees) { rotation_ = degrees; }
  std::int32_t ScanMode() const { return scanMode_; }
  void SetScanMode(std::int32_t mode) { scanMode_ = mode; }

  // ---- optics
  // The simulator's copy of optics setting `index` (0..12) and the monitor record's value; an
  // index the record has no value for keeps the copy only.
  base::Status StoreOptics(int index, double volts);
  double Optics(int index) const;
  double Brightness() const { return brightness_; }
  void SetBrightness(double v) { brightness_ = v; }
  double Contrast() const { return contrast_; }
  void SetContrast(double v) { contrast_ = v; }
  // Power unit `no` (0..10); the caller checks the range.
  std::int32_t Power(int no) const { return power_.at(static_cast<std::size_t>(no)); }
  void SetPower(int no, std::int32_t onoff) { power_.at(static_cast<std::size_t>(no)) = onoff; }
  bool SemMode() const { return semMode_; }
  void SetSemMode(bool on) { semMode_ = on; }
  // Byte 0 the FIB magnification code, byte 1 the SEM one.
  std::int32_t MagWord() const { return magWord_; }
  // A magnification change (code 0..23, checked by the caller): the field width and the word go
  // to the monitor record (and the SEM record in SEM mode), then 1138.
  base::Status ChangeMagnification(int code) { return ChangeMagnification(code, semMode_); }
  // The same on the SEM's path (`sem`) or the FIB's, whatever the SEM mode (a client's beam mode).
  base::Status ChangeMagnification(int code, bool sem);
  double ProbeCurrent() const { return probeCurrent_; }
  void SetProbeCurrent(double v) { probeCurrent_ = v; }

  // ---- ion source
  std::int32_t IonCurrentMode() const { return ionCurrentMode_; }
  void SetIonCurrentMode(std::int32_t mode) { ionCurrentMode_ = mode; }

 private:
  shm::TSharedRecords& records_;
  base::TNotificationPort& notifications_;
  bool scanning_ = false;
  double rotation_ = 0;
  std::int32_t scanMode_ = 1;
  std::array<double, kOpticsIndexes> optics_{};
  double brightness_ = 0;
  double contrast_ = 0;
  std::array<std::int32_t, kPowerUnits> power_{};
  bool semMode_ = false;
  std::int32_t magWord_ = 0;
  double probeCurrent_ = 0;
  std::int32_t ionCurrentMode_ = 0;
};

}  // namespace tarvel::simulator
