// The float definition of a data cell on a floating statistics sheet, as
// the dialog "浮动属性设置" shows and checks it, and what the sheet derives
// from it: the floating rows (columns) and the area's conditions.
//
// A definition by unit code is read from either basis form, the design
// program's "LEFT(ID(),n)" as it writes it and the runtime's "LEFTID(n)" in
// any letter case; the dialog writes the first.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace taskmodel {
class TLinkObj;
class TFloatZb;
class TReport;
} // namespace taskmodel
namespace designer::model {
class TRPForm;
}
namespace designer::formula {
class TDesignCompiler;
}

namespace designer::surface {

inline constexpr const char *FloatSettingsCaption = "浮动属性设置";
inline constexpr const char *FloatSettingsUndo = "浮动设置";
inline constexpr const char *DirectSubordinatesText = "作用于直接下级";
inline constexpr const char *AllSubordinatesText = "作用于所有下级";
inline constexpr const char *CodeLengthInvalidText = "代码长度不合法!";
inline constexpr const char *AscendingText = "升序";
inline constexpr const char *DescendingText = "降序";
inline constexpr const char *IdConditionText = "(id()=Sval())|(upid()=Sval())";
inline constexpr int DefaultCodeLength = 6;
inline constexpr int MaxCodeLength = 18;

// 单位代码 for "USERID()" and "ID()", 单位名称 for "USERNAME()" and
// "NAME()", 注册单位代码, 上级代码; any other text as it is.
std::string FloatDisplayWord(std::string_view stored);
// The word's stored expression ("USERID()", "USERNAME()", …); any other
// text as it is.
std::string FloatStoredExpression(std::string_view word);
// The code length of a by-unit-code basis in either form; false for any
// other basis. A form without a number gives DefaultCodeLength.
bool FloatCodeLength(std::string_view basis, int &length);

struct TFloatSettings {
  bool ByUnitCode = false;
  int CodeLength = DefaultCodeLength;
  // The basis and display text in their display forms.
  std::string Basis;
  std::string Display;
  std::string Condition;
  bool Sort = false;
  int SortKey = -1; // the sort column (row) number, -1 for none
  bool Descending = false;
  bool AllSubordinates = false;
};

// The settings a cell's float object shows; custom 单位代码/单位名称 for
// none.
TFloatSettings ReadFloatSettings(const taskmodel::TLinkObj *link);
// The entries of the sort list: "第C列" for each column of the sheet's
// floating area when it repeats rows, "第3行" for each row when it repeats
// columns, each with its number. Empty without an area.
std::vector<std::pair<std::string, int>> FloatSortEntries(const taskmodel::TReport &sheet);
// The checks of "确定" against the sheet (the compiler shows what is
// wrong); false on the first failure.
bool CheckFloatSettings(const TFloatSettings &settings, formula::TDesignCompiler &compiler,
                        taskmodel::TReport &sheet);
// A new float object of the range's class filled from the settings.
std::unique_ptr<taskmodel::TFloatZb> MakeFloatZb(const TFloatSettings &settings);

inline constexpr const char *NoAreaForFloatText = "请先定义分析区!";
inline constexpr const char *FloatInsideAreaText = "浮动表元不能在分析区内!";

// Whether the cell at (row, col) may carry a float definition: the first
// analysis area decides (outside it, in a row (column) that crosses it and
// holds no other floating cell). The refusal is shown when asked.
bool CanPlaceFloatingCell(model::TRPForm &sheet, int row, int col, bool messages);

// The area's condition for a floating indicator's basis.
std::string CompleteFloatCondition(std::string_view condition, std::string_view basis);
// After the definition at (row, col) was accepted: the row (column) joins
// the floating rows (columns) and the area's condition at its offset is
// completed. Nothing without an area.
void ApplyFloatDefinition(model::TRPForm &sheet, int row, int col);
// The floating rows (columns) of a floating statistics sheet built again
// from its floating cells, as after an undo step; nothing on other sheets.
void RebuildFloatLines(model::TRPForm &sheet);

} // namespace designer::surface
