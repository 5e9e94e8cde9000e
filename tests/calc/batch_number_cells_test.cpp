// A batch run keeps each unit's numbers as it reads them once: integer and
// numeric cells of every stored shape read in a batch as they read one
// unit at a time, in their text, in arithmetic and in comparisons, on the
// numeric forms and on the evaluator alike.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltCell;
using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// FIX: an integer cell B2 kept without places, a numeric cell B3 with two.
struct NumberCase {
  const char *unit;
  const char *integer; // B2 as stored
  const char *numeric; // B3 as stored
  const char *text2;   // B2 as a cell's text
  const char *text3;   // B3 as a cell's text
  const char *sum;     // B2 + B3
  const char *above;   // B2 > 5
};

// Whole numbers of every sign and size, trailing zeros, blanks.
const NumberCase kCases[] = {
    {"U01", "0", "0.00", "0", "0", "0.00000000", "FALSE"},
    {"U02", "7", "1.50", "7", "1.5", "8.50000000", "TRUE"},
    {"U03", "-7", "-0.25", "-7", "-0.25", "-7.25000000", "FALSE"},
    {"U04", "120", "100.00", "120", "100", "220.00000000", "TRUE"},
    {"U05", "5", "", "5", "", "5.00000000", "FALSE"},
    {"U06", "", "2.00", "", "2", "2.00000000", "FALSE"},
    {"U07", "2147483647", "0.10", "2147483647", "0.1", "2147483647.10000000", "TRUE"},
    {"U08", "-100000", "3.00", "-100000", "3", "-99997.00000000", "FALSE"},
};

class BatchNumberCellsTest : public ::testing::Test {
protected:
  void SetUp() override {
    samples::builder::BuiltTask task;
    task.name = "NUMBERS";
    task.reports = {
        BuiltReport{
            "UL", "单位", taskmodel::rkFixed, {BuiltCell{"名称", taskmodel::dtChar, 20, 0}}},
        BuiltReport{"FIX",
                    "数表",
                    taskmodel::rkFixed,
                    {BuiltCell{"人数", taskmodel::dtInteger, 18, 0},
                     BuiltCell{"金额", taskmodel::dtNumeric, 18, 2}}}};
    for (const NumberCase &c : kCases)
      task.units.push_back({c.unit, c.unit, "", "0"});
    task.periods = {"202403--"};
    task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      for (const NumberCase &c : kCases)
        if (unit.code == c.unit)
          return {c.integer, c.numeric};
      return {};
    };
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), task), &sink);
  }

  // What each unit's cells and formulas give in a batch run.
  std::map<std::string, std::vector<std::string>> Batch(bool numericForms) {
    calc::TTaskCalc &calc = *host->calc;
    calc.UseNumericForms = numericForms;
    taskmodel::TReport &report = host->Report("FIX");
    std::vector<calc::TExpList> tokens;
    std::vector<std::string> compiled;
    for (const char *text : {"B2+B3", "B2>5"}) {
      compiled.push_back(calc.CompileQuiet(report, text));
      tokens.push_back(calc::TokenizeCompiledFormula(calc.Adapter(report), compiled.back()));
    }
    std::map<std::string, std::vector<std::string>> seen;
    calc.CalculateUnits("202403--", [&] {
      std::vector<std::string> &row = seen[calc.Context().CurrentKey().UnitCode];
      for (const char *cell : {"B2", "B3"})
        row.push_back(calc.ReadCellValue(report, *report.DataCellByRef(cell)));
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        row.push_back(calc.EvaluateTokens(report, tokens[i]));
        row.push_back(calc.EvaluateFormula(report, compiled[i]));
      }
    });
    return seen;
  }

  testsupport::TempDir dir;
  calctest::TCollectingSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(BatchNumberCellsTest, BatchRunsReadIntegerAndNumericCellsAsOneUnitAtATime) {
  for (bool numericForms : {true, false}) {
    const auto seen = Batch(numericForms);
    ASSERT_TRUE(sink.Messages.empty()) << sink.Messages[0].second;
    for (const NumberCase &c : kCases) {
      ASSERT_TRUE(seen.contains(c.unit)) << c.unit;
      EXPECT_EQ(seen.at(c.unit),
                (std::vector<std::string>{c.text2, c.text3, c.sum, c.sum, c.above, c.above}))
          << c.unit << (numericForms ? " numeric forms" : " evaluator");
    }
  }
}

} // namespace
