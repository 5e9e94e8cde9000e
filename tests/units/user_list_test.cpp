#include "units/list/user_list.h"

#include "common/tables/xbase_field_write.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "tests/support/temp_dir.h"
#include "units/list/ul_iterator.h"
#include "units/records/data_module.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace units {
namespace {

using samples::builder::BuiltUnit;

// A tree with a loop (L1 and L2 name each other), a unit that is its own
// parent (S), an orphan (O under a code nobody has), a duplicate code (C
// twice under A) and names with brackets.
std::vector<BuiltUnit> TreeUnits() {
  return {
      {"TOP", "总局(本级)", "", "9"}, {"A", "一分局(东)", "TOP", "9"}, {"C", "企业(甲)", "A", "0"},
      {"C", "企业(乙)", "A", "0"},    {"D", "企业丁", "A", "0"},       {"B", "二分局", "TOP", "9"},
      {"E", "企业(戊)）", "B", "0"},  {"L1", "环一", "L2", "9"},       {"L2", "环二", "L1", "9"},
      {"S", "自身", "S", "9"},        {"O", "孤儿", "NOBODY", "0"},    {"F", "下级", "L1", "0"}};
}

class UserList : public ::testing::Test {
protected:
  void SetUp() override {
    file = fs::FromNative((dir.path() / "userlist" / "userlist.dbf").string());
    samples::builder::WriteUserList(dir.path() / "userlist" / "userlist.dbf", TreeUnits(), 8);
  }
  std::vector<std::string> Walk(TUserList &list, const std::string &parent, bool recurse) {
    std::vector<std::string> seen;
    list.ForEachChild(
        parent, [&](TUserList &l) { seen.push_back(l.GetUserId() + ":" + l.GetUserName()); },
        recurse);
    return seen;
  }
  bool Exists(const std::string &name) const { return fs::FileExists(Path(name)); }
  std::string Path(const std::string &name) const {
    return fs::FromNative((dir.path() / "userlist" / name).string());
  }

  testsupport::TempDir dir;
  std::string file;
};

TEST_F(UserList, SeeksUnitsByPaddedKeyAndKeepsDuplicatesFirstFound) {
  EXPECT_EQ(UserListKey("1101", "", 6), "1101  0");
  EXPECT_EQ(UserListKey("1101", "90", 6), "1101  9");
  EXPECT_EQ(UserListKey("12345678", "9", 6), "1234569");

  TUserList list(8);
  list.Open(file, false);
  ASSERT_TRUE(list.Locate("C", ""));
  EXPECT_EQ(list.GetUserName(), "企业(甲)");
  EXPECT_TRUE(list.Locate("TOP", "90"));
  EXPECT_FALSE(list.Locate("TO", "9"));
  EXPECT_EQ(list.CountChildren("A"), 3);
  EXPECT_FALSE(list.NeedsRepair());

  // The same file in other letter case is the open one.
  const long at = list.RecNo();
  list.Open(gbk::UpperCase(file), false);
  EXPECT_EQ(list.RecNo(), at);

  list.LoadUnits(file, "");
  EXPECT_EQ(list.UnitCount(), 12);
  ASSERT_NE(list.FindUnit("c", "0"), nullptr);
  EXPECT_EQ(list.FindUnit("c", "0")->UserName, "企业(甲)");
  EXPECT_EQ(list.FindUnit("E", "0")->UserName, "企业(戊)）");
  EXPECT_EQ(list.FindUnit("E", "9"), nullptr);
  list.Reload("A");
  EXPECT_EQ(list.UnitCount(), 3);
  EXPECT_EQ(list.UnitAt(3), nullptr);

  // Adding units reads the list through its interface.
  TUserListUnits units(file, 8);
  ASSERT_EQ(units.Count(), 12);
  const taskmodel::TListedUnit first = units.UnitAt(0);
  EXPECT_EQ(first.Code + first.Btype + first.Upid + first.Name, "A9TOP一分局(东)");
  EXPECT_EQ(TUserListUnits(Path("none.dbf"), 8).Count(), 0);
}

TEST_F(UserList, OpeningAndRecordCallsGiveTheirMessages) {
  TUserList list(8);
  auto message = [](const std::function<void()> &call) {
    try {
      call();
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { list.First(); }), PleaseOpenFirstText);
  EXPECT_EQ(message([&] { list.ForEachChild("A", nullptr, true); }), PleaseOpenFirstText);
  const std::string missing = Path("none.dbf");
  EXPECT_EQ(message([&] { list.Open(missing, false); }),
            CanNotOpenDatabaseText + missing + FileMissingNoCreateTail);
  EXPECT_FALSE(list.IsOpen());
  EXPECT_EQ(message([&] { CreateUserListFile(file, 8); }), CreateFileExistsText + file);
  EXPECT_FALSE(IsUnitInUserList("A", "9", missing, 8));
  EXPECT_TRUE(IsUnitInUserList("A", "9", file, 8));

  // A new list is made with the layout, then written and read back.
  list.Open(missing, true);
  EXPECT_TRUE(fs::FileExists(missing));
  list.Append();
  list.SetUserId("N1");
  list.SetUpid("--");
  list.SetBtype("0");
  list.SetUserName("新户");
  list.SetYsbhs(4);
  list.Post();
  ASSERT_TRUE(list.Locate("N1", "0"));
  EXPECT_EQ(list.GetYsbhs(), 4);
  EXPECT_NO_THROW(list.ForEachChild("--", nullptr, true));
}

// Every walk over parents keeps the codes it has met: a loop is reported
// with the code at which it closes, never followed for ever.
TEST_F(UserList, WalksChildrenDepthFirstAndReportsLoops) {
  TUserList list(8);
  list.Open(file, false);
  EXPECT_EQ(Walk(list, "TOP", true),
            (std::vector<std::string>{"A:一分局(东)", "C:企业(甲)", "C:企业(乙)", "D:企业丁",
                                      "B:二分局", "E:企业(戊)）"}));
  EXPECT_EQ(Walk(list, "NOBODY", true), std::vector<std::string>{"O:孤儿"});

  const struct {
    std::string start, root;
    std::string message;
  } loops[] = {{"S", "", std::string(DeadLockText) + "S"},
               {"L1", "", std::string(DeadLockText) + "L1"},
               {"L2", "L2", std::string(DeadLockText) + "L2"}};
  for (const auto &loop : loops) {
    list.RootCode = loop.root;
    try {
      Walk(list, loop.start, true);
      ADD_FAILURE() << loop.start << " walked without a loop";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, loop.message) << loop.start;
    }
  }
  list.RootCode.clear();
  // Without recurse the self-parent is visited once.
  EXPECT_EQ(Walk(list, "S", false), std::vector<std::string>{"S:自身"});

