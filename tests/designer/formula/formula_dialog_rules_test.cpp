/*
 * Runs the rules behind the formula dialog and the formula text editor on a built sheet and a real
 * compiler, without opening a window. Selections become references, texts with "$" are spread over
 * the selected cells and folded back into one, and edited lines are first checked and then applied
 * to the cells. Tests often write FormulaZz directly to prepare a state and then call the
 * functions. Host and compiler report to the same sink, so an empty Messages means that neither
 * complained.
 */
#include "designer/formula/formula_definition.h"
#include "designer/formula/formula_text_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using namespace designer::formula;

class RulesSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// BLK: labels in column A, numeric data cells B..D in rows 2..6 titled by
// their row ("行0" for row 2).
class FormulaRulesTest : public ::testing::Test {
protected:
  // The order matters: the compiler works on the task the host has opened, and sheet is a plain
  // pointer into that task, not owned here.
  FormulaRulesTest() {
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(5)), &sink, taskmodel::MainDataSetName);
    compiler = std::make_unique<TDesignCompiler>(*host->task, &sink);
    sheet = taskmodel::FileReportOf(*host->task, "BLK");
  }
  // Grid rows and columns from 1, as the cell names count.
  static taskmodel::TCellRange Range(int top, int left, int bottom, int right) {
    // The result is left, top, height and width, with positions counted from 0: Range(3, 2, 5, 2),
    // the cells B3 to B5, gives {1, 2, 3, 1}.
    return {left - 1, top - 1, bottom - top + 1, right - left + 1};
  }
  // The name must be a data cell of BLK, because the pointer is dereferenced without a check.
  taskmodel::TDataCell &Data(const char *name) { return *sheet->DataCellByRef(name); }

  // Members are destroyed from the bottom up, so the compiler goes before the host, and both go
  // before the sink they report to and the folder they were built from.
  testsupport::TempDir dir;
  RulesSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TDesignCompiler> compiler;
  taskmodel::TReport *sheet = nullptr;
};

TEST_F(FormulaRulesTest, SelectionShapesGiveTheirReferenceOrTheReasonNot) {
  Data("B2").FormulaZz = "C2+1";
  // One cell gives its name, cells down a column give the letter with "$" for the row, and cells
  // along a row give "$" with the row number. A block of several rows and columns has no such form
  // and gives an empty reference.
  struct {
    taskmodel::TCellRange Selection;
    int Kind;
    const char *Ref;
    const char *Refusal;
  } cases[] = {
      {Range(3, 2, 3, 2), fkFormula, "B3", ""},
      {Range(2, 2, 5, 2), fkDefaultValue, "B$", ""},
      {Range(4, 2, 4, 4), fkFormula, "$4", ""},
      {Range(2, 2, 3, 3), fkFormula, "", FormulaBlockShapeText},
      {Range(2, 2, 2, 2), fkCalcCondition, "B2", ""},
      {Range(2, 2, 3, 2), fkCalcCondition, "B$", CalcConditionOnlyText},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SelectionRef(*sheet, c.Selection), c.Ref);
    // Having a reference is not enough to open the dialog: B$ is accepted for a default value but
    // refused for a calculation condition.
    EXPECT_EQ(FormulaOpenRefusal(*sheet, c.Selection, c.Kind), c.Refusal) << c.Ref;
  }
}

