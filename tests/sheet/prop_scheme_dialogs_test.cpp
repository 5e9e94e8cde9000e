/*
 * Checks how a report's cell colours and border lines are chosen, first in the rule classes
 * without a window and then through the real dialogs. The dialog tests queue handlers before the
 * call that opens a dialog, and the handlers run in the order the dialogs appear, so a nested
 * colour dialog is answered by the handler queued after its parent's. The results are then applied
 * to a report, saved and read back, which shows that they reach the file and not just memory. The
 * handlers cast to the expected dialog type without a check, so their order must match the order
 * in which the code opens dialogs.
 */
#include "sheet/properties/prop_scheme_dialogs.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "tests/sheet/prop_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/report_blocks.h"
#include "tests/support/scripted_dialogs.h"

namespace sheet {
namespace {

using taskmodel::TLineRecord;
using testsupport::TScriptedDialogs;

using SchemeTask = proptest::PropTask;

// The cast is unchecked, so this may be queued only where a QColorDialog is the next dialog to
// open. The colour is set before accept because accepting ends the dialog with whatever is
// current.
void AnswerColor(QDialog &dialog, QColor color) {
  static_cast<QColorDialog &>(dialog).setCurrentColor(color);
  dialog.accept();
}

// The data scheme decides words 1 to 5 and the fixed scheme word 9. Starting from 1 to 9 makes an
// untouched word recognisable: 6, 7 and 8 come through in each case, and 9 survives only when the
// fixed scheme is custom.
TEST(ColorSchemeRules, EachSchemeSetsItsColoursAndLeavesWordsSixToEight) {
  TColorPlan start;
  start.Colors = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  start.DataScheme = TColorSchemeRules::dsCustom;
  start.FixedScheme = TColorSchemeRules::fsCustom;
  struct Case {
    int data, fixed;
    std::array<std::int32_t, 9> colors;
  };
  const std::int32_t face = kButtonFaceColorWord, info = kInfoBackColorWord;
  const Case cases[] = {
      {0, 0, {0xFFFF00, 0xFFFF00, 0x99FF80, 0xFFFFFF, 0xE4FFBF, 6, 7, 8, face}},
      {1, 1, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 6, 7, 8, face}},
      {2, 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 6, 7, 8, info}},
      // Custom keeps the colours, the pair taken from its second word.
      {3, 3, {2, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    TColorSchemeRules rules;
    rules.Load(start);
    rules.ChooseDataScheme(c.data);
    rules.ChooseFixedScheme(c.fixed);
    // Store writes into a plan that already holds the starting values, so a word the rules skip
    // would show here as its old number.
    TColorPlan plan = start;
    rules.Store(plan);
    EXPECT_EQ(plan.Colors, c.colors);
    EXPECT_EQ(plan.DataScheme, c.data);
    EXPECT_EQ(plan.FixedScheme, c.fixed);
    EXPECT_EQ(rules.FormulaSampleIsTooltip(), c.data == 1);
  }

  // Samples take a chosen colour only in the custom schemes; an index no
  // list shows is written back as read.
  TColorPlan odd = start;
  // 7 lies past the four data schemes, 0 to 3, that the cases above choose. Load and Store must
  // carry it through unchanged so that opening and saving does not rewrite a setting that cannot
  // be shown.
  odd.DataScheme = 7;
  odd.FixedScheme = 0;
  TColorSchemeRules rules;
  rules.Load(odd);
  EXPECT_FALSE(rules.SetFixedColor(0x123456));
  rules.ChooseDataScheme(TColorSchemeRules::dsWhite);
  EXPECT_FALSE(rules.SetDataSample(1, 0x123456));
  TColorSchemeRules kept;
  kept.Load(odd);
  TColorPlan back = odd;
  kept.Store(back);
  EXPECT_EQ(back.DataScheme, 7);
  EXPECT_EQ(back.Colors[2], 3);
}

TEST(ColorSchemeDialog, CustomColoursAreStoredInTheReportFile) {
  SchemeTask t;
  TColorPlan plan = ColorPlanOf(t.Report());
  // Starting outside the custom scheme lets the first double-click prove that no colour dialog
  // opens. If one did, it would use up the handler meant for the later double-click.
  plan.DataScheme = TColorSchemeRules::dsBright;
  plan.FixedScheme = TColorSchemeRules::fs3D;
  const TColorPlan before = plan;
  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TFormColor &>(d);
        EXPECT_EQ(form.windowTitle(), gbk::ToQString("表元配色方案"));
        // A double-click outside the custom scheme asks nothing.
        QTest::mouseDClick(form.DataSampleWidget(2), Qt::LeftButton);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it by hand to make the form react.
        form.DataList()->setCurrentIndex(TColorSchemeRules::dsCustom);
        emit form.DataList()->activated(TColorSchemeRules::dsCustom);
        form.FixedList()->setCurrentIndex(TColorSchemeRules::fsYellow);
        emit form.FixedList()->activated(TColorSchemeRules::fsYellow);
        // With the custom scheme chosen, this opens the colour dialog inside the running handler,
        // and the second handler answers it. Sample 2 is stored in Colors[3], because the first
        // two colour words share one sample.
        QTest::mouseDClick(form.DataSampleWidget(2), Qt::LeftButton);
        EXPECT_TRUE(testsupport::SavePicture(form, "TFormColor"));
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
      })
      .Then([](QDialog &d) { AnswerColor(d, QColor(0x12, 0x34, 0x56)); });
  ASSERT_TRUE(ShowCellColors(plan));
  StoreColorPlan(t.Report(), plan);
  t.SaveAndReopen();
  const TColorPlan read = ColorPlanOf(t.Report());
  EXPECT_EQ(read.DataScheme, TColorSchemeRules::dsCustom);
  EXPECT_EQ(read.FixedScheme, TColorSchemeRules::fsYellow);
  // Red sits in the low byte: QColor(0x12, 0x34, 0x56) is stored as 0x563412, the reverse of the
  // usual RGB notation.
  EXPECT_EQ(read.Colors[3], 0x563412); // colour 4, the character cells
  EXPECT_EQ(read.Colors[0], 0xFFFF00);
  EXPECT_EQ(read.Colors[8], kInfoBackColorWord);
  EXPECT_FALSE(t.Report().LabelsButtonFace);

