/*
 * Finds, writes and deletes the notes of audit entries in the task's notes report. Find and Save
 * both resolve the entry to its report through Audited and take the row key from RowKeyOf, so a
 * note is looked up under the same key it was written with. notes_ does the table work, and the
 * record number handed back is read from its table right after that call.
 */
#include "sheet/model/audits/audit_note_table_store.h"

#include "calc/audits/audit_note.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace sheet::model {

taskmodel::TReport *TAuditNoteTableStore::Audited(const TCheckResultItem &item) const {
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, item.ReportName);
  // Find and Save index AuditItems with this position without a check of their own, so a negative
  // or outdated index has to stop here.
  if (!report || item.ItemIndex < 0 || item.ItemIndex >= report->AuditItems.Count())
    return nullptr;
  return report;
}

// The key is the present value of the first key cell, not something stored in the entry, so the
// result depends on the row the report stands on. An empty key means the note is not tied to a
// row.
std::string TAuditNoteTableStore::RowKeyOf(const taskmodel::TReport &report) const {
  if (report.Kind != taskmodel::rkPlanar || report.MainKeyCellList.empty() || !currentRowOnly_ ||
      !currentRowOnly_())
    return std::string();
  return report.MainKeyCellList.front()->Value();
}

std::optional<std::pair<std::string, long>>
TAuditNoteTableStore::Find(const TCheckResultItem &item) {
  taskmodel::TReport *report = Audited(item);
  if (!report)
    return std::nullopt;
  calc::TAuditNoteEntry entry;
  if (!notes_.ReadNote(*report, report->AuditItems.At(item.ItemIndex)->audittag, RowKeyOf(*report),
                       item.Formula, entry))
    return std::nullopt;
  return std::make_pair(entry.Explanation, notes_.NoteTable().RecordNumber());
}

long TAuditNoteTableStore::Save(const TCheckResultItem &item, const std::string &note) {
  taskmodel::TReport *report = Audited(item);
  if (!report)
    return -1;
  const std::string rowKey = RowKeyOf(*report);
  if (note.empty()) {
    notes_.DeleteNotes(*report, item.ItemIndex, item.Formula, rowKey);
    return -1;
  }
  calc::TAuditNoteEntry entry;
  entry.Tag = report->AuditItems.At(item.ItemIndex)->audittag;
  entry.RowKey = rowKey;
  entry.Item = rowKey;
  entry.Formula = item.Formula;
  entry.Message = item.ListText;
  entry.Explanation = note;
  notes_.WriteNote(*report, entry);
  return notes_.NoteTable().RecordNumber();
}

} // namespace sheet::model
