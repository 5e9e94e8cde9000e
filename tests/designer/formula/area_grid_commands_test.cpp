// The analysis-area grids' commands: rows inserted, deleted, cleared,
// written and read as TAB lines, the area grown, and the indicator
// templates.
#include "designer/formula/area_grid_commands.h"

#include <gtest/gtest.h>

#include "tests/designer/formula/analysis_fixture.h"

namespace designer::formula {
namespace {

TEST(AreaGridRows, InsertDeleteClear) {
  TGridRows rows = {{"1", "A1"}, {"2", "B1"}, {"3", "C1"}};
  // Arguments are the position, counted from 0, and the number of cells in the new row.
  InsertGridRow(rows, 1, 2);
  EXPECT_EQ(rows, (TGridRows{{"1", "A1"}, {"", ""}, {"2", "B1"}, {"3", "C1"}}));
  // A position past the end appends: row 9 of four becomes the fifth.
  InsertGridRow(rows, 9, 2);
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_TRUE(DeleteGridRow(rows, 1));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "B1"}));
  TGridRows one = {{"1", "A1"}};
  // The last remaining row cannot be deleted, so a grid never drops to zero rows this way.
  EXPECT_FALSE(DeleteGridRow(one, 0));
  EXPECT_EQ(one.size(), 1u);
  // Clearing empties the cells but keeps the first column, which holds the row's title.
  ClearGridRows(rows);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", ""}));
}

TEST(AreaGridRows, TabLines) {
  const TGridRows rows = {{"t1", "A1", "求和", ""}, {"t2", "B2", "", "C1>0"}};
  // The title column is not written, and empty cells still get their TABs, so the columns stay in
  // place.
  EXPECT_EQ(GridRowsText(rows), "A1\t求和\t\r\nB2\t\tC1>0\r\n");
  // Filled with x, y and z to show which cells loading touches and which it leaves.
  TGridRows back = {{"t1", "x", "y", "z"}, {"t2", "x", "y", "z"}};
  // More lines than rows: the rest is ignored; a short line keeps the
  // cells beyond its fields; a blank line empties the row.
  LoadGridRowsText(back, "A1\t求和\r\n  \r\nC3\tMAX\t\tsurplus\r\nD4\r\n");
  EXPECT_EQ(back, (TGridRows{{"t1", "A1", "求和", "z"}, {"", "", "", ""}}));
  TGridRows round = rows;
  // Clearing keeps the titles, which the text does not carry, so loading can rebuild the full
  // rows.
  ClearGridRows(round);
  LoadGridRowsText(round, GridRowsText(rows));
  EXPECT_EQ(round, rows);
}

TEST(AreaGridRows, PeriodsPerYear) {
  // Indexed by period type, so the order of the entries matters; type 8 yields 0.
  const int expected[] = {1, 12, 4, 2, 24, 36, 48, 365, 0, 72};
  for (int type = 0; type < 10; ++type)
    EXPECT_EQ(DesignPeriodsPerYear(type), expected[type]) << type;
}

class AreaGridTemplates : public designertest::DesignerAnalysisFixture {
protected:
  void SetUp() override {
    DesignerAnalysisFixture::SetUp();
    sheet = StatSheet("AN", taskmodel::rkFormatCalc, 6, 4);
  }
  std::unique_ptr<taskmodel::TReport> sheet;
};

TEST_F(AreaGridTemplates, FormulasRewritten) {
  std::string method;
  // Every reference gets its own @-1, and both parts are put in parentheses before subtracting and
  // dividing.
  EXPECT_EQ(PeriodTemplateFormula(*designer, *sheet, "A1+B2", ptPriorPercent, 12, method),
            "((A1+B2)-(A1@-1+B2@-1))/(A1@-1+B2@-1)");
  EXPECT_EQ(method, "百分比");
  // Last year lies as many periods back as the year has, here 12. The method is set along with the
  // formula: sum for an amount, percentage for a rate.
  EXPECT_EQ(PeriodTemplateFormula(*designer, *sheet, "A1", ptLastYearAmount, 12, method),
            "(A1)-(A1@-12)");
  EXPECT_EQ(method, "求和");
  // $$ stands for the formula, @@ for it one period back and @@@ for it one year back. @@@ must be
  // recognised before @@, or a stray @ would remain.
  EXPECT_EQ(ApplyTemplateText(*designer, *sheet, "$$/@@", "A1", 12), "A1/A1@-1");
  EXPECT_EQ(ApplyTemplateText(*designer, *sheet, "$$-@@@", "B2", 4), "B2-B2@-4");

  // A shifted reference gains the sheet's name. One that would leave the four columns stays as
  // written: A1 cannot go left, nor D3 right.
  EXPECT_EQ(ShiftIndicatorColumn(*designer, *sheet, "A1+B2", 1), "AN->B1+AN->C2");
  EXPECT_EQ(ShiftIndicatorColumn(*designer, *sheet, "A1+B2", -1), "A1+AN->A2");
  EXPECT_EQ(ShiftIndicatorColumn(*designer, *sheet, "D3", 1), "D3");
}

TEST_F(AreaGridTemplates, AreaGrowsWhilePlaceable) {
  auto other = std::make_unique<taskmodel::TFXQ>(sheet.get(), host->task.get());
  other->FxqRect = {1, 4, 1, 4};
  sheet->AnalysisAreas.push_back(std::move(other));
  // Not in the sheet's list, so its growth is tested against the other area alone.
  taskmodel::TFXQ area(sheet.get(), host->task.get());
  area.FxqRect = {1, 2, 2, 3};
  area.RowisCondition = true;
  // A third condition row would reach the other area at A4.
  EXPECT_FALSE(GrowArea(*sheet, area, true, 2, 2));
  EXPECT_EQ(area.FxqRect, (taskmodel::TRect{1, 2, 2, 3}));
  // False adds an indicator, which runs across here, so the right edge moves from 2 to 3. The last
  // two arguments are the present numbers of conditions and indicators.
  EXPECT_TRUE(GrowArea(*sheet, area, false, 2, 2));
  EXPECT_EQ(area.FxqRect, (taskmodel::TRect{1, 2, 3, 3}));
  // Past the grid's last column.
  EXPECT_TRUE(GrowArea(*sheet, area, false, 2, 3));
  EXPECT_FALSE(GrowArea(*sheet, area, false, 2, 4));
  EXPECT_EQ(area.FxqRect.Right, 4);
}

} // namespace
} // namespace designer::formula
