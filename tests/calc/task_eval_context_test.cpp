#include "calc/task/task_eval_context.h"

#include <gtest/gtest.h>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/exp_value_provider.h"
#include "platform/fs/path.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/task_prj_builder.h"

namespace {

using namespace testsupport;
using taskmodel::TReport;

RpfPosition EvalLabel(const std::string &text) {
  RpfPosition p;
  p.main.props = CanonicalCellStyleProps();
  p.main.text = text;
  return p;
}

// A report of a label row over one row of data cells of the types given
// (3 character, 1 numeric), ids from `firstId`.
std::string EvalReportFile(std::uint8_t kindCode, const std::vector<std::uint8_t> &types,
                           std::int32_t firstId) {
  RpfFields f;
  f.kindCode = kindCode;
  // Rows of variable-length tables are keyed by their first cell.
  f.extProps = {CanonicalExtProps(kindCode == 1) + (kindCode == 1 ? ";D2mainindexdef=A2" : "")};
  f.fontNames = {"宋体"};
  f.rows = 2;
  f.cols = static_cast<std::uint16_t>(types.size());
  for (std::size_t c = 0; c < types.size(); ++c)
    f.positions.push_back(EvalLabel("项目"));
  for (std::size_t c = 0; c < types.size(); ++c) {
    RpfPosition p;
    p.main.kind = 0;
    p.main.props = CanonicalDataCellProps(types[c]);
    p.main.data.id = firstId + static_cast<std::int32_t>(c);
    p.main.data.type = types[c];
    f.positions.push_back(p);
  }
  return BuildRpf(f);
}

// One monthly task, made once: the unit list XXB, fixed reports ZCB and
// LRB, the variable-length table MXB, and their records of units U1 and U2.
class TaskEvalContextTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    PrjFields prj;
    prj.reports = {"XXB", "ZCB", "LRB", "MXB"};
    prj.unitNameCell = "A2";
    prj.bbqKind = 1;
    prj.calcItems = {"DOUBLED\x02"
                     "A2*2\x02"
                     "0\x02\x02"};
    prj.related = std::vector<PrjRelatedTask>{{"{G2}", "LAST", "上年\t2"}};
    auto folder = MakeTaskFolder(dir->path(), "EVAL", BuildTaskPrj(prj), {});
    const std::pair<const char *, std::string> files[] = {
        {"XXB", EvalReportFile(0, {3}, 1)},
        {"ZCB", EvalReportFile(0, {1, 1}, 1)},
        {"LRB", EvalReportFile(0, {1, 7}, 1)},
        {"MXB", EvalReportFile(1, {3, 1}, 1)},
    };
    for (const auto &[name, bytes] : files)
      WriteFileBytes(folder / "_Reports" / (std::string(name) + ".RPF"), bytes);
    WriteFileBytes(folder / "_Resource" / "HY.COD",
                   SegmentCodeFile({2, 2}, {{"01", {" 农业 ", "A"}}, {"0101", {""}}}));
    loader = new taskmodel::TReportFileLoader;
    task = new taskmodel::TTask(loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    engine = new xbase::Code4;
    tables = new calc::TTaskReportTables(*task, *engine);
    formulaTask = new calc::TTaskFormulaTask(*task);

    // U1 belongs to the summary unit S1 under S0; its March record is
    // tagged.
    Append("XXB", {{"BBQ", "202402--"}, {"USERID", "U1"}, {"BTYPE", "0"}, {"UPID", "S1"}});
    Append("XXB", {{"BBQ", "202403--"},
                   {"USERID", "U1"},
                   {"BTYPE", "0"},
                   {"UPID", "S1"},
                   {"OPTION", "1"},
                   {"USERNAME", "甲"}});
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", "S1"}, {"BTYPE", "9"}, {"UPID", "S0"}});
    Append("XXB", {{"BBQ", "202403--"}, {"USERID", "U2"}, {"BTYPE", "0"}, {"USERNAME", "乙"}});
    Append("ZCB",
           {{"BBQ", "202402--"}, {"USERID", "U1"}, {"BTYPE", "0"}, {"A2", "10"}, {"B2", "1"}});
    Append("ZCB",
           {{"BBQ", "202403--"}, {"USERID", "U1"}, {"BTYPE", "0"}, {"A2", "20"}, {"B2", "2"}});
    Append("ZCB", {{"BBQ", "202403--"}, {"USERID", "U2"}, {"BTYPE", "0"}, {"A2", "99"}});
    Append("LRB", {{"BBQ", "202403--"},
                   {"USERID", "U1"},
                   {"BTYPE", "0"},
                   {"A2", "7.5"},
                   {"B2", "a stored document"}});
    // Rows of U1: March x 3, y 4, x 5 (a subtotal, skipped), x 6 and the
    // total row; one row in January and February each; one row of U2.
    struct Row {
      const char *bbq, *unit, *ishj, *option, *item, *amount;
    } rows[] = {
        {"202403--", "U1", "0", "", "x", "3"},   {"202403--", "U1", "0", "", "y", "4"},
        {"202403--", "U1", "0", "1", "x", "5"},  {"202403--", "U1", "0", "", "x", "6"},
        {"202403--", "U1", "1", "", "x", "100"}, {"202402--", "U1", "0", "", "x", "1"},
        {"202401--", "U1", "0", "", "x", "2"},   {"202403--", "U2", "0", "", "x", "50"},
    };
    for (const Row &r : rows)
      Append("MXB", {{"BBQ", r.bbq},
                     {"USERID", r.unit},
                     {"BTYPE", "0"},
                     {"ISHJ", r.ishj},
                     {"OPTION", r.option},
                     {"A2", r.item},
                     {"B2", r.amount}});
    task->BbqList.Clear();
    for (const char *bbq : {"202401--", "202402--", "202403--"})
      task->BbqList.Add(bbq);
    MakeRelatedTask();
  }

