/*
 * Checks the cross-task fetch rules without a dialog, on a task built in a temporary folder. A
 * cell's formula is parsed into a row, picks overwrite the row's reference, and applying the rows
 * writes rebuilt TC calls back to the sheet. The parser and the final store both need the
 * compiler, so the fixture keeps one over the same task for the whole test. The list of tasks to
 * fetch from is tested apart, from a header and a stub registry.
 */
#include "designer/formula/cross_task_fetch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using namespace designer::formula;

// Collects the compiler's messages instead of showing them; the parsing test prints the last one
// when a formula is not recognised as a fetch.
class FetchSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// BLK: numeric data cells B..D in rows 2..5.
class CrossTaskFetchTest : public ::testing::Test {
protected:
  CrossTaskFetchTest() {
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(4)), &sink, taskmodel::MainDataSetName);
    compiler = std::make_unique<TDesignCompiler>(*host->task, &sink);
    sheet = taskmodel::FileReportOf(*host->task, "BLK");
  }
  taskmodel::TDataCell &Data(const char *name) { return *sheet->DataCellByRef(name); }
  // Takes names of one letter and one digit only: "B2" becomes row 1, column 1, both counted from
  // zero.
  std::vector<TFetchCellRow> Rows(const std::vector<const char *> &names) {
    std::vector<taskmodel::TMainCell *> cells;
    for (const char *name : names)
      cells.push_back(sheet->CoveringMainCellAt(name[1] - '1', name[0] - 'A'));
    return FetchCellRows(*compiler, *sheet, cells);
  }

  // Members are destroyed in reverse order, so the compiler goes before the host whose task it
  // refers to, and the host before its sink and folder. Keep this order when adding members.
  testsupport::TempDir dir;
  FetchSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TDesignCompiler> compiler;
  taskmodel::TReport *sheet = nullptr;
};

// A cell's formula taken apart and built again: the text around the call,
// quotes of the reference, empty and numeric arguments; formulas without a
// fetch stay whole.
TEST_F(CrossTaskFetchTest, FormulasAreTakenApartAndBuiltAgain) {
  struct Case {
    const char *formula;
    const char *alias, *sheet, *cell, *period, *unit, *before, *after;
    bool fetch;
    const char *built; // nullptr: the formula itself
  };
  // The second case starts from lower-case tc and expects TC back, which is why its built text is
  // given separately. In the last case TC stands inside a string literal, so it is no call and the
  // whole text lands in Before.
  const Case cases[] = {
      {"TC(\"ZJ:R01:C5\",\"\",\"\")", "ZJ", "R01", "C5", "\"\"", "\"\"", "", "", true, nullptr},
      {"B2+tc(\"ZJ:R01:C5\",\"202401\",\"0101\")*2", "ZJ", "R01", "C5", "\"202401\"", "\"0101\"",
       "B2+", "*2", true, "B2+TC(\"ZJ:R01:C5\",\"202401\",\"0101\")*2"},
      {"B2+C2", "", "", "", "", "", "B2+C2", "", false, nullptr},
      {"\"TC(1)\"", "", "", "", "", "", "\"TC(1)\"", "", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.formula);
    TFetchCellRow row;
    row.ParseFormula(*compiler, *sheet, c.formula);
    EXPECT_EQ(row.Alias, c.alias);
    EXPECT_EQ(row.SheetCode, c.sheet);
    EXPECT_EQ(row.CellName, c.cell);
    // Parsed arguments keep their quotes: an empty one reads as two quote characters, not as an
    // empty string.
    EXPECT_EQ(row.Period, c.period);
    EXPECT_EQ(row.Unit, c.unit);
    EXPECT_EQ(row.Before, c.before);
    EXPECT_EQ(row.After, c.after);
    EXPECT_EQ(row.WasFetch, c.fetch) << (sink.Messages.empty() ? "" : sink.Messages.back());
    if (c.fetch) {
      EXPECT_EQ(row.BuildFormula(), c.built ? c.built : c.formula);
    }
  }
  TFetchCellRow fresh;
  fresh.Alias = "ZJ";
  fresh.SheetCode = "R01";
  fresh.CellName = "C5";
  // A unit typed without quotes gets them when the formula is built, and the untouched period
  // becomes an empty quoted argument.
  fresh.Unit = "0101";
  EXPECT_EQ(fresh.BuildFormula(), "TC(\"ZJ:R01:C5\",\"\",\"0101\")");
  EXPECT_EQ(fresh.ReferenceText(), "ZJ:R01:C5");
}

