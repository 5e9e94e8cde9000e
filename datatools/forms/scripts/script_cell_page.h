// The cell page of the script editor without its window: the cell lists
// of one destination report and one of its source reports, what the
// destination list shows beside a mapped cell, picked cells and formulas
// mapped into the couple, and the pairs as an exported text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace datatools {

class TReportCouple;
class TScriptTaskCalc;
class TUpdateScript;

inline constexpr const char *CellCountsDifferText = "源表元和目的表元数目不匹配！";
inline constexpr const char *CellTypesDifferText = "两表元数据类型不符！";
inline constexpr const char *ParentCodeItemText = "UPID 上级代码";

// List orders: column by column, row by row, by use count.
inline constexpr int CellsByColumn = 0;
inline constexpr int CellsByRow = 1;
inline constexpr int CellsByUse = 2;

struct TScriptCell {
  std::string Field; // what a pair names
  std::string Text;  // field + " " + title
  char Type = 'C';
};

// The data cells of the report (label cells left out) by rows or by
// columns, then its head and tail data cells; the unit report's list
// begins with "UPID 上级代码" (a text). By use count: the list by rows,
// cells no pair of the script reads first, then by ascending count.
std::vector<TScriptCell> ScriptCellList(const taskmodel::TTask &task,
                                        const taskmodel::TReport &report, int order,
                                        const TUpdateScript *script = nullptr);

// What the destination list shows beside a mapped cell ("" when it is
// not mapped): "公式:" + the formula, "USERID 用户名称", or the source cell
// with its title; a pair from another source report than the page's is
// preceded by that report's name and "->".
std::string ShownPairText(const TUpdateScript &script, const TReportCouple &couple,
                          std::string_view destCell, std::string_view pageSource);

// A report as the editor's lists show it: mode 0 its full title, 1 its
// short name, 2 its name; an empty text gives the name.
std::string ScriptReportCaption(const taskmodel::TReport &report, int mode);

// A heading cut to its first 14 bytes (a double-byte character is never
// split) and followed by ".......".
std::string CellPageHeading(std::string_view text);

// ">": the picked source cells (in list order) into the destination list.
// With at most one destination cell picked, into consecutive cells from
// the picked one (from the first without any) up to the list's end; with
// several, as many sources as destinations ("源表元和目的表元数目不匹配！"),
// the i-th into the i-th. Types must suit ("两表元数据类型不符！"): the
// pairs before a fault stay.
void MapPickedCells(TReportCouple &couple, const std::string &sourceReport,
                    const std::vector<TScriptCell> &sources, const std::vector<TScriptCell> &dests,
                    const std::vector<int> &pickedDests);

// The formula ">": one picked destination cell takes the formula; several
// take it spread over their rows or columns (ExpandCellFormula). Each
// formula must compile on the source report ("公式不正确！") to a type the
// cell takes; the first fault raises and ends the mapping.
void MapCellFormula(TReportCouple &couple, TScriptTaskCalc &calc, taskmodel::TReport &source,
                    const std::string &formula, const std::vector<TScriptCell> &dests);

// "导出": per destination item, its text padded or cut to 30 characters,
// TAB, "<--", TAB and what is shown beside it, CR LF ended.
std::string CellPairsText(const std::vector<std::pair<std::string, std::string>> &rows);

} // namespace datatools
