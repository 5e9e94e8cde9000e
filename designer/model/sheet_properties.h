// The rules of the sheet properties dialog ("报表属性设置"): what it shows
// of a sheet and what its OK stores, step by step; the first refusal is
// returned as its message and what the steps before stored stays.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace designer::model {

class TRPForm;

inline constexpr const char *DuplicateSheetCodeText = "在同一任务内报表代号不能重名！";
inline constexpr const char *BadRecordLayoutText = "二维表定义非法!";
inline constexpr const char *CodeCellInKeysText =
    "变长表的代码表元不能在自定义关键字中，代码表元会被系统自动作为第一个关键字!";
inline constexpr const char *NoCodeCellText = "未指定代码表元!";
inline constexpr const char *BadCodeCellText = "非法代码表元名:";
inline constexpr int MaxKeyLength = 240;
inline constexpr const char *NoListSourceText = "未指定清单列表的所属报表";
inline constexpr const char *FromBasicSheetsText = "指标选自基本表";
inline constexpr const char *FromPlanarSheetText = "指标来自变长表";

struct TTotalMode {
  const char *name;
  const char *note;
};
inline constexpr std::array<TTotalMode, 5> TotalModes = {{
    {"所有数据行合计", "将下级数据全部累加，在一行中显示出来"},
    {"列出所有数据行", "罗列下级单位本表中的全部数据行"},
    {"列出直接下级合计行", "仅列出直接下级的合计行数据"},
    {"按顶级子代码汇总", "按代码中的顶级代码汇总"},
    {"按整个代码汇总", "根据不同的代码将下级数据累加"},
}};

// The dialog's fields. The enabled flags are the state the dialog opened
// in; the dialog changes them as the clerk does.
struct TSheetProperties {
  std::string Code, Alias, DetailName;
  bool PrintZero = false, NeedSum = false, NeedAdjust = false;
  bool NeedAdjustEnabled = false;
  bool CodeEnabled = false;
  bool TypeEnabled = false;
  int Type = 0; // 0 基本表, 1 变长表
  // The information sheet's page.
  bool InfoPage = false;
  bool UnitNameCellEnabled = false;
  std::string UnitNameCell;
  // The variable-length page.
  int TotalMode = -1; // -1: none chosen
  bool CodeCellEnabled = false;
  std::string CodeCell;
  bool KeysEnabled = false;
  std::string KeyCells;
  bool SubTotals = false;
  // Rows per page and the data row's height (variable-length and
  // list-query pages).
  int RowsPerPage = 0;
  int DataRowHeight = 30;
  // The list-query page: the variable-length sheets offered as the
  // source (code, "CODE (简称)"), whether one is the source and which.
  bool ListPage = false;
  std::vector<std::pair<std::string, std::string>> PlanarSources;
  bool FromPlanar = false;
  std::string Source;
  // The horizontal-list page.
  bool HoriPage = false;
  std::string GroupCell;
  int StartCol = 2;
  bool NeedTotal = true;
  std::string SortZbs;
  bool Descending = false;
};

// The group cell's check of a horizontal list (it compiles, so the caller
// gives it): false with the message.
using TGroupCellCheck = std::function<bool(const std::string &name, std::string &message)>;

// The code cell box and the key edit by total mode: modes 3 and 4 total by
// code, the others take no code cell.
bool TotalModeUsesCode(int mode);

TSheetProperties SheetPropertiesOf(TRPForm &sheet);
// The names of the sheet's data cells that take their value from a code
// group, in grid order: the code cells offered.
std::vector<std::string> CodeCellNames(TRPForm &sheet);
// Runs the OK's steps; "" when everything was stored.
std::string ApplySheetProperties(TRPForm &sheet, const TSheetProperties &edit,
                                 const TGroupCellCheck &groupCheck = {});
// The check of a key list: every name a string data cell of the sheet, the
// lengths together under MaxKeyLength; the message begins with the title.
std::string CheckKeyCells(TRPForm &sheet, const std::string &names, const std::string &title);

} // namespace designer::model
