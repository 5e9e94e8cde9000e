/*
 * Runs the report cell rules (editing, cursor walks, selection, conditions, style repaints) on
 * small grids built from strings of letters, with a fake task, report and window behind them. A
 * condition reaches the fake report first, which tags it with its name and passes it to the fake
 * task; the task logs the text and lets a replaceable function answer. The tests therefore check
 * both the outcome of a rule and the exact text evaluated for it. Repaints are seen as rectangles
 * logged by the fake window.
 */
#include "taskmodel/reports/report_cell_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/text/task_option_texts.h"
#include "tests/taskmodel/reports/report_letter_grid.h"

namespace taskmodel {
namespace {

// Conditions are answered by a script over the compiled text as the
// report hands it over, so tests see exactly what would be evaluated.
class RulesFakeTask : public IReportTask {
public:
  // Keys must be upper case: ReportByName upper-cases the name it is asked for, not the keys
  // stored here.
  std::map<std::string, TReport *> Reports;
  std::vector<TReport *> Order;
  TVisibilityExps Exps;
  int Mode = 0;
  std::string Btype = "0";
  std::string DataSet = "main";
  bool RangeMode = false;
  std::vector<std::string> Evaluated;
  // The default answer is false, so a test that needs a condition to hold must replace this
  // function first.
  std::function<std::string(const std::string &)> Answer = [](const std::string &) {
    return std::string("FALSE");
  };

  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view name) const override {
    auto it = Reports.find(gbk::UpperCase(name));
    return it == Reports.end() ? nullptr : it->second;
  }
  std::string DataSetName() const override { return DataSet; }
  const TVisibilityExps *VisibilityConditions() const override { return &Exps; }
  int InputMode() const override { return Mode; }
  std::string CurrentBtype() const override { return Btype; }
  std::vector<TReport *> TaskReports() const override { return Order; }
  bool LastSelectionInRangeMode() const override { return RangeMode; }
  void SetLastSelectionInRangeMode(bool rangeMode) override { RangeMode = rangeMode; }
  std::string EvaluateFormula(std::string_view compiled) override {
    // Logged before the answer is computed, so Evaluated keeps call order and tests can index into
    // it.
    Evaluated.emplace_back(compiled);
    return Answer(std::string(compiled));
  }
};

// The report's own evaluation answers through the task, tagged with the
// report's name, so a test sees which report evaluated.
class RulesReport : public TReport {
public:
  using TReport::TReport;
  // Drives both overrides below, so a test turns the whole formula machinery of the report off
  // with one switch.
  bool Computes = true;
  bool MayCalculate(TDataCell &) override { return Computes; }
  bool IsComputedCell(TDataCell &) override { return Computes; }
  std::string EvaluateFormula(std::string_view compiled) override {
    // For report R1 and text X the task logs "R1|X"; the part before the bar proves which report
    // did the evaluating.
    return Task->EvaluateFormula(Name + "|" + std::string(compiled));
  }
};

class RulesFakeWindow : public IReportWindow {
public:
  std::vector<TRect> Rects;
  int Updates = 0;
  bool Throws = false;
  void InvalidatePixelRect(const TRect &rect) override {
    // Throws before recording, so a failed repaint leaves no rectangle in Rects.
    if (Throws)
      throw std::runtime_error("window gone");
    Rects.push_back(rect);
  }
  void Update() override { ++Updates; }
};

// Turns a rectangle of single cells into one merged block. Each cell is flagged with the block
// edges it touches: in a 2 by 2 block the first cell gets top and left, the last bottom and right.
// Cells that are not the main cell then give up their own main cell, and AfterLoad runs once all
// flags are in place. Arguments go row first, unlike TCellRange.
void RulesMerge(TReport &report, int row, int col, int rows, int cols) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c) {
      TCell *cell = report.CellAt(r, c);
      cell->Flags = static_cast<std::uint8_t>(
          (r == row ? cfTopRow : 0) | (r == row + rows - 1 ? cfBottomRow : 0) |
          (c == col ? cfLeftCol : 0) | (c == col + cols - 1 ? cfRightCol : 0));
      if (!cell->IsMaincell())
        cell->OwnMainCell.reset();
    }
  report.AfterLoad();
}

