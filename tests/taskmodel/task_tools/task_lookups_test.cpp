/*
 * Checks the lookups a task makes by name: merging calculation items, recognising references to
 * them, and finding the period kind of a related task. For the last, a name leads through
 * RelatedTasks to a guid, and the registry turns that into a file to read.
 */
#include "taskmodel/task_tools/task_lookups.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

class LookupsRegistry : public ITaskRegistry {
public:
  std::string Path;
  std::string TaskFileOfGuid(const std::string &guid) const override {
    return guid == "{NB}" ? Path : std::string();
  }
};

TEST(TaskLookups, CalcItemsMergeByName) {
  TTask source, target;
  source.CalcItems = {{"A", 0, "1", "", "", ""}, {"B", 0, "2", "", "", ""}};
  target.CalcItems = {{"a", 1, "9", "", "", ""}};
  // Names match without regard to case: a already stands for A, so only B is added and counted.
  EXPECT_EQ(MergeCalcItems(source, target), 1);
  ASSERT_EQ(target.CalcItems.size(), 2u);
  EXPECT_EQ(target.CalcItems[0].Formula, "9"); // the target's own item stays
  EXPECT_EQ(target.CalcItems[1].Name, "B");
  EXPECT_TRUE(target.HeaderChanged);
  for (const char *text : {"%B%", "%b%"})
    EXPECT_TRUE(IsCalcItemRef(target, text)) << text;
  for (const char *text : {"%%", "B", "%C%", "%B"})
    EXPECT_FALSE(IsCalcItemRef(target, text)) << text;
}

TEST(TaskLookups, PeriodKindsOfRelatedTasksAreReadOncePerFile) {
  testsupport::TempDir dir;
  LookupsRegistry registry;
  registry.Path = fs::FromNative(dir.file("TASK.PRJ"));
  TTask other;
  other.BbqKind = 3;
  other.SaveToFile(registry.Path);
  TTask task;
  task.BbqKind = 1;
  task.RelatedTasks.Items = {{"{NB}", "NB", "年报\t1"}, {"{JB}", "JB", "季报\t1"}};
  task.SetTaskRegistry(&registry);

  TTaskPeriodKinds kinds;
  int kind = -1;
  // An empty name means the task itself.
  ASSERT_TRUE(kinds.KindOf(task, "", kind));
  EXPECT_EQ(kind, 1);
  EXPECT_FALSE(kinds.KindOf(task, "JB", kind)); // not installed
  testsupport::WriteFileBytes(dir.file("TASK.PRJ"), "damaged");
  // A failed reading is not kept, so the repaired file is read on the next call.
  EXPECT_FALSE(kinds.KindOf(task, "NB", kind));
  other.SaveToFile(registry.Path);
  ASSERT_TRUE(kinds.KindOf(task, "NB", kind));
  EXPECT_EQ(kind, 3);
  // With the file gone, only a remembered kind can answer.
  std::filesystem::remove(dir.file("TASK.PRJ"));
  ASSERT_TRUE(kinds.KindOf(task, "nb", kind)); // kept from the first reading
  EXPECT_EQ(kind, 3);
}

} // namespace
} // namespace taskmodel
