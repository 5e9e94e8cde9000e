/*
 * Runs the design compiler's formula checks on small generated tasks and compares the answers with
 * the runtime's compiler and calculator, a graph script and hand-worked strings. A builder makes
 * the task, a host opens it, and a TDesignCompiler works on the host's task beside the runtime.
 * The formulas of the order test and its expected graph come from the same row helpers, while the
 * sixty-sheet test writes its edges out again, so its formulas and edges must be changed together.
 * Messages gather in designSink over a whole test, so a test that counts them clears the sink
 * first or asserts that it is empty. Cross-sheet cycles are searched after the order of every
 * numbered sheet has been worked out.
 */
#include "designer/formula/sheet_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/formula_service.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using designer::formula::TDesignCompiler;

// Keeps messages instead of showing them. Both lists grow together, so the caption at an index
// belongs to the message at that index.
class DesignChecksSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    Captions.push_back(caption);
    Messages.push_back(text);
  }
  std::vector<std::string> Captions, Messages;
};

// Two digits keep the codes equally long: 1 gives R01 and 12 gives R12, so no code is the
// beginning of another.
std::string SheetCode(int k) {
  return std::string("R") + (k < 10 ? "0" : "") + std::to_string(k);
}

// Where sheet k's row 5 reads another sheet: a row at or above 5 leads on
// (so the sheets' chains close into circles), row 3 ends there.
int CrossSheet(int k) {
  // 7 and 60 share no factor, so the sixty sheets read sixty different sheets, and none reads
  // itself. Sheet 1 reads sheet 8 and sheet 60 reads sheet 1.
  return (k * 7) % 60 + 1;
}
// The remainder of k by 4 settles where a chain goes. Remainders 2 and 3 lead to each other,
// reading rows 8 and 9, so those chains never end and must close: 2, 15, 46, 23 and so on come
// back to 2 after twelve sheets. Remainder 1 leads to remainder 0, which reads row 3 and stops: 1
// reads 8, and 8 reads row 3 of 57. A change to either formula can remove the circles or leave
// nothing outside them.
int CrossRow(int k) {
  return k % 4 == 0 ? 3 : 6 + k % 4;
}

BuiltReport UnitSheet() {
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  return units;
}

// Holds the unit sheet, one unit and one period; callers append their own sheets. The values
// callback returns an empty list for every sheet, so tests that calculate set their inputs
// themselves.
BuiltTask EmptyTask(const std::string &name) {
  BuiltTask task;
  task.name = name;
  task.caption = name;
  task.reports.push_back(UnitSheet());
  task.units = {{"U1", "单位一", "", "0"}};
  task.periods = {"202411--"};
  task.values = [](const BuiltReport &, const BuiltUnit &, const std::string &) {
    return std::vector<std::string>();
  };
  return task;
}

// Sixty sheets of ten rows: each row reads the one above it, and row 5
// also a cell of another sheet.
BuiltTask SixtySheetTask() {
  BuiltTask task = EmptyTask("Sixty");
  for (int k = 1; k <= 60; ++k) {
    BuiltReport sheet{SheetCode(k), "表" + std::to_string(k), taskmodel::rkFixed, {}, {}};
    for (int i = 0; i < 10; ++i) {
      std::string formula;
      if (i > 0)
        formula = BuiltCellName(i - 1) + "+1";
      // Appended to the reading of row 4, so row 5 has two reads; in sheet 1 the second is row 7
      // of R08.
      if (i == 5)
        formula += "+" + SheetCode(CrossSheet(k)) + "->" + BuiltCellName(CrossRow(k));
      // Replaces the plain formula: row 7 reads row 6 and also row 2, through nested functions.
      // The cross-sheet test repeats both reads as edges.
      if (i == 7)
        formula = "ROUND(" + BuiltCellName(i - 1) + "*1.5,0)+IF(" + BuiltCellName(2) + ">0,1,2)";
      sheet.rows.push_back({"行" + std::to_string(i), taskmodel::dtNumeric, 14, 2, formula});
    }
    task.reports.push_back(sheet);
  }
  return task;
}

