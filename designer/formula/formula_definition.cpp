/*
 * Reads, checks and stores the formulas of a selection, and supplies the texts and hints used
 * while one is edited. SelectionCells turns a rectangle into distinct blocks, and SelectionRef
 * names it as a cell, a column such as "C$" or a row such as "$5"; that form decides how
 * FormulaPickText writes a click and how StoreSelectionFormula adapts the text to each cell.
 * Storing compiles everything before the first write, so a refusal leaves the sheet unchanged. The
 * compiler's message switch is shared state, so functions that silence it save its value first.
 */
#include "designer/formula/formula_definition.h"

#include <algorithm>
#include <cstdio>

#include "calc/compiler/formula_rewrite.h"
#include "common/text/numeral_text.h"
#include "designer/formula/cell_pick_rules.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::formula {

namespace {

// A position inside a merged block leads to the block covering it. The result is null where there
// is no cell or nothing covers the position, so callers have to test it.
taskmodel::TMainCell *MainCellAt(const taskmodel::TReport &sheet, int row, int col) {
  taskmodel::TCell *position = sheet.CellAt(row, col);
  if (position == nullptr)
    return nullptr;
  return position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
}

taskmodel::TMainCell *MainCellByName(const taskmodel::TReport &sheet, std::string_view name) {
  taskmodel::TCell *position = sheet.CellByRef(rtl::Trim(name));
  if (position == nullptr)
    return nullptr;
  return position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
}

// Every block of the rectangle starts and ends on its edges in one
// direction: all blocks span exactly the rectangle's columns (rows).
bool OneLineOfBlocks(const std::vector<taskmodel::TMainCell *> &cells,
                     const taskmodel::TCellRange &selection, bool column) {
  // With columns C to D selected over two rows, two blocks that each span C:D pass the column
  // test, while a block in C alone fails it.
  for (const taskmodel::TMainCell *cell : cells) {
    const taskmodel::TCellRange r = cell->CellRange();
    if (column ? (r.Col != selection.Col || r.ColSpan != selection.ColSpan)
               : (r.Row != selection.Row || r.RowSpan != selection.RowSpan))
      return false;
  }
  return true;
}

bool IsOneBlock(const std::vector<taskmodel::TMainCell *> &cells) {
  return cells.size() == 1;
}

std::string Untagged(const std::string &text) {
  return calc::StripFormulaCellIds(text);
}

} // namespace

const char *FormulaKindUndoText(int kind) {
  switch (kind) {
  case fkDefaultValue:
    return "缺省值";
  case fkCalcCondition:
    return "计算条件";
  default:
    return "定义公式";
  }
}

std::vector<taskmodel::TMainCell *> SelectionCells(const taskmodel::TReport &sheet,
                                                   const taskmodel::TCellRange &selection) {
  std::vector<taskmodel::TMainCell *> cells;
  // A span of zero counts as one, so a bare position still selects its cell.
  const int rows = std::max(1, selection.RowSpan), cols = std::max(1, selection.ColSpan);
  for (int r = selection.Row; r < selection.Row + rows; ++r)
    for (int c = selection.Col; c < selection.Col + cols; ++c) {
      taskmodel::TMainCell *cell = MainCellAt(sheet, r, c);
      // A merged block is met once for each position it covers, so a 2 by 2 block turns up four
      // times and is entered once. The order is row by row from the top left, and
      // SelectionFormulaText relies on it when it takes the first and last names as the ends of
      // the block.
      if (cell != nullptr && std::find(cells.begin(), cells.end(), cell) == cells.end())
        cells.push_back(cell);
    }
  return cells;
}

std::string SelectionRef(const taskmodel::TReport &sheet, const taskmodel::TCellRange &selection) {
  const std::vector<taskmodel::TMainCell *> cells = SelectionCells(sheet, selection);
  if (cells.empty())
    return std::string();
  // This test comes first because a single block also fits the column test and would otherwise be
  // named as a column.
  if (IsOneBlock(cells))
    return cells.front()->GetName();
  if (OneLineOfBlocks(cells, selection, true))
    return common::ColumnNameOf(selection.Col) + "$";
  // Rows are counted from 0 inside and from 1 in names, so a selection with Row 4 gives "$5".
  if (OneLineOfBlocks(cells, selection, false))
    return "$" + std::to_string(selection.Row + 1);
  // Blocks that form neither one column nor one row have no common name; FormulaOpenRefusal turns
  // this empty result into its message about the shape.
  return std::string();
}

