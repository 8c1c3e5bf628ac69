// TOrvoMonitData: publishing what the initial-data file gave (config::TInitDataFile reads it).
#include "config/init_data_keys.h"
#include "shm/monit_data.h"

namespace tarvel::shm {

// Writes the values parsed from the initial-data file into the monitor record and gathers every
// problem into one error. It starts from the parser's own problems, then writes each power mode
// and stage constant, the X and Y track-ball values for each key in kTrackBallKeys, and CLType
// when present. A failed write adds its message but does not stop later writes. Any problems are
// joined with "; " after "ORVOInitData.INI: " and reported as one InvalidArgument.
base::Status TOrvoMonitData::PublishInitData(const config::InitDataValues& values) {
  std::vector<std::string> problems = values.problems;
  const auto add = [&problems](const base::Status& st) {
    if (!st.ok()) problems.push_back(st.message());
  };
  for (const auto& [i, mode] : values.powerModes) add(WriteI32(code::kPowerMode, i, mode));
  for (const auto& [i, v] : values.stageConstants) add(WriteExtended(code::kStageConstant, i, v));
  for (int axis = 0; axis < 2; ++axis) {
    for (const config::TrackBallKey& k : config::kTrackBallKeys) {
      add(WriteI32(
          axis == 0 ? code::kTrackBallX : code::kTrackBallY, k.index,
          values.trackBall[static_cast<std::size_t>(axis)][static_cast<std::size_t>(k.index)]));
    }
  }
  if (values.clType) add(WriteI32(Named("CLType"), *values.clType));
  if (problems.empty()) return base::Status::Ok();
  std::string text = "ORVOInitData.INI: ";
  for (std::size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
  return Report(base::Status::InvalidArgument(text));
}

}  // namespace tarvel::shm
