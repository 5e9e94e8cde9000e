// Query by example and the context's formulas on a task made by the task
// builder, opened as the program opens it: the task context walks its unit
// table and the calculation's engine tests each unit record.
#include "calc/task/context_formula_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "samples/builder/task_builder.h"
#include "taskmodel/tables/report_context.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace taskmodel;
using samples::builder::BuiltCell;
using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// The unit list XXB (name B2, head count B3), the fixed report ZCB (assets
// B2) and the variable-length table MXB (item A3, amount B3). February
// holds the values the queries test; January holds none of them.
samples::builder::BuiltTask ContextEngineTaskSpec() {
  samples::builder::BuiltTask t;
  t.name = "QBE";
  t.caption = "查询";
  t.reports = {
      {"XXB",
       "单位",
       rkFixed,
       {BuiltCell{"名称", dtChar, 20, 0}, BuiltCell{"人数", dtNumeric, 10, 0}}},
      {"ZCB", "资产", rkFixed, {BuiltCell{"资产", dtNumeric, 14, 2}}},
      {"MXB",
       "明细",
       rkPlanar,
       {BuiltCell{"项目", dtChar, 10, 0}, BuiltCell{"金额", dtNumeric, 14, 2}}},
  };
  // A02's name holds the formula language's operators.
  t.units = {{"A01", "甲厂", "S9", "0"},
             {"A02", "乙|丙>0", "S9", "0"},
             {"A03", "丙厂", "S9", "0"},
             {"A04", "丁厂", "S9", "0"},
             {"S9", "合计", "", "9"}};
  t.periods = {"202401--", "202402--"};
  t.values = [](const BuiltReport &report, const BuiltUnit &unit,
                const std::string &bbq) -> std::vector<std::string> {
    struct Row {
      const char *code, *heads, *assets;
    };
    static const Row rows[] = {
        {"A01", "12", "150"}, {"A02", "30", "50"},  {"A03", "45", "300"},
        {"A04", "8", "500"},  {"S9", "20", "1000"},
    };
    for (const Row &row : rows) {
      if (unit.code != row.code)
        continue;
      const bool feb = bbq == "202402--";
      if (report.name == "XXB")
        return {unit.name, feb ? row.heads : "0"};
      return {feb ? row.assets : "0"};
    }
    return {};
  };
  return t;
}

class ContextEngineTest : public ::testing::Test {
protected:
  ContextEngineTest()
      : folder(samples::builder::BuildTask(dir.path(), ContextEngineTaskSpec())),
        host(std::make_unique<testsupport::CalcTaskHost>(folder, &sink, MainDataSetName)),
        task(*host->task), context(task.Context()) {
    // February's rows of the variable-length table: A04's "x" lies in its
    // total row, which queries do not read.
    struct Row {
      const char *unit, *item, *amount, *total;
    } rows[] = {{"A01", "x", "5", "0"},
                {"A03", "y", "7", "0"},
                {"A03", "x", "9", "0"},
                {"A04", "y", "1", "0"},
                {"A04", "x", "1", "1"}};
    TReport &mxb = *FileReportOf(task, "MXB");
    TRpDataset &table =
        dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName("MXB"))->Table()->Table();
    for (const Row &row : rows) {
      table.BeginAppend();
      table.SetFieldText(BbqField, "202402--");
      table.SetFieldText(UnitIdField, row.unit);
      table.SetFieldText(BtypeField, "0");
      table.SetFieldText(TotalRowField, row.total);
      table.SetFieldText(mxb.DataCells[0]->FieldName(), row.item);
      table.SetFieldText(mxb.DataCells[1]->FieldName(), row.amount);
      table.Post();
    }
  }

  TDataCell &Cell(const std::string &report, const std::string &name) {
    return *FileReportOf(task, report)->DataCellByRef(name);
  }
  IContextReport &View(const std::string &report) {
    return *task.Reports().ReportByName(report)->ContextReport();
  }

  // The units of February whose records match the query items.
  std::set<std::string> Matching() {
    std::set<std::string> units;
    auto tableMode = context.WithValuesInCells(false);
    IUnitTable &table = *View("XXB").Table();
    TTablePositionScope keep(table, MainIndexTag);
    for (bool on = table.Seek("202402--"); on; on = table.SeekNext("202402--"))
      if (context.MatchesQbe(context.QbeItems))
        units.insert(table.FieldText(UnitIdField));
    return units;
  }

  // Items from the query inputs typed into cells in query mode.
  void QueryCells(const std::vector<std::pair<TDataCell *, std::string>> &inputs) {
    TScopedValue<std::uint8_t> queryMode(context.InputMode, 1);
    context.ClearQbe();
    for (const auto &[cell, input] : inputs)
      cell->SetInput(input);
    context.BuildQbeFromCells(context.QbeItems);
    for (const auto &[cell, input] : inputs)
      cell->SetInput("");
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  calctest::TCollectingSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  TTask &task;
  TTaskContext &context;
};