TEST_F(FormulaRulesTest, ColumnOfBlocksStoresEachRowsFormulaAndReadsBackOne) {
  const taskmodel::TCellRange column = Range(3, 2, 5, 2);
  // In each cell "$" becomes that cell's row and "($-1)" the row above it, so B3 receives C3+D2
  // and B5 receives C5+D4.
  ASSERT_TRUE(StoreSelectionFormula(*compiler, *sheet, column, fkFormula, " C$+D($-1) "));
  EXPECT_EQ(Data("B3").FormulaZz, "C3+D2");
  EXPECT_EQ(Data("B5").FormulaZz, "C5+D4");
  EXPECT_FALSE(calc::IsFailedCompile(Data("B4").FormulaHz));
  // Reading back folds the three different texts into the one pattern they came from, without the
  // outer blanks that were typed.
  EXPECT_EQ(SelectionFormulaText(*compiler, *sheet, column, fkFormula), "C$+D($-1)");

  // A row of blocks puts the column letters; texts keep their "$".
  ASSERT_TRUE(
      StoreSelectionFormula(*compiler, *sheet, Range(6, 2, 6, 3), fkDefaultValue, "$2+LEN(\"$\")"));
  // For C6 the "$" in "$2" becomes C, while the quoted one is part of a text and stays.
  EXPECT_EQ(Data("C6").Extras().DefaultValueZz, "C2+LEN(\"$\")");

  // One cell that does not compile stores nothing on any cell.
  EXPECT_FALSE(StoreSelectionFormula(*compiler, *sheet, column, fkFormula, "C$+"));
  EXPECT_EQ(Data("B3").FormulaZz, "C3+D2");
  EXPECT_FALSE(sink.Messages.empty());

  // A registered task keeps each cell's type: text into numbers is refused.
  EXPECT_FALSE(
      StoreSelectionFormula(*compiler, *sheet, column, fkFormula, "\"元\"", /*registered=*/true));
  EXPECT_EQ(sink.Messages.back(), RegisteredTypeText);
  EXPECT_EQ(Data("B3").FormulaZz, "C3+D2");
  // A numeric formula passes with the same flag, so the refusal above came from the type and not
  // from the task being registered.
  EXPECT_TRUE(StoreSelectionFormula(*compiler, *sheet, column, fkFormula, "C$*2", true));

  // A blank text clears the kind on every cell.
  ASSERT_TRUE(StoreSelectionFormula(*compiler, *sheet, column, fkFormula, "  "));
  EXPECT_EQ(Data("B5").FormulaZz, "");
  // The compiled form must go together with the text, or the cell would keep a formula that nobody
  // can see.
  EXPECT_EQ(Data("B5").FormulaHz, "");
}

