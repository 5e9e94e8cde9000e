/*
 * Turns a floating table into a fixed one by repeating its floating rows or columns for the
 * entries of their indicators, and swaps that expansion in and out of the live report.
 * TFloatRpfFactory works on its own copy: Prepare collects anchors and entries, Expand lays them
 * out one after another, and Finish changes the copy's kind. The steps share the copy, the area
 * FloatDef inside it, and line numbers that shift with each insertion. RefreshFloatReport saves
 * the definition before overwriting the table; RestoreFloatReport reads it back. Grid rows and
 * columns count from 0, but Positions and FxqRect count from 1.
 */
#include "analysis/floating/float_report.h"

#include <algorithm>

#include "analysis/filters/filter_option.h"
#include "analysis/floating/float_items.h"
#include "analysis/sheets/factory_cells.h"
#include "analysis/sheets/rpf_row_col_change.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "common/text/numeral_text.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_edits.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

using taskmodel::cfBottomRow;
using taskmodel::cfLeftCol;
using taskmodel::cfRightCol;
using taskmodel::cfTopRow;

// The marker of a floating template that stands for the copy's column
// letters (row number).
constexpr std::string_view kTemplateMarker = "\x02\x02";

// One floating indicator as its refresh left it.
struct TFloatAnchor {
  // Zero-based and kept current: ExpandAt moves the anchors at or after the line it grows.
  int Row = 0;
  int Col = 0;
  std::vector<TFloatzbItem> Items;
  bool NeedSort = false;
  // Counts from 1; ExpandAt subtracts 1 when it builds the sort key.
  int SortKey = 0;
  bool SortDescending = false;
};

// A rank indicator (index in the area) and the indicator it ranks.
struct TRankinfo {
  // An index into the area's Zbs, not a grid row; ExpandAt adds it to the area's first indicator
  // line.
  int Row = 0;
  int Source = 0;
  // Last argument of RANK: "0" for descending, "1" for ascending.
  std::string Order;
};

// A new position takes over the main cell it pushed aside.
void CopyMainCell(taskmodel::TCell &cell, taskmodel::TCell &pushed, int &number) {
  if (!cell.IsMaincell() || !pushed.IsMaincell())
    return;
  taskmodel::TMainCell &main = *cell.MainCell();
  main.Assign(*pushed.MainCell());
  // The number is set after Assign so that nothing copied can replace it. It runs on through the
  // caller's whole line: from a maximum of 12, the new data cells get 13, 14 and so on.
  if (taskmodel::TDataCell *data = main.DataCell())
    data->Id = ++number;
}

std::string AddressOf(int row, int col) {
  return common::ColumnNameOf(col) + std::to_string(row + 1);
}

// The evaluation order's two parts.
void SplitOrder(const std::string &order, std::string &first, std::string &second) {
  // "A1 B1||C1" gives "A1 B1" and "C1"; without "||" the whole order is the first part and the
  // second is empty.
  const std::size_t split = order.find("||");
  first = rtl::Trim(split == std::string::npos ? order : order.substr(0, split));
  second = split == std::string::npos ? std::string() : rtl::Trim(order.substr(split + 2));
}

bool OrderHolds(const std::string &part, const std::string &name) {
  std::size_t from = 0;
  const std::string upper = gbk::UpperCase(part), wanted = gbk::UpperCase(name);
  while ((from = upper.find(wanted, from)) != std::string::npos) {
    const std::size_t end = from + wanted.size();
    // Only a whole name counts. Looking for A1 in "A10 A1", the hit at 0 is followed by "0" and is
    // passed over; the one at 4 ends the text and is accepted.
    if ((from == 0 || upper[from - 1] == ' ') && (end == upper.size() || upper[end] == ' '))
      return true;
    from = end;
  }
  return false;
}

std::string Prepend(const std::string &name, const std::string &part) {
  // An empty part is handled apart so that the order gets no trailing blank.
  return part.empty() ? name : name + " " + part;
}

class TFloatRpfFactory {
public:
  TFloatRpfFactory(calc::TTaskCalc &calc, taskmodel::TReport &source)
      : Calc(calc), Source(source) {}

  std::unique_ptr<calc::TCalcReport> Make() {
    try {
      Prepare();
      Expand();
      Finish();
    } catch (...) {
      // The calculation holds what it compiled for the copy, so it must let go before the copy is
      // freed with the factory. After a success this duty passes to the caller.
      Calc.ForgetReport(*Result);
      throw;
    }
    return std::move(Result);
  }

private:
  void Prepare();
  void Expand();
  void ExpandAt(TFloatAnchor &anchor);
  void Finish();
  void SetFormula(taskmodel::TDataCell &data, const std::string &name, const std::string &formula);

