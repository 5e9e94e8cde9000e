/*
 * Tests the logic behind the formula windows without opening any: building a comparison from a
 * picked value, matching formula types, guarding against task changes while a window is open,
 * evaluating typed text and deciding whether a cell gets the code dialog. The plain rules are
 * tested alone; evaluation and the dialog need the fixture's task and reports.
 */
#include "calc/views/formula_windows_model.h"

#include <gtest/gtest.h>

#include "tests/calc/calc_task_fixture.h"

namespace {

TEST(FormulaWindowsModel, CodeCellComparisonsAndTypeRules) {
  // For a code cell the text before the first space is the code, so "0101 北京市" gives "0101", and a
  // leading space leaves no code and just the operator. Other cells keep the whole value, spaces
  // included, and a value already in quotes is not quoted again.
  struct Case {
    std::string op, value;
    bool codeCell;
    std::string text;
  } cases[] = {
      {"<>", "0101 北京市", true, "<>\"0101\""},
      {"=", "0101", true, "=\"0101\""},
      {">=", "\"已加引号\"", false, ">=\"已加引号\""},
      {"=", "甲 乙", false, "=\"甲 乙\""},
      {"<", "", false, "<"},
      {"=", " 名称", true, "="},
  };
  for (const Case &c : cases)
    EXPECT_EQ(calc::BuildCodeCellComparison(c.op, c.value, c.codeCell), c.text) << c.value;

  struct Fit {
    char wanted, compiled;
    bool fits;
  } fits[] = {{'N', 'I', true}, {'N', 'L', false}, {'*', 'L', true},
              {'I', 'N', true}, {'C', 'C', true},  {'D', 'C', false}};
  for (const Fit &f : fits)
    EXPECT_EQ(calc::FormulaTypeFits(f.wanted, f.compiled), f.fits) << f.wanted << f.compiled;
}

TEST(FormulaWindowsModel, OpenFormulaWindowBlocksTaskChangesAndSeesReplacements) {
  EXPECT_FALSE(calc::TaskChangeBlocked());
  {
    calc::TFormulaWindowScope outer;
    {
      calc::TFormulaWindowScope inner;
      EXPECT_TRUE(calc::TaskChangeBlocked());
      // Both open scopes began before this step, so each must report the change.
      calc::AdvanceTaskGeneration();
      EXPECT_TRUE(calc::TaskChangedSince(inner));
    }
    // Closing the inner window must not lift the block while the outer one is open.
    EXPECT_TRUE(calc::TaskChangeBlocked());
    EXPECT_TRUE(calc::TaskChangedSince(outer));
    // A scope compares against the generation current when it opened, so one opened after the step
    // sees no change.
    calc::TFormulaWindowScope later;
    EXPECT_FALSE(calc::TaskChangedSince(later));
  }
  EXPECT_FALSE(calc::TaskChangeBlocked());
}

class FormulaWindowsModelTest : public calctest::CalcTaskFixture {};

TEST_F(FormulaWindowsModelTest, EvaluateShowsValuesOfTheCurrentRecord) {
  Cell("LRB", "A2").SetValue("2.5");
  struct Case {
    std::string text, value;
  } cases[] = {
      {" A2*2 ", "5"},           {"1/3", "0.33333"},           {"A2>1", "T"}, {"A2>9", "F"},
      {"LEFT(\"xyz\",2)", "xy"}, {"#2024-03-05#", "20240305"}, {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(calc::EvaluateFormulaText(*calc, Report("LRB"), c.text), c.value) << c.text;
  // Empty text gives an empty value without any message, unlike the broken formula below.
  EXPECT_TRUE(sink.Messages.empty());
  EXPECT_EQ(calc::EvaluateFormulaText(*calc, Report("LRB"), "A2+"), "");
  EXPECT_FALSE(sink.Messages.empty()); // the compiler told why

  // A balancing task shows the adjusted values.
  Cell("LRB", "A2").EditExtras().AdjustValue = "3";
  // The cell's own value is still 2.5, so "3" can come only from the adjusted value.
  task->Context().BalanceState = 1;
  EXPECT_EQ(calc::EvaluateFormulaText(*calc, Report("LRB"), "A2"), "3");
  EXPECT_FALSE(task->Context().AdjustedValueView); // back as it was
}

TEST_F(FormulaWindowsModelTest, CodeCellDialogOnlyForCharacterCellsWithCodesOrItems) {
  taskmodel::TDataCell &text = Cell("MXB", "A2");
  // One choice is reused for all calls, so the last check also proves that the items 甲 and 乙 do
  // not linger in Values.
  calc::TCodeCellChoice choice;
  EXPECT_FALSE(calc::CodeCellChoiceFor(*task, Report("MXB"), "A2", choice)); // no codes, no items
  EXPECT_FALSE(calc::CodeCellChoiceFor(*task, Report("MXB"), "B2", choice)); // numeric
  EXPECT_FALSE(calc::CodeCellChoiceFor(*task, Report("MXB"), "A1", choice)); // label
  EXPECT_FALSE(calc::CodeCellChoiceFor(*task, Report("MXB"), "Z9", choice)); // no cell

  text.EnumInput = true;
  text.EditExtras().Enums.Add("甲");
  text.EditExtras().Enums.Add("乙");
  ASSERT_TRUE(calc::CodeCellChoiceFor(*task, Report("MXB"), "A2", choice));
  EXPECT_FALSE(choice.CodeCell);
  EXPECT_EQ(choice.Values, (std::vector<std::string>{"甲", "乙"}));
  EXPECT_NE(choice.Caption.find("MXB->A2"), std::string::npos) << choice.Caption;

  // With the item list switched off, the code binding alone has to open the dialog.
  text.EnumInput = false;
  text.CodeBound = true;
  text.CodeName = "NOGROUP"; // a missing group gives an empty list
  ASSERT_TRUE(calc::CodeCellChoiceFor(*task, Report("MXB"), "A2", choice));
  EXPECT_TRUE(choice.CodeCell);
  EXPECT_TRUE(choice.Values.empty());
}

} // namespace
