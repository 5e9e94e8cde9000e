// The rules of the in-place cell editor, without its windows: what each
// display mode of a sheet edits in a cell, with which kind of editor, the
// text the editor starts with, which cells a mode refuses (with the
// message), and how the edited text is stored into the cell's definition
// (formulas tagged and compiled through the model's TFormulaHooks). Also
// the rules of the data type dialog ("数据类型选择"): which fields it
// enables, the keys it takes, its checks and the change it makes.
//
// Messages go through the designer's boxes (designer/common/design_boxes.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "designer/model/model_cell_services.h"
#include "designer/model/model_grid_paint.h"

namespace taskmodel {
class TFXQ;
}

namespace designer::surface {

// Display modes of a sheet's data cells: the sheet's own
// (TRPForm::DisplayMode, designer/model/model_grid_paint.h).
using model::DisplayModeCount;
using model::dmAreaCondition;
using model::dmAreaIndicator;
using model::dmAutoSum;
using model::dmCellId;
using model::dmCondition;
using model::dmDefaultValue;
using model::dmFieldName;
using model::dmFormula;
using model::dmName;
using model::dmNormal;
using model::dmNote;
using model::dmNullable;
using model::dmType;
using model::dmUnitAdjust;
// The view commands' captions, mode 1 first.
const std::vector<std::string> &DisplayModeCaptions();

// Editor styles: a text box, a text box with a "..." button, a list that
// also takes typed text, a list only; 4 while no editor shows.
enum : std::uint8_t {
  esTextBox = 0,
  esButtonBox = 1,
  esEditableList = 2,
  esPickList = 3,
  esNone = 4
};

inline constexpr const char *TypeLockedText = "任务已经注册，不能修改数据类型！";
inline constexpr const char *NotNumericSumText = "非整型,浮点型表元,不能设置是否自动汇总项！";
inline constexpr const char *NotCalculatedText = "该表元不是计算表元,不能设置计算条件！";
inline constexpr const char *NotInAreaConditionText = "该表元不是分析区表元,不能设置分析区条件！";
inline constexpr const char *NotInAreaIndicatorText = "该表元不是分析区表元, 不能设置分析区指标！";
inline constexpr const char *StructureBreakText = "任务已注册，不能做破坏数据结构的操作！";
inline constexpr const char *EditInfoCaption = "提示";

// The structure of the task's database may change: no main data table
// yet, or a sheet without a task.
bool StructureMayChange(const model::TRPForm &sheet);
// An analysis area of the sheet holding the cell; nullptr when none does.
const taskmodel::TFXQ *AreaOfCell(const model::TRPCell &cell);
// The area's condition for the cell's row (or column), and its indicator
// for the cell's column (or row); empty outside an area.
std::string AreaConditionOf(const model::TRPCell &cell);
std::string AreaIndicatorOf(const model::TRPCell &cell);

// The editor of the mode for the cell: a fixed cell is always a text box.
std::uint8_t EditorStyleOf(int mode, const model::TRPCell &cell);
// The text an editor starts with: a fixed cell's text, else the mode's
// text of the data cell (formulas without their cell-id tags).
std::string EditorStartText(int mode, const model::TRPCell &cell);
// The lists of modes 4 and 5: what the list shows and the stored values
// ("false", "true"); empty for other modes.
struct TModeChoices {
  std::vector<std::string> Texts;
  std::vector<std::string> Values;
};
TModeChoices ModeChoices(int mode);

// True when the mode lets the cell be edited; a refusal shows its message.
bool CanEditCell(int mode, const model::TRPCell &cell);

// The undo step a store of the mode is kept under (a cell step); nullptr
// for the analysis-area modes, whose store changes the area, not the cell.
const char *StoreUndoDescription(int mode);

// Stores the editor's text into the cell by the mode; true when the cell
// changed. The sheet is marked modified then.
bool StoreCellText(int mode, model::TRPCell &cell, const std::string &text,
                   const model::TFormulaHooks &hooks);

// The formula editor's caption of a button mode ("计算公式", …), empty for
// a mode without it, and the result type it expects of the formula.
std::string FormulaEditorCaption(int mode);
char FormulaResultType(int mode, const model::TRPCell &cell);
// The button of the mode does something for the cell (the mode's
// formula editor, the memo dialog or the data type dialog).
bool ButtonActs(int mode, const model::TRPCell &cell);

// --- The data type dialog ------------------------------------------------------

inline constexpr const char *DataKindCaption = "数据类型选择";
inline constexpr const char *DataKindNotIntegersText = "数据长度和小数位数必须为大于等于0整数！";
inline constexpr const char *DataKindOutOfRangeText = "数据长度不能小于0并且不能过大！";
inline constexpr const char *DataKindSizeNotIntegerText = "数据长度必须为整数！";

// The type list in its order: C 字符, I 整数, N 浮点数, L 逻辑类型, D 日期类型,
// E 备注类型, G 图象类型, X Ole文档.
struct TDataKindEntry {
  char Letter;
  const char *Text;
};
const std::vector<TDataKindEntry> &DataKindEntries();
int DataKindEntryIndex(char letter);

// What the two edits show for a type: enabled and their texts.
struct TDataKindFields {
  bool KindEnabled = false;
  bool SizeEnabled = false;
  bool DecEnabled = false;
  std::string SizeText;
  std::string DecText;
};
// Editable: the structure may change, or an analysis sheet.
bool DataKindEditable(const model::TRPCell &cell);
TDataKindFields DataKindFieldsFor(char letter, const model::TRPCell &cell);
// Backspace, digits, ".", "%" and "'".
bool DataKindKeyTaken(char key);
// The message that refuses OK, empty when the texts pass.
std::string CheckDataKind(char letter, const std::string &sizeText, const std::string &decText);
// Sets the type (with its defaults), then the size for C and N and the
// decimals for N. The texts passed CheckDataKind.
void ApplyDataKind(model::TRPCell &cell, char letter, const std::string &sizeText,
                   const std::string &decText);

} // namespace designer::surface
