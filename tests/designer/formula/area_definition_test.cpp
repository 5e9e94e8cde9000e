// The analysis-area definition's rules: methods by name and code, the
// indicator rows' checks and text lines, the macro rows, and areas defined
// this way, stored and computed by the runtime.
#include "designer/formula/area_definition.h"

#include <gtest/gtest.h>

#include "analysis/areas/fxq_calc.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "tests/designer/formula/analysis_fixture.h"

namespace designer::formula {
namespace {

// Methods are looked up by their Chinese name, with surrounding blanks ignored. An empty name
// counts as sum, giving 0 and "SUM". A code used as a name, or only part of a name, does not
// parse, and StatMethodCode then answers "Unkown".
TEST(AreaStatMethods, NamesCodesAndLines) {
  struct Case {
    const char *text;
    bool parses;
    int value;
    const char *code;
  };
  for (const Case &c : std::vector<Case>{{"", true, 0, "SUM"},
                                         {" 平均值 ", true, 1, "AVE"},
                                         {"降序排名", true, 7, "PM2"},
                                         {"SUM", false, 0, "Unkown"},
                                         {"求", false, 0, "Unkown"}}) {
    // Starts at -1 so that a successful parse that writes nothing shows up, even where the
    // expected value is 0.
    int value = -1;
    EXPECT_EQ(ParseStatMethod(c.text, value), c.parses) << c.text;
    if (c.parses) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(StatMethodCode(c.text), c.code) << c.text;
  }
  // The reverse lookup is by exact code, so "bfb" in small letters gives -1.
  EXPECT_EQ(StatMethodCodeIndex("BFB"), 4);
  EXPECT_EQ(StatMethodCodeIndex("bfb"), -1);

  // Row fields are title, formula, method and condition. The line reads CODE(formula,condition): a
  // blank formula is written as 0 and an empty condition drops its comma.
  EXPECT_EQ(IndicatorLineText({"", "B5", "平均值", "C5>0"}), "AVE(B5,C5>0)");
  EXPECT_EQ(IndicatorLineText({"", " ", "求和", ""}), "SUM(0)");
  EXPECT_EQ(IndicatorLineText({"", "A1", "坏", ""}), "Unkown(A1)");
  // The first argument is the number of lines given, the second the number needed: 3 against 4 is
  // one short, 6 against 4 is two too many.
  EXPECT_EQ(IndicatorCountMessage(3, 3), "");
  EXPECT_EQ(IndicatorCountMessage(3, 4), std::string(IndicatorCountMismatchText) + "少1个指标");
  EXPECT_EQ(IndicatorCountMessage(6, 4), std::string(IndicatorCountMismatchText) + "多了2个指标");
}

TEST(AreaIndicatorRefs, RowsReplaceTheirReferences) {
  // $z2 means the second row, counted from 1 and in either letter case. Its formula is trimmed and
  // put in parentheses, so that a sum in the row would still be multiplied as a whole.
  EXPECT_EQ(ExpandIndicatorRefs("$z2*2", {"A1", " B3 "}), "(B3)*2");
  EXPECT_EQ(ExpandIndicatorRefs("$z2*2", {"A1", " "}), "*2");
  // The number is read to its last digit: taken as $z1 followed by a 2, $z12 would give "(C1)2".
  EXPECT_EQ(ExpandIndicatorRefs("$Z1+$z12", std::vector<std::string>(12, "C1")), "(C1)+(C1)");
  EXPECT_EQ(ExpandIndicatorRefs("no refs", {"A1"}), "no refs");
}

// Which area the dialog opens: the block's, a new one on a free block of
// numeric cells, the current cell's; or none, with the reason.
TEST(AreaChoice, FromSelectionOrCurrentCell) {
  model::TRpProject task;
  // The reference is bound before the move, as owned is empty once AddSheet has taken the sheet.
  std::unique_ptr<model::TRPForm> owned = task.NewSheet("AN", model::skStandardStat, 4, 4);
  model::TRPForm &sheet = *owned;
  task.AddSheet(std::move(owned));
  auto existing = std::make_unique<taskmodel::TFXQ>(&sheet.Report(), nullptr);
  existing->FxqRect = {1, 1, 2, 2};
  sheet.Report().AnalysisAreas.push_back(std::move(existing));
  // Row 4 becomes fixed cells. A block lying only in that row is refused, while rows 3 to 4 still
  // pass because row 3 is numeric.
  for (int col = 1; col <= 4; ++col)
    sheet.Grid().Cell(4, col)->MakeFixed("", false);
  model::TRPdatagrid &grid = sheet.Grid();
  struct Case {
    int top, bottom, left, right; // equal corners: no block, the current cell
    const char *message;
    bool existing, fresh;
  };
  // The area covers rows and columns 1 to 2. A block inside it opens it, even when smaller; a
  // block from 2 to 3 sticks out of it and is refused. A single cell outside the area gets its own
  // message instead of a new area.
  for (const Case &c : std::vector<Case>{{1, 2, 1, 2, "", true, false},
                                         {2, 2, 1, 2, "", true, false},
                                         {2, 3, 2, 3, BadAreaBlockText, false, false},
                                         {4, 4, 1, 3, BadAreaBlockText, false, false},
                                         {3, 4, 3, 4, "", false, true},
                                         {2, 2, 2, 2, "", true, false},
                                         {3, 3, 3, 3, NoAreaAtCellText, false, false}}) {
    // The cases share one grid, so each sets the current cell and then either selects or
    // collapses, and no block is left over from the case before.
    grid.SetCurrent(c.top, c.left);
    if (c.top == c.bottom && c.left == c.right)
      grid.CollapseSelection();
    else
      grid.SetSelection(c.top, c.bottom, c.left, c.right);
    const TAreaChoice choice = ChooseArea(sheet, true);
    EXPECT_EQ(choice.Message, c.message) << c.top << c.left << c.bottom << c.right;
    EXPECT_EQ(choice.Area != nullptr, c.existing) << c.top << c.left;
    EXPECT_EQ(choice.Fresh != nullptr, c.fresh) << c.top << c.left;
    if (choice.Fresh) {
      // TRect runs left, top, right, bottom, unlike the case table, which runs top, bottom, left,
      // right.
      EXPECT_EQ(choice.Fresh->FxqRect, (taskmodel::TRect{3, 3, 4, 4}));
    }
  }
  EXPECT_FALSE(ChooseArea(sheet, true).FromVarLenTable);

  // A basic table takes its indicators from a variable-length table: none.
  std::unique_ptr<model::TRPForm> basic = task.NewSheet("B0", model::skBasic, 2, 2);
  EXPECT_EQ(ChooseArea(*basic, true).Message, NoVarLenTableText);
  task.AddSheet(task.NewSheet("V1", model::skVarLength, 3, 2));
  // The block is the whole 2 by 2 sheet. With V1 now in the project, the new area takes its name
  // into exprpf and has its conditions across instead of down.
  basic->Grid().SetSelection(1, 2, 1, 2);
  const TAreaChoice onBasic = ChooseArea(*basic, false);
  ASSERT_TRUE(onBasic.Fresh);
  EXPECT_EQ(onBasic.Fresh->exprpf, "V1");
  EXPECT_FALSE(onBasic.Fresh->RowisCondition);
  const std::vector<TObjectEntry> objects = ObjectEntries(*basic);
  // The entry for all basic sheets comes first, then one for V1, which points at the project's own
  // report and not at a copy.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].Text, AllBasicSheetsText);
  EXPECT_EQ(objects[1].Sheet, &task.SheetByName("V1")->Report());
}

class AreaDefinitionTest : public designertest::DesignerAnalysisFixture {
protected:
  void SetUp() override {
    // The base SetUp comes first because the designer and host used below belong to that fixture.
    DesignerAnalysisFixture::SetUp();
    sheet = StatSheet("AN", taskmodel::rkFormatCalc, 10, 4);
    definition = std::make_unique<TAreaDefinition>(*designer, *sheet);
    // UL is the table the rows refer to; StoreInto later writes its name into exprpf.
    definition->ObjectSheet = &host->Report("UL");
  }
  // Gives an empty string when nothing was reported, so an empty expected message also checks for
  // silence. Callers clear the sink between cases for this to hold.
  std::string LastMessage() const {
    return sink.Messages.empty() ? std::string() : sink.Messages.back();
  }

