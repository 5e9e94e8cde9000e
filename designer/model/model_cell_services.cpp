/*
 * Edits cells for the designer: stores and fills formulas, pastes blocks, keeps the lines between
 * neighbouring blocks in step and applies fonts and alignment. One program-wide formula kind
 * decides which of a cell's three expressions the formula functions read and write, so it must be
 * set before they are called. A fill expands a pattern for each cell, compiles it through the
 * caller's hooks and stores it through SetCellFormula. A paste measures the target, compares its
 * block pattern with the source's and then copies pair by pair through CopyCellParts. The undo
 * record is taken before the cells are written.
 */
#include "designer/model/model_cell_services.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/model_shell_seams.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// One value shared by every sheet and cell; it starts as the formula kind and keeps its last
// setting until SetFormulaKind changes it.
std::uint8_t &KindSlot() {
  static std::uint8_t kind = fkFormula;
  return kind;
}

// A signed decimal offset; hexadecimal forms are no offset here.
bool IsDigitText(const std::string &text, int &value) {
  std::int64_t read = 0;
  // The limit of 100000 either way keeps the value well inside an int, so the cast loses nothing.
  if (!rtl::TryWholeInt64(rtl::Trim(text), read) || read < -100000 || read > 100000)
    return false;
  value = static_cast<int>(read);
  return true;
}

std::string NumberText(int number, bool asRowNumber) {
  return asRowNumber ? std::to_string(number) : ColumnLetters(number);
}

} // namespace

std::uint8_t FormulaKind() {
  return KindSlot();
}
void SetFormulaKind(std::uint8_t kind) {
  KindSlot() = kind;
}

std::string CurrentFormulaText(const TRPData &data) {
  switch (FormulaKind()) {
  case fkFormula:
    return data.Formula().zzexp;
  case fkDefaultValue:
    return data.DefaultValue().zzexp;
  case fkCondition:
    return data.CalcCondition().zzexp;
  default:
    return std::string();
  }
}

namespace {

void SetCurrentExp(TRPData &data, const std::string *text, const std::string *code) {
  // The whole expression is read, one half replaced and the whole written back, so that setting
  // the text keeps the code and setting the code keeps the text. A null pointer marks the half to
  // keep.
  TExp exp = FormulaKind() == fkFormula        ? data.Formula()
             : FormulaKind() == fkDefaultValue ? data.DefaultValue()
                                               : data.CalcCondition();
  if (text)
    exp.zzexp = *text;
  if (code)
    exp.hzexp = *code;
  switch (FormulaKind()) {
  case fkFormula:
    data.SetFormula(exp);
    break;
  case fkDefaultValue:
    data.SetDefaultValue(exp);
    break;
  case fkCondition:
    data.SetCalcCondition(exp);
    break;
  default:
    break;
  }
}

} // namespace

// TRPData holds only a reference to its cell, so the copy passed by value still writes to that
// cell.
void SetCurrentFormulaText(TRPData data, const std::string &text) {
  SetCurrentExp(data, &text, nullptr);
}
void SetCurrentFormulaCode(TRPData data, const std::string &code) {
  SetCurrentExp(data, nullptr, &code);
}

// --- Templates ------------------------------------------------------------------

std::string ExpandDollar(const std::string &pattern, int number, bool asRowNumber) {
  // With number 5 as a row, "A$+B($-1)" becomes "A5+B4": a bare $ takes the number, and a
  // bracketed offset is added to it and loses its brackets.
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char ch = pattern[i];
    if (ch == '"')
      quoted = !quoted;
    // Text between double quotes is copied as it stands, so a $ inside a string literal survives.
    // The quote characters themselves are copied here too.
    if (quoted || ch == '"') {
      out += ch;
      continue;
    }
    if (ch == '$') {
      out += NumberText(number, asRowNumber);
      continue;
    }
    // Only "($+" and "($-" open an offset; any other bracket is ordinary formula text and is
    // copied below.
    if (ch == '(' && i + 2 < pattern.size() && pattern[i + 1] == '$' &&
        (pattern[i + 2] == '+' || pattern[i + 2] == '-')) {
      const std::size_t close = pattern.find(')', i);
      int offset = 0;
      if (close != std::string::npos && IsDigitText(pattern.substr(i + 2, close - i - 2), offset)) {
        out += NumberText(number + offset, asRowNumber);
      } else {
        // No offset: the "(" alone, the rest after the ")".
        out += '(';
      }
      // The loop's own increment then steps past the ")". Without a closing bracket the expansion
      // ends here.
      i = close == std::string::npos ? pattern.size() : close;
      continue;
    }
    out += ch;
  }
  return out;
}

