/*
 * Turns a selected block of sheet cells into a grid of editable indicator texts and writes the
 * result back as TZb objects linked to the cells. The TBlockZbGrid constructor copies the texts
 * out of the cells, and Picked and Paste change only those copies, so the sheet stays as it was
 * until ApplyBlockIndicators runs. That function takes the grid's value entries, passes their
 * non-empty texts through CheckListIndicators, and then lets TypeCellByExpression fit each cell to
 * its text. CheckBlock is a separate static test that the constructor does not repeat, so callers
 * run it first. The grid keeps a reference to the sheet and raw cell pointers, so both must
 * outlive it.
 */
#include "designer/formula/block_indicators.h"

#include <memory>

#include "analysis/areas/indicator_rules.h"
#include "calc/compiler/formula_compiler.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/indicator_refs.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::formula {

namespace {

// The extra header line of the grid.
constexpr int kExtraLine = 5;

bool HasTypeLetter(std::string_view set, char letter) {
  return set.find(letter) != std::string_view::npos;
}

bool BlankZbText(std::string_view text) {
  return rtl::Trim(text).empty();
}

// Splits at LF and drops one CR before it. A line end at the very end adds no line, but an empty
// line in between is kept: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> PastedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos)
      end = text.size();
    std::string line(text.substr(from, end - from));
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

} // namespace

bool AcceptZbEdit(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view expression,
                  std::string_view methodName, taskmodel::TZb &zb, std::string &refusal) {
  refusal.clear();
  if (BlankZbText(expression)) {
    refusal = ZbEmptyText;
    return false;
  }
  // Callers must go by the return value: refusal is also empty when the compile fails.
  if (calc::IsFailedCompile(compiler.CompileFormula(sheet, ZbFormulaTitle, expression)))
    return false;
  zb.Name = rtl::Trim(expression);
  zb.Method = static_cast<std::uint8_t>(model::ZbMethodIndex(methodName));
  return true;
}

std::string CheckListIndicators(TDesignCompiler &compiler, taskmodel::TReport &source,
                                const std::vector<std::string> &expressions) {
  std::vector<analysis::TIndicatorRecord> records;
  for (const std::string &expression : expressions)
    records.push_back({expression, std::string()});
  return analysis::CheckIndicatorRefs(
      compiler.Sheets().SheetByName(compiler.Sheets().UnitSheetName()), source, records,
      [&compiler](taskmodel::TReport &report, const std::string &formula,
                  const std::string &title) {
        // The check hands over formula then title, while the compiler takes title then formula,
        // hence the swap. The quiet compile leaves the reporting to the message this function
        // returns.
        return compiler.CompileFormulaQuiet(report, title, formula);
      });
}

void TypeCellByExpression(TDesignCompiler &compiler, taskmodel::TReport &source,
                          model::TRPCell &cell, std::string_view expression) {
  const std::string text = rtl::Trim(expression);
  // A blank letter means that no type was found this way. It stays blank when a named cell lends
  // its definition, so that SetDataKind below does not run over the adopted settings.
  char letter = ' ';
  if (IsCalcItemRef(text)) {
    // The reference's first and last characters are cut off before the lookup.
    letter = CalcItemTypeLetter(compiler.Sheets().Header(),
                                std::string_view(text).substr(1, text.size() - 2));
  } else if (const taskmodel::TDataCell *named = source.DataCellByRef(text)) {
    // A grid cell or header object by its name: its whole definition, so
    // that widths, decimals and code settings follow too.
    model::TRPData data = cell.Data();
    if (data.AssignDefinition(*named)) {
      data.SetIsCalc(false);
      data.SetFormula({});
      data.SetDefaultValue({});
    }
  } else {
    // The compiled code starts with the type letter of the result, so its first character is all
    // that is needed here.
    const std::string code = compiler.CompileFormulaQuiet(source, ZbFormulaTitle, text);
    if (!calc::IsFailedCompile(code))
      letter = code[0];
  }
  if (letter != ' ' && letter != '\0')
    cell.SetDataKind(letter, true);
  cell.ApplyScheme();
}