// ORD: thirty rows whose formulas read rows in an order that is not the
// rows' own: row r stands at place Place(r); it reads the rows at places
// one and three before its own; every sixth place is a constant.
int Place(int r) {
  // 7 and 30 share no factor, so the thirty rows get thirty different places. Rows 0, 1 and 2
  // stand at places 3, 10 and 17.
  return (r * 7 + 3) % 30;
}
// The inverse of Place, found by search: RowAt(3) is 0. A place outside 0 to 29 gives -1, which
// must not reach BuiltCellName; ReadRows tests for a negative place first.
int RowAt(int place) {
  for (int r = 0; r < 30; ++r)
    if (Place(r) == place)
      return r;
  return -1;
}
// Places 0, 6, 12, 18 and 24 are constants, which leaves 25 rows with formulas.
bool IsConstantRow(int r) {
  return Place(r) % 6 == 0;
}
// Reads go to lower places, so the sheet has no circle as built. Place 7 reads places 6 and 4,
// while places 1 and 2 read one row each, because three places back would be negative.
std::vector<int> ReadRows(int r) {
  std::vector<int> rows;
  for (int back : {1, 3})
    if (Place(r) - back >= 0)
      rows.push_back(RowAt(Place(r) - back));
  return rows;
}

BuiltTask OrderTask() {
  BuiltTask task = EmptyTask("Order");
  BuiltReport sheet{"ORD", "次序表", taskmodel::rkFixed, {}, {}};
  for (int r = 0; r < 30; ++r) {
    std::string formula;
    if (!IsConstantRow(r)) {
      // Each read leaves a plus sign behind it, and the closing 1 completes the sum.
      for (int q : ReadRows(r))
        formula += BuiltCellName(q) + "+";
      formula += "1";
    }
    sheet.rows.push_back({"行" + std::to_string(r), taskmodel::dtNumeric, 14, 2, formula});
  }
  task.reports.push_back(sheet);
  return task;
}

// Splits at blanks and newlines and drops empty pieces, so the trailing blank of an order string
// adds no word.
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find_first_of(" \n", p);
    if (e == std::string::npos)
      e = text.size();
    if (e > p)
      words.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return words;
}

class DesignChecksTest : public ::testing::Test {
protected:
  // The judge's answer for the graph of `input`.
  std::string Judge(const std::string &mode, const std::string &input) {
    // The mode is part of the file name, so the order graph and the stuck graph of one test do not
    // overwrite each other.
    const std::filesystem::path file = dir.path() / ("graph_" + mode + ".txt");
    std::ofstream(file, std::ios::binary) << input;
    // Error output is merged in, so a script that fails shows its reason in the failed comparison.
    std::string out =
        testsupport::RunCommandOutput(testsupport::PythonPath() + " " + DESIGNER_GRAPH_JUDGE + " " +
                                      mode + " " + file.string() + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
      out.pop_back();
    return out;
  }
  // The host gets runtimeSink and the design compilers get designSink, so assertions on designSink
  // concern the designer alone.
  std::unique_ptr<testsupport::CalcTaskHost> Open(const BuiltTask &task) {
    return std::make_unique<testsupport::CalcTaskHost>(BuildTask(dir.path(), task), &runtimeSink,
                                                       taskmodel::MainDataSetName);
  }

  // Hosts and compilers are locals of the tests and go before these members, so the folder and the
  // sinks they point to outlive them.
  testsupport::TempDir dir;
  DesignChecksSink runtimeSink, designSink;
};

// Both compilers give the same code for every cell formula of the demo task
// and of a sixty-sheet task.
TEST_F(DesignChecksTest, BothCompilersGiveEqualCodesForEveryFormulaOfTwoTasks) {
  for (const BuiltTask &built : {DemoTask(), SixtySheetTask()}) {
    auto host = Open(built);
    TDesignCompiler designer(*host->task, &designSink);
    int compared = 0;
    for (const BuiltReport &spec : built.reports) {
      taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, spec.name);
      for (taskmodel::TDataCell *cell : sheet.DataCells) {
        if (cell->FormulaZz.empty())
          continue;
        const std::string name = cell->Owner->CellName();
        const std::string runtime =
            host->compiler.CompileFormulaText(&host->calc->Adapter(sheet), name, cell->FormulaZz);
        EXPECT_EQ(designer.CompileFormula(sheet, name, cell->FormulaZz), runtime)
            << spec.name << "->" << name;
        ++compared;
      }
    }
    // Guards against a loop that compared nothing. The sixty-sheet task has nine formulas a sheet,
    // 540 in all.
    EXPECT_GT(compared, 5) << built.name;
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(designSink.Messages.empty()) << designSink.Messages.front();
  }
}

