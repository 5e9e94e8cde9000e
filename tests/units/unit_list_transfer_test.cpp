/*
 * Tests bulk work on a unit list: text import and export, merging another task's list, tidying and
 * packing, and carrying parent codes into a task's unit directory. The fixture writes a list of
 * eleven units, five of which cannot be reached from the root, and keeps it open. Imports go
 * through a bulk object that joins the list, the own root and a question to ask before
 * overwriting; tests supply the answer and record the messages. Comparing the whole list before
 * and after shows that a refused operation has written nothing.
 */
#include "units/list/unit_list_transfer.h"

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/tables/report_table.h"
#include "tests/support/held_table.h"
#include "tests/support/temp_dir.h"
#include "units/list/user_list.h"
#include "units/records/data_module.h"
#include "units/records/record_fields.h"
#include "units/records/record_search.h"

namespace units {
namespace {

using samples::builder::BuiltUnit;

// R is the root; A a district with two enterprises; B a district whose
// child K hangs under a base unit; L1 and L2 name each other; O's parent
// does not exist.
std::vector<BuiltUnit> TransferUnits() {
  return {{"R00", "总局", "", "9"},          {"A00", "一分局", "R00", "9"},
          {"A01", "企业\"甲\"", "A00", "0"}, {"A02", "企业乙", "A00", "0"},
          {"B00", "二分局", "R00", "9"},     {"B01", "企业丙", "B00", "0"},
          {"K01", "挂在基层下", "B01", "0"}, {"L1", "环一", "L2", "9"},
          {"L2", "环二", "L1", "9"},         {"L3", "环下", "L1", "0"},
          {"O01", "孤儿", "NOBODY", "0"}};
}

class UnitListTransfer : public ::testing::Test {
protected:
  void SetUp() override {
    file = Path("userlist.dbf");
    samples::builder::WriteUserList(dir.path() / "userlist" / "userlist.dbf", TransferUnits(), 8);
    list.Open(file, false);
  }
  std::string Path(const std::string &name) const {
    return fs::FromNative((dir.path() / "userlist" / name).string());
  }
  // Every unit as "code/parent/type/name/tel1/email/due" in key order.
  std::vector<std::string> Units(TUserList &l) {
    // Moves the list's current record and its order, so callers must locate a unit again before
    // reading its fields.
    std::vector<std::string> seen;
    l.SelectNameTag();
    for (bool more = l.First(); more && !l.Eof(); more = l.Next())
      seen.push_back(l.GetUserId() + "/" + l.GetUpid() + "/" + l.GetBtype() + "/" +
                     l.GetUserName() + "/" + l.GetTel1() + "/" + l.GetEmail() + "/" +
                     std::to_string(l.GetYsbhs()));
    return seen;
  }
  // The fields are parent, name, first telephone, e-mail, fax and second telephone; empty ones
  // show as adjoining slashes.
  std::string Unit(const std::string &code, const std::string &type) {
    if (!list.Locate(code, type))
      return "(none)";
    return list.GetUpid() + "/" + list.GetUserName() + "/" + list.GetTel1() + "/" +
           list.GetEmail() + "/" + list.GetFax() + "/" + list.GetTel2();
  }