// Words come in the order of the table, whatever the order of the set, and letters such as D or O
// add none. "CDHINOZ" gives the four words, then "以及计算指标" for Z, and the closing restriction
// because P is absent.
std::string BlockZbTypeHint(std::string_view allowed) {
  std::string words;
  static constexpr std::pair<char, const char *> kWords[] = {
      {'C', "字符型"}, {'I', "整型"}, {'N', "浮点型"}, {'H', "变长表合计行"}};
  for (const auto &[letter, word] : kWords)
    if (HasTypeLetter(allowed, letter))
      words += std::string(word) + " ";
  if (!words.empty())
    words.pop_back();
  if (HasTypeLetter(allowed, 'Z'))
    words += words.empty() ? "计算指标" : "以及计算指标";
  if (words.empty())
    return std::string();
  std::string hint = HasTypeLetter(allowed, 'A') ? "指标必须为报表的" : "指标必须为数据表页的";
  hint += words;
  if (!HasTypeLetter(allowed, 'P'))
    hint += "且不能为变长表数据表元";
  return hint + "!";
}

std::string CheckPickedZbName(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                              std::string_view name, std::string_view allowed) {
  if (!HasTypeLetter(allowed, 'O') && name.find("->") != std::string_view::npos)
    return PickForeignCellText;
  if (IsValidIndicatorRef(compiler, sheet, name, allowed, {taskmodel::rkFixed, 4}))
    return std::string();
  return "\"" + std::string(name) + "\"" + analysis::IllegalRefText + BlockZbTypeHint(allowed);
}

// Fixed main cells pass in the top row or left column only. A covered part of a merged cell passes
// when its main cell is fixed, since it then belongs to a header; positions without a cell are
// skipped.
std::string TBlockZbGrid::CheckBlock(const model::TRPdatagrid &grid, const model::TSel &block) {
  for (int row = block.Top; row <= block.Bottom; ++row)
    for (int col = block.Left; col <= block.Right; ++col) {
      const model::TRPCell *cell = grid.Cell(row, col);
      if (!cell)
        continue;
      if (cell->IsMainCell()) {
        if (row != block.Top && col != block.Left && cell->IsFixed())
          return BlockFixedCellText;
      } else if (const model::TRPCell *main = cell->MainCell(); main && !main->IsFixed()) {
        return BlockMergedCellText;
      }
    }
  return std::string();
}

TBlockZbGrid::TBlockZbGrid(model::TRPForm &sheet, const model::TSel &block)
    : sheet_(sheet), block_(block) {
  const model::TRPdatagrid &grid = sheet.Grid();
  auto fixedMain = [&grid](int row, int col) {
    const model::TRPCell *cell = grid.Cell(row, col);
    return cell && cell->IsMainCell() && cell->IsFixed();
  };
  // The rightmost fixed main cell of the top row; 0 means none. headerRow below is likewise the
  // lowest one of the left column.
  int headerCol = 0;
  for (int col = block.Right; col >= block.Left && headerCol == 0; --col)
    if (fixedMain(block.Top, col))
      headerCol = col;
  int headerRow = 0;
  for (int row = block.Bottom; row >= block.Top && headerRow == 0; --row)
    if (fixedMain(row, block.Left))
      headerRow = row;
  // The top row serves as header when it has a fixed cell right of the corner, or when the corner
  // is the only fixed cell of both lines. A 3 by 4 block without fixed cells gets both extra
  // lines, so 4 rows and 5 columns; with only its corner fixed it gets just the extra column, so 3
  // rows and 5 columns.
  extraRow_ = !(headerCol > block.Left) && !(headerCol == block.Left && headerRow == block.Top);
  extraCol_ = !(headerRow > block.Top);
  rows_ = block.Bottom - block.Top + 1 + (extraRow_ ? 1 : 0);
  cols_ = block.Right - block.Left + 1 + (extraCol_ ? 1 : 0);
  entries_.resize(static_cast<std::size_t>(rows_ * cols_));
  for (int r = extraRow_ ? 1 : 0; r < rows_; ++r)
    for (int c = extraCol_ ? 1 : 0; c < cols_; ++c) {
      model::TRPCell *cell =
          grid.Cell(block.Top + r - (extraRow_ ? 1 : 0), block.Left + c - (extraCol_ ? 1 : 0));
      // Covered parts of merged cells keep an entry with a null Cell, which Selectable refuses.
      // The entries of the extra lines stay that way too.
      if (!cell || !cell->IsMainCell())
        continue;
      TBlockZbEntry &entry = At(r, c);
      entry.Cell = cell;
      entry.Fixed = cell->IsFixed();
      if (entry.Fixed) {
        entry.Text = cell->Text();
      } else if (cell->IsValueCell()) {
        // An absent linked object, or one that is not a TZb, makes the cast null and leaves the
        // text empty.
        const taskmodel::TDataCell *data = cell->Data().Def();
        if (const auto *zb = dynamic_cast<const taskmodel::TZb *>(data->LinkedObject.get()))
          entry.Text = zb->Name;
      }
    }
  // Row and Col start at 0, which is not selectable, so the search runs until the first selectable
  // entry, row by row. If there is none, HasCurrent stays false and Picked and Paste do nothing.
  for (int r = 1; r < rows_ && !HasCurrent(); ++r)
    for (int c = 1; c < cols_ && !HasCurrent(); ++c) {
      Row = r;
      Col = c;
    }
}

