// ReportTableUnit: a simulated unit whose reports are fixed payloads, one per item.
//
// Used for the units that only report readings (optics, column gauges, converter block, power
// units, third-generation scan, electron shower, CPD, monitoring SEM, gas injection): a request
// (mode 2) of an item in the table is answered with its report; "report <unit> <item>" sends
// it unasked. Settings (mode 1) of an item in the table whose payload has the report's size
// replace the report, so a later request shows the value set (a one-byte setting of a one-word
// report, such as the magnification code, fills the word); units that report on change (the
// optics, the power units, the electron shower and the CPD) also send the new report at once.
// MakeReadingUnits builds every such unit with plausible values.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "controller_sim/sim_unit.h"

namespace tarvel::controller_sim {

class ReportTableUnit : public SimUnit {
 public:
  ReportTableUnit(std::int32_t unit, std::map<std::int32_t, std::vector<std::uint8_t>> reports,
                  bool reportsSets = false)
      : unit_(unit), reports_(std::move(reports)), reportsSets_(reportsSets) {}

  std::int32_t unitId() const override { return unit_; }
  void receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
               std::vector<OutFrame>& replies) override;
  bool report(std::int32_t item, std::vector<OutFrame>& out) override;

 private:
  const std::int32_t unit_;
  std::map<std::int32_t, std::vector<std::uint8_t>> reports_;  // by item, wire order
  const bool reportsSets_;
};

// Units 2, 3, 15, 18, 19, 21, 22 and 26.
std::vector<std::unique_ptr<SimUnit>> MakeReadingUnits();

}  // namespace tarvel::controller_sim
