#include "sheet/model/audits/audit_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>

#include "lib/class/interfaced_object.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/audits/audit_pane_model.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "taskmodel/report_files/report_audits.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/held_table.h"
#include "tests/support/stop_progress.h"

namespace {

using StopSink = testsupport::StopProgress;

// Four units of March: U1 and U4 hold sound returns, U2 and U3 fail the
// graded check A2>B2 of LRB; U3 also fails the reasonableness check.
class AuditBatchTest : public calctest::CalcTaskFixture {
protected:
  AuditBatchTest() {
    audit = std::make_unique<calc::TTaskAudit>(*calc);
    task->SetAuditScope(2);
    for (const char *name : {"XXB", "ZCB", "LRB", "MXB", "SHMX"})
      for (taskmodel::TDataCell *cell : Report(name).DataCells)
        cell->AllowNull = true;
    rtl::TStringList lines;
    lines.Add("11A2>B2\t\tSH000001\tA2 too low");
    lines.Add("10A2<100\t\tSH000002\tA2 too high");
    taskmodel::RebuildAuditItems(Report("LRB"), lines);
    struct Unit {
      const char *code, *a2, *b2;
    } units[] = {{"U1", "5", "1"}, {"U2", "1", "2"}, {"U3", "200", "300"}, {"U4", "9", "8"}};
    for (const Unit &u : units) {
      Append("XXB", {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", "0"}});
      Append("LRB",
             {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", "0"}, {"A2", u.a2}, {"B2", u.b2}});
    }
    batch = std::make_unique<sheet::model::TAuditBatch>(*calc, *audit);
  }
  void ExpectSwitchesBack() {
    EXPECT_TRUE(task->Context().ValuesInCells);
    EXPECT_TRUE(audit->FullCheckRun);
    EXPECT_TRUE(audit->ListAllFailures);
    EXPECT_FALSE(audit->BriefFailures);
  }
  std::unique_ptr<calc::TTaskAudit> audit;
  std::unique_ptr<sheet::model::TAuditBatch> batch;
  sheet::model::TMultiUnitResults log;
  // U2's heading and LRB lines, and the whole of U3 (LRB only).
  const std::vector<std::string> u2Lrb = {"###U2（）###", "LRB：A2 too low",
                                          "公式左边：A2=1； 公式右边：B2=2； 左右差额：-1", "", ""};
  const std::vector<std::string> u3Unit = {
      "###U3（）###",
      "LRB：A2 too low",
      "公式左边：A2=200； 公式右边：B2=300； 左右差额：-100",
      "",
      "LRB：A2 too high",
      "公式左边：A2=200； 公式右边：100； 左右差额：100",
      "",
      "",
      "",
  };
};

TEST_F(AuditBatchTest, ListingAllGivesExactlyTheFailuresOfEachUnit) {
  StopSink sink;
  const sheet::model::TBatchAuditResult result = batch->AuditUnits("202403--", true, log, &sink);
  EXPECT_EQ(result.UnitCount, 4);
  EXPECT_EQ(result.FailedUnits, (std::vector<std::string>{"U2", "U3"}));
  EXPECT_EQ(sink.message, "正在审核(共有4套报表)...");
  EXPECT_EQ(sink.steps, 4);
  ExpectSwitchesBack();

  std::vector<std::string> expected = u2Lrb;
  expected.push_back("");
  expected.insert(expected.end(), u3Unit.begin(), u3Unit.end());
  EXPECT_EQ(log.Lines(), expected);

  // By formula: one key per failed check, its units under it; taking it
  // leaves the unit lines.
  const std::vector<std::string> byFormula = {
      "LRB：A2 too high\r\nA2<100",
      sheet::model::UnitsByFormulaHeading,
      "\tU3（）",
      "",
      "LRB：A2 too low\r\nA2>B2",
      sheet::model::UnitsByFormulaHeading,
      "\tU2（）",
      "\tU3（）",
      "",
  };
  EXPECT_EQ(log.TakeFormulaFirst(), byFormula);
  EXPECT_TRUE(log.TakeFormulaFirst().empty());
  EXPECT_EQ(log.TakeUnitFirst(), expected);
}

TEST(AuditBatchLog, FormulaKeysMeetRegardlessOfAsciiCase) {
  sheet::model::TMultiUnitResults log;
  log.AddUnitFailure("LRB：low\r\nA2>B2", "U1", "甲");
  log.AddUnitFailure("lrb：LOW\r\na2>b2", "U2", "乙");
  log.AddUnitFailure("LRB：low\r\nA2>B3", "U3", "丙");
  EXPECT_EQ(log.TakeFormulaFirst(),
            (std::vector<std::string>{"LRB：low\r\nA2>B2", sheet::model::UnitsByFormulaHeading,
                                      "\tU1（甲）", "\tU2（乙）", "", "LRB：low\r\nA2>B3",
                                      sheet::model::UnitsByFormulaHeading, "\tU3（丙）", ""}));
}

// A long run's texts fill several blocks, one text larger than a block
// among them, and its entries (with the empty lines that follow them)
// several of theirs; the lines come out whole and in order, and again
// after the log is cleared and its blocks are filled anew.
TEST(AuditBatchLog, LongRunsKeepEveryTextWhole) {
  sheet::model::TMultiUnitResults log;
  for (char fill : {'a', 'b'}) {
    log.Clear();
    std::vector<std::string> expected;
    const std::size_t name = log.NameSlot("LRB");
    for (int i = 0; i < 9000; ++i) {
      std::string text(i == 1500 ? 1500000 : 700 + i % 7, fill);
      text += std::to_string(i);
      if (i % 2) {
        log.AddLine(text);
        expected.push_back(text);
      } else {
        log.AddMessageLine(name, text);
        expected.push_back("LRB：" + text);
      }
      for (int blank = 0; blank < i % 3; ++blank) {
        log.AddLine("");
        expected.emplace_back();
      }
    }
    EXPECT_EQ(log.TakeUnitFirst(), expected) << fill;
  }
}

TEST_F(AuditBatchTest, WithoutListingUnitsStillFailButLogNoChecks) {
  const sheet::model::TBatchAuditResult result = batch->AuditUnits("202403--", false, log, nullptr);
  EXPECT_EQ(result.FailedUnits, (std::vector<std::string>{"U2", "U3"}));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"", ""}));
  ExpectSwitchesBack();
}

TEST_F(AuditBatchTest, AStoppedRunPutsEverythingBack) {
  StopSink sink;
  sink.stopAt = 2;
  EXPECT_THROW(batch->AuditUnits("202403--", true, log, &sink), rtl::ECancelException);
  EXPECT_EQ(sink.steps, 2);
  ExpectSwitchesBack();
}

TEST_F(AuditBatchTest, VariableLengthRowsAreCheckedOneByOneAndMarked) {
  rtl::TStringList checks;
  checks.Add("11B2>0\t\tSH000010\trow B2 not positive");
  taskmodel::RebuildAuditItems(Report("MXB"), checks);
  struct Row {
    const char *unit, *total, *option, *a2, *b2;
  } rows[] = {
      {"U1", "0", "", "r1", "3"},   {"U2", "0", "", "r1", "4"}, {"U2", "0", "", "r2", "-1"},
      {"U2", "1", "", "", "-9"},    // the unit's totals record is not a row
      {"U2", "0", "1", "s1", "-9"}, // nor is a group subtotal
      {"U4", "0", "", "r1", "-2"},
  };
  for (const Row &r : rows)
    Append("MXB", {{"BBQ", "202403--"},
                   {"USERID", r.unit},
                   {"BTYPE", "0"},
                   {"ISHJ", r.total},
                   {"OPTION", r.option},
                   {"A2", r.a2},
                   {"B2", r.b2}});

  const sheet::model::TBatchAuditResult result = batch->AuditUnits("202403--", true, log, nullptr);
  EXPECT_EQ(result.FailedUnits, (std::vector<std::string>{"U2", "U3", "U4"}));
  const std::string rowsFailed = std::string("报表MXB,:") + sheet::model::PlanarNotPassedText;
  const std::vector<std::string> rowLines = {rowsFailed, sheet::model::PlanarRowHintText, "", ""};
  std::vector<std::string> expected = u2Lrb;
  expected.insert(expected.end(), rowLines.begin(), rowLines.end());
  expected.insert(expected.end(), u3Unit.begin(), u3Unit.end());
  expected.push_back("###U4（）###");
  expected.insert(expected.end(), rowLines.begin(), rowLines.end());
  EXPECT_EQ(log.Lines(), expected);
  ExpectSwitchesBack();

  // Each data row carries its own state; totals and subtotals are left.
  taskmodel::TRpDataset &table = tables->TableOf(Report("MXB"))->Table();
  std::vector<std::string> states;
  for (table.First(); !table.Eof(); table.Next())
    states.push_back(rtl::Trim(table.GetFieldText("USERID")) + "/" +
                     rtl::Trim(table.GetFieldText("A2")) + "=" +
                     rtl::Trim(table.GetFieldText("SHTAG")));
  std::sort(states.begin(), states.end());
  EXPECT_EQ(states, (std::vector<std::string>{"U1/r1=1", "U2/=", "U2/r1=1", "U2/r2=0",
                                              "U2/s1=", "U4/r1=0"}));

  // The notes search counts row failures as well: U4 failed only on a row.
  EXPECT_EQ(batch->UnitsWithoutNotes("202403--", false, nullptr),
            (std::vector<std::string>{"U2", "U3", "U4"}));
}

// The table's change counter (header bytes 20..23), bumped by every record
// write.
std::uint32_t TableChanges(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[24] = {};
  in.read(reinterpret_cast<char *>(b), sizeof b);
  return b[20] | b[21] << 8 | b[22] << 16 | std::uint32_t(b[23]) << 24;
}

TEST_F(AuditBatchTest, RowsOfATableWithoutChecksPassAndAreWrittenOnlyOnce) {
  // MXB has no checks: a stale failed state becomes passed, and a second
  // run, like a run over rows that keep their state, writes no record.
  for (const auto &[unit, state] : {std::pair{"U1", "0"}, {"U2", "1"}, {"U4", ""}})
    Append("MXB", {{"BBQ", "202403--"},
                   {"USERID", unit},
                   {"BTYPE", "0"},
                   {"A2", "r1"},
                   {"B2", "-1"},
                   {"SHTAG", state}});
  taskmodel::TRpDataset &table = tables->TableOf(Report("MXB"))->Table();
  // Its not-empty check has nothing to check while every cell allows nulls.
  EXPECT_FALSE(audit->HasChecks(Report("MXB")));
  Cell("MXB", "A2").AllowNull = false;
  EXPECT_TRUE(audit->HasChecks(Report("MXB")));
  Cell("MXB", "A2").AllowNull = true;
  auto states = [&] {
    std::vector<std::string> out;
    for (table.First(); !table.Eof(); table.Next())
      out.push_back(rtl::Trim(table.GetFieldText("USERID")) + "=" +
                    rtl::Trim(table.GetFieldText("SHTAG")));
    return out;
  };
  std::vector<std::string> lines;
  for (int run = 0; run < 2; ++run) {
    const std::uint32_t before = TableChanges(table.Handle()->NativeFileName());
    log.Clear();
    EXPECT_EQ(batch->AuditUnits("202403--", true, log, nullptr).FailedUnits,
              (std::vector<std::string>{"U2", "U3"}));
    EXPECT_EQ(states(), (std::vector<std::string>{"U1=1", "U2=1", "U4=1"}));
    if (run == 0)
      lines = log.Lines();
    else
      EXPECT_EQ(TableChanges(table.Handle()->NativeFileName()), before);
  }
  EXPECT_EQ(log.Lines(), lines);
  EXPECT_NE(TableChanges(table.Handle()->NativeFileName()), 0u);
}

// A run over many units holds the variable-length tables whole for a
// stretch of units where no other program holds a lock in them, and writes
// row by row where one does: either way every row's state is in the table,
// another program holding it open reads them through its own handle, and a
// stopped run leaves the states of the units it finished (and no other).
TEST_F(AuditBatchTest, RowStatesOfALongRunReachAnotherProgramAndAStopKeepsTheFinishedUnits) {
  rtl::TStringList checks;
  checks.Add("11B2>0\t\tSH000010\trow B2 not positive");
  taskmodel::RebuildAuditItems(Report("MXB"), checks);
  // Record 1 is another period's, which the run does not visit: the lock on
  // it keeps the table from being held whole. Every row starts stale ("2").
  Append("MXB", {{"BBQ", "202402--"}, {"USERID", "U0"}, {"BTYPE", "0"}, {"SHTAG", "2"}});
  constexpr int kUnits = 600;
  const auto b2 = [](int u) { return u % 3 - 1; };
  for (int u = 1; u <= kUnits; ++u) {
    const std::string code = "V" + std::to_string(1000 + u);
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}});
    Append("MXB", {{"BBQ", "202403--"},
                   {"USERID", code},
                   {"BTYPE", "0"},
                   {"A2", "r1"},
                   {"B2", std::to_string(b2(u))},
                   {"SHTAG", "2"}});
  }
  // The states by unit, read through a handle of the table's own.
  const auto statesIn = [&](xbase::Data4 *d) {
    std::map<std::string, std::string> states;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      states[rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID")))] =
          rtl::Trim(xbase::f4str(xbase::d4field(d, "SHTAG")));
    return states;
  };
  const auto expected = [&](int finished) {
    std::map<std::string, std::string> states{{"U0", "2"}};
    for (int u = 1; u <= kUnits; ++u)
      states["V" + std::to_string(1000 + u)] = u > finished ? "2" : b2(u) > 0 ? "1" : "0";
    return states;
  };
  taskmodel::TRpDataset &table = tables->TableOf(Report("MXB"))->Table();
  const std::string path = table.TableName;

  testsupport::StopProgress stop;
  stop.stopAt = 400;
  EXPECT_THROW(batch->AuditUnits("202403--", true, log, &stop), rtl::ECancelException);
  ASSERT_GT(stop.steps, 1);
  ASSERT_LT(stop.steps, kUnits);
  {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, path);
    ASSERT_NE(d, nullptr);
    // The fixture's four units come first.
    EXPECT_EQ(statesIn(d), expected(stop.steps - 4)) << "stopped after " << stop.steps << " units";
    xbase::d4close(d);
  }

  for (const bool locking : {false, true}) {
    SCOPED_TRACE(locking ? "another program locks a record" : "another program has it open");
    // The states of the run before are made stale again.
    for (table.First(); !table.Eof(); table.Next())
      sheet::model::VarGridWriteRecord(table, false, [&] { table.SetFieldText("SHTAG", "2"); });
    testsupport::THeldTable other(
        path, [&](xbase::Data4 *d) { return statesIn(d) == expected(kUnits); },
        locking ? testsupport::THeldTable::LockRecord(1) : testsupport::THeldTable::Check());
    ASSERT_TRUE(other.Holding());
    log.Clear();
    EXPECT_EQ(batch->AuditUnits("202403--", true, log, nullptr).UnitCount, kUnits + 4);
    EXPECT_TRUE(other.Finish()) << "the other program did not read every row's state";
  }
}

