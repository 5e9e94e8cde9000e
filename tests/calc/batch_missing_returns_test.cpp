// A batch run over units whose returns are missing in some fixed reports:
// cells of a missing return read empty in formulas and checks, a return
// the calculation appends is read from its new record at once, and cells
// of the unit list read as the unit's record holds them, on the numeric
// forms and on the evaluator alike.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calc/audits/task_audit.h"
#include "tests/calc/calc_task_fixture.h"

namespace {

using calctest::CalcTaskFixture;

// The unit list's B2, and which fixed reports hold the unit's return.
struct MissingCase {
  const char *unit;
  const char *listB2;
  const char *zcbA2; // nullptr: no return in ZCB
  const char *lrbA2; // nullptr: no return in LRB
};

const MissingCase kUnits[] = {
    {"U1", "10", "4", "2"},
    {"U2", "", "7", nullptr},
    {"U3", "3.5", nullptr, nullptr},
    {"U4", "-2", "1", "6"},
};

class BatchMissingReturnsTest : public CalcTaskFixture {
protected:
  BatchMissingReturnsTest() {
    task->SetAuditScope(2);
    task->Context().ValuesInCells = false;
    // ZCB may stay empty but in B2; XXB and LRB keep their not-empty checks.
    for (taskmodel::TDataCell *cell : Report("ZCB").DataCells)
      cell->AllowNull = cell != &Cell("ZCB", "B2");
    for (const MissingCase &c : kUnits) {
      Append("XXB", {{"BBQ", "202403--"},
                     {"USERID", c.unit},
                     {"BTYPE", "0"},
                     {FieldOf("XXB", "A2"), std::string("name ") + c.unit},
                     {FieldOf("XXB", "B2"), c.listB2}});
      if (c.zcbA2)
        Append("ZCB", {{"BBQ", "202403--"},
                       {"USERID", c.unit},
                       {"BTYPE", "0"},
                       {FieldOf("ZCB", "A2"), c.zcbA2}});
      if (c.lrbA2)
        Append("LRB", {{"BBQ", "202403--"},
                       {"USERID", c.unit},
                       {"BTYPE", "0"},
                       {FieldOf("LRB", "A2"), c.lrbA2}});
    }
    // B2 reads the unit list and ZCB's own A2 (missing for U3 until B2 is
    // written: the calculation appends its return); C2 reads the missing
    // LRB; D2 reads B2 just written and A2 of the record appended.
    SetFormulas("ZCB", {{"B2", "A2+XXB->B2"}, {"C2", "LRB->A2*2+LRB->B2"}, {"D2", "B2+A2+1"}},
                "||B2 C2 D2");
    SetChecks("ZCB", {"11D2>B2\t\tSH000001\tD2 %D2%", "11XXB->B2>0\t\tSH000002\tlist %XXB->B2%",
                      "11LRB->A2>=ZCB->A2\t\tSH000003\tcross %LRB->A2%"});
    SetChecks("XXB", {"11B2<10\t\tSH000004\tsmall"});
  }
  std::string FieldOf(const std::string &report, const std::string &cell) {
    return Cell(report, cell).FieldName();
  }
  void SetChecks(const std::string &report, const std::vector<std::string> &lines) {
    rtl::TStringList list;
    for (const std::string &line : lines)
      list.Add(line);
    taskmodel::RebuildAuditItems(Report(report), list);
  }

  // Per unit: each report's failed levels and failures, and formulas read
  // at the unit; then ZCB's calculated fields.
  std::map<std::string, std::vector<std::string>> Batch(bool numericForms) {
    calc->UseNumericForms = numericForms;
    calc::TTaskAudit &audit = *host.audit;
    taskmodel::TReport &zcb = Report("ZCB");
    std::vector<calc::TExpList> tokens;
    std::vector<std::string> compiled;
    for (const char *text : {"LRB->A2+LRB->C2", "XXB->B2*2", "LRB->D2"}) {
      compiled.push_back(calc->CompileQuiet(zcb, text));
      tokens.push_back(calc::TokenizeCompiledFormula(calc->Adapter(zcb), compiled.back()));
    }
    std::map<std::string, std::vector<std::string>> seen;
    calc->CalculateUnits("202403--", [&] {
      std::vector<std::string> &row = seen[calc->Context().CurrentKey().UnitCode];
      for (const char *name : {"XXB", "ZCB", "LRB"}) {
        std::vector<calc::TAuditResultEntry> failures;
        row.push_back(name + std::string(":") + audit.AuditReport(Report(name), true, &failures));
        for (const calc::TAuditResultEntry &f : failures)
          row.push_back(f.Key + "|" + f.Result.Message + "|" + f.Result.Detail);
      }
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        row.push_back(calc->EvaluateTokens(zcb, tokens[i]));
        row.push_back(calc->EvaluateFormula(zcb, compiled[i]));
      }
    });
    for (const MissingCase &c : kUnits)
      for (const char *field : {"A2", "B2", "C2", "D2"})
        seen[c.unit].push_back(Field("ZCB", c.unit, FieldOf("ZCB", field)).value_or("none"));
    return seen;
  }
};