// A grid of letters (report_letter_grid.h) on a window.
struct RulesSheet : lettergrid::TLetterSheet<RulesFakeTask, RulesReport, RulesFakeWindow> {
  explicit RulesSheet(const std::vector<std::string> &rows, const std::string &name = "R1")
      : TLetterSheet(rows, name) {
    // Puts the sheet's own report among the task's reports; any further report has to be added by
    // the test itself.
    task.Order.push_back(&report);
  }
  // Dereferences DataCell() unchecked, so use it only on positions that hold a data cell.
  TDataCell &Data(int row, int col) { return *Main(row, col).DataCell(); }
  // Gives "row,col" counted from zero, or "nil" for no cell, so a failed walk prints readable
  // positions.
  std::string Pos(const TCell *cell) const {
    return cell ? std::to_string(cell->Row) + "," + std::to_string(cell->Col) : "nil";
  }
};

TEST(ReportCellRules, EditRulesFollowCellKindFormulaAndRecord) {
  struct Case {
    const char *what;
    std::function<void(RulesSheet &)> setup;
    // The two answers are independent: a cell can be entered without being editable, and the
    // balanced data set case shows the reverse.
    bool enterable, editable;
  } cases[] = {
      {"plain data cell", [](RulesSheet &) {}, true, true},
      {"label", [](RulesSheet &s) { s.Main(0, 0).Kind = ckText; }, false, false},
      {"hidden row",
       [](RulesSheet &s) {
         // The hidden lists count from 1: entry 0 is a filler and entry 1 belongs to grid row 0.
         s.report.RowHidden = {"", "T"};
       },
       false, false},
      {"computed formula", [](RulesSheet &s) { s.Data(0, 0).FormulaHz = "x"; }, false, false},
      {"formula in query input",
       [](RulesSheet &s) {
         s.Data(0, 0).FormulaHz = "x";
         // The same formula cell as in the case above; only the input mode differs, and that alone
         // opens it.
         s.task.Mode = 1;
       },
       true, true},
      {"formula the evaluator leaves alone",
       [](RulesSheet &s) {
         s.Data(0, 0).FormulaHz = "x";
         s.report.Computes = false;
       },
       true, true},
      {"balanced data set edits anything",
       [](RulesSheet &s) {
         s.Data(0, 0).FormulaHz = "x";
         s.task.DataSet = "main_ph";
       },
       false, true},
      {"auto-sum cell on a unit's own record",
       [](RulesSheet &s) {
         s.report.IsAutoSum = true;
         s.Data(0, 0).DataType = dtInteger;
         s.Data(0, 0).AutoSum = true;
       },
       true, true},
      {"auto-sum cell on a totals record",
       [](RulesSheet &s) {
         s.report.IsAutoSum = true;
         s.Data(0, 0).DataType = dtInteger;
         s.Data(0, 0).AutoSum = true;
         // The one difference from the previous case: with "9" in place of the default "0" the sum
         // cell can still be entered but no longer edited.
         s.task.Btype = "9";
       },
       true, false},
      {"open cell on a totals record", [](RulesSheet &s) { s.task.Btype = "9"; }, true, true},
      {"temporary report", [](RulesSheet &s) { s.report.SetTemporary(true); }, true, false},
      {"indicator cell", [](RulesSheet &s) { s.Data(0, 0).LinkedObject = std::make_unique<TZb>(); },
       true, false},
      {"indicator cell of the pivot report",
       [](RulesSheet &s) {
         s.Data(0, 0).LinkedObject = std::make_unique<TZb>();
         s.report.IsPivotReport = true;
       },
       true, true},
      {"unit column of the pivot report",
       [](RulesSheet &s) {
         auto zb = std::make_unique<TZb>();
         // The blanks around the name do not keep the column from being recognised; a pivot
         // indicator without a name, as above, stays editable.
         zb->Name = " id() ";
         s.Data(0, 0).LinkedObject = std::move(zb);
         s.report.IsPivotReport = true;
       },
       true, false},
      {"name column of the pivot report",
       [](RulesSheet &s) {
         auto zb = std::make_unique<TZb>();
         zb->Name = "Name()";
         s.Data(0, 0).LinkedObject = std::move(zb);
         s.report.IsPivotReport = true;
       },
       true, false},
  };
  for (const Case &c : cases) {
    // A fresh sheet for each case, so no setup leaks into the next one.
    RulesSheet s({"D"});
    c.setup(s);
    EXPECT_EQ(IsEnterable(s.report, s.Main(0, 0)), c.enterable) << c.what;
    EXPECT_EQ(CanEditCell(s.report, s.Main(0, 0)), c.editable) << c.what;
  }
}

