/*
 * Tests how a report's checks are run and what a failure leaves behind. Stored lines become audit
 * items; a run returns the failing levels as comma-separated text such as "1,0,3" and fills a list
 * of entries with key, tag, formula, message and record number. Values come either from cells set
 * for a single run or from table records walked unit by unit inside a CalculateUnits callback.
 * Later tests cover what can change a verdict: value ranges, stored explanations, a skip condition
 * and balanced values. Audit flags, task options and cell values persist within a test, so many
 * steps rely on what the lines above them set.
 */
#include "calc/audits/task_audit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "calc/audits/audit_cell_groups.h"
#include "calc/audits/audit_note.h"
#include "common/crypto/md5.h"
#include "platform/fs/path.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using calctest::CalcTaskFixture;

TEST(AuditTexts, BatchMacrosCrossReportChecksAndRowStates) {
  struct Macro {
    std::string text;
    bool macro;
  } macros[] = {
      {"[G]>0", true},       {"A2>[ 1]", false}, {"A2>[1]", false},
      {"\"[G]\"=A2", false}, {"A2>0 [", true},   {"A2>0", false},
  };
  // A number in brackets and brackets inside a quoted text do not count as a macro. An unclosed
  // bracket does, which sends a text like "A2>0 [" on to expansion, where it is refused with a
  // reason.
  for (const Macro &m : macros)
    EXPECT_EQ(calc::HasBatchMacro(m.text), m.macro) << m.text;

  struct Cross {
    std::string text;
    bool cross;
  } crosses[] = {
      {"ZCB->A2>0", true},           {" a2>0 ", false},
      {"\"x->y\"=A2", false},        {"isfilled(\"ZCB\")", true},
      {"SUMIF(MX,B2,A2>0)>1", true}, {"A>", false},
  };
  // An arrow inside quotes is plain text, so "x->y" stays a check within the report. ISFILLED and
  // SUMIF count as cross-report although they are written without an arrow.
  for (const Cross &c : crosses)
    EXPECT_EQ(calc::IsCrossReportCheck(c.text), c.cross) << c.text;

  // The state boils the level list down to one digit: 1 when nothing failed, 2 when level 0 alone
  // failed, 0 as soon as another level is in the list. "0,1" therefore gives 0.
  EXPECT_EQ(calc::RowCheckState(""), "1");
  EXPECT_EQ(calc::RowCheckState("0"), "2");
  EXPECT_EQ(calc::RowCheckState("0,1"), "0");
  EXPECT_EQ(calc::RowCheckState("2"), "0");
}

class AuditRunTest : public CalcTaskFixture {
protected:
  AuditRunTest() : audit(host.audit.get()) {
    task->SetAuditScope(2);
    // Blank cells are allowed here because the not-empty check runs even without defined items and
    // would add a level 1 failure of its own to the expected levels.
    for (taskmodel::TDataCell *cell : Report("LRB").DataCells)
      cell->AllowNull = true;
  }
  // Defined items from stored lines (compiled forms left to the engine).
  void SetChecks(const std::string &report, const std::vector<std::string> &lines) {
    // In a stored line the second character is the level and the formula follows it up to the
    // first tab; the tag comes after the second tab and the message after the third. The first
    // defined item ends up at index 1 of AuditItems, and its failures carry "1" as their key.
    rtl::TStringList list;
    for (const std::string &line : lines)
      list.Add(line);
    taskmodel::RebuildAuditItems(Report(report), list);
  }
  // Mode 0 judges both kinds of checks, 1 those within the report, 2 those that read other
  // reports. With showCross false the cross-report ones drop out, so mode 2 then has no defined
  // item left to judge.
  std::string Run(const std::string &report, int mode = 0, bool showCross = true) {
    results.clear();
    return audit->AuditReport(Report(report), showCross, &results, mode);
  }
  calc::TTaskAudit *audit;
  std::vector<calc::TAuditResultEntry> results;
};

