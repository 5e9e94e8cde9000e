/*
 * Checks the text rules for audit ids, which consist of a letter prefix and a zero-padded number,
 * and for comma lists of such prefixes. The functions work on plain strings and string lists
 * without a report, so most checks are table rows that give an input and its expected result.
 */
#include "taskmodel/audits/report_audit.h"

#include <gtest/gtest.h>

namespace taskmodel {
namespace {

// Only six or eight digits pass: five in "SH00012" and seven in "SH0000012" fail, and so do a sign
// or a blank among them.
TEST(ReportAudit, AuditIdsOfBothTagForms) {
  const struct {
    const char *text;
    bool id;
  } cases[] = {
      {"SH00000012", true}, // design program: prefix + 8 digits
      {"SH000012", true},   // runtime: prefix + 6 digits
      {"JC000004", true},    {"SHABCDEFGH", false}, {"SH00012", false},   {"SH0000012", false},
      {"SH-0000012", false}, {"SH +00012", false},  {"SH00000000", true}, {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsAuditId(c.text), c.id) << c.text;

  EXPECT_FALSE(HasValidAuditId({BuiltinAuditId, "", "X1"}));
  EXPECT_TRUE(HasValidAuditId({BuiltinAuditId, "SH000002"}));
}

TEST(ReportAudit, NewTagCountsUpFromItemCountPastUsedTags) {
  const std::string sh = TaskAuditTagPrefix("");
  // The search starts at the item count + 1, so with 3 items number 4 is tried first. In the next
  // check 4 and 5 are both taken, the former in lower case, and 6 results.
  EXPECT_EQ(NewAuditTag(sh, 3, {BuiltinAuditId, "SH000001", "SH000002"}), "SH000004");
  EXPECT_EQ(NewAuditTag(sh, 3, {"sh000004", "SH000005"}), "SH000006");
  EXPECT_EQ(NewAuditTag(TaskAuditTagPrefix("JC"), 0, {}), "JC000001");
  EXPECT_EQ(NewAuditTag(sh, MaxRuntimeAuditNumber - 1, {}), "SH050000");
  // Once the count has reached the highest number no tag is left, and the empty string reports
  // that.
  EXPECT_EQ(NewAuditTag(sh, MaxRuntimeAuditNumber, {}), "");
  EXPECT_TRUE(IsAuditId(NewAuditTag(sh, 0, {})));
}

TEST(ReportAudit, SplitAuditIdKeepsTextWithoutLeadingId) {
  const struct {
    const char *text, *id, *rest;
  } cases[] = {
      {"SH000012\tA1>0", "SH000012", "A1>0"},
      {"SH00000012\tA1>0\tx", "SH00000012", "A1>0\tx"},
      {"A1>0\tSH000012", "", "A1>0\tSH000012"},
      {"SH000012", "", "SH000012"},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(SplitAuditId(text), c.id) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(ReportAudit, PrefixSets) {
  EXPECT_EQ(AuditTagPrefix("SH000012"), "SH");
  EXPECT_EQ(AuditTagPrefix("12"), "");
  // Prefixes keep the order of their first appearance; "KT01" supplies one although it is no full
  // id, while "7" has none.
  EXPECT_EQ(CollectTagPrefixes({BuiltinAuditId, "JC000002", "SH000003", "7", "KT01"}), "SH,JC,KT");

  const struct {
    const char *list, *filter;
    bool match;
  } matches[] = {
      {"SH,JC", "JC", true},      {"SH,JC", "*", true},   {"", "*", true},      {"SH,JC", "", true},
      {"SH, JC ", "KT,JC", true}, {"SH,JC", "KT", false}, {"SH,", "KT", false}, {"", "KT", false},
  };
  for (const auto &m : matches)
    EXPECT_EQ(PrefixMatches(m.list, m.filter), m.match) << m.list << " / " << m.filter;

  const struct {
    const char *first, *second, *merged;
  } merges[] = {
      {"SH,JC", "JC, KT", "SH,JC,KT"},
      {"", "SH,SH", "SH"},
      {"SH,", "", "SH"},
      {"SH", "KT,", "SH,KT"},
  };
  for (const auto &m : merges)
    EXPECT_EQ(MergePrefixLists(m.first, m.second), m.merged) << m.first << " + " << m.second;
}

} // namespace
} // namespace taskmodel
