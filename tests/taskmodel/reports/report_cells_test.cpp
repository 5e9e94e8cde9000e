/*
 * Checks the functions that work on the cells of a report: cell arrays in formulas, head texts,
 * search, selection, borders, balance values and unit checks. A test draws its grid as rows of
 * letters, D for a data cell and L for a label, and a label starts with "t" plus its row and
 * column from zero as text. The fake task finds other reports by name and marks compiled text,
 * while the fake window counts redraws. Many tests run a table of cases, where a message set in
 * the case means that the call must raise exactly that text.
 */
#include "taskmodel/model/model_checks.h"
#include "taskmodel/reports/report_balance_values.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/reports/report_cell_edits.h"
#include "taskmodel/reports/report_cell_search.h"
#include "taskmodel/reports/report_head_texts.h"
#include "taskmodel/task_tools/unit_code_checks.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "tests/taskmodel/reports/report_letter_grid.h"

namespace taskmodel {
namespace {

// Compiling marks the text, so tests see what was compiled; "bad" does
// not compile.
class HelpersFakeTask : public IReportTask {
public:
  // Keys must be in upper case, since the lookup raises the asked name to upper case first and a
  // lower-case key would not be found. The pointers are not owned; the reports live in the tests'
  // own sheets.
  std::map<std::string, TReport *> Reports;
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view name) const override {
    auto it = Reports.find(gbk::UpperCase(name));
    return it == Reports.end() ? nullptr : it->second;
  }
  // Empty text is the sign of failure that the expanding functions have to turn into a false
  // result. The first argument is ignored, so no test here proves what is passed in it.
  std::string CompileFormula(std::string_view, std::string_view source) override {
    return source == "bad" ? std::string() : "C:" + std::string(source);
  }
};

class HelpersFakeWindow : public IReportWindow {
public:
  // Counts calls, not areas, so a test can tell how many rectangles were asked to be redrawn.
  int Invalidated = 0;
  void InvalidatePixelRect(const TRect &) override { ++Invalidated; }
};

using HelpersSheet = lettergrid::TLetterSheet<HelpersFakeTask, TReport, HelpersFakeWindow>;

// The n-th formula takes the n-th cell of each array, so "[A1:A3]+[B1:B3]" gives three formulas
// and not nine. Plain text outside the brackets is repeated in each of them.
TEST(ReportCells, CellArraysSpreadOneFormulaPerElement) {
  HelpersSheet s({"DDD", "DDD", "DDD"});
  HelpersSheet other({"DD", "DD"}, "R2");
  // Registered so that "r2->" in a formula resolves; the compiled text shows the name as R2,
  // whatever case was typed.
  s.task.Reports["R2"] = &other.report;
  struct Case {
    const char *formula;
    std::vector<std::string> compiled;
    // Null means that the formula expands; otherwise it is the exact message of the exception.
    const char *raised;
  } cases[] = {
      {"[A1:A3]+[B1:B3]", {"C:A1+B1", "C:A2+B2", "C:A3+B3"}, nullptr},
      {"[A1,C1]*2", {"C:A1*2", "C:C1*2"}, nullptr},
      {"[r2->A1:A2]-1", {"C:R2->A1-1", "C:R2->A2-1"}, nullptr},
      {"A1+1", {"C:A1+1"}, nullptr},
      // A span that names no cell: the shortest array serves.
      {"[A1:A2]+[B1,XX99:XX99]", {"C:A1+B1"}, nullptr},
      {"[A1:A3]+[B1:B2]", {}, CellArrayLengthsDifferText},
      {"[]", {}, CellArrayInvalidText},
  };
  for (const Case &c : cases) {
    std::vector<std::string> list;
    if (c.raised) {
      try {
        ExpandCellArrayFormulas(s.report, c.formula, list);
        // Reached when nothing was raised. Without it a case that stopped raising would pass
        // unnoticed.
        ADD_FAILURE() << c.formula;
      } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.Message, c.raised) << c.formula;
      }
      continue;
    }
    EXPECT_TRUE(ExpandCellArrayFormulas(s.report, c.formula, list)) << c.formula;
    EXPECT_EQ(list, c.compiled) << c.formula;
  }
  std::vector<std::string> none;
  // There is no array in the text, so it stays one formula, and its failed compilation comes back
  // as false and not as an exception.
  EXPECT_FALSE(ExpandCellArrayFormulas(s.report, "bad", none));
  EXPECT_TRUE(IsValidCellSpan(s.report, "A1:C3"));
  // The grid has three columns, so D1 names no cell and the span fails although its start is good.
  EXPECT_FALSE(IsValidCellSpan(s.report, "A1:D1"));
}