  testsupport::TempDir dir;
  std::string file;
  TUserList list{8};
  std::vector<std::string> asked;
  TOverwriteQuestion ask;
};

TEST_F(UnitListTransfer, ImportReadsHeadersByNameSkipsUnknownColumnsAndKeepsTextAsItStands) {
  // The reply holds two flags: whether to overwrite, and whether to remember that answer for the
  // rest.
  ask.Ask = [this](const std::string &message) {
    asked.push_back(message);
    return TOverwriteReply{true, false};
  };
  TUnitListBulk bulk{list, "R00", ask};
  // Before any header, columns follow the order code, name, parent, type, telephone, e-mail, fax,
  // second telephone, due. A header line may come at any point and sets the order for the lines
  // after it; blank lines, remarks and lines without a usable code or name are passed over.
  const std::vector<std::string> lines = {
      "",
      "# 报表户清单",
      "N01\t新企业\t\t\t010-1\tn@x\t传真\t电话二\t   5",
      "   \t\t",
      "#UserID\tZIP\tUserName\tBTYPE\tupid",
      "N02\t100000\t企业\"丙\"（新）\t0\tA00   ",
      "N03\t\t没有上级\t\t",
      "\t\t无代码\t0\tA00",
      "  \t\t空白代码\t0\tA00",
      "\x01\x1F\t\t控制符代码\t0\tA00",
      "N07\t\t\x02\t0\tA00",
      "N04\t\t\t0\tA00",
      "A00\t\t自身上级\t9\tA00",
      "R00\t\t根\t9\t--",
      "USERNAME\tUserId\tBtype\tUpId",
      "改名的乙\tA02\t0\tA00\textra\tvalues",
  };
  const TUnitListImport result = ImportUnitListLines(bulk, lines, "B00");
  // N01, N02, N03 and A02 are applied, and A02 was there already, so 3 are added. A00 as its own
  // parent and the root R00 are left alone.
  EXPECT_EQ(result.Applied, 4);
  EXPECT_EQ(result.Added, 3);
  // The line gives neither parent nor type, so it takes the default parent B00 and type "0".
  EXPECT_EQ(Unit("N01", "0"), "B00/新企业/010-1/n@x/传真/电话二");
  // The unknown column's value is skipped, not moved into the name.
  EXPECT_EQ(Unit("N02", "0"), "A00/企业\"丙\"（新）////");
  EXPECT_EQ(Unit("N03", "0"), "B00/没有上级////");
  EXPECT_EQ(Unit("N04", "0"), "(none)");
  // A02 had the e-mail A02@units; the line has no such column, so the address is gone afterwards.
  EXPECT_EQ(Unit("A02", "0"), "A00/改名的乙////") << "an overwritten unit is blanked first";
  EXPECT_EQ(asked, std::vector<std::string>{"用户：\"企业乙\"存在，是否覆盖此用户？"});
  EXPECT_EQ(Unit("A00", "9"), "R00/一分局//A00@units//");

  // A code the list cannot hold refuses the file before anything is
  // written.
  const std::vector<std::string> before = Units(list);
  try {
    // N05 is sound and comes first, but N00000006 has 9 characters for a width of 8. All codes are
    // checked before the first write, so N05 is not added either.
    ImportUnitListLines(bulk, {"N05\t新企业\t\t0", "N00000006\t太长\tA00\t0"}, "B00");
    ADD_FAILURE() << "imported a code wider than the list";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string("第2行的代码N00000006超过8位，没有导入任何报表户！"));
  }
  EXPECT_EQ(Units(list), before);

