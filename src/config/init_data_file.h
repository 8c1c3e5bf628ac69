// TInitDataFile: the initial-data file "ORVOInitData.INI" of one data folder.
//
// The folder is the caller's (a Windows-style path, mapped by NativePath); this object keeps it
// only for its own life. Read gives the values in the monitor record's index order, and the
// caller publishes them; the saves write what the caller took from the record. All file access
// goes through ProfileFile; the current directory is never changed. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace tarvel::config {

// What one read of the file gave.
struct InitDataValues {
  static constexpr int kTrackBallIndexes = 16;  // 7 and 8 are not used and stay 0

  std::vector<std::pair<int, std::int32_t>> powerModes;  // POWER keys present: index, mode
  std::vector<std::pair<int, double>> stageConstants;    // STAGE keys present: index, value
  std::array<std::array<std::int32_t, kTrackBallIndexes>, 2> trackBall{};  // X, Y
  std::optional<std::int32_t> clType;  // OPTICS CL_TYPE, when present
  // Each bad value (it took its key's default) and each failed write-back, as text.
  std::vector<std::string> problems;
};

class TInitDataFile {
 public:
  explicit TInitDataFile(std::string_view dataFolder);

  std::filesystem::path Path() const { return path_; }

  // Reads every section; a bad value takes its key's default and is listed. When a track-ball
  // section is empty or missing, both are written back whole with the values read, so a missing
  // file is created with the defaults.
  InitDataValues Read();
  // i in 0..6 or 9..15: writes TRACK-BALL-X / -Y key i as decimal text; other i do nothing.
  // Unavailable, writing nothing, when the file does not exist: it is created by a Read only.
  base::Status SaveTrackBall(int i, std::int32_t x, std::int32_t y);
  // OPTICS CL_TYPE: the name of type 0..3, the last name for any other value; Unavailable, as
  // above, when the file does not exist.
  base::Status SaveCLType(std::int32_t type);

 private:
  base::Status WriteTrackBall(int i, std::int32_t x, std::int32_t y);
  base::Status NeedFile(std::string_view what) const;

  std::filesystem::path path_;
};

}  // namespace tarvel::config
