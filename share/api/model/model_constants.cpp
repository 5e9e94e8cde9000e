/*
 * Holds the changeable file, registry and ini names, and finds aggregate words by position. The
 * same constants feed the start values and the reset, so the two cannot drift apart.
 */
#include "taskmodel/model/model_constants.h"

namespace taskmodel {

namespace {
const char *const kTaskFileName = "TASK.PRJ";
const char *const kTaskFolderExt = ".QRP";
const char *const kReportFileExt = ".RPF";
const char *const kProductRegKey = "Software\\Corvane\\Quillmark\\";
const char *const kTaskListRegKey = "SOFTWARE\\Corvane\\Qorv\\TaskLists";
const char *const kTaskIniName = "task.ini";
const char *const kUnitInfoIniName = "Userinfo.ini";
} // namespace

std::string TaskFileName = kTaskFileName;
std::string TaskFolderExt = kTaskFolderExt;
std::string ReportFileExt = kReportFileExt;
bool UseTextTaskFormat = false;
std::string ProductRegKey = kProductRegKey;
std::string TaskListRegKey = kTaskListRegKey;
std::string TaskIniName = kTaskIniName;
std::string UnitInfoIniName = kUnitInfoIniName;

// Covers all eight variables above; a new one must be added here too, or a temporary change to it
// would outlast the reset.
void InitFileNameConstants() {
  TaskFileName = kTaskFileName;
  TaskFolderExt = kTaskFolderExt;
  ReportFileExt = kReportFileExt;
  UseTextTaskFormat = false;
  ProductRegKey = kProductRegKey;
  TaskListRegKey = kTaskListRegKey;
  TaskIniName = kTaskIniName;
  UnitInfoIniName = kUnitInfoIniName;
}
// Compares whole names exactly: "计数" gives 2. An unlisted name gives 0, just as "求和" does, so
// callers cannot tell them apart.
int AggregateIndex(std::string_view name) {
  for (std::size_t i = 0; i < AggregateNames.size(); ++i)
    if (name == AggregateNames[i])
      return static_cast<int>(i);
  return 0;
}

} // namespace taskmodel