  // The header and its columns in any case, with and without "#".
  EXPECT_TRUE(IsUnitListHeaderLine("#USERID\tusername\tUpId\tbType"));
  // The column for the type is missing, so this is not taken for a header.
  EXPECT_FALSE(IsUnitListHeaderLine("userid\tusername\tupid"));
  EXPECT_EQ(UnitListHeaderColumns("# UserId\tTEL1"), (std::vector<std::string>{"userid", "tel1"}));
}

TEST_F(UnitListTransfer, ExportReadsBackAndReimportAsksOnlyForUnitsBelowTheDefaultParent) {
  const std::string text = Path("export.txt");
  EXPECT_EQ(WriteUnitListText(text, ExportUnitListAll(list, {})), 11);

  // Into a fresh list: every unit comes back with its fields.
  samples::builder::WriteUserList(dir.path() / "userlist" / "fresh.dbf", {{"R00", "总局", "", "9"}},
                                  8);
  TUserList fresh(8);
  fresh.Open(Path("fresh.dbf"), false);
  TUnitListBulk freshBulk{fresh, "R00", ask};
  const TUnitListImport into = ImportUnitListFile(freshBulk, text, "R00");
  // Eleven units were written and the fresh list already holds the root, which leaves 10 to add.
  EXPECT_EQ(into.Added, 10);
  std::vector<std::string> before = Units(list);
  std::vector<std::string> after = Units(fresh);
  EXPECT_EQ(after, before);

  // Into the same list under A00: nothing is added; A00 and R00 are not
  // asked about, every other unit is.
  ask.Ask = [this](const std::string &message) {
    asked.push_back(message);
    return TOverwriteReply{false, false};
  };
  TUnitListBulk bulk{list, "R00", ask};
  const TUnitListImport again = ImportUnitListFile(bulk, text, "A00");
  EXPECT_EQ(again.Added, 0);
  EXPECT_EQ(again.Applied, 0);
  // Of 11 units, the root R00 and the default parent A00 are not asked about, which leaves 9. Each
  // refusal keeps the stored unit, so nothing is applied.
  EXPECT_EQ(asked.size(), 9u);
  EXPECT_EQ(Units(list), before);
  // A remembered answer stops the questions.
  asked.clear();
  // The bulk object was built before this change, and the single question expected below shows
  // that it uses the new answer.
  ask.Ask = [this](const std::string &message) {
    asked.push_back(message);
    return TOverwriteReply{false, true};
  };
  ImportUnitListFile(bulk, text, "A00");
  EXPECT_EQ(asked.size(), 1u);

  EXPECT_THROW(ImportUnitListFile(bulk, Path("missing.txt"), "A00"), rtl::Exception);
  EXPECT_EQ(Units(list), before);
  // The tree view's export: a summary unit with its descendants, due
  // counts as stored (right-aligned; blank when never set).
  list.Locate("A00", "9");
  taskmodel::RewriteCurrentRecord(list.Table(), [&] { list.SetYsbhs(5); });
  // A00 brings its descendants A01 and A02, and the filter then drops A01. O01 is exported
  // although it is an orphan, because it was chosen directly.
  EXPECT_EQ(ExportUnitListUnits(list, {{"A00", "9"}, {"O01", "0"}},
                                [](TUserList &l) { return l.GetUserId() != "A01"; }),
            (std::vector<std::string>{"A00\t一分局\tR00\t9\t\tA00@units\t\t\t     5",
                                      "A02\t企业乙\tA00\t0\t\tA02@units\t\t\t",
                                      "O01\t孤儿\tNOBODY\t0\t\tO01@units\t\t\t"}));
}

TEST_F(UnitListTransfer, TidyRemovesUnreachableUnitsAfterABackupAndRecountsDueCounts) {
  EXPECT_TRUE(IsUnderUnit(list, "R00", "A01", "0"));
  EXPECT_FALSE(IsUnderUnit(list, "R00", "K01", "0")) << "under a base unit";
  EXPECT_FALSE(IsUnderUnit(list, "R00", "L3", "0")) << "a loop of parents ends the walk";
  EXPECT_TRUE(IsSummaryAncestor(list, "R00", "A00"));
  EXPECT_FALSE(IsSummaryAncestor(list, "A00", "L1"));

  // With a blank root every unit would be unreachable, so the tidy-up leaves the list as it is.
  EXPECT_EQ(TidyUnitList(list, " "), 0) << "no root, nothing pruned";
  EXPECT_EQ(Units(list).size(), 11u);
  // K01, L1, L2, L3 and O01 have no chain of summary units to R00. The due counts are then set to
  // the number of children left: 2 for A00, 1 for B00, 2 for R00.
  EXPECT_EQ(TidyUnitList(list, "R00"), 5);
  EXPECT_EQ(Units(list), (std::vector<std::string>{
                             "A00/R00/9/一分局//A00@units/2", "A01/A00/0/企业\"甲\"//A01@units/0",
                             "A02/A00/0/企业乙//A02@units/0", "B00/R00/9/二分局//B00@units/1",
                             "B01/B00/0/企业丙//B01@units/0", "R00/--/9/总局//R00@units/2"}));
  EXPECT_EQ(list.Table().RecordCount(), 6) << "packed";
  // The backup was made before pruning, so it still has all 11 records, with L3 among them.
  TUserList backup(8);
  backup.Open(Path("userlist_PACK.dbf"), false);
  EXPECT_EQ(backup.Table().RecordCount(), 11);
  EXPECT_TRUE(backup.Locate("L3", "0"));

  // Emptying marks every unit; the tidy-up then removes them all.
  ClearAllUnits(list);
  // The result is 0 because no unit was pruned as unreachable; the marked records go with the
  // packing.
  EXPECT_EQ(TidyUnitList(list, "R00"), 0);
  EXPECT_EQ(list.Table().RecordCount(), 0);
}

TEST_F(UnitListTransfer, PackRefusesWhileAnotherProgramHoldsARecordAndLosesNothing) {
  list.Close();
  // Locks record 1 on behalf of another program, so that packing cannot get the whole file.
  testsupport::THeldTable holder(file, {}, testsupport::THeldTable::LockRecord(1));
  ASSERT_TRUE(holder.Holding());
  xbase::Code4 &engine = dm().CBEngine1;
  // The engine is shared with other tests, so its setting is kept and put back. A single attempt
  // makes the refusal come without repeated tries.
  const int attempts = engine.LockAttempts;
  engine.LockAttempts = 1;
  list.Open(file, false);
  ASSERT_TRUE(list.Locate("O01", "0"));
  // Only marks the record; the table keeps it until it is packed. The mark is flushed and the own
  // lock released, so the holder's lock is the one that stands in the way.
  list.Delete();
  list.Table().Flush();
  list.Table().Unlock();
  try {
    PackUnitList(list);
    ADD_FAILURE() << "packed a list another program holds";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, PackFailedText + file + FileInUseTail);
  }
  engine.LockAttempts = attempts;
  EXPECT_TRUE(holder.Finish());
  // After the refused pack the file still has 11 records, of which a walk sees 10. Once the holder
  // has finished, packing brings the file down to 10 as well.
  EXPECT_EQ(list.Table().RecordCount(), 11);
  EXPECT_EQ(Units(list).size(), 10u);
  PackUnitList(list);
  EXPECT_EQ(list.Table().RecordCount(), 10);
}