TEST_F(AuditRunTest, FailedChecksGiveTheirLevelsAndFailureRecords) {
  // Percent signs enclose an expression worked out for the message: with A2 at -1, A2*10 gives "A2
  // is -10". B2<3 fails on 5, B2>0 holds and the cross-report check fails on 0, which leaves
  // levels 1, 0 and 3 in item order.
  SetChecks("LRB", {"11A2>0\t\tSH000001\tA2 is %A2*10%", "10B2<3\t\tSH000002\tB2 too big",
                    "12B2>0\t\tSH000003\tfine", "13ZCB->A2>0\t\tSH000004\tcross"});
  Cell("LRB", "A2").SetValue("-1");
  Cell("LRB", "B2").SetValue("5");
  Cell("ZCB", "A2").SetValue("0");
  EXPECT_EQ(Run("LRB"), "1,0,3");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].Key, "1");
  EXPECT_EQ(results[0].Result.Message, "A2 is -10");
  EXPECT_EQ(results[0].Result.Mark, calc::GradedMark);
  EXPECT_EQ(results[0].Result.Tag, "SH000001");
  EXPECT_EQ(results[1].Key, "2");
  EXPECT_EQ(results[1].Result.Mark, calc::ReasonableMark);
  EXPECT_EQ(results[2].Result.Message, std::string(calc::CrossReportCheckMark) + "cross");

  struct Case {
    int mode;
    bool showCross;
    std::string levels;
  } cases[] = {{1, true, "1,0"}, {2, true, "3"}, {0, false, "1,0"}};
  for (const Case &c : cases)
    EXPECT_EQ(Run("LRB", c.mode, c.showCross), c.levels) << c.mode;

  // Without a full run or listing, the items stop at the first failure.
  audit->FullCheckRun = false;
  audit->ListAllFailures = false;
  // The level 1 item fails first, so the failures of levels 0 and 3 behind it are not reached. No
  // result entry is written either: the level text is the whole answer in this state.
  EXPECT_EQ(Run("LRB"), "1");
  EXPECT_TRUE(results.empty());
  audit->FullCheckRun = true;

  // Only the selected levels run; unselected defined items are passed over.
  task->SetAuditScope(1);
  EXPECT_EQ(Run("LRB"), "0");
  task->SetAuditScope(2);
  // Index 1 is the level 1 check A2>0, so the failures of levels 0 and 3 remain. ListAllFailures
  // is still false here; FullCheckRun alone is enough to get past the first failure.
  Report("LRB").AuditItems.At(1)->Selected = false;
  EXPECT_EQ(Run("LRB"), "0,3");
}

TEST_F(AuditRunTest, TheNotEmptyCheckNamesEmptyCellsThatNeedAValue) {
  SetChecks("LRB", {});
  Cell("LRB", "C2").AllowNull = false;
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result.Tag, calc::NotEmptyCheckTag);
  std::vector<std::string> missing;
  EXPECT_TRUE(audit->NotEmptyFails(Report("LRB"), &missing));
  EXPECT_EQ(missing, std::vector<std::string>{"LRB->C2"});
  Cell("LRB", "C2").SetValue("1");
  EXPECT_EQ(Run("LRB"), "");
}