  calc::TTaskCalc &Calc;
  taskmodel::TReport &Source;
  std::unique_ptr<calc::TCalcReport> Result;
  // Points into the copy's AnalysisAreas, which own it, so growing it leaves the source table's
  // area alone. Null when the copy has no area.
  taskmodel::TFXQ *FloatDef = nullptr;
  // The floating lines in the order they are laid out; the numbers move as lines are inserted.
  std::vector<std::int32_t> Positions;
  std::vector<TFloatAnchor> Anchors;
  std::vector<TRankinfo> Ranks;
  // Gathered during Expand and handed over in Finish, where the object that takes them is made.
  std::vector<taskmodel::TSortinforItem> SortAreas;
  bool ByRows = false;
  int OldGridHeight = 0;
  int OldGridBottom = 0;
};

void TFloatRpfFactory::Prepare() {
  Result = std::make_unique<calc::TCalcReport>(Source.Task);
  taskmodel::CopyReportDefinition(*Result, Source);
  Result->Name = Source.Name;
  if (Source.AnalyseObj && Result->AnalyseObj)
    if (const auto *from = Source.AnalyseObj->FilterOption())
      if (auto *to = Result->AnalyseObj->FilterOption())
        to->LoadFromText(from->SaveToText());
  // Measured before any line is inserted; Finish needs the old height and bottom to move what
  // stands under the grid.
  OldGridHeight = Result->Geometry().GridExtent().Y;
  OldGridBottom = OldGridHeight + Result->Geometry().GridOffsetPixels().Y;
  if (const auto *floating =
          dynamic_cast<const taskmodel::TFloatFormatCal *>(Result->AnalyseObj.get()))
    Positions = floating->FloatRowCols;
  if (!Result->AnalysisAreas.empty())
    FloatDef = Result->AnalysisAreas.front().get();
  ByRows = FloatDef && FloatDef->RowisCondition;

  // The indicators are refreshed on the table itself, whose cells the
  // copy's stand for one by one.
  int sum = 0;
  for (taskmodel::TDataCell *data : Source.DataCells) {
    auto *link = dynamic_cast<taskmodel::TFloatZb *>(data->LinkedObject.get());
    const auto *main = dynamic_cast<const taskmodel::TMainCell *>(data->Owner);
    if (!link || !main || !main->Position)
      continue;
    TFloatIndicator indicator(*link);
    indicator.Refresh(Calc, Source);
    sum += indicator.ItemCount();
    const int lines = ByRows ? Result->RowCount : Result->ColCount;
    // The sum runs over the indicators seen so far and counts each one's first entry too, although
    // that entry reuses the existing line. A table of 10 lines with 1990 entries just passes; with
    // 1991 it raises before anything is inserted.
    if (lines + sum > MaxFloatLines)
      throw rtl::Exception(FloatTooLargeText);
    Anchors.push_back({main->Position->Row, main->Position->Col, std::move(indicator.Items),
                       link->NeedSort, link->SortKey, link->SortDescending});
  }

  if (!FloatDef)
    return;
  const auto &zbs = FloatDef->Zbs;
  for (std::size_t i = 0; i < zbs.size(); ++i) {
    const std::uint8_t method = zbs[i]->CalcMethod;
    if (method != taskmodel::cmRankAsc && method != taskmodel::cmRankDesc)
      continue;
    // The ranked indicator is the first other one with the same name, ignoring case. A rank
    // indicator without such a partner is not recorded and gets no formula.
    for (std::size_t j = 0; j < zbs.size(); ++j)
      if (j != i && gbk::SameText(zbs[j]->zbname, zbs[i]->zbname)) {
        Ranks.push_back({static_cast<int>(i), static_cast<int>(j),
                         method == taskmodel::cmRankDesc ? "0" : "1"});
        break;
      }
  }
}

void TFloatRpfFactory::Expand() {
  for (std::size_t n = 0; n < Positions.size(); ++n) {
    const int line = Positions[n] - 1;
    const auto found = std::find_if(Anchors.begin(), Anchors.end(), [&](const TFloatAnchor &a) {
      return (ByRows ? a.Row : a.Col) == line;
    });
    if (found == Anchors.end())
      continue;
    // Taken out of the list before ExpandAt runs, because ExpandAt shifts the anchors still in it.
    TFloatAnchor anchor = std::move(*found);
    // An indicator is laid out once, however often its line is listed.
    Anchors.erase(found);
    if (!anchor.Items.empty())
      ExpandAt(anchor);
  }
}