TEST_F(FormulaRulesTest, TokenHintsNameCellsPeriodsArraysAndFunctions) {
  totals::TFunctionList list;
  // A line with "@@" starts a function and the lines below describe it. SUM has two such lines but
  // its hint shows the first only; ABS has none and its hint still ends in a line break.
  list.Parse("##数学\r\n@@SUM(表元组)\r\n求和\r\n第二行\r\n@@ABS(x)");
  const std::string b3 = CellTitle(*sheet, "B3");
  // With an empty title, the cases that expect a title could not be told from those that expect no
  // hint.
  ASSERT_FALSE(b3.empty());
  // A period prefix without digits, as in @-B3, adds nothing to the title. A range that touches a
  // label cell, as A2:B2 does, gives no hint at all.
  struct {
    const char *Token;
    bool Function;
    std::string Hint;
  } cases[] = {
      {"b3", false, b3},
      {"@-12B3", false, "（前12期）" + b3},
      {"@-B3", false, b3},
      {"@-x3", false, ""},
      {"B2:B3", false, "表元组：\r\nB2:" + CellTitle(*sheet, "B2") + "\r\nB3:" + b3},
      {"A2:B2", false, ""},
      {"sum", true, "SUM(表元组)\r\n求和"},
      {"ABS", true, "ABS(x)\r\n"},
      {"  ", false, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormulaTokenHint(*sheet, list, c.Token, c.Function), c.Hint) << c.Token;
  // Starting from -1 shows that the call really writes the 0. The number is too large for an int,
  // so the period count falls back to 0 while the cell name is still split off.
  int periods = -1;
  std::string name;
  SplitPeriodRef("@-99999999999B3", periods, name);
  EXPECT_EQ(periods, 0);
  EXPECT_EQ(name, "B3");
}

TEST_F(FormulaRulesTest, MarkedCellsAreTheReferencedOnesOnce) {
  // Names come in order of first appearance and in upper case. C3 loses its period prefix, the
  // range adds only B3 because B2 is already listed, and ZZ99 is left out.
  EXPECT_EQ(ReferencedCells(*compiler, *sheet, "b2+@-1C3+SUM(B2:B3)+ZZ99"),
            (std::vector<std::string>{"B2", "C3", "B3"}));
  EXPECT_TRUE(ReferencedCells(*compiler, *sheet, "B2+\"abc").empty());
  EXPECT_TRUE(sink.Messages.empty());
}

TEST_F(FormulaRulesTest, ClickedCellsGiveNamesPlaceholdersOrSheetPrefixes) {
  taskmodel::TReport &other = *taskmodel::FileReportOf(*host->task, "MX");
  const taskmodel::TCellRange c4 = Range(4, 3, 4, 3);
  // The last argument is the reference being edited, and the picked text follows its shape: C4 for
  // a single cell, C$ for a column, $4 for a row. A cell of another sheet keeps its full name
  // behind the sheet prefix.
  EXPECT_EQ(FormulaPickText(*sheet, *sheet, c4, "B3"), "C4");
  EXPECT_EQ(FormulaPickText(*sheet, *sheet, c4, "B$"), "C$");
  EXPECT_EQ(FormulaPickText(*sheet, *sheet, c4, "$3"), "$4");
  EXPECT_EQ(FormulaPickText(*sheet, other, Range(3, 1, 3, 1), "B$"), "MX->A3");
}

// --- the formula text editor ---------------------------------------------------------------

std::vector<std::string> Body(const std::vector<std::string> &lines) {
  // Skips the four heading lines. The caller must make sure there are at least four, since moving
  // past the end is undefined.
  return {lines.begin() + 4, lines.end()};
}

TEST_F(FormulaRulesTest, EditorLinesHoldTheListedCellsWithFormulas) {
  Data("B2").FormulaZz = "C2+1";
  Data("C3").FormulaZz = "B2*2";
  // A2 is a label, D4 has no formula and b2 repeats B2 in lower case, so five names give two
  // lines.
  TTextEditExp edit(*compiler, *sheet, {"B2", "A2", "D4", "C3", "b2"});
  const std::vector<std::string> lines = edit.BuildLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "//BLK----" + sheet->DetailName);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(Body(lines), (std::vector<std::string>{"B2=C2+1", "C3=B2*2"}));
}

TEST_F(FormulaRulesTest, CheckListsFaultyLinesThenDuplicateNames) {
  TTextEditExp edit(*compiler, *sheet, {});
  // The lambda returns nothing, so a faulty line can reach CheckFormulaLines only as an exception.
  const auto checker = [&edit](const std::string &line) { edit.CheckLine(line); };
  const TFormulaLinesCheck faulty = CheckFormulaLines(
      {"// 注释", "", "B2=C2+1", "B3 C3", "A2=1", "Q99=1", "B4=C4+", "MX->A3=1", "B5="}, checker);
  EXPECT_TRUE(faulty.Problems);
  // There is one mark per line: its number from 1 for a comment, blank or faulty line, and 0 for a
  // good one. An emptied formula such as B5= counts as good.
  EXPECT_EQ(faulty.Marks, (std::vector<int>{1, 2, 0, 4, 5, 6, 7, 8, 0}));
  ASSERT_EQ(faulty.Errors.size(), 5u);
  EXPECT_EQ(faulty.Errors[0].DisplayText(),
            "【错误】第【4】行的错误信息 ： B3 C3不合法\r\n正确的格式为 表元名=公式\r\n例如:"
            "A3=sum(A4:A20)");
  EXPECT_EQ(faulty.Errors[1].Message, "A2=1不合法\r\n表元名:A2不是合法的表元!");
  EXPECT_EQ(faulty.Errors[3].Title, "第【7】行的错误信息");
  EXPECT_FALSE(faulty.Errors[3].Message.empty());

  const TFormulaLinesCheck duplicates =
      CheckFormulaLines({"c3=1", "B2=2", "C3 = 2", "c3=B2"}, checker);
  EXPECT_TRUE(duplicates.Problems);
  ASSERT_EQ(duplicates.Errors.size(), 1u);
  EXPECT_EQ(duplicates.Errors[0].DisplayText(), "【重复】以下行含有相同的公式名 ： 1 , 3 , 4");
  EXPECT_EQ(duplicates.Marks, (std::vector<int>{1, 0, 3, 4}));

  // A comment line is marked but is no problem, so the verdict has to be taken from Problems and
  // not from Marks.
  EXPECT_FALSE(CheckFormulaLines({"//x", "B2=C2", "C2=1"}, checker).Problems);
  EXPECT_TRUE(sink.Messages.empty());
}