TEST(ReportCellRules, CursorWalksWrapAsEachDirectionSays) {
  // D D L
  // L D D
  RulesSheet s({"DDL", "LDD"});
  // TCellRange reads column, row, row count, column count: this is 2 rows by 3 columns from the
  // top left cell.
  const TCellRange all{0, 0, 2, 3};
  TCell *last = s.report.CellAt(1, 2);
  // The last flag decides about wrapping: without it the walk ends in nil after the last cell,
  // with it the walk returns to 0,0.
  EXPECT_EQ(s.Pos(NextAcross(s.report, all, last, true, false, false)), "nil");
  EXPECT_EQ(s.Pos(NextAcross(s.report, all, last, true, false, true)), "0,0");
  EXPECT_EQ(s.Pos(NextAcross(s.report, all, nullptr, true, false, false)), "0,0");
  // The walk passes the labels at 0,2 and 1,0 before it stops; with the flags of the next call it
  // stops at the label 0,2 instead.
  EXPECT_EQ(s.Pos(NextAcross(s.report, all, s.report.CellAt(0, 1), true, false, false)), "1,1");
  EXPECT_EQ(s.Pos(NextAcross(s.report, all, s.report.CellAt(0, 1), false, true, false)), "0,2");
  // Down walks go column by column: below 0,0 lies the label 1,0, so the next stop is the top of
  // the second column. They wrap without being asked.
  EXPECT_EQ(s.Pos(NextDown(s.report, all, s.report.CellAt(0, 0))), "0,1");
  EXPECT_EQ(s.Pos(NextDown(s.report, all, s.report.CellAt(1, 2))), "0,0");
  EXPECT_EQ(s.Pos(PriorAcross(s.report, all, s.report.CellAt(1, 1))), "0,1");
  EXPECT_EQ(s.Pos(PriorAcross(s.report, all, s.report.CellAt(0, 0))), "1,2");
  EXPECT_EQ(s.Pos(PriorDown(s.report, all, s.report.CellAt(0, 1))), "0,0");
  EXPECT_EQ(s.Pos(PriorDown(s.report, all, s.report.CellAt(0, 0))), "1,2");
  // The only enterable cell is the answer once the walk comes back to it.
  RulesSheet one({"LD"});
  EXPECT_EQ(
      one.Pos(NextAcross(one.report, {0, 0, 1, 2}, one.report.CellAt(0, 1), true, false, true)),
      "0,1");
  // The starting cell may itself be a label.
  EXPECT_EQ(one.Pos(NextDown(one.report, {0, 0, 1, 2}, one.report.CellAt(0, 0))), "0,1");
}

TEST(ReportCellRules, RangeSelectionsAddUpAndRefuseLabels) {
  RulesSheet s({"DDD", "DDL"});
  // A second report on the same task, needed to show that switching to range mode reaches beyond
  // the report being selected in.
  RulesReport other(&s.task);
  other.Name = "R2";
  other.SetGridSize(1, 1);
  other.AfterLoad();
  s.task.Order.push_back(&other);
  SetSelection(other, {0, 0, 1, 1}, false);
  ASSERT_TRUE(other.CellAt(0, 0)->MainCell()->Selected);

  // The hub hears of every selection that changed something.
  int notes = 0;
  // The hub outlives the test, while the handler set below refers to a local counter. The guard
  // saves the old handler first and restores it on any exit, before that counter is destroyed.
  struct HubGuard {
    std::function<void(TReport *)> saved = Messenger().OnReportChanged;
    ~HubGuard() { Messenger().OnReportChanged = saved; }
  } hub;
  Messenger().OnReportChanged = [&](TReport *) { ++notes; };

  std::vector<TCellRange> seen;
  s.report.OnSelect = [&](TReport &, const TCellRange &range) { seen.push_back(range); };
  SetSelection(s.report, {0, 0, 1, 1}, true);
  SetSelection(s.report, {2, 0, 1, 1}, true);
  EXPECT_TRUE(s.Main(0, 0).Selected);
  EXPECT_TRUE(s.Main(0, 2).Selected);
  EXPECT_TRUE(s.task.RangeMode);
  EXPECT_FALSE(other.CellAt(0, 0)->MainCell()->Selected); // switching mode drops other marks
  EXPECT_EQ(other.Selection, TCellRange{});

  SetSelection(s.report, {1, 1, 1, 2}, true); // holds the label at C2
  // A refused range leaves the previous selection in place and does not call OnSelect, hence still
  // two entries in seen.
  EXPECT_EQ(s.report.Selection, (TCellRange{2, 0, 1, 1}));
  EXPECT_FALSE(s.Main(1, 1).Selected);
  EXPECT_EQ(seen.size(), 2u);

  // A single-cell selection leaves range mode and replaces both earlier marks.
  SelectCell(s.report, s.report.CellAt(1, 0));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(s.Main(r, c).Selected, r == 1 && c == 0) << r << "," << c;
  EXPECT_FALSE(s.task.RangeMode);
  EXPECT_EQ(CurrentCell(s.report), s.report.CellAt(1, 0));
  // Two accepted ranges plus the single cell; the refused range is not counted, and the other
  // report was selected before the handler was set.
  EXPECT_EQ(notes, 3);
  EXPECT_GT(s.window.Updates, 0);
}

