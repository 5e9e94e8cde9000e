// What the clerk gets from the hooks the program fills in its own wiring,
// driven through the main window on the demo task: keys go to the focused
// widget and any dialog nobody expected fails the test.
#include <QApplication>
#include <QTest>

#include <algorithm>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "controls/header/row_col_header.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/runtime/commands/keyboard_fixture.h"

namespace runtime::testing {
namespace {

using ProgramHooks = TKeyboardFixture;

TEST_F(ProgramHooks, AFormulaCycleIsToldToTheClerkAndItsCellsStay) {
  GoToFirm();
  // B4 = B2+B3 in the demo; B2 = B4+1 closes a ring through B4.
  auto &report = dynamic_cast<calc::TCalcReport &>(*taskmodel::FileReportOf(Task(), "ZCFZB"));
  taskmodel::TDataCell &b2 = *report.DataCellByRef("B2");
  calc::TFormulaCompiler compiler(nullptr);
  // The cell takes the formula twice, as text and as what the compiler makes of that text for this
  // report.
  b2.FormulaZz = "B4+1";
  b2.FormulaHz = compiler.CompileFormulaText(&form.Session().Calc().Adapter(report), "", "B4+1");
  // B2 is appended at the very end of the order, so this makes sure that it lands behind a "||".
  ASSERT_NE(report.CalcOrder.find("||"), std::string::npos) << report.CalcOrder;
  report.CalcOrder += " B2";
  // This has to follow the changes to both the formula and the order, or the typing below would
  // not meet the ring.
  report.BuildEvaluationLists();
  Show("ZCFZB", "B3");
  // Read before the typing: had B4 been recomputed from B2+B3, the 7 would show in it.
  const std::string b4 = Value("ZCFZB", "B4");

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok));
  QTest::keyClicks(&FocusSheet(), "7");
  // Return goes to whatever holds the focus after the 7, which need not be the sheet.
  QTest::keyClick(&Focused(), Qt::Key_Return);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  const std::string told = gbk::FromQString(dialogs.texts[0]);
  EXPECT_NE(told.find(std::string("ZCFZB") + calc::FormulaCycleText), std::string::npos) << told;
  EXPECT_NE(told.find("B2"), std::string::npos) << told;
  EXPECT_EQ(Value("ZCFZB", "B3"), "7.00");
  EXPECT_EQ(Value("ZCFZB", "B4"), b4) << "nothing of the ring recomputes";
}

TEST_F(ProgramHooks, UndoingTaskPropertiesPutsTheWindowsCaptionBack) {
  const QString before = form.windowTitle();
  const std::string caption = Task().TaskCaption;
  taskmodel::BeginUndoOperation("任务属性");
  // Recorded before the caption changes, since undo returns to the state held here.
  taskmodel::RecordUndoState({nullptr, nullptr, &Task()});
  Task().TaskCaption = caption + "改";
  taskmodel::EndUndoOperation(true);
  form.UpdateCaption();
  // Without a visible change first, the last check would pass even if undo left the window alone.
  ASSERT_NE(form.windowTitle(), before);
  QTest::keyClick(&FocusSheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Task().TaskCaption, caption);
  // The test does not call UpdateCaption after the undo, so the title must have followed by
  // itself.
  EXPECT_EQ(form.windowTitle(), before);
}

TEST_F(ProgramHooks, TheRulersMarkTheColumnsAndRowsTheClerkSelects) {
  GoToFirm();
  Show("ZCFZB", "B2");
  sheet::TTaskBook &book = form.Session().Window();
  for (int step = 0; step < 2; ++step) {
    QTest::keyClick(step ? &Focused() : &FocusSheet(), Qt::Key_Down);
    const taskmodel::TCellRange range = taskmodel::FileReportOf(Task(), "ZCFZB")->Selection;
    EXPECT_EQ(book.RowRuler()->SelAnchor(), range.Row) << step;
    // A span of 0 counts as one row: row 3 ends at 3 with span 0 or 1, and at 4 with span 2.
    EXPECT_EQ(book.RowRuler()->SelCurrent(), range.Row + std::max(range.RowSpan, 1) - 1);
    EXPECT_EQ(book.ColumnRuler()->SelAnchor(), range.Col) << step;
    EXPECT_EQ(book.ColumnRuler()->SelCurrent(), range.Col + std::max(range.ColSpan, 1) - 1);
  }
}

} // namespace
} // namespace runtime::testing
