/*
 * Tests how cell formulas are computed, in which order, and where their results go. A report's
 * order text, "first||second", is split into two evaluation lists that a full calculation runs one
 * after the other. The same formulas are reached in three ways: CalculateReport works on values in
 * cells, SetInput recalculates what depends on an edited cell, and CalculateUnits walks the unit
 * list and writes results into table records. The batch tests look at what must not carry over
 * from one unit to the next, such as values, conditions and previous periods. Cells keep their
 * values between steps of a test, so "kept" and similar texts reveal whether a formula ran.
 */
#include "calc/task/task_calc.h"

#include <gtest/gtest.h>

#include <map>

#include "common/text/numeral_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/held_table.h"

namespace {

using calctest::CalcTaskFixture;

class ReportCalcTest : public CalcTaskFixture {
protected:
  std::vector<std::string> Names(const std::vector<calc::TEvalEntry> &list) {
    std::vector<std::string> names;
    // An entry whose name matched no cell gets a question mark, so the expected lists can tell a
    // missing cell from a found one.
    for (const auto &e : list)
      names.push_back(e.Name + (e.Cell ? "" : "?"));
    return names;
  }
  // Counts the cells recalculation stores, by name.
  std::map<std::string, int> CountStores() {
    std::map<std::string, int> counts;
    // The hook stays on calc after this call and keeps adding to stores, so a test that counts
    // several rounds has to clear stores between them, as the cycle test does.
    calc->OnRecordUndo = [this](taskmodel::TMainCell &cell) { ++stores[cell.GetName()]; };
    return counts;
  }
  std::map<std::string, int> stores;
};

TEST_F(ReportCalcTest, OrderTextGivesTheTwoEvaluationLists) {
  struct Case {
    std::string order;
    std::vector<std::string> first, second;
  } cases[] = {
      {"||", {}, {}},
      {"A2 B2", {}, {}}, // no "||": nothing
      {"A2 B2||", {"A2", "B2"}, {}},
      {"A2 X9||C2 D2", {"A2", "X9?"}, {"C2", "D2"}}, // a first-list name without cell is kept
      {"C2  D2 E2||", {"C2", "D2 E2?"}, {}},         // two blanks: the rest is one name
  };
  calc::TCalcReport &r = Report("LRB");
  for (const Case &c : cases) {
    r.CalcOrder = c.order;
    r.BuildEvaluationLists();
    EXPECT_EQ(Names(r.FirstList), c.first) << c.order;
    EXPECT_EQ(Names(r.SecondList), c.second) << c.order;
  }
  r.CalcOrder = "A2||B2 X9";
  // The two lists treat a name without a cell differently: the first keeps the entry with a null
  // cell, as "X9?" above, while the second throws with the report name in front of the text.
  try {
    r.BuildEvaluationLists();
    FAIL() << "a second-list name without cell must stop the reading";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string("LRB") + calc::EvalOrderErrorText);
  }
}

TEST_F(ReportCalcTest, FullCalculationRunsBothListsAndStoresFormattedResults) {
  SetFormulas("LRB", {{"B2", "A2*2"}, {"C2", "B2/3"}, {"D2", "A2+C2"}}, "B2 C2||D2");
  Cell("LRB", "A2").SetValue("4.5");
  Cell("LRB", "B2").Dec = 0;
  // B2 is 4.5*2 = 9, C2 is 9/3 = 3 and D2 is 4.5+3 = 7.5. D2 stands in the second list and needs
  // C2 from the first, so the lists must run in that order.
  calc->CalculateReport(Report("LRB"));
  EXPECT_EQ(Value("LRB", "B2"), "9");
  EXPECT_EQ(Value("LRB", "C2"), "3"); // 3.00000000 with two decimals
  EXPECT_EQ(Value("LRB", "D2"), "7.5");

  // Only the second list runs for the cross-report pass, and only cells
  // whose formula reads another report.
  SetFormulas("LRB", {{"B2", "A2"}, {"D2", "ZCB->A2+1"}}, "B2||D2");
  Cell("ZCB", "A2").SetValue("10");
  Cell("LRB", "A2").SetValue("1");
  // B2 keeps the 9 of the run above although its new formula would give 1, because it stands in
  // the first list. D2 reads ZCB and becomes 10+1 = 11.
  calc->CalcReportSecondPhase(Report("LRB"), true, false);
  EXPECT_EQ(Value("LRB", "B2"), "9");
  EXPECT_EQ(Value("LRB", "D2"), "11");
}

