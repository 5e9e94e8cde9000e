/*
 * Keeps an open task in memory: its header, options, designer keys and ordered list of sheets,
 * with the means to open, change and write them. OpenTask reads the task file, asks for the login,
 * loads the sheets and then prepares formulas, folders and ids, in that order. Sheet files are
 * read into separate records, on helper threads when possible, and joined to the list on the
 * calling thread. A sheet that could not be read stays listed with a null Sheet, so code walking
 * the list must test the pointer. WriteHeader gathers the options and sheet codes back into the
 * header, both for the task file and for the header states that can be restored.
 */
#include "designer/model/model_project.h"

#include "designer/model/formula_adjust.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unistd.h>

#include "calc/compiler/formula_rewrite.h"
#include "common/files/file_paths.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/task_interfaces.h"
#include "designer/model/task_side_files.h"
#include "designer/model/task_undo.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/system_path.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/report_files/report_threads.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace designer::model {

namespace {

// The position in this table is the value of ExpAdjustOpt, and the spelling is compared exactly
// when read, so neither the order nor the letters may change.
const char *const kExpAdjustNames[] = {"epQuery", "epAlways", "epnever"};

} // namespace

// Expects a folder ending in a separator, since the last character is dropped unseen. It then cuts
// the final four characters as the extension: "C:\Work\Demo.ext\" gives "Demo". A folder name of
// four characters or fewer gives an empty name.
std::string TaskNameOfFolder(std::string_view folder) {
  std::string path(folder);
  if (!path.empty())
    path.pop_back();
  std::string name = common::ExtractFileName(path);
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

TRpProject::TRpProject() : options_(std::make_unique<taskmodel::TTaskOptions>()) {
  AttachTaskUndo(*this);
}

TRpProject::~TRpProject() {
  // Both the undo records and the task interface are let go while the sheets still exist.
  DetachTaskUndo(*this);
  taskIntf_.reset();
  // Sheets first: their reports reach the task. A large task's cells take
  // long to free one after another: the sheets leave the undo records'
  // list here, and go side by side.
  std::vector<std::unique_ptr<TRPForm>> sheets;
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet) {
      DetachSheetUndo(*entry.Sheet);
      sheets.push_back(std::move(entry.Sheet));
    }
  // The helpers work on a local vector by reference, so all of them must have finished when this
  // call returns.
  taskmodel::EachSideBySide(sheets.size(), [&sheets](std::size_t i) { sheets[i].reset(); });
  sheets_.clear();
}

std::string TRpProject::TaskFilePath() const {
  return TaskFolder + taskmodel::TaskFileName;
}

std::string TRpProject::TaskIniPath() const {
  return TaskFolder + "task.ini";
}

// --- Reading and writing TASK.PRJ ------------------------------------------------

void TRpProject::TakeHeader(taskmodel::TTaskHeader fresh,
                            std::unique_ptr<taskmodel::TTaskOptions> options) {
  // The header has to be in place before ReadDesignerKeys, which reads its option text. The colour
  // flag lives in a member while the task is open; WriteHeader copies it back into the options.
  Header = std::move(fresh);
  options_ = std::move(options);
  useColorPlanColor = options_->UseColorPlanColor;
  ReadDesignerKeys();
}

// Reads into fresh objects and hands them over after everything has parsed, so an exception leaves
// the former header and sheet list as they were. The list gets codes with null sheets here;
// OpenSheets fills them.
void TRpProject::ReadTaskFile(const std::string &path) {
  std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    throw rtl::Exception(TaskFileUnreadableText);
  rtl::TMemoryStream stream(std::move(*bytes));
  taskmodel::TTaskHeader fresh;
  taskmodel::ReadTaskHeader(stream, fresh, nullptr, taskmodel::DesignTaskFileRules);
  auto options = std::make_unique<taskmodel::TTaskOptions>();
  try {
    // A number that does not convert is reported as a damaged task file, in place of the
    // converter's own message.
    options->Apply(fresh.OptionText);
  } catch (const rtl::EConvertError &) {
    throw rtl::Exception(taskmodel::TaskFileDamagedText);
  }
  TakeHeader(std::move(fresh), std::move(options));
  sheets_.clear();
  for (const std::string &code : Header.ReportNames)
    sheets_.push_back({code, nullptr, false});
}

