// The plan's text: every value kept stays in place and intact while more
// are kept, across blocks and beside long texts of their own, until the
// text is cleared for the next plan.
#include "import/plan_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PlanTextTest, KeptValuesStayInPlaceUntilCleared) {
  import::TPlanText text;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> values;
    std::vector<std::string_view> kept;
    // Enough short values to fill several blocks, with a long one (a
    // block of its own) and empty ones among them.
    for (int i = 0; i < 30000; ++i) {
      std::string value = i % 1000 == 500 ? std::string(40000, char('a' + i % 26))
                          : i % 7 == 0    ? std::string()
                                          : "值" + std::to_string(i * 37 + round);
      kept.push_back(text.Keep(value));
      values.push_back(std::move(value));
    }
    for (std::size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(kept[i], values[i]) << i;
    // The views are copies: the values they came from may go.
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(kept[1], "值" + std::to_string(37 + round));
    text.Clear();
  }
}

} // namespace
