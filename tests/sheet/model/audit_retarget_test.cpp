#include "sheet/model/audits/audit_retarget.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The target report: id 1 is A2, id 2 was B2 and is B5 now, id 3 is gone;
// in the target task's ZCB id 1 is C1; XX does not exist there.
std::optional<std::string> Lookup(std::string_view report, int id) {
  static const std::map<std::pair<std::string, int>, std::string> cells = {
      {{"", 1}, "A2"}, {{"", 2}, "B5"}, {{"ZCB", 1}, "C1"}};
  auto it = cells.find({std::string(report), id});
  if (it == cells.end())
    return std::nullopt;
  return it->second;
}

TEST(AuditRetarget, ReferencesFollowTheirCellIds) {
  struct Case {
    std::string tagged, moved;
  } cases[] = {
      {"A2\x06"
       "1+C2\x06"
       "3>=B2\x06"
       "2",
       "A2>=B5"}, // summand dropped with its "+"
      {"C2\x06"
       "3+A2\x06"
       "1>0",
       "A2>0"}, // at the start: the "+" after
      {"C2\x06"
       "3*A2\x06"
       "1>0",
       "A2>0"},
      {"A2\x06"
       "1*C2\x06"
       "3>0",
       "A2>0"},
      {"@-1B2\x06"
       "2>A2\x06"
       "1",
       "@-1B5>A2"}, // previous period keeps its prefix
      {"ZCB->A2\x06"
       "1>0",
       "ZCB->C1>0"}, // cross-report by the other report
      {"XX->A2\x06"
       "1>0",
       ""}, // no such report: nothing left
      {"(A2\x06"
       "1>C2\x06"
       "3)&B2\x06"
       "2>0",
       "B5>0"}, // a comparison that lost a side
      {"B2\x06"
       "2>0|(C2\x06"
       "3<A2\x06"
       "1)",
       "B5>0"},
      {"a2\x06"
       "1>0",
       "a2>0"}, // same name in another case
      {"C2\x06"
       "3>0",
       ""}, // every reference gone
      {"A2\x06"
       "1+B2\x06"
       "2",
       "A2+B5"}, // no comparison
  };
  for (const Case &c : cases)
    EXPECT_EQ(sheet::model::RetargetReferences(c.tagged, Lookup), c.moved) << c.tagged;
}

TEST(AuditRetarget, EmptyComparisonsGoWithTheirGroupOrEmptyTheFormula) {
  struct Case {
    std::string formula, left;
  } cases[] = {
      {"(>A2)&B2>0", "B2>0"}, {"B2>0&(A2>)", "B2>0"},     {"(A2>)", ""}, {"A2>", ""}, {">=A2", ""},
      {"A2>=B2", "A2>=B2"},   {"SUM(A2)>0", "SUM(A2)>0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sheet::model::RemoveEmptyComparisons(c.formula), c.left) << c.formula;
  EXPECT_EQ(sheet::model::InvalidAuditLine("LRB", "利润表", 1, "SH000001", "A2>"),
            "LRB(利润表)\t1\tSH000001\tA2>");
}

} // namespace
