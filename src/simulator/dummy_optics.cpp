/*
 * Keeps the simulator's optics settings and magnification word and copies them into the monitor
 * record (and the SEM record), raising the magnification notification after each magnification
 * change.
 */
#include "simulator/dummy_optics.h"

#include "base/notification_ids.h"
#include "link/field_width_table.h"

namespace tarvel::simulator {

base::Status TDummyOptics::StoreOptics(int index, double volts) {
  if (index < 0 || index >= kOpticsIndexes) {
    return base::Status::OutOfRange("optics index " + std::to_string(index));
  }
  optics_[static_cast<std::size_t>(index)] = volts;
  // Index 10 is the magnification word, not a value.
  if (index == 10) return {};
  return records_.Monitor.SetOpticsValue(index, volts);
}

double TDummyOptics::Optics(int index) const {
  // An index out of range reads as 0 instead of failing.
  if (index < 0 || index >= kOpticsIndexes) return 0;
  return optics_[static_cast<std::size_t>(index)];
}

base::Status TDummyOptics::ChangeMagnification(int code, bool sem) {
  if (code < 0 || code >= kMagCodes) {
    return base::Status::OutOfRange("magnification code " + std::to_string(code) + " is not 0.." +
                                    std::to_string(kMagCodes - 1));
  }
  const double width = link::kFieldWidthTable[static_cast<std::size_t>(code)] / 800.0;
  base::Status s = records_.Monitor.SetFieldValue(width);
  const auto byte = static_cast<std::uint32_t>(code) & 0xFFu;
  auto word = static_cast<std::uint32_t>(magWord_);
  if (sem) {
    // Only the first failed record write is returned; the word is still stored and the
    // notification still raised.
    if (base::Status m = records_.MonitoringSEM.SetFieldValues(width); s.ok()) s = m;
    // Switching between the SEM and FIB paths leaves the other beam's byte as it was, so neither
    // code is lost.
    word = (word & ~0xFF00u) | (byte << 8);
  } else {
    word = (word & ~0xFFu) | byte;
  }
  magWord_ = static_cast<std::int32_t>(word);
  if (base::Status m = records_.Monitor.SetMagCode(magWord_); s.ok()) s = m;
  notifications_.NotifyChange(base::kNotifyChangeMag);
  return s;
}

}  // namespace tarvel::simulator
