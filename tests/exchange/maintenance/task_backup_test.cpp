/*
 * Packs a demo task folder into a backup package and restores it, comparing folders file by file.
 * The fixture makes the task and its package first; the tests then restore that package, read its
 * entries, or offer hand-written packages that must be refused. A progress object that counts
 * detail lines lets a test cancel or kill a restore at a chosen point. While it runs, a restore
 * works in a folder ending in ".~restore", so the tests check both that name and the final ".QRP"
 * one.
 */
#include "exchange/maintenance/task_backup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "common/archive/file_zip.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace taskbackuptest {

namespace mt = exchange::maintenance;
namespace stdfs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::string SysPath(const stdfs::path &path) {
  return fs::FromNative(path.string());
}

// Every file below the folder by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const stdfs::path &folder) {
  std::map<std::string, std::string> files;
  // Only regular files are entered, so two trees compare equal even if they differ in empty
  // folders. The map sorts by path, which makes the order of the directory walk irrelevant.
  for (const auto &entry : stdfs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[stdfs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
  return files;
}

class LogProgress : public testsupport::StopProgress {
public:
  // The line is stored before the hook runs, so the hook gets 1 for the first line. The count
  // covers the object's whole life, since nothing here clears the lines.
  void SetDetail(const std::string &text) override {
    lines.push_back(text);
    if (onLine)
      onLine(lines.size());
  }
  bool IsCancelled() const override { return cancelled; }
  // Gives the same flag as IsCancelled, but as an exception, for callers that want to be unwound
  // rather than poll.
  void CheckCancel() override {
    if (cancelled)
      throw rtl::ECancelException();
  }
  std::vector<std::string> lines;
  std::function<void(std::size_t)> onLine;
  bool cancelled = false;
};

// Turns the outcome into text that can be compared. An action that succeeds gives "no error", so a
// missing refusal shows up as a plain mismatch.
std::string ErrorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "no error";
}

// A package written by hand: header and entries as given.
void WritePackage(const stdfs::path &file, const std::string &header,
                  const std::vector<std::pair<std::string, std::string>> &entries,
                  const stdfs::path &scratch) {
  common::TFileZip zip(SysPath(file));
  zip.SetHeader(header);
  int n = 0;
  for (const auto &[name, bytes] : entries) {
    // The bytes go into numbered files "e0", "e1" and so on, because an entry name under test may
    // not be usable as a real path. AddFile takes the name for the archive separately.
    const stdfs::path source = scratch / ("e" + std::to_string(n++));
    WriteFileBytes(source, bytes);
    zip.AddFile(SysPath(source), name);
  }
  zip.Pack();
}

class TaskBackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path() / "src", samples::builder::DemoTask());
    // A file two levels down makes the tests cover nested paths as well as the top folder.
    WriteFileBytes(folder / "_Resource" / "deep" / "note.txt", "kept");
    package = dir.path() / "Demo.PAK";
    mt::BackupTask(SysPath(folder), SysPath(package), &progress);
    stdfs::create_directories(dir.path() / "to");
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  stdfs::path package;
  LogProgress progress;
  taskmodel::TReportFileLoader loader;
};

TEST_F(TaskBackupTest, RestoredTaskIsByteIdenticalAndOpens) {
  const stdfs::path target = dir.path() / "to" / "Demo.QRP";
  EXPECT_EQ(mt::RestoreTask(SysPath(package), SysPath(dir.path() / "to"), &progress),
            SysPath(target));
  EXPECT_EQ(Tree(target), Tree(folder));
  // The working folder must be gone once the restore has succeeded.
  EXPECT_FALSE(stdfs::exists(dir.path() / "to" / "Demo.QRP.~restore"));

  taskmodel::TTask task(&loader);
  task.OpenFolder(SysPath(target), true);
  EXPECT_EQ(task.TaskCaption, "税收调查演示任务");
  EXPECT_FALSE(task.Reports().LoadedDataReports().empty());

  mt::TestBackupPackage(SysPath(package), &progress, &loader);
  EXPECT_TRUE(stdfs::exists(fs::ToNative(mt::BackupTestFolder()) + "/TASK.PRJ"));

  // A second restore over the same folder stops before writing anything.
  WriteFileBytes(target / "TASK.PRJ", "changed");
  const auto before = Tree(target);
  EXPECT_EQ(
      ErrorOf([&] { mt::RestoreTask(SysPath(package), SysPath(dir.path() / "to"), nullptr); }),
      "任务\"" + fs::ShownPath(SysPath(target)) + "\"\r\n已经存在，不能覆盖！");
  EXPECT_EQ(Tree(target), before);
}