// The calculation order of a sheet whose formulas read rows out of row
// order is a topological order of what they read (networkx the judge); a
// circle added leaves, and names, the cells on it and those leading into it.
TEST_F(DesignChecksTest, CalculationOrderAndCirclesAgreeWithNetworkx) {
  auto host = Open(OrderTask());
  TDesignCompiler designer(*host->task, &designSink);
  taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, "ORD");
  const std::string order = designer::formula::SheetFormulaOrder(designer, sheet);
  ASSERT_TRUE(designSink.Messages.empty()) << designSink.Messages.front();
  const std::size_t bar = order.find("||");
  ASSERT_NE(bar, std::string::npos) << order;
  // Cells left of the bar have formulas that read no current cell of their own sheet. Every
  // formula here reads at least one, so that side is empty.
  EXPECT_EQ(Words(order.substr(0, bar)), std::vector<std::string>{}) << order;

  std::string graph;
  for (int r = 0; r < 30; ++r) {
    if (IsConstantRow(r))
      continue;
    // The NODE line keeps a formula in the graph even without an edge: place 1 reads only the
    // constant at place 0. Constants have no formula, so they are neither nodes nor ends of edges.
    graph += "NODE " + BuiltCellName(r) + "\n";
    for (int q : ReadRows(r))
      if (!IsConstantRow(q))
        graph += BuiltCellName(r) + " " + BuiltCellName(q) + "\n";
  }
  std::string ordered;
  for (const std::string &name : Words(order.substr(bar + 2)))
    ordered += " " + name;
  EXPECT_EQ(Judge("order", graph + "ORDER" + ordered + "\n"), "ok") << order;

  // The row at place 7 also reads the row at place 29.
  const int from = RowAt(7), to = RowAt(29);
  // Place 29 already leads to place 7, through 28 and then steps of three: 25, 22, 19, 16, 13, 10,
  // 7. None of these is a constant, so the new read closes a circle. The graph gets the same edge
  // below.
  sheet.DataCellByRef(BuiltCellName(from))->FormulaZz += "+" + BuiltCellName(to);
  graph += BuiltCellName(from) + " " + BuiltCellName(to) + "\n";
  const std::string circled = designer::formula::SheetFormulaOrder(designer, sheet);
  ASSERT_FALSE(circled.empty());
  // This closing character marks an order that could not be completed.
  EXPECT_EQ(circled.back(), '\x03');
  ASSERT_EQ(designSink.Messages.size(), 1u);
  EXPECT_EQ(designSink.Captions.front(), "公式检查");
  const std::string &message = designSink.Messages.front();
  const std::string head = "对报表的公式分析中发现错误：\n表元：";
  const std::string tail = "的公式之间有循环调用！";
  ASSERT_EQ(message.rfind(head, 0), 0u) << message;
  ASSERT_TRUE(message.ends_with(tail)) << message;
  // The names stand between head and tail, both just proved present, so the length cannot go below
  // zero.
  std::vector<std::string> named =
      Words(message.substr(head.size(), message.size() - head.size() - tail.size()));
  // The names are sorted as text, B10 before B2, so the order in the message does not matter; the
  // judge's list must be sorted the same way.
  std::sort(named.begin(), named.end());
  std::string joined;
  for (const std::string &name : named)
    joined += (joined.empty() ? "" : " ") + name;
  // Without this, an empty message and an empty judgement would agree.
  EXPECT_FALSE(joined.empty());
  EXPECT_EQ(joined, Judge("stuck", graph));
}

