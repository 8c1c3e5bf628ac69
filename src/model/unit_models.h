// TUnitModels: every unit model of the machine, owned in one place.
//
// The composition root owns one instance for the whole run; the dispatcher routes frames to
// its members through its unit table, the command catalogue and the hub read them. A model
// joins by becoming a member here and one row of the dispatcher's table. Main thread only.
#pragma once

#include "model/orvo_adc64_info.h"
#include "model/orvo_aperture_info.h"
#include "model/orvo_cpd_info.h"
#include "model/orvo_egun98_info.h"
#include "model/orvo_gis_info.h"
#include "model/orvo_hard2_info.h"
#include "model/orvo_hard3_info.h"
#include "model/orvo_ion_info.h"
#include "model/orvo_ion_vac_info.h"
#include "model/orvo_monit_sem_info.h"
#include "model/orvo_opt_fib_info.h"
#include "model/orvo_power_info.h"
#include "model/orvo_scan3_info.h"
#include "model/orvo_scan_info.h"
#include "model/orvo_stage_info.h"
#include "model/orvo_system_info.h"
#include "model/orvo_vac_info.h"

namespace tarvel::model {

struct TUnitModels {
  // The vacuum model writes its device states straight through to the monitor record.
  explicit TUnitModels(TVacRecord& vacRecord) : Vacuum(vacRecord) {}

  TOrvoSystemInfo System;      // unit 1
  TOrvoOptFibInfo OptFib;      // units 2 and 3
  TOrvoIonInfo Ion;            // unit 6
  TOrvoScanInfo Scan;          // unit 8
  TOrvoVacInfo Vacuum;         // unit 9
  TOrvoStageInfo Stage;        // unit 10
  TOrvoAdc64Info Adc64;        // unit 15
  TOrvoPowerInfo Power;        // unit 18
  TOrvoScan3Info Scan3;        // unit 19
  TOrvoApertureInfo Aperture;  // unit 20
  TOrvoEGun98Info EGun98;      // unit 21
  TOrvoCPDInfo CPD;            // unit 22
  TOrvoHard3Info Hard3;        // unit 23
  TOrvoHard2Info Hard2;        // unit 24
  TOrvoMonitSemInfo MonitSem;  // unit 25
  TOrvoGISInfo GIS;            // unit 26
  TOrvoIonVacInfo IonVac;      // unit 27

  // Whether power unit n is on. Hard3 machines answer from the I/O boards; unit 7, and every
  // unit of other machines, from the power model.
  bool PowerStatus(int n) const {
    if (System.SysInformation().SysHardType == "HARD3") {
      if (const std::optional<bool> on = Hard3.PowerStatus(n)) return *on;
    }
    return Power.IsPowerOn(n);
  }
};

}  // namespace tarvel::model
