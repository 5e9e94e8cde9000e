/*
 * Runs the text helpers behind the designer's formula and indicator dialogs on one small built
 * sheet. They fold the formulas of several cells into one, describe formulas in words, rewrite or
 * mark references, and take indicator lines, comparisons, cell lists and batch formulas apart. The
 * calc helpers that parse a formula receive the compiler and the sheet's adapter from the designer
 * object, while their counterparts in designer::formula receive that object itself. Where a
 * refusal has a text for the user, it arrives in the shared sink, which keeps messages until a
 * test clears them.
 */
#include "designer/formula/formula_text_tools.h"
#include "designer/formula/indicator_refs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calc/compiler/formula_rewrite.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using designer::formula::TDesignCompiler;

class TextToolsSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// BLK: labels in column A, data cells B..D in rows 2..7 titled by their
// row ("行0" for row 2).
class FormulaTextToolsTest : public ::testing::Test {
protected:
  // The task folder is built first, the host opens it, and the designer then works on the host's
  // task; sheet points into that task and must not outlive it.
  FormulaTextToolsTest() {
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(6)), &sink, taskmodel::MainDataSetName);
    designer = std::make_unique<TDesignCompiler>(*host->task, &sink);
    sheet = taskmodel::FileReportOf(*host->task, "BLK");
  }

  testsupport::TempDir dir;
  TextToolsSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TDesignCompiler> designer;
  taskmodel::TReport *sheet = nullptr;
};

TEST_F(FormulaTextToolsTest, BlockFormulasMarkTheReferencesThatMove) {
  struct TCase {
    std::vector<std::string> Formulas;
    std::string First, Last, Expected;
  };
  // A reference that moves with the cells gets "$" on the moving part. From B5 to D5 the letters
  // move, giving $3+$4; from B5 to B6 the row of C4 stays one above, giving C($-1). B3 is the same
  // in both formulas of the fourth case, so it stays as it is.
  const TCase cases[] = {
      {{"B3+B4", "C3+C4", "D3+D4"}, "B5", "D5", "$3+$4"},
      {{"A5*2", "A6*2", "A7*2"}, "B5", "B7", "A$*2"},
      {{"C4+1", "C5+1"}, "B5", "B6", "C($-1)+1"},
      {{"@-1D2+B3", "@-1D3+B3"}, "B4", "B5", "@-1D($-2)+B3"},
      {{"B3 + 1"}, "B5", "B5", "B3+1"},
      // Anything else that differs, or a step the cells do not take.
      {{"B3+B4", "C3*C4"}, "B5", "C5", ""},
      {{"B3+1", "C3+2"}, "B5", "C5", ""},
      {{"B3+B4", "D3+D4"}, "B5", "C5", ""},
      {{"B3", ""}, "B5", "C5", ""},
      {{"B3", "C3", "D3"}, "B5", "C5", ""},
  };
  for (const TCase &c : cases) {
    // Every name is B5 even where the block runs to D5, so the expected patterns depend on First
    // and Last and not on these names.
    std::vector<std::string> names(c.Formulas.size(), "B5");
    EXPECT_EQ(calc::BlockFormulaOf(designer->Compiler(), designer->Adapter(*sheet), names,
                                   c.Formulas, c.First, c.Last),
              c.Expected)
        << c.Formulas.front();
  }
  // The range is walked from the corner named first to the other, row by row, so a reversed range
  // gives its cells in reverse.
  EXPECT_EQ(calc::ExpandCellRange(*sheet, "c3:b2"),
            (std::vector<std::string>{"C3", "B3", "C2", "B2"}));
  EXPECT_TRUE(calc::ExpandCellRange(*sheet, "ZZ->B2:B3").empty());
}