// The cycle search across sixty sheets finds the cells networkx finds on
// circles (or leading into them) from the cells that read other sheets.
TEST_F(DesignChecksTest, CrossSheetCyclesAreTheCellsNetworkxFinds) {
  auto host = Open(SixtySheetTask());
  TDesignCompiler designer(*host->task, &designSink);
  // The search starts from row 5 of every sheet, the one row that reads another sheet.
  std::string graph = "START";
  for (int k = 1; k <= 60; ++k) {
    taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, SheetCode(k));
    // These calls come before the search because they collect the cross-sheet reads; one per sheet
    // gives the sixty entries expected below.
    EXPECT_FALSE(designer::formula::SheetFormulaOrder(designer, sheet).empty());
    graph += " " + SheetCode(k) + "->" + BuiltCellName(5);
  }
  graph += "\n";
  for (int k = 1; k <= 60; ++k) {
    for (int i = 1; i < 10; ++i)
      graph += SheetCode(k) + "->" + BuiltCellName(i) + " " + SheetCode(k) + "->" +
               BuiltCellName(i == 7 ? 6 : i - 1) + "\n";
    graph += SheetCode(k) + "->" + BuiltCellName(7) + " " + SheetCode(k) + "->" + BuiltCellName(2) +
             "\n";
    // For sheet 1 this is row 5 of R01 reading row 7 of R08, the same pair of helpers that built
    // the formula.
    graph += SheetCode(k) + "->" + BuiltCellName(5) + " " + SheetCode(CrossSheet(k)) + "->" +
             BuiltCellName(CrossRow(k)) + "\n";
  }
  EXPECT_EQ(designer.CrossSheetRefList.size(), 60u);
  // Each sheet is named once among the readers of the sheet it reads.
  taskmodel::TReport &read = *taskmodel::FileReportOf(*host->task, SheetCode(CrossSheet(1)));
  // CrossSheet(1) is 8, so R08 must name R01. The blanks on both sides make the match a whole
  // code.
  EXPECT_NE(read.RelationshipRps.find(" R01 "), std::string::npos) << read.RelationshipRps;

  // The sink is emptied so that the single message counted next comes from the search.
  designSink.Messages.clear();
  ASSERT_TRUE(designer::formula::FindCrossSheetCycles(designer));
  ASSERT_EQ(designSink.Messages.size(), 1u);
  const std::string head = "表间公式定义发现循环调用:";
  const std::string &message = designSink.Messages.front();
  ASSERT_EQ(message.rfind(head, 0), 0u) << message;
  std::vector<std::string> found;
  std::string rest = message.substr(head.size());
  const std::string comma = "，";
  // The full-width comma takes several bytes, so the next name starts after comma.size() bytes.
  // When no comma is left, the remainder is the last name.
  for (std::size_t p = 0;;) {
    const std::size_t q = rest.find(comma, p);
    found.push_back(rest.substr(p, q == std::string::npos ? q : q - p));
    if (q == std::string::npos)
      break;
    p = q + comma.size();
  }
  std::sort(found.begin(), found.end());
  std::string joined;
  for (const std::string &name : found)
    joined += (joined.empty() ? "" : " ") + name;
  EXPECT_EQ(joined, Judge("stuck", graph));
}

