/*
 * Exercises the list of registered tasks against a settings folder inside a temporary directory.
 * Store writes subkeys directly, Reload brings them into a TRpTaskRegMgr, and SaveToRegistry
 * writes the list back, where StoredKeys or a second manager reads it. Register and Unregister
 * change the stored keys without a separate save. The later tests let two managers and then two
 * processes share one store, and finally ask for the saved tasks through the task model's own
 * interface.
 */
#include "units/registry/rp_task_reg_mgr.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/win/registry.h"
#include "taskmodel/model/model_constants.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using units::TRpTaskRegMgr;
using units::TTaskEntry;

namespace {

class TaskRegistryTest : public ::testing::Test {
protected:
  void SetUp() override { win::SetSettingsFolder(dir.file("config")); }
  void TearDown() override {
    // Runs before the folder is reset, so the program-wide manager goes while the store it worked
    // on is still the current one.
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  // Stores a subkey of the list as another program would have.
  void Store(const std::string &key, const TTaskEntry &e) {
    win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // entry missing.
    ASSERT_TRUE(reg.OpenKey("\\" + taskmodel::TaskListRegKey + "\\" + key, true));
    reg.WriteString("Caption", e.Caption);
    reg.WriteString("FileName", e.FileName);
    reg.WriteString("Guid", e.Guid);
    reg.WriteString("MainVersion", e.MainVersion);
    reg.WriteString("SecondVersion", e.SecondVersion);
    reg.WriteString("Group", e.Group);
  }
  std::vector<std::string> StoredKeys() const {
    win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
    // Opened without creating the key, so that looking at the store does not change it.
    reg.OpenKey("\\" + taskmodel::TaskListRegKey, false);
    return reg.GetKeyNames();
  }
  static std::vector<std::string> Captions(const TRpTaskRegMgr &m) {
    std::vector<std::string> list;
    for (int i = 0; i < m.Count(); ++i)
      list.push_back(m.GetItem(i).Caption);
    return list;
  }
  // A task file that exists, "<temp>\<name>.QRP\TASK.PRJ".
  std::string ExistingTaskFile(const std::string &name) {
    // The folder and file are made with the native path, but the returned name has the backslash
    // form the registry entries use. The content is a bare "x", because the tests using it need
    // the file to exist, not to be a readable task.
    const std::filesystem::path folder = dir.path() / (name + ".QRP");
    std::filesystem::create_directories(folder);
    testsupport::WriteFileBytes(folder / "TASK.PRJ", "x");
    return fs::FromNative(folder.string()) + "\\TASK.PRJ";
  }

  testsupport::TempDir dir;
};

TEST(TaskKeyNames, SortByTheirNumberAndNamesWithoutThePrefixFirst) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {{"Task9", "Task10", -1}, {"Task10", "Task2", 1}, {"Other", "Task1", -1},
               {"Task1", "Task1", 0},   {"Task1", "Other", 1},  {"MyTask3", "Task2", 1}};
  // As plain text "Task10" would come before "Task9"; by number 9 is below 10. "MyTask3" shows
  // that the prefix may stand inside the name: it is ordered by its 3, after "Task2", and not put
  // first like "Other". Only the sign of the result counts.
  for (const Case &c : cases) {
    const int r = units::CompareTaskKeyNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

TEST_F(TaskRegistryTest, LoadsInKeyOrderTheFirstEntryOfEachFile) {
  // Stored out of order on purpose. The sorted keys are Other, Task1, Task2, Task10, and Task2
  // names the same file as Task1 apart from letter case, so C2 is dropped and C10 takes index 2.
  Store("Task10", {"C10", "d:\\t\\c.qrp\\task.prj", "{G}", "1", "", ""});
  Store("Task2", {"C2", "D:\\T\\A.QRP\\TASK.PRJ", "{G}", "2", "", ""});
  Store("Task1", {"C1", "D:\\T\\a.qrp\\task.prj", "{G}", "1", "", "组"});
  Store("Other", {"CO", "D:\\T\\O.QRP\\TASK.PRJ", "{H}", "1", "", ""});
  TRpTaskRegMgr m;
  m.Reload();
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"CO", "C1", "C10"}));
  EXPECT_EQ(m.GetItem(1).Group, "组");
  // The duplicate stays in the store; only the first is loaded.
  EXPECT_EQ(StoredKeys().size(), 4u);
  EXPECT_EQ(m.IndexOfFile("D:\\T\\A.QRP\\TASK.PRJ"), 1);
  EXPECT_EQ(m.ItemOrNil(3), nullptr);
  TTaskEntry copy{"keep", "", "", "", "", ""};
  // An index outside the list leaves the target as it was, so callers can fill in defaults
  // beforehand.
  m.CopyEntry(7, copy);
  EXPECT_EQ(copy.Caption, "keep");
  // C1 and C10 share this GUID and version; the first in list order wins.
  EXPECT_TRUE(m.FindTask("{G}", "1", copy));
  EXPECT_EQ(copy.Caption, "C1");
  EXPECT_FALSE(m.FindTask("{G}", "3", copy));
}

