/*
 * Publishes the records that failed to open into the link-status record, as a bit mask and a
 * name-and-reason list.
 */
#include "shm/shared_records.h"

namespace tarvel::shm {

void TSharedRecords::PublishMissing() {
  const TOrvoSharedData* const five[] = {&Monitor, &Ion, &Stage, &MonitoringSEM, &CanDial};
  static_assert(std::size(five) == std::size(kRecordNames), "bit i is record i of kRecordNames");
  std::uint32_t mask = 0;
  std::vector<MissingRecord> missing;
  for (std::size_t i = 0; i < std::size(five); ++i) {
    if (five[i]->IsOpen()) continue;
    // Bit i is record i: only Stage missing gives mask 4.
    mask |= 1u << i;
    missing.push_back({five[i]->RecordName(), five[i]->OpenStatus().message()});
  }
  // The link-status record gets a list entry but no bit.
  if (!LinkStatus.IsOpen())
    missing.push_back({std::string(kLinkStatusRecord), LinkStatus.OpenStatus().message()});
  (void)LinkStatus.SetMissingRecords(mask, std::move(missing));
}

}  // namespace tarvel::shm
