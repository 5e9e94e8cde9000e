/*
 * Builds and resets the cells of generated sheets: it makes grid positions, sets borders, and
 * turns main cells into text or data cells with default formats. The functions share no state and
 * change only the cell, border, list or report given. MakeDataCell and MakeTextCell leave a cell
 * alone that already has the wanted kind, while InitFactoryCell keeps the kind and puts the
 * formats back to their defaults.
 */
#include "analysis/sheets/factory_cells.h"

#include <array>

#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

// Colour, pen width and pen style (0 solid, 5 none) of the ten presets.
struct TBorderPreset {
  std::uint8_t Width;
  std::uint8_t Style;
};
// The index is the preset number, so the order of the entries must be kept.
constexpr std::array<TBorderPreset, 10> kBorderPresets = {
    {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 0}, {3, 0}, {2, 1}, {2, 2}}};

// Layout bytes of generated cells: centred, right- and left-aligned.
constexpr std::uint8_t kLayoutCentre = 15;
constexpr std::uint8_t kLayoutRight = 14;
constexpr std::uint8_t kLayoutLeft = 13;

// Both 'E' and 'M' give a memo, and an unknown letter falls back to character.
std::uint8_t DataTypeOfLetter(char letter) {
  switch (letter) {
  case 'D':
    return taskmodel::dtDate;
  case 'E':
  case 'M':
    return taskmodel::dtMemo;
  case 'G':
    return taskmodel::dtGraphic;
  case 'I':
    return taskmodel::dtInteger;
  case 'L':
    return taskmodel::dtLogical;
  case 'N':
    return taskmodel::dtNumeric;
  default:
    return taskmodel::dtChar;
  }
}

// Sets length and decimals along with the type, so numbers get 12 with 2 decimals and types not
// listed get length 0.
void SetTypeDefaults(taskmodel::TDataCell &data, std::uint8_t type) {
  data.DataType = type;
  data.Dec = 0;
  switch (type) {
  case taskmodel::dtInteger:
  case taskmodel::dtLogical:
  case taskmodel::dtDate:
    data.Len = 8;
    break;
  case taskmodel::dtNumeric:
    data.Len = 12;
    data.Dec = 2;
    break;
  case taskmodel::dtChar:
    data.Len = 24;
    break;
  default:
    data.Len = 0;
  }
}

} // namespace

// The memory comes from the report's cell store. The caller owns the cell and still has to put it
// into the grid.
std::unique_ptr<taskmodel::TCell> NewGridPosition(taskmodel::TReport &report, int row, int col,
                                                  std::uint8_t flags) {
  std::unique_ptr<taskmodel::TCell> cell(new (report.CellStore()) taskmodel::TCell(&report));
  cell->Row = row;
  cell->Col = col;
  cell->Flags = flags;
  return cell;
}

void InsertHiddenMark(std::vector<std::string> &marks, int line) {
  if (static_cast<int>(marks.size()) > line + 1)
    marks.insert(marks.begin() + line + 1, std::string());
}

void SetBorderPreset(taskmodel::TLineRecord &border, int preset) {
  // A number outside 0 to 9 falls back to preset 0, so 6 gives width 2 and 12 gives width 1, both
  // solid.
  const TBorderPreset &entry =
      kBorderPresets[preset >= 0 && preset <= 9 ? static_cast<std::size_t>(preset) : 0];
  border.Color = 0;
  border.Width = entry.Width;
  border.Style = entry.Style;
}

void ResetPresetPairs(taskmodel::TMainCell &cell) {
  for (taskmodel::TLineRecord &border : cell.Borders)
    SetBorderPreset(border, bpNone);
}

void SetCellFrame(taskmodel::TMainCell &cell, bool top, bool left, bool right, bool bottom) {
  SetBorderPreset(cell.Borders[taskmodel::bdTop], top ? bpFrame : bpThin);
  SetBorderPreset(cell.Borders[taskmodel::bdLeft], left ? bpFrame : bpThin);
  SetBorderPreset(cell.Borders[taskmodel::bdRight], right ? bpFrame : bpThin);
  SetBorderPreset(cell.Borders[taskmodel::bdBottom], bottom ? bpFrame : bpThin);
}

