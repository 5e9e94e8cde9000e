// The main window's sheet commands on the demo task, each run through its
// action: the clipboard under protection, clearing and undo, find and
// replace, emptying a sheet, the rows of a variable-length table.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gbk/qstring_codec.h"
#include "runtime/session/missing_parts.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/commands/sheet_commands.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/undo/undo_framework.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace runtime::testing {
namespace {

using SheetCommands = TCommandFixture;

std::string Clipboard() {
  return gbk::FromQString(QApplication::clipboard()->text());
}
void SetClipboard(const std::string &text) {
  QApplication::clipboard()->setText(gbk::ToQString(text));
}

TEST(SheetCommandText, ReplacesIgnoringCase) {
  EXPECT_EQ(ReplaceIgnoringCase("abcABCaBc", "abc", "x"), "xxx");
  EXPECT_EQ(ReplaceIgnoringCase("资产abc", "B", "流动"), "资产a流动c");
  EXPECT_EQ(ReplaceIgnoringCase("none", "zz", "x"), "none");
  EXPECT_EQ(ReplaceIgnoringCase("keep", "", "x"), "keep");
}

TEST_F(SheetCommands, ProtectionGuardsTheClipboardAndClearingUndoes) {
  Show("ZCFZB", "B2");
  const std::string value = Value("ZCFZB", "B2");
  ASSERT_FALSE(value.empty());
  taskmodel::GetUndoFactory().Clear();
  Act("aCopy").trigger();
  EXPECT_EQ(std::stod(Clipboard()), std::stod(value));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok)).Then(Press(QMessageBox::Ok)).Then(Press(QMessageBox::Ok));
  Act("aProtect").trigger();
  EXPECT_TRUE(Task().Options().InProtect);
  EXPECT_TRUE(Task().HeaderChanged);
  SetClipboard("kept");
  Act("aCut").trigger();
  EXPECT_EQ(Clipboard(), "kept");
  EXPECT_EQ(Value("ZCFZB", "B2"), value);
  Act("aProtect").trigger();
  EXPECT_FALSE(Task().Options().InProtect);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), ProtectOnText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), ProtectedEditText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), ProtectOffText);

  // Cut copies and clears; undo and redo walk the clearing.
  Act("aCut").trigger();
  EXPECT_EQ(std::stod(Clipboard()), std::stod(value));
  EXPECT_EQ(Value("ZCFZB", "B2"), "");
  EXPECT_TRUE(Act("undo").isEnabled());
  Act("undo").trigger();
  EXPECT_EQ(Value("ZCFZB", "B2"), value);
  EXPECT_TRUE(Act("Redo").isEnabled());
  Act("Redo").trigger();
  EXPECT_EQ(Value("ZCFZB", "B2"), "");

  SetClipboard("1234.5");
  Act("aPaste").trigger();
  EXPECT_EQ(std::stod(Value("ZCFZB", "B2")), 1234.5);
  Act("aClear").trigger();
  EXPECT_EQ(Value("ZCFZB", "B2"), "");
}

TEST_F(SheetCommands, FindsAndReplacesOnlyInEditableDataCells) {
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "A2");
  taskmodel::TReport &report = *sheet.Report;
  // A label matches by its text, from the first cell when none is given.
  taskmodel::TMainCell *label = FindReportCell(report, nullptr, "资产总计", true, false);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->IsLabel());
  EXPECT_EQ(FindReportCell(report, nullptr, "资产总计", true, true), nullptr);
  EXPECT_EQ(FindReportCell(report, label, "资产总计", true, false), nullptr);

  const std::string b2 = Value("ZCFZB", "B2");
  Act("aReplace").trigger();
  auto *find = form.findChild<TfmMyFindDialog *>();
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(testsupport::SavePicture(*find, "find_replace_dialog"));
  testsupport::TScriptedDialogs dialogs;
  // Nothing matches: no cell changes and the user is told.
  dialogs.Then(Press(QMessageBox::Ok));
  find->FindEdit->setText(QStringLiteral("987654321"));
  find->ReplaceEdit->setText(QStringLiteral("1"));
  find->ReplaceAllButton->click();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), NoMatchingCellText);
  EXPECT_EQ(Value("ZCFZB", "B2"), b2);

  // From a label the search moves on to the data cells and replaces every
  // occurrence there (computed cells are not edited).
  sheet.Model->SetCurrentCellByName("A2");
  find->FindEdit->setText(gbk::ToQString(b2));
  find->ReplaceEdit->setText(QStringLiteral("77"));
  find->ReplaceAllButton->click();
  EXPECT_EQ(std::stod(Value("ZCFZB", "B2")), 77);
  find->close();
}

TEST_F(SheetCommands, EmptyingAsksFirstAndRowsComeAndGo) {
  GoToFirm();
  Show("LRB", "B2");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::No)).Then(Press(QMessageBox::Yes));
  const std::string b2 = Value("LRB", "B2");
  Act("aEmpty").trigger();
  EXPECT_EQ(Value("LRB", "B2"), b2);
  Act("aEmpty").trigger();
  EXPECT_EQ(Value("LRB", "B2"), "");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), EmptySheetQuestion);

  sheet::model::TBookSheet &products = Show("CPMX");
  ASSERT_NE(CurrentGridPane(Book()), nullptr);
  sheet::model::TRpDBGrid &grid = CurrentGridPane(Book())->Grid();
  const int rows = grid.Dataview().Count();
  Act("aAddRow").trigger();
  grid.SetCellText(grid.CurrentRow(), 0, "新产品");
  grid.PostRow();
  EXPECT_EQ(grid.Dataview().Count(), rows + 1);
  // The current row goes after the grid's own question.
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aDeleteRow").isEnabled());
  dialogs.Then(Press(QMessageBox::Yes));
  Act("aDeleteRow").trigger();
  EXPECT_EQ(grid.Dataview().Count(), rows);
  // One selected row goes through the context menu's command without a
  // question.
  Act("aAddRow").trigger();
  grid.SetCellText(grid.CurrentRow(), 0, "新产品");
  grid.PostRow();
  ASSERT_TRUE(grid.SetRowSelected(grid.CurrentRow(), true));
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aDeleteSelectRow").isEnabled());
  Act("aDeleteSelectRow").trigger();
  EXPECT_EQ(grid.Dataview().Count(), rows);
  // The sheet can be hidden from the same menu.
  ASSERT_TRUE(Act("aHideSheet").isEnabled());
  Act("aHideSheet").trigger();
  EXPECT_FALSE(products.Report->IsVisible);
}

TEST_F(SheetCommands, FormulaToolsOpenAndTheMailSettingsWaitForTheExchange) {
  Show("ZCFZB", "B4");
  testsupport::TScriptedDialogs dialogs;
  std::vector<std::string> windows;
  auto close = [&windows](QDialog &dialog) {
    windows.push_back(dialog.objectName().toStdString());
    dialog.reject();
  };
  dialogs.Then(close).Then(close).Then(Press(QMessageBox::Ok));
  Act("aFormula").trigger();
  Act("aEvaluateFormula").trigger();
  Act("aTaskMailParam").trigger();
  EXPECT_EQ(windows.size(), 2u);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]),
            MissingPartText("当前任务e-mail参数", ExchangePart));
}

} // namespace
} // namespace runtime::testing
