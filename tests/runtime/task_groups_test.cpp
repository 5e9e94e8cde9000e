// Task groups over the installed-task list, the move from the older list
// and the start counter of the move dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "runtime/users/task_groups.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

namespace store = win::store;

// Exercises the group model, the move from the older task list and the start counter without any
// window. Group tests register tasks, load TTaskGroups from the registry, change the groups in
// memory and write them back with SaveTaskGroups; a second registry then reads what was stored.
// Move tests write keys into the older list, load them through a probe function and move them by
// index. The settings folder is temporary and set anew for each fixture, so keys do not carry over
// between tests.
struct TaskGroupsFixture : ::testing::Test {
  testsupport::TempDir dir;
  TaskGroupsFixture() { win::SetSettingsFolder(dir.file("config")); }
  ~TaskGroupsFixture() override { win::SetSettingsFolder(""); }

  static units::TTaskEntry Entry(const std::string &n, const std::string &group) {
    // Entry("1", "甲") gives 任务1 with the file C:\t1.QRP\TASK.PRJ and the guid {G1}. Two calls with
    // the same number therefore make the same task, which the duplicate test relies on.
    return {"任务" + n, "C:\\t" + n + ".QRP\\TASK.PRJ", "{G" + n + "}", "1", "0", group};
  }
  void WriteOld(const std::string &key, const units::TTaskEntry &e) const {
    const std::string path = OldTaskListKey() + "\\" + key;
    store::CreateKey(win::HKEY_LOCAL_MACHINE, path);
    const std::pair<const char *, std::string> values[] = {
        {"Caption", e.Caption},         {"FileName", e.FileName},           {"Guid", e.Guid},
        {"MainVersion", e.MainVersion}, {"SecondVersion", e.SecondVersion}, {"Group", e.Group}};
    for (const auto &[name, text] : values)
      store::WriteValue(win::HKEY_LOCAL_MACHINE, path, name, {win::RegDataType::String, text, 0});
  }
  static std::vector<std::string> Names(const TTaskGroups &groups) {
    std::vector<std::string> names;
    // A group reads as its name and task count, as in "AB:2"; the group without a name gives ":1".
    for (int i = 0; i < groups.Count(); ++i)
      names.push_back(groups.GroupAt(i).Name + ":" +
                      std::to_string(groups.GroupAt(i).Items.size()));
    return names;
  }
};

TEST_F(TaskGroupsFixture, GroupsFollowTheRegistryAndTheEditorWritesThemBack) {
  units::TRpTaskRegMgr registry;
  // The order matters: "AB" comes after "ab" and so gives their common group its name.
  for (const auto &e : {Entry("1", "税收"), Entry("2", ""), Entry("3", "ab"), Entry("4", "AB")})
    registry.Register(e);
  TTaskGroups groups;
  // The groups do not keep the order of registration: "税收" was registered first but stands last,
  // and the group without a name comes first.
  groups.Reload(registry);
  // Names differing in case are one group, named as the later task says.
  EXPECT_EQ(Names(groups), (std::vector<std::string>{":1", "AB:2", "税收:1"}));

  // The task without a group moves into "AB"; a new empty group is kept
  // only while the editor is open.
  EXPECT_EQ(NewTaskGroupName(groups), "新建任务组");
  groups.FindOrAddGroup("新建任务组");
  EXPECT_EQ(NewTaskGroupName(groups), "新建任务组1");
  // The target is found as "ab" although the group is now called "AB", as the lookup ignores case
  // too.
  groups.MoveItem(groups.FindGroup(""), 0, groups.FindGroup("ab"));
  // The task of "税收" leaves every group.
  groups.MoveItem(groups.FindGroup("税收"), 0, groups.FindOrAddGroup(""));
  SaveTaskGroups(groups, registry);

  units::TRpTaskRegMgr again;
  again.Reload();
  std::vector<std::string> stored;
  for (int i = 0; i < again.Count(); ++i)
    stored.push_back(again.GetItem(i).Caption + "=" + again.GetItem(i).Group);
  // Task 3 was registered under "ab" and comes back as "AB": saving writes the group's name to the
  // tasks in it. The tasks themselves keep their order of registration.
  EXPECT_EQ(stored, (std::vector<std::string>{"任务1=", "任务2=AB", "任务3=AB", "任务4=AB"}));
  // Groups are rebuilt from the tasks alone, so "税收" and the new group, both empty now, are gone,
  // and "AB" holds tasks 2, 3 and 4.
  groups.Reload(again);
  EXPECT_EQ(Names(groups), (std::vector<std::string>{":1", "AB:3"}));
}