// Takes the three designer settings from the option text. An unknown or absent ExpAdjustOpt and an
// empty SetSpaceOption leave the present values alone; a SetSpaceOption that is no number becomes
// 0, and CreateNeedWizard is true for exactly "true".
void TRpProject::ReadDesignerKeys() {
  const std::string &text = Header.OptionText;
  const common::TTextEntryIndex keys = taskmodel::KeyEntries(text);
  const std::string adjust = taskmodel::GetKeyValue(keys, "ExpAdjustOpt");
  for (std::uint8_t i = 0; i < 3; ++i)
    if (adjust == kExpAdjustNames[i])
      ExpAdjustOpt = i;
  CreateNeedWizard = taskmodel::GetKeyValue(keys, "CreateNeedWizard") == "true";
  const std::string space = taskmodel::GetKeyValue(keys, "SetSpaceOption");
  if (!space.empty()) {
    int value = 0;
    SetSpaceOption = rtl::TryStrToInt(space, value) ? value : 0;
  }
  // These copies remember what the text gave, so that WriteDesignerKeys can tell a changed setting
  // from an untouched one.
  readExpAdjustOpt_ = ExpAdjustOpt;
  readCreateNeedWizard_ = CreateNeedWizard;
  readSetSpaceOption_ = SetSpaceOption;
  readDesignerKeys_ = true;
}

// Writes a key when its setting differs from what was read, or when nothing was read yet. An
// unchanged setting adds no key, so writing a task back does not bring in keys its file never had.
void TRpProject::WriteDesignerKeys(std::string &text) const {
  // The remainder keeps the index inside the three names; 4 would be written as "epAlways".
  if (!readDesignerKeys_ || ExpAdjustOpt != readExpAdjustOpt_)
    taskmodel::SetKeyValue(text, "ExpAdjustOpt", kExpAdjustNames[ExpAdjustOpt % 3]);
  if (!readDesignerKeys_ || CreateNeedWizard != readCreateNeedWizard_)
    taskmodel::SetKeyBool(text, "CreateNeedWizard", CreateNeedWizard);
  if (!readDesignerKeys_ || SetSpaceOption != readSetSpaceOption_)
    taskmodel::SetKeyInt(text, "SetSpaceOption", SetSpaceOption);
}

// Brings the header up to date before writing it: the option text is built anew from the options
// and the report names from the sheet list. A direct edit of either in Header is therefore lost
// here. Unread sheets are in the list, so their codes are written too.
void TRpProject::WriteHeader(rtl::TStream &stream) {
  options_->UseColorPlanColor = useColorPlanColor;
  std::string text = options_->Build();
  WriteDesignerKeys(text);
  Header.OptionText = text;
  Header.ReportNames.Clear();
  for (const TSheetEntry &entry : sheets_)
    Header.ReportNames.Add(entry.Code);
  // The information sheet names itself. A stored code that names no open
  // sheet (the sheet did not read, or only the header was read) stays.
  const std::string info = InfoSheetCode();
  // With no information sheet, info is empty. A stored code that names an open sheet is then
  // cleared, because that sheet is of another kind.
  if (!info.empty() || SheetByName(Header.UnitReportName) != nullptr)
    Header.UnitReportName = info;
  // A new task's unit-code structure has at least one line; a file's stays
  // as it was read.
  if (!Header.Layout.FromFile && Header.UnitCodeSources.Count() == 0)
    Header.UnitCodeSources.Add("");
  taskmodel::WriteTaskHeader(stream, Header);
}

// Takes the header as bytes, with the designer settings and their as-read copies beside it, since
// the bytes cannot tell which settings had been changed. Formulas keep their cell id tags here,
// unlike in TaskFileBytes. WriteHeader refreshes Header on the way.
TRpProject::THeaderState TRpProject::HeaderState() {
  THeaderState state;
  rtl::TMemoryStream stream;
  WriteHeader(stream);
  state.Bytes = stream.TakeData();
  state.ExpAdjustOpt = ExpAdjustOpt;
  state.CreateNeedWizard = CreateNeedWizard;
  state.SetSpaceOption = SetSpaceOption;
  state.ReadExpAdjustOpt = readExpAdjustOpt_;
  state.ReadCreateNeedWizard = readCreateNeedWizard_;
  state.ReadSetSpaceOption = readSetSpaceOption_;
  state.ReadDesignerKeys = readDesignerKeys_;
  return state;
}

