// TSockMonitoringSEM: the SockMonitoringSEM automation object (interface ISockMonitoringSEM).
//
// The four setters write their DAC channel when ready and remember that the channel was set;
// once all four were set on this object, every later set is followed by the digital output
// write that switches the outputs on. A set value that is not a finite number is refused.
// InitializeTFE runs in every mode: it zeroes the four channels, then switches the outputs off
// and on again 200 ms apart, answering after the last step; commands go out only while the
// link is ready, the command log lines are written in every case. The getters read the unit's
// last report: word 0 is its status, words 1..7 its monitor values. Main thread only.
#pragma once

#include <array>

#include "automation/automation_object.h"

namespace tarvel::automation {

class TSockMonitoringSEM : public TAutomationObject {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kStepMs = 200;

  explicit TSockMonitoringSEM(TAutomationContext& context);
  static const TMemberRoutes& Routes();

 private:
  TCallResult SetOutput(int channel, const QVariant& value);
  TCallResult Monitor(int word, double scale) const;
  void InitializeTFE(TReply reply);

  std::array<bool, kChannels> set_{};
};

}  // namespace tarvel::automation