// A batch run looks for the cells that need a value once, each unit's
// check reads its own record, and the next run sees changed cells.
TEST_F(AuditRunTest, TheNotEmptyCheckOfABatchRunJudgesEachUnit) {
  SetChecks("LRB", {});
  Cell("LRB", "C2").AllowNull = false;
  struct Unit {
    const char *code, *a2, *c2;
  } units[] = {{"U1", "1", "1.50"}, {"U2", "2", ""}, {"U3", "", "-2"}, {"U4", "", ""}};
  for (const Unit &u : units) {
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", "0"}});
    Append("LRB",
           {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", "0"}, {"A2", u.a2}, {"C2", u.c2}});
  }
  // Renders a unit as unit:levels:C2 value, plus a colon and the detail when there is a result
  // entry. U1's stored 1.50 is read back as 1.5, giving "U1::1.5" with an empty level part.
  const auto batch = [&] {
    std::vector<std::string> seen;
    calc->CalculateUnits("202403--", [&] {
      const std::string unit = calc->Context().CurrentKey().UnitCode;
      const std::string levels = Run("LRB");
      seen.push_back(unit + ":" + levels + ":" +
                     calc->ReadCellValue(Report("LRB"), Cell("LRB", "C2")) +
                     (results.empty() ? "" : ":" + results[0].Result.Detail));
    });
    return seen;
  };
  const std::string named = calc::BlankCellsText;
  EXPECT_EQ(batch(), (std::vector<std::string>{"U1::1.5", "U2:1::" + named + "LRB->C2", "U3::-2",
                                               "U4:1::" + named + "LRB->C2"}));
  // The records stay the same while the requirement moves from C2 to A2, so U2 now passes and U3,
  // whose A2 is blank, fails. A list of required cells kept from the first run would repeat the
  // old verdicts.
  Cell("LRB", "C2").AllowNull = true;
  Cell("LRB", "A2").AllowNull = false;
  EXPECT_EQ(batch(), (std::vector<std::string>{"U1::1.5", "U2::", "U3:1:-2:" + named + "LRB->A2",
                                               "U4:1::" + named + "LRB->A2"}));
  // Every blank cell is named; a brief failure (the batch log's) names
  // none, and the first blank cell fails the unit all the same.
  Cell("LRB", "C2").AllowNull = false;
  EXPECT_EQ(batch(), (std::vector<std::string>{"U1::1.5", "U2:1::" + named + "LRB->C2",
                                               "U3:1:-2:" + named + "LRB->A2",
                                               "U4:1::" + named + "LRB->A2,LRB->C2"}));
  audit->BriefFailures = true;
  // The trailing colon shows that a failed unit still has a result entry, with an empty detail; U1
  // has no entry and so no third colon.
  EXPECT_EQ(batch(), (std::vector<std::string>{"U1::1.5", "U2:1::", "U3:1:-2:", "U4:1::"}));
  audit->BriefFailures = false;
}

// In a batch run checks are judged over the numbers each unit's record
// holds, a check that is no arithmetic on the evaluator as before.
TEST_F(AuditRunTest, BatchChecksJudgeEachUnitsNumbers) {
  // U2 has A2 1 and C2 3, so 1>1, 3=2 and ABS(1-2)>1 fail and give 1,0,2. U3 has 2.5 and 5, so
  // 2.5>1 and 5=5 hold but 0.5>1 fails, leaving level 2.
  SetChecks("LRB", {"11A2>1\t\tSH000001\tsmall", "10C2=A2*2\t\tSH000002\tnot double",
                    "12ABS(A2-2)>1\t\tSH000003\tnear two"});
  struct Unit {
    const char *code, *a2, *c2, *levels;
  } units[] = {{"U1", "5", "10", ""}, {"U2", "1", "3", "1,0,2"}, {"U3", "2.5", "5", "2"}};
  for (const Unit &u : units) {
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", "0"}});
    Append("LRB",
           {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", "0"}, {"A2", u.a2}, {"C2", u.c2}});
  }
  std::vector<std::string> seen;
  calc->CalculateUnits("202403--", [&] { seen.push_back(Run("LRB")); });
  ASSERT_EQ(seen.size(), std::size(units));
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], units[i].levels) << units[i].code;
}

// Calls of one batch run that ask for other kinds of checks (within the
// report, across reports, without the cross-report ones) judge those.
TEST_F(AuditRunTest, BatchCallsJudgeTheKindsOfChecksEachAsksFor) {
  SetChecks("LRB", {"11A2>1\t\tSH000001\tsmall", "10ZCB->A2>0\t\tSH000002\tcross",
                    "12C2=A2*2\t\tSH000003\tnot double"});
  for (const char *code : {"U1", "U2"}) {
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}});
    Append("LRB",
           {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}, {"A2", "1"}, {"C2", "5"}});
  }
  Append("ZCB", {{"BBQ", "202403--"}, {"USERID", "U2"}, {"BTYPE", "0"}, {"A2", "3"}});
  struct Ask {
    int mode;
    bool showCross;
  } asks[] = {{0, true}, {1, true}, {2, true}, {0, false}, {2, false}, {0, true}};
  std::vector<std::string> seen;
  calc->CalculateUnits("202403--", [&] {
    std::string row = calc->Context().CurrentKey().UnitCode + ":";
    // A bracket holds the levels followed by the keys of the failed items. U1 has no ZCB record,
    // so item 2 fails for it but not for U2. The last ask repeats the first, so a choice of items
    // left over from a call in between would show as a different bracket.
    for (const Ask &a : asks) {
      row += " [" + Run("LRB", a.mode, a.showCross);
      for (const calc::TAuditResultEntry &r : results)
        row += " " + r.Key;
      row += "]";
    }
    seen.push_back(row);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"U1: [1,0,2 1 2 3] [1,2 1 3] [0 2] [1,2 1 3] [] "
                                            "[1,0,2 1 2 3]",
                                            "U2: [1,2 1 3] [1,2 1 3] [] [1,2 1 3] [] [1,2 1 3]"}));
}