TEST_F(ReportCalcTest, CellsThatAreNotComputedKeepTheirValues) {
  struct Case {
    std::string what;
    std::string formula;
    std::function<void()> setUp;
    bool computed;
  } cases[] = {
      {"plain formula", "A2+1", [] {}, true},
      {"SELF()", "SELF()", [] {}, false},
      {"forbidencalc", "A2+1", [this] { task->Options().ForbidCalc = true; }, false},
      {"forbidencalc, previous period", "@-1A2+1", [this] { task->Options().ForbidCalc = true; },
       true},
      {"AutoSum in a summary unit", "A2+1",
       [this] {
         Cell("LRB", "B2").AutoSum = true;
         task->Context().CurrentBtype = "9";
       },
       false},
      {"AutoSum in an ordinary unit", "A2+1", [this] { Cell("LRB", "B2").AutoSum = true; }, true},
  };
  for (const Case &c : cases) {
    // The setUp functions change task-wide options and cell flags, so these are put back before
    // each case; otherwise ForbidCalc from one case would decide the next.
    task->Options().ForbidCalc = false;
    task->Context().CurrentBtype = "0";
    Cell("LRB", "B2").AutoSum = false;
    SetFormulas("LRB", {{"B2", c.formula}}, "B2||");
    Cell("LRB", "A2").SetValue("1");
    Cell("LRB", "B2").SetValue("kept");
    c.setUp();
    calc->CalculateReport(Report("LRB"));
    EXPECT_EQ(Value("LRB", "B2") != "kept", c.computed) << c.what;
  }
  // An empty compiled formula is no formula.
  SetFormulas("LRB", {}, "B2||");
  // B2 stays in the evaluation order but loses its compiled text, so the run comes to the cell and
  // has to leave its 5 alone.
  Cell("LRB", "B2").FormulaHz.clear();
  Cell("LRB", "B2").SetValue("5");
  calc->CalculateReport(Report("LRB"));
  EXPECT_EQ(Value("LRB", "B2"), "5");
}

TEST_F(ReportCalcTest, TableModeCalculatesEveryUnitIntoItsRecord) {
  SetFormulas("LRB", {{"B2", "A2*2"}, {"C2", "ZCB->A2+B2"}}, "B2||C2");
  for (const char *unit : {"U1", "U2", "U3"})
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", unit}, {"BTYPE", "0"}});
  Append("LRB", {{"BBQ", "202403--"}, {"USERID", "U1"}, {"BTYPE", "0"}, {"A2", "5"}});
  Append("LRB", {{"BBQ", "202403--"}, {"USERID", "U2"}, {"BTYPE", "0"}, {"A2", "7"}});
  Append("ZCB", {{"BBQ", "202403--"}, {"USERID", "U2"}, {"BTYPE", "0"}, {"A2", "100"}});
  int units = 0;
  calc->CalculateUnits("202403--", [&] { ++units; });
  EXPECT_EQ(units, 3);
  // U1 has no ZCB record, so ZCB->A2 counts as 0 and C2 is 0+10. For U2 it is 100+14 = 114.
  EXPECT_EQ(Field("LRB", "U1", "C2"), "10");
  EXPECT_EQ(Field("LRB", "U2", "B2"), "14");
  EXPECT_EQ(Field("LRB", "U2", "C2"), "114");
  // A unit without a record gets one when a result is written.
  EXPECT_EQ(Field("LRB", "U3", "B2"), "0");
  EXPECT_TRUE(task->Context().ValuesInCells); // the switch is put back
}

