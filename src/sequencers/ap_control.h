// TApControl: changes the beam-limiting aperture and initialises its axes.
//
// A change to aperture n reads row n of the selected aperture table, sends the controller the
// aperture's position with the optics setting stored with it (CmdApertureTable) and selects the
// aperture (CmdApertureSelect), then watches every tick until both aperture axes stand at the
// target (not before `arrivalDelay` after the start) and, with the column power on, the condenser
// and objective lens voltages have settled; settled, the change ends `settle` later. A change
// that has not settled by `changeDeadline` ends as a time-out (NG), with a memo line. An
// initialisation sends CmdApertureInit, waits (ticking every `initTick`) until the aperture model
// reports both axes initialised or the deadline passes, then changes back to the aperture it
// started from (3 when the controller knew none).
//
// Refused with a clear status and a memo line, nothing sent: aperture numbers outside 0..19, an
// axis outside 0..2, a table row that cannot be read (a damaged table file among them) or holds
// a value that is not a number, the stage not initialised (alarm 85) and the aperture axes not
// initialised (alarm 86). A change whose commands cannot be sent publishes nothing (the record's
// aperture number, the last reached number and the previous shifts stay), counts as NG and is
// said. A new change or initialisation while one runs replaces it and restarts the deadlines.
// The lens checks take the CL type from the system model, as the System page shows it.
//
// Borrowed: the unit models, the monitor record, the command catalogue, the aperture tables
// (whose machine type is the hub's), the notification port (alarms 85 and 86), the configuration
// and the memo sink; all must outlive the controller. One QTimer, restarted and stopped,
// never freed while it runs. Nothing blocks; main thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "model/orvo_system_info.h"

namespace tarvel::base {
class TNotificationPort;
}
namespace tarvel::config {
class TSysInitData;
}
namespace tarvel::link {
class TOrvoCommands;
}
namespace tarvel::model {
struct TUnitModels;
}
namespace tarvel::shm {
class TOrvoMonitData;
}
namespace tarvel::refdata {
class TApDataBase;
}

namespace tarvel::sequencers {

using std::chrono::milliseconds;

struct TApIntervals {
  milliseconds changeTick{100};
  milliseconds initTick{3000};
  milliseconds changeDeadline{40000};
  milliseconds stopDeadline{43000};
  milliseconds settle{3000};        // after the lenses settled, before the change ends
  milliseconds arrivalDelay{3000};  // since the start, before an arrival counts
};

// One lens settling check: pass when |monitored - expected| < limit (or a tolerance applies).
struct TLensCheck {
  bool pass = false;
  double expected = 0;
  double limit = 0;
  double difference = 0;
};

// The settling checks and conversions, free of state.
namespace ap {
inline constexpr int kApertures = 20;
inline constexpr int kCLTypes = model::kCLTypes;
// CL voltage range (volts) by CL type index 0..5.
inline constexpr std::array<double, kCLTypes> kCLMin = {0, -4000, -4400, 0, -8000, 0};
inline constexpr std::array<double, kCLTypes> kCLMax = {35000, 27500, 27500, 35000, 28000, 30000};

// `setValue` is the row's "C.L."; `monitoredKV` the CL voltage read back. `clType` must be
// 0..5 (only "HARD3" systems use it).
TLensCheck CheckCL(double setValue, double monitoredKV, bool hard3, int clType);
// The OL factor: -2 for CL type 5, -4.5 for IOS2 optics on the ORVO line, else -3.5.
double OLFactor(int clType, bool ios2, int machineType);
TLensCheck CheckOL(double olc, double olf, double olsf, double accVkV, double monitoredKV,
                   double factor);
// The fine-shift DAC count of a shift in -10..10 V: F = 8192 with the fine-shift selector 2,
// else 16384; floor((shift + 10) * F / 20) clamped to 0..F-1.
std::int32_t ShiftCount(double shift, int fineSelector);
}  // namespace ap

class TApControl : public QObject {
  Q_OBJECT

 public:
  enum class TState { kIdle, kChanging, kInitialising };
  // The hub's phase-3 start action: initialise both axes (the value is also the mode sent).
  static constexpr int kInitAction = 6;
  // The aperture returned to after an initialisation when the controller knew none.
  static constexpr int kDefaultAperture = 3;
  static constexpr int kAlarmStageNotInitialised = 85;
  static constexpr int kAlarmApertureNotInitialised = 86;

  // The row columns a change reads, in this order.
  static const std::array<const char*, 15> kRowColumns;

  // A memo line, "Aperture: " and the text; the sink stamps it.
  using MemoSink = std::function<void(const std::string& line)>;

  TApControl(model::TUnitModels& models, shm::TOrvoMonitData& monitor,
             link::TOrvoCommands& commands, refdata::TApDataBase& tables,
             base::TNotificationPort& notifications, const config::TSysInitData& config,
             MemoSink memo, TApIntervals intervals = {}, QObject* parent = nullptr);
  ~TApControl() override;
  TApControl(const TApControl&) = delete;
  TApControl& operator=(const TApControl&) = delete;

