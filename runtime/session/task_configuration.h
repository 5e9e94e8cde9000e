// Task configuration helpers of the shell: the survey introduction gate
// that a task folder passes once, the config.ini switch for entering
// summary units, and the checks of the task property values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/task/task_reports.h"
#include "taskmodel/task/task_use_info.h"
#include "units/registry/rp_task_reg_mgr.h"

class QWidget;

namespace taskmodel {
class TDataCell;
class TReport;
class TTask;
} // namespace taskmodel

namespace runtime {

inline constexpr const char *SurveyViewedKey = "surveyviewed";
inline constexpr const char *TaskUseInfoFileName = taskmodel::TaskUseInfoFileName;

// The introduction text of the task file's folder exists and the folder's
// taskuseinf.ini does not hold surveyviewed=true (any case); a file that
// cannot be read counts as not viewed.
bool IsSurveyGateDue(const std::string &taskFile);
// Writes surveyviewed=true into the folder's taskuseinf.ini, its other
// lines kept; a failed write raises.
void MarkSurveyViewed(const std::string &taskFile);
// Before a task opens: false means it must not. Shows the introduction
// (TfrmSurveyInformation) when the gate is due; "确认" passes it for good.
bool PassSurveyGate(const std::string &taskFile, QWidget *parent = nullptr);

// config.ini beside the program, section "custom", canInputHZH (default
// "true"), equal to "true" exactly.
bool CanInputSummaryUnits();
bool CanInputSummaryUnits(const std::string &configIniPath);

// The task property dialog's pages with checks.
enum TTaskPropPage { tpOther = 7, tpRoundBalance = 1 };
struct TTaskPropError {
  int Page = -1; // -1: accepted
  std::string Message;
};
// The titles may not be empty and the adjustment magnitude must be a plain
// number (no exponent) other than zero; the first failure in that order.
TTaskPropError CheckTaskPropValues(const std::string &unitIdTitle, const std::string &unitNameTitle,
                                   const std::string &adjustRate);

// A report's name for lists: kind 0 its caption, 1 its alias, another
// kind its name; an empty text falls back to the name. With a task title
// the title and "--" come first.
std::string ReportNameOfKind(const taskmodel::TTaskReport &report, int kind,
                             const std::string &taskTitle = {});
// ReportNameOfKind (kind 0) of every opened data report, with the report.
std::vector<taskmodel::TListedReport> ListReportNames(const taskmodel::TTask &task);

// The first installed task whose Guid and MainVersion equal the given ones
// exactly; false (entry untouched) when none.
// Reads the folder's task file ("\task.prj" appended unless the path ends
// with it, any case) into the task, then opens its data reports, their
// tables and its period list; the shared wait window's bar counts the
// reports. The task model's errors pass on.
void LoadTaskFromFolder(taskmodel::TTask &task, const std::string &folder);

// The data cell of every main cell of the grid that is no label, row by
// row (or column by column), then those of the head and tail cells in
// their order.
using TDataCellVisitor = std::function<void(taskmodel::TDataCell &)>;
void ForEachDataCellByRows(taskmodel::TReport &report, const TDataCellVisitor &visit);
void ForEachDataCellByColumns(taskmodel::TReport &report, const TDataCellVisitor &visit);

bool FindRegisteredTaskByGuid(const std::string &guid, const std::string &mainVersion,
                              units::TTaskEntry &entry);

} // namespace runtime