// Texts are expanded without compiling, and a shorter array repeats its last element: B1 serves
// all three rows of "[A1:A3]*[B1]". ExpandCellArrayFormulas raises when the lengths differ like
// this.
TEST(ReportCells, CellArrayTextsKeepTheLastElementAndRefuseTooManyArrays) {
  HelpersSheet s({"DDD", "DDD", "DDD"});
  std::vector<std::string> list;
  EXPECT_TRUE(ExpandCellArrayTexts(s.report, "[A1:A3]*[B1]", list, false));
  EXPECT_EQ(list, (std::vector<std::string>{"A1*B1", "A2*B1", "A3*B1"}));
  list.clear();
  // The last argument decides about an empty element: false refuses the text, true skips the
  // element. The list is not cleared between the two calls, so the comparison after them also
  // fails if the refused call leaves elements that the next one keeps.
  EXPECT_FALSE(ExpandCellArrayTexts(s.report, "[A1,,A2]", list, false));
  EXPECT_TRUE(ExpandCellArrayTexts(s.report, "[A1,,A2]", list, true));
  EXPECT_EQ(list, (std::vector<std::string>{"A1", "A2"}));

  std::string many;
  // The loop runs one time more than the limit, so the text holds kMaxCellArrays + 1 arrays.
  for (int i = 0; i <= kMaxCellArrays; ++i)
    many += "[A1]+";
  list.clear();
  // Too many arrays are reported in two ways: the text version returns false and leaves the list
  // empty, the formula version raises.
  EXPECT_FALSE(ExpandCellArrayTexts(s.report, many, list, true));
  EXPECT_TRUE(list.empty());
  EXPECT_THROW(ExpandCellArrayFormulas(s.report, many, list), rtl::Exception);
  // Each piece "[A1]+" is five characters long, so this takes off one array. The plus sign left at
  // the end does no harm, since texts are not compiled here.
  many.resize(many.size() - 5); // exactly the most one formula may hold
  EXPECT_TRUE(ExpandCellArrayTexts(s.report, many, list, true));
}

// A block is listed row by row, with bare names for cells of the asking report and "R2->" before
// those of another. Both ends must name the same report, so "R2->A1:B2" is refused, while blank
// text gives an empty list without an error.
TEST(ReportCells, CheckedCellArraysNameTheirBlockOrSayWhatIsWrong) {
  HelpersSheet s({"DLD", "DDD"});
  HelpersSheet other({"DD", "DD"}, "R2");
  s.task.Reports["R2"] = &other.report;
  struct Case {
    const char *reference;
    std::vector<std::string> names;
    const char *raised;
  } cases[] = {
      // Tail before head: the block is ordered.
      {"C2:B1", {"B1", "C1", "B2", "C2"}, nullptr},
      {"r2->A1:r2->B2", {"R2->A1", "R2->B1", "R2->A2", "R2->B2"}, nullptr},
      {"A1", {"A1"}, nullptr},
      {"  ", {}, nullptr},
      {"A1:", {}, CellArrayEndMissingText},
      {":B2", {}, CellArrayEndMissingText},
      {"R2->A1:B2", {}, InvalidCellArrayText},
      {"R9->A1:R9->A2", {}, InvalidCellText},
      {"A1:XX99", {}, InvalidCellText},
  };
  for (const Case &c : cases) {
    std::vector<std::string> names;
    // Filled in step with the names: entry i of both lists is the same cell.
    std::vector<TMainCell *> cells;
    if (c.raised) {
      try {
        CollectCellArray(s.report, c.reference, names, &cells);
        ADD_FAILURE() << c.reference;
      } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.Message, c.raised) << c.reference;
      }
      continue;
    }
    CollectCellArray(s.report, c.reference, names, &cells);
    EXPECT_EQ(names, c.names) << c.reference;
    // Stops the test on a mismatch, because the loop below indexes both lists with one counter.
    ASSERT_EQ(cells.size(), names.size()) << c.reference;
    // FullName carries the report name, so "B1" is compared as "R1->B1". The case that starts with
    // a small r already has its prefix in the names; the other references into R2 or R9 raise and
    // do not get here.
    for (std::size_t i = 0; i < cells.size(); ++i)
      EXPECT_EQ(cells[i]->FullName(), (c.reference[0] == 'r' ? "" : "R1->") + names[i]);
  }
  std::vector<std::string> names;
  EXPECT_TRUE(CollectCellArrays(s.report, "A1,,C1:C2", names));
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "C1", "C2"}));
  names.clear();
  // A2 exists in this grid of two rows, so the false result is not a sign of a missing cell.
  EXPECT_FALSE(CollectCellArrays(s.report, "A2", names));
}

