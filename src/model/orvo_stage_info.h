// TOrvoStageInfo: the stage model, the server's view of the specimen stage (unit 10).
//
// Holds the StageInformation record as the controller reports it (axis count, four stage status
// words, per axis its status words, position, parameters and speed table, the stage text and the
// stage word), and on top of it the moves the server itself requested: a move counts as
// finished only when the axis has stopped within kArrivedDistance of its target, or
// kMoveGiveUp after the first report following the request. Targets are checked against the
// axis limits (parameters 4 and 5) the controller reported in item 6.
//
// Every count and index from the wire is clamped to the arrays and to the payload: a report
// that claims more axes, parameters or table entries than either holds fills only what both
// hold. Texts end at their terminator or at the end of the payload.
//
// Axis numbers: 0 X, 1 Y, 2 Z, 3 T, 4 R, 5 and 6 aperture axes, 7..9 spare. Operations given an
// axis outside 0..9 change nothing and answer false (or 0), except IsPending, GetLowerLimit,
// SetAxisParameter and SetSpeedEntry, which take the axis modulo 128 first: commands mark an axis
// with 0x80 + n, and those name axis n.
//
// There is no position-stale flag: nothing reads one, so none is kept.
//
// Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "model/unit_model.h"

namespace tarvel::model {

inline constexpr int kStageAxes = 10;
inline constexpr int kStageParameters = 13;
inline constexpr int kSpeedRows = 4;
inline constexpr int kSpeedColumns = 6;

// Axis status flags.
inline constexpr std::int32_t kAxisMoving = 0x1;
inline constexpr std::int32_t kAxisInitialised = 0x4;
inline constexpr std::int32_t kAxisAcknowledged = 0x8;

// One axis of StageInformation.
struct AxisInformation {
  std::string name;         // not reported by the controller
  std::int32_t status = 0;  // kAxisMoving, kAxisInitialised, kAxisAcknowledged
  std::int32_t status2 = 0;
  std::int32_t status3 = 0;
  std::array<std::int32_t, kStageParameters> parameters{};  // 2 range, 4 lower, 5 upper limit
  std::array<std::array<std::int32_t, kSpeedColumns>, kSpeedRows> speeds{};
  std::int32_t position = 0;      // controller units
  std::uint32_t rawPosition = 0;  // bits of a single-precision real
  float target = 0.0f;
  bool moveRequested = false;
  std::int32_t reportCount = 0;  // reports since the move was requested

  bool operator==(const AxisInformation&) const = default;
};

// The stage record, copied out whole.
struct StageInformation {
  std::int32_t axisCount = 0;
  std::array<std::int32_t, 4> stageStatus{};  // stage status words 1..4
  std::array<AxisInformation, kStageAxes> axes{};
  std::string stageText;       // item 2
  std::string text2;           // not reported by the controller
  std::string text3;           // not reported by the controller
  std::int32_t stageWord = 0;  // item 9: bits 0-4 driver alarms, 5-6 laser-scale alarms

  bool operator==(const StageInformation&) const = default;
};

class TOrvoStageInfo : public TUnitModel {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kAxes = kStageAxes;
  static constexpr int kAxisR = 4;
  // Axes whose changes count (X, Y, Z, T, R); also the axes that must be initialised.
  static constexpr int kMotionAxes = 5;
  // A target this far from the position (or less) requests no move.
  static constexpr double kMoveThreshold = 50.0;
  static constexpr double kFullTurn = 360000.0;  // R axis, millidegrees
  static constexpr std::chrono::seconds kPendingTime{5};
  // A stopped axis this close to its target has finished its move.
  static constexpr double kArrivedDistance = 10.0;
  // A move the controller reports stopped is given up this long after it started (monotonic).
  static constexpr std::chrono::milliseconds kMoveGiveUp{10000};
  static constexpr std::int32_t kMaxReportCount = 9999999;  // the counter then starts at 0

