// Making tasks: a new task folder with its standard subfolders and one
// information sheet from a template or blank, a task of one basic sheet
// per worksheet of a workbook, and a copy of the open task under a new
// name. The wizard's windows (new_task_forms.h) call these once the clerk
// pressed OK; every refusal shows its box and returns false with nothing
// on disk changed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace xls {
class TReadBook;
}

namespace xls {
class TReadSheet;
}

namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::model::forms {

inline constexpr const char *TaskExistsText = "任务已存在要覆盖吗？";
inline constexpr const char *EmptyTitleText = "任务标题不能为空！";
inline constexpr const char *CannotMakeFolderText = "系统不能新建目录！";
inline constexpr const char *InvalidTaskNameText = "命名必须是合法的文件名!";
inline constexpr const char *TargetIsOpenTaskText = "不能把任务导出到当前任务的目录中！";
inline constexpr const char *OldTaskNotRemovedText = "原任务目录不能移到回收站，任务未建立！";
inline constexpr const char *ExportDoneText = "当前任务已经成功导出";
inline constexpr const char *ExportDamagedText = "原任务描述文件已损坏";
inline constexpr const char *ExportErrorCaption = "导出错误";
inline constexpr const char *ExportCopyFailedText = "复制任务目录失败，任务未能导出！";
inline constexpr const char *ExcelWaitCaption = "正在与Excel接口";
inline constexpr const char *InfoSheetCode = "XXB";
// The subfolders of a new task; all but "_Reports" hold a "NullFile".
inline constexpr const char *TaskSubfolders[] = {
    "_Log", "_Reports", "_Resource", "_Sys", "_Sys\\_RecvBox", "_Sys\\_SendBox", "_Update"};

// 1 to 20 characters, none of " ' ( ) * + / < = > \ ~, not only digits.
bool IsValidName(std::string_view text);
// "...\X.QRP" with or without the closing backslash.
bool IsTaskFolder(std::string_view path);
// parent\name.QRP\ .
std::string TaskTargetFolder(std::string_view parent, std::string_view name);

struct TNewTaskFields {
  std::string Parent; // the folder the task folder goes into
  std::string Name;
  std::string Title;
  int PeriodType = 0;
};

// The checks and folder work of OK: a valid name; a target that is not the
// open task nor inside it; an existing target moved to the trash after
// "任务已存在要覆盖吗？"; the title; the folder made (with the standard
// subfolders unless `withSubfolders` is false). The target, or empty.
std::string PrepareTaskFolder(const TNewTaskFields &fields, std::string_view openTaskFolder,
                              bool withSubfolders);

// A new task in the (empty) task object: its fields, one information
// sheet "XXB" from the template file or blank (16 rows by 5 columns of
// character cells 20 long), new registration ids. Nothing is written.
bool BuildNewTask(model::TRpProject &task, const TNewTaskFields &fields, const std::string &target,
                  const std::string &templateFile);

// How a worksheet becomes a basic sheet. The design program's Excel layer
// (designer/shell/excel) sets both from the worksheet's layout: Fault says
// why a worksheet cannot become a grid (empty when it can), Make builds
// the sheet under the code. Unset, a sheet takes the texts only.
struct TWorksheetSheets {
  std::function<std::string(const xls::TReadSheet &sheet)> Fault;
  std::function<std::unique_ptr<model::TRPForm>(model::TRpProject &task, const std::string &code,
                                                const xls::TReadSheet &sheet)>
      Make;
};
void SetWorksheetSheets(TWorksheetSheets sheets);
const TWorksheetSheets &WorksheetSheets();

// One basic sheet per worksheet (a worksheet Fault refuses shows its
// message and makes no task); `progress` hears (sheet, sheets) and
// stops the work by returning false. False when no sheet was made.
bool BuildTaskFromWorkbook(model::TRpProject &task, const TNewTaskFields &fields,
                           const std::string &target, const xls::TReadBook &book,
                           const std::function<bool(int, int)> &progress);

// Copies the open task's folder to the target (leaving out what a task
// copy leaves out) and renames the copy; says how it went.
bool ExportTaskFolder(const model::TRpProject &open, const TNewTaskFields &fields,
                      const std::string &target);

} // namespace designer::model::forms
