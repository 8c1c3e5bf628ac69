// The hub's rules behind the monitor window's controls: which hardware pages a system shows, and
// the debug-mode model edits.
#include "hub/monitor_actions.h"

#include <gtest/gtest.h>

namespace tarvel::hub {
namespace {

TEST(HardwarePagesShown, FollowTheHardTypeAndOnThePadoLineTheStageType) {
  const struct {
    const char* hardType;
    const char* sysName;
    std::size_t stageType;
    THardwarePagesShown shown;  // hard3, hard2, beam, stage
  } cases[] = {
      {"HARD2", "ORVO-1", 0, {false, true, true, true}},
      {"HARD2", "PADO-1", 1, {false, true, true, true}},  // the stage rule is HARD3's only
      {"HARD3", "ORVO-1", 0, {true, false, false, true}},
      {"HARD3", "PADO-1", 4, {true, false, false, false}},
      {"HARD3", "PADO-1", 5, {true, false, false, true}},
      {"HARD3", "PADO-1", 6, {true, false, false, true}},
      {"HARD3", "PADO-1", 7, {true, false, false, true}},
      {"HARD3", "PADO-1", 8, {true, false, false, false}},
      {"HARD3", "PADO-1", 0, {true, false, false, false}},
      // Not known yet (nothing received) or anything else: as HARD3 without the stage rule.
      {"", "", 0, {true, false, false, true}},
      {"HARD9", "PADO-1", 0, {true, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hardType) + " " + c.sysName + " " + std::to_string(c.stageType));
    EXPECT_EQ(HardwarePagesShown(c.hardType, c.sysName, c.stageType), c.shown);
  }
}

}  // namespace
}  // namespace tarvel::hub