void TFloatRpfFactory::SetFormula(taskmodel::TDataCell &data, const std::string &name,
                                  const std::string &formula) {
  // The text is kept even when it does not compile; only the compiled form is left empty, so one
  // bad formula does not stop the expansion.
  data.FormulaZz = formula;
  const std::string compiled = Calc.CompileQuiet(*Result, formula, name);
  data.FormulaHz = calc::IsFailedCompile(compiled) ? std::string() : compiled;
}

void TFloatRpfFactory::ExpandAt(TFloatAnchor &anchor) {
  if (!FloatDef)
    return;
  calc::TCalcReport &report = *Result;
  const int r = anchor.Row;
  const int c = anchor.Col;
  const int at = ByRows ? r : c;
  // Position of the anchor among the area's conditions.
  const int p = at + 1 - (ByRows ? FloatDef->FxqRect.Top : FloatDef->FxqRect.Left);
  if (p < 0 || p >= FloatDef->CalcConditions.Count())
    return;

  // The cells of the anchor's line with a formula and a floating template,
  // in the order of the second evaluation part.
  std::string first, second;
  SplitOrder(report.CalcOrder, first, second);
  std::vector<std::pair<int, taskmodel::TDataCell *>> templates;
  const int across = ByRows ? report.ColCount : report.RowCount;
  for (int k = 0; k < across; ++k) {
    taskmodel::TCell *cell = ByRows ? report.CellAt(r, k) : report.CellAt(k, c);
    if (!cell || !cell->IsMaincell())
      continue;
    taskmodel::TDataCell *data = cell->MainCell()->DataCell();
    if (!data || rtl::Trim(data->FormulaZz).empty() ||
        rtl::Trim(data->Extras().FloatCellExp.zzexp).empty())
      continue;
    // The sort key is the place of the name in the second part. A name missing there comes after
    // those found, in order along the line: with a part of 8 characters, the cell at index 2 gets
    // 8 + 2 = 10.
    const std::size_t found =
        gbk::UpperCase(second).find(gbk::UpperCase(cell->MainCell()->GetName()));
    templates.emplace_back(found == std::string::npos ? static_cast<int>(second.size()) + k
                                                      : static_cast<int>(found),
                           data);
  }
  std::stable_sort(templates.begin(), templates.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  // Places across the line and template texts are kept by value, since the same place is looked up
  // again in each copy once the lines are in.
  std::vector<std::pair<int, std::string>> templateLines;
  for (const auto &[order, data] : templates) {
    const auto *main = dynamic_cast<const taskmodel::TMainCell *>(data->Owner);
    templateLines.emplace_back(ByRows ? main->Position->Col : main->Position->Row,
                               data->Extras().FloatCellExp.zzexp);
  }

  // Replicate.
  const std::string condition = FloatDef->CalcConditions[p];
  // The existing line serves the first entry, so the loop starts at the second: 3 entries insert 2
  // lines. Each line goes in at the anchor's own place and its condition at p, which keeps lines
  // and conditions paired. Reaching MaxFloatLines ends the copying early.
  int copies = 1;
  for (std::size_t i = 1; i < anchor.Items.size(); ++i) {
    if ((ByRows ? report.RowCount : report.ColCount) >= MaxFloatLines)
      break;
    FloatDef->CalcConditions.Insert(p, condition);
    if (ByRows)
      InsertReportRow(report, r);
    else
      InsertReportColumn(report, c);
    ++copies;
  }
  // Counts the lines really inserted, which may be fewer than the entries ask for; the shifts
  // below must use this number.
  const int grown = copies - 1;
  (ByRows ? FloatDef->FxqRect.Bottom : FloatDef->FxqRect.Right) += grown;

  // Each copy's key and caption.
  for (int k = 0; k < copies; ++k) {
    // Expand passes no anchor without entries, so copies is at least 1 and never more than the
    // entries, and k stays in range.
    const TFloatzbItem &item = anchor.Items[static_cast<std::size_t>(k)];
    FloatDef->CalcConditions.SetStrings(
        p + k, calc::ReplaceSval(FloatDef->CalcConditions[p + k], item.Key));
    if (taskmodel::TCell *cell = ByRows ? report.CellAt(r + k, c) : report.CellAt(r, c + k))
      if (cell->IsMaincell())
        MakeTextCell(*cell, item.Caption);
  }

  // The lines listed after the anchor moved with it.
  for (std::int32_t &position : Positions)
    if (position - 1 >= at)
      position += grown;
  // Anchors on the grown line move together with their position. With at 4 and grown 2, position 5
  // becomes 7 and a second anchor on row 4 goes to row 6, so Expand still matches them if the line
  // is listed again.
  for (TFloatAnchor &other : Anchors)
    (ByRows ? other.Row : other.Col) += (ByRows ? other.Row : other.Col) >= at ? grown : 0;

  // With a single entry no line was added, so the order and formulas stay as they are and the
  // templates are not applied.
  if (grown > 0) {
    calc::ShiftEvaluationOrder(report, at, grown, ByRows);
    Calc.FormulaTask().Forget(report);
    try {
      report.AfterLoad();
    } catch (const rtl::Exception &) {
      // An order naming what is no cell any more is dropped, as reading the
      // report would leave it.
      report.CalcOrder = "||";
      report.AfterLoad();
    }
    // All formulas are adjusted before the templates are filled in. The other way round, the
    // template formulas, which already name their final line, would be adjusted as well.
    for (taskmodel::TDataCell *data : report.DataCells)
      if (!rtl::Trim(data->FormulaZz).empty())
        SetFormula(*data, AdjustFormulaTitle,
                   AdjustFormula(Calc, report, data->FormulaZz, ByRows, grown, at));
    // Split again, because the parts read earlier date from before the shift, or were dropped by
    // the handler above.
    SplitOrder(report.CalcOrder, first, second);
    for (int k = at; k < at + copies; ++k) {
      const std::string line = ByRows ? std::to_string(k + 1) : common::ColumnNameOf(k);
      for (const auto &[other, text] : templateLines) {
        taskmodel::TCell *cell = ByRows ? report.CellAt(k, other) : report.CellAt(other, k);
        taskmodel::TDataCell *data =
            cell && cell->IsMaincell() ? cell->MainCell()->DataCell() : nullptr;
        if (!data)
          continue;
        std::string formula = text;
        // Each marker becomes the copy's own line: along rows, with k = 6, a "B" before the marker
        // gives "B7". The search goes on behind the inserted text.
        for (std::size_t pos = 0; (pos = formula.find(kTemplateMarker, pos)) != std::string::npos;
             pos += line.size())
          formula.replace(pos, kTemplateMarker.size(), line);
        const std::string name = cell->MainCell()->GetName();
        SetFormula(*data, name, formula);
        // A name already listed keeps its place; a new one goes to the front, ahead of those added
        // before it.
        if (!OrderHolds(second, name))
          second = Prepend(name, second);
      }
    }
    report.CalcOrder = first + "||" + second;
  }

  // Ranks over the copies: the rank indicator's line ranks the other's.
  SplitOrder(report.CalcOrder, first, second);
  // Zero-based line of the area's first indicator. With the area's left edge at 4, indicator index
  // 2 stands in column 4 - 1 + 2 = 5.
  const int indicatorBase = ByRows ? FloatDef->FxqRect.Left - 1 : FloatDef->FxqRect.Top - 1;
  for (int k = at; k < at + copies; ++k)
    for (const TRankinfo &rank : Ranks) {
      const int rankLine = indicatorBase + rank.Row;
      const int sourceLine = indicatorBase + rank.Source;
      taskmodel::TCell *cell = ByRows ? report.CellAt(k, rankLine) : report.CellAt(rankLine, k);
      taskmodel::TDataCell *data =
          cell && cell->IsMaincell() ? cell->MainCell()->DataCell() : nullptr;
      if (!data)
        continue;
      const auto address = [&](int line) {
        return ByRows ? AddressOf(line, sourceLine) : AddressOf(sourceLine, line);
      };
      // For three copies on rows 5 to 7 with the source in column E, a descending rank in the
      // first copy reads RANK(E5,"E5:E7",0). The range is the same for every copy. This also runs
      // for a single copy, whose range is one cell.
      const std::string formula = "RANK(" + address(k) + ",\"" + address(at) + ":" +
                                  address(at + copies - 1) + "\"," + rank.Order + ")";
      const std::string name = cell->MainCell()->GetName();
      SetFormula(*data, name, formula);
      if (!OrderHolds(first, name))
        first = Prepend(name, first);
    }
  report.CalcOrder = first + "||" + second;
  // The new formulas and order are in place now, so what was compiled for the copy is dropped and
  // the report set up again before the next anchor is laid out.
  Calc.FormulaTask().Forget(report);
  report.AfterLoad();

  // The area runs from the anchor to the grid's far edge and covers just the copies. Along rows,
  // an anchor at row 4, column 1 with 3 copies in an 8-column grid gives {1, 4, 7, 6}.
  if (anchor.NeedSort) {
    taskmodel::TSortinforItem area;
    if (ByRows)
      area.CellRect = {c, r, report.ColCount - 1, r + copies - 1};
    else
      area.CellRect = {c, r, c + copies - 1, report.RowCount - 1};
    area.Keys.push_back({anchor.SortKey - 1, anchor.SortDescending});
    // Entries along columns: the columns are sorted by a key row.
    area.SortedByRow = !ByRows;
    SortAreas.push_back(std::move(area));
  }
}

void TFloatRpfFactory::Finish() {
  calc::TCalcReport &report = *Result;
  report.Kind = taskmodel::rkFormatCalc;
  report.StoredKindCode = -1;
  auto fixed = std::make_unique<taskmodel::TFormatCal>(&report, nullptr);
  // This points into the object that AnalyseObj gives up below, so filter and macros must be taken
  // from it before the assignment.
  if (auto *floating = dynamic_cast<const taskmodel::TFloatFormatCal *>(report.AnalyseObj.get())) {
    if (floating->FilterOption() && fixed->FilterOption())
      fixed->FilterOption()->LoadFromText(floating->FilterOption()->SaveToText());
    // The areas' formulas still name the table's macros.
    fixed->Macros = floating->Macros;
  }
  fixed->SortItems = std::move(SortAreas);
  report.AnalyseObj = std::move(fixed);
  Calc.FormulaTask().Forget(report);
  report.AfterLoad();
  report.Labels().AlignHeadCells();
  // If the grid grew from 240 to 288, the head cells below its old bottom are shifted by 48.
  // Growth along columns that leaves the height alone moves nothing.
  const int growth = report.Geometry().GridExtent().Y - OldGridHeight;
  if (growth != 0)
    taskmodel::ShiftHeadCellsBelow(report, OldGridBottom, growth, true);
}

} // namespace