// A picked block fills as many rows as it names from the selected row and
// stops at the last; a name with a double quote is refused whole.
TEST_F(CrossTaskFetchTest, PicksFillRowsFromTheSelectedOne) {
  std::vector<TFetchCellRow> rows = Rows({"B2", "B3", "B4"});
  ASSERT_EQ(rows.size(), 3u);
  std::string refused;
  // Three cells are picked but only rows 1 and 2 remain, so C7 is dropped and the result counts
  // the two filled rows.
  EXPECT_EQ(AcceptPicked(rows, 1, "ZJ", "R01->C5:C6:C7", refused), 2);
  EXPECT_EQ(rows[0].ReferenceText(), "");
  EXPECT_EQ(rows[1].ReferenceText(), "ZJ:R01:C5");
  EXPECT_EQ(rows[2].ReferenceText(), "ZJ:R01:C6");
  // With no row selected (-1) filling starts at the first row.
  EXPECT_EQ(AcceptPicked(rows, -1, "ZJ", "R02->D9", refused), 1);
  EXPECT_EQ(rows[0].ReferenceText(), "ZJ:R02:D9");
  EXPECT_EQ(AcceptPicked(rows, 2, "ZJ", "R02->E1", refused), 2); // the last row stays selected
  EXPECT_EQ(rows[2].ReferenceText(), "ZJ:R02:E1");
  // The quote would end the string argument of the TC call and let the rest of the name become
  // formula text. The result is 0, the name comes back in refused, and the row keeps its earlier
  // reference.
  EXPECT_EQ(AcceptPicked(rows, 0, "ZJ", "R02->A\"),1+(\"", refused), 0);
  EXPECT_EQ(refused, "R02->A\"),1+(\"");
  EXPECT_EQ(rows[0].ReferenceText(), "ZJ:R02:D9");
}

// "确定" stores the built formulas as undoable changes; a fetch the clerk
// cleared goes, a formula that never was a fetch stays.
TEST_F(CrossTaskFetchTest, OkStoresFetchesAndClearsOnlyClearedOnes) {
  Data("B2").FormulaZz = "C2+1";
  Data("B3").FormulaZz = "TC(\"ZJ:R01:C5\",\"\",\"\")";
  std::vector<TFetchCellRow> rows = Rows({"B2", "B3", "B4"});
  // After this neither B2 nor B3 holds a reference; what tells them apart is that B3 was parsed
  // from a fetch, so only B3 is emptied.
  rows[1].ClearReference();
  rows[2].Alias = "ZJ";
  rows[2].SheetCode = "R01";
  rows[2].CellName = "C7";
  taskmodel::BeginUndoOperation("跨任务取数");
  // Counts the changed cells: B3 cleared and B4 filled, while B2 is left alone.
  EXPECT_EQ(ApplyFetchFormulas(*compiler, *sheet, rows), 2);
  EXPECT_EQ(Data("B2").FormulaZz, "C2+1");
  EXPECT_EQ(Data("B3").FormulaZz, "");
  EXPECT_EQ(Data("B4").FormulaZz, "TC(\"ZJ:R01:C7\",\"\",\"\")");
  // Storing also compiles the formula, so the compiled field must not hold a failure.
  EXPECT_FALSE(calc::IsFailedCompile(Data("B4").FormulaHz));
  taskmodel::EndUndoOperation(true);
}

// The related tasks found installed with an existing folder, then the task
// itself.
TEST_F(CrossTaskFetchTest, TaskRowsAreInstalledRelatedTasksAndThisOne) {
  // Three outcomes of a lookup: G1 lies in an existing folder, G2 is registered but its folder
  // does not exist, and G3 is unknown and gives an empty path. Only G1 may become a row.
  class Registry : public taskmodel::ITaskRegistry {
  public:
    std::string Folder;
    std::string TaskFileOfGuid(const std::string &guid) const override {
      if (guid == "G1")
        return Folder + "Task.Prj";
      if (guid == "G2")
        return Folder + "gone\\Task.Prj";
      return {};
    }
  } registry;
  // The trailing separator matters, since the row's folder is compared with this text exactly.
  registry.Folder = fs::FromNative(dir.path().string()) + "\\";
  taskmodel::TTaskHeader header;
  header.RelatedTasks.Add("G1", "ZJ", "增值税", "1");
  header.RelatedTasks.Add("G2", "QS", "企业所得税", "1");
  header.RelatedTasks.Add("G3", "XF", "消费税", "1");
  const std::vector<TFetchTaskRow> rows = FetchTaskRows(header, &registry, "/own/");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Alias, "ZJ");
  EXPECT_EQ(rows[0].Name, "增值税");
  EXPECT_EQ(rows[0].Folder, registry.Folder);
  EXPECT_EQ(rows[1].Name, "(本任务)");
  EXPECT_EQ(rows[1].Folder, "/own/");
}

} // namespace