// Every failure of a unit names the unit's record in the report's table,
// whichever tables the checks between them read; a unit without a record
// names none.
TEST_F(AuditRunTest, BatchFailuresNameTheUnitsRecord) {
  SetChecks("LRB", {"11A2>1\t\tSH000001\tsmall", "10ZCB->A2>0\t\tSH000002\tcross",
                    "12C2=A2*2\t\tSH000003\tnot double"});
  for (const char *code : {"U1", "U2", "U3", "U4"})
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}});
  Append("ZCB", {{"BBQ", "202403--"}, {"USERID", "U2"}, {"BTYPE", "0"}, {"A2", "3"}});
  // The order of these appends sets the record numbers: U3 gets 1, U1 gets 2, U2 gets 3, U4 none.
  // U1's item 2 reads ZCB but still reports 2, its LRB record. U4 reports -1, and its item 3
  // passes because a blank C2 equals twice a blank A2.
  for (const char *code : {"U3", "U1", "U2"})
    Append("LRB",
           {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}, {"A2", "1"}, {"C2", "5"}});
  std::vector<std::string> seen;
  calc->CalculateUnits("202403--", [&] {
    Run("LRB");
    std::string row = calc->Context().CurrentKey().UnitCode + ":";
    for (const calc::TAuditResultEntry &r : results)
      row += " " + r.Key + "@" + std::to_string(r.Result.RecordNo);
    seen.push_back(row);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"U1: 1@2 2@2 3@2", "U2: 1@3 3@3", "U3: 1@1 2@1 3@1",
                                            "U4: 1@-1 2@-1"}));
}

TEST_F(AuditRunTest, BatchItemsExpandIntoOneCheckPerCellGroup) {
  // Takes the place of the program's own expansion and adds one check per cell. The text must
  // contain [G]: find would otherwise return npos and replace would throw.
  audit->ExpandCellGroups = [](taskmodel::TReport &, std::string_view text,
                               std::vector<std::string> &list) {
    for (const char *cell : {"A2", "B2", "C2"}) {
      std::string t(text);
      t.replace(t.find("[G]"), 3, cell);
      list.push_back(t);
    }
    return true;
  };
  // Between <#= and #> the macro becomes the value of the cell that the expanded check is about,
  // while [G] outside stays as written. B2's failure therefore reads "value -2 of [G]".
  SetChecks("LRB", {"11[G]>0\t\tSH000001\tvalue <#=[G]#> of [G]"});
  Cell("LRB", "A2").SetValue("1");
  Cell("LRB", "B2").SetValue("-2");
  Cell("LRB", "C2").SetValue("-3");
  // Two expanded checks fail but level 1 is listed once, since the text names levels and not
  // failures; the entries in results tell the failures apart.
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Result.Formula, "B2>0");
  EXPECT_EQ(results[0].Result.Message, "value -2 of [G]");
  EXPECT_EQ(results[1].Result.Message, "value -3 of [G]");
  EXPECT_TRUE(results[1].Result.Expanded);
  // Three prepared items beside the not-empty one; the defined item lists
  // them as its expansions.
  EXPECT_EQ(Report("LRB").AuditItemsExpanded.Count(), 4);
  EXPECT_EQ(Report("LRB").AuditItems.At(1)->Children.size(), 3u);

  // A macro that expands to nothing is refused with its reason, not passed.
  audit->ExpandCellGroups = nullptr;
  SetChecks("LRB", {"11[G]>0\t\tSH000001\tnone"});
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result.Message,
            std::string(calc::BatchFormulaErrorText) + taskmodel::CellArrayInvalidText);
  EXPECT_EQ(audit->ExpandAuditFormula(Report("LRB"), "[G]>0"), std::vector<std::string>{"[G]>0"});
}

