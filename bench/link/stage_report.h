// A stage item-1 report as the controller sends it while the stage moves: the axis count, four
// stage words, then per axis three status words, its integer position and its raw
// single-precision position. Only X moves.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/byte_writer.h"
#include "link/frame.h"

namespace tarvel::bench {

inline std::vector<std::uint8_t> StageReport(float x) {
  constexpr int kAxes = 5;
  base::ByteWriter w;
  w.i32be(kAxes).i32be(1).i32be(0).i32be(0).i32be(0);
  for (int a = 0; a < kAxes; ++a) {
    const float p = a == 0 ? x : 0.0f;
    w.i32be(a == 0 ? 1 : 0).i32be(0).i32be(0).i32be(static_cast<std::int32_t>(std::lround(p)));
    w.u32be(std::bit_cast<std::uint32_t>(p));
  }
  return link::BuildFrame(link::FrameIds{10, 1, 2}, w.bytes());
}

}  // namespace tarvel::bench