  // Deadlines and ticks (tests shorten them); takes effect at the next start.
  void SetIntervals(const TApIntervals& intervals) { intervals_ = intervals; }
  const TApIntervals& Intervals() const { return intervals_; }

  // Change to aperture n (ISockAperture.ApNo).
  base::Status Change(int n);
  // Initialise the axes (ISockAperture.InitializeAperture): axis 0 X, 1 Y, 2 both.
  base::Status Initialise(int mode, int axis);
  // The hub's phase-3 start: kInitAction initialises both axes; other actions are refused.
  base::Status Start(int action);

  // Chooses the aperture table of acceleration-voltage class `index` (0..8); false outside.
  bool SelectTable(int index);

  // ISockOptics.BrightnessOffset: added to the table's brightness. A value that is not a
  // finite number is refused (false) and the offset kept.
  bool SetBrightnessOffset(double v);
  double BrightnessOffset() const { return brightnessOffset_; }

  TState State() const { return state_; }
  bool Moving() const { return state_ != TState::kIdle; }
  bool Completion() const { return completion_; }
  int Target() const { return target_; }
  int ReachedBefore() const { return reachedBefore_; }
  int LastReached() const { return lastReached_; }
  std::int32_t TargetX() const { return targetX_; }
  std::int32_t TargetY() const { return targetY_; }
  double ShiftCorrectionX() const { return shiftCorrX_; }
  double ShiftCorrectionY() const { return shiftCorrY_; }
  // Changes that arrived, those that started with the aperture unknown, and time-outs.
  int OkCount() const { return ok_; }
  int OkFromUnknown() const { return okUnknown_; }
  int NgCount() const { return ng_; }
  bool TimerActive() const { return timer_.isActive(); }
  int TimerInterval() const { return timer_.interval(); }

  // The cells of the current-aperture grid the controller writes, as the Aperture page shows
  // them: the target in row 1, the target addresses in row 2, the set values in rows 4..10
  // and the progress in rows 12..18.
  struct TGrid {
    std::string number;                                // row 1, column 2: the target
    std::array<std::string, 2> position;               // row 2: "******/%6d", X and Y
    std::array<std::array<std::string, 2>, 7> values;  // rows 4..10; the page fills (2, 10)
    std::string changing;                              // row 12: "Moving" / ""
    std::string status;                                // row 13
    std::string cmpFlag;                               // row 13, column 2
    std::string clStatus, clVolt, clLimit;             // rows 14, 15
    std::string olStatus, olVolt, olLimit;             // rows 16, 17
    std::string counters;                              // row 18: "OK: %d(%d); NG: %d"
    std::string numbers;                               // row 18, column 2: "%d(%d)"
    std::string power;                                 // "Power:ON" / "Power:OFF"
  };
  const TGrid& Grid() const { return grid_; }

 signals:
  // The state or the grid changed.
  void Changed();
  // A change ended: settled or complete (`ok`), or timed out.
  void ChangeEnded(int aperture, bool ok);

 private:
  void Tick();
  void ChangeTick();
  void InitTick();
  void EndChange(bool ok, const std::string& line);
  // Checks the lenses; true when both pass. Writes the grid's lens rows.
  bool LensesSettled();
  bool CheckCLNow(double setValue);
  bool CheckOLNow();
  base::Status RaiseAlarm(int alarm);
  base::Status Refuse(base::Status why);
  void Memo(const std::string& text);
  void Restart(milliseconds interval);

  model::TUnitModels& models_;
  shm::TOrvoMonitData& monitor_;
  link::TOrvoCommands& commands_;
  refdata::TApDataBase& tables_;
  base::TNotificationPort& notifications_;
  const config::TSysInitData& config_;
  MemoSink memo_;
  TApIntervals intervals_;
  QTimer timer_;
  QElapsedTimer clock_;  // since the start of the change or initialisation

  TState state_ = TState::kIdle;
  int reachedBefore_ = -1;
  int target_ = -1;
  double shiftCorrX_ = 0, shiftCorrY_ = 0;
  bool completion_ = false;
  milliseconds changeDeadline_{0}, stopDeadline_{0};  // on clock_
  std::int32_t targetX_ = 0, targetY_ = 0;
  double prevShiftX_ = -100.0, prevShiftY_ = -100.0;
  double brightnessOffset_ = 0;
  std::array<double, 15> row_{};  // kRowColumns of the target
  bool startedUnknown_ = false;   // the controller reported no aperture at the start
  bool clTypeNoted_ = false;      // the bad CL type was noted for this change
  // Initialisation: the model reported both axes initialised; the next tick ends the wait.
  bool initSeen_ = false;
  int returnTo_ = kDefaultAperture;

  int ok_ = 0, okUnknown_ = 0, ng_ = 0;
  int lastReached_ = -1;
  TGrid grid_;
};

}  // namespace tarvel::sequencers
