/*
 * Records each vacuum keyword as the last one and turns the degas, evacuation and vent keywords
 * into requests and link flags; the hard type decides which degas request is raised.
 */
#include "services/vacuum_keywords.h"

#include "link/link_switches.h"

namespace tarvel::services {

void TVacuumKeywords::NoteVacuumKeyword(std::string_view keyword) {
  last_ = std::string(keyword);
  const bool hard3 = hardType_() == "HARD3";
  if (keyword == "DEGAS_GAS" || keyword == "DEGAS_GAS2") {
    (hard3 ? degas_ : hard2Degas_) = true;
    switches_.SetDegasFlag(true);
  } else if (hard3 && keyword == "EVAC_MC") {
    switches_.SetEvacuationFlag(true);
  } else if (hard3 && keyword == "VENT_MC") {
    vent_ = true;
    switches_.SetVentFlag(true);
  }
}

}  // namespace tarvel::services
