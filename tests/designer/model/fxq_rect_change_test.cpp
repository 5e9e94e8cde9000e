/*
 * Checks what inserting or deleting rows or columns does to the analysis areas of a sheet. An area
 * has a rectangle and two lists, indicators and conditions, one along each direction, so a change
 * must adjust the rectangle and the matching list together. A table of cases runs each change on a
 * sheet with a single area and compares bounds, entries and the untouched direction. A last test
 * has several areas, one of which disappears.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/model/fxq_rect_change.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::model::testing {
namespace {

// The arguments are insert, rows and before, in that order.
TEST(FxqRectChange, KindsByInsertRowsBefore) {
  using F = TFxqRectChangeFactory;
  EXPECT_EQ(F::ChangeKind(true, true, true), F::ckRowsBefore);
  EXPECT_EQ(F::ChangeKind(true, false, true), F::ckColsBefore);
  EXPECT_EQ(F::ChangeKind(true, true, false), F::ckRowsAfter);
  EXPECT_EQ(F::ChangeKind(true, false, false), F::ckColsAfter);
  EXPECT_EQ(F::ChangeKind(false, true, true), F::ckRowsDeleted);
  EXPECT_EQ(F::ChangeKind(false, false, true), F::ckColsDeleted);
}

// One area along the changed direction, its entries named after the line
// they stood on ("c3" for line 3), and what a change leaves of it.
struct TAreaCase {
  const char *what;
  bool rows;         // the change is of rows
  bool rowCondition; // the area's orientation flag
  int first, last;   // along the changed direction
  // `before` matters for inserts only; AreasDeleteLines is not given it.
  bool insert, before;
  int position, count;
  int wantFirst, wantLast; // 0, 0: dropped
  // The entries expected in the list that runs along the changed direction.
  std::vector<std::string> wantEntries;
};

// An indicator's condition is appended after a colon, so a new indicator that wrongly carried a
// condition would not match the plain name expected.
std::vector<std::string> EntriesOf(const taskmodel::TFXQ &area, bool conditions) {
  std::vector<std::string> out;
  if (conditions)
    for (int i = 0; i < area.CalcConditions.Count(); ++i)
      out.push_back(area.CalcConditions[i]);
  else
    for (const auto &zb : area.Zbs)
      out.push_back(zb->zbname + (zb->ZbCondition.empty() ? "" : ":" + zb->ZbCondition));
  return out;
}

// The edges decide most cases. For an area over columns 3-5, an insert before column 3 widens it
// to 3-6, but one after column 5 leaves it alone, and two columns before column 2 move it to 5-7.
// Deleting columns 2-4 leaves only old column 5, which slides to column 2, so the area becomes 2-2
// with the entry c5.
TEST(FxqRectChange, AreasBeforeAndAfter) {
  // "0" is a new indicator, "" a new condition.
  const TAreaCase cases[] = {
      {"2 columns before column 4 of 3-5",
       false,
       true,
       3,
       5,
       true,
       true,
       4,
       2,
       3,
       7,
       {"c3", "0", "0", "c4", "c5"}},
      {"a column after the last column",
       false,
       true,
       3,
       5,
       true,
       false,
       5,
       1,
       3,
       5,
       {"c3", "c4", "c5"}},
      {"a column after column 4",
       false,
       true,
       3,
       5,
       true,
       false,
       4,
       1,
       3,
       6,
       {"c3", "c4", "0", "c5"}},
      {"before the first column grows it",
       false,
       true,
       3,
       5,
       true,
       true,
       3,
       1,
       3,
       6,
       {"0", "c3", "c4", "c5"}},
      {"before an earlier column moves it",
       false,
       true,
       3,
       5,
       true,
       true,
       2,
       2,
       5,
       7,
       {"c3", "c4", "c5"}},
      {"after a later column leaves it",
       false,
       true,
       3,
       5,
       true,
       false,
       6,
       3,
       3,
       5,
       {"c3", "c4", "c5"}},
      {"deleting columns 1-2 moves it back",
       false,
       true,
       3,
       5,
       false,
       true,
       1,
       2,
       1,
       3,
       {"c3", "c4", "c5"}},
      {"deleting columns 2-4 keeps column 5's entry",
       false,
       true,
       3,
       5,
       false,
       true,
       2,
       3,
       2,
       2,
       {"c5"}},
      {"deleting columns 2-7 drops it", false, true, 3, 5, false, true, 2, 6, 0, 0, {}},
      {"deleting its middle", false, true, 3, 5, false, true, 4, 1, 3, 4, {"c3", "c5"}},
      {"deleting past its end", false, true, 3, 5, false, true, 5, 4, 3, 4, {"c3", "c4"}},
      {"deleting behind it", false, true, 3, 5, false, true, 6, 2, 3, 5, {"c3", "c4", "c5"}},
      {"rows 4-5 of conditions 3-6", true, true, 3, 6, false, true, 4, 2, 3, 4, {"c3", "c6"}},
      {"a row into indicator rows", true, false, 3, 4, true, true, 4, 1, 3, 5, {"c3", "0", "c4"}},
      {"a column into condition columns",
       false,
       false,
       3,
       4,
       true,
       false,
       3,
       1,
       3,
       5,
       {"c3", "", "c4"}},
  };
  for (const TAreaCase &c : cases) {
    SCOPED_TRACE(c.what);
    taskmodel::TReport sheet(nullptr);
    // The other direction spans lines 1 to 2 and must not move.
    auto &area =
        *sheet.AnalysisAreas.emplace_back(std::make_unique<taskmodel::TFXQ>(&sheet, nullptr));
    area.RowisCondition = c.rowCondition;
    // TRect takes left, top, right, bottom, so the tested span goes into top and bottom for a
    // change of rows, and into left and right for one of columns.
    area.FxqRect =
        c.rows ? taskmodel::TRect{1, c.first, 2, c.last} : taskmodel::TRect{c.first, 1, c.last, 2};
    // Picks the list that runs along the change. Conditions lie along rows when RowisCondition is
    // set and along columns otherwise, so equal flags mean conditions and unequal ones indicators.
    const bool conditions = c.rows == c.rowCondition;
    // One entry for each line of the span, so 3-5 gives c3, c4 and c5, and a lost or misplaced
    // entry can be told by its name.
    for (int line = c.first; line <= c.last; ++line) {
      const std::string name = "c" + std::to_string(line);
      if (conditions) {
        area.CalcConditions.Add(name);
      } else {
        area.Zbs.push_back(std::make_unique<taskmodel::TFxqZb>());
        area.Zbs.back()->zbname = name;
      }
    }
    // Its companion list is not touched.
    (conditions ? (void)area.Zbs.push_back(std::make_unique<taskmodel::TFxqZb>())
                : (void)area.CalcConditions.Add("other"));
    if (c.insert)
      EXPECT_TRUE(AreasInsertLines(sheet, c.rows, c.position, c.before, c.count));
    else
      EXPECT_TRUE(AreasDeleteLines(sheet, c.rows, c.position, c.count));
    // A dropped area is destroyed along with its list element, so `area` refers to nothing from
    // here on and the checks below must be skipped.
    if (c.wantFirst == 0) {
      EXPECT_TRUE(sheet.AnalysisAreas.empty());
      continue;
    }
    ASSERT_EQ(sheet.AnalysisAreas.size(), 1u);
    const taskmodel::TRect &r = area.FxqRect;
    EXPECT_EQ(c.rows ? r.Top : r.Left, c.wantFirst);
    EXPECT_EQ(c.rows ? r.Bottom : r.Right, c.wantLast);
    EXPECT_EQ(c.rows ? std::pair(r.Left, r.Right) : std::pair(r.Top, r.Bottom), std::pair(1, 2));
    EXPECT_EQ(EntriesOf(area, conditions), c.wantEntries);
    EXPECT_EQ(conditions ? area.Zbs.size() : static_cast<std::size_t>(area.CalcConditions.Count()),
              1u);
  }
}

// Deleting rows 3-4 removes exactly the middle area. The first stays at row 1 and the last moves
// from row 6 to 6 - 2 = 4, which shows that the area following a dropped one is still adjusted.
TEST(FxqRectChange, DroppedAreasLeaveTheOthersInOrder) {
  taskmodel::TReport sheet(nullptr);
  for (const taskmodel::TRect rect :
       {taskmodel::TRect{1, 1, 1, 1}, taskmodel::TRect{1, 3, 1, 4}, taskmodel::TRect{1, 6, 1, 6}})
    sheet.AnalysisAreas.emplace_back(std::make_unique<taskmodel::TFXQ>(&sheet, nullptr))->FxqRect =
        rect;
  AreasDeleteLines(sheet, true, 3, 2);
  ASSERT_EQ(sheet.AnalysisAreas.size(), 2u);
  EXPECT_EQ(sheet.AnalysisAreas[0]->FxqRect.Top, 1);
  EXPECT_EQ(sheet.AnalysisAreas[1]->FxqRect.Top, 4);
}

} // namespace
} // namespace designer::model::testing