TEST_F(AuditRunTest, CellArraysOfTheReportExpandIntoPairedChecks) {
  // The program's own expansion: element i of every array goes together.
  SetChecks("LRB", {"11[A2:B2]>[C2,D2]\t\tSH000001\t<#=[A2:B2]#> not above <#=[C2:D2]#>"});
  Cell("LRB", "A2").SetValue("5");
  Cell("LRB", "B2").SetValue("1");
  Cell("LRB", "C2").SetValue("2");
  Cell("LRB", "D2").SetValue("3");
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result.Formula, "B2>D2");
  EXPECT_EQ(results[0].Result.Message, "1 not above 3");
  EXPECT_EQ(audit->ExpandAuditFormula(Report("LRB"), "[A2:C2]=0"),
            (std::vector<std::string>{"A2=0", "B2=0", "C2=0"}));

  // Arrays that cannot be paired are refused with the reason, whatever the
  // values, and the check of the other items goes on.
  const struct {
    const char *formula;
    const char *reason;
  } refused[] = {
      {"[A2:B2]>[C2:C2]", taskmodel::CellArrayLengthsDifferText},
      {"[A2,ZZ99]>0", taskmodel::CellArrayInvalidText},
      {"[A2,]>0", taskmodel::CellArrayInvalidText},
      {"[]>0 and [A2]>0", taskmodel::CellArrayInvalidText},
      {"A2>0 [", taskmodel::CellArrayInvalidText},
  };
  for (const auto &c : refused) {
    // The refused item reports its reason in place of the note, under the formula as written. A2
    // still holds 5, so the second item passes and level 0 is absent from the result.
    SetChecks("LRB", {std::string("12") + c.formula + "\t\tSH000001\tnote %A2%",
                      "10A2>0\t\tSH000002\tplain"});
    EXPECT_EQ(Run("LRB"), "2") << c.formula;
    ASSERT_EQ(results.size(), 1u) << c.formula;
    EXPECT_EQ(results[0].Key, "1");
    EXPECT_EQ(results[0].Result.Formula, c.formula);
    EXPECT_EQ(results[0].Result.Message, std::string(calc::BatchFormulaErrorText) + c.reason)
        << c.formula;
    EXPECT_FALSE(results[0].Result.Expanded);
  }
}

TEST_F(AuditRunTest, ValueRangesFollowTheTasksRangeLevel) {
  SetChecks("LRB", {});
  Cell("LRB", "A2").EditExtras().dataRange = "@>0";
  Cell("LRB", "A2").SetValue("-1");
  struct Case {
    int level;
    int scope; // 0 levels 1-5, 1 level 0 only, 2 all
    std::string levels;
  } cases[] = {{0, 2, ""}, {1, 2, "1"}, {2, 2, "0"}, {1, 1, ""}, {2, 0, ""}, {1, 0, "1"}};
  // Range level 0 turns the check off, 1 reports a failure at level 1 and 2 reports it at level 0.
  // The task's scope then filters that reported level: {1, 1} gives nothing because scope 1 admits
  // level 0 alone, {2, 0} because scope 0 starts at level 1.
  for (const Case &c : cases) {
    audit->RangeSelect().Level = c.level;
    task->SetAuditScope(static_cast<std::uint8_t>(c.scope));
    EXPECT_EQ(Run("LRB"), c.levels) << c.level << " " << c.scope;
  }
  audit->RangeSelect().Level = 1;
  task->SetAuditScope(2);
  Run("LRB");
  ASSERT_EQ(results.size(), 1u);
  // A range failure belongs to no defined item, so its key is -1. In its formula the @ of the
  // cell's range has become the cell itself, LRB->A2.
  EXPECT_EQ(results[0].Key, "-1");
  EXPECT_EQ(results[0].Result.Tag, calc::RangeCheckTag);
  EXPECT_EQ(results[0].Result.Formula, "LRB->A2>0");
  EXPECT_EQ(results[0].Result.Message, calc::RangeFailureText);
  Cell("LRB", "A2").SetValue("4");
  EXPECT_EQ(Run("LRB"), "");
}

TEST_F(AuditRunTest, TheRangeSelectionIsReadFromEachTasksOwnFolder) {
  const std::string folder = task->Paths().TaskFolder();
  calc::TDataRangeSelect &select = audit->RangeSelect();
  EXPECT_TRUE(select.Open);
  EXPECT_EQ(select.Level, 0);
  EXPECT_TRUE(select.Contains("ANY->A1"));

  struct Case {
    std::string file;
    int level;
    std::vector<std::string> lines;
  } cases[] = {
      {"zbdatarangecheck=2\r\nLRB->A2\r\n", 2, {"LRB->A2"}},
      {"LRB->A2\r\nLRB->B2\r\n", 0, {"LRB->A2", "LRB->B2"}},
      {"zbdatarangecheck=x\r\nLRB->B2\r\n", 0, {"LRB->B2"}},
  };
  std::filesystem::create_directories(fs::ToNative(folder + "_resource"));
  const std::string path = fs::ToNative(folder + "_resource\\datarange.txt");
  // A first line zbdatarangecheck= sets the level and is not kept among the lines; a value that is
  // no number, here x, gives level 0. Without that line the whole file is the list of cells.
  for (const Case &c : cases) {
    // The unnamed stream closes at the end of the statement, so the text is written out before the
    // next line loads it. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << c.file;
    calc::TTaskAudit fresh(*calc); // a task's audit loads its own file
    EXPECT_FALSE(fresh.RangeSelect().Open) << c.file;
    EXPECT_EQ(fresh.RangeSelect().Level, c.level) << c.file;
    EXPECT_EQ(fresh.RangeSelect().Lines, c.lines) << c.file;
    EXPECT_TRUE(fresh.RangeSelect().Contains("lrb->b2") || c.level == 2);
  }
  // The audit made before the file existed keeps its own empty selection.
  EXPECT_TRUE(select.Open);

  calc::TDataRangeSelect saved;
  saved.SetLevel("1");
  // SetLines takes the folder and writes the file. SetLevel gets no folder, so the level has to be
  // set first to be saved along with the lines.
  saved.SetLines({"ZCB->A2"}, folder);
  calc::TDataRangeSelect read;
  read.Load(folder);
  EXPECT_EQ(read.Level, 1);
  EXPECT_EQ(read.Lines, std::vector<std::string>{"ZCB->A2"});
}