  // Cancel leaves the plan as it was, whatever was chosen.
  TColorPlan cancelled = before;
  TScriptedDialogs more;
  more.Then([](QDialog &d) {
    auto &form = static_cast<TFormColor &>(d);
    emit form.DataList()->activated(TColorSchemeRules::dsWhite);
    form.reject();
  });
  EXPECT_FALSE(ShowCellColors(cancelled));
  EXPECT_EQ(cancelled, before);
}

// A line record holds colour, width and pen. At width 1 a pen from the list gives its own index,
// while widths 2 and 3 give 6 and 7 whatever the pen, so {0, 2, 2} is still 6.
TEST(BorderStyles, StoredBordersReadBackAsTheirStyleIndex) {
  struct Case {
    TLineRecord line;
    int index;
  };
  const Case cases[] = {
      {{0, 1, 0}, 0},
      {{0, 1, 1}, 1},
      {{0, 1, 4}, 4},
      {{0, 0, 5}, 5},
      {{0, 2, 0}, 6},
      {{0, 3, 0}, 7},
      {{0, 2, 2}, 6},
      {{0, 1, kInsideFramePen}, 8},
      // Out of range pen styles draw no line rather than index past the list.
      {{0, 1, 12}, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(BorderStyleIndex(c.line), c.index);
  }
  // Every offered style reads back as itself.
  for (int i = 0; i < kOfferedBorderStyles; ++i) {
    // This round trip holds only while no two offered styles share a width and pen that map to the
    // same index, so a style added to the list must stay distinguishable.
    const TBorderStyle style = BorderStyleAt(i);
    EXPECT_EQ(BorderStyleIndex({0, style.Width, style.Pen}), i);
  }
}

TEST(BorderEditRules, PressesPickTheNearestOrOutsideSide) {
  TBorderDef def;
  taskmodel::TReport report(nullptr);
  report.SetGridSize(2, 2);
  def.Report = &report;
  TBorderEditRules rules;
  // The frame lies 20 pixels inside the 200 by 140 box. Inside it the nearest edge wins: (25, 70)
  // is 5 from the left and 50 from the top, so left. Outside, the horizontal position counts
  // first, which is why the corner press (5, 5) gives left and not top.
  rules.Load(def, 200, 140); // frame 20,20 .. 180,120
  EXPECT_EQ(rules.Selected(), taskmodel::bdLeft);
  struct Case {
    int x, y, side;
  };
  const Case cases[] = {
      {25, 70, taskmodel::bdLeft},
      {100, 24, taskmodel::bdTop},
      {170, 70, taskmodel::bdRight},
      {100, 115, taskmodel::bdBottom},
      {5, 5, taskmodel::bdLeft},
      {195, 5, taskmodel::bdRight},
      {100, 5, taskmodel::bdTop},
      {100, 135, taskmodel::bdBottom},
      // Ties go to the later side: left against top, right against bottom.
      {30, 30, taskmodel::bdTop},
      {170, 110, taskmodel::bdBottom},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(rules.SideAt(c.x, c.y), c.side);
  }
}

TEST(BorderEditor, OnlyChangedSidesComeBackAndReachTheReportFile) {
  SchemeTask t;
  taskmodel::TReport &report = t.Report();
  taskmodel::TMainCell &cell = *report.CellAt(1, 1)->MainCell(); // B2
  TBorderDef def = BorderDefOf(cell);
  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TSetBorderForm &>(d);
        EXPECT_EQ(form.windowTitle(), gbk::ToQString("编辑边框"));
        // The press lands just below the frame's bottom edge, so it selects the bottom side that
        // the style and colour chosen next apply to.
        QTest::mouseClick(form.DrawingBox(), Qt::LeftButton, {}, QPoint(100, 121));
        EXPECT_EQ(form.Rules().Selected(), taskmodel::bdBottom);
        form.StyleList()->setCurrentIndex(7);
        emit form.StyleList()->activated(7);
        QTest::mouseClick(form.ColorBox(), Qt::LeftButton);
        EXPECT_TRUE(testsupport::SavePicture(form, "TSetBorderForm"));
        // This form has no separate confirmation: closing it hands back the edits, and EditBorders
        // answers true because a side changed.
        form.reject();
      })
      .Then([](QDialog &d) { AnswerColor(d, QColor(255, 0, 0)); });
  ASSERT_TRUE(EditBorders(def));
  // The changed sides form a bit mask, with 8 for the bottom side and 1 for the left, so exactly
  // one side is marked here.
  EXPECT_EQ(BorderChangedSides(def), 8);
  EXPECT_EQ(def.Borders[taskmodel::bdBottom], (TLineRecord{0x0000FF, 3, 0}));
  taskmodel::ApplyCellBorders(cell, def.Borders, BorderChangedSides(def));
  t.SaveAndReopen();
  // CellAt takes a zero-based row and column, so (2, 1) is B3. A border between two cells is kept
  // as the top of the lower one, so B2's new bottom line is looked up there.
  const taskmodel::TMainCell &below = *t.Report().CellAt(2, 1)->MainCell();
  EXPECT_EQ(below.Borders[taskmodel::bdTop], (TLineRecord{0x0000FF, 3, 0}));

  // Closing without a change answers false and marks no side.
  TBorderDef unchanged = BorderDefOf(*t.Report().CellAt(1, 1)->MainCell());
  TScriptedDialogs none;
  none.Then([](QDialog &d) { d.reject(); });
  EXPECT_FALSE(EditBorders(unchanged));
  EXPECT_EQ(BorderChangedSides(unchanged), 0);
}