// Walking left from C2 meets t11 and then t10; putting the later one first gives "t10t11", which
// is the order on the sheet. Upwards there is just t02.
TEST(ReportCells, HeadTextsJoinTheLabelsMetLaterOnesFirst) {
  HelpersSheet s({"LLL", "LLD", "LDD"});
  const TMainCell &cell = s.Main(1, 2);
  EXPECT_EQ(CollectHeadTexts(s.report, cell, htLeft), "t10t11");
  EXPECT_EQ(CollectHeadTexts(s.report, cell, htUp), "t02");
  EXPECT_EQ(CollectHeadTexts(s.report, cell, htDown), "C2"); // none: the cell's name
  EXPECT_EQ(CollectHeadTexts(s.report, cell, htRight), "C2");
}

// The flag picks which head leads: false puts the left head before the upper one, true turns them
// round. For the cell at row 2, column 2 both walks first pass another data cell, which adds
// nothing to the name. The second run replaces the names of the first.
TEST(ReportCells, DataCellsOfABuiltReportAreNamedByTheirHeads) {
  HelpersSheet s({"LLL", "LDD", "LDD"});
  NameDataCellsFromHeads(s.report, false);
  EXPECT_EQ(s.Main(1, 1).DataCell()->DetailName, "t10t01");
  EXPECT_EQ(s.Main(2, 2).DataCell()->DetailName, "t20t02");
  NameDataCellsFromHeads(s.report, true);
  EXPECT_EQ(s.Main(1, 1).DataCell()->DetailName, "t01t10");
  EXPECT_EQ(s.Main(2, 2).DataCell()->DetailName, "t02t20");
}