TEST_F(FormulaRulesTest, RemovingFormulasKeepsCommentsBlanksAndLinesWithoutEquals) {
  // The cut falls after the first equals sign, so C3==1 leaves C3=. The comment line stays whole
  // although it contains one.
  EXPECT_EQ(RemoveFormulaParts({"//a=b", "", "B2 = C2+1", "xyz", "C3==1"}),
            (std::vector<std::string>{"//a=b", "", "B2 =", "xyz", "C3="}));
}

TEST_F(FormulaRulesTest, AppliedTextIsWhatTheRuntimeReadsBack) {
  Data("B2").FormulaZz = "C2+1";
  Data("C3").FormulaZz = "B2*2";
  Data("D4").FormulaZz = "B4";
  TTextEditExp edit(*compiler, *sheet, {"B2", "C3", "D4", "B5"});
  // B2 deleted from the text, C3 emptied, D4 kept, B5 new, a foreign
  // sheet's cell and a fixed cell skipped.
  const std::vector<int> kept =
      edit.Apply({"//BLK", "C3=", "D4=B4 + 1", "B5= C5*2", "MX->A3=1", "A2=1"});
  // The result holds the numbers of lines whose formula did not compile; lines skipped for their
  // cell are not reported here.
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(Data("B2").FormulaZz, "");
  EXPECT_EQ(Data("C3").FormulaHz, "");
  EXPECT_EQ(Data("D4").FormulaZz, "B4 + 1");
  EXPECT_EQ(Data("B5").FormulaZz, " C5*2");

  auto *file =
      dynamic_cast<taskmodel::TFileTaskReport *>(host->task->Reports().ReportByName("BLK"));
  ASSERT_NE(file, nullptr);
  const std::string path = (dir.path() / "BLK_applied.RPF").string();
  // Saving and loading gives a second report, so the checks below see what the file holds and not
  // the cells in memory.
  file->SaveToFile(path);
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTaskReport> read = loader.LoadReport(*host->task, "BLK", path);
  taskmodel::TReport &back = dynamic_cast<taskmodel::TFileTaskReport &>(*read).Report();
  EXPECT_EQ(back.DataCellByRef("B2")->FormulaZz, "");
  EXPECT_EQ(back.DataCellByRef("C3")->FormulaZz, "");
  EXPECT_EQ(back.DataCellByRef("D4")->FormulaZz, "B4 + 1");
  // The file keeps the formula without its leading blank.
  EXPECT_EQ(back.DataCellByRef("B5")->FormulaZz, "C5*2");
  EXPECT_EQ(back.DataCellByRef("B5")->FormulaHz, Data("B5").FormulaHz);
}

TEST_F(FormulaRulesTest, ALineThatCompilesToNothingKeepsTheOldFormula) {
  Data("B2").FormulaZz = "C2+1";
  // This marker is no compiled formula, so even a recompile of the unchanged text would show.
  Data("B2").FormulaHz = "old";
  TTextEditExp edit(*compiler, *sheet, {"B2"});
  EXPECT_EQ(edit.Apply({"//x", "B2=C2+"}), (std::vector<int>{2}));
  EXPECT_EQ(Data("B2").FormulaZz, "C2+1");
  EXPECT_EQ(Data("B2").FormulaHz, "old");
  EXPECT_EQ(KeptFormulasText({2, 5}), "以下行的公式未能编译，表元保留原公式：第2行,第5行");
}

} // namespace