TEST_F(FormulaTextToolsTest, FormulasAreDescribedMappedAndMarked) {
  auto &report = designer->Adapter(*sheet);
  auto &compiler = designer->Compiler();
  // With the last argument true, twelve periods back is worded as last year; with false the
  // periods are counted. A single period back has a word of its own.
  EXPECT_EQ(calc::DescribeFormula(compiler, report, "", "B2+@-12B3", true), "行0+去年行1");
  EXPECT_EQ(calc::DescribeFormula(compiler, report, "", "B2+@-12B3", false), "行0+前12期行1");
  EXPECT_EQ(calc::DescribeFormula(compiler, report, "", "sum(B2,@-1C3)", false),
            "合计(行0,上期行1)");

  // The brackets show where the mapping was called: on the B2 that stands alone, but on neither
  // end of the range.
  auto mapped = [](const std::string &cell) { return "[" + cell + "]"; };
  EXPECT_EQ(designer::formula::MapCellRefs(*designer, *sheet, "-B2+SUM(B2:B3)", mapped),
            "-[B2]+SUM(B2:B3)");

  // The mark replaces one half of a reference. With false the number is a column, so 3 replaces
  // the C of C7 and spares B7; with true it is a row, so 7 replaces the 7 of C7 and spares C6.
  const std::string f = "\x02\x02";
  EXPECT_EQ(calc::MarkFloatingRefs(compiler, report, "C7+B7*2", 3, false), f + "7+B7*2");
  EXPECT_EQ(calc::MarkFloatingRefs(compiler, report, "C7+C6", 7, true), "C" + f + "+C6");
  // The ends of a range are judged one by one, so only C7 is marked.
  EXPECT_EQ(calc::MarkFloatingRefs(compiler, report, "SUM(C2:C7)", 7, true), "SUM(C2:C" + f + ")");
}

TEST_F(FormulaTextToolsTest, IndicatorLinesAndComparisonsAreTakenApart) {
  const std::string s = "\x02";
  struct TCase {
    std::string Text, Expected;
  };
  // A line becomes expression, summary word and condition, split by the mark. B2*2 has no function
  // and is taken as a sum, and its empty condition still leaves the last mark. An empty Expected
  // means the line must be refused.
  const TCase lines[] = {
      {"SUM(B2,B2>0)", "B2" + s + "求和" + s + "B2>0"},
      {"B2*2", "B2*2" + s + "求和" + s},
      {"ave(B3)", "B3" + s + "平均值" + s},
      {"PM2(B3+C3,B2>1,C2)", ""},
      {"\"x\"", ""},
  };
  for (const TCase &c : lines) {
    // The call rewrites its argument in place, so it gets a copy of the constant case.
    std::string text = c.Text;
    EXPECT_EQ(designer::formula::ParseIndicatorLine(*designer, *sheet, text), !c.Expected.empty())
        << c.Text;
    if (!c.Expected.empty()) {
      EXPECT_EQ(text, c.Expected);
    }
  }

  designer::formula::TComparisonSides sides;
  ASSERT_TRUE(designer::formula::SplitComparison(*designer, *sheet, "B2>=B3+1", sides));
  EXPECT_EQ(sides.Left, "B2");
  EXPECT_EQ(sides.Right, "B3+1");
  ASSERT_TRUE(designer::formula::SplitComparison(*designer, *sheet, "B2<B3", sides));
  EXPECT_EQ(sides.Right, "B3");
  // A formula without a comparison and one that breaks off are both refused by the result alone,
  // without a message.
  EXPECT_FALSE(designer::formula::SplitComparison(*designer, *sheet, "B2+1", sides));
  EXPECT_FALSE(designer::formula::SplitComparison(*designer, *sheet, "B2=\"x\"+", sides));
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(sink.Messages.empty()) << sink.Messages.front();
}

