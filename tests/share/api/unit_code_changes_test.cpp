/*
 * Runs ChangeUnitCodes, SetParentCode and SetParentCodeByTree on two tables written to a temporary
 * folder and reads the records back. The fixture writes the same three units for two months before
 * each test and hands both tables over through one TUnitCodeTables. Where nothing may change, a
 * test compares snapshots of all fields; elsewhere it looks up single fields by period, unit code
 * and type. Look-ups move the unit table's current record, so a test that cares about the position
 * sets it first.
 */
#include "taskmodel/units/unit_code_changes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/exception.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"
#include "tests/taskmodel/tables/report_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using namespace tabletest;

// The tables, the change settings and the look-ups share this width, so keys built in one place
// match those built in another.
constexpr int kCodeWidth = 6;

class CodeChangeTask : public TableTask {
public:
  std::string UnitNameCell() const override { return "A1"; }
};

// The unit list (name, credit code, taxpayer code) and the fixed report R1
// of the main data set: T (summary) holds A and B, in January and March.
struct UnitCodeChangesTest : ::testing::Test {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  CodeChangeTask task;
  std::unique_ptr<TReport> units =
      MakeReport(task, "UNITS", rkFixed, {{dtChar, 20, 0}, {dtChar, 18, 0}, {dtChar, 18, 0}});
  std::unique_ptr<TReport> r1 = MakeReport(task, "R1", rkFixed, {{dtNumeric, 10, 2}});
  // Declared after the reports and the engine it is built from, so it is destroyed before them.
  TReportTable unitTable{*units, engine, {kCodeWidth}};
  TReportTable r1Table{*r1, engine, {kCodeWidth}};
  std::vector<std::string> log;
  TUnitCodeTables tables;

  // Writes the tables afresh.
  void SetUp() override {
    // A test may call SetUp again between its cases, so the tables can be open here and are closed
    // before their files are deleted.
    unitTable.Close();
    r1Table.Close();
    DeleteTableFiles(dir.file("data") + "\\main\\UNITS.dbf");
    DeleteTableFiles(dir.file("data") + "\\main\\R1.dbf");
    // These titles mark the second column as the credit code and the third as the taxpayer code;
    // the tests read them back as fields B1 and C1.
    units->DataCells[1]->EditExtras().DBFieldName = CreditCodeCellTitle;
    units->DataCells[2]->EditExtras().DBFieldName = TaxpayerCodeCellTitle;
    unitTable.Open(dir.file("data") + "\\main\\UNITS.dbf");
    r1Table.Open(dir.file("data") + "\\main\\R1.dbf");
    // Gives records 1 to 6: T, A and B of January, then the same units of March. Record 2 is
    // therefore A of January.
    for (const char *bbq : {"202401--", "202403--"})
      for (const auto &[id, upid, btype] :
           {std::tuple{"T", "", "9"}, {"A", "T", "0"}, {"B", "T", "0"}}) {
        TReportRecordKey key{bbq, id, btype, upid, ""};
        // Both code cells start empty, so any text found in them later was put there by the change
        // under test.
        Fill(*units, {std::string("n") + id, "", ""});
        units->RecordChanged = true;
        unitTable.SaveRecord(key);
        r1Table.LoadRecord(key);
        Fill(*r1, {"1"});
        r1Table.SaveRecord(key);
      }
    tables.UnitReport = units.get();
    tables.UnitTable = &unitTable.Table();
    tables.ReportTables = {&unitTable.Table(), &r1Table.Table()};
    tables.UnitCodeWidth = kCodeWidth;
    tables.BbqKind = Pro_Type_month;
    // Only the prefix counts: 91320000AB passes, while 12345 and A2 do not. An empty code is no
    // error, since its first two characters are just empty.
    tables.IsCreditCode = [](std::string_view code) { return code.substr(0, 2) == "91"; };
    tables.Log = [this](const std::string &line) { log.push_back(line); };
  }

  // Every field of every record, in record order.
  std::vector<std::string> Snapshot() {
    // Walks by record number and not by key, so the lines of two snapshots still pair up if a key
    // has changed.
    std::vector<std::string> lines;
    for (TRpDataset *t : {&unitTable.Table(), &r1Table.Table()})
      for (long n = 1; n <= t->RecordCount(); ++n) {
        t->GotoRecNo(n);
        std::string line = t->FileName();
        for (int j = 1; j <= t->Handle()->NumFields(); ++j)
          line += "|" + t->GetFieldTextAt(j);
        lines.push_back(line);
      }
    return lines;
  }

  // The unit's field of the period in the unit list; "-" when it has no
  // record there.
  std::string UnitField(const char *bbq, const char *id, const char *btype, const char *field) {
    // The result "-" means that the key does not exist, while an empty text means a record whose
    // field is blank.
    if (!SeekUnitKeyInTable(unitTable.Table(), bbq, id, btype, kCodeWidth))
      return "-";
    return unitTable.Table().GetFieldText(field);
  }
};

TEST_F(UnitCodeChangesTest, APeriodThatFailsItsChecksIsLoggedAndLeftAlone) {
  const std::vector<std::string> before = Snapshot();
  const std::string jan = BbqCaption("202401--", Pro_Type_month);
  struct Case {
    const char *oldId, *newId, *oldName;
    std::string logged;
  } cases[] = {
      {"Q", "Q2", "nQ", jan + "找不到Q"},
      {"A", "A2", "wrong", jan + "现有用户：A 的用户名称不一致"},
      {"A", "B", "nA", jan + "中B已存在"},
  };
  for (const Case &c : cases) {
    TUnitCodeChange change;
    change.OldId = c.oldId;
    change.NewId = c.newId;
    change.OldName = c.oldName;
    // Case two fails on the name, as A is stored as nA. Case three gives the right name, which
    // leaves only the code already in use to stop it.
    change.CheckName = true;
    log.clear();
    EXPECT_FALSE(ChangeUnitCodes(tables, {"202401--"}, change)) << c.logged;
    EXPECT_EQ(log, std::vector<std::string>{c.logged});
    EXPECT_EQ(Snapshot(), before) << c.logged;
  }
}