TEST_F(ContextEngineTest, QueriesByExampleFindExactlyTheUnitsThatMatch) {
  ASSERT_NE(context.FormulaEngine(), nullptr);
  const struct Case {
    std::vector<std::pair<TDataCell *, std::string>> inputs;
    std::set<std::string> units;
  } cases[] = {
      // Cells of two reports joined by "and"; the summary unit S9 would
      // match too but totals records take no part.
      {{{&Cell("ZCB", "B2"), ">100"}, {&Cell("XXB", "B3"), "<40"}}, {"A01", "A04"}},
      {{{&Cell("ZCB", "B2"), "[100,400]"}}, {"A01", "A03"}},
      // Any row of a variable-length table may match, never a total row.
      {{{&Cell("MXB", "A3"), "x"}}, {"A01", "A03"}},
      {{{&Cell("MXB", "A3"), "x"}, {&Cell("ZCB", "B2"), ">200"}}, {"A03"}},
      {{{&Cell("MXB", "B3"), ">6"}}, {"A03"}},
  };
  for (const Case &c : cases) {
    QueryCells(c.inputs);
    EXPECT_EQ(Matching(), c.units) << c.inputs.front().second;
  }

  context.CheckQbe.WidenToTotals = 1;
  QueryCells({{&Cell("ZCB", "B2"), ">100"}, {&Cell("XXB", "B3"), "<40"}});
  EXPECT_EQ(Matching(), (std::set<std::string>{"A01", "A04", "S9"}));
  context.CheckQbe.WidenToTotals = 0;

  // The task's formula query, and a condition typed as it is.
  context.ClearQbe();
  context.CheckQbe.Caption = "大户";
  context.CheckQbe.Formula = "(ZCB->B2>=300)&(XXB->B3>0)";
  context.SetQueryText(View("XXB"), QbeCheckQuery);
  EXPECT_EQ(Matching(), (std::set<std::string>{"A03", "A04"}));
  context.BuildCheckQbeCells();
  auto *engine = dynamic_cast<calc::TContextFormulaEngine *>(context.FormulaEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->QueryCells(),
            (std::vector<TDataCell *>{&Cell("ZCB", "B2"), &Cell("XXB", "B3")}));
  context.ClearQbe();
  context.SetQueryText(View("ZCB"), "B2<100");
  EXPECT_EQ(Matching(), (std::set<std::string>{"A02"}));
  // A typed condition that does not compile holds no test.
  context.ClearQbe();
  context.SetQueryText(View("ZCB"), "B2<");
  EXPECT_EQ(Matching(), (std::set<std::string>{"A01", "A02", "A03", "A04"}));
}

TEST_F(ContextEngineTest, ValuesInQueriesAreLiteralsNeverFormulaText) {
  // The name holds "|" and ">": it is compared as a text as it stands.
  QueryCells({{&Cell("XXB", "B2"), "乙|丙>0"}});
  EXPECT_EQ(Matching(), (std::set<std::string>{"A02"}));
  QueryCells({{&Cell("XXB", "B2"), "=乙|丙>0"}});
  EXPECT_EQ(Matching(), (std::set<std::string>{"A02"}));
  // Operators and cells inside a value stay part of the value.
  QueryCells({{&Cell("XXB", "B2"), "甲厂|B3>0"}});
  EXPECT_TRUE(Matching().empty());
  // A quote would end the literal: such input is refused, not spliced.
  TScopedValue<std::uint8_t> queryMode(context.InputMode, 1);
  for (const char *input : {"甲厂\"|B3>0|\"", "=\"\"|1=1"})
    EXPECT_THROW(Cell("XXB", "B2").SetInput(input), rtl::Exception) << input;
  EXPECT_TRUE(Cell("XXB", "B2").Extras().QueryCondition.empty());
}

TEST_F(ContextEngineTest, FormulasOfTheContextReadTheRecordItStandsOn) {
  IUnitTable &table = *View("XXB").Table();
  ASSERT_TRUE(table.Seek(context.MakeRecordKey("202402--", "A03", "0")));
  auto tableMode = context.WithValuesInCells(false);
  EXPECT_EQ(task.EvaluateCodeFormula("ZCB", "B2+1"), "301");
  EXPECT_EQ(task.EvaluateCodeFormula("", "B2"), "丙厂");
  EXPECT_EQ(task.EvaluateCodeFormula("", "B3>40"), "T");
  EXPECT_EQ(task.EvaluateCodeFormula("", "B3+"), ""); // does not compile
  ASSERT_TRUE(table.Seek(context.MakeRecordKey("202401--", "A03", "0")));
  EXPECT_EQ(task.EvaluateCodeFormula("ZCB", "B2+1"), "1");
}

} // namespace