// A cell owns its bottom or right border when no main cell follows further down its column or
// along its row. With RowCount 5 and row 2, rows 3 and 4 are looked at. The grid is read as it
// stands at the call, and the cell's former flags are replaced, not added to.
void SetOwnedBorderFlags(taskmodel::TReport &report, int row, int col, std::uint8_t flags) {
  flags |= pfGenerated;
  bool mainBelow = false;
  for (int r = row + 1; r < report.RowCount && !mainBelow; ++r)
    mainBelow = report.IsMainCellAt(r, col);
  bool mainRight = false;
  for (int c = col + 1; c < report.ColCount && !mainRight; ++c)
    mainRight = report.IsMainCellAt(row, c);
  if (!mainBelow)
    flags |= pfOwnBottom;
  if (!mainRight)
    flags |= pfOwnRight;
  if (taskmodel::TCell *cell = report.CellAt(row, col))
    cell->Flags = flags;
}

// The result is the letter's place in the list, so 'C' gives 3; an unknown letter gives 0, just
// like 'I'.
int TypeIndex(char letter) {
  static constexpr std::string_view letters = "INLCDMG";
  const std::size_t at = letters.find(letter);
  return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

void MakeDataCell(taskmodel::TCell &cell, char letter) {
  if (!cell.IsMaincell())
    return;
  taskmodel::TMainCell &main = *cell.MainCell();
  const std::uint8_t type = DataTypeOfLetter(letter);
  // A cell already of this type keeps its settings and its alignment.
  if (main.Kind == taskmodel::ckData && main.DataCell()->DataType == type)
    return;
  main.Kind = taskmodel::ckData;
  main.Text.clear();
  // Dropped before DataCell() is asked again, so nothing set for the former type is carried over.
  main.Data.reset();
  SetTypeDefaults(*main.DataCell(), type);
  main.Flags =
      (type == taskmodel::dtInteger || type == taskmodel::dtNumeric) ? kLayoutRight : kLayoutLeft;
}

void MakeTextCell(taskmodel::TCell &cell, const std::string &text) {
  if (!cell.IsMaincell())
    return;
  taskmodel::TMainCell &main = *cell.MainCell();
  // The given text is for a cell that changes its kind; a text cell keeps its own.
  if (main.Kind == taskmodel::ckText)
    return;
  main.SetLabelText(text);
  main.Flags = kLayoutCentre;
}

void InitFactoryCell(taskmodel::TCell &cell, const std::string &text, bool block) {
  // Positions in a block that are no main cell get all four edge flags on top of those they have.
  if (block && !cell.IsMaincell())
    cell.Flags |=
        taskmodel::cfBottomRow | taskmodel::cfTopRow | taskmodel::cfRightCol | taskmodel::cfLeftCol;
  taskmodel::TMainCell *main = cell.MainCell();
  if (!main)
    return;
  main->Font = taskmodel::TCellFont{12, 0, 0, taskmodel::DefaultCellFontName};
  main->Flags = kLayoutCentre;
  if (main->Kind == taskmodel::ckText) {
    main->Text = text;
    return;
  }
  if (main->Kind != taskmodel::ckData)
    return;
  taskmodel::TDataCell &data = *main->DataCell();
  data.Exts.reset();
  data.AutoSum = true;
  data.LogicFormat = 0;
  data.DateFormat = 0;
  data.Dec = data.DataType == taskmodel::dtNumeric ? 2 : 0;
  if (data.DataType == taskmodel::dtNumeric)
    data.Len = 12;
  if (data.IsNumeric()) {
    data.IsUnitAdjust = false;
    main->Flags = kLayoutRight;
  } else if (data.DataType == taskmodel::dtChar || data.DataType == taskmodel::dtMemo) {
    // Replaces the length from SetTypeDefaults, 24 for characters and 0 for memos, and unbinds any
    // code group. Dates and logical values reach neither branch and stay centred.
    data.Len = 20;
    data.CodeBound = false;
    data.CodeName.clear();
    data.CodeDisplayFormat = 0;
    main->Flags = kLayoutLeft;
  }
}

} // namespace analysis