// The runtime computes a sheet in the designer's order as in the builder's,
// and a sheet whose formulas read rows out of order in one pass.
TEST_F(DesignChecksTest, RuntimeCalculatesDesignerOrderedSheets) {
  auto host = Open(DemoTask());
  host->task->Context().CurrentBbq = "202411--";
  host->task->Context().CurrentUnitId = "U1";
  host->task->Context().CurrentBtype = "0";
  // The inputs are set in the cells themselves, and the results are read back from there.
  host->task->Context().ValuesInCells = true;
  TDesignCompiler designer(*host->task, &designSink);
  for (const char *name : {"ZCFZB", "LRB"}) {
    auto &sheet = host->Report(name);
    // Fills the cells without a formula with 3, 6, 9 and so on in cell order, then calculates.
    // Both runs thus start from equal inputs and can be compared cell by cell.
    auto values = [&] {
      int n = 0;
      for (taskmodel::TDataCell *cell : sheet.DataCells)
        if (cell->FormulaZz.empty())
          cell->SetValue(std::to_string(++n * 3));
      host->calc->CalculateReport(sheet);
      std::map<std::string, std::string> out;
      for (taskmodel::TDataCell *cell : sheet.DataCells)
        out[cell->Owner->CellName()] = cell->Value();
      return out;
    };
    // Taken before CalcOrder is replaced, while the builder's order is still in force.
    const auto builderValues = values();
    sheet.CalcOrder = designer::formula::SheetFormulaOrder(designer, sheet);
    // Rebuilt after CalcOrder changes and before calculating, so that the calculation works from
    // the new order.
    sheet.BuildEvaluationLists();
    EXPECT_EQ(values(), builderValues) << name;
  }

  auto order = Open(OrderTask());
  order->task->Context().ValuesInCells = true;
  TDesignCompiler orderer(*order->task, &designSink);
  auto &sheet = order->Report("ORD");
  sheet.CalcOrder = designer::formula::SheetFormulaOrder(orderer, sheet);
  sheet.BuildEvaluationLists();
  for (taskmodel::TDataCell *cell : sheet.DataCells)
    if (cell->FormulaZz.empty())
      cell->SetValue("2");
  // A second calculation must change nothing; a cell computed before one it reads would take a new
  // value then. With inputs of 2, place 1 is 2+1=3, place 2 is 3+1=4 and place 3 is 4+2+1=7.
  order->calc->CalculateReport(sheet);
  std::map<std::string, std::string> once;
  for (taskmodel::TDataCell *cell : sheet.DataCells)
    once[cell->Owner->CellName()] = cell->Value();
  order->calc->CalculateReport(sheet);
  for (taskmodel::TDataCell *cell : sheet.DataCells)
    EXPECT_EQ(cell->Value(), once[cell->Owner->CellName()]) << cell->Owner->CellName();
  EXPECT_TRUE(designSink.Messages.empty());
}

