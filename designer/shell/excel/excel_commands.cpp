/*
 * Connects three frame commands and the new-task wizard to the code that turns worksheets into
 * sheets and sheets into a workbook. An import reads the whole workbook first, lets the clerk
 * choose in the form, and builds the sheets from the form's start callback, so the form is still
 * open while they are made. Both save commands gather a list of sheets and end in Save, which asks
 * for the path and writes under a wait window. TWaitWindow is the common stop switch: a false from
 * Step ends the loop or the writing. Failures are shown to the clerk and return 0 rather than
 * leaving as exceptions.
 */
#include "designer/shell/excel/excel_commands.h"

#include <QApplication>
#include <QProgressDialog>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/forms/new_task.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/excel/excel_reader_form.h"
#include "designer/shell/excel/sheet_from_workbook.h"
#include "designer/shell/excel/sheet_to_workbook.h"
#include "designer/shell/file_list_rules.h"
#include "designer/shell/main_form.h"
#include "designer/shell/open_dialog.h"
#include "designer/shell/sheet_workspace.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/workbook_reader.h"
#include "runtime/commands/small_commands.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell::excel {

namespace {

// One measure serves every call; it is built at the first use and lives until the program ends, so
// references to it stay valid.
const taskmodel::ITextMeasure &Measure() {
  static const sheet::model::TSheetTextMeasure measure;
  return measure;
}

// The wizard takes the worksheet from its first row and column, while the import command starts at
// the first used place.
std::unique_ptr<model::TRPForm> MakeWizardSheet(model::TRpProject &task, const std::string &code,
                                                const xls::TReadSheet &sheet) {
  return SheetFromWorksheet(&task, code, model::skBasic, sheet, &Measure());
}

// The bounds are counted from row and column 0 to match what SheetFromWorksheet builds: a LastRow
// of 9 means 10 rows, even if the upper ones are blank. An empty result means the worksheet fits.
std::string WizardFault(const xls::TReadSheet &sheet) {
  const xls::TSheetLayout &layout = sheet.Layout();
  return AreaFault(sheet, layout.LastRow + 1, layout.LastCol + 1);
}

} // namespace

// At least one step is kept because a QProgressDialog with the range 0 to 0 shows a busy bar
// without progress. Auto close and auto reset are off since the gauge may reach its maximum
// several times, once per saved page, and the window must stay up between them.
TWaitWindow::TWaitWindow(QWidget *parent, int steps)
    : dialog_(gbk::ToQString(ExcelWaitText), gbk::ToQString("取消"), 0, std::max(steps, 1),
              parent) {
  dialog_.setObjectName(QStringLiteral("TWaiteForm"));
  dialog_.setWindowTitle(gbk::ToQString(model::forms::ExcelWaitCaption));
  dialog_.setMinimumDuration(0);
  dialog_.setAutoClose(false);
  dialog_.setAutoReset(false);
  dialog_.setValue(0);
}

void TWaitWindow::Label(const std::string &text) {
  dialog_.setLabelText(gbk::ToQString(text));
}

void TWaitWindow::Range(int steps) {
  dialog_.setMaximum(std::max(steps, 1));
}

// The value is capped at the maximum in force, so Range has to be called before a larger value is
// given. Handling the events here is what lets a click on the cancel button be noticed during the
// work.
bool TWaitWindow::Step(int value) {
  dialog_.setValue(std::min(value, dialog_.maximum()));
  QApplication::processEvents();
  return !dialog_.wasCanceled();
}

std::string OpeningPageText(int page, int pages) {
  return "共" + std::to_string(pages) + "页，正在打开第" + std::to_string(page) + "页...";
}

std::string SavingPageText(int page, int pages) {
  return "共" + std::to_string(pages) + "页，正在保存第" + std::to_string(page) + "页...";
}

std::string SavedWorkbookQuestion(const std::string &path) {
  return "已经成功的导出 \"" + fs::ShownPath(path) + "\" .\r\n是否要立即查看？";
}

// The comparison ignores case but the clerk's spelling is kept: "a.xlsx" stays, "a.xls" becomes
// "a.xlsx", "a.XLS" becomes "a.XLSx" and "a.b" becomes "a.b.xlsx".
std::string WorkbookPathOf(const std::string &chosen) {
  const std::string upper = rtl::UpperCase(chosen);
  if (upper.ends_with(".XLSX"))
    return chosen;
  if (upper.ends_with(".XLS"))
    return chosen + "x";
  return chosen + ".xlsx";
}

// The handlers capture this object, so it must still exist whenever the frame runs one of the
// three commands.
TExcelCommands::TExcelCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("AReadExcel", [this] { ImportSheetsFromXls(); });
  frame_.InstallCommand("SaveAsASheet", [this] { SaveCurrentSheet(); });
  frame_.InstallCommand("SaveExcelAs", [this] { SaveTask(); });
  model::forms::SetWorksheetSheets({WizardFault, MakeWizardSheet});
}

// Puts an empty pair of functions back, which takes the worksheet filling away from the wizard.
TExcelCommands::~TExcelCommands() {
  model::forms::SetWorksheetSheets({});
}