TEST(ReportCellRules, TotalRowCellsOfAVariableTableAreNoLabels) {
  // Row 0 heads, row 1 the data row, row 2 the total row.
  RulesSheet s({"LL", "DD", "LL"});
  s.report.Kind = rkPlanar;
  // Only the first column is set up as an auto-sum column; the second stays plain for contrast.
  s.Data(1, 0).DataType = dtNumeric;
  s.Data(1, 0).Len = 10;
  s.Data(1, 0).AutoSum = true;
  s.Main(2, 0).Text.clear();
  s.Main(2, 1).Text = "合计";
  EXPECT_TRUE(IsPlanarSumCell(*s.report.CellAt(2, 0)));
  EXPECT_FALSE(IsPlanarSumCell(*s.report.CellAt(2, 1))); // not an auto-sum column
  // Data row and total row of the first column; the next check widens the range to the second
  // column, whose total cell is still a label.
  EXPECT_TRUE(RangeHasNoLabels(s.report, {0, 1, 2, 1}));
  EXPECT_FALSE(RangeHasNoLabels(s.report, {0, 1, 2, 2}));
  s.Main(2, 0).Text = "12a";
  EXPECT_FALSE(IsPlanarSumCell(*s.report.CellAt(2, 0))); // not a value of the column
}

TEST(ReportCellRules, WholeBlockRangeSpansTheCornerBlocks) {
  RulesSheet s({"DDDD", "DDDD", "DDDD"});
  RulesMerge(s.report, 0, 0, 2, 2);
  // Blocks are now A1:B2 and C2:D3, so the two overlap in row 2 but start in different rows.
  RulesMerge(s.report, 1, 2, 2, 2);
  EXPECT_EQ(WholeBlockRange(s.report, {0, 0, 1, 1}), (TCellRange{0, 0, 2, 2}));
  // From A1's block to the block at D3: whole blocks.
  EXPECT_EQ(WholeBlockRange(s.report, {0, 0, 3, 4}), (TCellRange{0, 0, 3, 4}));
  // B3 to the block at D3 cuts that block's top row off: B3 alone.
  EXPECT_EQ(WholeBlockRange(s.report, {1, 2, 1, 3}), (TCellRange{1, 2, 1, 1}));
}

TEST(ReportCellRules, CellConditionsGetNamesAsLiterals) {
  RulesSheet s({"DD"});
  // The byte 1 separates the parts of the compiled text. A placeholder standing as a part of its
  // own is replaced by a quoted literal.
  s.task.Exps.CellEdit.hzexp = "L\x01@rpt\x01@cell";
  s.task.Answer = [](const std::string &text) {
    return std::string(text.find("\"B1\"") != std::string::npos ? "TRUE" : "FALSE");
  };
  // The condition says when editing is barred: it is true for B1, so B1 is refused and A1 allowed.
  EXPECT_TRUE(IsCellEditAllowed(s.report, "A1"));
  EXPECT_FALSE(IsCellEditAllowed(s.report, "B1"));
  EXPECT_EQ(s.task.Evaluated.back(), "R1|L\x01\"R1\"\x01\"B1\"");
  EXPECT_TRUE(IsCellShownByCondition(s.report, "B1")); // no visibility condition

  // A name that has no literal is never spliced into the condition.
  const std::size_t before = s.task.Evaluated.size();
  // The quote inside the name would end the literal early, so the condition is not evaluated and
  // the cell counts as editable.
  EXPECT_TRUE(IsCellEditAllowed(s.report, "B1\"+1"));
  EXPECT_EQ(s.task.Evaluated.size(), before);

  // Analysis reports evaluate on the unit list; inside a literal the name
  // goes in bare.
  RulesReport units(&s.task), analysis(&s.task);
  units.Name = "UNITS";
  analysis.Name = "FX";
  analysis.Kind = rkFormatCalc;
  s.task.Reports["UNITS"] = &units;
  s.task.Exps.CellVisible.hzexp = "\"@rpt.@cell\"";
  s.task.Answer = [](const std::string &) { return std::string("T"); };
  EXPECT_FALSE(IsCellShownByCondition(analysis, "C3"));
  // The unit list evaluates, as the tag shows, yet the report placeholder still stands for FX. The
  // short answer "T" counts as true too and hides the cell.
  EXPECT_EQ(s.task.Evaluated.back(), "UNITS|\"FX.C3\"");
}

