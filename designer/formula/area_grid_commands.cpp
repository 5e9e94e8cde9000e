/*
 * Edits an area's grid rows as plain strings and rewrites indicator formulas as text. The row
 * functions change the caller's TGridRows in place, with column 0 holding the title. The formula
 * functions pass references to a callback through MapCellRefs: the period templates build on
 * PeriodFormula, while ShiftIndicatorColumn looks cells up on their sheets. GrowArea tries a
 * larger rectangle and takes it back when CanPlaceArea refuses.
 */
#include "designer/formula/area_grid_commands.h"

#include "analysis/areas/indicator_rules.h"
#include "designer/formula/analysis_checks.h"
#include "designer/formula/formula_text_tools.h"
#include "designer/formula/indicator_refs.h"
#include "designer/model/model_grid.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::formula {

namespace {

// Every occurrence of `what`, case ignored, replaced.
std::string ReplaceAllText(std::string_view text, std::string_view what, std::string_view with) {
  // Matches are found in the upper-cased copy but cut from `text` at the same offsets, so
  // upper-casing must keep the length. `what` must not be empty, or `from` would stop advancing.
  const std::string upper = rtl::UpperCase(text);
  const std::string key = rtl::UpperCase(what);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, from)) {
    out.append(text.substr(from, at - from)).append(with);
    from = at + key.size();
  }
  return out.append(text.substr(from));
}

bool IsDesignCell(const taskmodel::TCell *position) {
  if (!position || !position->IsMaincell())
    return false;
  const taskmodel::TMainCell *main = const_cast<taskmodel::TCell *>(position)->MainCell();
  return main && main->Kind == taskmodel::ckData;
}

} // namespace

bool GrowArea(const taskmodel::TReport &sheet, taskmodel::TFXQ &area, bool condition,
              std::size_t conditions, std::size_t indicators) {
  // Conditions run down the rows when RowisCondition, indicators across.
  const bool addRow = condition == area.RowisCondition;
  // CanPlaceArea gets the area itself, so the new rectangle is set first and `old` kept for the
  // way back. With RowisCondition, Top 3 and 4 conditions, a new condition sets Bottom to 7,
  // whatever it was before.
  const taskmodel::TRect old = area.FxqRect;
  if (addRow)
    area.FxqRect.Bottom = old.Top + static_cast<int>(area.RowisCondition ? conditions : indicators);
  else
    area.FxqRect.Right = old.Left + static_cast<int>(area.RowisCondition ? indicators : conditions);
  if (CanPlaceArea(sheet, area))
    return true;
  area.FxqRect = old;
  return false;
}

void InsertGridRow(TGridRows &rows, std::size_t row, std::size_t columns) {
  rows.emplace_back(columns);
  if (row + 1 >= rows.size())
    return;
  // Copied from the bottom up so that no row is overwritten before it has moved. With three rows
  // and `row` 1, row 2 goes to 3 and row 1 to 2, then row 1 is blanked.
  for (std::size_t r = rows.size() - 1; r > row; --r)
    rows[r] = rows[r - 1];
  rows[row].assign(columns, std::string());
}

bool DeleteGridRow(TGridRows &rows, std::size_t row) {
  if (rows.size() <= 1 || row >= rows.size())
    return false;
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

void ClearGridRows(TGridRows &rows) {
  for (auto &row : rows)
    for (std::size_t c = 1; c < row.size(); ++c)
      row[c].clear();
}

std::string GridRowsText(const TGridRows &rows) {
  std::string text;
  for (const auto &row : rows) {
    for (std::size_t c = 1; c < row.size(); ++c)
      text += (c > 1 ? "\t" : "") + row[c];
    text += "\r\n";
  }
  return text;
}

void LoadGridRowsText(TGridRows &rows, std::string_view text) {
  std::size_t i = 0;
  while (!text.empty() && i < rows.size()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::vector<std::string> &row = rows[i++];
    if (rtl::Trim(line).empty()) {
      for (std::string &cell : row)
        cell.clear();
      continue;
    }
    std::size_t column = 1, from = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', from);
      // Fields past the last column are dropped, and columns the line does not reach keep their
      // old text: two fields loaded into a row of four cells set columns 1 and 2 and leave 3.
      if (column < row.size())
        row[column] = line.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
      if (tab == std::string::npos)
        break;
      from = tab + 1;
      ++column;
    }
  }
}

int DesignPeriodsPerYear(int periodType) {
  if (periodType == 8)
    return 0;
  if (periodType == 9)
    return 72;
  return analysis::PeriodsPerYear(periodType);
}

std::string PeriodFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                          std::string_view formula, int back) {
  // The minus sign is part of the suffix, so `back` is given as a positive count.
  return MapCellRefs(compiler, sheet, formula, [back](const std::string &cell) {
    return cell + "@-" + std::to_string(back);
  });
}

std::string PeriodTemplateFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                  std::string_view formula, TPeriodTemplate kind,
                                  int periodsPerYear, std::string &method) {
  const bool lastYear = kind == ptLastYearAmount || kind == ptLastYearPercent;
  const std::string f(formula);
  const std::string p = PeriodFormula(compiler, sheet, f, lastYear ? periodsPerYear : 1);
  const bool percent = kind == ptLastYearPercent || kind == ptPriorPercent;
  method = analysis::MethodNameOfIndex(percent ? taskmodel::cmPercent : taskmodel::cmSum);
  // Both formulas are bracketed so that operators inside them stay together: A1+B1 against the
  // prior period gives (A1+B1)-(A1@-1+B1@-1).
  return percent ? "((" + f + ")-(" + p + "))/(" + p + ")" : "(" + f + ")-(" + p + ")";
}

std::string ApplyTemplateText(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                              std::string_view model, std::string_view text, int periodsPerYear) {
  // "@@@" must go before "@@", which would otherwise match its first two characters and leave a
  // stray "@".
  std::string out = ReplaceAllText(model, "$$", text);
  out = ReplaceAllText(out, "@@@", PeriodFormula(compiler, sheet, text, periodsPerYear));
  return ReplaceAllText(out, "@@", PeriodFormula(compiler, sheet, text, 1));
}

std::string ShiftIndicatorColumn(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                 std::string_view formula, int direction) {
  return MapCellRefs(compiler, sheet, formula, [&](const std::string &name) {
    // A reference may name another sheet, so the cell is looked up on that sheet, with the part up
    // to "->" cut off. References that cannot move come back unchanged.
    taskmodel::TReport *target = SheetOfRef(compiler, sheet, name);
    const std::size_t arrow = name.find("->");
    const taskmodel::TCell *cell =
        target ? target->CellByRef(arrow == std::string::npos ? name : name.substr(arrow + 2))
               : nullptr;
    if (!cell || cell->IsHeadCell() || !IsDesignCell(cell))
      return name;
    const taskmodel::TCell *next = target->CellAt(cell->Row, cell->Col + direction);
    if (!IsDesignCell(next))
      return name;
    // The sheet name is written even when the reference had none.
    return target->Name + "->" + model::CellNameOf(next->Row + 1, next->Col + 1);
  });
}

} // namespace designer::formula