int TExcelCommands::ImportSheetsFromXls() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return 0;
  model::TRpProject &task = window->Task();
  const std::string file = ShowOpenDialog(ftExcel);
  if (file.empty())
    return 0;
  if (!fs::FileExists(file)) {
    model::ShowErrorTopmost(ExcelFileMissingText);
    return 0;
  }
  xls::TReadBook book;
  try {
    book = xls::TReadBook::ReadWithLayout(file);
  } catch (const rtl::Exception &error) {
    model::ShowErrorTopmost(error.Message);
    return 0;
  }
  // Worksheets without content are not offered. The start callback tests for them again because it
  // walks the book by index, not this list.
  std::vector<std::string> names;
  for (int i = 0; i < book.SheetCount(); ++i)
    if (!book.Sheet(i).Layout().Empty())
      names.push_back(book.Sheet(i).Name());
  if (names.empty()) {
    model::ShowErrorTopmost(NoSheetToImportText);
    return 0;
  }
  const bool mayChange = task.CanChangeDbStructure(false);
  TfrmExcelReader form(names, mayChange, &frame_);
  int made = 0;
  // The callback uses the locals by reference, which holds because it runs while RunDialog below
  // keeps the form open. Stopping the wait window ends the loop, but sheets already added stay in
  // the task and are counted.
  form.OnStart = [&] {
    TWaitWindow wait(&form, book.SheetCount());
    for (int i = 0; i < book.SheetCount(); ++i) {
      const xls::TReadSheet &sheet = book.Sheet(i);
      wait.Label(OpeningPageText(i + 1, book.SheetCount()));
      if (!wait.Step(i))
        break;
      if (sheet.Layout().Empty() || !form.Accepts(sheet.Name()))
        continue;
      const int kind = mayChange ? form.KindOf(sheet.Name()) : model::skStandardStat;
      // The size is checked before any grid is allocated. For a variable-length table it covers
      // the header rows only, so a long list of data below does not make the worksheet too large.
      int rows = 0, cols = 0;
      ImportArea(sheet, kind, rows, cols);
      if (const std::string fault = AreaFault(sheet, rows, cols); !fault.empty()) {
        model::ShowErrorTopmost(fault);
        continue;
      }
      // The number is asked for in each turn, after the sheet before it has been added to the
      // task.
      const std::string code = "B" + std::to_string(task.NextSheetNumber());
      std::unique_ptr<model::TRPForm> sheetMade =
          ImportWorksheet(&task, code, kind, sheet, Measure());
      sheetMade->Report().Alias = sheet.Name();
      sheetMade->Report().DetailName = sheet.Name();
      // Taken before the move, since sheetMade is null afterwards while the sheet itself is still
      // needed for its window.
      model::TRPForm &listed = *sheetMade;
      task.AddSheet(std::move(sheetMade));
      listed.SetModified(true);
      window->AddSheetWindow(listed, "", false);
      ++made;
    }
    ::common::widgets::ShowMessageBox(ImportedText(made), "提示",
                                      lib::MB_OK | lib::MB_ICONINFORMATION, &form);
  };
  // The form is accepted after every start, so the undo history is dropped even when no sheet was
  // made; leaving by cancel keeps it.
  if (::common::widgets::RunDialog(form) == QDialog::Accepted)
    taskmodel::GetUndoFactory().Clear();
  return made;
}

// The active workspace is asked first; the task window's current sheet counts only when there is
// no workspace. Without a sheet nothing is saved and 0 returned.
int TExcelCommands::SaveCurrentSheet() {
  TChildForm *window = tasks_.Window();
  TSheetWorkspace *workspace = ActiveSheetWorkspace();
  editor::TRPForm *current = workspace ? workspace->CurrentSheetWindow()
                             : window  ? window->CurrentSheetWindow()
                                       : nullptr;
  if (!current)
    return 0;
  current->Sheet().Grid().CollapseSelection();
  return Save({&current->Sheet()}, current->Sheet().SheetCode());
}

int TExcelCommands::SaveTask() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return 0;
  model::TRpProject &task = window->Task();
  std::vector<model::TRPForm *> sheets;
  for (int i = 0; i < task.SheetCount(); ++i)
    if (model::TRPForm *sheet = task.Sheet(i))
      sheets.push_back(sheet);
  return Save(sheets, task.TaskName());
}

// Returns the page count only after the whole workbook is written; an empty list, a cancelled
// dialog, a stop or an error gives 0.
int TExcelCommands::Save(const std::vector<model::TRPForm *> &sheets, const std::string &proposed) {
  if (sheets.empty())
    return 0;
  std::string path = ShowSaveDialog(ftExcel, proposed + ".xlsx");
  if (path.empty())
    return 0;
  path = WorkbookPathOf(path);
  const int pages = static_cast<int>(sheets.size());
  TWaitWindow wait(&frame_, 1);
  if (pages == 1)
    wait.Label(SavingText);
  TWriteProgress progress;
  // Sets the gauge back to 0 for each page. With a single page the plain saving label set above
  // stays.
  progress.Page = [&](int page, int count) {
    if (count > 1)
      wait.Label(SavingPageText(page, count));
    return wait.Step(0);
  };
  // The maximum is set on each call because the number of cells differs from page to page, and
  // before Step, which caps its value at it.
  progress.Cell = [&](int cell, int cells) {
    wait.Range(cells);
    return wait.Step(cell);
  };
  try {
    if (!WriteWorkbook(sheets, path, progress))
      return 0;
  } catch (const rtl::Exception &error) {
    model::ShowErrorTopmost(error.Message);
    return 0;
  }
  // Nothing keeps the workbook open here: the clerk may look at it at once.
  if (model::AskYesNoTopmost(SavedWorkbookQuestion(path)))
    runtime::OpenSavedFile(path, &frame_);
  return pages;
}

} // namespace designer::shell::excel

namespace designer::shell {

// The caller owns the result and must keep it as long as the commands are in use.
std::unique_ptr<excel::TExcelCommands> InstallExcelCommands(TMainForm &frame,
                                                            TTaskCommands &tasks) {
  return std::make_unique<excel::TExcelCommands>(frame, tasks);
}

} // namespace designer::shell