TEST_F(TaskBackupTest, PackageHoldsEveryFileUnderItsPathFromTheFolder) {
  common::TFileUnZip reader(SysPath(package));
  EXPECT_EQ(reader.GetHeader(), "quill task backup package.");
  std::vector<std::string> names;
  std::string name;
  std::int64_t length = 0;
  // Steps from entry to entry without unpacking, until it returns false at the end.
  while (reader.SkipNext(name, length))
    names.push_back(name);
  // Tree counts files only, so equal numbers mean the package has no separate entries for folders.
  EXPECT_EQ(names.size(), Tree(folder).size());
  EXPECT_NE(std::find(names.begin(), names.end(), "\\TASK.PRJ"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "\\_Resource\\deep\\note.txt"), names.end());

  // An empty folder gives the header and a zero size.
  stdfs::create_directories(dir.path() / "Empty.QRP");
  mt::BackupTask(SysPath(dir.path() / "Empty.QRP"), SysPath(dir.path() / "e.PAK"), nullptr);
  common::TFileUnZip empty(SysPath(dir.path() / "e.PAK"));
  EXPECT_EQ(empty.SizeText(), "size=0");
  EXPECT_FALSE(empty.SkipNext(name, length));

  // Another extension restores as a ".QRP" folder all the same.
  stdfs::copy_file(package, dir.path() / "X.bak");
  mt::RestoreTask(SysPath(dir.path() / "X.bak"), SysPath(dir.path() / "to"), nullptr);
  EXPECT_TRUE(stdfs::exists(dir.path() / "to" / "X.QRP" / "TASK.PRJ"));
}

TEST_F(TaskBackupTest, OnlyTaskFoldersAreBackedUp) {
  const stdfs::path net = dir.path() / "Net.WRP";
  WriteFileBytes(net / "TASK.TSK", "t");
  stdfs::create_directories(dir.path() / "Bare.QRP");
  bool isQrp = false;
  // The result and the flag answer different questions: Net.WRP with its TASK.TSK is a task folder
  // but not a QRP one, and Bare.QRP shows that the extension alone does not make a task.
  EXPECT_TRUE(mt::IsTaskFolder(SysPath(folder), isQrp));
  EXPECT_TRUE(isQrp);
  EXPECT_TRUE(mt::IsTaskFolder(SysPath(net), isQrp));
  EXPECT_FALSE(isQrp);
  EXPECT_FALSE(mt::IsTaskFolder(SysPath(dir.path() / "Bare.QRP"), isQrp));

  const stdfs::path out = dir.path() / "net.PAK";
  EXPECT_EQ(ErrorOf([&] { mt::BackupTask(SysPath(net), SysPath(out), nullptr); }),
            SysPath(net) + "不是一个任务文件！");
  EXPECT_FALSE(stdfs::exists(out));
}

TEST_F(TaskBackupTest, ForeignOrHostilePackagesAreRefusedAndLeaveNothing) {
  const stdfs::path to = dir.path() / "to";
  const stdfs::path scratch = dir.path() / "scratch";
  const auto expectRefused = [&](const stdfs::path &file, const std::string &message,
                                 const mt::TRestoreLimits &limits) {
    SCOPED_TRACE(file.filename().string());
    const std::string error =
        ErrorOf([&] { mt::RestoreTask(SysPath(file), SysPath(to), nullptr, limits); });
    // Only the beginning is compared, so a case may give just the general failure text and accept
    // whatever detail follows it.
    EXPECT_EQ(error.substr(0, message.size()), message) << error;
    // Every case restores into the same folder, so each must leave it empty, with no working
    // folder either, or the next case would fail for the wrong reason.
    EXPECT_TRUE(stdfs::is_empty(to));
    EXPECT_FALSE(stdfs::exists(dir.path() / "outside.txt"));
  };
  const mt::TRestoreLimits open;

  // The header lacks only its final full stop, and the next one differs only in case, so the
  // header has to match exactly.
  WritePackage(dir.path() / "NoStop.PAK", "quill task backup package", {{"\\a", "1"}}, scratch);
  expectRefused(dir.path() / "NoStop.PAK",
                SysPath(dir.path() / "NoStop.PAK") + "不是一个合法的任务备份文件！", open);
  WritePackage(dir.path() / "Upper.PAK", "QUILL TASK BACKUP PACKAGE.", {}, scratch);
  expectRefused(dir.path() / "Upper.PAK",
                SysPath(dir.path() / "Upper.PAK") + "不是一个合法的任务备份文件！", open);
  WriteFileBytes(dir.path() / "Plain.PAK", "not an archive");
  // A file that is no archive gets its own wording, with a line break after the path and a
  // half-width "!".
  expectRefused(dir.path() / "Plain.PAK",
                SysPath(dir.path() / "Plain.PAK") + "\r\n不是一个合法的任务备份文件!", open);

  const std::string failed = "在解压缩过程中出现错误,恢复任务失败！";
  const std::string header = "quill task backup package.";
  // The first entry is acceptable, so the bad one is met only after it. From "to/Up.QRP" two steps
  // up lead to the folder holding "to", which is where expectRefused looks for outside.txt.
  WritePackage(dir.path() / "Up.PAK", header, {{"\\a", "1"}, {"\\..\\..\\outside.txt", "x"}},
               scratch);
  expectRefused(dir.path() / "Up.PAK", failed, open);
  // AUX is a reserved device name on Windows, even with an extension and inside a subfolder.
  WritePackage(dir.path() / "Dev.PAK", header, {{"\\a", "1"}, {"\\sub\\aux.txt", "x"}}, scratch);
  expectRefused(dir.path() / "Dev.PAK", failed + "压缩包中的文件名不合法：\\sub\\aux.txt", open);
  WritePackage(dir.path() / "Jnl.PAK", header, {{"\\a", "1"}, {"\\unitrecode-3-1.jnl", "x"}},
               scratch);
  expectRefused(dir.path() / "Jnl.PAK",
                failed + "备份文件中带有单位代码修改日志，不能恢复：\\unitrecode-3-1.jnl", open);
  // Three entries against a limit of two: the refusal is due to the count alone, as the names and
  // sizes are harmless.
  WritePackage(dir.path() / "Many.PAK", header, {{"\\a", "1"}, {"\\b", "2"}, {"\\c", "3"}},
               scratch);
  expectRefused(dir.path() / "Many.PAK", failed + "备份文件中的文件过多", {.maxEntries = 2});
  WritePackage(dir.path() / "Big.PAK", header, {{"\\a", std::string(5000, 'a')}}, scratch);
  expectRefused(dir.path() / "Big.PAK", failed, {.maxBytes = 1000});
}