TEST_F(TaskRegistryTest, LookUpByGuidWithoutVersionWantsATaskFile) {
  Store("Task1", {"pkg", "D:\\T\\A.QSK", "{G}", "1", "", ""});
  Store("Task2", {"v2", "D:\\T\\B.QRP\\Task.Prj", "{G}", "2", "", ""});
  Store("Task3", {"v1", "D:\\T\\C.QRP\\TASK.PRJ", "{G}", "1", "", ""});
  TRpTaskRegMgr m;
  m.Reload();
  // Without a version the package at index 0 is passed over, and the first entry whose file is
  // TASK.PRJ, in any letter case, is taken. With version "1" the package itself matches. GUIDs,
  // unlike file names, are compared with their case, so "{g}" finds nothing.
  EXPECT_EQ(m.IndexOf("{G}", ""), 1);
  EXPECT_EQ(m.IndexOf("{G}", "1"), 0);
  EXPECT_EQ(m.IndexOf("{g}", ""), -1);
  EXPECT_EQ(m.IndexOfEntry({"", "", "{G}", "1", "", ""}), 0);
}

TEST_F(TaskRegistryTest, OpeningAgainMovesToTheTopAndKeepsTheGroup) {
  TRpTaskRegMgr m;
  m.AddTask("{A}", "1", "1", "A", "D:\\A.QRP\\TASK.PRJ");
  m.AddTask("{B}", "1", "1", "B", "D:\\B.QRP\\TASK.PRJ");
  // A new task goes in at the front, so the list runs from the latest opened to the oldest.
  ASSERT_EQ(Captions(m), (std::vector<std::string>{"B", "A"}));
  m.GetItem(1).Group = "月报";
  // The file differs from the stored one just in letter case, so this is the same entry: caption
  // and second version are replaced, and the group, which AddTask is not given, is carried over.
  m.AddTask("{A}", "1", "2", "A2", "d:\\a.qrp\\task.prj");
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"A2", "B"}));
  EXPECT_EQ(m.GetItem(0).Group, "月报");
  EXPECT_EQ(m.GetItem(0).SecondVersion, "2");
  rtl::TStringList captions;
  captions.Add("x");
  // Captions are appended to what the list already holds: "x" and the two tasks make three.
  m.GetCaptions(captions);
  EXPECT_EQ(captions.Count(), 3);
}

TEST_F(TaskRegistryTest, ASecondCopyOfAVersionIsRefusedWhileTheFirstExists) {
  const std::string first = ExistingTaskFile("First");
  TRpTaskRegMgr m;
  m.AddTask("{A}", "1", "1", "A", first);
  try {
    // Same GUID and version under another file, while the first file is still on disk: that
    // combination raises the conflict.
    m.AddTask("{A}", "1", "1", "A", "D:\\Copy.QRP\\TASK.PRJ");
    FAIL() << "no conflict raised";
  } catch (const rtl::Exception &e) {
    // "TASK.PRJ" has 8 characters, so the message ends with the folder of the first copy,
    // including its backslash.
    EXPECT_EQ(e.Message, units::VersionExistsText + first.substr(0, first.size() - 8));
  }
  EXPECT_EQ(m.Count(), 1);
  // Another major version, or the same file, is no conflict.
  m.AddTask("{A}", "2", "1", "A", "D:\\Copy.QRP\\TASK.PRJ");
  m.AddTask("{A}", "1", "1", "A", first);
  EXPECT_EQ(m.Count(), 2);
  // A copy whose file is gone gives way to the new one.
  m.Clear();
  m.AddTask("{A}", "1", "1", "Gone", "D:\\Gone.QRP\\TASK.PRJ");
  m.AddTask("{A}", "1", "1", "New", first);
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"New"}));
}