// A run over many units holds each report table whole for a stretch of
// units where no other program holds a lock in it, and writes record by
// record where one does: either way every unit's results are in the table,
// and another program holding it open reads them through its own handle.
// The unit list, which the run walks and whose own formulas it writes, is
// held the same way.
TEST_F(ReportCalcTest, ABatchRunsResultsReachAnotherProgramWhetherItHoldsALockOrNot) {
  // Record 1 of each table is another period's, which the run does not
  // write: the lock on it keeps the table from being held whole.
  Append("XXB", {{"BBQ", "202402--"}, {"USERID", "U0"}, {"BTYPE", "0"}});
  Append("LRB", {{"BBQ", "202402--"}, {"USERID", "U0"}, {"BTYPE", "0"}, {"A2", "1"}});
  constexpr int kUnits = 600;
  for (int u = 1; u <= kUnits; ++u) {
    const std::string code = "U" + std::to_string(u);
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}});
    Append("LRB",
           {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}, {"A2", std::to_string(u)}});
  }
  // Whether a March record of the table the other program reads holds the
  // run's results.
  using Judge = bool (*)(xbase::Data4 *, int factor);
  // Both judges test for a blank result first, since std::stod throws on an empty text. In LRB, C2
  // must be A2*factor+1; in XXB, B2 must be the number in the unit code times factor, because unit
  // U7 was given A2 = 7.
  const std::pair<const char *, Judge> watched[] = {
      {"LRB",
       [](xbase::Data4 *d, int factor) {
         const std::string a2 = rtl::Trim(xbase::f4str(xbase::d4field(d, "A2")));
         const std::string c2 = rtl::Trim(xbase::f4str(xbase::d4field(d, "C2")));
         return !c2.empty() && std::stod(c2) == std::stod(a2) * factor + 1;
       }},
      {"XXB",
       [](xbase::Data4 *d, int factor) {
         const std::string unit = rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID")));
         const std::string b2 = rtl::Trim(xbase::f4str(xbase::d4field(d, "B2")));
         return !b2.empty() && std::stod(b2) == std::stod(unit.substr(1)) * factor;
       }},
  };
  int factor = 1;
  for (const auto &[name, judge] : watched)
    for (const bool locking : {false, true}) {
      // The factor grows with each round, from 2 to 5, so results left in the tables by an earlier
      // round do not satisfy the judge of the current one.
      ++factor;
      SCOPED_TRACE(std::string(name) + (locking ? ": another program locks a record"
                                                : ": another program has it open"));
      SetFormulas("LRB", {{"B2", "A2*" + std::to_string(factor)}, {"C2", "B2+1"}}, "B2||C2");
      SetFormulas("XXB", {{"B2", "LRB->A2*" + std::to_string(factor)}}, "B2||");
      // The callback counts the March records with right results and succeeds when there are 600;
      // record 1, of another period, is not counted. The init capture judge = judge is there
      // because a C++17 lambda cannot capture a structured binding directly.
      testsupport::THeldTable other(
          tables->TableOf(Report(name))->Table().TableName,
          [&, judge = judge](xbase::Data4 *d) {
            int right = 0;
            for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
              right += rtl::Trim(xbase::f4str(xbase::d4field(d, "BBQ"))) == "202403--" &&
                       judge(d, factor);
            return right == kUnits;
          },
          locking ? testsupport::THeldTable::LockRecord(1) : testsupport::THeldTable::Check());
      ASSERT_TRUE(other.Holding());
      int units = 0;
      calc->CalculateUnits("202403--", [&] { ++units; });
      EXPECT_EQ(units, kUnits);
      // Samples the first, a middle and the last unit through this program's own tables; with
      // factor 2, U300 must hold 600 in both.
      for (int u : {1, 300, kUnits}) {
        EXPECT_EQ(Field("LRB", "U" + std::to_string(u), "B2"), std::to_string(u * factor));
        EXPECT_EQ(Field("XXB", "U" + std::to_string(u), "B2"), std::to_string(u * factor));
      }
      EXPECT_TRUE(other.Finish()) << "the other program did not read every unit's results";
    }
}

