/*
 * Keeps the explanations of failed checks as records of a table described by a report definition
 * file. Construction renames files that have old names, loads the definition and binds its cells
 * by title; the table opens on first use. Find places the table on one note by its key, and the
 * getters and setters then act on that current record. An edit holds a record lock until Post, and
 * editing_ remembers this between calls. The remaining functions write a default definition and
 * register the maker that decides whether a task gets such a report.
 */
#include "calc/audits/audit_note.h"

#include <iterator>
#include <memory>
#include <utility>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/tables/report_table.h"

namespace calc {

using taskmodel::TDataCell;
using taskmodel::TReport;

namespace {

// Stored in the total-row field of each new note. The search key has the same "0" right after the
// record key, so the two must agree or Find misses the notes.
constexpr const char *kNoteRowFlag = "0";
constexpr const char *kOldTableName = "AUDITNOTE-SYS";
constexpr const char *kModifyTimeFormat = "yyyy-mm-dd hh:nn:ss";

// Cells of the shipped definition, in column order: type and width.
struct TNoteCellDef {
  TAuditNoteCell Cell;
  std::uint8_t Type;
  int Len;
};
// The formula width of 100 equals kAuditNoteFormulaCompare, so a stored formula keeps as many
// bytes as the stale test compares.
constexpr TNoteCellDef kNoteCellDefs[] = {
    {ancTag, taskmodel::dtChar, 10},         {ancReport, taskmodel::dtChar, 20},
    {ancRegistrant, taskmodel::dtChar, 30},  {ancRowKey, taskmodel::dtChar, 40},
    {ancFormula, taskmodel::dtChar, 100},    {ancMessage, taskmodel::dtChar, 254},
    {ancExplanation, taskmodel::dtMemo, 10}, {ancModified, taskmodel::dtChar, 19},
    {ancItem, taskmodel::dtChar, 60}};

// Cells whose texts are stored trimmed; the report name also upper-cased.
bool IsTrimmedCell(TAuditNoteCell cell) {
  return cell == ancTag || cell == ancReport || cell == ancRowKey || cell == ancFormula ||
         cell == ancItem;
}

std::string RenameFailedText(const char *head, const std::string &path) {
  return std::string(head) + path + AuditNoteRenameFailed;
}

} // namespace

TAuditNote::TAuditNote(taskmodel::TTask &task, std::string programFolder, xbase::Code4 *engine)
    : TFileTaskReport(task), task_(task), programFolder_(std::move(programFolder)) {
  SetTableEngine(engine);
  try {
    // Old names have to be dealt with before Load, which looks only for the new one. If either
    // step fails, the task option is switched off and the exception passes on.
    MigrateOldNames();
    Load();
  } catch (...) {
    task_.Options().Option.NeedAuditNote = false;
    throw;
  }
}

std::string TAuditNote::RpfPath(const std::string &programFolder) {
  return common::IncludeTrailingBackslash(programFolder) + AuditNoteRpfRelPath;
}

void TAuditNote::MigrateOldNames() {
  const std::string folder = common::IncludeTrailingBackslash(programFolder_);
  const std::string oldRpf = folder + OldAuditNoteRpfRelPath;
  const std::string rpf = RpfPath();
  if (fs::FileExists(oldRpf) && !fs::FileExists(rpf) && !fs::RenameFile(oldRpf, rpf))
    throw rtl::Exception(RenameFailedText(AuditNoteRpfRenameHead, rpf));
  if (task_.TaskFile.empty())
    return;
  const std::string data = task_.Paths().DataRootPath() + taskmodel::MainDataSetName + "\\";
  auto entries = fs::ListDir(data, std::string(kOldTableName) + ".*");
  if (!entries)
    return;
  for (const fs::DirEntry &entry : *entries) {
    if (entry.isDirectory)
      continue;
    // The old name's 13 characters are cut off and the rest kept, so AUDITNOTE-SYS.DBF becomes the
    // new report name with .DBF. A target that already exists is left alone rather than
    // overwritten.
    const std::string target = data + taskmodel::AuditNoteReportName +
                               entry.name.substr(std::string_view(kOldTableName).size());
    if (fs::FileExists(target))
      continue;
    if (!fs::RenameFile(data + entry.name, target))
      throw rtl::Exception(RenameFailedText(AuditNoteTableRenameHead, target));
  }
}

void TAuditNote::Load() {
  taskmodel::LoadReportFromFile(Report(), RpfPath());
  Report().Name = taskmodel::AuditNoteReportName;
  BindCells();
  task_.Options().Option.NeedAuditNote = true;
}

TDataCell *TAuditNote::CellByTitle(std::string_view title) const {
  for (TDataCell *cell : Report().DataCells)
    if (cell->TitleOrFieldName() == title)
      return cell;
  return nullptr;
}

// Other methods use cells_ without a null check, so a missing title must throw here. The pointers
// lead into the loaded report and need binding again after another load.
void TAuditNote::BindCells() {
  for (int i = 0; i < ancCount; ++i) {
    const auto cell = static_cast<TAuditNoteCell>(i);
    cells_[i] = CellByTitle(AuditNoteCellTitles[i]);
    if (cells_[i] == nullptr)
      throw rtl::Exception(AuditNoteMissingCellText(cell));
  }
}

taskmodel::TRpDataset &TAuditNote::NoteTable() {
  if (Table() == nullptr || !Table()->IsOpen())
    OpenTable(task_.Paths().DataSetPath());
  if (Table() == nullptr || !Table()->IsOpen())
    throw rtl::Exception(std::string(taskmodel::AuditNoteReportName) +
                         taskmodel::StructureMismatchText);
  return Table()->Table();
}

std::string TAuditNote::FieldOf(TAuditNoteCell cell) const {
  return gbk::UpperCase(cells_[cell]->FieldName());
}

int TAuditNote::WidthOf(TAuditNoteCell cell) const {
  return cells_[cell]->Len;
}

// Even a const read may have to open the table, hence the cast. At the end of the table it returns
// an empty text, which is what the getters give after a failed Find.
std::string TAuditNote::Read(TAuditNoteCell cell) const {
  auto *self = const_cast<TAuditNote *>(this);
  taskmodel::TRpDataset &table = self->NoteTable();
  if (table.AtEnd())
    return std::string();
  return table.GetFieldText(FieldOf(cell));
}

// Locks the current record once per edit; a record being appended is not locked here. editing_ is
// set only after RecordLock returns, so a lock that throws leaves no edit pending.
void TAuditNote::Edit() {
  taskmodel::TRpDataset &table = NoteTable();
  if (table.Appending() || editing_)
    return;
  table.RecordLock();
  editing_ = true;
}

void TAuditNote::Write(TAuditNoteCell cell, std::string_view text) {
  Edit();
  std::string value(text);
  // Trimming comes before padding, otherwise leading blanks would use up width: " zb01 " as a
  // report name becomes ZB01 and, at a width of 20, 16 blanks.
  if (IsTrimmedCell(cell))
    value = rtl::Trim(value);
  if (cell == ancReport)
    value = gbk::UpperCase(value);
  // Key texts are stored cut exactly as the search key cuts them.
  if (cells_[cell]->TypeLetter() == 'C')
    value = common::PadRightText(value, WidthOf(cell), ' ');
  NoteTable().SetFieldText(FieldOf(cell), value);
}

std::string TAuditNote::Tag() const {
  return Read(ancTag);
}
std::string TAuditNote::ReportName() const {
  return Read(ancReport);
}
std::string TAuditNote::Formula() const {
  return Read(ancFormula);
}
std::string TAuditNote::Explanation() const {
  return Read(ancExplanation);
}
std::string TAuditNote::RowKey() const {
  return Read(ancRowKey);
}
std::string TAuditNote::Message() const {
  return Read(ancMessage);
}
std::string TAuditNote::Item() const {
  return Read(ancItem);
}
std::string TAuditNote::Registrant() const {
  return Read(ancRegistrant);
}
std::string TAuditNote::ModifyTime() const {
  return Read(ancModified);
}
void TAuditNote::SetTag(std::string_view text) {
  Write(ancTag, text);
}
void TAuditNote::SetReportName(std::string_view text) {
  Write(ancReport, text);
}
void TAuditNote::SetRowKey(std::string_view text) {
  Write(ancRowKey, text);
}
void TAuditNote::SetFormula(std::string_view text) {
  Write(ancFormula, text);
}
void TAuditNote::SetMessage(std::string_view text) {
  Write(ancMessage, text);
}
void TAuditNote::SetExplanation(std::string_view text) {
  Write(ancExplanation, text);
}
void TAuditNote::SetItem(std::string_view text) {
  Write(ancItem, text);
}
void TAuditNote::SetRegistrant(std::string_view text) {
  Write(ancRegistrant, text);
}

void TAuditNote::SetModifyTime(double when) {
  Write(ancModified, rtl::FormatDateTime(kModifyTimeFormat, when));
}

std::string TAuditNote::RecordKey() {
  const taskmodel::TTaskContext &context = task_.Context();
  return taskmodel::MakeUnitKey(context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype,
                                Table()->Options().UnitCodeWidth);
}

// Leaves the table on the first valid note with the key, or at the end when there is none, so that
// after a miss the getters cannot show some other note.
bool TAuditNote::Find(const TReport &audited, std::string_view tag, std::string_view rowKey,
                      std::string_view formula) {
  taskmodel::TRpDataset &table = NoteTable();
  if (!gbk::SameText(table.TagName(), taskmodel::MainIndexTag))
    table.SetTag(taskmodel::MainIndexTag);
  // The order must follow the fields of TAuditNoteWidths: all four are int, so a swap would
  // compile and give wrong keys.
  const TAuditNoteWidths widths{WidthOf(ancTag), WidthOf(ancReport), WidthOf(ancFormula),
                                WidthOf(ancRowKey)};
  const std::string key = AuditNoteSearchKey(RecordKey(), widths, tag, audited, formula, rowKey);
  bool found = table.Seek(key);
  while (found && !table.IsValidRecord())
    found = table.SeekNext(key);
  if (!found)
    table.GoEof();
  return found;
}

std::string TAuditNote::NoteOf(const TReport &audited, int itemIndex, std::string_view rowKey) {
  if (itemIndex < 0 || itemIndex >= audited.AuditItems.Count())
    return std::string();
  const taskmodel::TAuditItem &item = *audited.AuditItems.At(itemIndex);
  if (!Find(audited, item.audittag, rowKey, item.zz))
    return std::string();
  return Explanation();
}

// Removes all notes under the key, duplicates included. The formula is a parameter, not taken from
// the item, so notes of a formula that has since changed can be removed too. An index out of
// range, or the notes report itself, does nothing.
void TAuditNote::DeleteNotes(const TReport &audited, int itemIndex, std::string_view formula,
                             std::string_view rowKey) {
  if (&audited == &Report() || itemIndex < 0 || itemIndex >= audited.AuditItems.Count())
    return;
  const std::string tag = audited.AuditItems.At(itemIndex)->audittag;
  taskmodel::TRpDataset &table = NoteTable();
  // Each pass searches anew, so the loop relies on Find passing over a record once it is deleted.
  while (Find(audited, tag, rowKey, formula)) {
    table.DeleteRecord();
    xbase::CheckEngineResult(table.Engine(), table.Handle()->FlushRecord());
    table.Unlock();
  }
}

// BeginAppend comes first, so that Write sees an appending table and takes no record lock. The
// caller fills in the tag, report and formula and ends with Post.
void TAuditNote::BeginNewNote() {
  taskmodel::TRpDataset &table = NoteTable();
  table.BeginAppend();
  const taskmodel::TTaskContext &context = task_.Context();
  Table()->SetKeyFields({context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype, "", ""});
  table.SetFieldText(taskmodel::TotalRowField, kNoteRowFlag);
  SetModifyTime(rtl::Now());
  SetRegistrant(task_.RegInfo.UserId);
}

// Completes an append or a locked edit and does nothing when neither is under way. editing_ is
// cleared before the flush, and the record is unlocked even if the flush throws, so the next Edit
// takes a new lock.
void TAuditNote::Post() {
  taskmodel::TRpDataset &table = NoteTable();
  if (table.Appending()) {
    table.Post();
    return;
  }
  if (!editing_)
    return;
  editing_ = false;
  try {
    xbase::CheckEngineResult(table.Engine(), table.Handle()->FlushRecord());
  } catch (...) {
    table.Unlock();
    throw;
  }
  table.Unlock();
}

bool TAuditNote::ReadNote(const TReport &audited, std::string_view tag, std::string_view rowKey,
                          std::string_view formula, TAuditNoteEntry &entry) {
  if (!Find(audited, tag, rowKey, formula))
    return false;
  entry.Tag = Tag();
  entry.ReportName = ReportName();
  entry.RowKey = RowKey();
  entry.Formula = Formula();
  entry.Message = Message();
  entry.Explanation = Explanation();
  entry.Item = Item();
  entry.Registrant = Registrant();
  entry.Modified = ModifyTime();
  return true;
}

// Updates the note with the same key or adds one. An existing note keeps its registrant. The
// report name comes from audited, and the registrant and time in entry are not used: a new note
// takes the task's user, and the time is the current one.
void TAuditNote::WriteNote(const TReport &audited, const TAuditNoteEntry &entry) {
  if (Find(audited, entry.Tag, entry.RowKey, entry.Formula)) {
    SetModifyTime(rtl::Now());
  } else {
    BeginNewNote();
    SetTag(entry.Tag);
    SetReportName(audited.Name);
    SetFormula(entry.Formula);
    if (audited.Kind == taskmodel::rkPlanar)
      SetRowKey(entry.RowKey);
  }
  try {
    SetMessage(entry.Message);
    SetExplanation(entry.Explanation);
    SetItem(entry.Item);
    Post();
  } catch (...) {
    // Gives up the edit and its lock. editing_ must be reset, or the next Edit would take the lock
    // for still held and skip locking.
    taskmodel::TRpDataset &table = NoteTable();
    editing_ = false;
    table.RefreshRecord();
    table.Unlock();
    throw;
  }
}

// Walks the records and deletes stale notes one at a time, flushing each before its lock is
// released. Notes filed under the notes report itself are kept. The stored name is padded to its
// width, so it is trimmed before the lookup.
void TAuditNote::Pack() {
  taskmodel::TRpDataset &table = NoteTable();
  // Record order: the key scope of the index tag stays as it was.
  taskmodel::TRpPositionScope keep(table, "");
  table.GoTop();
  while (!table.AtEnd()) {
    const std::string name = table.GetFieldText(FieldOf(ancReport));
    const TReport *report = taskmodel::FileReportOf(task_, rtl::Trim(name));
    if (report != &Report() && AuditNoteIsStale(report, table.GetFieldText(FieldOf(ancFormula)))) {
      table.DeleteRecord();
      xbase::CheckEngineResult(table.Engine(), table.Handle()->FlushRecord());
      table.Unlock();
    }
    table.NextRecord();
  }
}

// Null when the task has no notes report or when that report is of another class.
TAuditNote *AuditNoteOf(const taskmodel::TTask &task) {
  return dynamic_cast<TAuditNote *>(task.Reports().AuditNoteReport());
}

// Builds a grid of 3 rows and 9 columns: the caption on top, the titles below it and the data
// cells in the last row. Titles come from AuditNoteCellTitles, the same array BindCells searches
// by, so the two cannot drift apart.
void WriteAuditNoteDefinition(const std::string &path) {
  TReport report(nullptr);
  report.Name = taskmodel::AuditNoteReportName;
  report.DetailName = AuditNoteDefinitionCaption;
  report.Kind = taskmodel::rkPlanar;
  const int cols = static_cast<int>(std::size(kNoteCellDefs));
  report.SetGridSize(3, cols, 24, 96);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < cols; ++c) {
      taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell();
      main->SetLabelText(std::string());
      main->Text.clear();
    }
  report.CellAt(0, 0)->MainCell()->Text = AuditNoteDefinitionCaption;
  // Indexed by cell, not by column, so that the index definition can list the cells in search key
  // order; with the present table these are columns 0, 1, 4 and 3.
  std::string keyCells[ancCount];
  for (int c = 0; c < cols; ++c) {
    const TNoteCellDef &def = kNoteCellDefs[c];
    const std::string title = AuditNoteCellTitles[def.Cell];
    taskmodel::TMainCell *label = report.CellAt(1, c)->MainCell();
    label->SetLabelText(title);
    label->Text = title;
    taskmodel::TMainCell *main = report.CellAt(2, c)->MainCell();
    main->Kind = taskmodel::ckData;
    TDataCell *cell = main->DataCell();
    cell->Id = c + 1;
    cell->DataType = def.Type;
    cell->Len = def.Len;
    cell->Dec = 0;
    cell->SetExtraText(&taskmodel::TDataCellExtras::DBFieldName, title);
    keyCells[def.Cell] = main->CellName();
  }
  report.AfterLoad();
  // The index orders notes by tag, report, formula and row key.
  report.ExtProps.Add("D2mainindexdef=" + keyCells[ancTag] + "," + keyCells[ancReport] + "," +
                      keyCells[ancFormula] + "," + keyCells[ancRowKey]);
  fs::ForceDirectories(common::ExtractFilePath(path));
  taskmodel::SaveReportToFile(report, path);
}

// The folder is captured by copy because the registered maker outlives this call. The maker
// returns null, so no notes report is made, when the definition exists under neither name or the
// task's reports do not call for notes. The old name counts because the constructor renames that
// file.
void InstallAuditNotes(const std::string &programFolder) {
  taskmodel::RegisterAuditNoteMaker(
      [programFolder](taskmodel::TTask &task) -> std::unique_ptr<taskmodel::TTaskReport> {
        const std::string folder = common::IncludeTrailingBackslash(programFolder);
        if (!fs::FileExists(folder + AuditNoteRpfRelPath) &&
            !fs::FileExists(folder + OldAuditNoteRpfRelPath))
          return nullptr;
        std::vector<const TReport *> reports;
        for (int i = 0; i < task.DataReports.Count(); ++i)
          if (const TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
            reports.push_back(report);
        if (!TaskWantsAuditNotes(reports))
          return nullptr;
        auto *loader = dynamic_cast<taskmodel::TReportFileLoader *>(task.Reports().ReportLoader());
        return std::make_unique<TAuditNote>(task, programFolder,
                                            loader ? &loader->Engine() : nullptr);
      });
}

} // namespace calc
