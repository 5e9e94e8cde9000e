// Task backups (".PAK"): a whole task folder in the archive format of
// common/archive/file_zip.h behind the header text TaskBackupHeader, every
// file below the folder named by its path from the folder with a leading
// "\" (\TASK.PRJ, \_Reports\...). Nothing else is stored.
//
// A restore makes the task folder "<package name>.QRP" below a chosen
// folder and never touches one that exists. It unpacks into a sibling
// folder first and renames that into place only when every entry is
// written, so a failed, stopped or killed restore leaves no task folder
// behind. Entries stay inside the folder (the archive reader refuses "..",
// drives and links leading out; device names are refused here), and the
// entry count and unpacked bytes are capped.
#pragma once

#include <cstdint>
#include <string>

#include "lib/class/progress.h"

namespace taskmodel {
class IReportLoader;
}

namespace exchange::maintenance {

inline constexpr const char *TaskBackupHeader = "quill task backup package.";
inline constexpr const char *TaskBackupExt = ".PAK";
inline constexpr const char *TaskFolderExt = ".QRP";
inline constexpr const char *NotATaskText = "不是一个任务文件！";
inline constexpr const char *BackupFailedText = "备份任务失败！";
inline constexpr const char *NotABackupOpenText = "不是一个合法的任务备份文件!";
inline constexpr const char *NotABackupText = "不是一个合法的任务备份文件！";
inline constexpr const char *RestoreExistsText = "已经存在，不能覆盖！";
inline constexpr const char *RestoreFailedText = "在解压缩过程中出现错误,恢复任务失败！";
inline constexpr const char *BackupJournalText = "备份文件中带有单位代码修改日志，不能恢复：";
inline constexpr const char *TooManyBackupEntriesText = "备份文件中的文件过多，不能解压缩！";
inline constexpr const char *BackingUpText = "正在生成任务备份文件...";
inline constexpr const char *RestoringText = "正在解压缩备份文件...";
inline constexpr const char *TestingBackupText = "正在测试备份包...";
// The folder a package test unpacks into, inside the user's private
// temporary folder; it stays until the next test.
inline constexpr const char *BackupTestFolderName = "testbakpkg.qrp";

// Caps on what one backup may unpack into.
inline constexpr std::int64_t kMaxTaskBackupBytes = 64LL * 1024 * 1024 * 1024;
inline constexpr int kMaxTaskBackupEntries = 200000;

struct TRestoreLimits {
  std::int64_t maxBytes = kMaxTaskBackupBytes;
  int maxEntries = kMaxTaskBackupEntries;
};

// Whether the folder's name ends in ".QRP" (any case).
bool HasTaskFolderExt(const std::string &path);
// A ".QRP" folder holding TASK.PRJ, or a ".WRP" (network) folder holding
// TASK.TSK; isQrp tells which.
bool IsTaskFolder(const std::string &path, bool &isQrp);

// Packs every file below the ".QRP" folder into the package, replacing a
// file of that name only when the package is complete; a re-code journal a
// stopped program left is rolled back first. Raises the folder
// and NotATaskText for another kind of folder, BackupFailedText and the
// cause when packing fails; a stop passes on as it came.
void BackupTask(const std::string &taskFolder, const std::string &packageFile,
                lib::IProgress *progress);

// Restores the package below the parent folder and returns the new task
// folder. Raises when the file is no backup, when the folder exists
// (nothing written), and RestoreFailedText with the cause when unpacking
// fails (an entry name the archive rule refuses, a re-code journal: see
// BackupJournalText); a stop passes on as it came.
std::string RestoreTask(const std::string &packageFile, const std::string &targetParent,
                        lib::IProgress *progress, const TRestoreLimits &limits = {});

// The folder a restore of that package below the parent makes.
std::string RestoredTaskFolder(const std::string &packageFile, const std::string &targetParent);

// Unpacks the package into BackupTestFolder(), then opens the task there
// with its reports and opens and closes every report's table. Raises what
// failed.
void TestBackupPackage(const std::string &packageFile, lib::IProgress *progress,
                       taskmodel::IReportLoader *loader, const TRestoreLimits &limits = {});
std::string BackupTestFolder();

} // namespace exchange::maintenance
