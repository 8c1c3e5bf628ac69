// The start-up check of the data folder ("..\Data": NetInfo.INI, FIBSystem.INI, the initial-data
// files). A missing folder is not fatal (every file has its defaults), but without this one line
// the operator would only see each file fail on its own, later and less clearly.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/status.h"

namespace tarvel::app {

using TDataDirFinder = std::function<base::Result<std::string>(int machineType)>;

// The line to log when the data folder of `machineType` cannot be found or does not exist,
// naming the folder; nullopt when it is there.
std::optional<std::string> MissingDataFolderLine(int machineType, const TDataDirFinder& find);

}  // namespace tarvel::app
