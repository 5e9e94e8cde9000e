/*
 * Carries out whole-row and whole-column inserts and deletes on a report's grid, then brings along
 * what names cells by address. Each public operation first edits positions, sizes, hidden marks
 * and block edge flags, then records the change in Position, Count and ByRows and calls Adjust,
 * which reads those three. Adjust moves the evaluation order, reloads the report, and rewrites and
 * recompiles the formulas, so the grid must already have its new shape. Cells created by an insert
 * wait in NewCells and are numbered as the last step.
 */
#include "analysis/sheets/rpf_row_col_change.h"

#include <algorithm>
#include <optional>

#include "analysis/sheets/factory_cells.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/task/task_calc.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

using taskmodel::cfBottomRow;
using taskmodel::cfLeftCol;
using taskmodel::cfRightCol;
using taskmodel::cfTopRow;

// A position with all four edge bits is a block of its own; merged blocks lack the bits on their
// inner sides.
constexpr std::uint8_t kSingleCell = cfBottomRow | cfTopRow | cfRightCol | cfLeftCol;
constexpr int kAppendedRowHeight = 24;

void SetBorderWidth(taskmodel::TMainCell &main, int side, int width) {
  main.Borders[static_cast<std::size_t>(side)].Width = static_cast<std::uint8_t>(width);
  main.Borders[static_cast<std::size_t>(side)].Style = 0;
}

void EraseHiddenMarks(std::vector<std::string> &marks, int line, int count) {
  const int from = line + 1;
  const int to = std::min(from + count, static_cast<int>(marks.size()));
  if (from < to)
    marks.erase(marks.begin() + from, marks.begin() + to);
}

// A grid address moved for the change; nothing when it lay in a deleted
// stretch.
std::optional<std::string> MovedAddress(const std::string &name, bool rows, int count,
                                        int position) {
  int row = 0, col = 0;
  // Whatever does not parse as an address (an operator, a number, a function name) passes through
  // unchanged, so callers may hand over any token.
  if (!taskmodel::ParseGridAddress(gbk::UpperCase(name), row, col))
    return name;
  int &line = rows ? row : col;
  if (count < 0 && line >= position && line < position - count)
    return std::nullopt;
  if (line >= (count < 0 ? position - count : position))
    line += count;
  return common::ColumnNameOf(col) + std::to_string(row + 1);
}

// The token moved; a range is moved at both ends and is invalid when
// either end was deleted.
std::string MovedToken(const std::string &token, bool rows, int count, int position) {
  // A token with "->" or a backslash is not taken for an address on this sheet and keeps its text.
  if (token.find("->") != std::string::npos || token.find('\\') != std::string::npos)
    return token;
  const std::size_t colon = token.find(':');
  if (colon == std::string::npos) {
    std::optional<std::string> moved = MovedAddress(token, rows, count, position);
    return moved ? *moved : InvalidCellRefText;
  }
  // Only the ends are moved, so a range shrinks or grows with the lines inside it: B2:B8 becomes
  // B2:B6 when the 0-based rows 3 and 4 are deleted.
  std::optional<std::string> first = MovedAddress(token.substr(0, colon), rows, count, position);
  std::optional<std::string> last = MovedAddress(token.substr(colon + 1), rows, count, position);
  if (!first || !last)
    return InvalidCellRefText;
  return *first + ":" + *last;
}

} // namespace

std::string AdjustFormula(calc::TTaskCalc &calc, calc::TCalcReport &report,
                          const std::string &formula, bool rows, int count, int position) {
  calc::TFormulaCompiler &compiler = calc.Compiler();
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(&calc.Adapter(report), AdjustFormulaTitle, formula, true);
  if (!tokens)
    return formula;
  // The clauses are fetched from the compiler right after tokenising and put back into the token
  // list once the tokens have moved.
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  for (std::string &token : *tokens) {
    // Quoted text is skipped, so a string that happens to read "A1" is not changed as a reference.
    if (token.empty() || token[0] == '"')
      continue;
    // A folded "@-n cell" keeps its period prefix.
    std::size_t at = 0;
    // For "@-12B4" the scan stops at 4: "@-12" is kept and "B4" is moved.
    if (token.rfind("@-", 0) == 0) {
      at = 2;
      while (at < token.size() && token[at] >= '0' && token[at] <= '9')
        ++at;
    }
    token = token.substr(0, at) + MovedToken(token.substr(at), rows, count, position);
  }
  calc::TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string out;
  // Tokens are joined by single spaces, so the formula's own spacing is not kept, and a "~" token
  // is written back as "-".
  for (const std::string &token : *tokens)
    out += (out.empty() ? "" : " ") + (token == "~" ? std::string("-") : token);
  return out;
}