TEST_F(ReportCalcTest, BatchRunsReadEachUnitsValuesAfterTheWritesBeforeThem) {
  // D2 reads B2 as stored, then B2 is computed and C2 must read the new B2.
  SetFormulas("LRB", {{"D2", "B2+0"}, {"B2", "A2*2"}, {"C2", "B2+D2"}}, "D2 B2||C2");
  const std::pair<const char *, int> units[] = {{"U1", 1}, {"U2", 5}};
  for (const auto &[unit, n] : units) {
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", unit}, {"BTYPE", "0"}});
    Append("LRB", {{"BBQ", "202403--"},
                   {"USERID", unit},
                   {"BTYPE", "0"},
                   {"A2", std::to_string(n)},
                   {"B2", std::to_string(n * 100)}});
  }
  calc->CalculateUnits("202403--");
  // For U1, D2 takes the stored 100, B2 then becomes 2 and C2 is 2+100 = 102. Had C2 still read
  // the old B2, it would be 200.
  EXPECT_EQ(Field("LRB", "U1", "D2"), "100");
  EXPECT_EQ(Field("LRB", "U1", "C2"), "102");
  EXPECT_EQ(Field("LRB", "U2", "D2"), "500");
  EXPECT_EQ(Field("LRB", "U2", "C2"), "510");
}

// A cell computed for one unit of a batch may not be for the next: its
// calculation condition and the summary unit's totals are judged again.
TEST_F(ReportCalcTest, BatchRunsJudgeEachUnitsConditionsAgain) {
  SetFormulas("LRB", {{"B2", "A2*2"}, {"C2", "A2+1"}}, "||B2 C2");
  taskmodel::TDataCell &b2 = Cell("LRB", "B2");
  // The condition is stored in compiled form, so "A2>2" is compiled first, against the report the
  // cell belongs to.
  b2.SetExtraText(&taskmodel::TDataCellExtras::CalcConditionHz,
                  compiler.CompileFormulaText(&calc->Adapter(Report("LRB")), "", "A2>2"));
  Cell("LRB", "C2").AutoSum = true;
  struct Unit {
    const char *code, *type, *a2, *b2, *c2;
  } units[] = {
      {"U1", "0", "5", "10", "6"}, {"U2", "0", "1", "7", "2"}, {"U3", "9", "5", "10", "7"}};
  for (const Unit &u : units) {
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", u.code}, {"BTYPE", u.type}});
    Append("LRB", {{"BBQ", "202403--"},
                   {"USERID", u.code},
                   {"BTYPE", u.type},
                   {"A2", u.a2},
                   {"B2", "7"},
                   {"C2", "7"}});
  }
  std::vector<std::string> seen;
  // The callback runs once the unit's cells are computed. U2 has A2 = 1, so the condition fails
  // and B2 keeps 7; U3 is a summary unit, so the AutoSum cell C2 keeps 7 while B2 becomes 10.
  calc->CalculateUnits("202403--", [&] {
    seen.push_back(calc->ReadCellValue(Report("LRB"), Cell("LRB", "B2")) + " " +
                   calc->ReadCellValue(Report("LRB"), Cell("LRB", "C2")));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"10 6", "7 2", "10 7"}));
}

TEST_F(ReportCalcTest, DependencesFollowCellsRangesAndQuotedRangeLists) {
  SetFormulas(
      "LRB",
      {{"A2", "SUM(B2:C2)"}, {"B2", "RANK(C2,\"A2:A2,C2:D2\",1)"}, {"C2", "D2*2"}, {"D2", "1"}},
      "||A2 B2 C2 D2");
  struct Case {
    std::string changed, cell;
    bool reads;
  } cases[] = {
      {"B2", "A2", true},  {"C2", "A2", true}, {"D2", "A2", false}, {"A2", "A2", false},
      {"D2", "C2", true},  {"C2", "B2", true}, {"D2", "B2", true}, // in the quoted list
      {"B2", "B2", false},
  };
  // Direct reads count and indirect ones do not: A2 sums B2:C2 and C2 reads D2, yet D2 is not a
  // reference of A2. RANK's quoted list covers C2:D2, so D2 is one of B2.
  for (const Case &c : cases)
    EXPECT_EQ(calc::FormulaReferences(Report("LRB"), c.changed, c.cell), c.reads)
        << c.changed << " in " << c.cell;
  // Rows compare as numbers and a one-letter column comes before a two-letter one. Compared as
  // plain text, A10 would come before A9 and AA1 before Z1.
  EXPECT_TRUE(calc::CellNotAfter("A5", "A9"));
  EXPECT_FALSE(calc::CellNotAfter("A10", "A9"));
  EXPECT_TRUE(calc::CellNotAfter("Z1", "AA1"));
  EXPECT_FALSE(calc::CellNotAfter("B1", "A1"));
}