// In the pair, zzexp is the formula text and hzexp the compiled code, as the store functions below
// fill them. A cell that is no data cell gives an empty pair, and a kind other than the two named
// is read as the formula.
taskmodel::TExp CellExpression(taskmodel::TMainCell &cell, int kind) {
  taskmodel::TDataCell *data = cell.Kind == taskmodel::ckData ? cell.DataCell() : nullptr;
  if (data == nullptr)
    return {};
  switch (kind) {
  case fkDefaultValue:
    return {data->Extras().DefaultValueZz, data->Extras().DefaultValueHz};
  case fkCalcCondition:
    return {data->Extras().CalcConditionzzexp, data->Extras().CalcConditionHz};
  default:
    return {data->FormulaZz, data->FormulaHz};
  }
}

// Does not record undo, so the caller has to do that before calling. A cell that is no data cell
// is left as it is.
void SetCellExpression(taskmodel::TMainCell &cell, int kind, const taskmodel::TExp &exp) {
  taskmodel::TDataCell *data = cell.Kind == taskmodel::ckData ? cell.DataCell() : nullptr;
  if (data == nullptr)
    return;
  switch (kind) {
  case fkDefaultValue:
    data->EditExtras().DefaultValueZz = exp.zzexp;
    data->EditExtras().DefaultValueHz = exp.hzexp;
    break;
  case fkCalcCondition:
    data->EditExtras().CalcConditionzzexp = exp.zzexp;
    data->EditExtras().CalcConditionHz = exp.hzexp;
    break;
  default:
    data->FormulaZz = exp.zzexp;
    data->FormulaHz = exp.hzexp;
  }
}

std::string SelectionFormulaText(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                 const taskmodel::TCellRange &selection, int kind) {
  const std::vector<taskmodel::TMainCell *> cells = SelectionCells(sheet, selection);
  if (cells.empty())
    return std::string();
  if (IsOneBlock(cells))
    return Untagged(CellExpression(*cells.front(), kind).zzexp);
  // names and formulas run in parallel: entry i of both belongs to the same cell.
  std::vector<std::string> names, formulas;
  for (taskmodel::TMainCell *cell : cells) {
    names.push_back(cell->GetName());
    formulas.push_back(Untagged(CellExpression(*cell, kind).zzexp));
  }
  // A selection without formulas is answered here, before the compiler is needed.
  if (std::all_of(formulas.begin(), formulas.end(),
                  [](const std::string &f) { return rtl::Trim(f).empty(); }))
    return std::string();
  // The former value is kept and not assumed to be true, since the caller may have switched
  // messages off already.
  const bool messages = compiler.MessagesOn();
  compiler.MessagesOn() = false;
  std::string text = calc::BlockFormulaOf(compiler.Compiler(), compiler.Adapter(sheet), names,
                                          formulas, names.front(), names.back());
  compiler.MessagesOn() = messages;
  return text;
}

std::string FormulaOpenRefusal(const taskmodel::TReport &sheet,
                               const taskmodel::TCellRange &selection, int kind) {
  // A condition needs a formula in each selected cell, and one cell without it refuses the whole
  // selection. A cell that is no data cell reads as empty and so refuses too. An empty result
  // means that the editor may open.
  if (kind == fkCalcCondition)
    for (taskmodel::TMainCell *cell : SelectionCells(sheet, selection))
      if (rtl::Trim(CellExpression(*cell, fkFormula).zzexp).empty())
        return CalcConditionOnlyText;
  if (SelectionRef(sheet, selection).empty())
    return FormulaBlockShapeText;
  return std::string();
}