// Tags follow cells through new names and vanished cells.
TEST_F(DesignChecksTest, TagsFollowRenamedAndVanishedCells) {
  auto host = Open(OrderTask());
  DesignChecksSink sink;
  auto service = designer::formula::MakeFormulaService(*host->task, &sink);
  taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, "ORD");
  // Stands between a cell's name and its id. It is kept apart from the digits because a hex escape
  // in a literal would swallow them.
  const std::string t = "\x06";
  // Tagging also drops the blanks. B2 has id 1 and B3 id 2.
  EXPECT_EQ(service->TagCellIds(sheet, "", "B2 + B3*2"), "B2" + t + "1+B3" + t + "2*2");
  // The digits after the mark go with it, and text without a mark comes back unchanged.
  EXPECT_EQ(service->StripCellIdTags("B7" + t + "35+1"), "B7+1");
  EXPECT_EQ(service->StripCellIdTags("B7+1"), "B7+1");

  // The cell of id 1 is now B5; id 4 (B5 before) is gone.
  sheet.DataCellByRef("B2")->Id = 101;
  // B2 gave up id 1 on the line before, so the id still belongs to one cell. B5's old id 4 now
  // belongs to none.
  sheet.DataCellByRef("B5")->Id = 1;
  struct TCase {
    std::string Tagged, Expected;
    bool Lost;
  };
  // The id decides and the name is rewritten to match: id 1 turns B2 into B5, and the @-1 prefix
  // stays. A lost operand goes together with its operator, and a formula that was nothing else
  // becomes empty. As a function argument it stays as written but is still listed. Quoted text is
  // left alone, and a reference to the unknown sheet ZZ is lost even though its id exists.
  const TCase cases[] = {
      {"B2" + t + "1+B3" + t + "2", "B5" + t + "1+B3" + t + "2", false},
      {"@-1b2" + t + "1*2", "@-1B5" + t + "1*2", false},
      {"B2" + t + "4+B3" + t + "2", "B3" + t + "2", true},
      {"B3" + t + "2-@-1B5" + t + "4", "B3" + t + "2", true},
      {"B5" + t + "4", "", true},
      {"SUM(B5" + t + "4,B3" + t + "2)", "SUM(B5" + t + "4,B3" + t + "2)", true},
      {"ORD->B2" + t + "1+\"B2" + t + "1\"", "ORD->B5" + t + "1+\"B2" + t + "1\"", false},
      {"ZZ->B3" + t + "2+1", "1", true},
  };
  for (const TCase &c : cases) {
    service->LostReferences().clear();
    EXPECT_EQ(service->RetagCellRefs(sheet, c.Tagged, "表元B9公式", true), c.Expected) << c.Tagged;
    EXPECT_EQ(service->LostReferences().size(), c.Lost ? 1u : 0u) << c.Tagged;
  }
  service->LostReferences().clear();
  service->RetagCellRefs(sheet, "B2" + t + "4+B3" + t + "2", "表元B9公式", false);
  ASSERT_EQ(service->LostReferences().size(), 1u);
  // An entry is three fields parted by tabs: the lost cell with its sheet and the name as written,
  // the title passed in, and the formula without its tags.
  EXPECT_EQ(service->LostReferences().front(), "ORD->B2\t表元B9公式\tB2+B3");
}

// EDG: six rows of numbers B2..B7, and R2, a fixed sheet of the same.
BuiltTask EdgeTask() {
  BuiltTask task = EmptyTask("Edges");
  for (const char *code : {"EDG", "R2"}) {
    BuiltReport sheet{code, code, taskmodel::rkFixed, {}, {}};
    for (int r = 0; r < 6; ++r)
      sheet.rows.push_back({"行" + std::to_string(r), taskmodel::dtNumeric, 14, 2, {}});
    task.reports.push_back(sheet);
  }
  return task;
}

// The order of a sheet's formulas, given by cell (the others emptied).
TEST_F(DesignChecksTest, OrderFollowsWhatEachFormulaReads) {
  auto host = Open(EdgeTask());
  TDesignCompiler designer(*host->task, &designSink);
  taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, "EDG");
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Formulas;
    std::string Order;
    std::string Message;
  };
  // In the first case B4 reads nothing and goes left of the bar; B3 reads B4 and B2 reads B3, so
  // they follow in that order. In the second neither cell can go first, so no name is left in the
  // order, only the circle mark.
  const TCase cases[] = {
      {{{"B2", "B3+1"}, {"B3", "B4*2"}, {"B4", "5"}}, "B4 ||B3 B2 ", ""},
      {{{"B2", "B3"}, {"B3", "B2"}},
       "||\x03",
       "对报表的公式分析中发现错误：\n表元：B2 B3 的公式之间有循环调用！"},
      // A previous period's cell and another sheet's array never wait.
      {{{"B2", "@-1B3+1"}, {"B3", "B2+1"}, {"B4", "SUM(R2->B2:R2->B3)"}}, "B2 B4 ||B3 ", ""},
      // A quoted range waits for its cells in RANK only.
      {{{"B2", "RANK(B5,\"B3:B4\",0)"}, {"B3", "B4+1"}}, "||B3 B2 ", ""},
      {{{"B2", "LEN(\"B3:B4\")+B5"}, {"B3", "B4+1"}}, "||B2 B3 ", ""},
  };
  for (const TCase &c : cases) {
    // Formulas of the case before would otherwise stay and enter this order.
    for (taskmodel::TDataCell *cell : sheet.DataCells)
      cell->FormulaZz.clear();
    for (const auto &[name, text] : c.Formulas)
      sheet.DataCellByRef(name)->FormulaZz = text;
    designSink.Messages.clear();
    EXPECT_EQ(designer::formula::SheetFormulaOrder(designer, sheet), c.Order)
        << c.Formulas.front().second;
    // The whole list is compared, so a case without a message also proves that nothing was
    // reported.
    EXPECT_EQ(designSink.Messages,
              c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
  }
}

