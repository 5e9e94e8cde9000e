/*
 * Prints a broken invariant to stderr and flushes it before abort ends the process.
 */
#include "platform/rtl/checks.h"

#include <cstdio>
#include <cstdlib>

namespace rtl {

void AssertionFailed(const char *condition, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

} // namespace rtl
