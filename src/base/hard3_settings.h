// THard3Settings: what the Hard3 page keeps that the automation objects read and change.
//
// The magnification reference grid (dial gains, 32 rows for each of the four dial modes: FIB OL,
// FIB stigma, SEM OL, SEM stigma) and the address of the wobbler last started. The Hard3 service
// holds them; the page shows and edits the same values and the automation object takes this
// port. Rows and modes outside the grid read 0 and are not written. Main thread only.
#pragma once

#include <cstdint>

namespace tarvel::base {

class THard3Settings {
 public:
  static constexpr int kDialModes = 4;
  static constexpr int kDialGainRows = 32;

  // Row 0..31 of dial mode 0..3.
  virtual std::int32_t DialGain(int mode, int row) const = 0;
  virtual void SetDialGain(int mode, int row, std::int32_t value) = 0;
  virtual std::int32_t WobblerAddress() const = 0;
  virtual void SetWobblerAddress(std::int32_t address) = 0;

 protected:
  ~THard3Settings() = default;
};

}  // namespace tarvel::base