std::string SelectionRef(const TRPdatagrid &grid) {
  if (!grid.HasBlockSelection())
    return grid.CellNameAt(grid.CurRow(), grid.CurCol());
  // A column selection gives its letters followed by $, a row selection $ followed by its number.
  // These are the forms ExpandDollar completes when FillFormula walks down the column or along the
  // row.
  switch (grid.SelectionLineKind()) {
  case 1:
    return ColumnLetters(grid.Sel().Left) + "$";
  case 2:
    return "$" + std::to_string(grid.Sel().Top);
  default:
    return std::string();
  }
}

bool SetFormula(TRPCell &cell, const std::string &text, const std::string &code, bool retag,
                const TFormulaHooks &hooks) {
  const std::uint8_t kind = FormulaKind();
  // Empty code is the request to clear the current expression. The result is false although the
  // cell may have changed, because no formula was stored.
  if (code.empty()) {
    if (cell.Kind() == ckDataCell) {
      SetCurrentFormulaText(cell.Data(), std::string());
      SetCurrentFormulaCode(cell.Data(), std::string());
      // Only the formula itself makes a cell calculated, so clearing a default value or a
      // condition leaves the flag alone.
      if (kind == fkFormula)
        cell.Data().SetIsCalc(false);
    }
    return false;
  }
  if (kind != fkCondition) {
    // The first character of compiled code is the letter of the result type, with '*' fitting a
    // cell of any type. A condition skips this check, as its result does not go into the cell.
    const char result = code[0];
    if (cell.Owner().MayChangeStructure()) {
      if (cell.Kind() != ckDataCell)
        cell.SetKind(ckDataCell);
      // A formula gives the cell its result type, except that an integer result leaves a numeric
      // cell numeric. A default value turns the cell into a data cell but does not change its
      // letter.
      if (kind == fkFormula && result != '*' && !(result == 'I' && cell.Data().DataKind() == 'N'))
        cell.SetDataKind(result, true);
    } else if (cell.Kind() != ckDataCell || !(result == '*' || result == cell.Data().DataKind() ||
                                              (result == 'I' && cell.Data().DataKind() == 'N'))) {
      ShowErrorTopmost(FormulaTypeMismatchText);
      return false;
    }
  } else if (cell.Kind() != ckDataCell) {
    return false;
  }
  // Tagging changes only the stored text; the code is stored as it was compiled.
  const std::string stored = retag && hooks.Tag ? hooks.Tag(cell, text) : text;
  SetCurrentFormulaText(cell.Data(), stored);
  SetCurrentFormulaCode(cell.Data(), code);
  if (kind == fkFormula)
    cell.Data().SetIsCalc(true);
  return true;
}

bool SetCellFormula(TRPdatagrid &grid, int row, int col, const std::string &text,
                    const std::string &code, bool retag, const TFormulaHooks &hooks) {
  TRPCell *cell = grid.Cell(row, col);
  if (!cell)
    return false;
  // Recorded before SetFormula runs, since that may change the cell's kind and type as well as its
  // expression.
  RecordSheetUndo(grid.Sheet());
  return SetFormula(*cell, text, code, retag, hooks);
}

namespace {

bool Compiled(const std::string &code) {
  // Usable code starts with a character above the blank. The cast matters where char is signed:
  // bytes from 0x80 up would otherwise compare as negative.
  return !code.empty() && static_cast<unsigned char>(code[0]) > ' ';
}

} // namespace

