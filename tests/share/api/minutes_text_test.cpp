/*
 * Checks that seconds, rounded to whole ones, become minutes, a point and two-digit seconds: 90.5
 * rounds to 91 and gives 1.31. Exponents, commas and a 21-digit number give NULL.
 */
#include "taskmodel/text/minutes_text.h"

#include <gtest/gtest.h>

namespace taskmodel {
namespace {

TEST(MinutesText, SecondsAreWrittenAsMinutesAndSeconds) {
  const struct {
    const char *seconds;
    const char *text;
  } cases[] = {{"125", "2.05"}, {"59.6", "1"},     {"59.4", "0.59"},
               {"0", "0"},      {"-125", "-2.05"}, {"3600", "60"},
               {"abc", "NULL"}, {"", "NULL"},      {"1e3", "NULL"},
               {"1,2", "NULL"}, {"90.5", "1.31"},  {"100000000000000000000", "NULL"}};
  for (const auto &c : cases)
    EXPECT_EQ(SecondsToMinutesText(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace taskmodel