bool TBlockZbGrid::Selectable(int row, int col) const {
  if (row < 1 || col < 1 || row >= rows_ || col >= cols_)
    return false;
  const TBlockZbEntry &entry = At(row, col);
  return entry.Cell && !entry.Fixed;
}

int TBlockZbGrid::ColWidth(int col) const {
  if (extraCol_ && col == 0)
    return kExtraLine;
  return sheet_.Grid().ColWidth(block_.Left + col - (extraCol_ ? 1 : 0));
}

int TBlockZbGrid::RowHeight(int row) const {
  if (extraRow_ && row == 0)
    return kExtraLine;
  return sheet_.Grid().RowHeight(block_.Top + row - (extraRow_ ? 1 : 0));
}

void TBlockZbGrid::Picked(const std::string &name) {
  if (name.empty() || !HasCurrent())
    return;
  At(Row, Col).Text = name;
  // Column 0 is the header, so fewer than two remaining columns means a single column of entries.
  // With 3 rows and 4 columns, picks from (1,1) go to (1,2), (1,3), (2,1) and on to (2,3).
  if (cols_ - 1 < 2) {
    if (Row + 1 < rows_)
      ++Row;
  } else if (Col + 1 < cols_) {
    ++Col;
  } else if (Row + 1 < rows_) {
    ++Row;
    Col = 1;
  }
}

int TBlockZbGrid::Paste(std::string_view text) {
  if (!HasCurrent() || BlankZbText(text))
    return 0;
  // The direction is settled once, from the starting entry, and a paste along a row does not wrap.
  // With 4 columns, five lines pasted at (1,1) fill three entries, while at (1,3) they run down
  // the column. Empty lines within the text clear their entry and count as filled; Row and Col do
  // not move.
  const bool along = Selectable(Row, Col + 1);
  int row = Row;
  int col = Col;
  int filled = 0;
  for (const std::string &line : PastedLines(text)) {
    if (!Selectable(row, col))
      break;
    At(row, col).Text = line;
    ++filled;
    (along ? col : row) += 1;
  }
  return filled;
}

// The pointers stay valid while the grid lives, because entries_ is sized only in the constructor.
// The value cell test matters to ApplyBlockIndicators, which dereferences each cell's Def()
// without a null check.
std::vector<TBlockZbEntry *> TBlockZbGrid::ValueEntries() {
  std::vector<TBlockZbEntry *> values;
  for (int r = 1; r < rows_; ++r)
    for (int c = 1; c < cols_; ++c)
      if (TBlockZbEntry &entry = At(r, c); entry.Cell && !entry.Fixed && entry.Cell->IsValueCell())
        values.push_back(&entry);
  return values;
}

std::string ApplyBlockIndicators(TDesignCompiler &compiler, taskmodel::TReport &source,
                                 TBlockZbGrid &grid, const TBlockZbItems &items) {
  const std::vector<TBlockZbEntry *> entries = grid.ValueEntries();
  std::vector<std::string> expressions;
  for (const TBlockZbEntry *entry : entries)
    if (!entry->Text.empty())
      expressions.push_back(entry->Text);
  // All texts are checked before the first cell is touched, so a refusal leaves no half-written
  // block.
  if (std::string message = CheckListIndicators(compiler, source, expressions); !message.empty())
    return message;
  for (TBlockZbEntry *entry : entries) {
    model::TRPCell &cell = *entry->Cell;
    // Recorded before any change to the cell, so that undo has the earlier state to return to.
    cell.RecordUndo();
    taskmodel::TDataCell &data = *cell.Data().Def();
    if (entry->Text.empty()) {
      data.LinkedObject.reset();
      continue;
    }
    // An existing TZb is reused, so its method survives when items has no entry for the cell; any
    // other linked object is replaced.
    auto *zb = dynamic_cast<taskmodel::TZb *>(data.LinkedObject.get());
    if (!zb) {
      data.LinkedObject = std::make_unique<taskmodel::TZb>();
      zb = static_cast<taskmodel::TZb *>(data.LinkedObject.get());
    }
    zb->Name = entry->Text;
    if (const auto item = items.find(&cell); item != items.end())
      zb->Method = item->second->Method;
    TypeCellByExpression(compiler, source, cell, entry->Text);
  }
  return std::string();
}

} // namespace designer::formula