// One sheet serves several checks in turn, and the sink is not cleared between them, so each
// failure is read from the last message.
TEST_F(DesignChecksTest, ConditionsArraysAndPercentagesAreCheckedAsTheyStand) {
  auto host = Open(EdgeTask());
  TDesignCompiler designer(*host->task, &designSink);
  taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, "EDG");
  const std::string s = "\x01";

  std::vector<std::string> cells;
  // A range may run backwards, B3 is given twice but returned once, and the cells of R2 are left
  // out.
  EXPECT_TRUE(designer::formula::ExpandCellList(designer, sheet, "B4:B2,B3,R2->B2:R2->B3", cells));
  EXPECT_EQ(cells, (std::vector<std::string>{"B2", "B3", "B4"}));
  // ZZ is no cell, and both ends of a range must be cells.
  EXPECT_FALSE(designer::formula::ExpandCellArray(designer, sheet, "B9:ZZ", cells));
  EXPECT_EQ(designSink.Messages.back(), "EDG：中发现错误！\n表元数组B9:ZZ内起止表元非法！");

  // A blank condition passes, while B2+1 below compiles to a number and is refused for not being
  // logical.
  EXPECT_TRUE(designer::formula::CheckConditionSyntax(designer, sheet, " ", "条件"));
  EXPECT_TRUE(designer::formula::CheckConditionSyntax(designer, sheet, "(@id=\"1\")&(@UpId=\"2\")",
                                                      "条件"));
  EXPECT_FALSE(designer::formula::CheckConditionSyntax(designer, sheet, "B2+1", "条件"));
  EXPECT_EQ(designSink.Messages.back(),
            "EDG：条件中发现错误！\n审核公式求值返回类型必须为逻辑型！");

  designer::formula::TVisibleEditConditions conditions;
  // A line without a name is stored under all. The second line for EDG.EXP1 replaces the first,
  // and the blanks around its name and equals sign are dropped.
  conditions.RowText = "@row>3\nEDG.EXP1=B2>0\n EDG.EXP1 = B3>0";
  conditions.ColText = "@col=2";
  conditions.CellEditText = "@cell=\"B2\"\n@rpt=\"EDG\"";
  designer::formula::CompileVisibleAndEditConditions(designer, sheet, conditions);
  // Operands come before their operator, parted by the separator: @row, 3, then the greater-than
  // sign. Named entries are joined by semicolons.
  EXPECT_EQ(conditions.RowCode,
            "all=L" + s + "@row" + s + "3" + s + ">;EDG.EXP1=L" + s + "B3" + s + "0" + s + ">");
  EXPECT_EQ(conditions.ColCode, "all=L" + s + "@col" + s + "2" + s + "=");
  // Of the two lines given, only the last leaves a code.
  EXPECT_EQ(conditions.CellEditCode, "L" + s + "\"@rpt\"" + s + "\"EDG\"" + s + "=");
  EXPECT_EQ(conditions.CellHideCode, "");
  conditions.CellHideText = "B2+1";
  // A refused condition is thrown, not sent to the sink. ADD_FAILURE is reached only when the call
  // returns normally, which would otherwise pass unnoticed.
  try {
    designer::formula::CompileVisibleAndEditConditions(designer, sheet, conditions);
    ADD_FAILURE() << "a numeric condition was taken";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(std::string(e.what()), "不合法的公式:B2+1");
  }

  struct TPercent {
    std::string Text, Numerator, Denominator;
    double Factor;
  };
  const TPercent percents[] = {
      {"B2/B3*100", "B2", "B3", 100},
      {"B2/B3*50", "B2", "B3*50", 1},
      {"(B2+B3)/(B4*2)", "(B2+B3)", "(B4*2)", 1},
  };
  for (const TPercent &p : percents) {
    std::string numerator, denominator;
    // Starts at 0, so an expected factor of 1 must have been set by the call. In the first case
    // the closing 100 is split off as the factor; brackets around either side are kept.
    double factor = 0;
    EXPECT_TRUE(designer::formula::SplitPercentIndicator(designer, sheet, p.Text, numerator,
                                                         denominator, factor))
        << p.Text;
    EXPECT_EQ(numerator, p.Numerator);
    EXPECT_EQ(denominator, p.Denominator);
    EXPECT_EQ(factor, p.Factor);
  }
  std::string numerator, denominator;
  double factor = 0;
  // There is no division here, so nothing can be split.
  EXPECT_FALSE(designer::formula::SplitPercentIndicator(designer, sheet, "B2*100", numerator,
                                                        denominator, factor));
  EXPECT_EQ(designSink.Messages.back(), "EDG：求百分比的指标:B2*100中发现错误！\n"
                                        "求百分比的指标不符合要求，允许的模式为：\r\nExp1 / Exp2");
}

