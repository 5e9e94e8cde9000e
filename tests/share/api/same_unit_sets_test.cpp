/*
 * Checks which data sets TSameBBHDataSetMgr lists as the same-unit sets of another one, and when
 * its cache is emptied. A set counts if its Userinfo.ini has SameBBH=true and its folder holds the
 * unit table; LinkedDataset names the set it belongs to, or main if absent. The first test uses
 * the cache directly. The second goes through the task, which has a cache once a table engine is
 * set and clears it on a change of data set.
 */
#include "taskmodel/task/same_unit_sets.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/file_io.h"
#include "platform/xbase/d4api.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

TEST(SameUnitSets, SetsAreCachedUnderTheDataSetTheyBelongTo) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TTask task;
  task.TaskFile = dir.file("T.QRP") + "\\TASK.PRJ";
  task.UnitReportName = "UNITS";
  const std::string root = task.Paths().DataRootPath();
  // Of these folders main gets S1 and S2, and DS2 gets S4. S2 is created before S1, so the
  // expected order shows that the result is sorted by name.
  struct Set {
    const char *name, *userinfo;
    bool table;
  } sets[] = {
      {"S2", "SameBBH=true\r\n", true},                       // main by default
      {"S1", "SameBBH=true\r\nLinkedDataset=main\r\n", true}, // main
      {"S3", "SameBBH=true\r\n", false},                      // no unit table: left out
      {"S4", "SameBBH=true\r\nLinkedDataset=DS2\r\n", true},  // DS2
      {"DS2", "", true},                                      // an ordinary set
      {"S5", "SameBBH=TRUE\r\nLinkedDataset=DS2\r\n", true},  // not "true"
  };
  for (const Set &set : sets) {
    // The ini file is written first because this also makes the set's folder, which the table
    // needs.
    testsupport::WriteFileBytes(rtl::NativeFileName(root + set.name + "\\Userinfo.ini"),
                                set.userinfo);
    if (set.table)
      xbase::d4close(
          xbase::d4create(&engine, root + set.name + "\\UNITS.dbf", {{"BBQ", 'C', 8, 0}}));
  }

  TSameBBHDataSetMgr cache(task, engine);
  // A lookup that finds sets replaces the list, so this entry must be gone afterwards. A name
  // without any sets, such as OTHER below, leaves the list as it was.
  TSameBBHDataSetMgr::TSetTables list{{"untouched", nullptr}};
  // The upper-case name finds the sets that belong to main, so the owner's name is matched without
  // regard to case.
  cache.GetDataSets("MAIN", list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, "S1");
  EXPECT_EQ(list[1].first, "S2");
  EXPECT_TRUE(list[0].second->Active());
  cache.GetDataSets("DS2", list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, "S4");
  cache.GetDataSets("OTHER", list);
  EXPECT_EQ(list[0].first, "S4"); // unchanged
  cache.Clear();
  EXPECT_TRUE(cache.IsEmpty());

  // Without any same-unit set the folders are looked at again each time.
  TTask bare;
  bare.TaskFile = dir.file("U.QRP") + "\\TASK.PRJ";
  TSameBBHDataSetMgr empty(bare, engine);
  empty.GetDataSets("main", list);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(SameUnitSets, TheTaskEmptiesItsCacheWhenTheDataSetChanges) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TTask task;
  EXPECT_EQ(task.DataSets().SameUnitSets(), nullptr); // no engine, no tables
  task.TaskFile = dir.file("T.QRP") + "\\TASK.PRJ";
  task.UnitReportName = "UNITS";
  task.DataSets().SetTableEngine(&engine);
  const std::string root = task.Paths().DataRootPath();
  testsupport::WriteFileBytes(rtl::NativeFileName(root + "S1\\Userinfo.ini"), "SameBBH=true\r\n");
  xbase::d4close(xbase::d4create(&engine, root + "S1\\UNITS.dbf", {{"BBQ", 'C', 8, 0}}));
  // DS2 and main have an ini file without the SameBBH key, which makes them ordinary sets to
  // switch between and keeps them out of the cache.
  for (const char *set : {"DS2", "main"})
    testsupport::WriteFileBytes(rtl::NativeFileName(root + set + "\\Userinfo.ini"), "");

  using TSwitch = std::function<void(TTask &)>;
  // The order counts, as each switch starts from the set the one before it chose. The last picks a
  // set other than the current one: after S1 that is main.
  const TSwitch switches[] = {
      [](TTask &t) { t.DataSets().SelectDataSet("DS2"); },
      [](TTask &t) { t.DataSets().SelectDataSet("S1"); },
      [](TTask &t) { t.DataSets().SwitchDataSetQuietly(t.DataSetName == "main" ? "DS2" : "main"); },
  };
  for (const TSwitch &change : switches) {
    TSameBBHDataSetMgr::TSetTables list;
    // The cache is filled anew before every switch; otherwise the later rounds would find it empty
    // whether or not the switch cleared it. The list is not used after the switch, since its
    // tables belong to the cache.
    task.DataSets().SameUnitSets()->GetDataSets("main", list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(task.DataSets().SameUnitSets()->IsEmpty());
    change(task);
    EXPECT_TRUE(task.DataSets().SameUnitSets()->IsEmpty()) << task.DataSetName;
  }
}

} // namespace
} // namespace taskmodel