TEST(BorderEditor, ASideCoveredByAMergedNeighbourCannotBeEdited) {
  SchemeTask t;
  taskmodel::TReport &report = t.Report();
  testsupport::MergeBlock(report, 1, 1, 2, 1); // B2:B3
  // A3's right neighbour is covered by B2's block.
  TBorderDef def = BorderDefOf(*report.CellAt(2, 0)->MainCell());
  EXPECT_FALSE(BorderSideEditable(def, taskmodel::bdRight));
  EXPECT_TRUE(BorderSideEditable(def, taskmodel::bdBottom));
  // The merged block ends the grid on both far sides.
  TBorderDef last = BorderDefOf(*report.CellAt(1, 1)->MainCell());
  EXPECT_TRUE(BorderSideEditable(last, taskmodel::bdRight));
  EXPECT_TRUE(BorderSideEditable(last, taskmodel::bdBottom));

  TBorderEditRules rules;
  rules.Load(def, 200, 140);
  // (175, 70) is 5 pixels from the right edge and would pick that side. The press is refused
  // because the side cannot be edited, and the selection stays on the left.
  EXPECT_FALSE(rules.Press(175, 70));
  EXPECT_EQ(rules.Selected(), taskmodel::bdLeft);
  rules.ChooseStyle(6);
  // A recognisable line on the locked side lets the last check show that the edit did not
  // overwrite it.
  def.Borders[taskmodel::bdRight] = {0x00FF00, 1, 0};
  // Loading again starts over from def with the left side selected, so the style chosen next
  // changes only that side and the mask comes out as 1.
  rules.Load(def, 200, 140);
  rules.ChooseStyle(6);
  TBorderDef back = def;
  EXPECT_TRUE(rules.Close(back));
  EXPECT_EQ(BorderChangedSides(back), 1);
  EXPECT_EQ(back.Borders[taskmodel::bdRight], def.Borders[taskmodel::bdRight]);
}

} // namespace
} // namespace sheet