// Puts back a state taken by HeaderState. The sheets themselves are not part of it, so the present
// layout, task name and report names are carried over from the current header.
void TRpProject::RestoreHeaderState(const THeaderState &state) {
  rtl::TMemoryStream stream(state.Bytes);
  taskmodel::TTaskHeader fresh;
  taskmodel::ReadTaskHeader(stream, fresh, nullptr, taskmodel::DesignTaskFileRules);
  auto options = std::make_unique<taskmodel::TTaskOptions>();
  options->Apply(fresh.OptionText);
  // The moves out of Header come after all parsing, so bytes that do not parse raise an exception
  // before the current header loses anything.
  fresh.Layout = std::move(Header.Layout);
  fresh.TaskName = Header.TaskName;
  fresh.ReportNames = std::move(Header.ReportNames);
  TakeHeader(std::move(fresh), std::move(options));
  // These must follow TakeHeader, whose ReadDesignerKeys has just set all seven from the text.
  ExpAdjustOpt = state.ExpAdjustOpt;
  CreateNeedWizard = state.CreateNeedWizard;
  SetSpaceOption = state.SetSpaceOption;
  readExpAdjustOpt_ = state.ReadExpAdjustOpt;
  readCreateNeedWizard_ = state.ReadCreateNeedWizard;
  readSetSpaceOption_ = state.ReadSetSpaceOption;
  readDesignerKeys_ = state.ReadDesignerKeys;
  Modified = true;
}

// Builds the content of the task file with the cell id tags removed from the calculated
// indicators, and returns it without touching the disk.
std::string TRpProject::TaskFileBytes() {
  // The calculated indicators are stored without their tags; the tagged
  // texts come back whatever happens.
  std::vector<std::pair<std::size_t, std::string>> tagged;
  for (std::size_t i = 0; i < Header.CalcItems.size(); ++i)
    if (Header.CalcItems[i].Formula.find(calc::kCellIdTag) != std::string::npos)
      tagged.emplace_back(i, Header.CalcItems[i].Formula);
  // Made before the first formula is stripped, so its destructor puts the tagged texts back even
  // if stripping or writing raises. It refers to `tagged`, which is declared earlier and so
  // outlives it. On a normal return the bytes are taken before it runs.
  struct TRetag {
    TRpProject &Task;
    std::vector<std::pair<std::size_t, std::string>> &Tagged;
    ~TRetag() {
      for (auto &[index, formula] : Tagged)
        Task.Header.CalcItems[index].Formula = std::move(formula);
    }
  } retag{*this, tagged};
  for (auto &[index, formula] : tagged)
    Header.CalcItems[index].Formula = calc::StripFormulaCellIds(formula);
  rtl::TMemoryStream stream;
  WriteHeader(stream);
  return stream.TakeData();
}

void TRpProject::WriteTaskFile() {
  // While cells are being picked the task must not be written; callers have to expect an exception
  // here, not a quiet return.
  if (InCellPickingMode())
    throw rtl::Exception(PickingModeNoWriteText);
  // Writes the header file alone; the sheets keep their own modified marks. Modified is cleared
  // last, so an exception on the way leaves the task marked as unsaved.
  fs::ReplaceFile(TaskFilePath(), TaskFileBytes());
  NoteUnreadSheets();
  Modified = false;
}

void TRpProject::NoteUnreadSheets() const {
  const std::vector<std::string> unread = UnreadSheets();
  if (unread.empty())
    return;
  std::string text = SheetsKeptUnreadText;
  for (const std::string &code : unread)
    text += "\r\n" + SheetFileName(code);
  ShowErrorBox(text, "提示");
}

// --- Opening ---------------------------------------------------------------------

