/*
 * Simulates the two-axis aperture unit. receive applies set and request frames, and tick advances
 * each axis toward its target; both append report frames to the caller's vector. receive notes
 * whether the axes were idle, so the first step of a new motion is scheduled one kStepTime ahead.
 * nextTick tells the caller when tick next has work, and while each position equals its target the
 * unit reports nothing on its own. Move commands change only the targets of initialised axes,
 * while homing sets the target to the origin regardless.
 */
#include "controller_sim/aperture_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tarvel::controller_sim {
namespace {
// Saturates instead of wrapping: 2147483600 + 100 gives 2147483647.
std::int32_t Add(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      a + b, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// An address sent as a double, as the axis takes it (non-finite values are refused).
bool Address(double v, std::int32_t* out) {
  // The value is floored, then clamped: -0.5 gives -1 and 1e12 gives the int32 maximum.
  if (!std::isfinite(v)) return false;
  *out = static_cast<std::int32_t>(std::clamp<double>(std::floor(v),
                                                      std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
  return true;
}
}  // namespace

void ApertureUnit::setInitialised(bool on) {
  // Homing is cancelled either way. Switching off also freezes each target at the current
  // position, so any motion stops at once, and forgets the aperture number.
  initialised_ = {on, on};
  homing_ = {};
  if (!on) {
    target_ = position_;
    number_ = -1;
  }
}

void ApertureUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                           std::vector<OutFrame>& replies) {
  if (ids.mode == link::kModeRequest) {
    report(ids.item, replies);
    return;
  }
  // Frames of any other mode are ignored without a reply.
  if (ids.mode != link::kModeSet) return;
  base::ByteReader r(payload);
  std::int32_t v[4] = {};
  // The first int is read and dropped and the second becomes the number. The item 4 report answers
  // at once and nothing moves.
  if (ids.item == 4) {
    if (r.readI32be(&v[0]) && r.readI32be(&v[1])) {
      number_ = v[1];
      report(4, replies);
    }
    return;
  }
  // Recorded before any target changes, so the step schedule below restarts only when motion
  // begins.
  const bool wasMoving = moving();
  auto setTarget = [this](std::size_t a, std::int32_t t) {
    // A target sent to an uninitialised axis is dropped silently; the frame is still answered with
    // item 3.
    if (initialised_[a]) target_[a] = t;
  };
  if (ids.item == 5 && payload.size() == 16) {
    for (std::int32_t& x : v) (void)r.readI32be(&x);
    // An axis other than 0 or 1 drops the whole frame without a report.
    if (v[1] < 0 || v[1] > 1) return;
    const auto a = static_cast<std::size_t>(v[1]);
    // Relative moves carry a magnitude; mode 1 moves toward negative addresses.
    const std::int64_t step = v[3] == 1 ? -std::abs(static_cast<std::int64_t>(v[2])) : v[2];
    // Mode 2 is absolute; mode 1 subtracts the magnitude, and any other mode adds the signed
    // value. From target 500 with value 200: mode 1 gives 300, mode 0 gives 700, mode 2 gives 200.
    setTarget(a, v[3] == 2 ? v[2] : Add(target_[a], step));
  } else if (ids.item == 5 && payload.size() == 12) {
    // The third word is read and not used.
    for (int i = 0; i < 3; ++i) (void)r.readI32be(&v[i]);
    setTarget(0, v[0]);
    setTarget(1, v[1]);
  } else if (ids.item == 12 && payload.size() == 4 + 15 * 8) {
    double apY = 0, apX = 0;
    std::int32_t x = 0, y = 0;
    // The number is read and not used, then AP-Y before AP-X; the remaining thirteen doubles are
    // ignored.
    if (!r.readI32be(&v[0]) || !r.readF64be(&apY) || !r.readF64be(&apX)) return;
    if (!Address(apX, &x) || !Address(apY, &y)) return;
    setTarget(0, x);
    setTarget(1, y);
  } else if (ids.item == 6 && payload.size() == 8) {
    if (!r.readI32be(&v[0]) || !r.readI32be(&v[1])) return;
    if (v[1] < 0 || v[1] > 2) return;
    for (std::size_t a = 0; a < 2; ++a) {
      if (v[1] != 2 && static_cast<std::size_t>(v[1]) != a) continue;
      initialised_[a] = false;
      homing_[a] = true;
      target_[a] = 0;
    }
    // Axes already at the origin are done at once.
    for (std::size_t a = 0; a < 2; ++a) {
      if (homing_[a] && position_[a] == 0) {
        homing_[a] = false;
        initialised_[a] = true;
      }
    }
    // The item 2 report goes out before the item 3 report that follows every accepted move or
    // homing frame.
    report(2, replies);
  } else {
    return;
  }
  // While a motion is already running its schedule is kept, so repeated commands do not postpone
  // the next step.
  if (!wasMoving && moving()) next_ = Clock::now() + kStepTime;
  report(3, replies);
}

std::int32_t ApertureUnit::status(int axis) const {
  const auto a = static_cast<std::size_t>(axis);
  // Initialised and moving gives 0x5; uninitialised at rest gives 0.
  return (initialised_[a] ? kInitialised : 0) | (position_[a] != target_[a] ? 0x1 : 0);
}

bool ApertureUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  base::ByteWriter w;
  if (item == 2) {
    w.i32be(0).i32be(status(0)).i32be(status(1));
  } else if (item == 3) {
    w.i32be(0).i32be(position_[0]).i32be(position_[1]).i32be(status(0)).i32be(status(1));
  } else if (item == 4) {
    w.i32be(number_);
  } else {
    // Any other item gets no frame, and false tells the caller it is not reported.
    return false;
  }
  out.push_back({{link::kUnitAperture, item, link::kModeRequest}, w.take()});
  return true;
}

std::optional<SimUnit::Clock::time_point> ApertureUnit::nextTick() const {
  if (!moving()) return std::nullopt;
  return next_;
}

void ApertureUnit::tick(Clock::time_point now, std::vector<OutFrame>& out) {
  // A tick before next_ or with nothing moving does nothing and leaves the schedule alone.
  if (!moving() || now < next_) return;
  bool homed = false;
  for (std::size_t a = 0; a < 2; ++a) {
    const std::int64_t d = static_cast<std::int64_t>(target_[a]) - position_[a];
    // Each axis moves at most kStep per tick: from 0 toward 250 it goes 100, 200, 250.
    position_[a] = Add(position_[a], std::clamp<std::int64_t>(d, -kStep, kStep));
    if (homing_[a] && position_[a] == target_[a]) {
      homing_[a] = false;
      initialised_[a] = true;
      homed = true;
    }
  }
  next_ = now + kStepTime;
  // Item 2 goes out only on the tick an axis finishes homing, before item 3.
  if (homed) report(2, out);
  report(3, out);
}

}  // namespace tarvel::controller_sim
