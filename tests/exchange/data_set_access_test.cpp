// The unit list and the data sets through the access interfaces.
#include "exchange/access/unit_list_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/access_fixture.h"
#include "units/list/user_list.h"

namespace exchangetest {
namespace {

using exchange::ITaskDataSetMgr;

// The callback's user value is 32 bits: the test keeps its list in a
// static.
std::vector<std::string> &WalkedCodes() {
  // Made on first use and handed out by reference, so the callback and the test work on one list.
  static std::vector<std::string> codes;
  return codes;
}

void RecordChild(exchange::IUserList &list, std::int32_t data) {
  // Any user value other than 7 marks the code with a question mark, so each comparison of walked
  // codes also checks that ForEachChild passes the value through unchanged.
  WalkedCodes().push_back(list.GetUserId() + (data == 7 ? "" : "?"));
}

std::vector<std::string> WalkChildren(exchange::IUserList &list, const std::string &upId,
                                      bool recurse) {
  // Cleared before the walk and not after it: when ForEachChild throws, the list still holds the
  // units met so far, and the loop test reads them from there.
  WalkedCodes().clear();
  list.ForEachChild(upId, RecordChild, recurse, 7);
  return WalkedCodes();
}

TEST(UnitListAccess, TheTasksUnitListIsWalkedDepthFirstAndALoopIsReported) {
  AccessSession session(AccessTask({{"9000", "总局", "", "9"},
                                    {"9100", "一分局", "9000", "9"},
                                    {"0001", "甲厂", "9100", "0"},
                                    {"0002", "乙厂", "9000", "0"},
                                    // A loop: 9300 and 9400 are each other's parent.
                                    {"9300", "环一", "9400", "9"},
                                    {"9400", "环二", "9300", "9"},
                                    {"0003", "丙厂", "9400", "0"}}));
  exchange::IUserList &list = *session.Access().GetUserList();
  EXPECT_EQ(WalkChildren(list, "9000", false), (std::vector<std::string>{"9100", "0002"}));
  // Each unit comes before its children and its next sibling after them: 9100, then 0001 below it,
  // then 0002. The starting unit itself is not reported.
  EXPECT_EQ(WalkChildren(list, "9000", true), (std::vector<std::string>{"9100", "0001", "0002"}));
  EXPECT_EQ(WalkChildren(list, "7777", true), std::vector<std::string>{});
  // A walk without a callback is allowed; the step passes when the call returns without throwing.
  list.ForEachChild("9000", nullptr, true, 0);
  try {
    WalkChildren(list, "9300", true);
    FAIL() << "a unit that is its own ancestor must stop the walk";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(units::DeadLockText) + "9300");
  }
  // From 9300 the walk meets 9400, whose first child in list order is 9300 again. That unit is
  // still recorded before the exception, while 0003, the later child of 9400, is not reached.
  EXPECT_EQ(WalkedCodes(), (std::vector<std::string>{"9400", "9300"}))
      << "the units met up to the loop";