bool TRpProject::OpenTask(std::uint8_t mode, const std::string &folder) {
  (void)mode;
  // An empty folder asks the user, and an empty answer counts as cancelling: false, with no
  // message.
  std::string chosen = folder.empty() ? ChooseTaskFolder() : folder;
  if (chosen.empty())
    return false;
  // Typed or picked, either separator names the same folder.
  std::replace(chosen.begin(), chosen.end(), '/', '\\');
  // The trailing backslash is needed by TaskNameOfFolder, which drops the last character, and by
  // the paths built by plain appending.
  TaskFolder = common::IncludeTrailingBackslash(chosen);
  const std::string name = TaskNameOfFolder(TaskFolder);
  const std::string path = TaskFilePath();
  if (!fs::FileExists(path)) {
    ShowErrorBox(TaskFileUnreadableText, TaskFileOpenErrorCaption);
    return false;
  }
  // The task is opened to be edited: a file the clerk may not write is
  // refused here, before anything else.
  if (::access(fs::ToNative(path).c_str(), R_OK | W_OK) != 0) {
    ShowErrorBox(TaskFileNoWriteText, TaskFileOpenErrorCaption);
    return false;
  }
  try {
    ReadTaskFile(path);
  } catch (const rtl::Exception &error) {
    // An exception without a message still has to tell the user something, so the no-write text
    // stands in for it.
    if (error.Message.empty())
      ShowErrorBox(TaskFileNoWriteText, TaskFileOpenErrorCaption);
    else
      ShowErrorBox(error.Message, "提示");
    return false;
  }
  // The folder decides the task's name, whatever the file holds. It is set after ReadTaskFile,
  // which replaces the whole header.
  Header.TaskName = name;
  // The login comes between header and sheets: the header has been read by now, and no sheet file
  // is opened until the login succeeds.
  if (!Login()) {
    ShowErrorTopmost(TaskLoginFailedText);
    return false;
  }
  // The task's folders are looked up again and again while it opens.
  rtl::TPathResolutionScope resolving;
  if (!OpenSheets())
    return false;
  // Formulas carry their cells' ids while the task is open, so they follow
  // their cells through rows and columns inserted or deleted.
  TagTaskFormulas(*this);
  // A task file without the audit-level set takes it from its sheets.
  std::string levels;
  if (!taskmodel::KeyEntries(Header.OptionText).Get("auditTagPreSet", levels))
    AuditLevelsOfTask(*this);
  // The _Log folder stands for all four: if it exists, the others are not looked at.
  if (!fs::DirectoryExists(TaskFolder + "_Log"))
    for (const char *sub : {"_Log", "_Resource", "_Analy", "userlist"})
      fs::CreateDir(TaskFolder + sub);
  // The preparation above is not the user's editing, so the marks are cleared after it. A mark set
  // by the steps below stays.
  SetAllSheetsModified(false);
  Modified = false;
  EnsureRegistrationIds();
  LoadFilters(*this);
  EnsureAuditLevelCodeGroup(*this);
  return true;
}

// Writes the colour plan into the cells of each sheet that uses it and then switches the task's
// flag off, so a second call returns false and changes nothing. Rows and columns count from 1, and
// just main cells are coloured.
bool TRpProject::ApplyPlanColours() {
  if (!useColorPlanColor)
    return false;
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet && entry.Sheet->Report().useColorPlanColor) {
      TRPdatagrid &grid = entry.Sheet->Grid();
      for (int r = 1; r <= grid.Rows(); ++r)
        for (int c = 1; c <= grid.Cols(); ++c)
          if (TRPCell *cell = grid.Cell(r, c); cell && cell->IsMainCell())
            cell->ApplyScheme();
      entry.Sheet->SetModified(true);
    }
  useColorPlanColor = false;
  Modified = true;
  return true;
}

// LoginTask is not called at all when no login is required; the task then counts as logged in.
bool TRpProject::Login() {
  return !LoginRequired() || LoginTask(*this);
}