  // The related task LAST: its own ZCB, with U1's February and March
  // records, found through the registry by its GUID.
  static void MakeRelatedTask() {
    PrjFields prj;
    prj.reports = {"ZCB"};
    prj.bbqKind = 1;
    auto folder = MakeTaskFolder(dir->path(), "LAST", BuildTaskPrj(prj), {});
    WriteFileBytes(folder / "_Reports" / "ZCB.RPF", EvalReportFile(0, {1, 1}, 1));
    {
      taskmodel::TReportFileLoader otherLoader;
      taskmodel::TTask other(&otherLoader);
      other.OpenFolder(fs::FromNative(folder.string()), true);
      xbase::Code4 otherEngine;
      calc::TTaskReportTables otherTables(other, otherEngine);
      taskmodel::TRpDataset &t =
          otherTables.TableOf(*taskmodel::FileReportOf(other, "ZCB"))->Table();
      for (const auto &[bbq, a] : {std::pair{"202402--", "60"}, std::pair{"202403--", "77"}}) {
        t.BeginAppend();
        for (const auto &[name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"BBQ", bbq}, {"USERID", "U1"}, {"BTYPE", "0"}, {"A2", a}, {"B2", "3"}})
          t.SetFieldText(name, value);
        t.Post();
      }
      registry.Files["{G2}"] = other.TaskFile;
    }
    task->SetTaskRegistry(&registry);
  }
  static void TearDownTestSuite() {
    delete formulaTask;
    delete tables;
    delete engine;
    delete task;
    delete loader;
    delete dir;
  }

  static void Append(const std::string &report,
                     const std::vector<std::pair<std::string, std::string>> &fields) {
    taskmodel::TRpDataset &t = tables->TableOf(*taskmodel::FileReportOf(*task, report))->Table();
    t.BeginAppend();
    for (const auto &[name, value] : fields)
      t.SetFieldText(name, value);
    t.Post();
  }

  // The unit table stands on the unit's March record; formulas read tables.
  void AtUnit(const std::string &unit) {
    task->Context().ValuesInCells = false;
    taskmodel::TRpDataset &units = tables->TableOf(*taskmodel::FileReportOf(*task, "XXB"))->Table();
    units.SetTag("MainIndex");
    ASSERT_TRUE(
        units.Seek(taskmodel::MakeUnitKey("202403--", unit, "0", tables->Options().UnitCodeWidth)));
  }

  std::string Eval(const std::string &text, const std::string &report = "ZCB") {
    calc::IFormulaReport *r = formulaTask->FindReport(report);
    std::string code = compiler.CompileFormulaText(r, "", text);
    EXPECT_TRUE(sink.Messages.empty()) << text << ": " << sink.Messages[0].second;
    sink.Messages.clear();
    calc::TTaskEvalContext context(*formulaTask, *tables, &compiler);
    return calc::TFormulaEvaluator(*r, context).EvaluateFormula(code);
  }

  struct RelatedRegistry : taskmodel::ITaskRegistry {
    std::string TaskFileOfGuid(const std::string &guid) const override {
      auto it = Files.find(guid);
      return it == Files.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> Files;
  };
  static inline RelatedRegistry registry;
  static TempDir *dir;
  static taskmodel::TReportFileLoader *loader;
  static taskmodel::TTask *task;
  static xbase::Code4 *engine;
  static calc::TTaskReportTables *tables;
  static calc::TTaskFormulaTask *formulaTask;
  calctest::TCollectingSink sink;
  calc::TFormulaCompiler compiler{&sink};
};