TEST_F(UnitListTransfer, AnotherTasksTreeLandsUnderTheOwnRoot) {
  ask.Ask = [this](const std::string &message) {
    asked.push_back(message);
    return TOverwriteReply{true, false};
  };
  TUnitListBulk bulk{list, "R00", ask};
  // This list has code width 12 against 8 in the target. That alone is no obstacle; only a code
  // that is really too long is refused.
  samples::builder::WriteUserList(
      dir.path() / "other" / "userlist" / "userlist.dbf",
      {{"S00", "市局", "", "9"}, {"S10", "分局", "S00", "9"}, {"A01", "另一个甲", "S10", "0"}}, 12);
  const std::string other =
      fs::FromNative((dir.path() / "other" / "userlist" / "userlist.dbf").string());
  EXPECT_EQ(ImportFromUnitListFile(bulk, other), 3);
  // The source's root is attached below the own root, while the units under it keep their parent
  // codes.
  EXPECT_EQ(Unit("S00", "9"), "R00/市局//S00@units//");
  EXPECT_EQ(Unit("S10", "9"), "S00/分局//S10@units//");
  EXPECT_EQ(Unit("A01", "0"), "S10/另一个甲//A01@units//");
  // The question names the incoming unit with its code, not the stored one as the text import
  // does.
  EXPECT_EQ(asked, std::vector<std::string>{"用户：\"另一个甲(A01)\"存在，是否覆盖此用户？"});

  // A list with the own root: its units come directly under it.
  samples::builder::WriteUserList(dir.path() / "same" / "userlist.dbf",
                                  {{"R00", "总局", "", "9"}, {"C01", "企业丁", "R00", "0"}}, 8);
  EXPECT_EQ(
      ImportFromUnitListFile(bulk, fs::FromNative((dir.path() / "same" / "userlist.dbf").string())),
      1);
  // The source's root is the own root, so it is not imported again and only C01 is counted.
  EXPECT_EQ(Unit("C01", "0"), "R00/企业丁//C01@units//");

  samples::builder::WriteUserList(dir.path() / "rootless" / "userlist.dbf",
                                  {{"X", "无根", "", "0"}}, 8);
  // Returns the text of the refusal, or an empty string if the import went through, so that a
  // missing exception fails the comparison.
  auto message = [&](const std::string &path) {
    try {
      ImportFromUnitListFile(bulk, path);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string();
  };
  EXPECT_EQ(message(fs::FromNative((dir.path() / "rootless" / "userlist.dbf").string())),
            SourceRootMissingText);
  EXPECT_EQ(message(Path("none.dbf")), NoUnitListInTaskText);
  samples::builder::WriteUserList(dir.path() / "wide" / "userlist.dbf",
                                  {{"W00", "宽", "", "9"}, {"W0000000001", "宽代码", "W00", "0"}},
                                  12);
  const std::vector<std::string> before = Units(list);
  // W0000000001 has 11 characters. W00 would fit, but it is not written either, as the unchanged
  // list below shows.
  EXPECT_EQ(message(fs::FromNative((dir.path() / "wide" / "userlist.dbf").string())),
            "源任务的代码W0000000001超过8位，没有导入任何报表户！");
  EXPECT_EQ(Units(list), before);

  const std::vector<TTaskEntry> others =
      OtherRegisteredTasks(std::vector<TTaskEntry>{{"本任务", "D:\\T\\A.QRP\\TASK.PRJ", "{G}", "1"},
                                                   {"新版", "D:\\T\\B.QRP\\TASK.PRJ", "{G}", "2"},
                                                   {"其他", "D:\\T\\C.QRP\\TASK.PRJ", "{H}", "1"}},
                           "{G}", "1");
  // Only the entry that matches in both values is left out: 新版 has the same {G} but "2" instead of
  // "1", so it stays.
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].Caption, "新版");
  // The list is looked for in the userlist folder beside the task file.
  EXPECT_EQ(UnitListFileOfTask(others[1]), "D:\\T\\C.QRP\\userlist\\userlist.Dbf");
}