namespace {

// A sheet file read apart from the task, and its sheet built: what went
// wrong instead.
struct TSheetRead {
  std::string Code;
  std::string File;
  // At most one of Missing, Damaged and Error is set, and Sheet is filled when none of them is.
  bool Missing = false;
  std::unique_ptr<taskmodel::TReport> Report;
  // Built on the thread that read the report, not yet attached for undo.
  std::unique_ptr<TRPForm> Sheet;
  // A damaged file or grid: the message (empty when there was none).
  std::optional<std::string> Damaged;
  // Anything else raised, raised again in the list's order.
  std::exception_ptr Error;
};

// Can run on a helper thread, so it shows no message and keeps each failure in `read` for
// OpenSheets to deal with. It is noexcept: an exception leaving it would end the program. The
// inner try covers reading the file, where a missing file must be told from a damaged one; the
// outer one covers building the sheet as well.
void ReadSheet(TRpProject &task, const fs::TFolderFiles &folder, TSheetRead &read,
               const taskmodel::TReportFileRules &rules) noexcept {
  try {
    try {
      std::string &bytes = taskmodel::ThreadReadBuffer();
      // A file the folder lookup cannot deliver goes through the ordinary loader, whose exception
      // then leads to the check for a missing file.
      if (folder.ReadInto(read.Code + ".RPF", bytes))
        taskmodel::LoadReportFromBuffer(*read.Report, read.File, bytes, rules);
      else
        taskmodel::LoadReportFromFile(*read.Report, read.File, rules);
      taskmodel::TrimThreadReadBuffer();
    } catch (const rtl::Exception &error) {
      taskmodel::TrimThreadReadBuffer();
      // Looked for only when it did not read: finding the file costs as
      // much as reading it.
      if (!fs::FileExists(read.File))
        read.Missing = true;
      else
        read.Damaged = error.Message;
      return;
    }
    // The name has to be set before the report moves into its sheet on the next line.
    read.Report->Name = read.Code;
    read.Sheet = std::make_unique<TRPForm>(&task, std::move(read.Report), false);
  } catch (const rtl::Exception &error) {
    read.Damaged = error.Message;
  } catch (...) {
    read.Error = std::current_exception();
  }
}

} // namespace

bool TRpProject::OpenSheets() {
  EnsureRegistrationIds();
  const taskmodel::TReportFileRules rules =
      taskmodel::DesignReportFileRules(ShellSeams().HeadTextMeasure);
  // The sheets' folder is looked up once for all of them.
  const fs::TFolderFiles folder(TaskFolder + "_Reports");
  // Filled completely before any reading starts, and never resized afterwards: each call of `read`
  // works on its own element by index.
  std::vector<TSheetRead> reads(sheets_.size());
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    reads[i].Code = sheets_[i].Code;
    reads[i].File = SheetFileName(sheets_[i].Code);
    reads[i].Report = taskmodel::CreateReport(this);
  }
  // Each sheet is read and its grid built on one of the runtime's kept
  // helper threads, side by side. A text measure may use the window
  // system's fonts, which only this thread may, so with one the sheets
  // are read in turn.
  const auto read = [&](std::size_t i) { ReadSheet(*this, folder, reads[i], rules); };
  if (rules.Measure)
    for (std::size_t i = 0; i < reads.size(); ++i)
      read(i);
  else
    taskmodel::EachSideBySide(reads.size(), read);
  int opened = 0;
  std::vector<TSheetEntry> kept;
  // The results are handled in list order, however the reading finished, so messages come in a
  // fixed order and undo is attached on this thread.
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    TSheetEntry &entry = sheets_[i];
    TSheetRead &read = reads[i];
    if (read.Missing)
      continue; // a missing file leaves the list
    if (read.Error)
      std::rethrow_exception(read.Error);
    if (read.Damaged) {
      // The file stays as it is and the sheet stays listed, so saving the
      // task does not drop it.
      if (!read.Damaged->empty())
        ShowErrorBox(SheetLoadFailedText, SheetLoadFailedCaption);
      entry.Unread = true;
    } else {
      entry.Sheet = std::move(read.Sheet);
      AttachSheetUndo(*entry.Sheet);
      entry.Sheet->SetModified(false);
      ++opened;
    }
    kept.push_back(std::move(entry));
  }
  sheets_ = std::move(kept);
  // A task that lists no sheets ends here too, since at least one has to open.
  if (opened == 0) {
    ShowErrorBox(SheetFilesDamagedText, TaskFileOpenErrorCaption);
    return false;
  }
  return true;
}

// --- Sheets ------------------------------------------------------------------------

const std::string &TRpProject::SheetCode(int index) const {
  // An index outside the list raises std::out_of_range.
  return sheets_.at(static_cast<std::size_t>(index)).Code;
}

