// The fixed conversions of the optics and scan objects: DAC counts from volts (saturating, no
// lower limit where the controller takes the word as it comes) and the scan rotation sent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/sock_optics.h"
#include "automation/sock_scan.h"

namespace tarvel::automation {
namespace {

// Each Case gets its converted value when the array is built, so the loop only compares results.
// The text in `what` names the case that failed.
TEST(OpticsConversions, CountsSaturateAtTheWordAndTheDac) {
  using O = TSockOptics;
  // The largest finite double pushes each converter past any range. Unipolar stops at 4095 going
  // up but at -32768 going down, the limit of a 16-bit word. Fine shift bottoms out at 0.
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    std::int32_t got, want;
  } cases[] = {
      {"unipolar 2.5 V", O::Unipolar10(2.5), 1024},
      {"unipolar 10 V", O::Unipolar10(10), 4095},
      {"unipolar -1 V (no lower limit)", O::Unipolar10(-1), -410},
      {"unipolar huge", O::Unipolar10(huge), 4095},
      {"unipolar -huge (the word's limit)", O::Unipolar10(-huge), -32768},
      {"bipolar 10 V", O::Bipolar10(10), 4095},
      {"bipolar -10 V", O::Bipolar10(-10), 0},
      {"bipolar -12 V", O::Bipolar10(-12), -410},
      {"fine shift 0 V, 4096", O::FineShift(0, 4096), 2048},
      {"fine shift 0 V, 8192", O::FineShift(0, 8192), 4096},
      {"fine shift 0 V, 16384", O::FineShift(0, 16384), 8192},
      {"fine shift 10 V", O::FineShift(10, 8192), 8191},
      {"fine shift -huge", O::FineShift(-huge, 16384), 0},
      {"CL 30 kV, type 4", O::CLCount(30, 4), 4095},
      {"CL 0 kV, type 1", O::CLCount(0, 1), 520},
      {"CL -9 kV, type 4", O::CLCount(-9, 4), 0},
      {"CL type outside the table reads as 0", O::CLCount(17.5, 9), 2048},
  };
  // Streaming `c.what` into the expectation prints the failing case's label, because every case
  // shares this one line.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Only the volts behind one saturating count are checked, and only to four decimals, since the
  // result is not a round number.
  EXPECT_NEAR(O::CLVolts(30, 4), 10.5556, 1e-4);
}

// The cases pin down the edges. 725 gives 5 and 360.5 gives 0.5, so whole turns are removed above
// 360. But 720 and 360 both give 360, not 0. Zero and negative values such as -725 pass through
// unchanged.
TEST(ScanRotation, AboveThreeSixtyComesBackIntoRange) {
  struct Case {
    double put, sent;
  } cases[] = {{725, 5}, {720, 360}, {360, 360}, {360.5, 0.5}, {-725, -725}, {0, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TSockScan::NormalisedRotation(c.put), c.sent);
  // The exact remainder of 1e300 is not worked out by hand, so only the range (0, 360] is checked.
  const double r = TSockScan::NormalisedRotation(1e300);
  EXPECT_GT(r, 0);
  EXPECT_LE(r, 360);
  EXPECT_STREQ(TSockScan::ScanStateText(3), "ABORT");
  EXPECT_STREQ(TSockScan::ScanStateText(7), "????");
}

}  // namespace
}  // namespace tarvel::automation