bool FillFormula(TRPdatagrid &grid, const std::string &pattern, const TFormulaHooks &hooks) {
  const auto store = [&](int row, int col, const std::string &text) {
    // The position is dereferenced untested, so callers pass only positions inside the grid.
    TRPCell &cell = *grid.Cell(row, col);
    const std::string code = hooks.Compile ? hooks.Compile(cell, text) : std::string();
    return Compiled(code) && SetCellFormula(grid, row, col, text, code, true, hooks);
  };
  bool ok = true;
  if (!grid.HasBlockSelection()) {
    // An empty pattern on a single cell removes its expression and reports false, as no formula
    // was set.
    if (pattern.empty()) {
      SetCellFormula(grid, grid.CurRow(), grid.CurCol(), std::string(), std::string(), false,
                     hooks);
      ok = false;
    } else {
      ok = store(grid.CurRow(), grid.CurCol(), pattern);
    }
  } else {
    const TSel sel = grid.Sel();
    switch (grid.SelectionLineKind()) {
    case 1:
      // Each main cell of the column gets the pattern with its own row number: "B$" over rows 2 to
      // 4 stores B2, B3 and B4. The first cell that fails ends the fill, and cells stored before
      // it keep their new formula.
      for (int r = sel.Top; r <= sel.Bottom && ok; ++r)
        if (grid.IsMainCell(r, sel.Left))
          ok = store(r, sel.Left, ExpandDollar(pattern, r, true));
      break;
    case 2:
      // The same along a row, where $ stands for the column letters instead of a row number.
      for (int c = sel.Left; c <= sel.Right && ok; ++c)
        if (grid.IsMainCell(sel.Top, c))
          ok = store(sel.Top, c, ExpandDollar(pattern, c, false));
      break;
    default:
      break;
    }
  }
  // Set even when the fill failed, because earlier cells may already have been changed.
  grid.Sheet().SetModified(true);
  if (TRpProject *task = grid.Sheet().Project())
    task->Modified = true;
  return ok;
}

taskmodel::TRect ClearSelectionFormulas(TRPdatagrid &grid) {
  const TSel rect = grid.SelectionOrBlock();
  // One record covers the whole rectangle, so it is taken before the loop.
  RecordSheetUndo(grid.Sheet());
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c) {
      TRPCell &cell = *grid.Cell(r, c);
      // A merged block is handled once, through its main cell; cells of other kinds have no
      // expression to clear.
      if (!cell.IsMainCell() || cell.Kind() != ckDataCell)
        continue;
      SetCurrentFormulaText(cell.Data(), std::string());
      SetCurrentFormulaCode(cell.Data(), std::string());
      if (FormulaKind() == fkFormula)
        cell.Data().SetIsCalc(false);
    }
  // The pixel rectangle of the range worked on, which is the current block when nothing was
  // selected.
  return grid.AreaPixelRect(rect.Top, rect.Bottom, rect.Left, rect.Right);
}

void ExpressionCellRefs(TRPCell &cell, const std::vector<std::string> &tokens,
                        std::vector<std::string> &names) {
  const TRPdatagrid &grid = cell.Owner();
  const auto place = [&](const std::string &token, int &row, int &col) {
    // ParseGridAddress counts rows and columns from 0 and the grid from 1, hence the added ones. A
    // token counts as a reference only if the grid has that cell.
    return taskmodel::ParseGridAddress(rtl::UpperCase(token), row, col) &&
           grid.Cell(row + 1, col + 1);
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string &token = tokens[i];
    if (token == "@") {
      // Passes over the "@" and the three tokens after it: three here, the fourth step by the loop
      // itself.
      i += 3;
      continue;
    }
    if (token == ":") {
      int r1, c1, r2, c2;
      // A range without a valid address on both sides ends the search; the names gathered so far
      // stay in the list.
      if (i == 0 || i + 1 >= tokens.size() || !place(tokens[i - 1], r1, c1) ||
          !place(tokens[i + 1], r2, c2))
        return;
      // The corner before the colon was added when its own token was read, so the loop leaves it
      // out: B2:C3 adds C2, B3 and C3 to the B2 already there.
      for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
        for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c)
          if (r != std::min(r1, r2) || c != std::min(c1, c2))
            names.push_back(grid.Cell(r + 1, c + 1)->FullName());
      // Steps over the end corner, which the loop above has already added.
      ++i;
      continue;
    }
    int row, col;
    if (place(token, row, col))
      names.push_back(grid.Cell(row + 1, col + 1)->FullName());
  }
}

