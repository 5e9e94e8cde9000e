// Same-unit data sets: for a series of periods, the unit-list records of the
// units that report in every one of them, copied from the linked data set's
// unit-list table into the target set's, which is then marked "SameBBH".
//
// The target's records are deleted only once every period is known to hold
// records in the source and the source carries every field of the target,
// so a refused build leaves an existing same-unit set as it was. A stop from
// the progress window ends the run where it was (records copied so far
// stay) and leaves Userinfo.ini unwritten.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task_registration.h"

namespace lib {
class IProgress;
}

namespace taskmodel {
class TTask;
}

namespace units {

inline constexpr const char *LinkedSetMissingText = "关联数据集:";
inline constexpr const char *LinkedSetMissingTailText = "不存在!";
inline constexpr const char *MissingFieldText = "Can not Find field:";
inline constexpr const char *BuildingSameUnitSetText = "正在生成同户数据集...";
inline constexpr const char *SameUnitSelfText = "同户数据集不能由它自己生成!";

// What a build needs of the task.
struct TSameUnitBuild {
  std::string DataRoot;      // "<task folder>data\"
  std::string UnitTableName; // the unit-list report's name
  int UnitCodeWidth = 18;
  int BbqKind = 0;
  taskmodel::TUserInfo OwnUnit;
  // The period's caption for the progress texts; the code when empty.
  std::function<std::string(const std::string &)> PeriodCaption;
  // Opens the table at the path, creating it with the unit-list report's
  // layout when missing, and selects "MainIndex".
  std::function<void(taskmodel::TRpDataset &, const std::string &)> OpenTarget;
  lib::IProgress *Progress = nullptr;
};

// Builds `target` from `source` over the periods in their order; an empty
// list takes every period of the source table. The linked set has to be
// chosen by the caller (SameUnitSourceOf).
void BuildSameUnitDataSet(const TSameUnitBuild &build, xbase::Code4 &engine,
                          const std::string &source, const std::string &target,
                          std::vector<std::string> periods);

// "LinkedDataset" of the target set's Userinfo.ini ("main" when missing);
// raises LinkedSetMissingText + name + LinkedSetMissingTailText when its
// folder does not exist.
std::string SameUnitSourceOf(const taskmodel::TTask &task, const std::string &target);

// The task's entry points. The source is always the target's linked set,
// whatever the caller names.
void BuildSameBbhDataset(taskmodel::TTask &task, const std::string &source,
                         const std::string &target, lib::IProgress *progress);
void BuildSameBbhDatasetFromList(taskmodel::TTask &task, const std::string &target,
                                 const std::vector<std::string> &periods, lib::IProgress *progress);

} // namespace units