TRPForm *TRpProject::Sheet(int index) const {
  // Null for a sheet that could not be read. The list keeps ownership of the sheet.
  return sheets_.at(static_cast<std::size_t>(index)).Sheet.get();
}

// The task's own flag or that of any loaded sheet. WriteTaskFile clears just the first, so the
// task can still count as modified after it.
bool TRpProject::IsModified() const {
  if (Modified)
    return true;
  for (const TSheetEntry &entry : sheets_)
    if (entry.Sheet && entry.Sheet->Modified())
      return true;
  return false;
}

void TRpProject::SetAllSheetsModified(bool modified) {
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet)
      entry.Sheet->SetModified(modified);
}

// Takes ownership and appends. The code is not compared with the list; HasSheet tells whether it
// is taken.
bool TRpProject::AddSheet(std::unique_ptr<TRPForm> sheet) {
  const std::string code = sheet->SheetCode();
  sheets_.push_back({code, std::move(sheet), false});
  Modified = true;
  return true;
}

void TRpProject::MoveSheetToFront(TRPForm *sheet) {
  const auto found =
      std::find_if(sheets_.begin(), sheets_.end(),
                   [sheet](const TSheetEntry &entry) { return entry.Sheet.get() == sheet; });
  if (found == sheets_.end() || found == sheets_.begin())
    return;
  // The others keep their order: A, B, C with C chosen becomes C, A, B.
  std::rotate(sheets_.begin(), found, found + 1);
  Modified = true;
}

// Puts `fresh` in the old sheet's place and hands the old one back to the caller, who then owns
// it. If `old` is not listed the result is null and `fresh` is destroyed with the call.
std::unique_ptr<TRPForm> TRpProject::ReplaceSheet(TRPForm *old, std::unique_ptr<TRPForm> fresh) {
  Modified = true;
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet.get() == old) {
      entry.Code = fresh->SheetCode();
      std::swap(entry.Sheet, fresh);
      return fresh;
    }
  return nullptr;
}

// The caller receives the sheet and decides how long it lives; null means it was not listed. The
// sheet's file is not touched here.
std::unique_ptr<TRPForm> TRpProject::RemoveSheet(TRPForm *sheet) {
  Modified = true;
  for (auto it = sheets_.begin(); it != sheets_.end(); ++it)
    if (it->Sheet.get() == sheet) {
      std::unique_ptr<TRPForm> removed = std::move(it->Sheet);
      sheets_.erase(it);
      return removed;
    }
  return nullptr;
}

// Puts the given sheets first, in that order, and everything else behind them in its former order,
// so no sheet is lost. With A, B and an unread C, ordering by B alone gives B, A, C.
void TRpProject::OrderSheets(const std::vector<TRPForm *> &order) {
  std::vector<TSheetEntry> ordered;
  for (TRPForm *sheet : order)
    for (TSheetEntry &entry : sheets_)
      if (entry.Sheet && entry.Sheet.get() == sheet) {
        ordered.push_back(std::move(entry));
        // A moved-from string may still hold text, so it is emptied: the loop below tells a used
        // entry from an unread sheet by the code, as both have a null Sheet.
        entry.Code.clear();
      }
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet || !entry.Code.empty())
      ordered.push_back(std::move(entry));
  sheets_ = std::move(ordered);
  Modified = true;
}

std::vector<std::string> TRpProject::SheetOrder() const {
  std::vector<std::string> codes;
  for (const TSheetEntry &entry : sheets_)
    codes.push_back(entry.Code);
  return codes;
}

// Works by code, so it can also place unread sheets, which OrderSheets cannot be given. Codes not
// in the list are passed over, and sheets not named follow at the end.
void TRpProject::OrderSheetsByCode(const std::vector<std::string> &codes) {
  if (SheetOrder() == codes)
    return;
  std::vector<TSheetEntry> ordered;
  std::vector<bool> taken(sheets_.size(), false);
  for (const std::string &code : codes)
    for (std::size_t i = 0; i < sheets_.size(); ++i)
      if (!taken[i] && sheets_[i].Code == code) {
        taken[i] = true;
        ordered.push_back(std::move(sheets_[i]));
        break;
      }
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (!taken[i])
      ordered.push_back(std::move(sheets_[i]));
  sheets_ = std::move(ordered);
  Modified = true;
}