void ExpressionCellRefs(TRPCell &cell, const std::string &text, std::vector<std::string> &names,
                        const TFormulaHooks &hooks) {
  std::vector<std::string> tokens;
  // When there is no tokenizer or it reports failure, names is left as it was.
  if (hooks.Tokens && hooks.Tokens(cell, text, tokens))
    ExpressionCellRefs(cell, tokens, names);
}

std::string FormulaDisplayText(TRPCell &cell, const TFormulaHooks &hooks) {
  if (!cell.Data().Calculated() || !hooks.Describe)
    return std::string();
  // The stored formula may carry cell ids added by tagging; they are removed before the text is
  // described or shown.
  const std::string plain = calc::StripFormulaCellIds(cell.Data().Formula().zzexp);
  std::string readable;
  try {
    readable = hooks.Describe(cell, plain);
  } catch (const rtl::Exception &) {
    // A formula that cannot be described gives no display text instead of passing the exception on
    // to the caller.
    return std::string();
  }
  if (readable.empty())
    return std::string();
  const taskmodel::TDataCell *def = cell.Data().Def();
  const std::string name = def && !def->DetailName.empty() ? def->DetailName : cell.CellName();
  std::string text = name + "=" + readable;
  // Both forms are shown only when they differ. For cell C1 with detail name Sum, plain text A1+B1
  // and readable text Price+Tax, the result is "C1=A1+B1", a line break and "Sum=Price+Tax".
  if (readable != plain)
    text = cell.CellName() + "=" + plain + "\r\n" + text;
  return text;
}

// --- Pasting ------------------------------------------------------------------------

TExchangeArea TExchangeArea::Of(const TRPdatagrid &grid, const TSel &rect) {
  // Edges are copied by value but cells are kept as pointers, so the area is usable only while the
  // source grid's cells exist, and a paste reads their content as it is then.
  TExchangeArea area;
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    area.Edges.emplace_back();
    area.Cells.emplace_back();
    for (int c = rect.Left; c <= rect.Right; ++c) {
      const TRPCell *cell = grid.Cell(r, c);
      area.Edges.back().push_back(cell ? cell->Edges() : std::uint8_t{edSingle});
      area.Cells.back().push_back(cell);
    }
  }
  // The size is counted in blocks, by the main cells along the top row and down the left column,
  // so a merged block counts once however many positions it covers.
  for (int c = rect.Left; c <= rect.Right; ++c)
    area.BlockCols += grid.IsMainCell(rect.Top, c) ? 1 : 0;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    area.BlockRows += grid.IsMainCell(r, rect.Left) ? 1 : 0;
  return area;
}

bool PasteTargetRange(const TRPdatagrid &grid, const TExchangeArea &area, int row, int col,
                      int &right, int &bottom) {
  if (area.Empty()) {
    ShowErrorBox(PasteNoDataText, PasteCaption);
    return false;
  }
  int found = 0;
  // Looks for the main cell of the last block column needed and takes that block's last column as
  // the right limit. Two block columns pasted at column 3, over blocks 3 to 4 and 5 to 6, give
  // right = 6.
  for (int c = col; c <= grid.Cols() && found < area.BlockCols; ++c)
    if (grid.IsMainCell(row, c) && ++found == area.BlockCols) {
      int mr, mc, fr;
      grid.MergedBounds(row, c, mr, mc, fr, right);
    }
  bool enough = found == area.BlockCols;
  // Rows are measured down the starting column in the same way, and only once the columns suffice.
  // The two limits are meaningful only when the result is true.
  if (enough) {
    found = 0;
    for (int r = row; r <= grid.Rows() && found < area.BlockRows; ++r)
      if (grid.IsMainCell(r, col) && ++found == area.BlockRows) {
        int mr, mc, fc;
        grid.MergedBounds(r, col, mr, mc, bottom, fc);
      }
    enough = found == area.BlockRows;
  }
  if (!enough)
    ShowErrorBox(PasteTooSmallText, PasteTooSmallCaption);
  return enough;
}