// Check formulas may hold bracketed cell arrays: each member is one
// condition, all of them must hold.
TEST_F(DesignChecksTest, CheckFormulasWithCellArraysCompileAsOneCondition) {
  auto host = Open(EdgeTask());
  TDesignCompiler designer(*host->task, &designSink);
  taskmodel::TReport &sheet = *taskmodel::FileReportOf(*host->task, "EDG");
  // The array must compile to the same code as its members written out and joined with &, blanks
  // around the text included.
  const std::string expanded = designer.CompileFormula(sheet, "", "(B2>0) & (B3>0) & (B4>0)");
  EXPECT_EQ(designer::formula::CompileArrayCondition(designer, sheet, "t", " [B2:B4]>0 ", true),
            expanded);
  EXPECT_EQ(designer::formula::CompileArrayCondition(designer, sheet, "t", "B2>B3", false),
            designer.CompileFormula(sheet, "", "B2>B3"));
  // Cleared so that the message read below can only come from the refused array, whose cells are
  // not on the sheet.
  designSink.Messages.clear();
  EXPECT_TRUE(calc::IsFailedCompile(
      designer::formula::CompileArrayCondition(designer, sheet, "t", "[Z1:Z2]>0", true)));
  ASSERT_FALSE(designSink.Messages.empty());
  EXPECT_EQ(designSink.Messages.back(), "表元数组t解析失败");

  struct TCase {
    std::vector<std::string> Formulas;
    bool Passes;
  };
  // One bad formula fails the sheet even with a good one after it, and a sheet without check
  // formulas passes.
  const TCase cases[] = {
      {{"B2>=0", "[B2:B3]<=B4"}, true},
      {{"B2>=0", "B2+", "B3>0"}, false},
      // The built-in check of empty cells is passed over.
      {{taskmodel::BuiltinAuditFormula, "B2>=0"}, true},
      {{}, true},
  };
  for (const TCase &c : cases) {
    // The list belongs to the sheet, which all cases share, so it is emptied before each one.
    sheet.AuditItems.Clear();
    for (const std::string &formula : c.Formulas) {
      auto item = std::make_unique<taskmodel::TAuditItem>();
      item->zz = formula;
      sheet.AuditItems.Add(std::move(item));
    }
    EXPECT_EQ(designer::formula::CheckSheetAuditFormulas(designer, sheet), c.Passes)
        << c.Formulas.size();
  }
}

} // namespace
