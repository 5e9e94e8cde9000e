// Exporting the open task into a new task folder, as a derived task (a GUID
// next to the source's, and when asked the "Parent_" keys that let it take
// the source's check formulas later) or as a new task (an empty GUID, which
// the first opening fills). The copy always loses the installation's own
// unit, the registering computers and the version numbers.
//
// A new task may also be cleared of this installation's registration: its
// own-unit file keeps no taxpayer number, its task.ini no unit kind or
// login flag, and its task file no login user or password.
//
// The source task is left as it was: its password-login switch, caption
// and registration are put back on every way out, and its registration on
// disk is the one it had in memory.
#pragma once

#include <string>

namespace taskmodel {
class TTask;
}

namespace exchange::maintenance {

inline constexpr const char *TaskExportCaption = "导出任务";
inline constexpr const char *TaskExportExistsText = "不能覆盖已经存在的任务！";
inline constexpr const char *ParentGuidKey = "Parent_Guid";
inline constexpr const char *ParentMainVersionKey = "Parent_MainVersion";
inline constexpr const char *ParentAuditTagPreSetKey = "Parent_AuditTagPreSet";
inline constexpr const char *ParentAuditHashKey = "Parent_AuditHash";

// The GUID text with its last byte (the last two hexadecimal digits before
// a closing brace) increased by one, wrapping within the byte; a text
// without such digits comes back unchanged.
std::string NextGuid(const std::string &guid);

// The folder the export writes: the trimmed text, ".QRP" appended unless it
// ends so (any case).
std::string ExportTargetFolder(const std::string &typed);

// Writes the task into the target folder (made when missing); raises
// what failed. The source is restored in any case. `clearRegistration`
// counts only for a new task.
void ExportTaskFolder(taskmodel::TTask &task, bool derived, const std::string &newCaption,
                      const std::string &targetFolder, bool keepKinship,
                      bool clearRegistration = false);

// Sets the four "Parent_" keys of the source in the exported task's
// properties and writes its task file; nothing when the file is missing.
void WriteParentInfo(const taskmodel::TTask &source, const std::string &exportedTaskFile);

} // namespace exchange::maintenance