TEST(ReportCellRules, RowAndColumnConditionsFillTheHiddenLists) {
  RulesSheet s({"DD", "DD", "DD"});
  // True only for text ending in 2 with no placeholder left, so a missed substitution shows up as
  // a line that is not hidden.
  s.task.Answer = [](const std::string &text) {
    return std::string(text.find("@") == std::string::npos && text.back() == '2' ? "TRUE"
                                                                                 : "FALSE");
  };
  // Neither "all" nor any ".exp" key: the whole text is every row's.
  s.task.Exps.RowVisible = {"@row=2", "R\x01@row"};
  // Column 1 has its own entry under the report's name and uses it in place of the "all" text,
  // which serves column 2.
  s.task.Exps.ColVisible = {"all=x;R1.exp1=y", "all=C\x01@col;R1.exp1=@rpt\x01@col"};
  EvaluateHideConditions(s.report);
  EXPECT_EQ(s.report.RowHidden, (std::vector<std::string>{"", "F", "T", "F"}));
  // The literal is split because a hex escape takes in all hex digits that follow; joined, the 2
  // would become part of the escape. Entries 0 to 2 are the rows and the columns follow from 3.
  EXPECT_EQ(s.task.Evaluated[1], "R1|R\x01"
                                 "2");
  EXPECT_EQ(s.report.ColHidden, (std::vector<std::string>{"", "F", "T"}));
  EXPECT_EQ(s.task.Evaluated[3], "R1|\"R1\"\x01"
                                 "1");
  EXPECT_EQ(s.task.Evaluated[4], "R1|C\x01"
                                 "2");
  // Geometry counts from 0, so index 1 is the second row, the "T" at position 2 of the list.
  EXPECT_TRUE(s.report.Geometry().IsRowHidden(1));
  EXPECT_TRUE(s.report.Geometry().IsColHidden(1));

  // Analysis reports other than view tables keep their lines.
  s.report.Kind = rkFormatCalc;
  s.report.RowHidden.clear();
  EvaluateHideConditions(s.report);
  EXPECT_TRUE(s.report.RowHidden.empty());
}

TEST(ReportCellRules, StyleDependentsRepaintTheirTargetsOnce) {
  RulesSheet s({"DDD"});
  // B1's background reads A1, A1's reads B1; the third target is missing.
  s.report.StyleSequences[0].SetText("B1=R1->A1;A1=R1->B1;NOSUCH->A1=R1->A1");
  s.Data(0, 0).SetInput("5");
  // A1 changes, so B1 is repainted; B1 in turn leads back to A1, which is still being processed,
  // and the loop ends there. The missing target is skipped.
  ASSERT_EQ(s.window.Rects.size(), 1u);
  EXPECT_EQ(s.window.Rects[0], s.Main(0, 1).PixelRect());
  EXPECT_TRUE(s.report.RepaintGuard.empty());

  // While A1 is being processed, it is not processed again.
  ASSERT_TRUE(PushStyleCell(s.report, s.Main(0, 0)));
  // A refused push adds nothing to the guard, so the single pop below balances the one that
  // succeeded.
  EXPECT_FALSE(PushStyleCell(s.report, s.Main(0, 0)));
  RepaintStyleDependents(s.report, s.Main(0, 0));
  EXPECT_EQ(s.window.Rects.size(), 1u);
  PopStyleCell(s.report);

  // A failing repaint still leaves the guard empty.
  s.window.Throws = true;
  EXPECT_THROW(RepaintStyleDependents(s.report, s.Main(0, 0)), std::runtime_error);
  EXPECT_TRUE(s.report.RepaintGuard.empty());
  // Plain names get the report's name.
  s.window.Throws = false;
  // Lower case "b1" is resolved to R1's B1, and A1, whose entry names B1 as source, is repainted.
  RepaintStyleTargets(s.report, "b1", s.report.StyleSequences[0]);
  EXPECT_EQ(s.window.Rects.back(), s.Main(0, 0).PixelRect());
}

} // namespace
} // namespace taskmodel
