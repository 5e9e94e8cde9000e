// The rows of the cell property sheets without a window: which properties
// a cell (or a selection of cells) shows, their value texts and lists, the
// rules that lock rows while a switch is off, the decimals check, and the
// saving of the edited values into the cells.
//
// Saving runs in two steps: PlanCellProperties converts every value to be
// applied and raises the conversion error before anything is touched;
// ApplyCellProperties then cannot fail. So a refused value leaves every
// cell as it was, where converting row by row used to store the rows
// before the bad one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/cells/sheet_cell.h"
#include "sheet/properties/prop_scheme_dialogs.h"

namespace taskmodel {
class TTask;
}

namespace sheet {

inline constexpr const char *CellPropertyCaption = "表元属性";
inline constexpr const char *CellPropertySaveQuestion = "表元某些属性已修改,要保存吗?";
inline constexpr const char *EnumItemsCaption = "枚举输入";
inline constexpr const char *YesNoList = "否,是";
inline constexpr int kMaxCellDecimals = 5;
// "小数位数只能在0和5之间!"
std::string DecimalsRangeText();

// One row of a sheet. Types are those of the property grid; a read-only
// row is filled as "ReadOnly".
struct TCellPropRow {
  std::string DisplayName;
  std::string Name;
  std::string Type;
  std::string Value;
  std::string List;
  bool ReadOnly = false;
};

// The copies the sheets edit through dialogs rather than as texts, taken
// from the first cell.
struct TCellPropObjects {
  taskmodel::TCellFont Font;
  std::vector<std::string> Note;
  std::vector<std::string> ItemList;
  TBorderDef Borders;
};
TCellPropObjects CellPropertyObjects(taskmodel::TMainCell &cell);

// The lines of a list as its row shows them, joined by ",".
std::string JoinCellPropLines(const std::vector<std::string> &lines);
// "宋体  12".
std::string CellFontText(const taskmodel::TCellFont &font);

// The single-cell sheet's rows, in order. The task (may be null) gives
// the code groups and the variable-length reports a link may name.
std::vector<TCellPropRow> CellPropertyRows(taskmodel::TMainCell &cell, taskmodel::TTask *task);
// The multi-cell sheet's rows from the first cell; a row whose property
// differs between the cells shows an empty value. Empty without cells.
std::vector<TCellPropRow> MultiCellPropertyRows(const std::vector<taskmodel::TMainCell *> &cells,
                                                taskmodel::TTask *task);

// Locks the rows that depend on a switch while it is off: the item list
// and keyboard rows on "IsMultiSel", the code rows on "iscodeinput", the
// error share on "NeedAdjust". Rows the sheet lacks are left to setReadOnly
// to ignore.
void ApplyCellPropertyLocks(const std::function<std::string(std::string_view)> &valueOf,
                            const std::function<void(std::string_view, bool)> &setReadOnly);
// Whether a change of that row re-runs the locks.
bool IsCellPropertySwitch(std::string_view name);

// The decimals check of an edited value: false for anything but an
// integer from 0 to kMaxCellDecimals, and the value is then corrected to
// "0" (negative or not an integer) or the upper limit.
bool CheckDecimalsText(std::string &value);

// A row to be saved: its name as listed, its value and its list.
struct TCellPropInput {
  std::string Name;
  std::string Value;
  std::string List;
};

// The values of the rows converted for saving; made only by
// PlanCellProperties.
struct TCellPropSetting {
  std::string Name;
  std::string Text;
  int Number = 0;
};
struct TCellPropPlan {
  std::vector<TCellPropSetting> Settings;
  TCellPropObjects Objects;
};

// Converts every row; raises rtl::EConvertError (or the decimals message)
// for a value that cannot be saved, before anything is applied. A list row
// whose value is none of its items is left out: the cell keeps its own.
TCellPropPlan PlanCellProperties(const std::vector<TCellPropInput> &rows,
                                 const TCellPropObjects &objects);
// Writes the plan into the cell: data definition, layout flags, font,
// borders and link; marks the report's definition changed and refreshes
// the data cell's display.
void ApplyCellProperties(const TCellPropPlan &plan, taskmodel::TMainCell &cell);

// The selected main cells (grid row by row, then head and tail cells) of
// every report of the task that is of the same side (data or analysis) as
// `current`, report by report.
std::vector<taskmodel::TMainCell *> SelectedCellsLike(taskmodel::TReport &current);

} // namespace sheet