TempDir *TaskEvalContextTest::dir = nullptr;
taskmodel::TReportFileLoader *TaskEvalContextTest::loader = nullptr;
taskmodel::TTask *TaskEvalContextTest::task = nullptr;
xbase::Code4 *TaskEvalContextTest::engine = nullptr;
calc::TTaskReportTables *TaskEvalContextTest::tables = nullptr;
calc::TTaskFormulaTask *TaskEvalContextTest::formulaTask = nullptr;

TEST_F(TaskEvalContextTest, FormulasReadTheTablesAtTheUnitListsRecord) {
  struct Case {
    std::string unit, formula, expected;
  } cases[] = {
      {"U1", "A2+B2", "22.00000000"},
      {"U1", "@-1A2*1", "10.00000000"},                   // February
      {"U1", "@-2A2*1", "0.00000000"},                    // no January return: NULL
      {"U1", "LRB->A2+@-1B2", "8.50000000"},              // another report
      {"U1", "SUMIF(MXB,B2,A2=\"x\")", "9"},              // 3 + 6: the subtotal and total skipped
      {"U1", "COUNTIF(MXB,A2=\"x\")", "2"},               //
      {"U1", "SUMIF(q@MXB,B2,A2=\"x\")", "12"},           // the quarter's three months
      {"U1", "SUMIF(@-1MXB,B2,A2=\"x\")", "1"},           // February's rows
      {"U1", "SUMIF(MXB,PC(\"B2\",-1),A2=\"x\")", "2"},   // each x row's February row: 1
      {"U1", "SUMIF(MXB,PC(\"B2\",-1),A2=\"y\")", "0"},   // y has none
      {"U1", "SUMIF(MXB,GETXJ(\"B2\"),A2=\"x\")", "200"}, // each row's total row
      {"U1", "MAXIF(MXB,B2,A2=\"x\")", "6"}, // the subtotal row 5 and total 100 skipped
      {"U1", "SUM(A2:B2)", "22.00000000"},   // a range
      {"U1", "%DOUBLED%+1", "41.00000000"},  // a calculation item
      {"U1", "HIS(A2,1)", "10.00000000"},    // the unit's February return
      {"U1", "HIS(A2,2)", "0"},
      {"U1", "PMI(\"A2\")", "20"}, // the cell named in quotes
      {"U1", "GETHJH(\"MXB->B2\")*1",
       "100.00000000"}, // the total row                 // none in January
      {"U1", "TC(\":ZCB:A2\",\"@-1\",\"\")", "10.00000000"},
      {"U1", "TC(\":HJH@MXB:B2\",\"\",\"\")", "100.00000000"}, // the total row
      {"U1", "TC(\":ROW4@MXB:B2\",\"\",\"\")", "4.00000000"},  // the fourth row by key: y
      {"U1", "TC(\":ZCB:A2\",\"PRE\",\"\")", "10.00000000"},   // the latest earlier return
      {"U1", "TC(\":ZCB:A2\",\"\",\"U2\")", "99.00000000"},    // another unit
      {"U1", "TASK_CELL(\"\",\"ZCB\",\"\",\"U2\",\"A2\")", "\"99.00000000\""},
      {"U1", "TASK_CELL(\"\",\"NOPE\",\"\",\"\",\"A2\")", "\"\""}, // no such report: NULL
      {"U1", "ISUPID(\"S0\")", "TRUE"},                            // the parent's parent
      {"U1", "ISUPID(\"S7\")", "FALSE"},
      {"U1", "UPIDEXIST()", "TRUE"}, // the parent is a summary unit
      {"U1", "CHECKTAG()", "TRUE"},
      {"U2", "UPIDEXIST()", "FALSE"},
      {"U2", "CHECKTAG()", "FALSE"},
      {"U1", "BLANK(\"LRB->B2\")", "FALSE"}, // a document
      {"U2", "BLANK(\"LRB->B2\")", "TRUE"},  // no return: none
      {"U2", "A2+B2", "99.00000000"},
      {"U2", "SUMIF(MXB,B2,A2=\"x\")", "50"},
      {"U2", "LRB->A2*1", "0.00000000"}, // no return of U2
  };
  for (const Case &c : cases) {
    AtUnit(c.unit);
    EXPECT_EQ(Eval(c.formula), c.expected) << c.unit << " " << c.formula;
  }
  // Readings put the tables back where they stood.
  taskmodel::TRpDataset &units = tables->TableOf(*taskmodel::FileReportOf(*task, "XXB"))->Table();
  EXPECT_EQ(units.GetFieldText("USERID"), "U2");
}

