// Sort areas of fixed statistics tables: stored with the analysis object,
// sorted into the cells' sort texts (numbers as numbers only when every key
// cell is numeric), with the report's words for bad areas.
#include "analysis/areas/sort_areas.h"

#include <gtest/gtest.h>

#include "analysis/sheets/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

// Rows 1..4 of three columns: a name (text), an amount (numeric data
// cell, one left empty) and a number typed as text; a header row above.
class SortSheet : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  // The name PX returns in the head of the error messages checked below.
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkFormatCalc;
    Report->Name = "PX";
  }
  // The cells are built first, then given their kinds, then AfterLoad runs, and the amounts are
  // set last. Row 0 stays as the header, hence the r - 1 in the arrays.
  void Fill() {
    SetRowCount(5);
    SetColCount(3);
    NewReport();
    BuildCells();
    const char *names[] = {"甲", "乙", "丙", "丁"};
    // 10 stands twice to force a tie, the empty amount tests the missing value, and 9 against 10
    // tells number order from text order.
    const char *amounts[] = {"10", "9", "", "10"};
    const char *texts[] = {"10", "9", "2", "1"};
    for (int r = 1; r <= 4; ++r) {
      analysis::PutTitleCell(*this, Report->CellAt(r, 0), names[r - 1], 0);
      analysis::PutDataCell(*this, *Report->CellAt(r, 1), 'N', 2, 14);
      analysis::PutTitleCell(*this, Report->CellAt(r, 2), texts[r - 1], 0);
    }
    Report->AfterLoad();
    for (int r = 1; r <= 4; ++r)
      Report->CellAt(r, 1)->MainCell()->DataCell()->SetValue(amounts[r - 1]);
  }
};

class SortAreaTest : public ::testing::Test {
protected:
  // The factory is local to this function; TakeReport hands the sheet over, so it outlives the
  // factory. Sorting needs no calculator, hence the null.
  void SetUp() override {
    task = std::make_unique<taskmodel::TTask>(nullptr);
    SortSheet sheet(*task, nullptr);
    sheet.Fill();
    report = sheet.TakeReport();
    report->AnalyseObj = std::make_unique<taskmodel::TFormatCal>(report.get(), task.get());
  }
  // The cast throws std::bad_cast when the report holds another kind of analysis object, so it
  // must not be called once a test has swapped the object.
  taskmodel::TFormatCal &Object() {
    return dynamic_cast<taskmodel::TFormatCal &>(*report->AnalyseObj);
  }
  // Reads SortText, the sorted display text, for rows 1 to 4; the cell's own Text is separate and
  // keeps its place.
  std::vector<std::string> Column(int col) {
    std::vector<std::string> texts;
    for (int r = 1; r <= 4; ++r)
      texts.push_back(report->CellAt(r, col)->MainCell()->SortText);
    return texts;
  }
  // Declared before the report, so the report and its analysis object, which was given a pointer
  // to the task, are destroyed first.
  std::unique_ptr<taskmodel::TTask> task;
  std::unique_ptr<calc::TCalcReport> report;
};

TEST_F(SortAreaTest, AreasSortTheirRowsByTheKeysInOrder) {
  struct Case {
    std::vector<taskmodel::TSortKeyItem> keys;
    std::vector<std::string> names;
  };
  // A key is a column and a descending flag. In the second case the amounts give 0, 9, 10, 10 and
  // the names in descending order put 甲 before 丁; in the third the tie at 10 is settled by the
  // texts, "1" before "10".
  const Case cases[] = {
      // Text "10" before "9"; an empty amount counts as 0; the second key
      // orders the rows equal on the first.
      {{{2, false}}, {"丁", "甲", "丙", "乙"}},
      {{{1, false}, {0, true}}, {"丙", "乙", "甲", "丁"}},
      {{{1, true}, {2, false}}, {"丁", "甲", "乙", "丙"}},
  };
  // The sort starts from the unmoved cell values, so the cases can follow each other on one report
  // without adding up.
  for (const Case &c : cases) {
    Object().SortItems = {{{0, 1, 2, 4}, c.keys, false}};
    analysis::SortAnalyseTable(*report);
    EXPECT_TRUE(report->SortDisplay);
    EXPECT_EQ(Column(0), c.names);
  }
  // Values stay where they are; each row moved whole.
  EXPECT_EQ(report->CellAt(1, 0)->MainCell()->Text, "甲");
  // From the last case, 丁 甲 乙 丙: the texts of column 2 follow their names.
  EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "10", "9", "2"}));
  // Row first, then column. The result points at the stored area itself, not at a copy, so it is
  // good only as long as SortItems is left alone.
  EXPECT_EQ(analysis::SortAreaOfCell(*report, 4, 2), &Object().SortItems[0]);
  EXPECT_EQ(analysis::SortAreaOfCell(*report, 0, 2), nullptr);

  // The areas are kept in the analysis object's text.
  std::string text;
  Object().WriteFilterOption(text);
  // A second object reads the text back. It should hold the last case: column 1 descending, then
  // column 2 ascending.
  taskmodel::TFormatCal read(report.get(), task.get());
  read.ReadFilterOption(text);
  ASSERT_EQ(read.SortItems.size(), 1u);
  EXPECT_EQ(read.SortItems[0].CellRect.Bottom, 4);
  ASSERT_EQ(read.SortItems[0].Keys.size(), 2u);
  EXPECT_TRUE(read.SortItems[0].Keys[0].descending);
  EXPECT_EQ(read.SortItems[0].Keys[1].Col, 2);
}