TEST_F(FormulaTextToolsTest, IndicatorsAreJudgedBySheetAndType) {
  using namespace designer::formula;
  struct TRef {
    std::string Name, Types;
    bool Valid;
  };
  // The same cell can pass or fail by Types alone: B2 passes for N but not for C, and MX->B3 needs
  // the added P. MX->A3 is refused even with it.
  const TRef refs[] = {
      {"B2", "N", true},       {"b2", "IN", true},     {"B2", "C", false},
      {"A2", "N", false},      {"MX->B3", "N", false}, {"MX->B3", "NP", true},
      {"MX->A3", "NP", false}, {"ZZ->B2", "N", false}, {"%x%", "NZ", false},
  };
  for (const TRef &r : refs)
    EXPECT_EQ(IsValidIndicatorRef(*designer, *sheet, r.Name, r.Types, {0, 4}), r.Valid) << r.Name;

  // Types supplies the kinds that are listed, and the flag chooses the opening word, 表元 for false
  // and 指标 for true.
  EXPECT_EQ(IndicatorRequirementText("IN", false),
            "表元必须为数据表页的：整型、浮点型,且不能为二维表非合计行表元!");
  EXPECT_EQ(IndicatorRequirementText("NZHP", true),
            "指标必须为数据表页的：浮点型、或以上类型的二维表合计行表元、计算指标、公式!");

  std::string failing;
  EXPECT_FALSE(CheckIndicatorListTypes(*designer, *sheet, {"B2", "A2"}, "N", failing, true));
  // B2 passes, so the name handed back is A2, the same one the message quotes.
  EXPECT_EQ(failing, "A2");
  EXPECT_EQ(sink.Messages.back(),
            "\"A2\"非法!\r表元必须为数据表页的：浮点型,且不能为二维表非合计行表元!");

  EXPECT_TRUE(CheckFormulaType(*designer, *sheet, "B2+1", "标题", "IN"));
  EXPECT_FALSE(CheckFormulaType(*designer, *sheet, "B2>0", "标题", "IN"));
  EXPECT_EQ(sink.Messages.back(), "B2>0不是整型或浮点型指标!");
  // The title is used only for an empty formula, which has no text to quote; the type message
  // above quotes the formula itself.
  EXPECT_FALSE(CheckFormulaType(*designer, *sheet, "", "标题", "IN"));
  EXPECT_EQ(sink.Messages.back(), "标题不能为空!");
}

TEST_F(FormulaTextToolsTest, CellListsAndBatchFormulasExpand) {
  using namespace designer::formula;
  struct TList {
    std::string Text;
    std::vector<std::string> Names;
    std::string Message;
  };
  // B2:C3 expands row by row, and b4 loses its blank and turns to upper case. An empty Message
  // marks a list that must be accepted.
  const TList lists[] = {
      {"B2:C3, b4", {"B2", "C2", "B3", "C3", "B4"}, ""},
      {"B2,,B3", {}, "表元名不合法（不允许逗号前的表元名为空）！"},
      {"MX->B3:B3", {}, "\"MX->B3:B3\"表元不合法"},
      {"B2:Z9", {}, "\"B2:Z9\"表元越界"},
      {"B2,Q99", {}, "\"Q99\"非法！"},
  };
  for (const TList &l : lists) {
    sink.Messages.clear();
    std::vector<std::string> names;
    EXPECT_EQ(ParseCellNameList(*designer, *sheet, l.Text, names, true, true, false),
              l.Message.empty())
        << l.Text;
    if (l.Message.empty()) {
      EXPECT_EQ(names, l.Names);
    } else {
      // Comparing the whole list also proves that a refusal is reported once, which is why the
      // sink is cleared for each case.
      EXPECT_EQ(sink.Messages, std::vector<std::string>{l.Message}) << l.Text;
    }
  }

  std::vector<std::string> formulas;
  // The bracketed cells are put in one at a time, so [B2:B4] gives three formulas and the brackets
  // disappear.
  EXPECT_TRUE(ExpandBatchFormula(*designer, *sheet, "SUM([B2:B4])>0", formulas, true, true));
  EXPECT_EQ(formulas, (std::vector<std::string>{"SUM(B2)>0", "SUM(B3)>0", "SUM(B4)>0"}));
  formulas.clear();
  // Two arrays advance together, the first cell with the first and the second with the second, so
  // two pairs come out and not four combinations.
  EXPECT_TRUE(ExpandBatchFormula(*designer, *sheet, "[B2,B3]+[C2,C3]", formulas, true, false));
  EXPECT_EQ(formulas, (std::vector<std::string>{"B2+C2", "B3+C3"}));
  formulas.clear();
  sink.Messages.clear();
  // Three cells against two cannot be paired, so the whole text is refused, not cut to the shorter
  // array.
  EXPECT_FALSE(ExpandBatchFormula(*designer, *sheet, "[B2:B4]+[C2:C3]>0", formulas, true, true));
  EXPECT_EQ(sink.Messages, std::vector<std::string>{"表元数组[B2:B4]+[C2:C3]>0维数不相等！"});
}

} // namespace