// Changes the code in the list and in the report. Asking for the code the sheet already has counts
// as success and marks nothing.
bool TRpProject::RenameSheet(TRPForm *sheet, const std::string &code) {
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet.get() == sheet) {
      if (entry.Code == code)
        return true;
      // The old file's name must be taken while the entry still has its old code. The file itself
      // is not removed or renamed here.
      retiredSheetFiles_.push_back(SheetFileName(entry.Code));
      entry.Code = code;
      sheet->Report().Name = code;
      sheet->SetModified(true);
      Modified = true;
      return true;
    }
  return false;
}

// True for unread sheets as well, so their codes count as taken. SheetByName gives null for them,
// and null there does not prove that a code is free.
bool TRpProject::HasSheet(std::string_view code) const {
  for (const TSheetEntry &entry : sheets_)
    if (gbk::SameText(entry.Code, code))
      return true;
  return false;
}

TRPForm *TRpProject::SheetByName(std::string_view code) const {
  for (const TSheetEntry &entry : sheets_)
    if (gbk::SameText(entry.Code, code))
      return entry.Sheet.get();
  return nullptr;
}

// The first loaded sheet of that kind in list order; an unread one cannot be recognised, as its
// kind is known from the sheet alone.
TRPForm *TRpProject::InfoSheet() const {
  for (const TSheetEntry &entry : sheets_)
    if (entry.Sheet && entry.Sheet->SheetKind() == skInfoTable)
      return entry.Sheet.get();
  return nullptr;
}

std::string TRpProject::InfoSheetCode() const {
  const TRPForm *sheet = InfoSheet();
  return sheet ? sheet->SheetCode() : std::string();
}

// The lowest free number, gaps included: with B0 and B2 listed it is 1. The loop ends because the
// list is finite.
int TRpProject::NextSheetNumber() const {
  for (int n = 0;; ++n)
    if (!HasSheet("B" + std::to_string(n)))
      return n;
}

std::string TRpProject::SheetFileName(std::string_view code) const {
  return TaskFolder + "_Reports\\" + std::string(code) + ".RPF";
}

std::vector<std::string> TRpProject::UnreadSheets() const {
  std::vector<std::string> codes;
  for (const TSheetEntry &entry : sheets_)
    if (entry.Unread)
      codes.push_back(entry.Code);
  return codes;
}

// Makes a sheet that belongs to the caller; it joins the task through AddSheet or ReplaceSheet.
// The kind is kept twice: mapped by ReportKindOfCode in Kind, and as given in StoredKindCode.
std::unique_ptr<TRPForm> TRpProject::NewSheet(const std::string &code, int kind, int rows, int cols,
                                              int rowHeight, int colWidth) {
  std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(this);
  report->Name = code;
  report->Kind =
      static_cast<std::uint8_t>(taskmodel::ReportKindOfCode(static_cast<std::uint8_t>(kind)));
  report->StoredKindCode = kind;
  return std::make_unique<TRPForm>(this, std::move(report), rows, cols, rowHeight, colWidth);
}

// Null both for an unknown name and for a sheet that could not be read.
taskmodel::TReport *TRpProject::ReportByName(std::string_view name) const {
  TRPForm *sheet = SheetByName(name);
  return sheet ? &sheet->Report() : nullptr;
}

void TRpProject::SetNumericDefault(const TNumericDefault &value) {
  // This changes the program-wide default too, so it reaches beyond this task.
  SetTaskNumericDefault(options_->Option, value);
  Modified = true;
}

// --- Folders, registration, database ------------------------------------------

std::string TRpProject::CodeFolder() const {
  // Asking for the folder creates it when it is missing, so the path returned can be written to
  // straight away.
  const std::string folder = common::IncludeTrailingBackslash(TaskFolder) + "_Resource\\";
  if (!fs::DirectoryExists(folder))
    fs::ForceDirectories(folder);
  return folder;
}