  // Unit-10 frames; only mode 2 reports are read (items 1, 2, 5, 6, 9).
  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  // A copy of the whole record.
  struct StageInformation StageInformation() const {
    return info_;
  }
  // Copies of the parts the publication pass reads on every report, without the record's texts
  // and tables.
  struct AxisReport {
    std::int32_t status = 0;
    std::int32_t status2 = 0;
    std::int32_t position = 0;
    std::uint32_t rawPosition = 0;
  };
  std::array<AxisReport, kStageAxes> AxisReports() const {
    std::array<AxisReport, kStageAxes> r{};
    for (std::size_t a = 0; a < r.size(); ++a) {
      const AxisInformation& i = info_.axes[a];
      r[a] = {i.status, i.status2, i.position, i.rawPosition};
    }
    return r;
  }
  std::array<std::int32_t, 4> StageStatus() const { return info_.stageStatus; }
  std::int32_t StageWord() const { return info_.stageWord; }
  // Test-and-clear: every full report counts as a change.
  bool TakeChanged() { return std::exchange(changed_, false); }
  // Full reports so far (wraps after kMaxReportCount).
  std::int32_t ReportCounter() const { return reportCounter_; }

  // No move this server requested is still open and the controller does not report moving.
  bool IsMoveDone(int axis) const;
  // The controller's last moving bit of the axis (not the model's tracking).
  bool IsMoving(int axis) const;

  // Records `value` as the target of `axis` (R reduced below one turn); requests a move when it
  // is more than kMoveThreshold from the position. Returns InRange(axis); an out-of-range or
  // non-finite target leaves no move requested.
  bool SetTarget(int axis, double value);
  // Whether the stored target lies within the axis limits.
  bool InRange(int axis) const;
  // Whether `value` lies within the axis limits. For R, an upper limit below the lower one is a
  // range across 0. Non-finite values are never in range.
  bool CheckLimit(int axis, double value) const;
  void CancelMove(int axis);
  double GetLowerLimit(int axis) const;

  // An axis command (move or initialise) was sent: the axis is pending for kPendingTime or until
  // a report acknowledges it.
  void MarkCommandSent(int axis, Clock::time_point now = Clock::now());
  bool IsPending(int axis) const;
  Clock::time_point PendingDeadline(int axis) const;
  void ClearPending(int axis);

  // With the installation's "2nd FIB" flag every axis counts as initialised. Otherwise a pending
  // axis whose deadline passed stops being pending; a pending axis is not initialised; else
  // status bit 2 answers.
  bool IsAxisInitialised(int axis, bool secondFib, Clock::time_point now = Clock::now());
  // Axes 0..4 all initialised and none pending (with the same deadline rule).
  bool AllAxesInitialised(bool secondFib, Clock::time_point now = Clock::now());

  // Offline and test use.
  void SetAxisStatus(int axis, std::int32_t status, std::int32_t status2);
  // position := value rounded (saturated), raw word := its bits.
  void SetAxisRaw(int axis, float value);
  void SetAxisParameter(int axis, int index, std::int32_t value);
  void SetSpeedEntry(int axis, int row, int column, std::int32_t value);
  // The offline axis parameters of a stage type (7 is the large PADO stage).
  void SetDefaults(int stageType);

  void SetSpareFlag(std::uint8_t v) { spareFlag_ = v; }
  std::uint8_t SpareFlag() const { return spareFlag_; }

  // A copy of one axis record; a default record for an axis outside 0..9.
  AxisInformation Axis(int axis) const;

 private:
  static bool Valid(int axis) { return axis >= 0 && axis < kAxes; }
  // A flagged axis (0x80 + n) as n; negative numbers stay invalid.
  static int Unflagged(int axis) { return axis >= 0 ? axis % 128 : axis; }
  static std::size_t At(int axis) { return static_cast<std::size_t>(axis); }
  void ReceiveFullReport(std::span<const std::uint8_t> payload, Clock::time_point now);
  void ReceivePositions(std::span<const std::uint8_t> payload);
  void ReceiveParameters(std::span<const std::uint8_t> payload);
  void TrackMove(int axis, Clock::time_point now);
  bool PendingAfter(int axis, Clock::time_point now);

  struct StageInformation info_;
  std::array<bool, kAxes> pending_{};
  std::array<Clock::time_point, kAxes> pendingDeadline_{};
  std::array<Clock::time_point, kAxes> moveStart_{};
  std::array<bool, kAxes> moving_{};  // the controller's last bit 0, before move tracking
  std::int32_t reportCounter_ = 0;
  bool changed_ = false;
  std::uint8_t spareFlag_ = 0;  // set while the beam is blanked for a move
};

}  // namespace tarvel::model