TEST_F(TaskEvalContextTest, SheetModeReadsTheCellsOfTheTasksCurrentUnit) {
  taskmodel::TTaskContext &context = task->Context();
  context.ValuesInCells = true;
  context.CurrentBbq = "202403--";
  context.CurrentUnitId = "U1";
  context.CurrentBtype = "0";
  TReport &zcb = *taskmodel::FileReportOf(*task, "ZCB");
  tables->TableOf(zcb)->LoadRecord({"202403--", "U1", "0", "", ""});
  zcb.DataCellByRef("B2")->SetValue("3"); // typed, not posted
  EXPECT_EQ(Eval("A2+B2"), "23.00000000");
  EXPECT_EQ(Eval("@-1A2+B2"), "13.00000000");     // the table for February
  EXPECT_EQ(Eval("SUMIF(MXB,B2,A2=\"y\")"), "4"); // rows come from the table
  EXPECT_EQ(Eval("ISFILLED(\"ZCB\")"), "TRUE");
  EXPECT_TRUE(context.ValuesInCells);
  // A report that the task does not list is no report, whatever the text.
  for (const char *text : {"TC(\":NOSUCH:A2\",\"\",\"\")", "TC(\":..\\ZCB:A2\",\"\",\"\")"})
    EXPECT_EQ(Eval(text), "0") << text;
}