TEST_F(UnitCodeChangesTest, CodesParentAndUnitCodeChangeInEveryPeriodThatHasTheUnit) {
  struct Case {
    const char *newCredit, *newTaxpayer;
    int typeFlag;
    // Credit and taxpayer code of the unit list afterwards.
    const char *credit, *taxpayer;
  } cases[] = {
      {"91320000AB", "TX1", 3, "91320000AB", "TX1"},
      // Not a credit code, and the taxpayer code is not kept for flag 0.
      {"12345", "TX1", 0, "", ""},
      // Neither given: the new unit code goes where it belongs.
      {"", "", 0, "", "A2"},
  };
  for (const Case &c : cases) {
    // The case before has renamed A to A2, so each one needs fresh tables.
    SetUp();
    TUnitCodeChange change;
    change.OldId = "A";
    change.NewId = "A2";
    change.OldParent = "T";
    change.NewParent = "B";
    change.NewCreditCode = c.newCredit;
    change.NewTaxpayerCode = c.newTaxpayer;
    change.UnitTypeFlag = c.typeFlag;
    log.clear();
    // The call succeeds although May has no unit A: January and March are changed, and the missing
    // period is only logged.
    EXPECT_TRUE(ChangeUnitCodes(tables, {"202401--", "202403--", "202405--"}, change));
    EXPECT_EQ(log, std::vector<std::string>{BbqCaption("202405--", Pro_Type_month) + "找不到A"});
    for (const char *bbq : {"202401--", "202403--"}) {
      EXPECT_EQ(UnitField(bbq, "A", "0", "USERID"), "-");
      EXPECT_EQ(UnitField(bbq, "A2", "0", "UPID"), "B");
      // With neither code given, the new unit code A2 is used: it does not start with 91, so it
      // lands in C1 and B1 stays empty.
      EXPECT_EQ(UnitField(bbq, "A2", "0", "B1"), c.credit) << c.newCredit;
      EXPECT_EQ(UnitField(bbq, "A2", "0", "C1"), c.taxpayer) << c.newCredit;
      // R1 must take the new key too, or its amounts would belong to no unit in the list.
      EXPECT_TRUE(SeekUnitKeyInTable(r1Table.Table(), bbq, "A2", "0", kCodeWidth));
    }
  }
  SetUp();
  // A summary unit's new code reaches its children's parent codes.
  TUnitCodeChange change;
  change.OldId = "T";
  change.NewId = "T2";
  // T is stored under type 9, so the change names that type; the cases above leave it at its
  // default for units of type 0.
  change.Btype = "9";
  EXPECT_TRUE(ChangeUnitCodes(tables, {"202403--"}, change));
  EXPECT_EQ(UnitField("202403--", "A", "0", "UPID"), "T2");
  EXPECT_EQ(UnitField("202401--", "A", "0", "UPID"), "T");
}

TEST_F(UnitCodeChangesTest, ALockedRecordChangesNothingAnywhere) {
  const std::vector<std::string> before = Snapshot();
  // A second engine plays another program. It locks only A's March record in R1, so a change
  // applied record by record would leave January or the unit list altered.
  xbase::Code4 other;
  TRpDataset holder(other);
  holder.OpenFile(r1Table.Table().FileName());
  ASSERT_TRUE(SeekUnitKeyInTable(holder, "202403--", "A", "0", kCodeWidth));
  holder.RecordLock();
  // The lock is held for the whole call, so further attempts could not succeed.
  engine.LockAttempts = 1;
  TUnitCodeChange change;
  change.OldId = "A";
  change.NewId = "A2";
  change.OldParent = "T";
  change.NewParent = "B";
  change.NewCreditCode = "91320000AB";
  EXPECT_THROW(ChangeUnitCodes(tables, {"202401--", "202403--"}, change), rtl::Exception);
  EXPECT_EQ(Snapshot(), before);
  holder.Unlock();
}

TEST_F(UnitCodeChangesTest, ParentCodesFollowTheOwnParentRuleAndTheTree) {
  TRpDataset &table = unitTable.Table();
  table.GotoRecNo(2);
  // "--" gives an ordinary unit the registration's parent code.
  EXPECT_EQ(SetParentCode(table, "202401--", "A", "--", "OWN", kCodeWidth), 1);
  // T is a summary unit, so "--" is stored as it is and not replaced by OWN.
  EXPECT_EQ(SetParentCode(table, "202401--", "T", "--", "OWN", kCodeWidth), 1);
  EXPECT_EQ(UnitField("202401--", "A", "0", "UPID"), "OWN");
  EXPECT_EQ(UnitField("202401--", "T", "9", "UPID"), "--");
  // T's children move under X in March only.
  table.GotoRecNo(2);
  // The result counts the records moved, A and B of March; T's own record is not among them.
  EXPECT_EQ(SetParentCodeByTree(table, "202403--", "T", "X", "OWN", kCodeWidth), 2);
  EXPECT_EQ(table.RecordNumber(), 2);
  EXPECT_EQ(UnitField("202403--", "A", "0", "UPID"), "X");
  EXPECT_EQ(UnitField("202403--", "B", "0", "UPID"), "X");
  EXPECT_EQ(UnitField("202401--", "B", "0", "UPID"), "T");
}

} // namespace
} // namespace taskmodel