std::unique_ptr<calc::TCalcReport> MakeFloatReport(calc::TTaskCalc &calc,
                                                   taskmodel::TReport &floatTable) {
  // Any other kind is refused before a factory or copy is made; callers take nullptr as "not a
  // floating table".
  if (floatTable.Kind != taskmodel::rkFloatCalc)
    return nullptr;
  TFloatRpfFactory factory(calc, floatTable);
  return factory.Make();
}

void InsertReportRow(taskmodel::TReport &report, int row) {
  const int rows = report.RowCount;
  row = std::clamp(row, 0, rows);
  const bool below = row < rows;
  // The row whose cells and height are copied: the one pushed down, or the last row when appending
  // at the end.
  const int model = below ? row : rows - 1;
  int number = report.MaxCellNumber();
  std::vector<std::unique_ptr<taskmodel::TCell>> line;
  for (int c = 0; c < report.ColCount; ++c) {
    taskmodel::TCell *pushed = report.CellAt(model, c);
    std::uint8_t flags = cfBottomRow | cfTopRow;
    if (pushed) {
      // The side edges are taken over as they are. Both the top and bottom edge are set only where
      // the pushed cell starts a block; inside a block neither is set, so the block stretches over
      // the new row.
      flags = pushed->Flags & (cfRightCol | cfLeftCol);
      if (pushed->Flags & cfTopRow)
        flags |= cfBottomRow | cfTopRow;
    }
    if (c == report.ColCount - 1)
      flags |= pfOwnRight;
    line.push_back(NewGridPosition(report, row, c, flags));
  }
  const int height = rows == 0 ? 24 : report.RowHeights[static_cast<std::size_t>(model)];
  report.RowHeights.insert(report.RowHeights.begin() + row, height);
  InsertHiddenMark(report.RowHidden, row);
  report.Positions.insert(report.Positions.begin() + row, std::move(line));
  report.RowCount = static_cast<std::uint16_t>(rows + 1);
  // The rows from the new one down still carry their old numbers and must be renumbered before
  // cells are looked at by position again.
  for (int r = row; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      report.CellAt(r, c)->Row = r;
  // After the insertion the pushed row is one further down; for an appended row the model is the
  // one above.
  for (int c = 0; c < report.ColCount; ++c)
    if (taskmodel::TCell *pushed = report.CellAt(below ? row + 1 : row - 1, c))
      CopyMainCell(*report.CellAt(row, c), *pushed, number);
}

void InsertReportColumn(taskmodel::TReport &report, int col) {
  const int cols = report.ColCount;
  col = std::clamp(col, 0, cols);
  const bool right = col < cols;
  const int model = right ? col : cols - 1;
  int number = report.MaxCellNumber();
  const int width = cols == 0 ? 100 : report.ColWidths[static_cast<std::size_t>(model)];
  report.ColWidths.insert(report.ColWidths.begin() + col, width);
  InsertHiddenMark(report.ColHidden, col);
  // The model cell is read before its own row grows: once the new position is in, the same index
  // would name that one when inserting before an existing column.
  for (int r = 0; r < report.RowCount; ++r) {
    taskmodel::TCell *pushed = report.CellAt(r, model);
    std::uint8_t flags = cfRightCol | cfLeftCol;
    if (pushed) {
      flags = pushed->Flags & (cfBottomRow | cfTopRow);
      if (pushed->Flags & cfLeftCol)
        flags |= cfRightCol | cfLeftCol;
    }
    if (r == report.RowCount - 1)
      flags |= pfOwnBottom;
    auto &line = report.Positions[static_cast<std::size_t>(r)];
    line.insert(line.begin() + col, NewGridPosition(report, r, col, flags));
  }
  // Raised only after every row has its new position, so the loops below find a cell at each
  // index.
  report.ColCount = static_cast<std::uint16_t>(cols + 1);
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = col; c < report.ColCount; ++c)
      report.CellAt(r, c)->Col = c;
  for (int r = 0; r < report.RowCount; ++r)
    if (taskmodel::TCell *pushed = report.CellAt(r, right ? col + 1 : col - 1))
      CopyMainCell(*report.CellAt(r, col), *pushed, number);
}

