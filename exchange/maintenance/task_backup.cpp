#include "exchange/maintenance/task_backup.h"

#include "common/archive/file_zip.h"
#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace exchange::maintenance {

namespace {

bool HasExt(const std::string &path, const char *ext) {
  return gbk::SameText(common::ExtractFileExt(common::ExcludeTrailingBackslash(path)), ext);
}

void Report(lib::IProgress *progress, const char *text) {
  if (progress == nullptr)
    return;
  progress->SetPosition(0, 0);
  progress->SetMessage(text);
  progress->SetDetail(text);
}

// Opens the package and checks its header; the two messages tell a file
// that is no archive from another archive.
std::unique_ptr<common::TFileUnZip> OpenBackup(const std::string &packageFile) {
  std::unique_ptr<common::TFileUnZip> reader;
  try {
    reader = std::make_unique<common::TFileUnZip>(packageFile);
  } catch (const std::exception &e) {
    if (lib::IsCancelException(e))
      throw;
    throw rtl::Exception(packageFile + "\r\n" + NotABackupOpenText);
  }
  if (reader->GetHeader() != TaskBackupHeader)
    throw rtl::Exception(packageFile + NotABackupText);
  return reader;
}

// Unpacks every entry below the folder; the reader removes what it wrote
// when it fails.
void UnpackBackup(common::TFileUnZip &reader, const std::string &folder, lib::IProgress *progress,
                  const TRestoreLimits &limits) {
  int entries = 0;
  reader.SetMaxUnpackedSize(limits.maxBytes);
  reader.SetEntryCheck([&](const std::string &name) {
    if (++entries > limits.maxEntries)
      throw rtl::Exception(TooManyBackupEntriesText);
    // Opening the task would roll it back over the task's tables.
    if (taskmodel::IsRecodeJournalName(name))
      throw rtl::Exception(BackupJournalText + name);
  });
  reader.SetProgress(progress);
  fs::ForceDirectories(folder);
  reader.ExtractAll(folder);
}

} // namespace

bool HasTaskFolderExt(const std::string &path) {
  return HasExt(path, TaskFolderExt);
}

bool IsTaskFolder(const std::string &path, bool &isQrp) {
  const std::string folder = common::IncludeTrailingBackslash(path);
  isQrp = HasExt(path, TaskFolderExt);
  if (isQrp)
    return fs::FileExists(folder + "TASK.PRJ");
  return HasExt(path, ".WRP") && fs::FileExists(folder + "TASK.TSK");
}

void BackupTask(const std::string &taskFolder, const std::string &packageFile,
                lib::IProgress *progress) {
  if (!HasTaskFolderExt(taskFolder))
    throw rtl::Exception(taskFolder + NotATaskText);
  try {
    // A restore refuses a backup that carries a re-code journal: what a
    // stopped program left is rolled back first, as opening the task would.
    taskmodel::RollBackUnitRecodes(taskFolder);
    common::TFileZip archive(packageFile);
    archive.SetHeader(TaskBackupHeader);
    Report(progress, BackingUpText);
    archive.SetProgress(progress);
    archive.AddFolder(taskFolder, "", true, "");
    archive.Pack();
  } catch (const std::exception &e) {
    if (lib::IsCancelException(e))
      throw;
    throw rtl::Exception(std::string(BackupFailedText) + e.what());
  }
}

std::string RestoredTaskFolder(const std::string &packageFile, const std::string &targetParent) {
  return common::IncludeTrailingBackslash(targetParent) +
         common::ChangeFileExt(common::ExtractFileName(packageFile), TaskFolderExt);
}

std::string RestoreTask(const std::string &packageFile, const std::string &targetParent,
                        lib::IProgress *progress, const TRestoreLimits &limits) {
  std::unique_ptr<common::TFileUnZip> reader = OpenBackup(packageFile);
  const std::string target = RestoredTaskFolder(packageFile, targetParent);
  const auto exists = [&target] { return fs::FileExists(target) || fs::DirectoryExists(target); };
  if (exists() || common::IsSymbolicLink(target))
    throw rtl::Exception("任务\"" + fs::ShownPath(target) + "\"\r\n" + RestoreExistsText);
  // Unpacked beside the target and moved into place when whole; one left
  // by a restore that was killed goes first.
  const std::string stage = target + ".~restore";
  fs::DeleteTree(stage);
  Report(progress, RestoringText);
  try {
    UnpackBackup(*reader, stage, progress, limits);
    reader.reset();
    common::SetFileAttributesText(stage, "S");
    if (exists() || !fs::RenameFile(stage, target))
      throw rtl::Exception("任务\"" + fs::ShownPath(target) + "\"\r\n" + RestoreExistsText);
  } catch (const std::exception &e) {
    reader.reset();
    fs::DeleteTree(stage);
    if (lib::IsCancelException(e))
      throw;
    throw rtl::Exception(std::string(RestoreFailedText) + e.what());
  }
  return target;
}

std::string BackupTestFolder() {
  return common::IncludeTrailingBackslash(fs::PrivateTempDir()) + BackupTestFolderName;
}

void TestBackupPackage(const std::string &packageFile, lib::IProgress *progress,
                       taskmodel::IReportLoader *loader, const TRestoreLimits &limits) {
  Report(progress, TestingBackupText);
  // Another program testing a backup at the same time would delete or
  // fill the same folder: one test at a time.
  fs::TTempNameLock testing(BackupTestFolderName);
  const std::string folder = BackupTestFolder();
  fs::DeleteTree(folder);
  std::unique_ptr<common::TFileUnZip> reader = OpenBackup(packageFile);
  try {
    UnpackBackup(*reader, folder, progress, limits);
  } catch (const std::exception &e) {
    reader.reset();
    fs::DeleteTree(folder);
    throw rtl::Exception(std::string(RestoreFailedText) + e.what());
  }
  reader.reset();
  taskmodel::TTask task(loader);
  task.OpenFolder(folder, true);
  const std::vector<taskmodel::TTaskReport *> reports = task.Reports().LoadedDataReports();
  task.Reports().OpenReportTables(reports);
  task.Reports().CloseTablesOf(reports);
}

} // namespace exchange::maintenance
