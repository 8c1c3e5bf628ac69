/*
 * Builds the start-up log line for a missing data folder: a finder failure or a path that is not a
 * directory yields the line, an existing folder yields nullopt.
 */
#include "app/data_folder.h"

#include <filesystem>
#include <system_error>

namespace tarvel::app {

std::optional<std::string> MissingDataFolderLine(int machineType, const TDataDirFinder& find) {
  constexpr const char* kConsequence =
      ": NetInfo.INI, FIBSystem.INI and ORVOInitData.INI are not read and defaults are used";
  const base::Result<std::string> dir = find(machineType);
  if (!dir.ok()) return "data folder not found (" + dir.status().message() + ")" + kConsequence;
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be checked reads as false and so is
  // reported as not existing.
  if (std::filesystem::is_directory(*dir, ec)) return std::nullopt;
  return "data folder " + *dir + " does not exist" + kConsequence;
}

}  // namespace tarvel::app