  ASSERT_TRUE(list.Locate("0002", "0"));
  // The getters read the record the list stands on, so the values are gathered right here, while
  // Locate has the list on 0002.
  struct Case {
    const char *what;
    std::string got, want;
  } cases[] = {
      {"name", list.GetUserName(), "乙厂"},
      {"parent", list.GetUpId(), "9000"},
      {"type", list.GetBType(), "0"},
      {"contact", list.GetEmail(), "0002@units"},
      {"due", std::to_string(list.GetYsbhs()), "0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
  list.SetUserName("乙厂新");
  list.SetTel1("0571-1");
  // Locating again without a Post in between shows that the two new values stay with the record
  // when the list is repositioned.
  ASSERT_TRUE(list.Locate("0002", "0"));
  EXPECT_EQ(list.GetUserName() + list.GetTel1(), "乙厂新0571-1");
  // The unit code exists but with type 0, so a match needs both parts of the key.
  EXPECT_FALSE(list.Locate("0002", "9"));
  int count = 0;
  for (bool more = list.First(); more; more = list.Next())
    ++count;
  EXPECT_EQ(count, 7);
  EXPECT_TRUE(list.Eof());
  // Rewrites the parent in each child record: 9100 and 0002 now name 9900, and they keep their
  // order in the list.
  list.ReplaceUpId("9000", "9900");
  EXPECT_EQ(WalkChildren(list, "9900", false), (std::vector<std::string>{"9100", "0002"}));

  // A unit appended through the list is in the task's file.
  list.Append();
  list.SetUserId("0004");
  list.SetUpId("9100");
  list.SetBType("0");
  list.Post();
  EXPECT_TRUE(units::IsUnitInUserList("0004", "0", session.task->Paths().UserListPath(),
                                      session.Access().GetUserIdLength()));
}

TEST(UnitListAccess, AListNeedsItsFile) {
  AccessSession session(AccessTask());
  // The session has already opened the task once with its list. Removing the folder and calling
  // Open again makes a new TTask, so the access objects must be fetched after that call.
  std::filesystem::remove_all(session.folder / "userlist");
  session.Open();
  exchange::IUserList &list = *session.Access().GetUserList();
  try {
    list.First();
    FAIL() << "no list is open";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, units::PleaseOpenFirstText);
  }
  const std::string file = session.task->Paths().UserListPath();
  // The second argument decides what a missing file means: false throws, true creates an empty
  // list and returns 1.
  EXPECT_THROW(list.Open(file, false), rtl::Exception);
  EXPECT_EQ(list.Open(file, true), 1);
  EXPECT_FALSE(list.First()) << "made empty";
}

TEST(DataSetAccess, SetsAreListedAddedAndSelectedForEveryReport) {
  AccessSession session(AccessTask());
  const std::string root = session.task->Paths().DataRootPath();
  for (const char *name : {"b", "a", "main_ss"})
    fs::ForceDirectories(root + name);
  // The task may already be in another set when the manager is made.
  session.task->DataSets().SelectDataSet("b");
  ITaskDataSetMgr &sets = *session.Access().GetDataSetMgr();
  // Bare folders are enough to count as data sets. The expected order is main, main_ss, a, b,
  // although they were made as b, a, main_ss.
  ASSERT_EQ(sets.GetCount(), 4);
  EXPECT_EQ(sets.GetDataSet(0)->GetName(), "main");
  EXPECT_EQ(sets.GetDataSet(1)->GetName(), "main_ss");
  EXPECT_EQ(sets.GetCurrent()->GetName(), "b");
  // Valid indexes run from 0 to 3; one past the end gives null and no exception.
  EXPECT_EQ(sets.GetDataSet(4), nullptr);
  EXPECT_EQ(sets.GetDataSetByName("NOPE"), nullptr);
  EXPECT_FALSE(sets.SelectDataSet(3)) << "the current set";
  EXPECT_EQ(sets.GetDataSet(2)->GetName(), "a");
  ASSERT_TRUE(sets.SelectDataSetByName("main"));

  struct Case {
    const char *name;
    bool added;
    bool hasUserInfo;
  } adds[] = {{"国税", true, true}, {"main_ph", true, false}, {"A", false, false}};
  // "A" differs from the existing set "a" only in letter case, so it is refused and no
  // Userinfo.ini appears. "main_ph" is accepted but gets no such file.
  for (const Case &c : adds) {
    EXPECT_EQ(sets.AddDataSet(c.name, "0009", "局", "0000"), c.added) << c.name;
    EXPECT_EQ(fs::FileExists(root + c.name + "\\Userinfo.ini"), c.hasUserInfo) << c.name;
  }
  exchange::ITaskDataset *tax = sets.GetDataSetByName("国税");
  ASSERT_NE(tax, nullptr);
  EXPECT_TRUE(tax->IsUserDataSet());
  EXPECT_EQ(tax->GetUserId(), "0009");
  tax->SetUserId("1111");
  EXPECT_EQ(tax->GetUserId(), "0009") << "the setters change nothing";
  ASSERT_TRUE(sets.AddSameUnitDataSet("same", "main", "0001", "甲厂", ""));
  exchange::ITaskDataset *same = sets.GetDataSetByName("SAME");
  EXPECT_TRUE(same->IsSameUnit());
  EXPECT_FALSE(same->IsUserDataSet());
  EXPECT_EQ(same->GetLinkedDataset(), "main");

  // A third set: written through its own row access, then selected for
  // every report at once.
  exchange::ITask &task = session.Access();
  exchange::IRpReportData *zb3 = task.GetReportByName("ZB")->GetDataOf("Third");
  EXPECT_TRUE(fs::FileExists(root + "third\\ZB.Dbf"));
  zb3->Append(AccessPeriod1, "0001", "0", "");
  // Fields count from 0 in the order of the task's definition, so 1 is the text field 备注, which
  // holds 甲的备注 in the main set.
  zb3->SetValue(1, "第三集");
  ASSERT_TRUE(sets.SelectDataSetByName("third"));
  EXPECT_EQ(sets.GetCurrent()->GetName(), "third");
  for (const char *report : {"DWXX", "ZB", "MX"})
    EXPECT_EQ(session.TableFolderOf(report), "data\\third") << report;
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(1), "第三集");
  ASSERT_TRUE(sets.SelectDataSet(0));
  // The same zb pointer is used on both sides of the switch: it must follow the report to the
  // newly selected set, or it would still read the third set's value.
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(1), "甲的备注");
}

TEST(DataSetAccess, ASwitchThatFailsHalfWayLeavesEveryReportInTheOldSet) {
  AccessSession session(AccessTask());
  const std::string root = session.task->Paths().DataRootPath();
  ITaskDataSetMgr &sets = *session.Access().GetDataSetMgr();
  ASSERT_TRUE(sets.AddDataSet("broken", "", "", ""));
  // The unit report's table is sound; the second report's is damaged.
  std::filesystem::path broken = session.folder / "data" / "broken";
  // With a good first table the switch gets past DWXX and fails at ZB, so there is a report to put
  // back.
  std::filesystem::copy_file(session.folder / "data" / "main" / "DWXX.Dbf", broken / "DWXX.Dbf");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // switch reads them.
  std::ofstream(broken / "ZB.Dbf", std::ios::binary) << "not a table at all";

  EXPECT_THROW(sets.SelectDataSetByName("broken"), rtl::Exception);
  EXPECT_EQ(sets.GetCurrent()->GetName(), "main");
  EXPECT_EQ(session.task->DataSetName, "main");
  for (const char *report : {"DWXX", "ZB", "MX"})
    EXPECT_EQ(session.TableFolderOf(report), "data\\main") << report;
  exchange::IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  // Reading a row proves that the old table is open again, which the folder names alone would not
  // show.
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(1), "甲的备注");

  // The model's own switch, failing on a table it opens half-way, puts the
  // reports opened so far back too.
  EXPECT_THROW(session.task->DataSets().SelectDataSet("broken"), rtl::Exception);
  EXPECT_EQ(session.task->DataSetName, "main");
  for (const char *report : {"DWXX", "ZB", "MX"})
    EXPECT_EQ(session.TableFolderOf(report), "data\\main") << report;
}

} // namespace
} // namespace exchangetest
