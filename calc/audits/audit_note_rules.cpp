/*
 * Tells whether a task's reports hold checks that carry notes, composes the key under which a note
 * record is sought, and finds out when a note's formula no longer belongs to its report. Formulas
 * are compared by a cut head, so both sides go through the same cut first.
 */
#include "calc/audits/audit_note_rules.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"

namespace calc {

namespace {

constexpr std::size_t kNoteTagLength = 10;

bool IsNoteTag(const std::string &tag) {
  // The size is tested first, so skipping two characters below stays within the tag. Those two may
  // be anything; the other eight must be digits.
  if (tag.size() != kNoteTagLength || tag == taskmodel::BuiltinAuditId)
    return false;
  return std::all_of(tag.begin() + 2, tag.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NoteFormulaHead(std::string_view formula) {
  return std::string(gbk::Cut(formula, kAuditNoteFormulaCompare));
}

} // namespace

std::string AuditNoteMissingCellText(TAuditNoteCell cell) {
  return std::string(AuditNoteCellTitles[cell]) + AuditNoteCellWord + AuditNoteCellMissing;
}

bool TaskWantsAuditNotes(const std::vector<const taskmodel::TReport *> &dataReports) {
  for (const taskmodel::TReport *report : dataReports) {
    if (report == nullptr || report->Kind > taskmodel::rkPlanar)
      continue;
    for (int i = 1; i < report->AuditItems.Count(); ++i)
      if (IsNoteTag(report->AuditItems.At(i)->audittag))
        return true;
  }
  return false;
}

std::string AuditNoteSearchKey(std::string_view recordKey, const TAuditNoteWidths &widths,
                               std::string_view tag, const taskmodel::TReport &audited,
                               std::string_view formula, std::string_view rowKey) {
  // Each part is padded to its own width so that the next one starts at a fixed offset. A row key
  // is added for a planar report only.
  std::string key = std::string(recordKey) + "0";
  key += common::PadRightText(tag, widths.Tag, ' ');
  key += common::PadRightText(gbk::UpperCase(audited.Name), widths.Report, ' ');
  key += common::PadRightText(rtl::Trim(formula), widths.Formula, ' ');
  if (audited.Kind == taskmodel::rkPlanar && !rowKey.empty())
    key += common::PadRightText(rtl::Trim(rowKey), widths.RowKey, ' ');
  return key;
}

bool AuditNoteIsStale(const taskmodel::TReport *noteReport, std::string_view noteFormula) {
  // Without a report nothing can be compared, and the note counts as current.
  if (noteReport == nullptr)
    return false;
  const std::string head = NoteFormulaHead(noteFormula);
  for (int i = 0; i < noteReport->AuditItems.Count(); ++i)
    if (gbk::SameText(NoteFormulaHead(noteReport->AuditItems.At(i)->zz), head))
      return false;
  return true;
}

} // namespace calc
