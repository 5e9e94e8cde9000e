// Reports shown on a condition over other reports' cells: the names a
// condition reads, and the workbook posting at once when one of them
// changes on a sheet.
#include <gtest/gtest.h>

#include "sheet/model/sheet/sheet_show_conditions.h"
#include "tests/sheet/model/book_fixture.h"

namespace sheet::model {
namespace {

using booktest::BookFixture;

TEST_F(BookFixture, ShowConditionsListTheCellsTheyReadWithTheirReports) {
  taskmodel::TReport &zb2 = Report("ZB2");
  const struct {
    const char *condition;
    const char *refs;
  } cases[] = {
      {"zb1->b2>150", ",ZB1->B2,"},
      // A bare name is the condition's own report's cell; each name once.
      {"B2+ZB1->B3+ZB1->B3>0", ",ZB2->B2,ZB1->B3,"},
      {"", ""},
      {"ZB1->B2>>", ""},
  };
  for (const auto &c : cases) {
    zb2.dispcondition = c.condition;
    PrepareDispConditionRefs(zb2);
    EXPECT_EQ(zb2.DispConditionRefs, c.refs) << c.condition;
  }
  zb2.dispcondition = "ZB1->B2>150";
  auto cell = [&](const char *report, const char *name) {
    return Report(report).CellByRef(name)->LinkedMaincell();
  };
  EXPECT_EQ(ReportShownByCells({cell("ZB1", "B2")}), &zb2);
  EXPECT_EQ(ReportShownByCells({cell("ZB1", "B3"), cell("ZB1", "B2")}), &zb2);
  EXPECT_EQ(ReportShownByCells({cell("ZB1", "B3")}), nullptr);
  EXPECT_EQ(ReportShownByCells({}), nullptr);
  // Its own cells never make a report show itself anew.
  zb2.dispcondition = "B2>0";
  EXPECT_EQ(ReportShownByCells({cell("ZB2", "B2")}), nullptr);
}

TEST_F(BookFixture, AValueAnotherReportIsShownOnIsPostedAtOnce) {
  Report("ZB2").dispcondition = "ZB1->B2>150";
  book->SelectTab(1);
  taskmodel::TReport &zb1 = Report("ZB1");
  // A cell no condition reads waits for the next posting.
  Type("ZB1", "B3", "45");
  EXPECT_TRUE(zb1.RecordChanged);
  Type("ZB1", "B2", "300");
  EXPECT_FALSE(zb1.RecordChanged);
  EXPECT_NE(PeerRecord("ZB1", "0001").find("300"), std::string::npos) << PeerRecord("ZB1", "0001");
  EXPECT_NE(PeerRecord("ZB1", "0001").find("45"), std::string::npos) << PeerRecord("ZB1", "0001");
  // The unit report's required cells are asked for again afterwards.
  EXPECT_TRUE(task->Options().Option.CheckXxbEmpty);
  EXPECT_EQ(book->CurrentReport(), &zb1);
  // Clearing a block that holds the cell posts as well, once.
  Type("ZB1", "B3", "46");
  ASSERT_TRUE(zb1.RecordChanged);
  sheet::model::TSheetModel &model = *SheetOf("ZB1").Model;
  model.SelectRange({1, 1, 2, 1}, false); // B2:B3
  model.ClearCells();
  EXPECT_FALSE(zb1.RecordChanged);
}

} // namespace
} // namespace sheet::model
