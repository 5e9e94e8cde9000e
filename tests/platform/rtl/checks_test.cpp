// Invariant checks: silent while they hold, and in the Debug build the tests
// run in, a broken one stops the program naming the condition and place.
#include "platform/rtl/checks.h"

#include <gtest/gtest.h>

namespace {

TEST(Checks, AHoldingInvariantPassesAndABrokenOneStopsNamingIt) {
  int evaluated = 0;
  SYS_ASSERT(++evaluated == 1);
#ifdef NDEBUG
  EXPECT_EQ(evaluated, 0);
#else
  EXPECT_EQ(evaluated, 1);
  const int count = 2;
  EXPECT_DEATH(SYS_ASSERT(count < 2), "checks_test\\.cpp:[0-9]+: invariant broken: count < 2");
#endif
}

} // namespace