// The search takes in labels as well as data cells, as "t11" shows. Whole matches ignore case, so
// "ABC" stops at "abc" in the first row, while a partial search keeps case and finds the "ABC" in
// the second. The down flag stays false throughout.
TEST(ReportCells, SearchStepsToTheNextMatchingCellAndStopsAtTheEnd) {
  HelpersSheet s({"LDD", "DLD"});
  s.Main(0, 2).DataCell()->SetValue("abc");
  s.Main(1, 0).DataCell()->SetValue("ABC");
  struct Case {
    const char *text;
    bool down, backward, whole;
    int row, col; // -1: none
  } cases[] = {
      {"abc", false, false, false, 0, 2}, {"ABC", false, false, true, 0, 2},
      {"t11", false, false, false, 1, 1}, {"zzz", false, false, false, -1, -1},
      {"ABC", false, true, false, 1, 0},
  };
  for (const Case &c : cases) {
    TCell *found = FindNextMatchingCell(s.report, nullptr, c.text, c.down, c.backward, c.whole);
    if (c.row < 0) {
      EXPECT_EQ(found, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.text;
    // Row and column are packed into one number, 10 for row 1 and column 0, so a failure shows
    // both. This works while columns stay below ten.
    EXPECT_EQ(found->Row * 10 + found->Col, c.row * 10 + c.col) << c.text;
  }
  // From the last match forward nothing more matches "abc" case-kept.
  EXPECT_EQ(FindNextMatchingCell(s.report, s.report.CellAt(0, 2), "abc", false, false, false),
            nullptr);
}

// A numeric cell matches as a whole by value, so "12.5" equals "12.50", but in part by its text,
// so "2.5" is found inside it. "12.5abc" is no number and fails. Other cells compare text, without
// regard to case for whole matches and with it for partial ones: "B" is not in "abc", "bc" is.
TEST(ReportCells, TextSearchMatchesByKindOfCell) {
  HelpersSheet s({"LDD"});
  s.Main(0, 0).Text = "收入合计";
  TDataCell &number = *s.Main(0, 1).DataCell();
  number.DataType = dtNumeric;
  number.Dec = 2;
  number.SetValue("12.50");
  s.Main(0, 2).DataCell()->SetValue("abc");
  struct Case {
    int col;
    const char *text;
    bool whole, matches;
  } cases[] = {
      {1, "12.5", true, true},  {1, "12.5abc", true, false}, {1, "2.5", false, true},
      {0, "收入", false, true}, {0, "收入合计", true, true}, {0, "收入", true, false},
      {2, "ABC", true, true},   {2, "B", false, false},      {2, "bc", false, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CellTextMatches(s.Main(0, c.col), c.text, c.whole), c.matches)
        << c.col << " " << c.text << " " << c.whole;
}

// The steps build on each other, as selected cells stay selected. The answer is true when
// something is selected and every selected cell is listed: A1 alone passes, A1 with B2 does not,
// since B2 is in neither list.
TEST(ReportCells, SelectionTestsSeeEverySelectedCell) {
  HelpersSheet s({"DD", "DD"});
  s.report.BalanceRoots.Add("A1");
  s.report.BalanceRoots.Add("B1");
  s.report.DelayBalanceRoots.Add("A1");
  EXPECT_FALSE(SelectionInBalanceRoots(s.report)); // nothing selected
  s.Main(0, 0).Selected = true;
  EXPECT_FALSE(HasMultipleSelectedCells(s.report));
  EXPECT_TRUE(SelectionInBalanceRoots(s.report));
  EXPECT_TRUE(SelectionInDelayBalanceRoots(s.report));
  s.Main(1, 1).Selected = true; // another row, not listed
  EXPECT_TRUE(HasMultipleSelectedCells(s.report));
  EXPECT_FALSE(SelectionInBalanceRoots(s.report));

  // C9 lies outside the grid of two by two, so cleaning drops it and keeps A1.
  s.report.DelayBalanceRoots.Add("C9");
  CleanDelayBalanceRoots({&s.report});
  EXPECT_EQ(s.report.DelayBalanceRoots.Count(), 1);
}

// A line between two cells is stored with the cell to the right or below, as its left or top
// border. Setting the right border of A1 must therefore change B1 and leave A1 alone.
TEST(ReportCells, RightAndBottomBordersGoToTheNeighbours) {
  HelpersSheet s({"DD", "DD"});
  std::array<TLineRecord, 4> lines{};
  // The four lines differ in their first value, 1 to 4, so a line that lands on the wrong side is
  // noticed.
  for (int i = 0; i < 4; ++i)
    lines[static_cast<std::size_t>(i)] = TLineRecord{i + 1, 1, 0};
  ApplyCellBorders(s.Main(0, 0), lines, bmLeft | bmRight | bmBottom);
  EXPECT_EQ(s.Main(0, 0).Borders[bdLeft], lines[bdLeft]);
  EXPECT_EQ(s.Main(0, 0).Borders[bdRight], TLineRecord{}); // not the grid's last column
  EXPECT_EQ(s.Main(0, 1).Borders[bdLeft], lines[bdRight]);
  EXPECT_EQ(s.Main(1, 0).Borders[bdTop], lines[bdBottom]);
  EXPECT_EQ(s.Main(0, 0).Borders[bdTop], TLineRecord{}); // not in the mask
  // B2 is in the last column and row and has no neighbour to take the lines, so it keeps them
  // itself.
  ApplyCellBorders(s.Main(1, 1), lines, bmRight | bmBottom);
  EXPECT_EQ(s.Main(1, 1).Borders[bdRight], lines[bdRight]);
  EXPECT_EQ(s.Main(1, 1).Borders[bdBottom], lines[bdBottom]);
  // Matches the cells that changed: A1, B1 and A2 in the first call and B2 in the second.
  EXPECT_EQ(s.window.Invalidated, 4);
}

TEST(ReportCells, HeadCellsBelowMoveByStoredUnits) {
  HelpersSheet s({"D"});
  for (const char *name : {"TOP", "TAIL"}) {
    // The cell is filled in first and then moved into the report, which owns it from there on; the
    // local pointer is empty afterwards.
    auto cell = std::make_unique<THeadCell>(&s.report);
    cell->HeadMainCell()->Name = name;
    cell->HeadMainCell()->Rect =
        std::string(name) == "TOP" ? TRect{0, 0, 10, 10} : TRect{0, 50, 10, 60};
    s.report.Labels().AddHeadCell(std::move(cell));
  }
  s.report.ZoomY = 2;
  // The distance 5 is divided by the zoom of 2, and the 2.5 is rounded to 3. Top and bottom of
  // TAIL both move, from 50 and 60 to 53 and 63, so its height stays, while TOP lies above the
  // limit and is left alone.
  ShiftHeadCellsBelow(s.report, 40, 5, true); // 2.5 away from zero
  EXPECT_EQ(s.report.Labels().HeadCellByName("TAIL")->HeadMainCell()->Rect, (TRect{0, 53, 10, 63}));
  EXPECT_EQ(s.report.Labels().HeadCellByName("TOP")->HeadMainCell()->Rect, (TRect{0, 0, 10, 10}));
}

// The values hold what could break a comma-separated text: a comma, quotes, a line break, and a
// path whose "\n" and "\x0" would be taken for escapes if its backslashes were not written as
// escapes themselves.
TEST(ReportCells, BalanceValuesComeBackAsWritten) {
  HelpersSheet s({"DDDDD"});
  const std::vector<std::string> values = {"plain", "a,b", "say \"hi\"", "C:\\new\\x0", "l1\r\nl2"};
  for (std::size_t i = 0; i < values.size(); ++i)
    s.report.DataCells[i]->SetValue(values[i]);
  rtl::TMemoryStream stream;
  // The text starts with values and no cell names, so a value finds its cell by its place. Reading
  // therefore needs the same reports and data cells in the same order as writing.
  WriteBalanceValues({&s.report}, stream);
  stream.SetPosition(0);
  // Values without escapes are written as they always were.
  EXPECT_EQ(ReadStreamString(stream).substr(0, 12), "plain,\"a,b\",");
  // Reading the stream for the comparison has moved its position, so it must go back to the start
  // again.
  stream.SetPosition(0);
  // The values come back in AdjustValue of each cell, beside the cell's own value and not in place
  // of it.
  ReadBalanceValues({&s.report}, stream);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(s.report.DataCells[i]->Extras().AdjustValue, values[i]) << i;
  EXPECT_TRUE(s.report.RecordChanged);
  ClearBalanceValues(s.report);
  EXPECT_TRUE(s.report.DataCells[1]->Extras().AdjustValue.empty());
}

// The callback runs for the label as well as for the data cell, hence 2. With the kind set to
// rkView the count must stay at 2.
TEST(ReportCells, ClearingValuesRecordsUndoOutsideAnalysisReports) {
  HelpersSheet s({"LD"});
  s.report.DataCells[0]->SetValue("x");
  int recorded = 0;
  ClearReportValues(s.report, [&](TMainCell &) { ++recorded; });
  EXPECT_EQ(recorded, 2);
  EXPECT_TRUE(s.report.DataCells[0]->Value().empty());
  s.report.Kind = rkView;
  ClearReportValues(s.report, [&](TMainCell &) { ++recorded; });
  EXPECT_EQ(recorded, 2);
}

// A marker is put in upper case and in quotes before compiling, so the compiler sees a text
// constant: "@Upid" becomes "\"@UPID\"". The "C:" in front comes from the fake task.
TEST(ReportCells, UnitCheckFormulasQuoteTheirMarkers) {
  HelpersSheet s({"D"});
  EXPECT_EQ(CompileUnitCheckFormula(s.report, "len(@id)=8 and @Upid<>@btype"),
            "C:len(\"@ID\")=8 and \"@UPID\"<>\"@BTYPE\"");
  // No item, one blank item and one item of two \x02 characters count as empty. Two blank items do
  // not, so the count matters as well as the text.
  struct Case {
    std::vector<std::string> items;
    bool empty;
  } cases[] = {{{}, true}, {{""}, true}, {{"\x02\x02"}, true}, {{"x"}, false}, {{"", ""}, false}};
  for (const Case &c : cases) {
    rtl::TStringList list;
    for (const std::string &item : c.items)
      list.Add(item);
    EXPECT_EQ(IsEmptyIdSectionList(list), c.empty) << c.items.size();
  }
  try {
    // The given word goes into the message as it is, and the whole text is compared, with its two
    // spaces in the middle.
    AssertAssigned(nullptr, "Task");
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "Task havn't  assigned!");
  }
}

} // namespace
} // namespace taskmodel
