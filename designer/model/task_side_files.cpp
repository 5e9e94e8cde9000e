/*
 * Builds, loads and writes the files kept in a task's folder beside its sheets, and merges the
 * audit levels found on those sheets. Most functions work out a path from TaskFolder or CodeFolder
 * and leave the format to the runtime's classes, so a renamed task needs no change here. The
 * report index is built as text first and written in a separate step, which lets a save of the
 * whole task prepare its bytes early. Loading problems with filters and periods end in a message
 * box, so that the task can still open.
 */
#include "designer/model/task_side_files.h"

#include <algorithm>
#include <optional>

#include "common/files/file_paths.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/string_filter.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/report_index.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"

namespace designer::model {

namespace {

// The index's view of a designer task: its folder; no report is open in
// the runtime's sense and none is the runtime's unit list.
class TSideFilesIndexTask : public taskmodel::TReportIndexTask {
public:
  explicit TSideFilesIndexTask(const TRpProject &task) : task_(task) {}
  std::string TaskFolder() const override { return task_.TaskFolder; }
  rtl::TDateTime OpenTime() const override { return rtl::TDateTime(); }
  bool IsReportOpen(std::string_view) const override { return false; }
  bool IsUnitListReport(std::string_view) const override { return false; }

private:
  // Held by reference: the task must outlive this object, which AnalyseConfText ensures by keeping
  // it local.
  const TRpProject &task_;
};

} // namespace

std::string MergeCommaLists(std::string_view first, std::string_view second) {
  if (second.empty())
    return std::string(first);
  // Items are compared whole and with the first list alone, so "AB" there does not hide an "A"
  // from the second. Merging "A1,B2" with "B2,C3" appends only "C3," and ends as "A1,B2,C3".
  const std::vector<std::string> held = taskmodel::CommaListItems(first);
  std::string merged(first);
  if (!merged.empty() && merged.back() != ',')
    merged += ',';
  for (const std::string &item : taskmodel::CommaListItems(second))
    if (std::find(held.begin(), held.end(), item) == held.end())
      merged += item + ",";
  // Each added item brings its own comma, and one may have been put after the first list even
  // though nothing followed; the last one is dropped here.
  if (!merged.empty() && merged.back() == ',')
    merged.pop_back();
  return merged;
}

// --- The report index ----------------------------------------------------------------

std::string AnalyseConfPath(const TRpProject &task) {
  return task.TaskFolder + "_Resource\\analyse.conf";
}

std::string AnalyseConfText(const TRpProject &task) {
  // The index is given a pointer to this object, so it is declared first and is destroyed after
  // the index.
  TSideFilesIndexTask indexTask(task);
  taskmodel::TReportInfos index(&indexTask);
  for (int i = 0; i < task.SheetCount(); ++i) {
    const TRPForm *sheet = task.Sheet(i);
    // Positions without a sheet and sheets that are no analysis tables are passed over; a task
    // with neither kind of analysis still yields the text of an empty index.
    if (sheet == nullptr || !sheet->IsAnalysisTable())
      continue;
    const taskmodel::TReport &report = sheet->Report();
    taskmodel::TReportInfoSource source;
    source.Kind = report.Kind;
    source.Name = report.Name;
    source.Visible = report.IsVisible;
    source.GroupCaption = report.Groupname;
    source.Alias = report.Alias;
    source.Caption = report.DetailName;
    index.AddReport(source);
  }
  return index.FileText();
}

void WriteAnalyseConf(TRpProject &task) {
  if (InCellPickingMode())
    return;
  fs::ForceDirectories(task.TaskFolder + "_Resource");
  fs::ReplaceFile(AnalyseConfPath(task), AnalyseConfText(task));
}

// SaveTaskSideFiles takes its list from here, so a file added to this list is written by both ways
// of saving. Nothing touches the disk in this function.
std::vector<TSideFileWrite> TaskSideFilesOfSave(const TRpProject &task) {
  return {{AnalyseConfPath(task), AnalyseConfText(task)}};
}

void SaveTaskSideFiles(const TRpProject &task) {
  if (InCellPickingMode())
    return;
  for (const TSideFileWrite &file : TaskSideFilesOfSave(task)) {
    // The folder is made for each path, as a new task may not have it yet and a listed file may
    // lie elsewhere.
    fs::ForceDirectories(common::ExtractFilePath(file.Path));
    fs::ReplaceFile(file.Path, file.Bytes);
  }
}

// --- Filters ---------------------------------------------------------------------------

std::string FilterFileName(const TRpProject &task) {
  return task.TaskFolder + "_Resource\\Filter.sys";
}

std::string Filter2FileName(const TRpProject &task) {
  return task.TaskFolder + "_Resource\\Filter2.sys";
}

void LoadFilters(TRpProject &task) {
  // Only a missing "Filter2.sys" needs this way round, because the common load below would then
  // write one. When the file exists, picking mode uses the common load too.
  if (InCellPickingMode() && !fs::FileExists(Filter2FileName(task))) {
    // Read the older file as it is: nothing is written while picking.
    task.Filters.Clear();
    task.Filters.LoadOldFile(FilterFileName(task));
    return;
  }
  // A filter file that cannot be read leaves the task without filters; it
  // still opens, and the file stays as it is.
  try {
    // There are two kinds of failure: a returned text means part of the filters was read and is
    // kept, while an exception clears them, so that no half-loaded list remains.
    const std::string damage =
        analysis::LoadFilterFiles(task.Filters, Filter2FileName(task), FilterFileName(task));
    if (!damage.empty())
      ShowErrorBox(damage, "提示");
  } catch (const rtl::Exception &error) {
    task.Filters.Clear();
    ShowErrorBox(error.Message, "错误");
  }
}

void SaveFilter2(TRpProject &task) {
  if (InCellPickingMode())
    return;
  fs::ForceDirectories(task.TaskFolder + "_Resource");
  task.Filters.SaveToFile(Filter2FileName(task), true);
}

// --- Periods ---------------------------------------------------------------------------

void LoadPeriodList(TRpProject &task, const TPeriodLister &lister) {
  // A filled list is never refreshed here; a caller that wants the periods read again must clear
  // it first.
  if (task.PeriodList.Count() > 0)
    return;
  // The list file wins over the lister whenever it can be read, even if it yields no periods.
  if (std::optional<std::string> bytes =
          taskmodel::ReadBbqListFile(task.TaskFolder + "Data\\BBqList.LST")) {
    task.PeriodList.SetText(*bytes);
    return;
  }
  // The lister is optional; without one the list just stays empty and no message is shown.
  if (!lister)
    return;
  try {
    // The path is put together from the information sheet's code: for a code "X" the lister gets
    // "Data\main\X.Dbf" under the task folder. Its own message is replaced by the fixed text
    // below.
    task.PeriodList = lister(task.TaskFolder + "Data\\main\\" + task.InfoSheetCode() + ".Dbf");
  } catch (const rtl::Exception &) {
    task.PeriodList.Clear();
    ShowErrorBox(PeriodListFailedText, "错误");
  }
}

// --- Code groups -----------------------------------------------------------------------

std::unique_ptr<taskmodel::TCode> LoadCodeGroup(const TRpProject &task, const std::string &name) {
  // The name becomes part of a path, so it is checked before the path is built; a refused name
  // gives the same nullptr as a missing file.
  if (!taskmodel::IsSafeCodeGroupName(name))
    return nullptr;
  const std::string path = task.CodeFolder() + name + ".COD";
  if (!fs::FileExists(path))
    return nullptr;
  auto group = std::make_unique<taskmodel::TCode>();
  group->LoadFromFile(path, false);
  return group;
}

std::string AuditLevelCodeGroupPath(const TRpProject &task) {
  return task.CodeFolder() + taskmodel::AuditLevelCodeGroupName + ".COD";
}

void EnsureAuditLevelCodeGroup(TRpProject &task) {
  if (InCellPickingMode() || !gbk::SameText(task.Options().TaskTag, "SDZD"))
    return;
  // An existing group is left alone whatever it contains, which makes repeated calls harmless to
  // levels edited by the user.
  if (fs::FileExists(AuditLevelCodeGroupPath(task)))
    return;
  // The task opens without the group when its folder cannot take it.
  try {
    WriteAuditLevelCodeGroup(task);
  } catch (const rtl::Exception &error) {
    ShowErrorBox(error.Message, "错误");
  }
}

// Replaces the file without looking whether one exists, and lets a failed write raise. Callers
// that must keep existing levels or need the failure shown go through EnsureAuditLevelCodeGroup.
void WriteAuditLevelCodeGroup(TRpProject &task) {
  if (InCellPickingMode())
    return;
  fs::ReplaceFile(AuditLevelCodeGroupPath(task), taskmodel::AuditLevelGroupFileText());
}

// --- Documents -------------------------------------------------------------------------

std::string NoteFile(const TRpProject &task) {
  return taskmodel::TaskNoteFile(task.TaskFolder);
}

std::string SurveyInfoFile(const TRpProject &task) {
  return taskmodel::TaskIntroFile(task.TaskFolder);
}

// --- Audit levels ----------------------------------------------------------------------

std::string AuditLevelsOfTask(TRpProject &task) {
  // Sheets with "A1,B2" and then "B2,C3" give "A1,B2,C3". The stored set is replaced, not
  // extended, so levels no longer on any sheet drop out, and it becomes empty when no sheet has
  // one.
  std::string levels;
  for (int i = 0; i < task.SheetCount(); ++i) {
    TRPForm *sheet = task.Sheet(i);
    if (sheet != nullptr && !sheet->IsAnalysisTable())
      levels = MergeCommaLists(levels, taskmodel::CollectTagPrefixes(sheet->Report()));
  }
  task.Options().AuditTagPreSet = levels;
  return levels;
}

// --- Indicator-name filter rules -------------------------------------------------------

void WriteDefaultStringFilters(TRpProject &task) {
  // The order matters: the filter needs its task before loading, and the rules on disk must be
  // loaded before the defaults are added, since SaveAll writes back what the filter then holds.
  TStringFilter filter;
  filter.Task = &task;
  filter.LoadAll();
  AddDefaultFilterRules(filter);
  filter.SaveAll();
}

} // namespace designer::model