void TRpfRowColChange::InsertColumn(int col) {
  taskmodel::TReport &report = *Report;
  const int cols = report.ColCount;
  const bool append = col >= cols;
  col = std::clamp(col, 0, cols);
  // The new column takes the width of the column it pushes right or, when appended, of the last
  // one.
  const int width =
      cols == 0 ? 100 : report.ColWidths[static_cast<std::size_t>(append ? cols - 1 : col)];
  report.ColWidths.insert(report.ColWidths.begin() + col, width);
  InsertHiddenMark(report.ColHidden, col);
  for (int r = 0; r < report.RowCount; ++r) {
    taskmodel::TCell *pushed = report.CellAt(r, append ? cols - 1 : col);
    std::uint8_t flags = kSingleCell;
    // Appending repeats the last column's row blocks as single columns.
    if (pushed) {
      // The top and bottom edges are copied, so the new column repeats its neighbour's merging
      // over rows. Left and right edges are set only if the pushed cell starts a block; otherwise
      // the new position lies inside that block and widens it. A block over columns 1 to 3 with an
      // insert at 2 comes to cover 1 to 4.
      flags = pushed->Flags & (cfBottomRow | cfTopRow);
      if (append || (pushed->Flags & cfLeftCol))
        flags |= cfRightCol | cfLeftCol;
    }
    auto &line = report.Positions[static_cast<std::size_t>(r)];
    line.insert(line.begin() + col, NewGridPosition(report, r, col, flags));
  }
  report.ColCount = static_cast<std::uint16_t>(cols + 1);
  // Cells store their own coordinates, so those from the new column on have to be renumbered after
  // the shift.
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = col; c < report.ColCount; ++c)
      report.CellAt(r, c)->Col = c;
  const int lastRow = report.RowCount - 1;
  // Borders wait for a second pass, when the new column stands in every row and the coordinates
  // are right. The sheet's outer frame is 2 wide and inner lines are 1.
  for (int r = 0; r < report.RowCount; ++r) {
    taskmodel::TCell *cell = report.CellAt(r, col);
    if (cell->IsMaincell()) {
      taskmodel::TMainCell &main = *cell->MainCell();
      SetBorderWidth(main, taskmodel::bdLeft, col == 0 ? 2 : 1);
      SetBorderWidth(main, taskmodel::bdTop, r == 0 ? 2 : 1);
      if (r == lastRow)
        SetBorderWidth(main, taskmodel::bdBottom, 2);
    }
    SetOwnedBorderFlags(report, r, col, cell->Flags);
    // The former first column is now an inner one, so its left line drops from frame width to 1.
    if (col == 0)
      if (taskmodel::TCell *next = report.CellAt(r, 1); next && next->IsMaincell())
        next->MainCell()->Borders[taskmodel::bdLeft].Width = 1;
    NewCells.push_back(cell);
  }
}

