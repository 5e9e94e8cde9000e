// The design program's side of list queries, horizontal lists and the
// objects a data cell links to an analysis. The classes and their stream
// and text forms are the runtime's (taskmodel/analysis, the linked objects
// of taskmodel/cells); the designer adds the names it shows, the
// indicators gathered from the grid, the sort-indicator check, copying of
// linked objects and the settings it takes only once they parse. The
// checks that compile are designer/formula's (analysis_checks.h).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace taskmodel {
class TDataCell;
class TFloatZb;
class TGroupDefCell;
class TLinkObj;
class TMainCell;
class TReport;
class TZb;
} // namespace taskmodel

namespace designer::model {

class TRpProject;
class TRPForm;

// The statistics of a list column (taskmodel::TZb::Method).
inline constexpr std::array<const char *, 9> ZbMethodNames = {
    "求和", "平均值", "计数", "最大值", "最小值", "平均差", "方差", "标准差", "百分比"};
// The index of a name of the table; 0 for any other text.
int ZbMethodIndex(std::string_view name);
// The method the dialogs show: one the table does not know shows as 0
// ("求和"), while the indicator keeps the stored value for the runtime
// until the user chooses another.
int ShownZbMethod(const taskmodel::TZb &zb);

inline constexpr const char *SortRefIllegalText = "非法排序指标:";
inline constexpr const char *StartColumnIllegalText = "浮动起始列定义非法!";

// The sheet's grid main cells that are data cells, row by row and column
// by column.
std::vector<taskmodel::TMainCell *> MainDataCells(const taskmodel::TReport &sheet);

// The cell's detail name; else the text of the nearest text cell above it.
std::string CellCaptionOf(const taskmodel::TDataCell &cell);
// The sheet a list's indicator expressions are read against: a list
// query's source sheet, else (and for a horizontal list) the task's
// information sheet; nullptr for other sheets or without a task.
taskmodel::TReport *ListSourceReport(const TRPForm &sheet);
// The indicators of the sheet's data cells, row by row: each (expression,
// indicator), the indicator's caption refreshed from its cell.
std::vector<std::pair<std::string, taskmodel::TZb *>> RefreshIndicators(taskmodel::TReport &sheet);
// The title when not blank; else "清单列表<n>" with the smallest n that no
// sheet of the task shows as its caption.
std::string DefaultListName(const TRpProject &project, const std::string &title);

// The sort text's expressions (";"-separated) as the names of the cells
// they are linked to, row by row; expressions of no cell are dropped.
std::string SortZbNamesToCells(const taskmodel::TReport &sheet, std::string_view sortText);
// The first name that may not sort sets the message; false then.
bool CheckSortIndicators(const taskmodel::TReport &sheet, std::string_view sortText,
                         std::string &message);
// A column of the sheet's grid (1-based).
bool CheckStartColumn(const taskmodel::TReport &sheet, int column, std::string &message);

// "LEFTID(n)" at the start of a floating basis: n characters of the key
// (6 when n is blank or no number).
struct TLeftId {
  bool LeftId = false;
  int Length = 0;
};
TLeftId ParseLeftId(const taskmodel::TFloatZb &zb);

// A copy of the object's class with its settings, for copied cells.
std::unique_ptr<taskmodel::TLinkObj> CloneLinkObj(const taskmodel::TLinkObj &object);

// The numeric segments of a grouping level, taken only when they parse;
// otherwise the parser's message and the level as it was.
bool SetNumericSegments(taskmodel::TGroupDefCell &group, std::string_view fields,
                        std::string &message);

} // namespace designer::model