TEST_F(AuditRunTest, AFailedCheckMarksTheCellsItReadAndShowsTheirValues) {
  SetChecks("LRB", {"11A2>B2\t\tSH000001\tn", "10A2<100\t\tSH000002\tn"});
  Cell("LRB", "A2").SetValue("-1");
  Cell("LRB", "B2").SetValue("5");
  auto mark = [this](const std::string &name) {
    return Report("LRB").CellByRef(name)->MainCell()->Mark;
  };
  // The second argument decides the mark on the cells read: 1 marks them 2, and 2 marks them 1.
  // Marks of the previous check are cleared, and a check that passes leaves none.
  EXPECT_FALSE(audit->CheckAndMarkItem(Report("LRB"), 1, "A2>B2"));
  EXPECT_EQ(mark("A2"), 2);
  EXPECT_EQ(mark("B2"), 2);
  EXPECT_EQ(mark("C2"), 0);
  EXPECT_FALSE(audit->CheckAndMarkItem(Report("LRB"), 2, "A2>0"));
  EXPECT_EQ(mark("A2"), 1) << "a reasonableness check marks 1";
  EXPECT_EQ(mark("B2"), 0) << "the marks of the last check went";
  EXPECT_TRUE(audit->CheckAndMarkItem(Report("LRB"), 2, "A2<100"));
  EXPECT_EQ(mark("A2"), 0);
  EXPECT_FALSE(calc->CollectReferences);

  Cell("LRB", "A2").EditExtras().DBFieldName = "收入";
  auto shown = [this](const std::string &source) {
    return audit->FormulaWithValues(Report("LRB"), source,
                                    audit->CompileQuiet(Report("LRB"), source));
  };
  // A cell is shown by its field name if it has one, and the result follows an equals sign: -1+5
  // gives 4, a false comparison gives F. A bare constant is shown without a result.
  EXPECT_EQ(shown("A2+B2"), "收入+B2=4");
  EXPECT_EQ(shown("A2>B2"), "收入>B2=F");
  EXPECT_EQ(shown("ROUND(B2/3,2)"), "ROUND(B2/3,2)=1.67");
  EXPECT_EQ(shown("5"), "5");
  EXPECT_EQ(
      audit->CellNamesOfFormula(Report("LRB"), audit->CompileQuiet(Report("LRB"), "A2+B2*A2")),
      (std::vector<std::string>{"A2", "B2"}));

  calc::TCheckSides sides = audit->CheckSides(Report("LRB"), "A2+B2>=10");
  EXPECT_EQ(sides.LeftText, "A2+B2");
  EXPECT_EQ(sides.RightText, "10");
  // The literal is in two pieces because a hex escape swallows as many hex digits as follow it; in
  // one piece, the 1 and 0 of "10" would become part of the escape.
  EXPECT_EQ(sides.RightCode, "N\x01"
                             "10");
  EXPECT_EQ(sides.LeftCells, (std::vector<std::string>{"LRB->A2", "LRB->B2"}));
  EXPECT_TRUE(sides.RightCells.empty());
  sides = audit->CheckSides(Report("LRB"), "ISFILLED(\"ZCB\")");
  EXPECT_TRUE(sides.LeftCode.empty());
  EXPECT_TRUE(calc->References.empty());
}