// The batch run keeps what it finds from checks and cells for the run; the
// checks of one unit at a time, each report judged and each failure's sides
// evaluated on their own, must give the same log and row states.
TEST_F(AuditBatchTest, BatchRunFindsWhatUnitByUnitChecksFind) {
  rtl::TStringList lrb;
  lrb.Add("11A2>B2\t\tSH000001\tA2 too low");
  lrb.Add("10A2<100\t\tSH000002\tA2 too high");
  lrb.Add("11A2+B2>=C2*2\t\tSH000003\tsum below %C2%");
  lrb.Add("11ROUND(A2/3,2)<=B2\t\tSH000004\tthird above B2");
  lrb.Add("11检查非空\t\tSH000005\tblank cells");
  lrb.Add("11A2>(B2\t\tSH000006\tbroken check");
  taskmodel::RebuildAuditItems(Report("LRB"), lrb);
  Cell("LRB", "D2").AllowNull = false;
  rtl::TStringList mxb;
  mxb.Add("11B2>0\t\tSH000010\trow B2 not positive");
  taskmodel::RebuildAuditItems(Report("MXB"), mxb);
  // U2's rows fail one way, U4's row the other; U1 passes; U3 has none.
  struct Row {
    const char *unit, *a2, *b2, *state;
  } rows[] = {{"U1", "r1", "3", "0"},
              {"U2", "r1", "-4", ""},
              {"U2", "r2", "5", "0"},
              {"U4", "r1", "-2", "1"}};
  for (const Row &r : rows)
    Append("MXB", {{"BBQ", "202403--"},
                   {"USERID", r.unit},
                   {"BTYPE", "0"},
                   {"A2", r.a2},
                   {"B2", r.b2},
                   {"SHTAG", r.state}});
  Append("XXB", {{"BBQ", "202403--"}, {"USERID", "U5"}, {"BTYPE", "0"}});
  Append("LRB", {{"BBQ", "202403--"},
                 {"USERID", "U5"},
                 {"BTYPE", "0"},
                 {"A2", "7"},
                 {"B2", "3"},
                 {"C2", "4"},
                 {"D2", "1"}});

  // Unit by unit, outside any batch run.
  std::vector<std::string> expected;
  std::vector<std::string> failedUnits, rowStates;
  {
    const auto tableMode = task->Context().WithValuesInCells(false);
    taskmodel::TRpDataset &units = tables->TableOf(Report("XXB"))->Table();
    taskmodel::TRpDataset &rowTable = tables->TableOf(Report("MXB"))->Table();
    std::vector<long> unitRecords;
    for (units.First(); !units.Eof(); units.Next())
      unitRecords.push_back(units.RecNo());
    for (long unitRecord : unitRecords) {
      units.GotoRecNo(unitRecord);
      const std::string code = rtl::Trim(units.GetFieldText("USERID"));
      std::vector<std::string> lines;
      std::vector<calc::TAuditResultEntry> failures;
      if (!audit->AuditReport(Report("LRB"), true, &failures).empty()) {
        for (const calc::TAuditResultEntry &f : failures) {
          lines.push_back("LRB：" + f.Result.Message);
          lines.push_back(sheet::model::FailureSidesText(
              *calc, *audit, Report("LRB"), audit->CheckSides(Report("LRB"), f.Result.Formula),
              "； ", false));
          lines.push_back("");
        }
        lines.push_back("");
      }
      bool rowFailed = false;
      for (rowTable.First(); !rowTable.Eof(); rowTable.Next()) {
        if (rtl::Trim(rowTable.GetFieldText("USERID")) != code)
          continue;
        const std::string levels = audit->AuditReport(Report("MXB"), true);
        rowStates.push_back(code + "/" + rtl::Trim(rowTable.GetFieldText("A2")) + "=" +
                            calc::RowCheckState(levels));
        rowFailed = rowFailed || !levels.empty();
      }
      if (rowFailed)
        lines.insert(lines.end(), {std::string("报表MXB,:") + sheet::model::PlanarNotPassedText,
                                   sheet::model::PlanarRowHintText, ""});
      if (lines.empty())
        continue;
      failedUnits.push_back(code);
      expected.push_back("###" + code + "（）###");
      expected.insert(expected.end(), lines.begin(), lines.end());
      expected.push_back("");
    }
  }
  ASSERT_EQ(failedUnits, (std::vector<std::string>{"U1", "U2", "U3", "U4", "U5"}));

  const sheet::model::TBatchAuditResult result = batch->AuditUnits("202403--", true, log, nullptr);
  EXPECT_EQ(result.FailedUnits, failedUnits);
  EXPECT_EQ(log.Lines(), expected);
  taskmodel::TRpDataset &rowTable = tables->TableOf(Report("MXB"))->Table();
  std::vector<std::string> states;
  for (rowTable.First(); !rowTable.Eof(); rowTable.Next())
    states.push_back(rtl::Trim(rowTable.GetFieldText("USERID")) + "/" +
                     rtl::Trim(rowTable.GetFieldText("A2")) + "=" +
                     rtl::Trim(rowTable.GetFieldText("SHTAG")));
  EXPECT_EQ(states, rowStates);
}