// The failure texts: a cross-report message, and the blank cells named.
std::string Cross(const std::string &text) {
  return std::string(calc::CrossReportCheckMark) + text;
}
std::string Blank(const std::string &cells) {
  return std::string(calc::BlankCellsText) + cells;
}

// Taken from a run of the batch before a missing return was remembered for
// the unit and the unit list's cells were kept.
TEST_F(BatchMissingReturnsTest, MissingReturnsReadEmptyAndAppendedOnesAtOnce) {
  const std::string lrbBlank = "0||" + Blank("LRB->A2,LRB->B2,LRB->C2,LRB->D2");
  const std::map<std::string, std::vector<std::string>> expected = {
      {"U1",
       {"XXB:1", "1|small|", "ZCB:1", "3|" + Cross("cross 2") + "|", "LRB:", "2.00000000",
        "2.00000000", "20.00000000", "20.00000000", "0.00", "0.00", "4", "14", "4", "19"}},
      {"U2",
       {"XXB:1", "0||" + Blank("XXB->B2"), "ZCB:1", "2|" + Cross("list 0") + "|",
        "3|" + Cross("cross 0") + "|", "LRB:1", lrbBlank, "0.00000000", "0.00000000", "0.00000000",
        "0.00000000", "", "0", "7", "7", "0", "15"}},
      {"U3",
       {"XXB:", "ZCB:", "LRB:1", lrbBlank, "0.00000000", "0.00000000", "7.00000000", "7.00000000",
        "", "0", "0", "3.5", "0", "4.5"}},
      {"U4",
       {"XXB:", "ZCB:1", "2|" + Cross("list -2") + "|", "LRB:", "6.00000000", "6.00000000",
        "-4.00000000", "-4.00000000", "0.00", "0.00", "1", "-1", "12", "1"}},
  };
  for (bool numericForms : {true, false}) {
    const auto seen = Batch(numericForms);
    ASSERT_TRUE(sink.Messages.empty()) << sink.Messages[0].second;
    for (const auto &[unit, row] : expected) {
      ASSERT_TRUE(seen.contains(unit)) << unit;
      EXPECT_EQ(seen.at(unit), row) << unit << (numericForms ? " numeric forms" : " evaluator");
    }
  }
}

// A batch leaves out the checks whose definition is not selected and the
// kinds not chosen, as each run finds them (expectations taken from a run
// before the items' facts were kept for a run).
TEST_F(BatchMissingReturnsTest, ChecksLeftOutStayOutForTheRun) {
  SetChecks("ZCB", {"11D2>B2\t\tSH000001\tD2", "10XXB->B2>0\t\tSH000002\tlist",
                    "13LRB->A2>=ZCB->A2\t\tSH000003\tcross"});
  taskmodel::TReport &zcb = Report("ZCB");
  const auto run = [&] {
    std::string seen;
    calc->CalculateUnits("202403--", [&] {
      std::vector<calc::TAuditResultEntry> failures;
      seen += calc->Context().CurrentKey().UnitCode + "=" +
              host.audit->AuditReport(zcb, true, &failures) + ":";
      for (const calc::TAuditResultEntry &f : failures)
        seen += f.Key + ",";
      seen += " ";
    });
    return seen;
  };
  // Per unit: the failed levels, then the failed items.
  EXPECT_EQ(run(), "U1=3:3, U2=0,3:2,3, U3=: U4=0:2, ");
  zcb.AuditItems.At(3)->Selected = false;
  EXPECT_EQ(run(), "U1=: U2=0:2, U3=: U4=0:2, ");
  task->SetAuditScope(0); // without reasonableness checks
  EXPECT_EQ(run(), "U1=: U2=: U3=: U4=: ");
  zcb.AuditItems.At(3)->Selected = true;
  EXPECT_EQ(run(), "U1=3:3, U2=3:3, U3=: U4=: ");
}

} // namespace