TEST_F(AuditRunTest, UnitCodeRulesTakeTheCodesOnlyAsTexts) {
  struct Case {
    std::string rule, unit, parent;
    bool holds;
  } cases[] = {
      {"", "X", "", true},
      {"  ", "X", "", true},
      {"LEN(@Id)=4", "ABCD", "", true},
      {"LEN(@id)=4", "ABC", "", false},
      {"LEFT(@Id,2)=@UPID", "AB12", "AB", true},
      {"LEFT(@Id,2)=@UpId", "AB12", "CD", false},
      {"LEN(@Id)=4", "@Id1", "", true},                   // a code spelling @Id stays a text
      {"@Id=\"A\"", "A\"=\"A\"OR\"", "", false},          // a quote cannot add code
      {"LEN(@Id)>0", std::string("A\x01", 2), "", false}, // nor a control byte
  };
  // @Id and @UpId are matched in either letter case. LEFT of AB12 by 2 is AB, so that rule holds
  // for parent AB and fails for CD; a blank rule holds.
  for (const Case &c : cases)
    EXPECT_EQ(audit->CheckUnitCodeRule(c.rule, c.unit, c.parent), c.holds) << c.rule << c.unit;
}

TEST_F(AuditRunTest, ExplainedFailuresAreKeptInTheAuditDetailTable) {
  task->Options().AuditDetailRpt = "SHMX";
  calc::TAuditDetail *detail = audit->AuditDetail();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->FieldWidth("RPNAME"), 4);
  EXPECT_EQ(detail->FieldNameOf("auditnote"), "E2");

  detail->Write("202403--", "U1", "0", "LRB", "SH000001", "A2>0", "", "first");
  detail->Write("202403--", "U1", "0", "LRB", "SH000001", "A2>0", "", "second");
  detail->Write("202403--", "U1", "0", "LRB", "SH000001", "A2>0", "", "NULL");
  // A report name longer than its cell is cut, and found again.
  detail->Write("202403--", "U1", "0", "LONGNAME", "SH000009", "B2>0", "", "long");
  // The three writes for SH000001 share one key and so one record; LONGNAME's is the second. A
  // note given as "NULL" leaves the stored one in place, so "second" is still read below.
  EXPECT_EQ(tables->TableOf(Report("SHMX"))->Table().CountRecords(), 2);
  ASSERT_TRUE(detail->Find("202403--", "U1", "0", "LRB", "SH000001", ""));
  EXPECT_EQ(detail->GetNote(), "second");
  EXPECT_EQ(tables->TableOf(Report("SHMX"))->Table().GetFieldText("B2"), "NULL");
  ASSERT_TRUE(detail->Find("202403--", "U1", "0", "LONGNAME", "SH000009", ""));
  EXPECT_EQ(tables->TableOf(Report("SHMX"))->Table().GetFieldText("A2"), "LONG");

  // A passing check drops its record; with notes ignored, an explained
  // failure is not reported.
  SetChecks("LRB", {"11A2>0\t\tSH000001\tn", "11B2>0\t\tSH000002\tn"});
  Cell("LRB", "A2").SetValue("-1");
  Cell("LRB", "B2").SetValue("-1");
  task->Options().Option.IgnoreAuditNoteExp = true;
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result.Tag, "SH000002");
  Cell("LRB", "A2").SetValue("1");
  Run("LRB");
  EXPECT_FALSE(detail->Find("202403--", "U1", "0", "LRB", "SH000001", ""));
  // The detail report itself is never checked.
  EXPECT_EQ(Run("SHMX"), "");
}

// Without an audit detail report, a check that passes again drops the
// current unit's notes of it, unless notes are off or the unit is a
// summary.
TEST_F(AuditRunTest, PassingCheckDropsItsNotesOfTheUnit) {
  testsupport::TempDir program;
  const std::string folder = fs::FromNative(program.path().string());
  calc::WriteAuditNoteDefinition(calc::TAuditNote::RpfPath(folder));
  calc::InstallAuditNotes(folder);
  SetChecks("LRB", {"11A2>0\t\tSH00000001\t正数"});
  task->Reports().EnsureAuditNote();
  // The maker is registered apart from any task, so it is taken out again once this task has its
  // notes; the notes stay usable afterwards. EnsureAuditNote has to come before this.
  taskmodel::RegisterAuditNoteMaker(nullptr);
  calc::TAuditNote *notes = calc::AuditNoteOf(*task);
  ASSERT_NE(notes, nullptr);
  Cell("LRB", "A2").SetValue("1");
  struct Case {
    std::string btype;
    bool needNotes, dropped;
  } cases[] = {{"0", true, true}, {"9", true, false}, {"0", false, false}};
  // A2 is 1 throughout, so the check passes in each case. The note is written anew because the
  // first case drops it; btype 9, a summary unit, keeps its note, and so does an ordinary unit
  // with NeedAuditNote off.
  for (const Case &c : cases) {
    task->Context().CurrentBtype = c.btype;
    calc::TAuditNoteEntry entry;
    entry.Tag = "SH00000001";
    entry.Formula = "A2>0";
    entry.Explanation = "说明";
    notes->WriteNote(Report("LRB"), entry);
    task->Options().Option.NeedAuditNote = c.needNotes;
    EXPECT_EQ(Run("LRB"), "");
    EXPECT_EQ(notes->NoteOf(Report("LRB"), 1, "").empty(), c.dropped) << c.btype;
  }
}