TEST_F(UnitListTransfer, TheTreeGoesIntoTheUnitDirectoryOfChosenPeriods) {
  samples::builder::BuiltTask task;
  task.name = "DIR";
  task.reports = {{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
  task.units = {
      {"R00", "总局", "", "9"}, {"A00", "一分局", "R00", "9"}, {"A01", "企业甲", "R00", "0"}};
  task.periods = {"202401--", "202402--"};
  task.values = [](const samples::builder::BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> { return {unit.name}; };
  const auto folder = samples::builder::BuildTask(dir.path(), task);
  taskmodel::TRpDataset directory(dm().CBEngine1);
  directory.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
  directory.SetTag(taskmodel::MainIndexTag);
  const int width = directory.FieldByName("USERID")->len;

  // In the list A01 belongs to A00.
  EXPECT_EQ(FixParentsInDirectory(list, directory, {"202402--"}, "R00", width), 1);
  // The parent is read from the current record, so the test stops here if the search fails.
  ASSERT_TRUE(SeekUnitRecord(directory, "202402--", "A01", "0", width));
  EXPECT_EQ(GetRecordUpid(directory), "A00");
  ASSERT_TRUE(SeekUnitRecord(directory, "202401--", "A01", "0", width));
  EXPECT_EQ(GetRecordUpid(directory), "R00") << "a period not chosen stays";
  EXPECT_EQ(FixParentsInDirectory(list, directory, {"202402--"}, "R00", width), 0);

  // Exporting the units that have not reported in a period.
  std::vector<std::string> unreported;
  // Filter 2 keeps units without a record in the period. R00, A00 and A01 have one, so 11 - 3 = 8
  // remain; the code is the text before the first tab.
  for (const std::string &line :
       ExportUnitListAll(list, UnitListExportFilter(2, &directory, "202401--", width)))
    unreported.push_back(line.substr(0, line.find('\t')));
  EXPECT_EQ(unreported,
            (std::vector<std::string>{"A02", "B00", "B01", "K01", "L1", "L2", "L3", "O01"}));
  // Without a directory the filter has nothing to compare with and lets every unit through, just
  // as filter 0 does.
  EXPECT_EQ(ExportUnitListAll(list, UnitListExportFilter(2, nullptr, "202401--", width)).size(),
            11u);
  EXPECT_EQ(ExportUnitListAll(list, UnitListExportFilter(0, &directory, "202401--", width)).size(),
            11u);
}

} // namespace
} // namespace units
