// The audit notes report: a unit's explanations of failed checks ("情况说明")
// when the task keeps no audit detail report. It is a report of the task
// (listed under AUDITNOTE_SYS among the data reports) whose definition
// ships with the program ("Auditnote\AUDITNOTE_SYS.RPF" below the program
// folder) and whose table "data\<set>\AUDITNOTE_SYS.Dbf" holds one record
// per explained failure of a unit in a period. The rules that need no table
// are audit_note_rules.h.
//
// Table: the key fields of every report table, ISHJ "0" on every note, and
// the nine cells found by title. Its "MainIndex" orders records by unit
// record key, ISHJ, tag, report name, formula and row key, each text padded
// or cut to its cell's width, so one seek finds the note of an audit item.
// Texts are stored cut and padded exactly as the search key has them.
//
// Life cycle: InstallAuditNotes registers the maker with the task model;
// a task that opens its reports asks it once (TTaskReports::EnsureAuditNote). The
// maker renames files of the older name, loads the definition, binds the
// nine cells and switches the task's "NeedAuditNote" on; a failure there
// switches it off and passes on. The table opens with the task's data set
// (or on first use) and closes with the task.
#pragma once

#include <string>
#include <string_view>

#include "calc/audits/audit_note_rules.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace calc {

inline constexpr const char *AuditNoteDefinitionCaption = "审核说明";

// One note as the audit pane reads and writes it.
struct TAuditNoteEntry {
  std::string Tag;
  std::string ReportName;
  std::string RowKey;
  std::string Formula;
  std::string Message;
  std::string Explanation;
  std::string Item; // display text of the row key
  std::string Registrant;
  std::string Modified; // "yyyy-mm-dd hh:nn:ss"
};

class TAuditNote : public taskmodel::TFileTaskReport {
public:
  // Binds the task: MigrateOldNames, then Load. A failure switches the
  // task's "NeedAuditNote" off and passes on.
  TAuditNote(taskmodel::TTask &task, std::string programFolder, xbase::Code4 *engine);

  static std::string RpfPath(const std::string &programFolder);
  std::string RpfPath() const { return RpfPath(programFolder_); }
  // The definition is the program's: the task never writes it.
  void SaveToFile(const std::string &path) override { (void)path; }

  // Renames the older "AUDITNOTE-SYS" definition and table files when no
  // file of the current name is in the way; raises "审核明细表..修复失败!"
  // / "审核明细表数据库..修复失败!" when a rename fails.
  void MigrateOldNames();
  // Reads the definition, binds the cells and switches "NeedAuditNote" on.
  void Load();
  // Raises "<title>表元 havn't  assigned!" for the first missing cell.
  void BindCells();
  taskmodel::TDataCell *CellByTitle(std::string_view title) const;

  // Seeks the note of the current unit and period; the table stands on it,
  // else at its end.
  bool Find(const taskmodel::TReport &audited, std::string_view tag, std::string_view rowKey,
            std::string_view formula);
  // The explanation of the audit item at `itemIndex`; empty when the index
  // is outside the report's check list or there is no note.
  std::string NoteOf(const taskmodel::TReport &audited, int itemIndex, std::string_view rowKey);
  // Deletes the current unit's notes of the item (never on the notes
  // report itself).
  void DeleteNotes(const taskmodel::TReport &audited, int itemIndex, std::string_view formula,
                   std::string_view rowKey);

  // The current record.
  std::string Tag() const;
  std::string ReportName() const;
  std::string Formula() const;
  std::string Explanation() const;
  std::string RowKey() const;
  std::string Message() const;
  std::string Item() const;
  std::string Registrant() const;
  std::string ModifyTime() const;
  void SetTag(std::string_view text);
  void SetReportName(std::string_view text);
  void SetRowKey(std::string_view text);
  void SetFormula(std::string_view text);
  void SetMessage(std::string_view text);
  void SetExplanation(std::string_view text);
  void SetItem(std::string_view text);
  void SetRegistrant(std::string_view text);
  // "yyyy-mm-dd hh:nn:ss" of the time.
  void SetModifyTime(double when);

  // A blank appended record for the current unit, period and type, with
  // ISHJ "0", the registration's own unit code and the time now; the
  // caller fills the rest and posts.
  void BeginNewNote();
  // Writes the appended or edited record.
  void Post();

  // For the audit pane: reads the note of an audit of the current unit and
  // period (false when there is none) and writes one (found: its message,
  // explanation and item are replaced; else a new note).
  bool ReadNote(const taskmodel::TReport &audited, std::string_view tag, std::string_view rowKey,
                std::string_view formula, TAuditNoteEntry &entry);
  void WriteNote(const taskmodel::TReport &audited, const TAuditNoteEntry &entry);

  // Deletes the notes whose report still exists but no longer has the
  // note's formula; the table's position, tag and scope are kept.
  void Pack();

  taskmodel::TRpDataset &NoteTable();

private:
  std::string FieldOf(TAuditNoteCell cell) const;
  int WidthOf(TAuditNoteCell cell) const;
  std::string Read(TAuditNoteCell cell) const;
  void Write(TAuditNoteCell cell, std::string_view text);
  void Edit();
  std::string RecordKey();

  taskmodel::TTask &task_;
  std::string programFolder_;
  taskmodel::TDataCell *cells_[ancCount] = {};
  bool editing_ = false;
};

// The task's notes report; nullptr when it keeps none.
TAuditNote *AuditNoteOf(const taskmodel::TTask &task);

// The definition the program ships: the nine titled cells on one data row
// of a variable-length table keyed by tag, report, formula and row key.
void WriteAuditNoteDefinition(const std::string &path);

// Registers the notes maker with the task model: a task gets its notes
// report when the definition file exists in the program folder (or under
// its older name) and one of its data reports has a noteworthy check.
void InstallAuditNotes(const std::string &programFolder);

} // namespace calc