// The areas fail in turn on a bottom row 9 where the last is 4, a key column 2 right of the area's
// last column 1, and, sorting by rows, a key row 7 below its last row 4.
TEST_F(SortAreaTest, BadAreasAreRefusedInTheReportsWords) {
  const std::string head = "在对报表PX排序时出现以下错误:";
  struct Case {
    taskmodel::TSortinforItem area;
    std::string message;
  } cases[] = {
      {{{0, 1, 2, 9}, {{0, false}}, false}, head + analysis::BadSortAreaText},
      {{{0, 1, 1, 4}, {{2, false}}, false}, head + analysis::BadSortColText},
      {{{0, 1, 2, 4}, {{7, false}}, true}, head + analysis::BadSortRowText},
  };
  for (const Case &c : cases) {
    Object().SortItems = {c.area};
    try {
      analysis::SortAnalyseTable(*report);
      // Reached when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  // Swaps in another kind of analysis object, which sorting refuses outright.
  report->AnalyseObj = std::make_unique<taskmodel::TViewanalyse>(report.get(), task.get());
  try {
    analysis::SortAnalyseTable(*report);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, head + analysis::SortOnlyFixedText);
  }
  // None of the refused sorts may leave the sheet marked as sorted.
  EXPECT_FALSE(report->SortDisplay);
}

TEST(SortKeyModel, KeysAreCheckedByTheirNamesBeforeTheAreaIsWritten) {
  // Column names count from zero without a zero digit: 0 is A, 25 is Z, 26 is AA, so 27 is AB and
  // 52 is BA. Rows are the index plus one.
  EXPECT_EQ(analysis::SortPositionName(25, false), "Z");
  EXPECT_EQ(analysis::SortPositionName(27, false), "AB");
  EXPECT_EQ(analysis::SortPositionName(52, false), "BA");
  EXPECT_EQ(analysis::SortPositionName(4, true), "5");

  struct Case {
    const char *primary;
    const char *secondary;
    std::string message;
    std::vector<int> keys;
  } cases[] = {
      {"b", "", "", {1}},
      {"C", " a ", "", {2, 0}},
      {"B", "b", "主、次关键字列号不能相同！", {}},
      {"D", "", "主关键字列号不合法！", {}},
      {"A", "Z", "次关键字列号不合法！", {}},
  };
  const taskmodel::TSortinforItem area{{0, 1, 2, 4}, {{1, true}}, false};
  for (const Case &c : cases) {
    analysis::TSortOptionModel model(area);
    EXPECT_EQ(model.Primary, "B");
    EXPECT_TRUE(model.PrimaryDescending);
    model.Primary = c.primary;
    model.Secondary = c.secondary;
    model.PrimaryDescending = false;
    // Confirm returns the message to show; an empty one means the keys were accepted and written
    // into Area.
    EXPECT_EQ(model.Confirm(), c.message) << c.primary << c.secondary;
    std::vector<int> keys;
    for (const taskmodel::TSortKeyItem &key : model.Area.Keys)
      keys.push_back(key.Col);
    // After a refusal the area must still hold its first key, column 1.
    EXPECT_EQ(keys, c.message.empty() ? c.keys : std::vector<int>{1}) << c.primary;
  }

  // Turning to rows names the rows, takes the first and drops the second key.
  analysis::TSortOptionModel model({{0, 1, 2, 4}, {{0, false}, {2, true}}, false});
  EXPECT_EQ(model.Secondary, "C");
  // The first row of the area has index 1, so the primary key becomes "2".
  model.SetByRow(true);
  EXPECT_EQ(model.PrimaryCaption(), " 主关键字行号：");
  EXPECT_EQ(model.Primary, "2");
  EXPECT_EQ(model.Secondary, "");
  model.Primary = "4";
  EXPECT_EQ(model.Confirm(), "");
  EXPECT_TRUE(model.Area.SortedByRow);
  // When sorting by rows, the field Col holds a row index: "4" is stored as 3.
  EXPECT_EQ(model.Area.Keys[0].Col, 3);
}

TEST_F(SortAreaTest, EditingAndDeletingFollowTheSelection) {
  Object().SortItems = {{{0, 1, 2, 4}, {{1, false}}, false}};
  // Set by hand, so that the edit can be seen to clear it.
  report->SortDisplay = true;
  int shown = 0;
  // Stands in for the dialog: counts how often it is shown, picks column C and reports whether the
  // model accepted it.
  auto takeC = [&shown](analysis::TSortOptionModel &model) {
    ++shown;
    model.Primary = "C";
    return model.Confirm().empty();
  };

  // A block over part of an area: nothing to do.
  taskmodel::SetSelection(*report, {0, 0, 2, 2}, false);
  // The selection is given as first row, first column, end row, end column, with the ends
  // excluded: {0, 0, 2, 2} is A1:B2, which cuts into the area A2:C5.
  EXPECT_FALSE(analysis::CanEditSortArea(*report));
  EXPECT_FALSE(analysis::EditSortArea(*report, takeC));
  EXPECT_EQ(shown, 0);

  // The current cell inside the area edits it where it stands.
  taskmodel::SelectCell(*report, report->CellAt(2, 1));
  // A single current cell is no block, which is told by -1 in all four places.
  EXPECT_EQ(analysis::SelectedBlock(*report), (taskmodel::TRect{-1, -1, -1, -1}));
  // The first value says that keys can be edited here, the second that there is an area to delete.
  EXPECT_EQ(analysis::SortAreaStates(*report), (std::pair<bool, bool>{true, true}));
  EXPECT_TRUE(analysis::EditSortArea(*report, takeC));
  ASSERT_EQ(Object().SortItems.size(), 1u);
  EXPECT_EQ(Object().SortItems[0].Keys[0].Col, 2);
  EXPECT_TRUE(report->DefinitionChanged);
  // The sorted texts came from the old keys, so an accepted edit turns their display off.
  EXPECT_FALSE(report->SortDisplay);

  // A free block becomes a new area keyed on its left column; a cancel
  // keeps the areas as they were.
  taskmodel::SetSelection(*report, {0, 0, 1, 3}, false);
  // Row 0 with columns 0 to 2, now as left, top, right, bottom.
  EXPECT_EQ(analysis::SelectedBlock(*report), (taskmodel::TRect{0, 0, 2, 0}));
  EXPECT_EQ(analysis::SortAreaStates(*report), (std::pair<bool, bool>{true, false}));
  EXPECT_FALSE(analysis::EditSortArea(*report, [](analysis::TSortOptionModel &model) {
    EXPECT_EQ(model.Primary, "A");
    return false;
  }));
  EXPECT_EQ(Object().SortItems.size(), 1u);
  EXPECT_TRUE(analysis::EditSortArea(*report, takeC));
  ASSERT_EQ(Object().SortItems.size(), 2u);
  EXPECT_EQ(Object().SortItems[1].CellRect, (taskmodel::TRect{0, 0, 2, 0}));
  // The block is still selected; deleting waits until the current cell stands in the new area.
  EXPECT_FALSE(analysis::DeleteSortArea(*report));

  taskmodel::SelectCell(*report, report->CellAt(0, 1));
  EXPECT_TRUE(analysis::DeleteSortArea(*report));
  ASSERT_EQ(Object().SortItems.size(), 1u);
  EXPECT_EQ(Object().SortItems[0].CellRect.Top, 1);
  // B1 is still the current cell but lies in no area any more.
  EXPECT_FALSE(analysis::DeleteSortArea(*report));
}

} // namespace