// Turns the common text of a block into the formula of one cell by replacing "$" with the cell's
// row number in a column of blocks, or its column letters in a row of blocks. For a cell in row 5
// of a column, "C$+D($-1)" becomes "C5+D4". For a cell in column D of a row, "$5+($+1)5" becomes
// "D5+E5".
std::string ExpandBlockFormula(std::string_view text, const taskmodel::TMainCell &cell,
                               bool columnOfBlocks) {
  const taskmodel::TCellRange r = cell.CellRange();
  const auto place = [&](int offset) {
    return columnOfBlocks ? std::to_string(r.Row + 1 + offset)
                          : common::ColumnNameOf(r.Col + offset);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Quoted text is copied whole, so a "$" inside it stays. A quote that is not closed runs to
    // the end of the text.
    if (c == '"' || c == '\'') {
      std::size_t end = text.find(c, i + 1);
      end = end == std::string_view::npos ? text.size() : end + 1;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (text.compare(i, 3, "($-") == 0 || text.compare(i, 3, "($+") == 0) {
      std::size_t e = i + 3;
      while (e < text.size() && text[e] >= '0' && text[e] <= '9')
        ++e;
      int n = 0;
      // An offset needs at least one digit, a closing parenthesis and a value that fits an int.
      // Otherwise the "(" is copied as it is and the "$" is replaced on the next round: in row 5,
      // "($-x)" gives "(5-x)".
      if (e > i + 3 && e < text.size() && text[e] == ')' &&
          rtl::TryDigitsToInt(text.substr(i + 3, e - i - 3), n)) {
        out += place(text[i + 2] == '-' ? -n : n);
        i = e + 1;
        continue;
      }
    }
    if (c == '$') {
      out += place(0);
      ++i;
      continue;
    }
    const std::size_t len = gbk::CharLen(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

bool StoreSelectionFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           const taskmodel::TCellRange &selection, int kind,
                           const std::string &text, bool registered) {
  std::vector<taskmodel::TMainCell *> cells;
  // Other cells in the selection are passed over, so only data cells are compiled for and written.
  for (taskmodel::TMainCell *cell : SelectionCells(sheet, selection))
    if (cell->Kind == taskmodel::ckData)
      cells.push_back(cell);
  const std::string trimmed = rtl::Trim(text);
  // A blank text clears the expression and needs no compile or type check.
  if (trimmed.empty()) {
    for (taskmodel::TMainCell *cell : cells) {
      taskmodel::RecordUndoState(*cell);
      SetCellExpression(*cell, kind, {});
    }
    return true;
  }
  const std::string ref = SelectionRef(sheet, selection);
  const bool block = cells.size() > 1;
  // A column name ends in "$", as in "C$", while a row name such as "$5" begins with it, so the
  // last character tells the direction.
  const bool columnOfBlocks = !ref.empty() && ref.back() == '$';
  std::vector<taskmodel::TExp> made;
  // The results are only collected in this loop. Were they written here, a failure at the third
  // cell would leave the first two changed.
  for (taskmodel::TMainCell *cell : cells) {
    const std::string own = block ? ExpandBlockFormula(trimmed, *cell, columnOfBlocks) : trimmed;
    const std::string title = sheet.Name + "->" + cell->GetName();
    const std::string code = compiler.CompileFormula(sheet, title, own);
    if (calc::IsFailedCompile(code))
      return false;
    // The first character of the code is compared with the type letter of the cell, and "*" fits
    // each type. Only the formula itself is held to this, not a default value or a condition.
    if (registered && kind == fkFormula && code[0] != cell->DataCell()->TypeLetter() &&
        code[0] != '*') {
      compiler.ShowError(RegisteredTypeText);
      return false;
    }
    made.push_back({own, code});
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The undo state must be taken before the change, or it would hold the new expression. made[i]
    // belongs to cells[i], as both loops run over the same list.
    taskmodel::RecordUndoState(*cells[i]);
    SetCellExpression(*cells[i], kind, made[i]);
  }
  return true;
}

// Works like StoreSelectionFormula for a single object: the text is compiled as it stands, with no
// "$" expansion. With structureLocked the type test applies to whichever kind is stored. An object
// that is no data cell gives false without a message.
bool StoreObjectFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        taskmodel::THeadMainCell &object, int kind, const std::string &text,
                        bool structureLocked) {
  taskmodel::TDataCell *data = object.Kind == taskmodel::ckData ? object.DataCell() : nullptr;
  if (data == nullptr)
    return false;
  if (rtl::Trim(text).empty()) {
    taskmodel::RecordUndoState(object);
    SetCellExpression(object, kind, {});
    return true;
  }
  const std::string code = compiler.CompileFormula(sheet, object.Name, text);
  if (calc::IsFailedCompile(code))
    return false;
  if (structureLocked && code[0] != data->TypeLetter() && code[0] != '*') {
    compiler.ShowError(DbStructureLockedText);
    return false;
  }
  taskmodel::RecordUndoState(object);
  SetCellExpression(object, kind, {text, code});
  return true;
}

std::string FormulaPickText(const taskmodel::TReport &target, const taskmodel::TReport &clicked,
                            const taskmodel::TCellRange &block, std::string_view selectionRef) {
  // A head item at the clicked place goes before the grid cell. It is named in full, whatever form
  // the selection has.
  if (const taskmodel::THeadMainCell *item = PickedHeadItem(clicked, block))
    return &clicked != &target ? clicked.Name + "->" + item->GetName() : item->GetName();
  taskmodel::TMainCell *cell = MainCellAt(clicked, block.Row, block.Col);
  if (cell == nullptr)
    return std::string();
  const taskmodel::TCellRange r = cell->CellRange();
  // A cell of another sheet gets the sheet name in front and is not shortened to a column or row.
  if (&clicked != &target)
    return clicked.Name + "->" + cell->GetName();
  // The click follows the form of the selection. Clicking D7 gives "D$" when the selection is
  // "C$", "$7" when it is "$5", and "D7" when it is a single cell.
  if (!selectionRef.empty() && selectionRef.back() == '$')
    return common::ColumnNameOf(r.Col) + "$";
  if (!selectionRef.empty() && selectionRef.front() == '$')
    return "$" + std::to_string(r.Row + 1);
  return cell->GetName();
}

// Splits "@-2C5" into 2 and "C5". The first two characters are dropped unread, so callers test for
// "@-" beforehand.
void SplitPeriodRef(std::string_view token, int &periods, std::string &cellName) {
  periods = 0;
  // substr throws when its start lies past the end, so the start is held to the length of a short
  // token.
  std::string_view rest = token.substr(std::min<std::size_t>(2, token.size()));
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
    ++digits;
  // A number too large for an int counts as 0 periods, but its digits are still removed from the
  // name.
  if (digits > 0 && !rtl::TryDigitsToInt(rest.substr(0, digits), periods))
    periods = 0;
  cellName = std::string(rest.substr(digits));
}

std::string CellTitle(const taskmodel::TReport &sheet, std::string_view name) {
  taskmodel::TMainCell *cell = MainCellByName(sheet, name);
  taskmodel::TDataCell *data =
      cell != nullptr && cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
  return data != nullptr ? data->DetailName : std::string();
}

std::string FormulaTokenHint(const taskmodel::TReport &sheet, const totals::TFunctionList &list,
                             std::string_view token, bool isFunction) {
  if (rtl::Trim(token).empty())
    return std::string();
  // The caller says whether the token is a function, and that is settled before the forms of cell
  // references are tried.
  if (isFunction)
    return list.Hint(rtl::Trim(token));
  if (token.compare(0, 2, "@-") == 0) {
    int periods = 0;
    std::string name;
    SplitPeriodRef(token, periods, name);
    const std::string title = CellTitle(sheet, name);
    // Without a period count there is nothing to note, and without a title the note would stand
    // alone, so the title is returned as it is.
    if (periods <= 0 || title.empty())
      return title;
    char note[64];
    // snprintf cuts the note at 63 characters, which keeps it inside the buffer.
    std::snprintf(note, sizeof note, PeriodHintFormat, periods);
    return note + title;
  }
  const std::size_t colon = gbk::Find(token, ':');
  // A colon in first place has no starting cell before it, so such a token is treated as a plain
  // name.
  if (colon != std::string_view::npos && colon > 0) {
    const std::vector<std::string> names = calc::ExpandCellRange(sheet, token);
    if (names.empty())
      return std::string();
    std::string hint = "表元组：";
    for (const std::string &name : names) {
      taskmodel::TMainCell *cell = MainCellByName(sheet, name);
      // One name that leads to no data cell cancels the whole hint, so no partial list is shown.
      if (cell == nullptr || cell->Kind != taskmodel::ckData)
        return std::string();
      hint += "\r\n" + name + ":" + CellTitle(sheet, name);
    }
    return hint;
  }
  return CellTitle(sheet, token);
}

std::vector<std::string> ReferencedCells(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                         std::string_view text) {
  std::vector<std::string> names;
  if (rtl::Trim(text).empty())
    return names;
  const bool messages = compiler.MessagesOn();
  compiler.MessagesOn() = false;
  std::optional<std::vector<std::string>> tokens;
  try {
    tokens = compiler.TokenizeFormula(sheet, sheet.Name, text, true);
  } catch (const rtl::Exception &) {
    // A text being typed need not tokenise: it marks nothing yet.
  }
  // This stands after the catch, so the switch is restored for a text that failed to tokenise as
  // well.
  compiler.MessagesOn() = messages;
  if (!tokens)
    return names;
  // Keeps only names that lead to a block on this sheet. They are stored in upper case, so "c5"
  // and "C5" give one entry, in order of first appearance.
  const auto add = [&](const std::string &name) {
    if (MainCellByName(sheet, name) == nullptr)
      return;
    const std::string upper = gbk::UpperCase(name);
    if (std::find(names.begin(), names.end(), upper) == names.end())
      names.push_back(upper);
  };
  for (const std::string &token : *tokens) {
    if (token.compare(0, 2, "@-") == 0) {
      int periods = 0;
      std::string name;
      SplitPeriodRef(token, periods, name);
      add(name);
      continue;
    }
    const std::size_t colon = gbk::Find(token, ':');
    // A token with "->" carries a sheet name, so it is not expanded as a range of this sheet; add
    // keeps it only if this sheet can resolve it.
    if (colon == std::string::npos || colon == 0 || gbk::Find(token, "->") != std::string::npos) {
      add(token);
      continue;
    }
    for (const std::string &name : calc::ExpandCellRange(sheet, token))
      add(name);
  }
  return names;
}

} // namespace designer::formula
