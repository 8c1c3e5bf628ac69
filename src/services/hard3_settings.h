// TMagRefTable: the Hard3 page's magnification reference grid and its wobbler address.
//
// The one home of the dial gains (32 rows for each of the four dial modes) and of the address of
// the wobbler last started, behind base::THard3Settings. The grid starts with the machine's
// reference values. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "base/hard3_settings.h"

namespace tarvel::services {

class TMagRefTable final : public base::THard3Settings {
 public:
  TMagRefTable();

  std::int32_t DialGain(int mode, int row) const override;
  void SetDialGain(int mode, int row, std::int32_t value) override;
  std::int32_t WobblerAddress() const override { return wobblerAddress_; }
  void SetWobblerAddress(std::int32_t address) override { wobblerAddress_ = address; }

 private:
  static bool Inside(int mode, int row) {
    return mode >= 0 && mode < kDialModes && row >= 0 && row < kDialGainRows;
  }
  std::array<std::array<std::int32_t, kDialGainRows>, kDialModes> gains_{};
  std::int32_t wobblerAddress_ = 0;
};

}  // namespace tarvel::services