  // Declared before the definition built on it, so that it is destroyed after it.
  std::unique_ptr<taskmodel::TReport> sheet;
  std::unique_ptr<TAreaDefinition> definition;
};

TEST_F(AreaDefinitionTest, IndicatorChecks) {
  struct Case {
    std::vector<TAreaIndicatorRow> rows;
    const char *message; // empty: passes
  };
  // A row without a formula is skipped, even with a bad condition. Methods must be names, so "SUM"
  // is refused. A ranking needs another row with the same formula, compared without regard to
  // case. Formulas must be numeric, which B2>1 is not. $z2*2 is checked as row 2's formula times
  // two.
  const std::vector<Case> cases = {
      {{{"", "FIX->B2", "", ""}, {"", "", "平均值", "坏条件"}}, ""},
      {{{"", "FIX->B2", "SUM", ""}}, "非法统计方法SUM!"},
      {{{"", "FIX->B2", "求和", ""}, {"", "FIX->B2", "升序排名", ""}}, ""},
      {{{"", "FIX->B2", "升序排名", ""}}, "未发现排名指标:FIX->B2!"},
      {{{"", "fix->b2", "求和", ""}, {"", "FIX->B2", "降序排名", ""}}, ""},
      {{{"", "FIX->B2*2", "", ""}}, ""},
      {{{"", "FIX->B2>1", "", ""}}, "指标FIX->B2>1定义不合法,指标只能为数值型公式!"},
      {{{"", "$z2*2", "", ""}, {"", "FIX->B3", "", ""}}, ""},
      {{{"", "FIX->B2", "", "FIX->B3>4"}}, ""},
  };
  for (const Case &c : cases) {
    sink.Messages.clear();
    definition->Indicators = c.rows;
    // The check must pass exactly when the case expects no message.
    EXPECT_EQ(definition->CheckIndicators(), std::string(c.message).empty()) << c.rows[0].Formula;
    EXPECT_EQ(LastMessage(), c.message) << c.rows[0].Formula;
  }
  // Without an object sheet the check is refused, although the indicator rows of the last passing
  // case are still in place.
  definition->ObjectSheet = nullptr;
  sink.Messages.clear();
  EXPECT_FALSE(definition->CheckConditions());
  EXPECT_EQ(LastMessage(), NoIndicatorDefinedText);
}

TEST_F(AreaDefinitionTest, MacroRows) {
  struct Case {
    taskmodel::TFXQMacros rows;
    std::string message;
  };
  // The fields are name, formula and remark. A name may not hold a dollar sign, which marks a
  // reference to a macro inside formulas. Names that differ only in case clash, and the message
  // quotes the first. A uses $B and B uses $A, which makes a circle.
  const std::vector<Case> cases = {
      {{{"SR", "FIX->B2", "收入"}, {"RS", "FIX->B3", ""}}, ""},
      {{{"X$", "FIX->B2", ""}}, MacroDollarText},
      {{{"Ab", "FIX->B2", ""}, {"aB", "FIX->B3", ""}}, "宏:Ab已经存在!"},
      {{{"A", "$B+1", ""}, {"B", "$A", ""}}, "宏A出现循环引用:"},
      {{{"A", "FIX->B2+", ""}}, "宏公式:A不合法!"},
  };
  for (const Case &c : cases) {
    sink.Messages.clear();
    definition->MacroRows = c.rows;
    EXPECT_EQ(definition->CheckMacros(), c.message.empty()) << c.message;
    // Only the start of the message is compared, because the text may go on with details after it.
    EXPECT_EQ(LastMessage().substr(0, c.message.size()), c.message);
  }
}

TEST_F(AreaDefinitionTest, TextLinesGoBackToRows) {
  // The second row has no formula on purpose: it is written as SUM(0) and read back as "0", so
  // that row does not return to its blank state.
  definition->Indicators = {{"第1列", "FIX->B2", "平均值", "FIX->B3>4"},
                            {"第2列", "", "求和", ""},
                            {"第3列", "FIX->B2+FIX->B3", "", ""}};
  // Copied before the round trip changes the second formula; the failure cases below start from
  // these rows again.
  const std::vector<TAreaIndicatorRow> rows = definition->Indicators;
  EXPECT_EQ(definition->IndicatorLines(),
            (std::vector<std::string>{"AVE(FIX->B2,FIX->B3>4)", "SUM(0)", "SUM(FIX->B2+FIX->B3)"}));
  // One line is needed for each indicator. Lines carry no titles, so the rows keep their own.
  ASSERT_TRUE(definition->ApplyIndicatorLines(definition->IndicatorLines(), true));
  EXPECT_EQ(definition->Indicators[0].Formula, "FIX->B2");
  EXPECT_EQ(definition->Indicators[0].Method, "平均值");
  EXPECT_EQ(definition->Indicators[0].Condition, "FIX->B3>4");
  EXPECT_EQ(definition->Indicators[1].Formula, "0");
  EXPECT_EQ(definition->Indicators[2].Formula, "FIX->B2+FIX->B3");
  EXPECT_EQ(definition->Indicators[2].Method, "求和");
  EXPECT_EQ(definition->Indicators[2].Title, "第3列");

  // Failures leave the rows as they were and say why.
  definition->Indicators = rows;
  EXPECT_FALSE(definition->ApplyIndicatorLines({"SUM(FIX->B2)", "SUM(FIX->B2)"}, true));
  EXPECT_EQ(LastMessage(), std::string(IndicatorCountMismatchText) + "少1个指标");
  // The first line is valid and would turn row 1's method into a sum. That the row still says
  // average shows that every line is parsed before a row is changed.
  EXPECT_FALSE(definition->ApplyIndicatorLines({"FIX->B2", "AVE(FIX->B2,", "MAX(FIX->B3)"}, true));
  EXPECT_EQ(LastMessage(), "第2行的指标公式语法不正确!");
  EXPECT_EQ(definition->Indicators[0].Formula, "FIX->B2");
  EXPECT_EQ(definition->Indicators[0].Method, "平均值");
  ASSERT_TRUE(definition->ApplyIndicatorLines(
      {"BFB(FIX->B2/FIX->B3,FIX->B3>1)", "fix->b2", "MAX(FIX->B3)"}, true));
  // The code BFB comes back as the method's name, and the comma separates formula from condition.
  // The bare formula on the second line gets the default method, sum.
  EXPECT_EQ(definition->Indicators[0].Method, "百分比");
  EXPECT_EQ(definition->Indicators[0].Condition, "FIX->B3>1");
  EXPECT_EQ(definition->Indicators[1].Method, "求和");

  definition->Conditions = {{"a", "x"}, {"b", "y"}, {"c", "z"}};
  // Condition lines need not match the rows in number: with four lines for three conditions the
  // last is dropped, and an empty line leaves its condition blank.
  definition->ApplyConditionLines({"FIX->B3>4", "", "FIX->B3<2", "surplus"});
  EXPECT_EQ(definition->Conditions[0].Formula, "FIX->B3>4");
  EXPECT_EQ(definition->Conditions[2].Formula, "FIX->B3<2");
  definition->ApplyConditionLines({"only"});
  EXPECT_EQ(definition->Conditions[1].Formula, "");
}

// An area defined through the rows, stored and computed by the runtime:
// the three units with more than four people earn 10.50, 70.00 and 30.00.
TEST_F(AreaDefinitionTest, StoredAreasComputeInTheRuntime) {
  // The second condition matches no unit, and the third only the unit with seven people, so row 7
  // must show that unit's income alone.
  definition->Conditions = {{"", "FIX->B3>4"}, {"", "FIX->B3>100"}, {"", "FIX->B3>6"}};
  definition->Indicators = {
      {"", "FIX->B2", "求和", ""}, {"", "FIX->B2", "平均值", ""}, {"", "FIX->B3", "最大值", ""}};
  ASSERT_TRUE(definition->Validate()) << LastMessage();
  auto area = std::make_unique<taskmodel::TFXQ>(sheet.get(), host->task.get());
  // Starts as the single cell B5. StoreInto keeps that corner and sizes the area by the rows:
  // three indicators reach column 4 and three conditions reach row 7.
  area->FxqRect = {2, 5, 2, 5};
  area->RowisCondition = true;
  definition->StoreInto(*area);
  EXPECT_EQ(area->FxqRect, (taskmodel::TRect{2, 5, 4, 7}));
  EXPECT_EQ(area->exprpf, "UL");
  ASSERT_EQ(area->Zbs.size(), 3u);
  EXPECT_EQ(area->Zbs[1]->CalcMethod, taskmodel::cmAverage);
  // The sheet owns the area from here on; area is null afterwards, so later lines reach it through
  // AnalysisAreas.
  sheet->AnalysisAreas.push_back(std::move(area));

  analysis::CalcFxqReport(*host->calc, *sheet);
  // Takes row and column counted from 1, as in cell names, while CellAt counts from 0.
  const auto value = [&](int row, int col) {
    return sheet->CellAt(row - 1, col - 1)->MainCell()->DataCell()->ValueText;
  };
  EXPECT_EQ(std::stod(value(5, 2)), 110.5);
  // 110.5 / 3 has no finite decimal form, so the cell's text can hold only a rounded value.
  EXPECT_NEAR(std::stod(value(5, 3)), 110.5 / 3, 0.01);
  EXPECT_EQ(std::stod(value(5, 4)), 7);
  EXPECT_EQ(std::stod(value(7, 2)), 70);

  // Back into rows: the stored area shows as it was defined.
  TAreaDefinition again(*designer, *sheet);
  again.LoadFrom(*sheet->AnalysisAreas.back(), 3, 3);
  EXPECT_EQ(again.Conditions[2].Formula, "FIX->B3>6");
  EXPECT_EQ(again.Indicators[2].Method, "最大值");
}

TEST_F(AreaDefinitionTest, RankFormulasOverTheBaseRuns) {
  // Base C and rank D over rows 5 to 10; row 9 holds labels.
  for (int col : {3, 4})
    sheet->CellAt(8, col - 1)->MainCell()->Kind = taskmodel::ckText;
  // Runs after the cell kinds are changed and before an area is built on the sheet.
  sheet->AfterLoad();
  // Conditions down the rows, the indicators across: base C, rank D.
  taskmodel::TFXQ area(sheet.get(), host->task.get());
  area.FxqRect = {3, 5, 4, 10};
  area.RowisCondition = true;
  area.AddIndicator("FIX->B2", taskmodel::cmSum);
  // The small letters and the trailing blank are deliberate: the ranking must still find its base
  // in column C.
  area.AddIndicator("fix->b2 ", taskmodel::cmRankAsc);
  // The label in row 9 splits the base column into two runs, and a run of one cell is still
  // written as a range.
  EXPECT_EQ(RankRangeText(*sheet, area, 0, 1), "C5:C8,C10:C10");
  EXPECT_TRUE(WriteRankFormulas(*designer, *sheet, area).empty()) << LastMessage();
  const taskmodel::TDataCell *first = sheet->CellAt(4, 3)->MainCell()->DataCell();
  // D5 ranks the base cell of its own row, C5, among all the runs.
  EXPECT_EQ(first->FormulaZz, "Rank(C5,\"C5:C8,C10:C10\",1)");
  EXPECT_FALSE(first->FormulaHz.empty());
  // Percentages take no part in the rounding balance; other cells do.
  area.Zbs[1]->CalcMethod = taskmodel::cmPercent;
  // The method is switched to percentage only for this step and put back below, before the rank
  // formulas are written again.
  ClearPercentUnitAdjust(*sheet, area);
  EXPECT_FALSE(sheet->CellAt(4, 3)->MainCell()->DataCell()->IsUnitAdjust);
  EXPECT_FALSE(sheet->CellAt(9, 3)->MainCell()->DataCell()->IsUnitAdjust);
  EXPECT_TRUE(sheet->CellAt(4, 2)->MainCell()->DataCell()->IsUnitAdjust);
  area.Zbs[1]->CalcMethod = taskmodel::cmRankAsc;
  // A cell that has a formula keeps it.
  sheet->CellAt(5, 3)->MainCell()->DataCell()->FormulaZz = "1";
  // The second run meets D6 with a formula of its own, which must survive.
  WriteRankFormulas(*designer, *sheet, area);
  EXPECT_EQ(sheet->CellAt(5, 3)->MainCell()->DataCell()->FormulaZz, "1");
}

} // namespace
} // namespace designer::formula