  list.ReplaceUpid("A", "B");
  EXPECT_EQ(list.CountChildren("A"), 0);
  EXPECT_EQ(list.CountChildren("B"), 4);
}

// The upgrade builds the new table beside the old one: an up-to-date table
// is left alone, an old one keeps its backup, every live row with a code,
// its names from "name", and codes longer than the task's code length.
TEST_F(UserList, UpgradeRebuildsOldLayoutsWithoutLosingOrCuttingCodes) {
  EXPECT_TRUE(UpgradeUserListFile(Path("none.dbf"), nullptr, 8));
  EXPECT_FALSE(UpgradeUserListFile(file, nullptr, 8));
  EXPECT_FALSE(Exists("userlist_TEMP.dbf"));
  EXPECT_FALSE(Exists("userlist_BAK.dbf"));

  // An older table: "name" in place of UserName, an extra field, codes of
  // 12 characters, a blank code and a deleted row.
  const std::string old = Path("old.dbf");
  {
    xbase::Code4 engine;
    taskmodel::TRpDataset table(engine);
    table.TableName = old;
    table.FieldDefs = {{"Upid", 'C', 12, 0},  {"UserId", 'C', 12, 0}, {"name", 'C', 60, 0},
                       {"eMail", 'C', 30, 0}, {"Tel1", 'C', 18, 0},   {"Tel2", 'C', 18, 0},
                       {"Fax", 'C', 15, 0},   {"Btype", 'C', 1, 0},   {"YSBHS", 'C', 6, 0},
                       {"EXTRA", 'C', 5, 0}};
    table.TagDefs = {{"i_UserId", "UserId+bType", ".NOT.DELETED()", xbase::r4uniqueContinue},
                     {UserListUpidTag, "Upid", ".NOT.DELETED()", 0}};
    table.CreateTable();
    const std::vector<std::array<const char *, 5>> rows = {
        {"--", "123456789012", "长代码(总)", "9", "3"},
        {"123456789012", "X1", "下一", "0", "x"},
        {"123456789012", "", "无代码", "0", ""},
        {"123456789012", "GONE", "删除", "0", ""}};
    for (const auto &row : rows) {
      table.BeginAppend();
      table.SetFieldText("Upid", row[0]);
      table.SetFieldText("UserId", row[1]);
      table.SetFieldText("name", row[2]);
      table.SetFieldText("Btype", row[3]);
      table.SetFieldText("YSBHS", row[4]);
      table.Post();
    }
    table.Delete();
    table.Close();
  }
  EXPECT_TRUE(UpgradeUserListFile(old, nullptr, 8));
  EXPECT_TRUE(Exists("old_BAK.dbf"));
  EXPECT_TRUE(Exists("old_BAK.cdx"));
  EXPECT_FALSE(Exists("old$rb.dbf"));
  TUserList list(8);
  list.Open(old, false);
  EXPECT_FALSE(list.NeedsRepair());
  ASSERT_TRUE(list.Locate("123456789012", "9"));
  EXPECT_EQ(list.GetUserName(), "长代码(总)");
  EXPECT_EQ(list.GetYsbhs(), 3);
  ASSERT_TRUE(list.Locate("X1", "0"));
  EXPECT_EQ(list.GetUpid(), "123456789012");
  EXPECT_EQ(list.GetYsbhs(), 0);
  EXPECT_FALSE(list.Locate("GONE", "0"));
  list.LoadUnits(old, "");
  EXPECT_EQ(list.UnitCount(), 2);
  list.Close();
  // Once current, the wide table stays as it is.
  EXPECT_FALSE(UpgradeUserListFile(old, nullptr, 8));
}