bool TRpfRowColChange::InsertRow(int row) {
  taskmodel::TReport &report = *Report;
  const int rows = report.RowCount;
  // Neither condition changes while InsertRows repeats the call, so a refusal comes on the first
  // row, before anything has been inserted.
  if (row < 0 || report.ColCount == 0)
    return false;
  const bool append = row >= rows;
  row = std::min(row, rows);
  const int height =
      append || rows == 0 ? kAppendedRowHeight : report.RowHeights[static_cast<std::size_t>(row)];
  std::vector<std::unique_ptr<taskmodel::TCell>> line;
  for (int c = 0; c < report.ColCount; ++c) {
    // The row is built completely before it enters Positions, so CellAt still finds the old cell
    // at this index.
    taskmodel::TCell *model = report.CellAt(append ? rows - 1 : row, c);
    std::uint8_t flags = kSingleCell;
    // An appended row repeats the last row's column blocks, one row high.
    if (model) {
      // The same rule as for columns, turned round: a model cell without a top edge lies inside a
      // block, and the new position joins it, making the block one row higher.
      flags = model->Flags & (cfRightCol | cfLeftCol);
      if (append || (model->Flags & cfTopRow))
        flags |= cfBottomRow | cfTopRow;
    }
    line.push_back(NewGridPosition(report, row, c, flags));
  }
  report.RowHeights.insert(report.RowHeights.begin() + row, height);
  InsertHiddenMark(report.RowHidden, row);
  report.Positions.insert(report.Positions.begin() + row, std::move(line));
  report.RowCount = static_cast<std::uint16_t>(rows + 1);
  for (int r = row; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      report.CellAt(r, c)->Row = r;
  const int lastCol = report.ColCount - 1;
  for (int c = 0; c < report.ColCount; ++c) {
    taskmodel::TCell *cell = report.CellAt(row, c);
    if (cell->IsMaincell()) {
      // New main cells become data cells, which is what lets Adjust give them numbers.
      MakeDataCell(*cell, 'N');
      taskmodel::TMainCell &main = *cell->MainCell();
      if (row == 0)
        SetBorderWidth(main, taskmodel::bdTop, 2);
      if (append) {
        cell->Flags |= pfOwnBottom;
        SetBorderWidth(main, taskmodel::bdBottom, 2);
      }
      SetBorderWidth(main, taskmodel::bdLeft, c == 0 ? 2 : 1);
      if (c == lastCol) {
        cell->Flags |= pfOwnRight;
        SetBorderWidth(main, taskmodel::bdRight, 2);
      }
    }
    SetOwnedBorderFlags(report, row, c, cell->Flags);
    NewCells.push_back(cell);
  }
  return true;
}

bool TRpfRowColChange::DeleteLines(int position, int count, bool rows) {
  taskmodel::TReport &report = *Report;
  const int lines = rows ? report.RowCount : report.ColCount;
  if (position < 0 || position >= lines || count <= 0)
    return false;
  // With 10 lines, position 8 and count 5, only 2 lines are deleted.
  count = std::min(count, lines - position);
  // Deleted cells are kept aside until the seam is repaired: a block whose
  // main cell went takes a copy of it.
  std::vector<std::vector<std::unique_ptr<taskmodel::TCell>>> held;
  if (rows) {
    for (int r = position; r < position + count; ++r)
      held.push_back(std::move(report.Positions[static_cast<std::size_t>(r)]));
    report.Positions.erase(report.Positions.begin() + position,
                           report.Positions.begin() + position + count);
    report.RowHeights.erase(report.RowHeights.begin() + position,
                            report.RowHeights.begin() + position + count);
    EraseHiddenMarks(report.RowHidden, position, count);
    report.RowCount = static_cast<std::uint16_t>(lines - count);
  } else {
    // The layout of held depends on the direction: here it has one entry per grid row with that
    // row's deleted cells, while for rows it has one entry per deleted row. deletedMain indexes it
    // accordingly.
    for (auto &line : report.Positions) {
      held.emplace_back();
      for (int c = position; c < position + count; ++c)
        held.back().push_back(std::move(line[static_cast<std::size_t>(c)]));
      line.erase(line.begin() + position, line.begin() + position + count);
    }
    report.ColWidths.erase(report.ColWidths.begin() + position,
                           report.ColWidths.begin() + position + count);
    EraseHiddenMarks(report.ColHidden, position, count);
    report.ColCount = static_cast<std::uint16_t>(lines - count);
  }
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      report.CellAt(r, c)->Row = r;
      report.CellAt(r, c)->Col = c;
    }
  const int remaining = rows ? report.RowCount : report.ColCount;
  const int across = rows ? report.ColCount : report.RowCount;
  // Edge bits on the seam's two sides: before it the far edge, after it
  // the near edge.
  const std::uint8_t farEdge = rows ? cfBottomRow : cfRightCol;
  const std::uint8_t nearEdge = rows ? cfTopRow : cfLeftCol;
  auto at = [&](int line, int k) { return rows ? report.CellAt(line, k) : report.CellAt(k, line); };
  // The deleted main cell a seam position copies: for columns the last of
  // its row, for rows the first of its column.
  auto deletedMain = [&](int k) -> taskmodel::TMainCell * {
    taskmodel::TMainCell *found = nullptr;
    if (rows) {
      for (auto &line : held)
        if (line[static_cast<std::size_t>(k)]->IsMaincell())
          return line[static_cast<std::size_t>(k)]->MainCell();
    } else {
      for (auto &cell : held[static_cast<std::size_t>(k)])
        if (cell->IsMaincell())
          found = cell->MainCell();
    }
    return found;
  };
  if (remaining > 0)
    for (int k = 0; k < across; ++k) {
      taskmodel::TCell *now = position < remaining ? at(position, k) : nullptr;
      const bool wasMain = now && now->IsMaincell();
      if (now && position > 0) {
        taskmodel::TCell *before = at(position - 1, k);
        // An edge on either side closes the seam on both. If neither side has one, a block ran
        // across the deleted stretch and stays joined: a block over rows 2 to 6 losing rows 3 and
        // 4 ends as rows 2 to 4.
        if ((before->Flags & farEdge) || (now->Flags & nearEdge)) {
          before->Flags |= farEdge;
          now->Flags |= nearEdge;
        } else {
          before->Flags &= static_cast<std::uint8_t>(~farEdge);
          now->Flags &= static_cast<std::uint8_t>(~nearEdge);
        }
      } else if (now) {
        // With nothing before the seam, the remaining line is the sheet's first and must start its
        // blocks.
        now->Flags |= nearEdge;
      }
      // The position became a main cell only through the edge just set, because its block's old
      // main cell was deleted; the copy keeps that cell's content alive.
      if (now && !wasMain && now->IsMaincell())
        if (taskmodel::TMainCell *source = deletedMain(k))
          now->MainCell()->Assign(*source);
      // When the deletion reached the sheet's end, the new last line must close blocks that
      // continued into it.
      if (position >= remaining)
        at(remaining - 1, k)->Flags |= farEdge;
    }
  // New cells that went with the deleted lines are no longer new.
  std::erase_if(NewCells, [&held](taskmodel::TCell *cell) {
    return std::any_of(held.begin(), held.end(), [cell](const auto &line) {
      return std::any_of(line.begin(), line.end(),
                         [cell](const auto &gone) { return gone.get() == cell; });
    });
  });
  // The search through NewCells compares with these cells, so they may be freed only after it.
  held.clear();
  Position = position;
  // The negative sign is what marks a deletion for Adjust and MovedAddress.
  Count = -count;
  ByRows = rows;
  Adjust();
  return true;
}

