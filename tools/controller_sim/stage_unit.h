// StageUnit: the simulated stage (unit 10).
//
// Keeps five motion axes (X, Y, Z, T, R) and, on the PADO line, the two aperture axes as axes 5
// and 6. A move sets an axis's target; the axis then moves toward it at the configured speed and
// the unit reports item 1 every kStep while any axis moves, and once more when all have stopped. It
// answers the stage requests: item 1 (full report), 2 (stage version text), 5 (positions),
// 6 (parameters and speed tables) and 9 (the stage word), and applies parameter writes. A jog
// drives the axis toward the limit of its direction until a stop; lock sets bit 0x08 of the
// axis's status word 2; magnet mode is kept per axis. The unit keeps limits of its own (the
// parameters 4 and 5 it reports): a move whose target lies outside them moves nothing and is
// logged through onRefused.
// Fault options (unit_faults.h) make an axis stop short, report specimen contact, or set the
// driver and laser-scale alarm bits of the stage word.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "controller_sim/sim_unit.h"
#include "controller_sim/system_identity.h"
#include "controller_sim/unit_faults.h"

namespace tarvel::controller_sim {

class StageUnit : public SimUnit {
 public:
  static constexpr int kAxes = 10;
  static constexpr int kParameters = 13;
  static constexpr int kSpeedRows = 4;
  static constexpr int kSpeedColumns = 6;
  static constexpr std::chrono::milliseconds kStep{100};
  static constexpr double kStuckShort = 20.0;

  // The identity tells the machine line (aperture axes on PADO); both must outlive the unit.
  StageUnit(const SystemIdentity& identity, const UnitFaults& faults);

  std::int32_t unitId() const override { return link::kUnitStage; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;
  std::optional<Clock::time_point> nextTick() const override;
  void tick(Clock::time_point now, std::vector<OutFrame>& out) override;

  // The target of an axis, once a move named one.
  std::optional<float> target(int axis) const;
  double position(int axis) const;
  // Called for every target a move sets, and with nullopt when a stop clears one.
  std::function<void(int axis, std::optional<float> target)> onTarget;
  // Called for every move target refused as outside the axis limits.
  std::function<void(int axis, double target)> onRefused;
  std::int32_t lockMode(int axis) const;
  std::int32_t magnetMode(int axis) const;

 private:
  struct Axis {
    double position = 0.0;
    std::optional<float> target;
    std::int32_t status = 0x4;  // initialised
    std::int32_t lock = 0;
    std::int32_t magnet = 0;
    std::array<std::int32_t, kParameters> parameters{};
    std::array<std::array<std::int32_t, kSpeedColumns>, kSpeedRows> speeds{};
  };
  int axisCount() const;
  bool anyMoving() const;
  void setTarget(int axis, std::optional<float> target);
  bool withinLimits(int axis, double target) const;
  void receiveMotion(std::span<const std::uint8_t> payload, std::vector<OutFrame>& replies);
  void receiveParameterWrite(std::span<const std::uint8_t> payload);
  OutFrame fullReport() const;

  const SystemIdentity& identity_;
  const UnitFaults& faults_;
  std::array<Axis, kAxes> axes_{};
  std::optional<Clock::time_point> nextStep_;
  Clock::time_point lastStep_{};
  bool reportStop_ = false;  // one more report after the last axis stopped
};

}  // namespace tarvel::controller_sim
