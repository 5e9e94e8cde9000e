// The task-definition part of a task package: which reports a package
// holds, the task file, registration and report files it carries, and the
// task folder's resources, queued into an archive (common/archive) that the
// caller packs. Also the tests that tell a task file and a task folder.
//
// The packaged task file names only the packed reports and carries no
// login: the user, the password and the password flag are blanked on a
// copy of the option text, as the text definition does, so a package
// never hands the task's login to whoever unpacks it. The packaged
// registration has an empty unit list. The open task is not changed: what
// the package needs is written to files in a scratch folder that the
// caller keeps until the archive is packed.
#pragma once

#include <string>
#include <vector>

namespace common {
class TFileZip;
}

namespace taskmodel {

class TTask;
class TTaskReport;

// The reports a package holds: data reports, then other reports, each
// neither temporary nor part of another report; other than data reports
// only when analysis reports are included.
std::vector<TTaskReport *> CollectPackReports(const TTask &task, bool includeAnalysis);

// Queues the task-definition entries of a task package into the archive:
// "task.prj", "task.ini", the resource folders and files, and
// "_Reports\<name>.RPF" of every packed report (a report changed since it
// was read is written to the scratch folder first). Files made for the
// package go to the scratch folder, which must outlive the packing.
void PackTaskDefinition(TTask &task, common::TFileZip &archive, bool includeAnalysis,
                        const std::string &scratchFolder);

// The path names an existing file "...\<name>.QRP\TASK.PRJ" (any case).
bool IsTaskFile(const std::string &path);
// The folder ends in ".QRP" (any case) and holds "TASK.PRJ".
bool IsTaskFolder(const std::string &path);

} // namespace taskmodel