TEST_F(TaskGroupsFixture, GroupNamesAreCheckedInOrder) {
  units::TRpTaskRegMgr registry;
  registry.Register(Entry("1", "税收"));
  registry.Register(Entry("2", "Other"));
  TTaskGroups groups;
  groups.Reload(registry);
  // The index of the group being renamed is passed along so that its own name does not count as
  // taken.
  const int self = groups.FindGroup("税收");
  const std::string chars = "任务组名称不能包含以下字符:\r\n*?,;<>/\\!";
  // Blanks alone count as empty, and the full-width comma and full stop are refused like the ASCII
  // signs. "OTHER" clashes with "Other" because case is ignored.
  struct Case {
    std::string name;
    std::string error;
  } cases[] = {
      {"  ", "任务组名称不能为空!"},
      {"a*b", chars},
      {"a，b", chars},
      {"甲。", chars},
      {"a\\b", chars},
      {"OTHER", "\"OTHER\"已存在!"},
      {"税收", ""},
      {" 新 ", ""},
      {"稅\\", chars},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckTaskGroupName(groups, self, c.name), c.error) << c.name;
  // A double-byte character whose second byte is a backslash is no
  // backslash.
  EXPECT_EQ(CheckTaskGroupName(groups, self, "\xB5\x5C"), "");
}

TEST_F(TaskGroupsFixture, MovedTasksLeaveTheOldListOnlyOnceRegistered) {
  WriteOld("Task1", Entry("1", "甲"));
  WriteOld("Task2", Entry("2", ""));
  WriteOld("Task3", Entry("1", "甲")); // the same file again
  units::TRpTaskRegMgr registry;
  registry.Register(Entry("2", "")); // registered before

  TMoveTaskList list;
  // The probe would tag any file, yet the loaded tasks have no tag, because their files do not
  // exist.
  list.Load(OldTaskListKey(), [](const std::string &, std::string &tag, int &kind) {
    tag = "sdms";
    kind = 0;
    return true;
  });
  ASSERT_EQ(list.Tasks().size(), 2u); // missing files keep their entries
  EXPECT_EQ(list.Tasks()[0].KeyName, "Task1");
  EXPECT_FALSE(TMoveTaskList::StartsChecked(list.Tasks()[0])); // a missing file has no tag

  // Move returns the captions of the tasks it could not register, so an empty result means that
  // both went over.
  EXPECT_TRUE(list.Move({0, 1}, registry).empty());
  // Task3 must be gone as well, although as a duplicate of Task1 it was never among the loaded
  // tasks.
  EXPECT_TRUE(store::SubKeyNames(win::HKEY_LOCAL_MACHINE, OldTaskListKey()).empty());
  units::TRpTaskRegMgr again;
  again.Reload();
  // Task 2 was registered beforehand and is not added twice, so task 1 lands at index 1.
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.GetItem(1).Group, "甲");

  // A registry that cannot be written keeps the task in the old list.
  WriteOld("Task5", Entry("5", ""));
  list.Load(OldTaskListKey(), [](const std::string &, std::string &, int &) { return true; });
  units::TRpTaskRegMgr broken("SOFTWARE\\Corvane\\\x01");
  EXPECT_EQ(list.Move({0}, broken), std::vector<std::string>{"任务5"});
  EXPECT_EQ(store::SubKeyNames(win::HKEY_LOCAL_MACHINE, OldTaskListKey()),
            std::vector<std::string>{"Task5"});
}

TEST_F(TaskGroupsFixture, TheOldListIsMadeWhenMissingAndUnreadableTasksAreDropped) {
  TMoveTaskList list;
  list.Load(OldTaskListKey(), [](const std::string &, std::string &, int &) { return true; });
  EXPECT_TRUE(list.Tasks().empty());
  EXPECT_TRUE(store::KeyExists(win::HKEY_LOCAL_MACHINE, OldTaskListKey()));

  units::TTaskEntry e = Entry("1", "");
  // This file exists but holds no task, so its entry is dropped, unlike the entries with missing
  // files in the test above.
  testsupport::WriteFileBytes(dir.file("TASK.PRJ"), "no task");
  e.FileName = fs::FromNative(dir.file("TASK.PRJ"));
  WriteOld("Task1", e);
  list.Load(OldTaskListKey(), ProbeTaskFile);
  EXPECT_TRUE(list.Tasks().empty());
}

TEST(TaskGroupsAutoRun, OnlyAPositiveNumberOpensTheDialogAndCountsDown) {
  // The whole text has to be a number: "2a" and " 2" are refused, and a refused value stays
  // exactly as it was.
  struct Case {
    const char *value;
    bool runs;
    const char *after;
  } cases[] = {{"3", true, "2"},    {"1", true, "0"}, {"0", false, "0"},  {"-1", false, "-1"},
               {"2a", false, "2a"}, {"", false, ""},  {" 2", false, " 2"}};
  for (const Case &c : cases) {
    common::TStringMap config;
    config.SetValue(MoveTaskAutoRunKey, c.value);
    EXPECT_EQ(TakeMoveTaskAutoRun(config), c.runs) << c.value;
    EXPECT_EQ(config.ValueOf(MoveTaskAutoRunKey), c.after) << c.value;
  }
  common::TStringMap config;
  config.SetValue(MoveTaskAutoRunKey, "3");
  int runs = 0;
  // Five starts on a value of 3 open the dialog three times, going 3, 2, 1, 0; the last two find 0
  // and leave it.
  for (int start = 0; start < 5; ++start)
    runs += TakeMoveTaskAutoRun(config) ? 1 : 0;
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(config.ValueOf(MoveTaskAutoRunKey), "0");
}

} // namespace
} // namespace runtime
