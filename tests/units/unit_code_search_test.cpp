/*
 * Checks the candidate list for a unit code search in two steps: LoadUnitCodes reads one period's
 * codes from a unit table, and MatchUnitCodes narrows them to those beginning with the typed text.
 * A built task supplies the table, with a different set of units in each period.
 */
#include "units/codes/unit_code_search.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/tables/report_table.h"
#include "tests/support/temp_dir.h"
#include "units/records/data_module.h"

namespace units {
namespace {

TEST(UnitCodeSearch, CandidatesAreThePeriodsCodesFilteredByTheirBeginning) {
  testsupport::TempDir dir;
  samples::builder::BuiltTask task;
  task.name = "FIND";
  task.reports = {{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
  task.units = {{"1100", "总局", "", "9"},
                {"1100", "总局本级", "1100", "0"},
                {"1101", "甲", "1100", "0"},
                {"1102a", "乙", "1100", "0"},
                {"2201", "丙", "1100", "0"}};
  task.periods = {"202401--", "202402--"};
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // An empty row means no record, so the second period holds 2201 alone.
    if (bbq == "202402--" && unit.code != "2201")
      return {};
    return {unit.name};
  };
  const auto folder = samples::builder::BuildTask(dir.path(), task);
  taskmodel::TRpDataset table(dm().CBEngine1);
  table.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
  // No tag is selected beforehand, which lets the check below show that loading puts the caller's
  // selection back.
  table.SetTag("");
  const std::vector<std::string> codes = LoadUnitCodes(table, "202401--");
  // 1100 appears twice, as summary unit and as its base unit; duplicates are kept.
  EXPECT_EQ(codes, (std::vector<std::string>{"1100", "1100", "1101", "1102a", "2201"}));
  EXPECT_EQ(table.TagName(), "") << "the table's tag is kept";
  EXPECT_EQ(LoadUnitCodes(table, "202402--"), std::vector<std::string>{"2201"});
  EXPECT_TRUE(LoadUnitCodes(table, "202403--").empty());

  struct Case {
    std::string text;
    std::vector<std::string> matches;
  };
  const std::vector<Case> cases = {
      {"110", {"1100", "1100", "1101", "1102a"}},
      {"1102A", {}},
      {"1102a", {"1102a", " ", " ", " ", " ", " ", " "}},
      {"9", {}},
  };
  // Matching respects letter case, so "1102A" finds nothing. The single match for "1102a" is
  // followed by six one-blank entries, seven in all, while the four matches for "110" get none.
  for (const Case &c : cases)
    EXPECT_EQ(MatchUnitCodes(codes, c.text), c.matches) << c.text;
  const std::vector<std::string> many(3000, "12345");
  // The result is cut off at 2500 entries, here from 3000 that match.
  EXPECT_EQ(MatchUnitCodes(many, "1").size(), 2500u);
}

} // namespace
} // namespace units