TEST(AuditNotesRule, UnitsShortOfNotes) {
  struct Case {
    int failures, notes;
    bool ignoreHalf, listed;
  } cases[] = {
      {4, 2, false, false}, {5, 2, false, true},  {3, 3, false, false}, {3, 3, true, false},
      {3, 2, true, true},   {3, 2, false, false}, {1, 0, false, true},  {0, 0, false, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sheet::model::LacksAuditNotes(c.failures, c.notes, c.ignoreHalf), c.listed)
        << c.failures << "/" << c.notes << (c.ignoreHalf ? " ignoring half" : "");
}

TEST_F(AuditBatchTest, UnitsWithoutNotesCountTheirDetailRecords) {
  task->Options().AuditDetailRpt = "SHMX";
  calc::TAuditDetail &detail = *audit->AuditDetail();
  detail.Write("202403--", "U3", "0", "LRB", "SH000001", "A2>B2", "", "explained");
  task->SetAuditScope(0);
  // U2: 1 failure, no note; U3: 2 failures, 1 note (exactly half).
  EXPECT_EQ(batch->UnitsWithoutNotes("202403--", false, nullptr), std::vector<std::string>{"U2"});
  std::vector<long> records;
  EXPECT_EQ(batch->UnitsWithoutNotes("202403--", true, nullptr, &records),
            (std::vector<std::string>{"U2", "U3"}));
  EXPECT_EQ(records, (std::vector<long>{2, 3})) << "the unit table's records, for its filter";
  EXPECT_EQ(task->AuditScope, 0) << "the scope comes back";
  ExpectSwitchesBack();
}

} // namespace