TEST_F(TaskRegistryTest, SavingWritesExactlyTheListAsNumberedKeys) {
  for (int i = 1; i <= 4; ++i)
    Store("Task" + std::to_string(i),
          {"C" + std::to_string(i), "D:\\" + std::to_string(i) + ".QRP\\TASK.PRJ", "{G}",
           std::to_string(i), "", ""});
  Store("Stray", {"S", "D:\\1.QRP\\TASK.PRJ", "{G}", "1", "", ""});
  TRpTaskRegMgr m;
  m.Reload();
  // Stray has no number and sorts first, so it claims 1.QRP and Task1 is left out as its
  // duplicate.
  ASSERT_EQ(Captions(m), (std::vector<std::string>{"S", "C2", "C3", "C4"}));
  m.Delete(1);
  m.SaveToRegistry();
  // Three entries remain after C2 is deleted and are numbered from 1 in list order. Stray, the old
  // Task4 and the unloaded duplicate leave no key behind.
  EXPECT_EQ(StoredKeys(), (std::vector<std::string>{"Task1", "Task2", "Task3"}));
  TRpTaskRegMgr again;
  again.Reload();
  EXPECT_EQ(Captions(again), (std::vector<std::string>{"S", "C3", "C4"}));
}

TEST_F(TaskRegistryTest, RegisteringIsRefusedWhateverKeyHoldsTheVersion) {
  Store("Odd", {"A", "D:\\A.QRP\\TASK.PRJ", "{A}", "1", "7", ""});
  TRpTaskRegMgr m;
  m.Reload();
  try {
    // Caption and file differ from the stored entry, and its key has no number; the match on GUID
    // and version is enough to refuse.
    m.Register({"副本", "D:\\X\\B.QRP\\TASK.PRJ", "{A}", "1", "7", ""});
    FAIL() << "registered twice";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "任务 \"副本\"已注册!\r\nGuid={A}\r\nMajorVersion=1\r\nMinorVersion=7\r\n"
                         "path=D:\\X\\B.QRP");
  }
  m.Register({"B", "D:\\B.QRP\\TASK.PRJ", "{B}", "1", "", ""});
  // The new key is Task2 although no Task1 exists, so the numbers in the store need not begin at
  // 1. FindRegistryKey hands back that number.
  EXPECT_EQ(StoredKeys(), (std::vector<std::string>{"Odd", "Task2"}));
  int n = 0;
  ASSERT_TRUE(m.FindRegistryKey("{B}", "1", n));
  EXPECT_EQ(n, 2);
  // GUID and main version suffice to find the entry; the stored second version "7" need not be
  // given. Both the key and the loaded item go.
  m.Unregister({"", "", "{A}", "1", "", ""});
  EXPECT_EQ(StoredKeys(), (std::vector<std::string>{"Task2"}));
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"B"}));
  m.Unregister({"", "", "{C}", "1", "", ""}); // not stored: nothing happens
  EXPECT_EQ(m.Count(), 1);
}