void TRpfRowColChange::ShiftLines(int position, bool before, int count) {
  const int first = before ? position : position + 1;
  // Each column goes in at the same index, and Adjust runs once with the full count. Two columns
  // after position 4 give first = 5, so old column 5 ends at 7 and references move by 2 in one
  // step.
  for (int i = 0; i < count; ++i)
    InsertColumn(first);
  Position = first;
  Count = count;
  ByRows = false;
  Adjust();
}

bool TRpfRowColChange::InsertRows(int position, bool before, int count) {
  const int first = before ? position : position + 1;
  for (int i = 0; i < count; ++i)
    if (!InsertRow(first))
      return false;
  Position = first;
  Count = count;
  ByRows = true;
  Adjust();
  return true;
}

bool TRpfRowColChange::DeleteColumns(int position, int count) {
  return DeleteLines(position, count, false);
}

bool TRpfRowColChange::DeleteRows(int position, int count) {
  return DeleteLines(position, count, true);
}

void TRpfRowColChange::Adjust() {
  calc::TCalcReport &report = *Report;
  // Entries of deleted cells leave the evaluation order; the rest move.
  auto deleted = [this](const calc::TEvalEntry &entry) {
    return Count < 0 && !MovedAddress(entry.Name, ByRows, Count, Position);
  };
  std::erase_if(report.FirstList, deleted);
  std::erase_if(report.SecondList, deleted);
  calc::ShiftEvaluationOrder(report, Position, Count, ByRows);
  Calc.FormulaTask().Forget(report);
  try {
    report.AfterLoad();
  } catch (const rtl::Exception &) {
    // An order naming what is no cell any more is dropped, as reading the
    // report would leave it.
    report.FirstList.clear();
    report.SecondList.clear();
  }
  FormulaCells.clear();
  // The cells are collected anew after each change, because the former pointers may belong to
  // deleted cells.
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      taskmodel::TCell *cell = report.CellAt(r, c);
      if (!cell->IsMaincell() || cell->MainCell()->Kind != taskmodel::ckData)
        continue;
      taskmodel::TDataCell *data = cell->MainCell()->DataCell();
      if (!rtl::Trim(data->FormulaZz).empty())
        FormulaCells.push_back(data);
    }
  for (taskmodel::TDataCell *data : FormulaCells) {
    data->FormulaZz = AdjustFormula(Calc, report, data->FormulaZz, ByRows, Count, Position);
    // Compiling runs against the changed grid, so the moved addresses are looked up where the
    // cells now stand.
    const std::string compiled =
        Calc.CompileQuiet(report, data->FormulaZz, AdjustedFormulaTitle + data->FormulaZz);
    data->FormulaHz = calc::IsFailedCompile(compiled) ? std::string() : compiled;
  }
  // New numbers continue above the highest in use: after 14, two new data cells get 15 and 16.
  // NewCells lasts until Clear, so a second change before that numbers the earlier cells again.
  int number = report.MaxCellNumber();
  for (taskmodel::TCell *cell : NewCells)
    if (cell->IsMaincell() && cell->MainCell()->Kind == taskmodel::ckData)
      cell->MainCell()->DataCell()->Id = ++number;
}

} // namespace analysis
