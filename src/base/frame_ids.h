// The ids of a controller frame: unit, item and mode, and the unit and mode vocabularies.
//
// Every layer speaks them: the frame codec in src/link cuts and builds frames by them, the unit
// models decode the reports they name, and the command table lists every command by them. They
// live here, below all of those, so that a model never reaches up into the link for them.
#pragma once

#include <cstdint>

namespace tarvel::base {

// The ids of a frame in host order.
struct FrameIds {
  std::int32_t unit = 0;
  std::int32_t item = 0;
  std::int32_t mode = 0;
  bool operator==(const FrameIds&) const = default;
};

enum Mode : std::int32_t {
  kModeSet = 1,
  kModeRequest = 2,
  kModeIonMonStart = 3,
  kModeIonMonStop = 4
};

// Unit ids, the same in both directions.
enum Unit : std::int32_t {
  kUnitSystem = 1,
  kUnitOptics = 2,
  kUnitOpticsMonitor = 3,
  kUnitIon = 6,
  kUnitScan = 8,
  kUnitVacuum = 9,
  kUnitStage = 10,
  kUnitAdc64 = 15,
  kUnitPower = 18,
  kUnitScan3 = 19,
  kUnitAperture = 20,
  kUnitEShower = 21,
  kUnitCpd = 22,
  kUnitHard3 = 23,
  kUnitHard2 = 24,
  kUnitMonitoringSem = 25,
  kUnitGis = 26,
  kUnitIonVacuum = 27,
};

}  // namespace tarvel::base