TEST_F(TaskEvalContextTest, CodeGroupsAndTaskStateReachTheirFunctions) {
  AtUnit("U1");
  task->TaxKindOverride = 2;
  struct Case {
    std::string formula, expected;
  } cases[] = {
      {"CODESTR(\"HY\",\"01\")", "\"农业\""}, // trimmed
      {"CODESTR(\"hy\",\"0101\")", "\"\""},   // an empty caption: NULL
      {"CODESTRN(\"HY\",\"01\",1)", "\"A\""},
      {"CODESTRN(\"HY\",\"01\",5)", "\"\""},
      {"LOGININF(10)", "\"2\""}, // the tax-office kind
  };
  for (const Case &c : cases)
    EXPECT_EQ(Eval(c.formula), c.expected) << c.formula;
  task->TaxKindOverride = 0;
  calc::TTaskEvalContext context(*formulaTask, *tables, &compiler);
  EXPECT_EQ(context.CodeCaption("HY", "09", 0), std::nullopt);
  EXPECT_EQ(context.CodeCaption("NOSUCH", "01", 0), std::nullopt);
  EXPECT_EQ(context.CodeCaption("HY", "0101", 0), "");
}

TEST_F(TaskEvalContextTest, BalancedViewReadsAdjustedNumbersAndOwnTablePeriodReadsTheRecord) {
  AtUnit("U1");
  TReport &zcb = *taskmodel::FileReportOf(*task, "ZCB");
  zcb.DataCellByRef("A2")->EditExtras().AdjustValue = "21";
  zcb.DataCellByRef("B2")->SetValue("4");
  zcb.DataCellByRef("B2")->IsUnitAdjust = false;
  taskmodel::TTaskContext &context = task->Context();
  EXPECT_EQ(Eval("A2+B2"), "22.00000000"); // the table's March record
  {
    auto view = context.WithAdjustedValueView(true);
    EXPECT_EQ(Eval("A2+B2"), "25.00000000"); // balanced A2, B2 as the cell holds it
  }
  zcb.DataCellByRef("B2")->IsUnitAdjust = true;
  // A row of February stands in the table of MXB.
  taskmodel::TRpDataset &rows = tables->TableOf(*taskmodel::FileReportOf(*task, "MXB"))->Table();
  rows.SetTag("MainIndex");
  ASSERT_TRUE(rows.Seek(
      taskmodel::MakeUnitKey("202402--", "U1", "0", tables->Options().UnitCodeWidth) + "0"));
  EXPECT_EQ(Eval("BBQ(0)", "MXB"), "\"202403--\"");
  auto own = context.WithOwnTablePeriod(true);
  EXPECT_EQ(Eval("BBQ(0)", "MXB"), "\"202402--\"");
  EXPECT_EQ(Eval("T(2)", "MXB"), "\"02\"");
}

TEST_F(TaskEvalContextTest, DependentReportNamesComeOnceInOrderOfFirstMention) {
  taskmodel::FileReportOf(*task, "ZCB")->RelationshipRps = "LRB  MXB";
  taskmodel::FileReportOf(*task, "LRB")->RelationshipRps = "MXB ZCB";
  std::vector<std::string> names{"old"};
  calc::CollectDependentReportNames(*task, names);
  EXPECT_EQ(names, (std::vector<std::string>{"LRB", "MXB", "ZCB"}));
  taskmodel::FileReportOf(*task, "ZCB")->RelationshipRps.clear();
  taskmodel::FileReportOf(*task, "LRB")->RelationshipRps.clear();
}

TEST_F(TaskEvalContextTest, ARowKeyNamingNoDataCellIsRaisedWhenAnotherPeriodsRowIsAsked) {
  AtUnit("U1");
  TReport &mxb = *taskmodel::FileReportOf(*task, "MXB");
  const std::string keys = mxb.MainKeyCells;
  calc::TTaskEvalContext context(*formulaTask, *tables, &compiler);
  calc::IFormulaReport *rows = formulaTask->FindReport("MXB");
  mxb.MainKeyCells = "A2";
  EXPECT_NO_THROW(context.SameRowValue(*rows, "B2", true, -1));
  mxb.MainKeyCells = "A2,Z99";
  try {
    context.SameRowValue(*rows, "B2", true, -1);
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, taskmodel::RowKeyDefinitionErrorText);
  }
  mxb.MainKeyCells = keys;
}

