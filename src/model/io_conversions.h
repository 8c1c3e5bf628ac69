// Count conversions shared by the I/O board models: 12-bit converter counts to volts.
#pragma once

#include <cstdint>

namespace tarvel::model {

// Unipolar 0..10 V.
constexpr double Unipolar(std::uint32_t c) {
  return static_cast<double>(c) * 10.0 / 4096.0;
}
// Bipolar -10..10 V.
constexpr double Bipolar(std::uint32_t c) {
  return static_cast<double>(c) * 20.0 / 4096.0 - 10.0;
}

}  // namespace tarvel::model