// The structure is locked once the information sheet's table exists as a .dbf file. With `ask`
// false no box appears and the file alone decides; with it true the user must also agree.
bool TRpProject::CanChangeDbStructure(bool ask) const {
  const std::string table = common::IncludeTrailingBackslash(TaskFolder) + "Data\\Main\\" +
                            InfoSheetCodeStored() + ".dbf";
  if (fs::FileExists(table)) {
    if (ask)
      ShowErrorTopmost(DbStructureLockedText);
    return false;
  }
  return !ask || AskYesNoTopmost(DbStructureQuestionText);
}

// Loads the ids from the task's ini file and makes those that are empty. They are saved when one
// was made, so a later call reads back the same ones; in cell picking mode the file is left
// unwritten.
void TRpProject::EnsureRegistrationIds() {
  RegInfo.LoadRegistration(TaskIniPath());
  bool filled = false;
  for (std::string *id : {&RegInfo.Guid, &RegInfo.SecondVersion})
    if (id->empty()) {
      *id = taskmodel::NewGuidText();
      filled = true;
    }
  // A section that already had both ids would be written back as it is.
  if (filled && !InCellPickingMode())
    RegInfo.SaveRegistration(TaskIniPath());
}

void TRpProject::ResetMainVersion() {
  if (RegInfo.MainVersion.empty())
    return;
  RegInfo.MainVersion.clear();
  if (!InCellPickingMode())
    RegInfo.SaveRegistration(TaskIniPath());
}

// The flag is remembered for the task, and the setting is passed on to the sheets loaded now.
void TRpProject::SetCellIndexing(bool on) {
  CellIndexingOn = on;
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet)
      entry.Sheet->SetCellIndexing(on);
}

void TRpProject::RebuildCellIndexes() {
  for (TSheetEntry &entry : sheets_)
    if (entry.Sheet) {
      // Indexing is switched on before the rebuild, even for sheets where it was off;
      // CellIndexingOn itself stays as it is.
      entry.Sheet->SetCellIndexing(true);
      entry.Sheet->RebuildCellIdIndex();
    }
}

namespace {

// Whether the information sheet has a cell or a header object of the name.
bool NamesInfoItem(const TRpProject &task, const std::string &name) {
  // Without a loaded information sheet no name is known. Cells are tried first, then the header
  // objects; those without a main cell are passed over.
  const TRPForm *info = task.InfoSheet();
  if (!info)
    return false;
  const taskmodel::TReport &report = info->Report();
  if (report.CellByRef(name))
    return true;
  for (const auto &head : report.HeadCells)
    if (taskmodel::THeadMainCell *main = head->HeadMainCell();
        main && gbk::SameText(main->Name, name))
      return true;
  return false;
}

// Counts characters, not bytes, so a two-byte Chinese character adds 1 and the blanks put in its
// place match what the reader sees.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += gbk::CharLen(text, i))
    ++count;
  return count;
}

} // namespace

// Replaces each known %name% with one underscore per character and drops its percent signs; known
// are the five system names and the items of the information sheet. "%YEAR%" becomes "____", while
// an unknown name stays as written, signs included.
std::string ExpandPercentNames(const TRpProject &task, std::string_view text) {
  static const char *const systemNames[] = {"YEAR", "MONTH", "JIDU", "USERID", "USERNAME"};
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = gbk::Find(text, '%', at);
    const std::size_t close =
        open == std::string_view::npos ? open : gbk::Find(text, '%', open + 1);
    // A percent sign without a partner ends the search, and the rest is copied unchanged after the
    // loop, so "50% off" stays whole.
    if (close == std::string_view::npos)
      break;
    out.append(text.substr(at, open - at));
    const std::string name(text.substr(open + 1, close - open - 1));
    bool blank = !name.empty() && NamesInfoItem(task, name);
    for (const char *system : systemNames)
      blank = blank || gbk::SameText(name, system);
    if (blank)
      out.append(CharacterCount(name), '_');
    else
      out.append(text.substr(open, close - open + 1));
    // A closing sign does not open the next pair. In "5%a%YEAR%" with no item called a, the first
    // pair encloses a, and YEAR is left with one sign and stays as it is.
    at = close + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

// Labels in the designer show blanks of the name's length where a value will stand, not the value
// itself.
std::string TRpProject::ExpandLabelMacros(std::string_view text, std::string_view) {
  return ExpandPercentNames(*this, text);
}

} // namespace designer::model
