// The float definition's display words, its two basis forms by unit code,
// and the area conditions and floating rows a definition gives the sheet.
#include "designer/surface/float_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {
namespace {

// Checks the translation between stored expressions and the words shown for them. Function names
// are matched without regard to case, and an expression without a word of its own is shown
// unchanged.
TEST(FloatSettings, WordsAndBasisForms) {
  EXPECT_EQ(FloatDisplayWord("userid()"), "单位代码");
  EXPECT_EQ(FloatDisplayWord("NAME()"), "单位名称");
  EXPECT_EQ(FloatDisplayWord("L_ID(0)"), "上级代码");
  EXPECT_EQ(FloatDisplayWord("left(id(),4)"), "left(id(),4)");
  EXPECT_EQ(FloatStoredExpression("单位代码"), "USERID()");
  // The way back is not an exact inverse: NAME() is shown as 单位名称, but that word is stored as
  // USERNAME().
  EXPECT_EQ(FloatStoredExpression("单位名称"), "USERNAME()");
  EXPECT_EQ(FloatStoredExpression("HY"), "HY");

  // By code means a basis in one of two forms. LEFT(ID(),n) counts here in capitals and not in
  // lower case, whereas LEFTID(n) is taken in either case and with blanks around the number.
  // Without a number the length is 6.
  struct Case {
    const char *basis;
    bool byCode;
    int length;
  } cases[] = {{"LEFT(ID(),4)", true, 4}, {"LEFTID(3)", true, 3},     {"leftid( 2 )", true, 2},
               {"LEFTID()", true, 6},     {"left(id(),4)", false, 0}, {"USERID()", false, 0}};
  for (const Case &c : cases) {
    int length = 0;
    EXPECT_EQ(FloatCodeLength(c.basis, length), c.byCode) << c.basis;
    // For other expressions no length is promised, so none is checked.
    if (c.byCode) {
      EXPECT_EQ(length, c.length) << c.basis;
    }
  }
}

TEST(FloatSettings, DefinitionsWrittenAndReadBack) {
  // Without a definition the settings are the defaults: unit code as basis, unit name as display.
  TFloatSettings fresh = ReadFloatSettings(nullptr);
  EXPECT_FALSE(fresh.ByUnitCode);
  EXPECT_EQ(fresh.Basis, "单位代码");
  EXPECT_EQ(fresh.Display, "单位名称");
  auto zb = MakeFloatZb(fresh);
  // When not all subordinates are asked for, the definition is of the derived type, which also
  // carries an expression for the parent node.
  auto *node = dynamic_cast<taskmodel::TSubNodeFloatZb *>(zb.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Basis.zzexp, "USERID()");
  EXPECT_EQ(node->Display.zzexp, "USERNAME()");
  EXPECT_EQ(node->ParentNode.zzexp, "L_ID(1)");
  // Sorting is off in the defaults, which is stored as key -1.
  EXPECT_EQ(node->SortKey, -1);

  TFloatSettings byCode;
  byCode.ByUnitCode = true;
  byCode.CodeLength = 4;
  byCode.AllSubordinates = true;
  byCode.Sort = true;
  byCode.SortKey = 3;
  byCode.Descending = true;
  // With all subordinates the plain kind is made. A basis by unit code is written in the capital
  // LEFT form, the one that is recognized when read back, and the display expression is left
  // empty.
  zb = MakeFloatZb(byCode);
  EXPECT_EQ(zb->Kind, taskmodel::lkFloatZb);
  EXPECT_EQ(zb->Basis.zzexp, "LEFT(ID(),4)");
  EXPECT_EQ(zb->Display.zzexp, "");
  const TFloatSettings back = ReadFloatSettings(zb.get());
  EXPECT_TRUE(back.ByUnitCode); // the dialog's own form comes back by code
  EXPECT_EQ(back.CodeLength, 4);
  EXPECT_TRUE(back.AllSubordinates);
  EXPECT_EQ(back.SortKey, 3);
  EXPECT_TRUE(back.Descending);
}

TEST(FloatSettings, AreaConditionsAreCompleted) {
  struct Case {
    const char *condition, *basis, *after;
  } cases[] = {
      {"", "userid()", IdConditionText},
      {"X>1", " ID() ", IdConditionText},
      {"", "HY", "HY=Sval()"},
      {"", "LEFT(ID(),4)", "Left(id(),4)=Sval()"},
      {"X>1", "LEFTID(4)", "Left(id(),4)=Sval()"},
      {"X>1", "HY", "X>1"},
  };
  // A unit code basis replaces whatever condition is there, even X>1, with blanks and case
  // ignored. A code prefix does the same, LEFTID(4) and LEFT(ID(),4) both ending as the
  // Left(id(),4) condition. Another basis such as HY only fills an empty condition and leaves X>1
  // alone.
  for (const Case &c : cases)
    EXPECT_EQ(CompleteFloatCondition(c.condition, c.basis), c.after) << c.basis;
}

// A 5 x 5 floating sheet whose area B2:D3 runs its conditions along the
// rows.
class FloatSheet : public ::testing::Test {
protected:
  void SetUp() override {
    model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      boxes.push_back(text);
    };
    model::SetShellSeams(seams);
    auto made = task.NewSheet("F1", model::skFloatStat, 5, 5);
    // Kept as a plain pointer because the task takes over ownership in the next step; it stays
    // valid as long as the task holds the sheet.
    sheet = made.get();
    task.AddSheet(std::move(made));
    taskmodel::TReport &report = sheet->Report();
    report.AnalyseObj = std::make_unique<taskmodel::TFloatFormatCal>(&report, nullptr);
    auto area = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
    // The order is left, top, right, bottom, so columns come first here, while the grid is
    // addressed by row and then column.
    area->FxqRect = {2, 2, 4, 3};
    area->RowisCondition = true;
    // One condition per row of the area: the first belongs to row 2, the second to row 3.
    area->CalcConditions.Add("");
    area->CalcConditions.Add("X>1");
    report.AnalysisAreas.push_back(std::move(area));
  }
  void TearDown() override { model::SetShellSeams({}); }
  // Puts a definition straight into the cell without asking CanPlaceFloatingCell, so a test can
  // set up any state. The cell must be a data cell.
  void Float(int row, int col, const char *basis) {
    auto zb = std::make_unique<taskmodel::TFloatZb>();
    zb->Basis.zzexp = basis;
    sheet->Grid().Cell(row, col)->Data().Def()->LinkedObject = std::move(zb);
  }

