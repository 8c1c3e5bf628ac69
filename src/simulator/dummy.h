// TDummy: the offline simulator.
//
// In debug mode (and for some members while the link is down) the automation objects answer
// from here instead of the controller's models, and the effects the controller would have (a
// vacuum keyword moving valves, an aperture change) are written into the shared records and
// announced through the notification port as the controller's reports would be. One instance,
// owned by the composition root, which keeps its machine type in step with the hub's; the
// objects reach it through their context.
//
// Vacuum keywords run through a bounded queue: each is announced (1148) at the call and applied
// kVacuumDelay later, in call order, then announced again (1130). Nothing waits on the caller's
// stack, so quick calls neither nest nor reorder; a full queue refuses the keyword.
//
// Borrowed: the shared records, the unit models and the notification port, which must outlive
// it. Main thread only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/notification_port.h"
#include "base/status.h"
#include "model/unit_models.h"
#include "shm/shared_records.h"
#include "simulator/dummy_optics.h"
#include "simulator/dummy_stage.h"

namespace tarvel::simulator {

class TDummy {
 public:
  // The system-type index of a machine line's FIBSystem.INI.
  using SystemTypeReader = std::function<base::Result<int>(int machineType)>;
  // Row n of the selected aperture table: the named columns, in order.
  using ApertureRowReader = std::function<base::Result<std::vector<double>>(
      const std::vector<std::string>& columns, int n)>;

  static constexpr int kVacSlots = 201;  // per device group, as in the monitor record
  static constexpr std::size_t kMaxPendingKeywords = 32;
  static constexpr std::chrono::milliseconds kVacuumDelay{500};
  static constexpr int kApertures = 20;
  static constexpr std::int32_t kApertureAxisSimulated = 4;

  TDummy(shm::TSharedRecords& records, model::TUnitModels& models,
         base::TNotificationPort& notifications, SystemTypeReader readSystemType);
  TDummy(const TDummy&) = delete;
  TDummy& operator=(const TDummy&) = delete;

  shm::TSharedRecords& Records() { return records_; }
  model::TUnitModels& Models() { return models_; }
  base::TNotificationPort& Notifications() { return notifications_; }

  bool SocketStatus() const { return socketStatus_; }
  void SetSocketStatus(bool on) { socketStatus_ = on; }
  const std::string& SysName() const { return sysName_; }
  const std::string& SysVersion() const { return sysVersion_; }
  const std::string& SysHardType() const { return sysHardType_; }
  std::int32_t SysVacGaugeType() const { return 1; }
  std::int32_t SysApertureType() const { return 4; }
  std::uint8_t MachineType() const { return machineType_; }
  // Stores the type and reads that machine's system type; a file that cannot be read keeps the
  // index it had, and the reason stays in LastReadStatus().
  void SetMachineType(std::uint8_t type);
  int SystemTypeIndex() const { return systemTypeIndex_; }
  const base::Status& LastReadStatus() const { return lastRead_; }
  TDummyOptics& Optics() { return optics_; }
  TDummyStage& Stage() { return stage_; }

  // --- start-up data (debug mode switched on) ---
  // Writes the start pattern of the vacuum devices and valves into the monitor record.
  // Failed record writes are counted in the returned status; every write is tried.
  base::Status LoadStartUpData();

  // --- vacuum ---
  // Announces the keyword (1148) and queues it; it is applied kVacuumDelay later, after those
  // queued before it. Busy, announcing nothing, when kMaxPendingKeywords are waiting.
  base::Status VacuumKeyword(std::string_view keyword);
  // Whether the machine is still simulated (debug mode on or the link not ready). A keyword
  // that comes due once the controller is back is announced but not applied: the controller's
  // reports own the record then, and a simulated state would stand until the device moved.
  void SetOfflineTest(std::function<bool()> offline) { offline_ = std::move(offline); }
  bool VacuumQueueFull() const { return pending_.size() >= kMaxPendingKeywords; }
  std::size_t PendingKeywords() const { return pending_.size(); }
  // The simulator's copies of the device (group 1) and valve (group 2) states.
  std::int16_t DeviceState(int i) const;
  std::int16_t ValveState(int i) const;

  // --- aperture ---
  void SetApertureRowReader(ApertureRowReader reader) { readApertureRow_ = std::move(reader); }
  int ApertureNumber() const { return apertureNumber_; }
  // The aperture block's X and/or Y := the given values (or += with `relative`), both axis
  // states 4, then 1136. Sums saturate.
  base::Status MoveAperture(std::optional<std::int32_t> x, std::optional<std::int32_t> y,
                            bool relative);
  // Aperture n (0..19): number, position and the optics stored with it from the aperture
  // table, change flag cleared, then 1136. A row that cannot be read changes nothing.
  base::Status ChangeAperture(int n);
  // Back to aperture 0's position (number 0), then 1136.
  base::Status InitializeAperture();

  // --- CPD ---
  double McpIn() const { return mcpIn_; }
  double McpOut() const { return mcpOut_; }
  std::int32_t CpdType() const { return cpdType_; }
  void SetMcpIn(double v) { mcpIn_ = v; }
  void SetMcpOut(double v) { mcpOut_ = v; }
  void SetCpdType(std::int32_t v) { cpdType_ = v; }

 private:
  struct TPending {
    std::string keyword;
    std::chrono::milliseconds due;  // on clock_
  };
  void ApplyDueKeywords();
  void ScheduleNext();
  base::Status ApplyKeyword(std::string_view keyword);
  base::Status WriteDevice(int i, std::int16_t v);
  base::Status WriteValve(int i, std::int16_t v);
  std::chrono::milliseconds Now() const { return std::chrono::milliseconds(clock_.elapsed()); }
  // Reads X and Y of aperture n from the table, rounded down.
  base::Result<std::array<std::int32_t, 2>> AperturePosition(int n, std::vector<double>* optics);

  bool socketStatus_ = false;
  std::string sysName_ = "ORVO410";
  std::string sysVersion_ = "V4.00A";
  std::string sysHardType_ = "HARD3";
  shm::TSharedRecords& records_;
  model::TUnitModels& models_;
  base::TNotificationPort& notifications_;
  std::uint8_t machineType_ = 1;
  int systemTypeIndex_ = 0;
  SystemTypeReader readSystemType_;
  base::Status lastRead_;

  std::array<std::int16_t, kVacSlots> devices_{};
  std::array<std::int16_t, kVacSlots> valves_{};
  std::deque<TPending> pending_;
  std::function<bool()> offline_;
  QElapsedTimer clock_;
  QTimer vacTimer_;

  ApertureRowReader readApertureRow_;
  int apertureNumber_ = 0;

  double mcpIn_ = 0;
  double mcpOut_ = 0;
  std::int32_t cpdType_ = 0;

  TDummyOptics optics_{records_, notifications_};
  TDummyStage stage_{records_, models_, notifications_};
};

}  // namespace tarvel::simulator
