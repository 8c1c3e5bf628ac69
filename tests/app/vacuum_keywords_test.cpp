// The vacuum keywords that start a sequence: which request and which link flag each raises, by
// machine kind.
#include "services/vacuum_keywords.h"

#include <gtest/gtest.h>

#include "link/link_switches.h"

namespace tarvel::services {
namespace {

// Stub switches that record only the three flags the keywords set; the cycle request and interlock
// members do nothing.
struct TFlags final : link::TLinkSwitches {
  void CycleRequest(int, bool) override {}
  bool CancelVacMainInterlockAlarm() const override { return false; }
  void SetCancelVacMainInterlockAlarm(bool) override {}
  void SetDegasFlag(bool on) override { degas = on; }
  void SetEvacuationFlag(bool on) override { evacuation = on; }
  void SetVentFlag(bool on) override { vent = on; }
  bool degas = false, evacuation = false, vent = false;
};

// DEGAS_GAS raises a different request on HARD2 than on HARD3, EVAC_MC raises only the link flag,
// HARD2 gives no evacuation or vent flag, and matching is case-sensitive.
TEST(VacuumKeywords, EachKeywordRaisesItsRequestAndFlagByMachineKind) {
  struct TCase {
    const char* hardType;
    const char* keyword;
    bool degas, hard2Degas, vent;        // requests taken by the sequences
    bool degasFlag, evacFlag, ventFlag;  // the link's flags
  };
  const TCase cases[] = {
      {"HARD3", "DEGAS_GAS", true, false, false, true, false, false},
      {"HARD3", "DEGAS_GAS2", true, false, false, true, false, false},
      {"HARD2", "DEGAS_GAS", false, true, false, true, false, false},
      {"HARD3", "EVAC_MC", false, false, false, false, true, false},
      {"HARD3", "VENT_MC", false, false, true, false, false, true},
      {"HARD2", "EVAC_MC", false, false, false, false, false, false},
      {"HARD2", "VENT_MC", false, false, false, false, false, false},
      {"HARD3", "VOPEN_SUB", false, false, false, false, false, false},
      {"HARD3", "degas_gas", false, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.hardType) + " " + c.keyword);
    TFlags flags;
    // The machine kind comes from a callback returning the case's hard type.
    TVacuumKeywords keywords(flags, [&] { return std::string(c.hardType); });
    keywords.NoteVacuumKeyword(c.keyword);
    // Every keyword is recorded as the last one, even a keyword that raises nothing, such as the
    // lowercase one.
    EXPECT_EQ(keywords.LastVacuumKeyword(), c.keyword);
    EXPECT_EQ(keywords.TakeDegasRequest(), c.degas);
    EXPECT_EQ(keywords.TakeHard2DegasRequest(), c.hard2Degas);
    EXPECT_EQ(keywords.TakeVentRequest(), c.vent);
    // A second take of each request returns false, since the first take consumed it.
    EXPECT_FALSE(keywords.TakeDegasRequest() || keywords.TakeHard2DegasRequest() ||
                 keywords.TakeVentRequest());  // a request is taken once
    EXPECT_EQ(flags.degas, c.degasFlag);
    EXPECT_EQ(flags.evacuation, c.evacFlag);
    EXPECT_EQ(flags.vent, c.ventFlag);
  }
}

}  // namespace
}  // namespace tarvel::services
