/*
 * Drives the copy, cut and paste commands by name through a real main frame and reads the results
 * from the cells, the exchange buffer, the clipboard and the undo count. A test opens a task,
 * marks a cell as current and runs a command, which works on that cell of the current sheet. The
 * buffer, its copy mask and the undo list are shared by the whole process, so the fixture resets
 * them around each test. Dialogs are answered by handlers queued before the command that opens
 * them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

#include "calc/compiler/formula_rewrite.h"
#include "designer/common/command_line.h"
#include "designer/editor/copy_template_form.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/copy_paste_commands.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/exchange_buffer.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

// Holds the frame and the two command sets installed on it. The task commands need the frame, and
// the copy commands need both, which fixes the order of building in SetUp and of release in
// TearDown.
class CopyPasteCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    // Set before the frame is built, so that its settings come from the test's own folder and not
    // from the user's.
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    // Another test in the same program may have left a caller or the pick mode here; the frame has
    // to start without them.
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    copies = InstallCopyPasteCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    // Cleared last, so that the exact undo counts in the tests start from zero.
    taskmodel::GetUndoFactory().Clear();
  }
  void TearDown() override {
    surface::ExchangeBuffer().Clear();
    // The mask is put back explicitly: the dialog test leaves a different one behind, and later
    // pastes would follow it.
    surface::ExchangeBuffer().CopyMask = surface::DefaultCopyMask;
    // Released in the reverse order of SetUp, since each object was given references to the ones
    // below it.
    copies.reset();
    commands.reset();
    form.reset();
    taskmodel::GetUndoFactory().Clear();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  // A task whose sheet B1 shows 甲, 乙 and 丙 down its first column.
  editor::TRPForm &OpenSheet() {
    samples::builder::BuiltTask task;
    task.name = "COPIES";
    task.caption = "复制粘贴";
    // Both sheets get the same rows, so XXB can serve as the source of a copy and B1 as its
    // target.
    for (const char *name : {"XXB", "B1"}) {
      samples::builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.rows = {{"甲"}, {"乙"}, {"丙"}};
      task.reports.push_back(report);
    }
    // The builder returns a native path, while the folder to open is passed in the program's own
    // path form with a closing backslash.
    const std::string folder =
        fs::FromNative(samples::builder::BuildTask(dir.path(), task).string()) + "\\";
    EXPECT_TRUE(commands->OpenTaskFolder(folder));
    TChildForm &window = *commands->Window();
    // B1 is chosen by its code, so the tests don't depend on which sheet is current after opening.
    for (editor::TRPForm *sheet : window.SheetWindows())
      if (sheet->SheetCode() == "B1")
        window.SetCurrentSheet(sheet);
    return *window.CurrentSheetWindow();
  }
  // The main cell holding the text, marked current.
  static model::TRPCell *MarkCell(editor::TRPForm &sheet, const std::string &text) {
    // Searches row by row and looks at main cells only, so a merged block is met once. If no cell
    // holds the text, the test is marked failed and null is returned.
    model::TRPdatagrid &grid = sheet.Sheet().Grid();
    for (int r = 1; r <= grid.Rows(); ++r)
      for (int c = 1; c <= grid.Cols(); ++c)
        if (grid.IsMainCell(r, c) && grid.Cell(r, c)->Text() == text) {
          // The old mark must go before SetCurrent, because CurRow and CurCol name the new cell
          // afterwards. It is cleared on the main cell, as the current position may lie inside a
          // merged block.
          grid.Cell(grid.CurRow(), grid.CurCol())->MainCell()->Focused = 0;
          grid.SetCurrent(r, c);
          grid.Cell(r, c)->Focused = 1;
          return grid.Cell(r, c);
        }
    ADD_FAILURE() << text;
    return nullptr;
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TCopyPasteCommands> copies;
};

TEST_F(CopyPasteCommandsTest, CopyTemplateDialogSetsTheMask) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &set = dynamic_cast<editor::TSetCopyForm &>(dialog);
    EXPECT_EQ(set.All->checkState(), Qt::Checked);
    set.Boxes[4]->click(); // "复制报表结构" off: paste by structure
    EXPECT_EQ(set.All->checkState(), Qt::PartiallyChecked);
    // Boxes 1 to 3 stay on. The mask expected below keeps data, layout and text, and gains
    // cmByStructure because box 4 is off.
    set.Boxes[0]->click();
    EXPECT_TRUE(testsupport::SavePicture(set, "TSetCopyForm"));
    set.accept();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &set = dynamic_cast<editor::TSetCopyForm &>(dialog);
    set.All->click(); // greyed to checked: all five
    EXPECT_EQ(set.Mask(), surface::DefaultCopyMask);
    set.reject(); // Cancel keeps what was set
  });
  form->RunCommand("PasteMode");
  EXPECT_EQ(surface::ExchangeBuffer().CopyMask,
            surface::cmData | surface::cmLayout | surface::cmText | surface::cmByStructure);
  // Opens the second dialog, where all boxes are turned on and then Cancel is pressed. The mask
  // must still be the one accepted before.
  form->RunCommand("PasteMode");
  EXPECT_EQ(surface::ExchangeBuffer().CopyMask,
            surface::cmData | surface::cmLayout | surface::cmText | surface::cmByStructure);
  EXPECT_EQ(gbk::FromQString(dialogs.captions.front()), "设置复制模板");
}

TEST_F(CopyPasteCommandsTest, CopyAndPasteThroughTheFrame) {
  editor::TRPForm &sheet = OpenSheet();
  // Puts something in the clipboard first, or the check that the copy emptied it would prove
  // nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("old text"));
  MarkCell(sheet, "甲");
  form->RunCommand("RPCopy");
  EXPECT_EQ(surface::ExchangeBuffer().ExchangeState, surface::xsCells);
  // The copy emptied the clipboard: the paste takes the buffer.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  model::TRPCell *target = MarkCell(sheet, "丙");
  form->RunCommand("RPPaste");
  EXPECT_EQ(target->Text(), "甲");
  EXPECT_TRUE(sheet.Surface().Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);

  // "粘贴文字" puts the clipboard's fields into fixed cells.
  QGuiApplication::clipboard()->setText(gbk::ToQString("\"戊\"\r\n己"));
  // The marked cell is where the fields start. The text has two lines: 戊, without its quotes, goes
  // into this cell and 己 into the one below, which held 甲 since the first paste.
  model::TRPCell *second = MarkCell(sheet, "乙");
  form->RunCommand("PastText");
  EXPECT_EQ(second->Text(), "戊");
  EXPECT_EQ(target->Text(), "己");
  // Two cells changed, but the command is one undo step, so the count goes from 1 to 2.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 2);

  // "剪切(&X)" holds the cell and clears it; the paste brings it back.
  MarkCell(sheet, "戊");
  form->RunCommand("RPCut");
  EXPECT_EQ(surface::ExchangeBuffer().ExchangeState, surface::xsCells);
  EXPECT_NE(second->Text(), "戊");
  MarkCell(sheet, "己");
  form->RunCommand("RPPaste");
  EXPECT_EQ(target->Text(), "戊");
  // The cut and the paste are one step each: 2 + 1 + 1 = 4.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 4);
}

// A formula copied from another sheet names the cells of the sheet it is
// pasted on: its tags are that sheet's, not the ones it was copied with.
TEST_F(CopyPasteCommandsTest, AFormulaPastedOnAnotherSheetIsTaggedByItsCells) {
  designer::formula::InstallFormulaService();
  editor::TRPForm &target = OpenSheet();
  TChildForm &window = *commands->Window();
  editor::TRPForm &source = *window.WindowOf(*window.Task().SheetByName("XXB"));
  // Marks a cell the way MarkCell does, but picks the first main cell that is not fixed, since a
  // data cell has no known text to search for.
  const auto firstDataCell = [](editor::TRPForm &sheet) -> model::TRPCell * {
    model::TRPdatagrid &grid = sheet.Sheet().Grid();
    for (int r = 1; r <= grid.Rows(); ++r)
      for (int c = 1; c <= grid.Cols(); ++c)
        if (grid.IsMainCell(r, c) && !grid.Cell(r, c)->IsFixed()) {
          grid.Cell(grid.CurRow(), grid.CurCol())->MainCell()->Focused = 0;
          grid.SetCurrent(r, c);
          grid.Cell(r, c)->Focused = 1;
          return grid.Cell(r, c);
        }
    return nullptr;
  };
  // Copy and paste act on the current sheet, so the source is made current before RPCopy and the
  // target before RPPaste.
  window.SetCurrentSheet(&source);
  model::TRPCell *copied = firstDataCell(source);
  ASSERT_TRUE(copied);
  // Tagged with an id no cell of the target has.
  copied->Data().SetFormula({std::string("B3") + calc::kCellIdTag + "999+1", ""});
  form->RunCommand("RPCopy");
  window.SetCurrentSheet(&target);
  model::TRPCell *pasted = firstDataCell(target);
  ASSERT_TRUE(pasted);
  form->RunCommand("RPPaste");
  const std::string formula = pasted->Data().Formula().zzexp;
  // The copied formula is B3, the tag, 999, then +1. Stripping takes out the tag with its number
  // and leaves B3+1, so the reference itself has not moved.
  EXPECT_EQ(calc::StripFormulaCellIds(formula), "B3+1");
  // The old id must be gone and a tag must still be there. Together the two checks tell a formula
  // tagged anew from one that was only stripped or pasted unchanged.
  EXPECT_EQ(formula.find("999"), std::string::npos) << formula;
  EXPECT_NE(formula.find(calc::kCellIdTag), std::string::npos) << "tagged by the target's B3";
}

} // namespace
} // namespace designer::shell