// A restore refuses a journal, so a backup never carries one: what a
// stopped program left is rolled back before packing.
TEST_F(TaskBackupTest, AJournalLeftInTheTaskIsRolledBackBeforeTheBackup) {
  WriteFileBytes(folder / "UnitRecode-1-1.jnl", "UNITRECODE 1\nEND\n");
  mt::BackupTask(SysPath(folder), SysPath(package), nullptr);
  EXPECT_FALSE(stdfs::exists(folder / "UnitRecode-1-1.jnl"));
  // Since a restore refuses a journal entry, its success here shows that the new package has none.
  EXPECT_EQ(mt::RestoreTask(SysPath(package), SysPath(dir.path() / "to"), nullptr),
            SysPath(dir.path() / "to" / "Demo.QRP"));
}

TEST_F(TaskBackupTest, StoppedRestoreLeavesNoFolder) {
  // The fixture's backup used this same progress object, so lines it reported count towards the
  // three as well.
  progress.onLine = [&](std::size_t n) { progress.cancelled = n > 3; };
  EXPECT_THROW(mt::RestoreTask(SysPath(package), SysPath(dir.path() / "to"), &progress),
               rtl::ECancelException);
  EXPECT_TRUE(stdfs::is_empty(dir.path() / "to"));
}

// A restore killed halfway leaves the task it came from whole and no task
// folder; the next restore makes the whole task.
class TaskRestoreCrashTest : public TaskBackupTest {};

TEST_F(TaskRestoreCrashTest, KilledRestoreLeavesNoHalfTask) {
  const auto source = Tree(folder);
  const stdfs::path to = folder.parent_path(); // beside the task it came from
  // The restored folder is named after the package. Under its old name the target would be
  // Demo.QRP, which already exists here, and the restore would be refused.
  stdfs::rename(package, dir.path() / "Again.PAK");
  const std::string copy = SysPath(dir.path() / "Again.PAK");
  // The restore runs in a child process because SIGKILL ends a process at once, with no
  // destructors or handlers to tidy up. The parent survives to inspect the disk.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LogProgress killer;
    killer.onLine = [](std::size_t n) {
      if (n > 4)
        ::raise(SIGKILL);
    };
    try {
      mt::RestoreTask(copy, SysPath(to), &killer);
    } catch (...) {
    }
    // Reached only if the kill did not happen. _exit skips the fixture's destructors, which would
    // otherwise delete the folder the parent still uses, and the normal exit then fails the
    // WIFSIGNALED check.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(stdfs::exists(to / "Again.QRP.~restore")); // killed halfway
  EXPECT_FALSE(stdfs::exists(to / "Again.QRP"));
  EXPECT_EQ(Tree(folder), source);

  // Runs with the killed restore's working folder still in place, so leftovers must neither block
  // the restore nor end up in the result.
  mt::RestoreTask(copy, SysPath(to), nullptr);
  EXPECT_EQ(Tree(to / "Again.QRP"), source);
  EXPECT_FALSE(stdfs::exists(to / "Again.QRP.~restore"));
}

} // namespace taskbackuptest
