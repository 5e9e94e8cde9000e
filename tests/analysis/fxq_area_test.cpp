// Analysis areas as data: macros, indicator references, cell addressing
// and the stored text.
#include "analysis/areas/fxq_area.h"

#include <gtest/gtest.h>

#include "analysis/filters/filter_option.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/text/key_value_text.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace {

using taskmodel::TFXQMacros;

TEST(AreaMacros, ExpandNestedMacrosAndRefuseOnlyRealCycles) {
  // References match without regard to case, so $b finds B, and each expansion is wrapped in
  // brackets to keep its precedence: $A becomes ($b*2), then ((x+1)*2). Only a name after $ is a
  // reference, so the bare A1 inside MAX(A1), or in A1's own text, stays as it is and makes no
  // cycle.
  const TFXQMacros macros = {{"A", "$b*2", ""},
                             {"B", "x+1", ""},
                             {"X", "$B*MAX(A1)", ""},
                             {"A1", "A1+$B", "self-named cell"}};
  struct Case {
    const char *text;
    const char *expanded;
  };
  const Case cases[] = {
      {"$A", "((x+1)*2)"},
      // A macro without references expands to its upper-case form.
      {"$a+$B", "((x+1)*2)+(X+1)"},
      {"$X", "((x+1)*MAX(A1))"},
      {"no macro", "no macro"},
      {"$UNKNOWN+1", "$UNKNOWN+1"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(analysis::ExpandMacros(c.text, &macros), c.expanded) << c.text;
  // Without a macro list the text comes back unchanged.
  EXPECT_EQ(analysis::ExpandMacros("$A", nullptr), "$A");

  // P leads to Q and Q back to P. The message names the macro where the cycle was met and quotes
  // its text unexpanded.
  const TFXQMacros cycle = {{"P", "$Q+1", ""}, {"Q", "$P*2", ""}};
  try {
    analysis::ExpandMacros("$P", &cycle);
    FAIL() << "a cycle must be refused";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string("宏P") + analysis::MacroCycleText + "$Q+1");
  }
  // A cycle among macros the text does not use is refused too.
  TFXQMacros unused = cycle;
  unused.push_back({"R", "7", ""});
  EXPECT_THROW(analysis::ExpandMacros("$R", &unused), rtl::Exception);

  // Reading appends to the list in stored order, so index 3 is still A1, with its note.
  TFXQMacros read;
  taskmodel::AppendMacrosFromText(taskmodel::MacrosText(macros), read);
  ASSERT_EQ(read.size(), macros.size());
  EXPECT_EQ(read[3].exp, "A1+$B");
  EXPECT_EQ(read[3].note, "self-named cell");
}

TEST(AreaFormulas, PercentFormsAndIndicatorReferences) {
  struct Split {
    const char *text;
    bool ok;
    const char *numerator;
    const char *denominator;
  };
  // The split falls on the slash outside brackets and quotes: the one in (C/D) and the one in
  // "x/y" are passed over. A closing * 100 is optional and dropped, and blanks around both parts
  // are trimmed.
  const Split splits[] = {
      {"FIX->B2 / FIX->B3", true, "FIX->B2", "FIX->B3"},
      {"(A+B)/(C/D) * 100", true, "(A+B)", "(C/D)"},
      {"IF(A>\"x/y\",1,2)/B", true, "IF(A>\"x/y\",1,2)", "B"},
      {"A+B", false, "", ""},
  };
  for (const Split &s : splits) {
    std::string n, d;
    EXPECT_EQ(analysis::SplitPercentExpression(s.text, n, d), s.ok) << s.text;
    if (s.ok) {
      EXPECT_EQ(n, s.numerator) << s.text;
      EXPECT_EQ(d, s.denominator) << s.text;
    }
  }

  sheettest::SheetFakeTask task;
  taskmodel::TReport report(&task);
  taskmodel::TFXQ area(&report, nullptr);
  // Ten indicators make a two-digit reference possible: $z10 must not be read as $z1 followed by
  // 0. The blank third one is replaced by nothing, without brackets, and $z11 lies past the end
  // and stays as written.
  for (int i = 1; i <= 10; ++i)
    area.AddIndicator(i == 3 ? " " : "C" + std::to_string(i), taskmodel::cmSum);
  EXPECT_EQ(analysis::SubstituteIndicatorRefs(area, "$z1+$Z2"), "(C1)+(C2)");
  EXPECT_EQ(analysis::SubstituteIndicatorRefs(area, "$z10*2"), "(C10)*2");
  EXPECT_EQ(analysis::SubstituteIndicatorRefs(area, "$z3+1"), "+1");
  EXPECT_EQ(analysis::SubstituteIndicatorRefs(area, "$z11+$y"), "$z11+$y");
}

TEST(AreaCells, AddressingFollowsTheAreaOrientation) {
  sheettest::SheetFakeTask task;
  taskmodel::TReport report(&task);
  report.SetGridSize(6, 6);
  taskmodel::TFXQ area(&report, nullptr);
  area.FxqRect = {2, 3, 4, 4}; // columns B..D, rows 3..4
  area.CalcConditions.Add("");
  area.CalcConditions.Add("UL->B3>0");
  area.AddIndicator("FIX->B2", taskmodel::cmSum);
  area.AddIndicator("FIX->B3", taskmodel::cmRankAsc);

  // The arguments are indicator, then condition, both from 0, and CellAt also counts from 0. With
  // conditions in rows, (1, 1) is column C, row 4. The rectangle has a column D, but there is no
  // third indicator to fill it.
  EXPECT_EQ(analysis::AreaCellAt(report, area, 1, 1), report.CellAt(3, 2));
  EXPECT_EQ(analysis::AreaCellAt(report, area, 2, 0), nullptr);
  EXPECT_EQ(analysis::AreaCellAt(report, area, 0, 2), nullptr);
  // The line is counted from 0 on the sheet: 3 is row 4, the second condition row, and 4 is
  // already below the area. Once conditions run across, 2 means column C.
  EXPECT_EQ(analysis::ConditionIndexOf(area, 3), 1);
  EXPECT_EQ(analysis::ConditionIndexOf(area, 4), -1);
  area.RowisCondition = false;
  EXPECT_EQ(analysis::AreaCellAt(report, area, 1, 0), report.CellAt(3, 1));
  EXPECT_EQ(analysis::ConditionIndexOf(area, 2), 1);

  area.RowisCondition = true;
  auto numeric = [&](int row, int col) {
    taskmodel::TDataCell *data = report.CellAt(row, col)->MainCell()->DataCell();
    data->DataType = taskmodel::dtNumeric;
    return data;
  };
  // Indicator 0 under condition 0 is B3, and its neighbour C3 belongs to the rank. The formula is
  // set only after the plain cell has been found, so that it alone turns the result to null.
  taskmodel::TDataCell *target = numeric(2, 1);
  EXPECT_EQ(analysis::ComputedCellAt(report, area, 0, 0), target);
  numeric(2, 2);
  EXPECT_EQ(analysis::ComputedCellAt(report, area, 1, 0), nullptr) << "ranks are not computed";
  target->FormulaZz = "B1";
  EXPECT_EQ(analysis::ComputedCellAt(report, area, 0, 0), nullptr) << "own formula";
  report.CellAt(3, 1)->MainCell()->SetLabelText("x");
  EXPECT_EQ(analysis::ComputedCellAt(report, area, 0, 1), nullptr) << "label";
}

TEST(AreaText, ReadsBackAndMissingBooleansReadFalse) {
  // The factory is shared by the whole process and supplies the option object the casts below rely
  // on, so the test clears it at the end.
  taskmodel::RegisterAnalysisFilterFactory([](taskmodel::TanalyseObj &object) {
    return std::make_unique<analysis::TFilterOption>(&object);
  });
  sheettest::SheetFakeTask task;
  taskmodel::TReport report(&task);
  taskmodel::TFXQ area(&report, nullptr);
  area.FxqRect = {2, 3, 4, 5};
  area.RowisCondition = false;
  area.CalcConditions.Add("UL->B3>0");
  // An empty condition in the middle must keep its place, or the third would move to index 1.
  area.CalcConditions.Add("");
  area.CalcConditions.Add("UL->B2=\"a;b\"");
  area.AddIndicator("FIX->B2/FIX->B3", taskmodel::cmPercent).ZbCondition = "FIX->B3<>0";
  area.AddIndicator("FIX->B2", taskmodel::cmMax);
  area.exprpf = "FIX";
  area.DeaultOption = false;
  dynamic_cast<analysis::TFilterOption *>(area.FilterOption())->BBhRange = analysis::brSelected;

  taskmodel::TFXQ copy(&report, nullptr);
  taskmodel::LoadAreaText(copy, taskmodel::AreaText(area));
  EXPECT_EQ(taskmodel::AreaText(copy), taskmodel::AreaText(area));
  EXPECT_EQ(copy.CalcConditions.Count(), 3);
  EXPECT_EQ(copy.CalcConditions[2], "UL->B2=\"a;b\"");
  ASSERT_EQ(copy.Zbs.size(), 2u);
  EXPECT_EQ(copy.Zbs[0]->ZbCondition, "FIX->B3<>0");
  EXPECT_EQ(copy.Zbs[1]->CalcMethod, taskmodel::cmMax);
  EXPECT_EQ(dynamic_cast<analysis::TFilterOption *>(copy.FilterOption())->BBhRange,
            analysis::brSelected);

  taskmodel::TFXQ fresh(&report, nullptr);
  EXPECT_TRUE(fresh.RowisCondition);
  EXPECT_TRUE(fresh.DeaultOption);
  // The text holds no boolean keys, so loading overwrites the true values a new area starts with.
  taskmodel::LoadAreaText(fresh, "Zblistcnt=0");
  EXPECT_FALSE(fresh.RowisCondition);
  EXPECT_FALSE(fresh.DeaultOption);
  // A damaged count reads only the indicators the text holds, wherever
  // they stand.
  std::string text = taskmodel::AreaText(area);
  taskmodel::SetKeyInt(text, "Zblistcnt", 2000000000);
  taskmodel::LoadAreaText(fresh, text);
  ASSERT_EQ(fresh.Zbs.size(), 2u);
  EXPECT_EQ(fresh.Zbs[1]->zbname, "FIX->B2");
  taskmodel::RegisterAnalysisFilterFactory(nullptr);
}

} // namespace
