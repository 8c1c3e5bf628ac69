// TDummyHard3: the Hard3 I/O side of the offline simulator.
//
// Holds the operation-panel control type a client sets while the machine is simulated (the
// magnification change by beam mode is the optics side's, TDummyOptics). Main thread only.
#pragma once

#include <cstdint>

namespace tarvel::simulator {

class TDummyHard3 {
 public:
  std::int32_t OpPanelControlType() const { return opPanelControlType_; }
  void SetOpPanelControlType(std::int32_t type) { opPanelControlType_ = type; }

 private:
  std::int32_t opPanelControlType_ = 0;
};

}  // namespace tarvel::simulator