TEST_F(ReportCalcTest, AnEditRecalculatesEachDependentOnceInDependencyOrder) {
  // A diamond: B2 and C2 read A2, D2 reads both; listed out of order.
  SetFormulas("LRB", {{"B2", "A2*2"}, {"C2", "A2+1"}, {"D2", "B2+C2"}}, "||D2 B2 C2");
  Cell("LRB", "A2").SetValue("1");
  CountStores();
  // B2 becomes 20, C2 11 and D2 31. D2 is listed first, so working in list order would compute it
  // from the old B2 and C2 or force a second store; the counts of 1 rule that out.
  Cell("LRB", "A2").SetInput("10");
  EXPECT_EQ(Value("LRB", "D2"), "31");
  EXPECT_EQ(stores, (std::map<std::string, int>{{"B2", 1}, {"C2", 1}, {"D2", 1}}));

  // A NULL result keeps the cell's value; its dependents are still done.
  SetFormulas("LRB", {{"B2", "IF(A2>100,NULL,NULL)"}, {"C2", "B2+A2"}}, "||B2 C2");
  Cell("LRB", "B2").SetValue("7");
  Cell("LRB", "A2").SetInput("3");
  EXPECT_EQ(Value("LRB", "B2"), "7");
  EXPECT_EQ(Value("LRB", "C2"), "10");
}

TEST_F(ReportCalcTest, RecalculatedCellsUndoTogetherWithTheEdit) {
  SetFormulas("LRB", {{"B2", "A2*2"}, {"C2", "B2+1"}}, "||B2 C2");
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();
  // The undo factory is shared and outlives the test, so it is emptied here and again at the end
  // to leave no records of this task's cells behind.
  undo.Clear();
  taskmodel::BeginUndoOperation("录入数据");
  // A2's state has to be recorded before the edit changes it. The test records nothing for B2 and
  // C2; the recalculation does that inside the same open operation, which is why one Undo reverts
  // the three cells.
  taskmodel::RecordUndoState(*Report("LRB").CellByRef("A2")->MainCell());
  Cell("LRB", "A2").SetInput("5");
  taskmodel::EndUndoOperation(true);
  EXPECT_EQ(Value("LRB", "C2"), "11");
  undo.Undo();
  EXPECT_EQ(Value("LRB", "A2"), "");
  EXPECT_EQ(Value("LRB", "B2"), "");
  EXPECT_EQ(Value("LRB", "C2"), "");
  undo.Redo();
  EXPECT_EQ(Value("LRB", "C2"), "11");
  undo.Clear();
}

TEST_F(ReportCalcTest, FormulaCyclesAreReportedWithTheirCellsAndNothingRecomputes) {
  // The cells of columns 1..length read each other in a ring, and A2.
  for (int length : {1, 2, 50}) {
    std::vector<std::pair<std::string, std::string>> formulas;
    std::string order = "||";
    // i % length + 1 makes each cell read the next one and the last one read the first: with
    // length 50, cell 50 reads cell 1, and with length 1 the cell reads itself.
    for (int i = 1; i <= length; ++i) {
      formulas.emplace_back(common::CellNameAt(1, i),
                            common::CellNameAt(1, i % length + 1) + "+A2");
      order += (i > 1 ? " " : "") + common::CellNameAt(1, i);
    }
    SetFormulas("ZCB", formulas, order);
    messages.clear();
    stores.clear();
    CountStores();
    Cell("ZCB", "A2").SetInput("1");
    ASSERT_EQ(messages.size(), 1u) << length;
    EXPECT_NE(messages[0].find(calc::FormulaCycleText), std::string::npos);
    EXPECT_NE(messages[0].find(common::CellNameAt(1, length)), std::string::npos) << messages[0];
    EXPECT_EQ(Value("ZCB", "B2"), "") << length;
    EXPECT_TRUE(stores.empty()) << length;
  }
}