TEST_F(AuditRunTest, EveryCheckPassesWhileTheTasksSkipConditionHolds) {
  SetChecks("LRB", {"11A2>0\t\tSH000001\tn"});
  Cell("LRB", "A2").SetValue("-1");
  // The condition is compiled on the unit-list report.
  task->Options().CloseCheckText = "B2>100";
  struct Case {
    std::string unitValue, levels;
  } cases[] = {{"200", ""}, {"50", "1"}, {"", "1"}};
  for (const Case &c : cases) {
    Cell("XXB", "B2").SetValue(c.unitValue);
    EXPECT_EQ(Run("LRB"), c.levels) << c.unitValue;
  }
  Cell("XXB", "B2").SetValue("200");
  // The unit list's B2 is 200 again, which skipped the checks above, so the failure that follows
  // comes from the condition not compiling.
  task->Options().CloseCheckText = "B2>(";
  EXPECT_EQ(Run("LRB"), "1") << "a condition that does not compile skips nothing";
}

TEST_F(AuditRunTest, InBalancingModeChecksJudgeTheBalancedValues) {
  SetChecks("LRB", {"11A2>0\t\tSH000001\tn", "11IF(A2>0,1,0)=1\t\tSH000002\tn"});
  taskmodel::TDataCell &a2 = Cell("LRB", "A2");
  a2.IsUnitAdjust = true;
  a2.SetValue("-1");
  // A2 now carries two values, the stored -1 and the balanced 3. Outside balancing both checks see
  // -1 and fail; with BalanceState 1 they see 3 and pass.
  a2.EditExtras().AdjustValue = "3";
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 2u);
  task->Context().BalanceState = 1;
  EXPECT_EQ(Run("LRB"), "");
  EXPECT_FALSE(task->Context().AdjustedValueView) << "the view is put back after the run";
  // A report that takes part in the balancing skips checks that cannot
  // hold on rounded values (IF, "*", "\" and previous periods).
  Report("LRB").NeedAdjust = true;
  // -3 fails A2>0, while the IF item is skipped and leaves a single entry. Once BalanceState is 0
  // again the IF item is judged too, so NeedAdjust alone does not skip it.
  a2.EditExtras().AdjustValue = "-3";
  EXPECT_EQ(Run("LRB"), "1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result.Tag, "SH000001");
  task->Context().BalanceState = 0;
  EXPECT_EQ(Run("LRB"), "1");
  EXPECT_EQ(results.size(), 2u);
}

TEST_F(AuditRunTest, AVariableLengthRowIsExplainedUnderItsOwnKey) {
  SetChecks("MXB", {"11B2>0\t\tSH000001\tn"});
  // The constructor allows blanks in LRB alone; MXB needs the same here to keep the not-empty
  // check out of the results.
  for (taskmodel::TDataCell *cell : Report("MXB").DataCells)
    cell->AllowNull = true;
  for (const auto &[key, value] : {std::pair{"K1", "-1"}, std::pair{"K2", "-2"}})
    Append("MXB", {{"BBQ", "202403--"},
                   {"USERID", "U1"},
                   {"BTYPE", "0"},
                   {"ISHJ", "0"},
                   {"A2", key},
                   {"B2", value}});
  taskmodel::TRpDataset &rows = tables->TableOf(Report("MXB"))->Table();

  task->Options().AuditDetailRpt = "SHMX";
  audit->AuditDetail()->Write("202403--", "U1", "0", "MXB", "SH000001", "B2>0", "K1", "why");
  task->Options().Option.IgnoreAuditNoteExp = true;
  // Each row is checked from its record.
  const auto tableMode = task->Context().WithValuesInCells(false);
  ASSERT_TRUE(rows.GotoBookmark(1));
  EXPECT_EQ(Run("MXB"), "") << "K1's failure is explained";
  ASSERT_TRUE(rows.GotoBookmark(2));
  EXPECT_EQ(Run("MXB"), "1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result.RecordNo, 2);
}

} // namespace