namespace {

// Each block of a pattern by its place among the block rows and block
// columns, with the places where it ends.
using TBlockShape = std::map<std::tuple<int, int, int, int>, std::pair<int, int>>;

TBlockShape ShapeOf(const std::vector<std::vector<std::uint8_t>> &edges) {
  TBlockShape shape;
  const int rows = static_cast<int>(edges.size());
  // The width is taken from the first row, so all rows must be equally long.
  const int cols = rows ? static_cast<int>(edges[0].size()) : 0;
  const auto at = [&](int r, int c) {
    return edges[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  };
  std::set<int> tops, lefts;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if ((at(r, c) & (edLeft | edTop)) == (edLeft | edTop)) {
        tops.insert(r);
        lefts.insert(c);
      }
  // Gives the block row or column that a position falls in. With blocks starting at rows 0 and 3,
  // row 2 still belongs to index 0, so a block over rows 0 to 2 has the same key as one of a
  // single row.
  const auto index = [](const std::set<int> &set, int value) {
    return static_cast<int>(std::distance(set.begin(), set.upper_bound(value))) - 1;
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if ((at(r, c) & (edLeft | edTop)) == (edLeft | edTop)) {
        int fr = r, fc = c;
        // Follows the missing bottom and right edge flags to the block's last row and column,
        // stopping at the border of the pattern.
        while (fr + 1 < rows && !(at(fr, c) & edBottom))
          ++fr;
        while (fc + 1 < cols && !(at(r, fc) & edRight))
          ++fc;
        // The value is the main cell's zero-based place in the pattern, from which PasteBlock
        // finds the source and target cells.
        shape[{index(tops, r), index(lefts, c), index(tops, fr), index(lefts, fc)}] = {r, c};
      }
  return shape;
}

} // namespace

bool PasteBlock(TRPdatagrid &grid, const TExchangeArea &area, int left, int right, int top,
                int bottom) {
  if (area.Empty()) {
    ShowErrorBox(PasteEmptyAreaText, PasteCaption);
    return false;
  }
  std::vector<std::vector<std::uint8_t>> target;
  for (int r = top; r <= bottom; ++r) {
    target.emplace_back();
    for (int c = left; c <= right; ++c)
      target.back().push_back(grid.Cell(r, c) ? grid.Cell(r, c)->Edges() : 0);
  }
  const TBlockShape from = ShapeOf(area.Edges), to = ShapeOf(target);
  // The target must start and end on block borders and have the same blocks in the same
  // arrangement; the blocks' sizes in grid rows and columns may differ.
  bool alike = from.size() == to.size() && grid.IsBlockAligned(top, bottom, left, right);
  // Both maps are sorted by key, so walking them side by side compares, and later pairs, blocks at
  // the same place.
  for (auto it = from.begin(), jt = to.begin(); alike && it != from.end(); ++it, ++jt)
    alike = it->first == jt->first;
  if (!alike) {
    ShowErrorBox(PasteUnlikeText, PasteCaption);
    return false;
  }
  const bool mayChange = grid.MayChangeStructure();
  int skipped = 0;
  std::vector<std::pair<const TRPCell *, TRPCell *>> pairs;
  for (auto it = from.begin(), jt = to.begin(); it != from.end(); ++it, ++jt) {
    const TRPCell *source = area.Cells[static_cast<std::size_t>(it->second.first)]
                                      [static_cast<std::size_t>(it->second.second)];
    TRPCell *cell = grid.Cell(top + jt->second.first, left + jt->second.second);
    const bool kindChanges = source->Kind() != cell->Kind();
    // Cells of the parent task are left alone. With the structure locked, a paste may not turn a
    // data cell into another kind or the reverse, while a change between other kinds goes through.
    if (cell->IsParentTaskCell() ||
        (!mayChange && kindChanges &&
         (source->Kind() == ckDataCell || cell->Kind() == ckDataCell))) {
      ++skipped;
      continue;
    }
    pairs.emplace_back(source, cell);
  }
  if (skipped > 0) {
    std::string text = PasteSkippedText;
    // The message must contain "%d": without it find returns npos and replace throws.
    text.replace(text.find("%d"), 2, std::to_string(skipped));
    ShowErrorBox(text, PasteSkippedCaption);
  }
  // Borders are not in the mask, so the target keeps its own lines. The skipped blocks do not hold
  // back the others.
  PasteCellPairs(grid, pairs, cpData | cpLayout | cpText);
  return !pairs.empty();
}

void CopyCellParts(TRPCell &cell, const TRPCell &source, std::int32_t mask, bool copyEdges) {
  if (copyEdges)
    cell.SetEdges(source.Edges());
  const taskmodel::TMainCell *from = source.Main();
  taskmodel::TMainCell *to = cell.Main();
  // Reached after the edges were set, so those are copied even when both cells belong to one
  // block.
  if (!from || !to || from == to)
    return;
  const std::uint8_t kind = source.Kind();
  if (kind == ckDataCell) {
    // The kind comes first because a cell that is no data cell has no definition for Assign to
    // fill.
    if (cell.Kind() != ckDataCell)
      cell.SetKind(ckDataCell);
    if (mask & cpData)
      cell.Data().Assign(source.Data());
    to->Text.clear();
  } else if (kind == ckFixed) {
    // The cell becomes fixed either way; without cpText in the mask it keeps its own text.
    cell.MakeFixed((mask & cpText) ? from->Text : to->Text, false);
  } else {
    // The definition is reset while the cell is still a data cell, before SetKind gives it the new
    // kind.
    if (cell.Kind() == ckDataCell)
      cell.Data().Reset(false);
    cell.SetKind(kind);
    if (mask & cpText)
      to->Text = from->Text;
    if (mask & cpData)
      to->PictureName = from->PictureName;
  }
  if (mask & cpLayout)
    cell.Layout().Assign(const_cast<TRPCell &>(source).Layout());
  if (mask & cpBorders)
    to->Borders = from->Borders;
  // Slant lines and labels are copied whatever the mask holds.
  to->SlantLines = from->SlantLines;
  to->SlantLabels = from->SlantLabels;
  // The extension map (custom property values) travels with every copy.
  to->Props = from->Props;
}

void PasteCellPairs(TRPdatagrid &grid,
                    const std::vector<std::pair<const TRPCell *, TRPCell *>> &pairs,
                    std::int32_t mask) {
  if (pairs.empty())
    return;
  RecordSheetUndo(grid.Sheet());
  // On a paste that overlaps its own source, a block is written only after
  // the pair reading that block as its source is done: the blocks keep
  // their order on both sides, so these chains never close into a circle.
  // Sources on another grid are read in any order.
  std::map<const TRPCell *, std::size_t> readers;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (&pairs[i].first->Owner() == &grid)
      readers[pairs[i].first] = i;
  if (readers.empty()) {
    for (const auto &[source, cell] : pairs)
      CopyCellParts(*cell, *source, mask, false);
  } else {
    std::vector<bool> placed(pairs.size(), false);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      std::vector<std::size_t> chain;
      // Follows the writes: the pair that reads this pair's target joins the chain next. It ends
      // when nobody reads the target, when a pair copies onto itself, or at a pair an earlier
      // chain has already copied.
      for (std::size_t at = i; !placed[at];) {
        placed[at] = true;
        chain.push_back(at);
        const auto reader = readers.find(pairs[at].second);
        if (reader == readers.end() || reader->second == at)
          break;
        at = reader->second;
      }
      // Backwards, so each reader runs before its source is overwritten. For A1 to A2 and A2 to A3
      // the chain is first pair, second pair; A2 is copied to A3 first, then A1 to A2.
      for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        CopyCellParts(*pairs[*at].second, *pairs[*at].first, mask, false);
    }
  }
  grid.Sheet().SetModified(true);
}

bool PasteAt(TRPdatagrid &grid, const TExchangeArea &area, int col, int row) {
  int right = col, bottom = row;
  // The && fixes the order: PasteTargetRange fills right and bottom before PasteBlock is given
  // them. Row and column are passed here in the opposite order to this function's own parameters.
  return PasteTargetRange(grid, area, row, col, right, bottom) &&
         PasteBlock(grid, area, col, right, row, bottom);
}

// --- Shared edges ----------------------------------------------------------------------

namespace {

// The distinct blocks touching the block's right (side 2) or bottom
// (side 4) edge, as their main cells, in order; false when one sticks out.
bool NeighbourBlocks(const TRPCell &cell, int side, std::vector<TRPCell *> &blocks) {
  const TRPdatagrid &grid = cell.Owner();
  int mr, mc, fr, fc;
  grid.MergedBounds(cell.Row(), cell.Col(), mr, mc, fr, fc);
  const bool right = side == 2;
  const int from = right ? mr : mc, to = right ? fr : fc;
  for (int i = from; i <= to; ++i) {
    // Probes the positions just beyond the edge, so callers must first rule out an edge on the
    // grid's border.
    const int row = right ? i : fr + 1, col = right ? fc + 1 : i;
    int nr, nc, nfr, nfc;
    grid.MergedBounds(row, col, nr, nc, nfr, nfc);
    // A neighbour reaching past the block's own span shares only part of its side with it: beside
    // a block in rows 2 to 3, one in rows 3 to 4 fails.
    if (right ? (nr < mr || nfr > fr) : (nc < mc || nfc > fc))
      return false;
    TRPCell *main = grid.Cell(nr, nc);
    // A neighbour several rows or columns long is met at each of them but listed once.
    if (std::find(blocks.begin(), blocks.end(), main) == blocks.end())
      blocks.push_back(main);
  }
  return true;
}

bool AtGridEdge(const TRPCell &cell, int side) {
  int mr, mc, fr, fc;
  cell.Owner().MergedBounds(cell.Row(), cell.Col(), mr, mc, fr, fc);
  return side == 2 ? fc >= cell.Owner().Cols() : fr >= cell.Owner().Rows();
}

} // namespace

bool EdgeFitsNeighbours(const TRPCell &cell, int side) {
  if (cell.Row() < 0)
    return true;
  if (!cell.IsMainCell())
    return false;
  // Sides 1 and 3 pass without a look at the neighbours, and so does an edge on the grid's border,
  // which has none.
  if (side == 1 || side == 3 || AtGridEdge(cell, side))
    return true;
  std::vector<TRPCell *> blocks;
  return NeighbourBlocks(cell, side, blocks);
}

bool PushEdgeToNeighbours(TRPCell &cell, int side) {
  if ((side != 2 && side != 4) || !EdgeFitsNeighbours(cell, side))
    return false;
  // Nothing lies beyond the border, so there is no line to write and the push counts as done.
  if (AtGridEdge(cell, side))
    return true;
  std::vector<TRPCell *> blocks;
  NeighbourBlocks(cell, side, blocks);
  for (TRPCell *block : blocks) {
    // A shared line is stored in both blocks, so the neighbour's copy is overwritten too; its old
    // state is recorded first.
    block->RecordUndo();
    (side == 2 ? block->LeftLine() : block->TopLine()) =
        side == 2 ? cell.RightLine() : cell.BottomLine();
  }
  return true;
}

bool PullEdgeFromNeighbours(TRPCell &cell, int side) {
  // Without neighbours to read from, a main cell's bottom side still reports true and its right
  // side false.
  if ((side != 2 && side != 4) || !EdgeFitsNeighbours(cell, side) || AtGridEdge(cell, side))
    return side == 4 && cell.IsMainCell();
  std::vector<TRPCell *> blocks;
  NeighbourBlocks(cell, side, blocks);
  if (blocks.empty())
    return side == 4;
  // A reference, so the assignments below change the cell's line directly.
  taskmodel::TLineRecord &own = side == 2 ? cell.RightLine() : cell.BottomLine();
  const auto lineOf = [&](const TRPCell &block) {
    return side == 2 ? block.LeftLine() : block.TopLine();
  };
  own = lineOf(*blocks.front());
  for (const TRPCell *block : blocks)
    if (!(lineOf(*block) == own)) {
      // When the neighbours disagree, the line is set to none, width 0 and style 5, with the
      // colour of the first neighbour's line kept.
      own = taskmodel::TLineRecord{own.Color, 0, 5};
      return false;
    }
  return true;
}

// --- Definitions, fonts and alignment ------------------------------------------------------

std::string TypeTextOfLetter(const TRPData &data, char letter) {
  return TypeTextOf(letter, data.Size(), data.Dec());
}

std::string DataFieldName(const TRPData &data, const TRPCell &cell) {
  const taskmodel::TDataCell *def = data.Def();
  // Exts is tested first, so Extras() is called only on a definition that has them; an empty field
  // name falls back to the cell's name.
  const std::string field = def && def->Exts ? def->Extras().DBFieldName : std::string();
  return field.empty() ? cell.CellName() : field;
}

void ApplyFontPart(TRPCell &cell, const taskmodel::TCellFont &font, int part) {
  taskmodel::TCellFont &own = cell.Layout().Font();
  const std::uint8_t bits[] = {taskmodel::fsBold, taskmodel::fsItalic, taskmodel::fsUnderline};
  // Parts 2 to 4 switch bold, italic and underline on and 5 to 7 switch them off, through the same
  // table: part 6 clears bits[1], italic. The other style bits stay as they are.
  switch (part) {
  case 0:
    own.Name = font.Name;
    break;
  case 1:
    own.Size = font.Size;
    break;
  case 2:
  case 3:
  case 4:
    own.Style = static_cast<std::uint8_t>(own.Style | bits[part - 2]);
    break;
  case 5:
  case 6:
  case 7:
    own.Style = static_cast<std::uint8_t>(own.Style & ~bits[part - 5]);
    break;
  case 8:
    own = font;
    break;
  case 9:
    own.Color = font.Color;
    break;
  default:
    break;
  }
}

void SetDefaultAlignment(TRPCell &cell) {
  if (cell.IsFixed()) {
    cell.Layout().SetHorizontal(1);
    cell.SetWrap(true);
    return;
  }
  cell.SetWrap(false);
  switch (cell.Data().DataKind()) {
  case 'C':
  case 'E':
    cell.Layout().SetHorizontal(0);
    break;
  case 'I':
  case 'N':
    cell.Layout().SetHorizontal(2);
    break;
  default:
    cell.Layout().SetHorizontal(1);
    break;
  }
}

// --- Tests ---------------------------------------------------------------------------------

bool IsNumericDataCell(const TRPCell &cell) {
  const char letter = cell.Data().DataKind();
  return cell.Kind() == ckDataCell && (letter == 'I' || letter == 'N');
}

bool IsNumericValueCell(const TRPCell &cell) {
  // Only main cells count, so a merged numeric block is counted once.
  return cell.IsMainCell() && IsNumericDataCell(cell);
}

bool MayLinkPlanar(const TRPCell &cell) {
  const int kind = cell.Sheet().SheetKind();
  return kind != skInfoTable && (kind == skBasic || kind == skAnalysis) && cell.IsFixed();
}

bool IsPrintColorView(const TRPCell &cell) {
  const TRpProject *task = cell.Sheet().Project();
  return task && task->Options().PrintColorState;
}

bool BlockHasNumericCells(const TRPdatagrid &grid, const TSel &rect) {
  // The range is checked first because the loop dereferences the cells untested; an inverted or
  // outlying rectangle gives false.
  if (rect.Top < 1 || rect.Left < 1 || rect.Bottom > grid.Rows() || rect.Right > grid.Cols() ||
      rect.Bottom < rect.Top || rect.Right < rect.Left)
    return false;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if (IsNumericValueCell(*grid.Cell(r, c)))
        return true;
  return false;
}

bool AllSelectedCalculated(const TRPdatagrid &grid) {
  const TSel sel = grid.Sel();
  for (int r = sel.Top; r <= sel.Bottom; ++r)
    for (int c = sel.Left; c <= sel.Right; ++c)
      if (const TRPCell *cell = grid.Cell(r, c); !cell || !cell->Data().Calculated())
        return false;
  return true;
}

bool IsCodeBoundCharCell(const TRPdatagrid &grid, int row, int col) {
  const TRPCell *cell = grid.Cell(row, col);
  // IsDataCell is tested before Def() is dereferenced, since Def() is null on other cells.
  return cell && grid.IsDataCell(row, col) && cell->Data().DataKind() == 'C' &&
         cell->Data().Def()->CodeBound;
}

} // namespace designer::model