  model::TRpProject task;
  model::TRPForm *sheet = nullptr;
  std::vector<std::string> boxes;
};

TEST_F(FloatSheet, FloatingCellsArePlacedOncePerRowBesideTheArea) {
  struct Case {
    int row, col;
    const char *refusal;
  } cases[] = {
      {2, 1, ""},
      {3, 2, FloatInsideAreaText},
      {1, 1, "该行没有可浮动的分析项!"},
  };
  for (const Case &c : cases) {
    boxes.clear();
    // An empty refusal stands for a permitted place. A1 is refused since the area does not reach
    // row 1, B3 since it is part of the area.
    EXPECT_EQ(CanPlaceFloatingCell(*sheet, c.row, c.col, true), *c.refusal == 0) << c.row;
    EXPECT_EQ(boxes.empty() ? "" : boxes.front(), c.refusal) << c.row;
  }
  // E2 is to the right of the area in row 2, so A2, accepted above, must now be refused: one
  // floating cell per row, on whichever side.
  Float(2, 5, "HY");
  boxes.clear();
  // The last argument decides whether the reason is shown; the answer itself is the same with and
  // without it.
  EXPECT_FALSE(CanPlaceFloatingCell(*sheet, 2, 1, false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(CanPlaceFloatingCell(*sheet, 2, 1, true));
  EXPECT_EQ(boxes.at(0), "该行已存在浮动表元E2!");
}

TEST_F(FloatSheet, AnAcceptedDefinitionJoinsTheRowsAndCompletesTheCondition) {
  Float(2, 1, "HY");
  Float(3, 1, "LEFT(ID(),4)");
  ApplyFloatDefinition(*sheet, 2, 1);
  ApplyFloatDefinition(*sheet, 3, 1);
  // Applied twice on purpose: row 3 must still be listed once in FloatRowCols.
  ApplyFloatDefinition(*sheet, 3, 1);
  const auto &area = *sheet->Report().AnalysisAreas.front();
  // Row 2 had an empty condition, which is filled in. Row 3 had X>1, which gives way because its
  // basis is a code prefix.
  EXPECT_EQ(area.CalcConditions[0], "HY=Sval()");
  EXPECT_EQ(area.CalcConditions[1], "Left(id(),4)=Sval()");
  const auto &floating = dynamic_cast<taskmodel::TFloatFormatCal &>(*sheet->Report().AnalyseObj);
  EXPECT_EQ(floating.FloatRowCols, (std::vector<std::int32_t>{2, 3}));
  const auto entries = FloatSortEntries(sheet->Report());
  // One entry per column of the area, B to D, each with its caption and column number; the last is
  // column 4.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "第B列");
  EXPECT_EQ(entries[2].second, 4);
}

} // namespace
} // namespace designer::surface
