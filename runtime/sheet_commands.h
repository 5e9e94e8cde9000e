// The main window's commands on the current sheet: the clipboard, clearing
// and selecting cells, undo and redo, find and replace, the rows of
// variable-length tables, emptying a sheet, default values, saving the
// task's definition, its protection and calculation switches, the property
// dialogs and the code groups. Each command is a thin layer over the
// workbook (sheet/model) and its window: it checks what it needs, posts
// what was typed, calls the service and repaints.
#pragma once

#include <string>
#include <string_view>

namespace taskmodel {
class TMainCell;
class TReport;
} // namespace taskmodel

namespace sheet {
class TVarGridPane;
}
namespace sheet::model {
class TBookModel;
struct TBookSheet;
} // namespace sheet::model

namespace runtime {

class TMainForm;

inline constexpr const char *ProtectedEditText =
    "当前任务处于保护状态下，不能编辑！\r\n要取消保护状态，请按F5！";
inline constexpr const char *ProtectOnText = "系统处于保护状态！";
inline constexpr const char *ProtectOffText = "已经取消保护状态！";
inline constexpr const char *ReadonlyDataSetEmptyText = "只读数据集，不能清空数据！";
inline constexpr const char *EmptySheetQuestion = "确实要清空当前表页吗?";
inline constexpr const char *DeleteAllRowsQuestion = "确实要删除所有数据行吗？";
inline constexpr const char *ReadonlySaveTaskText = "只读用户,不允许保存任务格式!";
inline constexpr const char *NoMatchingCellText = "没有找到匹配的表元！";
inline constexpr const char *SearchFromStartQuestion = "没有找到匹配的表元,要从头开始搜索吗？";
inline constexpr const char *EmptySheetUndoText = "清空表页";
inline constexpr const char *CellPropUndoText = "表元属性";
inline constexpr const char *ReportPropUndoText = "报表属性";

// The first cell after `after` (from the first cell when null), walking the
// report's cells row by row up to the last one without wrapping, that
// matches the text: a label by its text, a data cell by its stored value;
// with wholeWord the whole text equal ignoring case (numbers compared as
// numbers), else containing it. With editableData only data cells that may
// be edited take part.
taskmodel::TMainCell *FindReportCell(taskmodel::TReport &report, taskmodel::TMainCell *after,
                                      std::string_view text, bool wholeWord, bool editableData);

// Every occurrence of `find` in `text` replaced, ignoring ASCII case.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view find,
                                std::string_view replacement);

// The open task's current sheet; nullptr without one.
sheet::model::TBookSheet *CurrentSheet(TMainForm &form);
// The current sheet paints again.
void Repaint(TMainForm &form);

// The grid pane of the current sheet when it shows a variable-length
// table whose grid is made; nullptr otherwise.
sheet::TVarGridPane *CurrentGridPane(sheet::model::TBookModel &book);

// Says that the command's work belongs to a part not in this version.
void SayPartMissing(std::string_view action, std::string_view part);

// Marks the task definition changed, so that closing offers to save it.
void MarkTaskChanged(sheet::model::TBookModel &book);

// Gives the sheet commands their work (TMainForm::SetCommandHandler).
void WireSheetCommands(TMainForm &form);

} // namespace runtime
