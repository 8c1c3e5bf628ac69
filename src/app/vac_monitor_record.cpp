/*
 * Writes each batch of vacuum model updates into the monitor record within a single locked hold.
 * States and change flags go to their group's code area at the write's index, and the two
 * summaries go to named 32-bit fields.
 */
#include "app/vac_monitor_record.h"

namespace tarvel::app {
namespace {

// The final return runs only for a value outside the three enumerators.
std::uint8_t StateCode(model::TVacGroup group) {
  switch (group) {
    case model::TVacGroup::kDevices:
      return shm::code::kDeviceState;
    case model::TVacGroup::kValves:
      return shm::code::kValveState;
    case model::TVacGroup::kDevices3:
      return shm::code::kDeviceState3;
  }
  return shm::code::kDeviceState;
}

std::uint8_t FlagCode(model::TVacGroup group) {
  switch (group) {
    case model::TVacGroup::kDevices:
      return shm::code::kDeviceChanged;
    case model::TVacGroup::kValves:
      return shm::code::kValveChanged;
    case model::TVacGroup::kDevices3:
      return shm::code::kDevice3Changed;
  }
  return shm::code::kDeviceChanged;
}

}  // namespace

base::Status TVacMonitorRecord::Apply(std::span<const model::TVacWrite> writes) {
  using Kind = model::TVacWrite::TKind;
  return monitor_.Locked([&](shm::HeldRecord& h) {
    // Every write is attempted even after one fails, because the write comes before `&& ok` and so
    // is never short-circuited. The batch reports failure if any write failed.
    bool ok = true;
    for (const model::TVacWrite& w : writes) {
      // States and flags are narrowed to 16 bits; the summaries are written at full width.
      const auto v16 = static_cast<std::int16_t>(w.value);
      switch (w.kind) {
        case Kind::kState:
          ok = h.WriteI16(StateCode(w.group), w.index, v16) && ok;
          break;
        case Kind::kChangeFlag:
          ok = h.WriteI16(FlagCode(w.group), w.index, v16) && ok;
          break;
        case Kind::kSummary1:
          ok = h.WriteI32(shm::Named("VacuumValue1"), w.value) && ok;
          break;
        case Kind::kSummary2:
          ok = h.WriteI32(shm::Named("VacuumValue2"), w.value) && ok;
          break;
      }
    }
    return ok;
  });
}

}  // namespace tarvel::app
