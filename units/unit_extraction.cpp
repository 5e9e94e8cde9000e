/*
 * Copies the units of one period from the report data into the unit list. ExtractUnits walks the
 * period's records and hands each to ExtractOneUnit, which rewrites a unit already listed or
 * appends a new one and then raises its parent's due count. The contact details come from fields
 * chosen beforehand, for which the other functions list the character cells and suggest one by its
 * title.
 */
#include "units/list/unit_extraction.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "units/record_helpers.h"
#include "units/list/user_list.h"

namespace units {

namespace unit_extraction_detail {

// Fills the list's current record without posting it; the caller has started an append or a
// rewrite. A contact field that was not chosen keeps what the list already has.
void CopyUnitRecord(TUserList &list, TRpDataset &unit, const TExtractOptions &options) {
  list.SetUpid(GetRecordUpid(unit));
  list.SetUserId(GetRecordUserId(unit));
  list.SetUserName(GetRecordUserName(unit));
  list.SetBtype(GetRecordBtype(unit));
  if (!options.TelField.empty())
    list.SetTel1(rtl::Trim(unit.GetFieldText(options.TelField)));
  if (!options.FaxField.empty())
    list.SetFax(rtl::Trim(unit.GetFieldText(options.FaxField)));
  if (!options.MailField.empty())
    list.SetEmail(rtl::Trim(unit.GetFieldText(options.MailField)));
}

// Writes one unit; false when it was skipped.
bool ExtractOneUnit(TUserList &list, TRpDataset &unit, const TExtractOptions &options) {
  const std::string code = GetRecordUserId(unit), type = GetRecordBtype(unit);
  // A code the list cannot hold would be cut and meet another unit's.
  if (code.size() > list.PadCode("").size() || GetRecordUpid(unit).size() > list.PadCode("").size())
    return false;
  if (list.Locate(code, type)) {
    if (!options.Overwrite)
      return false;
    // Rewriting leaves the parent's due count alone, so extracting the same period twice does not
    // count a unit twice.
    taskmodel::RewriteCurrentRecord(list.Table(), [&] { CopyUnitRecord(list, unit, options); });
    return true;
  }
  list.Append();
  try {
    CopyUnitRecord(list, unit, options);
  } catch (...) {
    // The started record is dropped with the next start.
    list.Table().Handle()->Engine().ErrorCodeSet(0);
    throw;
  }
  list.Post();
  // Runs after the post because it moves the list to the parent's record.
  RaiseParentDue(list, GetRecordUpid(unit));
  return true;
}

} // namespace unit_extraction_detail

using namespace unit_extraction_detail;

std::vector<TContactCell> ContactCellChoices(const taskmodel::TReport &unitReport) {
  std::vector<TContactCell> cells;
  for (const taskmodel::TDataCell *cell : unitReport.DataCells)
    if (cell && cell->TypeLetter() == 'C')
      cells.push_back({cell->TitleOrFieldName(), cell->FieldName()});
  return cells;
}

int PresetContactCell(const std::vector<TContactCell> &cells, TContactKind kind) {
  static const std::vector<const char *> telephone{"电话", "tel", "phone"};
  static const std::vector<const char *> fax{"传真", "fax"};
  static const std::vector<const char *> mail{"电子邮件", "电邮", "mail"};
  const std::vector<const char *> &words = kind == TContactKind::Telephone ? telephone
                                           : kind == TContactKind::Fax     ? fax
                                                                           : mail;
  // Cells go first and words second: the earliest cell wins, whichever word it holds. Titles "联系人"
  // and "Phone" give 1 for the telephone.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string title = gbk::LowerCase(cells[i].Title);
    for (const char *word : words)
      if (gbk::Find(title, gbk::LowerCase(word)) != std::string::npos)
        return static_cast<int>(i);
  }
  return -1;
}

int ExtractUnits(TUserList &list, TRpDataset &unitTable, const std::string &bbq,
                 const TExtractOptions &options, const std::function<bool()> &next) {
  list.SelectNameTag();
  taskmodel::TRpPositionScope keep(unitTable, taskmodel::MainIndexTag);
  const std::string key = PadBbqKey(bbq);
  const std::string own = rtl::Trim(options.OwnCode);
  int count = 0;
  for (bool found = SeekRecordKey(unitTable, key); found; found = unitTable.SeekNext(key)) {
    // Asked before the filter, so skipped records count as steps for the caller too.
    if (next && !next())
      break;
    // Both sides are compared without padding; the own code was trimmed above.
    if (options.OnlyDirectChildren && GetRecordUpid(unitTable) != own)
      continue;
    try {
      if (ExtractOneUnit(list, unitTable, options))
        ++count;
    } catch (const rtl::Exception &) {
      // This unit stays out; the others are still taken.
      list.Table().Engine().ErrorCodeSet(0);
    }
  }
  return count;
}

// Does nothing when the list has no summary unit of that code.
void RaiseParentDue(TUserList &list, const std::string &parentCode) {
  if (!list.Locate(parentCode, "9"))
    return;
  const int due = list.GetYsbhs();
  taskmodel::RewriteCurrentRecord(list.Table(), [&] { list.SetYsbhs(due + 1); });
}

} // namespace units
