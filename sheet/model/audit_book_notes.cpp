#include "sheet/model/audit_book_notes.h"

#include "calc/audits/audit_note.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/reports/report.h"
#include "share/api/task/task.h"

namespace sheet::model {

share::api::TReport *TAuditNoteTableStore::Audited(const TCheckResultItem &item) const {
  share::api::TReport *report = share::api::FileReportOf(task_, item.ReportName);
  if (!report || item.ItemIndex < 0 || item.ItemIndex >= report->AuditItems.Count())
    return nullptr;
  return report;
}

std::string TAuditNoteTableStore::RowKeyOf(const share::api::TReport &report) const {
  if (report.Kind != share::api::rkPlanar || report.MainKeyCellList.empty() || !currentRowOnly_ ||
      !currentRowOnly_())
    return std::string();
  return report.MainKeyCellList.front()->Value();
}

std::optional<std::pair<std::string, long>>
TAuditNoteTableStore::Find(const TCheckResultItem &item) {
  share::api::TReport *report = Audited(item);
  if (!report)
    return std::nullopt;
  calc::TAuditNoteEntry entry;
  if (!notes_.ReadNote(*report, report->AuditItems.At(item.ItemIndex)->audittag, RowKeyOf(*report),
                       item.Formula, entry))
    return std::nullopt;
  return std::make_pair(entry.Explanation, notes_.NoteTable().RecordNumber());
}

long TAuditNoteTableStore::Save(const TCheckResultItem &item, const std::string &note) {
  share::api::TReport *report = Audited(item);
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