TEST_F(ReportCalcTest, PostingRecalculatesTheCrossReportCellsOfRelatedReports) {
  // D2 totals over the cross-report cell and follows it; B2 does not.
  SetFormulas("LRB", {{"B2", "A2+1"}, {"C2", "ZCB->A2*10"}, {"D2", "C2+1"}}, "||B2 C2 D2");
  calc::TCalcReport &zcb = Report("ZCB");
  zcb.RelationshipRps = "LRB MXB NONE";
  zcb.DependentsDirty = false;
  calc->RecalcRelatedReports(zcb); // nothing changed: no pass
  Cell("ZCB", "A2").SetValue("3");
  EXPECT_EQ(Value("LRB", "C2"), "");
  Cell("LRB", "B2").SetValue("kept");
  // SetValue on ZCB marked its dependents dirty without touching LRB, so this call is what
  // computes C2 as 3*10 and then D2 as 31. It clears the flag again, and NONE in the list is
  // passed over.
  calc->RecalcRelatedReports(zcb);
  EXPECT_EQ(Value("LRB", "C2"), "30");
  EXPECT_EQ(Value("LRB", "D2"), "31");
  EXPECT_EQ(Value("LRB", "B2"), "kept");
  EXPECT_FALSE(zcb.DependentsDirty);

  Report("LRB").RelationshipRps = "ZCB lrb";
  Report("XXB").RelationshipRps = "LRB";
  // The related reports of the whole task are merged: "lrb" and LRB count as one name, and NONE,
  // which names no report, is left out.
  EXPECT_EQ(calc->CollectDependentDataReports(), (std::vector<std::string>{"LRB", "MXB", "ZCB"}));
}

TEST_F(ReportCalcTest, BatchRunsReadPreviousPeriodsFromACacheFilledForEachUnit) {
  SetFormulas("LRB", {{"B2", "@-1A2+A2"}, {"C2", "@-1ZCB->A2"}, {"D2", "@-2A2"}}, "||B2 C2 D2");
  const std::pair<const char *, int> units[] = {{"U1", 1}, {"U2", 2}};
  for (const auto &[unit, n] : units) {
    const std::string v = std::to_string(n);
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", unit}, {"BTYPE", "0"}});
    Append("LRB", {{"BBQ", "202403--"}, {"USERID", unit}, {"BTYPE", "0"}, {"A2", v}});
    Append("LRB", {{"BBQ", "202402--"}, {"USERID", unit}, {"BTYPE", "0"}, {"A2", v + "0"}});
    Append("ZCB", {{"BBQ", "202402--"}, {"USERID", unit}, {"BTYPE", "0"}, {"A2", v + "00"}});
  }
  int cached = 0;
  // The cache is looked at while the unit is still current. U1 must find 100 and U2 200, so an
  // entry left over from U1 would make the count fall short of 2.
  calc->CalculateUnits("202403--", [&] {
    const std::string unit = calc->Context().CurrentKey().UnitCode;
    const auto a2 = calc->CachedPriorValue(Report("ZCB"), "A2", 1);
    if (calc->PriorValueCacheOn && a2 && rtl::Trim(a2->Value) == (unit == "U1" ? "100" : "200"))
      ++cached;
  });
  EXPECT_EQ(cached, 2) << "each unit's own previous values are cached";
  EXPECT_FALSE(calc->PriorValueCacheOn);
  // U1 has 10 in the February return and 1 in March, giving 11; U2 has 20 and 2, giving 22.
  EXPECT_EQ(Field("LRB", "U1", "B2"), "11");
  EXPECT_EQ(Field("LRB", "U2", "B2"), "22");
  EXPECT_EQ(Field("LRB", "U1", "C2"), "100");
  EXPECT_EQ(Field("LRB", "U2", "C2"), "200");
  EXPECT_EQ(Field("LRB", "U2", "D2"), "") << "no return two periods back";
}

} // namespace
