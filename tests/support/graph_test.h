// A test over the production graph without a window, with a data folder of the test's own
// (DataDir(), inside the test's temporary folder): Build() makes the graph as the program does.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "support/headless_graph.h"
#include "support/temp_dir.h"

namespace tarvel::testing {

class GraphTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directories(DataDir());
  }
  std::filesystem::path DataDir() const { return dir_ / "Data"; }
  std::unique_ptr<app::TProductionGraph> Build(hub::TSocketHub::Options hub = FastHubOptions(),
                                               int machineType = 1) {
    return MakeHeadlessGraph(std::move(hub), DataDir().string(), machineType);
  }
};

}  // namespace tarvel::testing
