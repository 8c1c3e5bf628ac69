#include "controller_sim/aperture_unit.h"

#include <algorithm>
#include <limits>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tarvel::controller_sim {
namespace {
std::int32_t Add(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      a + b, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void ApertureUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                           std::vector<OutFrame>& replies) {
  if (ids.mode == link::kModeRequest) {
    report(ids.item, replies);
    return;
  }
  if (ids.mode != link::kModeSet) return;
  base::ByteReader r(payload);
  std::int32_t v[4] = {};
  if (ids.item == 4) {
    if (r.readI32be(&v[0]) && r.readI32be(&v[1])) {
      number_ = v[1];
      report(4, replies);
    }
    return;
  }
  if (ids.item != 5) return;
  const bool wasMoving = moving();
  if (payload.size() == 16) {
    for (std::int32_t& x : v) (void)r.readI32be(&x);
    if (v[1] < 0 || v[1] > 1) return;
    auto& t = target_[static_cast<std::size_t>(v[1])];
    t = v[3] == 2 ? v[2] : Add(t, v[2]);
  } else if (payload.size() == 12) {
    for (int i = 0; i < 3; ++i) (void)r.readI32be(&v[i]);
    target_ = {v[0], v[1]};
  } else {
    return;
  }
  if (!wasMoving && moving()) next_ = Clock::now() + kStepTime;
  report(3, replies);
}

std::int32_t ApertureUnit::status(int axis) const {
  const auto a = static_cast<std::size_t>(axis);
  return kInitialised | (position_[a] != target_[a] ? 0x1 : 0);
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
  if (!moving() || now < next_) return;
  for (std::size_t a = 0; a < 2; ++a) {
    const std::int64_t d = static_cast<std::int64_t>(target_[a]) - position_[a];
    position_[a] = Add(position_[a], std::clamp<std::int64_t>(d, -kStep, kStep));
  }
  next_ = now + kStepTime;
  report(3, out);
}

}  // namespace tarvel::controller_sim
