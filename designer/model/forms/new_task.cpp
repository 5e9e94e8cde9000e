/*
 * Makes task folders and fills task objects for a blank task, a task from a workbook and a copy of
 * the open task. PrepareTaskFolder does the checks and the folder work and returns the target that
 * the other functions take. BuildNewTask and BuildTaskFromWorkbook then fill a task object in
 * memory, while ExportTaskFolder works on files and saves its copy itself. How a worksheet becomes
 * a sheet can be replaced through one program-wide pair of functions set by SetWorksheetSheets.
 */
#include "designer/model/forms/new_task.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "common/system/shell_files.h"
#include "common/widgets/message_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/task_side_files.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/workbook_reader.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/task/task_registration.h"

namespace designer::model::forms {

namespace {

void ErrorBox(const char *text) {
  ::common::widgets::ShowMessageBox(text, "", lib::MB_OK | lib::MB_ICONERROR);
}

// Brings a folder into a form for prefix tests. The closing backslash makes whole folder names
// count: "C:\T\A" becomes "C:\T\A\", which is no prefix of "C:\T\AB.QRP\".
std::string Upper(std::string_view path) {
  return rtl::UpperCase(::common::IncludeTrailingBackslash(path));
}

// The placeholder of an otherwise empty folder: four bytes of no meaning.
void WriteNullFile(const std::string &folder) {
  fs::ReplaceFile(folder + "\\NullFile", std::string(4, '\0'));
}

// Changes only the object in memory. The period type is narrowed to one byte, so it has to lie
// between 0 and 255.
void SetTaskFields(model::TRpProject &task, const TNewTaskFields &fields,
                   const std::string &target) {
  task.TaskFolder = target;
  task.Header.TaskName = fields.Name;
  task.Header.TaskCaption = fields.Title;
  task.Header.BbqKind = static_cast<std::uint8_t>(fields.PeriodType);
}

// Takes over the sheet, so the caller's pointer is empty afterwards. The modified flag is set
// after the scheme was applied and thus stands when the task receives the sheet.
void AddFinishedSheet(model::TRpProject &task, std::unique_ptr<model::TRPForm> sheet) {
  sheet->Grid().ApplySchemeAll();
  sheet->SetModified(true);
  task.AddSheet(std::move(sheet));
}

} // namespace

// Length is counted in characters, not bytes: 20 Chinese characters pass although they take 40
// bytes in GBK. "2024" is refused as digits only, "2024A" is accepted.
bool IsValidName(std::string_view text) {
  int characters = 0;
  for (std::size_t i = 0; i < text.size(); i += gbk::CharLen(text, i))
    ++characters;
  if (characters < 1 || characters > 20)
    return false;
  if (text.find_first_of("\"'()*+/<=>\\~") != std::string_view::npos)
    return false;
  return text.find_first_not_of("0123456789") != std::string_view::npos;
}

// Judges by the name alone, in either case, without looking at the disk. Five characters are the
// least because something must stand before the ending: "A.QRP" passes, ".QRP" does not.
bool IsTaskFolder(std::string_view path) {
  const std::string bare = ::common::ExcludeTrailingBackslash(path);
  return bare.size() >= 5 && rtl::UpperCase(bare.substr(bare.size() - 4)) == ".QRP";
}

// "C:\T" and "A" give "C:\T\A.QRP\". Callers append file and folder names directly, so the closing
// backslash has to be there.
std::string TaskTargetFolder(std::string_view parent, std::string_view name) {
  return ::common::IncludeTrailingBackslash(parent) + std::string(name) + ".QRP\\";
}

std::string PrepareTaskFolder(const TNewTaskFields &fields, std::string_view openTaskFolder,
                              bool withSubfolders) {
  // A name is one folder name: "..\x" would leave the parent folder.
  const std::string name = rtl::Trim(fields.Name);
  if (!IsValidName(name) || name.find_first_of(":?|.") == 0) {
    ErrorBox(InvalidTaskNameText);
    return std::string();
  }
  const std::string target = TaskTargetFolder(fields.Parent, name);
  // The target ends in a backslash as well, so the open task's folder itself and everything below
  // it are caught.
  if (!openTaskFolder.empty() && Upper(target).starts_with(Upper(openTaskFolder))) {
    ErrorBox(TargetIsOpenTaskText);
    return std::string();
  }
  // The title before the question, so that a refused form has moved
  // nothing to the trash.
  if (fields.Title.empty()) {
    ErrorBox(EmptyTitleText);
    return std::string();
  }
  // An answer other than yes ends here with an empty result and no further box.
  if (fs::DirectoryExists(target)) {
    if (::common::widgets::ShowMessageBox(TaskExistsText, "",
                                          lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
      return std::string();
    // The old task goes to the trash: the new one is written only when it
    // is first saved.
    if (!::common::system::RecycleFile(target)) {
      ErrorBox(OldTaskNotRemovedText);
      return std::string();
    }
  }
  if (!fs::ForceDirectories(target)) {
    ErrorBox(CannotMakeFolderText);
    return std::string();
  }
  if (withSubfolders)
    for (const char *sub : TaskSubfolders) {
      // A subfolder that cannot be made only goes without its placeholder; the target is returned
      // all the same.
      const std::string folder = target + sub;
      if (fs::ForceDirectories(folder) && std::string_view(sub) != "_Reports")
        WriteNullFile(folder);
    }
  return target;
}

bool BuildNewTask(model::TRpProject &task, const TNewTaskFields &fields, const std::string &target,
                  const std::string &templateFile) {
  SetTaskFields(task, fields, target);
  task.Header.UnitCodeSources.Add("");
  std::unique_ptr<model::TRPForm> sheet;
  if (!templateFile.empty()) {
    std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
    taskmodel::LoadReportFromFile(*report, templateFile);
    // Set after loading, so that the template's own name and kind do not remain. Kind is derived
    // from the same code that StoredKindCode holds, and the two have to agree.
    report->Name = InfoSheetCode;
    report->Kind = static_cast<std::uint8_t>(taskmodel::ReportKindOfCode(model::skInfoTable));
    report->StoredKindCode = model::skInfoTable;
    sheet = std::make_unique<model::TRPForm>(&task, std::move(report));
  } else {
    sheet = task.NewSheet(InfoSheetCode, model::skInfoTable, 16, 5);
    model::TRPdatagrid &grid = sheet->Grid();
    // Grid rows and columns count from 1, so both ends belong to the loop: 16 by 5 makes 80 cells.
    for (int r = 1; r <= grid.Rows(); ++r)
      for (int c = 1; c <= grid.Cols(); ++c) {
        model::TRPCell &cell = *grid.Cell(r, c);
        // The kind comes before the length, which is written into the cell's data definition and
        // needs it to exist.
        cell.SetDataKind('C', true);
        cell.Data().Def()->Len = 20;
      }
  }
  task.RegInfo.Guid = taskmodel::NewGuidText();
  task.RegInfo.SecondVersion = taskmodel::NewGuidText();
  AddFinishedSheet(task, std::move(sheet));
  // A new task starts with the built-in indicator-name filter rules.
  model::WriteDefaultStringFilters(task);
  return true;
}

namespace {
// Built at its first use, so the functions can be set at any point of the program's start. Until
// then both are empty and a worksheet gives its texts only.
TWorksheetSheets &SheetMakers() {
  static TWorksheetSheets makers;
  return makers;
}
} // namespace

void SetWorksheetSheets(TWorksheetSheets sheets) {
  SheetMakers() = std::move(sheets);
}

const TWorksheetSheets &WorksheetSheets() {
  return SheetMakers();
}

bool BuildTaskFromWorkbook(model::TRpProject &task, const TNewTaskFields &fields,
                           const std::string &target, const xls::TReadBook &book,
                           const std::function<bool(int, int)> &progress) {
  const TWorksheetSheets &makers = WorksheetSheets();
  const int count = book.SheetCount();
  // All worksheets are asked before the task is touched, so a refusal of the last one still leaves
  // the task object as it came.
  if (makers.Fault)
    for (int i = 0; i < count; ++i)
      if (const std::string fault = makers.Fault(book.Sheet(i)); !fault.empty()) {
        ErrorBox(fault.c_str());
        return false;
      }
  SetTaskFields(task, fields, target);
  task.Header.UnitCodeSources.Add("");
  for (int i = 0; i < count; ++i) {
    // Heard before each sheet is made. A stop keeps the sheets finished so far: at the third call
    // of five, two remain and the result is true.
    if (progress && !progress(i + 1, count))
      break;
    const xls::TReadSheet &read = book.Sheet(i);
    // An empty worksheet still gets a grid of one row by one column; 70000 rows are cut to 65535.
    const int rows = std::clamp(read.RowCount(), 1, 65535);
    const int cols = std::clamp(read.ColumnCount(), 1, model::MaxGridCols);
    // The worksheet's name where it can be a sheet code, else a number.
    std::string code = rtl::UpperCase(read.Name());
    // Tested in upper case: "Sheet1" becomes the code "SHEET1", while "1A" or a name with a blank
    // or a Chinese character gets a number.
    const bool usable = IsValidName(code) && !code.empty() && !(code[0] >= '0' && code[0] <= '9') &&
                        std::all_of(code.begin(), code.end(), [](char ch) {
                          return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
                        });
    // A code already in the task is not used twice; with 7 as the next number the sheet becomes
    // "B7".
    if (!usable || task.HasSheet(code))
      code = "B" + std::to_string(task.NextSheetNumber());
    if (makers.Make) {
      std::unique_ptr<model::TRPForm> sheet = makers.Make(task, code, read);
      // The worksheet's name is kept here as it was written, whatever code the sheet received.
      sheet->Report().DetailName = read.Name();
      AddFinishedSheet(task, std::move(sheet));
      continue;
    }
    std::unique_ptr<model::TRPForm> sheet = task.NewSheet(code, model::skBasic, rows, cols);
    sheet->Report().DetailName = read.Name();
    // Worksheet cells count from 0 and grid cells from 1, so row 0, column 0 goes to Cell(1, 1).
    // Cells beyond the limited size are left out.
    for (const xls::TReadCell &cell : read.Cells())
      if (cell.Row < rows && cell.Col < cols)
        if (model::TRPCell *at = sheet->Grid().Cell(cell.Row + 1, cell.Col + 1))
          at->MakeFixed(read.Text(cell.Row, cell.Col), false);
    AddFinishedSheet(task, std::move(sheet));
  }
  return task.SheetCount() > 0;
}

// The copy is made from the files on disk, so changes held only in the open task's memory are not
// in it.
bool ExportTaskFolder(const model::TRpProject &open, const TNewTaskFields &fields,
                      const std::string &target) {
  if (!designer::common::CopyFolderTree(open.TaskFolder, target, 1)) {
    designer::common::DeleteFolderTree(target);
    ErrorBox(ExportCopyFailedText);
    return false;
  }
  model::TRpProject copy;
  // Set before the read, so that the path asked for next is the copied task file and not the open
  // task's.
  copy.TaskFolder = target;
  try {
    copy.ReadTaskFile(copy.TaskFilePath());
  } catch (const rtl::Exception &) {
    ::common::widgets::ShowMessageBox(ExportDamagedText, ExportErrorCaption,
                                      lib::MB_OK | lib::MB_ICONERROR);
    designer::common::DeleteFolderTree(target);
    return false;
  }
  // Follows the read, which would otherwise put the old name and title back into the header.
  SetTaskFields(copy, fields, target);
  copy.WriteTaskFile();
  copy.RegInfo.LoadRegistration(target + "task.ini");
  // The copy gets an id of its own, or two tasks would share one. The rest of the registration
  // stays as it was loaded.
  copy.RegInfo.Guid = taskmodel::NewGuidText();
  copy.RegInfo.SaveRegistration(target + "task.ini");
  ::common::widgets::ShowMessageBox(ExportDoneText, "", lib::MB_OK | lib::MB_ICONINFORMATION);
  return true;
}

} // namespace designer::model::forms
