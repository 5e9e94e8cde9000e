// The main window's data-set, import and indicator-tool commands, given to
// the runtime through its command door. Copying and merging data sets and
// the data-set manager do their work here; the commands whose part comes
// later say which part is missing, unless that part installed them first.
#pragma once

#include <string>

namespace runtime {
class ICommandHost;
class TCommandRegistry;
} // namespace runtime

namespace datatools {

inline constexpr const char *ImportsPart = "其他系统数据导入";
inline constexpr const char *DataToolsLaterPart = "数据工具(批量修改与数据分割)";
inline constexpr const char *TaxCollectionImportFeature = "导入征管数据表";
inline constexpr const char *SameUnitPeriodsText = "至少要有两个报表期才能产生同户数据集!";
inline constexpr const char *MergeDataSetNameCaption = "合并后数据集名称";

// "您确定要把当前数据集合并到同户数据集“<name>”中去吗？"
std::string MergeIntoSameUnitQuestion(const std::string &name);
// What a copy of the current set says at its end: the units it took (the
// selected ones when summaryUnit is empty, else that summary unit and its
// lower units), how many were written, and that the target is now shown.
std::string CopiedDataSetText(const std::string &summaryUnit, int considered, int copied,
                              const std::string &target);

// The start-up entry: every main window made afterwards gets the commands.
// Once per program.
void InstallDataToolCommands();
// The module itself.
void InstallDataToolCommandModule(runtime::TCommandRegistry &registry);

// "复制数据集": the current unit (and those below it, or the selected
// units) copied into a set the user names; cancelling any question is a
// silent end.
void RunCopyDatasetCommand(runtime::ICommandHost &host);
// "数据集合并": the chosen sets copied into a set the user names.
void RunMergeDatasetsCommand(runtime::ICommandHost &host);

} // namespace datatools
