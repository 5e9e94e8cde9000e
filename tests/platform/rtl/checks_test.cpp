// Invariant checks: silent while they hold, and in the Debug build the tests
// run in, a broken one stops the program naming the condition and place.
#include "platform/rtl/checks.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

// An operation's invariants are checked on each way it returns, not while
// it raises; an exit check runs on every way out.
TEST(Checks, InvariantChecksRunWhenAnOperationReturnsAndExitChecksAlways) {
  int invariants = 0;
  int exits = 0;
  const auto operation = [&](int way) {
    const rtl::TInvariantCheck check([&] { ++invariants; });
    const rtl::TExitCheck ended([&] { ++exits; });
    if (way == 1)
      return;
    if (way == 2)
      throw std::runtime_error("stopped");
  };
  operation(0);
  operation(1);
  EXPECT_THROW(operation(2), std::runtime_error);
  EXPECT_EQ(invariants, 2);
  EXPECT_EQ(exits, 3);
}

} // namespace
