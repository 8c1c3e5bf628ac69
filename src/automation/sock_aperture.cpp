/*
 * Implements the members of the SockAperture automation object. Routes builds, once, the table
 * from member names to calls on this object. Each call checks Ready, then either drives the
 * machine through the ORVO commands and the aperture controller or plays the action on the offline
 * simulator. Moves are dropped while an aperture change or initialisation runs, which is checked
 * both on the controller and on the monitor record's flag.
 */
#include "automation/sock_aperture.h"

#include <cstdlib>
#include <limits>

#include "automation/arg_checks.h"
#include "automation/automation_context.h"
#include "link/orvo_commands.h"
#include "sequencers/ap_control.h"
#include "shm/shared_records.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

// Axis codes and the absolute-move mode, in the form CmdApertureMove takes them.
constexpr std::int32_t kAxisX = 0;
constexpr std::int32_t kAxisY = 1;
constexpr std::int32_t kAbsolute = 2;
// Relative moves carry the magnitude and a direction flag: 1 toward negative (or no move).
constexpr std::int32_t kTowardPositive = 0;
constexpr std::int32_t kTowardNegative = 1;

// Accepts any arguments and does nothing.
TCallResult Accepted(const TArgs&) {
  return TCallResult::Ok();
}

// For example, -250 gives 250.
std::int32_t Magnitude(std::int32_t v) {
  // |INT32_MIN| does not fit; the controller gets the largest magnitude it can carry.
  return v == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                       : std::abs(v);
}

}  // namespace

TSockAperture::TSockAperture(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockAperture::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockAperture;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockAperture"));
    TRoutesOf<S> on(r);
    auto i32 = [](const QVariant& v) { return v.value<qint32>(); };
    on.Method("MoveAperture",
              [i32](S& s, const TArgs& in) { return s.Move(i32(in[0]), i32(in[1])); });
    on.Method("MoveApertureX",
              [i32](S& s, const TArgs& in) { return s.Move(i32(in[0]), std::nullopt); });
    on.Method("MoveApertureY",
              [i32](S& s, const TArgs& in) { return s.Move(std::nullopt, i32(in[0])); });
    on.Method("MoveApertureOffset",
              [i32](S& s, const TArgs& in) { return s.MoveOffset(i32(in[0]), i32(in[1])); });
    on.Method("InitializeAperture",
              [i32](S& s, const TArgs& in) { return s.Initialize(i32(in[0]), i32(in[1])); });
    on.Put("ApNo", [i32](S& s, const QVariant& v) { return s.PutApNo(i32(v)); });
    on.Method("SetApCtrlData", [](S&, const TArgs& in) { return Accepted(in); });
    // Always answers 0.0 without reading any table.
    on.Method("GetApCtrlData", [](S&, const TArgs&) { return TCallResult::Ok({QVariant(0.0)}); });
    on.Method("SaveApParam", [](S&, const TArgs& in) { return Accepted(in); });
    on.Method("SaveApProbe", [](S&, const TArgs& in) { return Accepted(in); });
    on.Method("SaveApShiftData", [](S&, const TArgs& in) { return Accepted(in); });
    return r;
  }();
  return routes;
}

bool TSockAperture::ChangeInProgress() {
  if (context_.apControl.Moving()) return true;
  const base::Result<std::int16_t> flag = context_.records.Monitor.GetApertureMoving();
  // A failed record read counts as no change running.
  return flag.ok() && *flag != 0;
}

TCallResult TSockAperture::Move(std::optional<std::int32_t> x, std::optional<std::int32_t> y) {
  // When not ready, the simulator plays the move; MoveOffset makes the same call with true instead
  // of false.
  if (!Ready()) return TCallResult::From(context_.dummy.MoveAperture(x, y, false));
  // A move requested during a change is dropped but still reported as success.
  if (ChangeInProgress()) return TCallResult::Ok();
  link::TOrvoCommands& c = context_.commands;
  if (x) {
    // X is sent first, and if it fails, Y is not sent.
    if (base::Status s = c.CmdApertureMove(kAxisX, *x, kAbsolute); !s.ok()) {
      return TCallResult::From(s);
    }
  }
  if (y) return TCallResult::From(c.CmdApertureMove(kAxisY, *y, kAbsolute));
  return TCallResult::Ok();
}

TCallResult TSockAperture::MoveOffset(std::int32_t x, std::int32_t y) {
  if (!Ready()) return TCallResult::From(context_.dummy.MoveAperture(x, y, true));
  if (ChangeInProgress()) return TCallResult::Ok();
  for (const auto& [axis, offset] : {std::pair{kAxisX, x}, std::pair{kAxisY, y}}) {
    // A zero offset sends nothing for its axis, so MoveOffset(0, 0) sends no command at all.
    if (offset == 0) continue;
    // For example, x = -7 and y = 3 send (X, 7, toward negative) and then (Y, 3, toward positive).
    const std::int32_t direction = offset < 0 ? kTowardNegative : kTowardPositive;
    if (base::Status s = context_.commands.CmdApertureMove(axis, Magnitude(offset), direction);
        !s.ok()) {
      return TCallResult::From(s);
    }
  }
  return TCallResult::Ok();
}

TCallResult TSockAperture::Initialize(std::int32_t mode, std::int32_t axis) {
  // The axis is checked before either path, so the simulator never sees a value outside
  // 0..kApertureBothAxes.
  if (auto bad = OutsideRange("axis", 0, link::TOrvoCommands::kApertureBothAxes, axis)) {
    return *bad;
  }
  if (Ready()) return TCallResult::From(context_.apControl.Initialise(mode, axis));
  return TCallResult::From(context_.dummy.InitializeAperture());
}

TCallResult TSockAperture::PutApNo(std::int32_t n) {
  // The simulator's aperture count sets the limit in every mode, including for the real
  // controller.
  if (auto bad = OutsideRange("aperture number", 0, simulator::TDummy::kApertures - 1, n)) {
    return *bad;
  }
  if (Ready()) return TCallResult::From(context_.apControl.Change(n));
  return TCallResult::From(context_.dummy.ChangeAperture(n));
}

}  // namespace tarvel::automation
