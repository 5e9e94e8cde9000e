// The files a designer task reads and writes beside TASK.PRJ and its
// sheets, each through the runtime's one owner of its format: the report
// index "_Resource\analyse.conf" (taskmodel/task/report_index.h), the filter
// files "_Resource\Filter2.sys" and the older "Filter.sys"
// (analysis/filters/filter_library.h), the period list "data\BBqList.LST"
// (taskmodel/task/task_data_sets.h), the code groups and the audit-level
// group (taskmodel/codes), the filling notes and the survey introduction
// (the folders of taskmodel/task/task_paths.h), and the indicator-name
// filter rules (string_filter.h).
//
// Nothing here writes in cell-picking mode. A save of the whole task takes
// the index's bytes from TaskSideFilesOfSave and puts them in place with
// its other files; WriteAnalyseConf writes them alone, through a temporary
// file renamed over the old one, so a failed write leaves the old index.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace taskmodel {
class TCode;
}

namespace designer::model {

class TRpProject;

// The first list, then each item of the second (split at commas, trimmed,
// empty items skipped) that is not already a whole item of the first; an
// empty second list leaves the first as it is.
std::string MergeCommaLists(std::string_view first, std::string_view second);

// --- The report index -------------------------------------------------------------
std::string AnalyseConfPath(const TRpProject &task);
// One section per analysis sheet in sheet-list order: name, caption,
// alias, type and group, and the visibility the runtime keeps there (taken
// from the sheet, so a hidden analysis stays hidden).
std::string AnalyseConfText(const TRpProject &task);
void WriteAnalyseConf(TRpProject &task);

// A side file of a save: its path and the bytes to put there.
struct TSideFileWrite {
  std::string Path;
  std::string Bytes;
};
// What a save of the whole task writes besides TASK.PRJ and the sheets,
// built before anything is written; the caller replaces each file once
// every file of the save is ready.
std::vector<TSideFileWrite> TaskSideFilesOfSave(const TRpProject &task);
// Writes those files, each through a temporary file.
void SaveTaskSideFiles(const TRpProject &task);

// --- Filters ------------------------------------------------------------------------
std::string FilterFileName(const TRpProject &task);
std::string Filter2FileName(const TRpProject &task);
// The task's filters from "Filter2.sys"; without it from "Filter.sys",
// written at once as "Filter2.sys" (not in cell-picking mode). A damaged
// filter file keeps the filters before the damage and is named in a box;
// one that cannot be read leaves no filters, with its message.
void LoadFilters(TRpProject &task);
void SaveFilter2(TRpProject &task);

// --- Periods ------------------------------------------------------------------------
// Lists the periods of the information sheet's main table (the period
// lister of the design program); raises with the lister's message.
using TPeriodLister = std::function<rtl::TStringList(const std::string &tablePath)>;
inline constexpr const char *PeriodListFailedText = "取得信息表所有报表期出错！";
// Only while the task's list is empty: "data\BBqList.LST" when it exists,
// else the lister over "data\main\<information sheet>.Dbf". A lister that
// fails shows PeriodListFailedText and leaves the list empty.
void LoadPeriodList(TRpProject &task, const TPeriodLister &lister = {});

// --- Code groups --------------------------------------------------------------------
// The group of that name from the code folder's "<name>.COD"; nullptr when
// the file is missing or the name would leave the folder.
std::unique_ptr<taskmodel::TCode> LoadCodeGroup(const TRpProject &task, const std::string &name);
std::string AuditLevelCodeGroupPath(const TRpProject &task);
// Writes the audit-level group when its file is missing and the task's tag
// is "SDZD" (ASCII case ignored); the last step of opening a task. A write
// that fails is shown and the task opens without the group.
void EnsureAuditLevelCodeGroup(TRpProject &task);
void WriteAuditLevelCodeGroup(TRpProject &task);

// --- Documents ----------------------------------------------------------------------
// The first "_resource\Note\填报说明.*" and "_resource\investigation\调查说明.*"
// (folders made when missing); empty when there is none.
std::string NoteFile(const TRpProject &task);
std::string SurveyInfoFile(const TRpProject &task);

// --- Audit levels -------------------------------------------------------------------
// Merges the audit-level lists of the sheets that are no analysis sheets,
// in sheet-list order, and stores the result as the task's
// "auditTagPreSet".
std::string AuditLevelsOfTask(TRpProject &task);

// --- Indicator-name filter rules ----------------------------------------------------
// The built-in rules added to the task's four rule files (what they hold
// already is kept and not repeated).
void WriteDefaultStringFilters(TRpProject &task);

} // namespace designer::model