// While another program holds an old table open the upgrade cannot have it
// to itself: it says so and the table stays as it was.
TEST_F(UserList, UpgradeLeavesATableAnotherProgramHoldsUntouched) {
  {
    xbase::Code4 engine;
    taskmodel::TRpDataset table(engine);
    table.TableName = Path("held.dbf");
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    UserListLayout(8, fields, tags);
    fields.push_back({"EXTRA", 'C', 3, 0});
    table.FieldDefs = fields;
    table.TagDefs = tags;
    table.CreateTable();
    table.BeginAppend();
    table.SetFieldText("UserId", "K1");
    table.SetFieldText("Upid", "--");
    table.Post();
    table.Close();
  }
  const std::string held = Path("held.dbf");
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, held);
    char byte = d ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1 || !d || read(go[0], &byte, 1) != 1)
      _exit(2);
    xbase::d4close(d);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  // One try at the exclusive opening is enough to know.
  xbase::Code4 &engine = dm().CBEngine1;
  const int attempts = engine.LockAttempts;
  engine.LockAttempts = 1;
  try {
    UpgradeUserListFile(held, nullptr, 8);
    ADD_FAILURE() << "upgraded a table held by another program";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, CanNotOpenDatabaseText + held + FileInUseTail);
  }
  engine.LockAttempts = attempts;
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  {
    xbase::Code4 own;
    taskmodel::TRpDataset table(own);
    table.TableName = held;
    table.Open();
    EXPECT_NE(table.FieldByName("EXTRA"), nullptr);
    EXPECT_EQ(table.RecordCount(), 1);
  }
  EXPECT_TRUE(UpgradeUserListFile(held, nullptr, 8)) << "once free, the table is upgraded";
}

TEST_F(UserList, IteratorWalksAllRecordsOrTheExactChildrenOfACode) {
  samples::builder::WriteUserList(dir.path() / "userlist" / "wide.dbf",
                                  {{"P", "上级", "", "9"},
                                   {"K1", "子一", "P", "0"},
                                   {"K2", "孙", "P12345678901234567890", "0"},
                                   {"K3", "子三", "P", "0"}},
                                  24);
  TUlIterator it(Path("wide.dbf"));
  EXPECT_EQ(it.RecordCount(), 4);
  std::vector<std::string> all;
  for (bool on = it.First(); on; on = it.Next())
    all.push_back(it.GetField("UserId"));
  EXPECT_EQ(all, (std::vector<std::string>{"P", "K1", "K2", "K3"}));
  std::vector<std::string> mails;
  for (bool on = it.FindChildren("P"); on; on = it.NextChild())
    mails.push_back(it.GetEmail());
  EXPECT_EQ(mails, (std::vector<std::string>{"K1@units", "K3@units"}));
  EXPECT_FALSE(it.FindChildren("K1"));
  EXPECT_FALSE(it.FindChildren("P1234567890123456789"));

  samples::builder::WriteUserList(dir.path() / "userlist" / "empty.dbf", {}, 8);
  TUlIterator empty(Path("empty.dbf"));
  EXPECT_FALSE(empty.First());
  EXPECT_THROW(TUlIterator(Path("missing.dbf")), rtl::Exception);
}

} // namespace
} // namespace units
