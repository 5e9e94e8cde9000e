// Whole data sets: copying units of one set into another in four overwrite
// modes, merging several sets into one, emptying a set, and the small list
// rules around them. A data set is the folder "<task folder>data\<name>\"
// holding one table per report; a same-unit set reads its unit-list table
// from its own folder and every other report from its linked set.
//
// Invariants of a copy:
// - a read-only login is refused inside the operation, before anything is
//   written;
// - the set a source reads and the target never meet: a target named
//   among the sources is left out of them;
// - "完全替换原数据集" (mode 3) never deletes a set that is read: the target
//   is built aside in a scratch folder and each of its tables is swapped in
//   at the end through the engine's journal, in place, so a failure or a
//   stop while building leaves the old target as it was, a stop while
//   swapping leaves each table old or new, and another program holding a
//   table reads the new one; the current set or the set it links to is
//   refused as target before anything happens;
// - fields are copied by name, so a table of an older layout in the target
//   keeps what it can hold;
// - the units below a summary unit are gathered with a visited set, so a
//   loop in the unit tree ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lib {
class IProgress;
}

namespace units {
class TOverwriteQuestion;
}

namespace taskmodel {
class TTask;
}

namespace datatools {

// The modes in the order the overwrite dialog offers them.
enum TOverwriteMode : int {
  OverwriteExisting = 0,  // "覆盖已存在的报表户"
  AskBeforeOverwrite = 1, // "覆盖前询问"
  AppendMissingOnly = 2,  // "不覆盖存在的报表户,只追加不存在的报表户"
  ReplaceWholeSet = 3,    // "完全替换原数据集"
};

inline constexpr const char *CopyDataSetCaption = "复制数据集";
inline constexpr const char *MergeDataSetCaption = "正在合并数据集";
inline constexpr const char *SummaryOnlyCopyText = "只能拷贝汇总节点的数据集！";
inline constexpr const char *ReadonlyCopyText = "只读用户,不能修改数据集!";
inline constexpr const char *ReplaceInUseText = "正在使用,不能完全替换!";
inline constexpr const char *ReplaceSwapFailedText = "无法替换数据集:";
inline constexpr const char *EmptyLockedText = "可能其他程序正在使用!";
inline constexpr const char *EmptyFailedText = "无法删除:";
inline constexpr const char *InvalidSetNameText = "不是有效的数据集名称，不能包含/\\:*?\"<>|";

// True when "<data root><name>" is a folder and the name is none of the
// system's sets ("main", "main_ph", "main_ss", any case).
bool IsUserDatasetFolder(const std::string &dataRoot, const std::string &name);
// The names (in their order) that are same-unit sets, or that are not.
std::vector<std::string> KeepSameBbhDatasets(const taskmodel::TTask &task,
                                             const std::vector<std::string> &names);
std::vector<std::string> DropSameBbhDatasets(const taskmodel::TTask &task,
                                             const std::vector<std::string> &names);

// A copy of units from data sets into one target set.
struct TDataSetCopyJob {
  // The sets read, in order; a name equal to the target (any case) is left
  // out.
  std::vector<std::string> Sources;
  std::string Target;
  int Mode = AskBeforeOverwrite;
  // Record numbers of the units in the first source's unit-list table;
  // empty: every record of each source.
  std::vector<long> UnitRecords;
  // Asked in mode 1 before a unit the target holds is overwritten; without
  // it such units are left as they are.
  units::TOverwriteQuestion *Ask = nullptr;
  // Stepped once per unit; its stop ends the copy (mode 3 then leaves the
  // target as it was).
  lib::IProgress *Progress = nullptr;
};

// Runs the copy; the number of units written. A target or source name
// that would leave the data folder is refused before anything is written.
int CopyDataSets(taskmodel::TTask &task, const TDataSetCopyJob &job);

// The units the copy of the current set takes: the selected unit records
// (record numbers of the current set's unit-list table) when there are two
// or more, else the current unit and every unit below it in the current
// period. Exactly one selected record while the current unit is no summary
// unit is refused (SummaryOnlyCopyText).
std::vector<long> UnitsToCopy(taskmodel::TTask &task, const std::vector<long> &selected);

// "main", "main_ph" or "main_ss", in any case.
bool IsSystemDataSetName(const std::string &name);

// The folder a report's table of the set lies in: a same-unit set's own
// folder for the unit-list report, its linked set's for the others.
std::string ReportFolderOf(const taskmodel::TTask &task, const std::string &set,
                           const std::string &reportName);

// Creates the set's folder and every report's table it lacks (a table of
// another layout is brought to the report's).
void CreateDataSetTables(taskmodel::TTask &task, const std::string &name);

// True when the task reads the set now: the current set (any case) or,
// when that is a same-unit set, its linked set.
bool IsDataSetInUse(const taskmodel::TTask &task, const std::string &name);

// Replaces every report table of the set by an empty one of the report's
// layout, in place through the engine's journal (a stop leaves each table
// old or empty).
// Refuses a read-only login. The tables of the task that read the set are
// closed before and opened again afterwards, also when a file cannot be
// deleted ("无法删除:" + path + "可能其他程序正在使用!").
void EmptyDataset(taskmodel::TTask &task, const std::string &name);

} // namespace datatools