// Another program saves its list between this one's reading and saving:
// what either added stays, what this one removed goes.
TEST_F(TaskRegistryTest, SavingKeepsWhatAnotherProgramChangedMeanwhile) {
  Store("Task1", {"Old", "D:\\Old.QRP\\TASK.PRJ", "{O}", "1", "", ""});
  Store("Task2", {"Keep", "D:\\Keep.QRP\\TASK.PRJ", "{K}", "1", "", ""});
  TRpTaskRegMgr mine;
  mine.Reload();
  TRpTaskRegMgr theirs;
  theirs.Reload();
  theirs.AddTask("{T}", "1", "1", "Theirs", "D:\\T.QRP\\TASK.PRJ");
  // This save still contains Old, so the store holds Theirs, Old and Keep when the other manager
  // saves.
  theirs.SaveToRegistry();
  mine.Delete(mine.IndexOfFile("D:\\Old.QRP\\TASK.PRJ"));
  mine.AddTask("{M}", "1", "1", "Mine", "D:\\M.QRP\\TASK.PRJ");
  // Saving merges instead of overwriting: Theirs, unknown to this manager, is appended to its
  // list, and Old stays out because it was deleted here.
  mine.SaveToRegistry();
  EXPECT_EQ(Captions(mine), (std::vector<std::string>{"Mine", "Keep", "Theirs"}));
  TRpTaskRegMgr fresh;
  fresh.Reload();
  EXPECT_EQ(Captions(fresh), Captions(mine));
}

TEST_F(TaskRegistryTest, TwoProgramsAddingAtOnceLoseNoEntry) {
  constexpr int kTasks = 12;
  // The pipe is a starting gate: both children wait in read until the last write end is closed,
  // and then run at the same time.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      char c;
      // The child's inherited write end has to go, or the child would keep the pipe open itself
      // and wait forever.
      close(go[1]);
      // End of file, a result of 0, is the signal to start. A byte or an error ends the child with
      // code 2, and an exception below gives code 3, so the printed status tells them apart.
      if (read(go[0], &c, 1) != 0)
        _exit(2);
      try {
        TRpTaskRegMgr m;
        for (int i = 0; i < kTasks; ++i) {
          m.Reload();
          const std::string name = "P" + std::to_string(p) + "T" + std::to_string(i);
          m.AddTask("{" + name + "}", "1", "1", name, "D:\\" + name + ".QRP\\TASK.PRJ");
          m.SaveToRegistry();
        }
      } catch (...) {
        _exit(3);
      }
      // _exit skips destructors and the test framework's shutdown, which belong to the parent; the
      // temporary folder must outlive the child.
      _exit(0);
    }
  }
  close(go[0]);
  close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  win::SetSettingsFolder(dir.file("config"));
  TRpTaskRegMgr m;
  m.Reload();
  // Names such as P0T3 are unique to process and round, so a save overwriting the other's entry
  // would leave fewer than 24.
  EXPECT_EQ(m.Count(), 2 * kTasks);
  EXPECT_EQ(StoredKeys().size(), static_cast<std::size_t>(2 * kTasks));
}

TEST_F(TaskRegistryTest, TheTaskModelAsksTheProgramsList) {
  TRpTaskRegMgr m;
  m.AddTask("{A}", "1", "1", "A", "D:\\T\\A.QRP\\TASK.PRJ");
  m.AddTask("{P}", "1", "1", "P", "D:\\T\\P.QSK");
  m.SaveToRegistry();
  const taskmodel::ITaskRegistry &tasks = units::InstalledTasks();
  EXPECT_EQ(tasks.TaskFileOfGuid("{A}"), "D:\\T\\A.QRP\\TASK.PRJ");
  // The entry is stored, but its file is a package and not a TASK.PRJ, so there is no task file to
  // give.
  EXPECT_EQ(tasks.TaskFileOfGuid("{P}"), "");
  EXPECT_TRUE(tasks.HoldsTaskFile("d:\\t\\a.qrp\\task.prj"));
  EXPECT_TRUE(units::IsRegisteredTaskFolder("D:\\T\\A.QRP"));
  // Letter case and a closing backslash make no difference, but a parent folder of a task does not
  // count as registered.
  EXPECT_TRUE(units::IsRegisteredTaskFolder("D:\\T\\a.QRP\\"));
  EXPECT_FALSE(units::IsRegisteredTaskFolder("D:\\T"));
  EXPECT_FALSE(units::IsRegisteredTaskFolder(""));
}

} // namespace
