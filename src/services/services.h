// TServices: the headless services the composition root built, handed to the window so that a
// page takes the one it shows. Every reference is the root's; the set outlives the window.
#pragma once

#include "services/aperture_services.h"
#include "services/hard3_services.h"
#include "services/scan_services.h"
#include "services/vacuum_keywords.h"
#include "services/vacuum_services.h"

namespace tarvel::services {

struct TServices {
  TApertureServices& aperture;
  THard3Services& hard3;
  TScanServices& scan;
  TVacuumKeywords& vacuumKeywords;
  TVacuumServices& vacuum;
};

}  // namespace tarvel::services