// Formula trees read the same tables: conditional sums skip the subtotal
// and total rows, and values of other periods keep their decimals.
TEST_F(TaskEvalContextTest, FormulaTreesReadTheTablesAsTheStackDoes) {
  calc::TTaskEvalContext context(*formulaTask, *tables, &compiler);
  calc::TRpfExpValueProviders providers(context);
  calc::TExpCalculator calculator;
  calc::IFormulaReport *lrb = formulaTask->FindReport("LRB");
  calc::IFormulaReport *zcb = formulaTask->FindReport("ZCB");
  struct Case {
    calc::IFormulaReport *report;
    std::string formula, expected;
  } cases[] = {
      {zcb, "A2+B2", "22"},
      {zcb, "@-1A2*1", "10"},
      {zcb, "SUMIF(MXB,B2,A2=\"x\")", "9"},
      {zcb, "COUNTIF(MXB,A2=\"x\")", "2"},
      {zcb, "SUMIF(@-1MXB,B2,A2=\"x\")", "1"},
      {lrb, "HIS(A2,0)", "7.5"}, // not rounded
      {zcb, "ISUPID(\"S0\")", "T"},
      {zcb, "USERID()", "U1"},
      {zcb, "PAGES()", "4"},
      {zcb, "MAXIF(MXB,B2,A2=\"x\")", "6"},
  };
  for (const Case &c : cases) {
    AtUnit("U1");
    std::string code = compiler.CompileFormulaText(c.report, "", c.formula);
    calc::TExpValueProvider &provider = providers.GetProvider(*c.report);
    std::unique_ptr<calc::TNode> root = calculator.ParseExpression(provider, code);
    ASSERT_TRUE(root) << c.formula;
    std::optional<calc::TValue> v = calculator.CalcNode(provider, root.get());
    ASSERT_TRUE(v && !v->IsNull) << c.formula;
    EXPECT_EQ(v->AsText(), c.expected) << c.formula;
  }
}

TEST_F(TaskEvalContextTest, RelatedTasksAreReadThroughTheRegistryAndTheirOwnReports) {
  AtUnit("U1");
  struct Case {
    std::string formula, expected;
  } cases[] = {
      {"TC(\"LAST:ZCB:A2\",\"\",\"\")", "77.00000000"},
      {"TC(\"LAST:ZCB:A2\",\"@-1\",\"\")", "60.00000000"},
      {"TC(\"LAST::A2+B2*2\",\"\",\"\")", "83.00000000"}, // arithmetic on its fields
      {"TC(\"last:ZCB:(A2-B2)/2\",\"\",\"\")", "37.00000000"},
      {"TC(\"LAST:ZCB:A2\",\"\",\"U2\")", "0"}, // no record of U2: NULL
      {"TC(\"LAST:ZCB:A2/(B2-3)\",\"\",\"\")", "0"},
      {"TC(\"LAST:ZCB:NOSUCH*2\",\"\",\"\")", "0"},
      {"TC(\"LAST:LRB:A2\",\"\",\"\")", "0"},     // a report LAST does not list
      {"TC(\"LAST:..\\ZCB:A2\",\"\",\"\")", "0"}, // no path from formula text
      {"TC(\"OTHER:ZCB:A2\",\"\",\"\")", "0"},    // no such related task
  };
  for (const Case &c : cases)
    EXPECT_EQ(Eval(c.formula), c.expected) << c.formula;
  // Nesting beyond its bound ends the arithmetic, not the stack.
  const std::string deep = std::string(40, '(') + "A2" + std::string(40, ')');
  EXPECT_EQ(Eval("TC(\"LAST:ZCB:" + deep + "\",\"\",\"\")"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir->path() / "LAST.QRP" / "data" / "main" / "LRB.dbf"));
}

} // namespace
