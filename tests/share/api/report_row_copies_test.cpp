/*
 * Checks which codes get automatic rows, how rows are appended for them, and how a unit's rows are
 * carried over from the period before. The fixture loads a small code group and opens an empty
 * table whose code cell is A1. Rows made for January are the source for February, and February's
 * for March, so the steps of the last test depend on their order.
 */
#include "taskmodel/units/report_row_copies.h"

#include <gtest/gtest.h>

#include "platform/rtl/string_list.h"
#include "taskmodel/text/period_codes.h"
#include "tests/taskmodel/tables/report_table_fixture.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using namespace tabletest;

// Structure 2-2: 01 holds 0101 and 0102; 02 stands alone.
void LoadRowCopiesGroup(TCode &group) {
  rtl::TStringList lines;
  lines.SetText(testsupport::SegmentCodeFile(
      {2, 2}, {{"01", {"a"}}, {"0101", {"b"}}, {"0102", {"c"}}, {"02", {"d"}}}));
  group.LoadFromLines(lines, "G", false);
}

struct RowCopiesTest : ::testing::Test {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TableTask task;
  TCode group;
  // The code cell A1, a number B1 and a text C1.
  std::unique_ptr<TReport> report =
      MakeReport(task, "P1", rkPlanar, {{dtChar, 4, 0}, {dtNumeric, 8, 2}, {dtChar, 6, 0}});
  // Built from *report and engine, so it must be declared after both; members are initialized in
  // order of declaration.
  TReportTable table{*report, engine, {4}};

  void SetUp() override {
    LoadRowCopiesGroup(group);
    // MakeReport has already run AfterLoad without a code cell, so it is run again once the name
    // is set and before the table is opened.
    report->D2HZCodeCellName = "A1";
    report->AfterLoad();
    table.Open(dir.file("P1.dbf"));
  }

  // "code option number text" of the unit's rows of the period.
  std::vector<std::string> Rows(const char *bbq) {
    std::vector<std::string> rows;
    TRpDataset &t = table.Table();
    // The whole table is read and only the period is compared, so rows of any unit would show. An
    // empty field leaves two blanks side by side, and ISHJ ends the line.
    for (t.GoTop(); !t.AtEnd(); t.NextRecord())
      if (t.GetFieldText("BBQ") == bbq)
        rows.push_back(t.GetFieldText("A1") + " " + t.GetFieldText("OPTION") + " " +
                       t.GetFieldText("B1") + " " + t.GetFieldText("C1") + " " +
                       t.GetFieldText("ISHJ"));
    return rows;
  }
};

TEST_F(RowCopiesTest, TheAutomaticCodeModeChoosesTheCodes) {
  // Mode 0 takes all codes, mode 1 those down to the given level, and mode 2 those with no codes
  // below them: 01 drops out because of 0101 and 0102, while 02 stays.
  struct Case {
    std::uint8_t mode;
    int level;
    std::vector<std::string> codes;
  } cases[] = {
      {0, 0, {"01", "0101", "0102", "02"}},
      {1, 1, {"01", "02"}},
      {1, 2, {"01", "0101", "0102", "02"}}, // the group is no deeper
      {2, 0, {"0101", "0102", "02"}},
  };
  for (const Case &c : cases) {
    report->AddUserMode = c.mode;
    report->AddUserLevel = c.level;
    EXPECT_EQ(AutoRowCodes(*report, group), c.codes) << int(c.mode) << c.level;
  }
}

TEST_F(RowCopiesTest, CodeRowsAndRowsOfThePeriodBeforeAreAppendedAndCalculated) {
  int calculated = 0;
  // Stands in for the report's calculation: it counts the rows, sets the number each time, and
  // fills the text only where it is empty.
  TRowCalculation calculate = [&](TReport &, TRpDataset &t) {
    ++calculated;
    t.SetFieldText("B1", "5");
    if (t.GetFieldText("C1").empty())
      t.SetFieldText("C1", "t" + t.GetFieldText("A1"));
  };
  const TReportRecordKey jan{"202401--", "U", "0", "", ""};
  EXPECT_EQ(AddCodeRows(*report, table.Table(), group, jan, calculate), 0); // not asked for
  report->AutoAddCode = true;
  report->AddUserMode = 1;
  report->AddUserLevel = 1;
  EXPECT_EQ(AddCodeRows(*report, table.Table(), group, jan, calculate), 2);
  // OPTION is 1 for 01, which has codes below it, and 0 for 02, which has none.
  EXPECT_EQ(Rows("202401--"), (std::vector<std::string>{"01 1 5 t01 0", "02 0 5 t02 0"}));

  // Texts stay, numbers start empty; the calculation fills them again.
  report->AutoCopyPrior = true;
  calculated = 0;
  EXPECT_EQ(CopyPreviousRows(*report, table.Table(), {"202402--", "U", "0", "", ""}, Pro_Type_month,
                             4, calculate),
            2);
  // The calculation runs once for each copied row.
  EXPECT_EQ(calculated, 2);
  EXPECT_EQ(Rows("202402--"), (std::vector<std::string>{"01  5 t01 0", "02  5 t02 0"}));
  // Unit S with type 9 has no rows in January, so there is nothing to copy.
  EXPECT_EQ(CopyPreviousRows(*report, table.Table(), {"202402--", "S", "9", "", ""}, Pro_Type_month,
                             4, {}),
            0);
  // Without the calculation a number stays empty.
  EXPECT_EQ(CopyPreviousRows(*report, table.Table(), {"202403--", "U", "0", "", ""}, Pro_Type_month,
                             4, {}),
            2);
  // OPTION and B1 are both empty, hence three blanks after the code. February had 5 in B1, so the
  // number is left behind while the text comes along.
  EXPECT_EQ(Rows("202403--"), (std::vector<std::string>{"01   t01 0", "02   t02 0"}));
}

} // namespace
} // namespace taskmodel