std::string FloatBackupFile(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  return taskmodel::FloatDefinitionPath(task.Paths().TaskFolder(), report.Name);
}

bool HasFloatBackup(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  // The kind is checked too: a table that is still floating has nothing to restore, even if a
  // backup file exists.
  return report.Kind == taskmodel::rkFormatCalc && fs::FileExists(FloatBackupFile(task, report));
}

void SaveFloatBackup(taskmodel::TTask &task, taskmodel::TReport &report) {
  taskmodel::SaveFloatDefinition(report, task.Paths().TaskFolder());
}

bool RestoreFloatReport(calc::TTaskCalc &calc, taskmodel::TReport &report) {
  taskmodel::TTask &task = calc.Task();
  if (!HasFloatBackup(task, report))
    return false;
  std::string filter;
  // Taken before the definition is replaced, since the copy brings the backup's own filter option
  // with it.
  if (report.AnalyseObj && report.AnalyseObj->FilterOption())
    filter = report.AnalyseObj->FilterOption()->SaveToText();
  // The backup is read into a separate report first, so an exception while reading leaves the
  // table as it was.
  calc::TCalcReport saved(report.Task);
  taskmodel::LoadReportFromFile(saved, FloatBackupFile(task, report));
  const std::string name = report.Name;
  calc.FormulaTask().Forget(report);
  taskmodel::CopyReportDefinition(report, saved);
  report.Name = name;
  // With no current filter text, the filter stored in the backup stays.
  if (!filter.empty() && report.AnalyseObj && report.AnalyseObj->FilterOption())
    report.AnalyseObj->FilterOption()->LoadFromText(filter);
  report.SortDisplay = false;
  taskmodel::SaveReportToFile(report, task.Paths().ReportFilePath(name));
  report.AfterLoad();
  report.DefinitionChanged = true;
  return true;
}

bool RefreshFloatReport(calc::TTaskCalc &calc, taskmodel::TReport &report) {
  std::unique_ptr<calc::TCalcReport> result = MakeFloatReport(calc, report);
  if (!result)
    return false;
  // The expansion is built by now, so a failure there has touched neither backup nor table. The
  // backup must be written here, while the report still holds its floating definition.
  SaveFloatBackup(calc.Task(), report);
  const std::string name = report.Name;
  calc.FormulaTask().Forget(report);
  taskmodel::CopyReportDefinition(report, *result);
  // The expansion is freed on return, so the calculation has to let go of it first.
  calc.ForgetReport(*result);
  report.Name = name;
  report.DefinitionChanged = true;
  return true;
}

} // namespace analysis
