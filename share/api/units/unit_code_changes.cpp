/*
 * Turns the old and new codes of one unit into a single TUnitRecode and hands it to
 * RecodeUnitInTables. ChangeUnitCodes first settles which kinds of change are present and which
 * unit-list fields they set, then lets UnitCodeChangesPeriodAccepted sift the periods. The table
 * lists come last: a new unit code goes to the report tables, the other fields to the unit table
 * alone.
 */
#include "taskmodel/units/unit_code_changes.h"

#include <algorithm>

#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"

namespace taskmodel {

namespace {

// Empty when the report has no cell of that title; setField then drops the value instead of naming
// a field that is not there.
std::string UnitCodeChangesFieldOf(const TReport &report, const char *title) {
  const TDataCell *cell = report.DataCellByTitle(title);
  return cell ? cell->FieldName() : std::string();
}

// Whether the unit's record of the period may change; the log says why not.
bool UnitCodeChangesPeriodAccepted(const TUnitCodeTables &tables, const std::string &bbq,
                                   const TUnitCodeChange &change) {
  TRpDataset &table = *tables.UnitTable;
  const std::string caption = BbqCaption(bbq, tables.BbqKind);
  auto log = [&](const std::string &line) {
    if (tables.Log)
      tables.Log(line);
    return false;
  };
  TRpPositionScope keep(table, MainIndexTag);
  if (!SeekUnitKeyInTable(table, bbq, change.OldId, change.Btype, tables.UnitCodeWidth))
    return log(caption + UnitNotFoundText + change.OldId);
  // Reads the record the seek above landed on, so this test must stay ahead of the next seek,
  // which moves the table.
  if (change.CheckName && table.FieldByName(UnitNameField) &&
      rtl::Trim(table.GetFieldText(UnitNameField)) != rtl::Trim(change.OldName))
    return log(caption + UnitNameDiffersText + change.OldId + UnitNameDiffersTail);
  // Skipped when the unit code stays: the seek would find the unit's own record and refuse a mere
  // change of parent or taxpayer code.
  if (change.OldId != change.NewId &&
      SeekUnitKeyInTable(table, bbq, change.NewId, change.Btype, tables.UnitCodeWidth))
    return log(caption + "中" + change.NewId + UnitExistsText);
  return true;
}

} // namespace

bool ChangeUnitCodes(const TUnitCodeTables &tables, const std::vector<std::string> &periods,
                     const TUnitCodeChange &change) {
  if (!tables.UnitTable || !tables.UnitTable->Active() || !tables.UnitReport)
    return false;
  const bool codesChange = change.OldTaxpayerCode != change.NewTaxpayerCode ||
                           change.OldCreditCode != change.NewCreditCode;
  const bool parentChanges = change.OldParent != change.NewParent;
  const bool idChanges = change.OldId != change.NewId;
  if (!codesChange && !parentChanges && !idChanges)
    return false;
  auto isCreditCode = [&](const std::string &code) {
    return tables.IsCreditCode && tables.IsCreditCode(code);
  };

  TUnitRecode recode;
  recode.OldId = change.OldId;
  recode.NewId = change.NewId;
  recode.Btype = change.Btype;
  recode.UnitCodeWidth = tables.UnitCodeWidth;
  recode.BbqKind = tables.BbqKind;
  recode.OnTableDone = tables.OnTableDone;
  recode.JournalFolder = tables.JournalFolder;
  const std::string creditField = UnitCodeChangesFieldOf(*tables.UnitReport, CreditCodeCellTitle);
  const std::string taxpayerField =
      UnitCodeChangesFieldOf(*tables.UnitReport, TaxpayerCodeCellTitle);
  auto setField = [&](const std::string &field, const std::string &value) {
    if (!field.empty())
      recode.UnitFields.emplace_back(field, value);
  };
  if (codesChange && isCreditCode(change.NewCreditCode))
    setField(creditField, change.NewCreditCode);
  if (codesChange && change.UnitTypeFlag == 3)
    setField(taxpayerField, change.NewTaxpayerCode);
  if (parentChanges)
    setField(UpidField, change.NewParent);
  // With both new codes empty, the new unit code itself is stored: in the credit field when
  // IsCreditCode accepts it, else in the taxpayer field, which is also the choice when no
  // IsCreditCode was given.
  if (idChanges && change.NewCreditCode.empty() && change.NewTaxpayerCode.empty())
    setField(isCreditCode(change.NewId) ? creditField : taxpayerField, change.NewId);

  for (const std::string &bbq : periods)
    if (UnitCodeChangesPeriodAccepted(tables, bbq, change))
      recode.Periods.push_back(bbq);
  // No period left: an empty list would mean every period.
  if (recode.Periods.empty())
    return false;
  // Stays empty when only the parent or the codes change. For a new unit code the unit table is
  // added if the caller's list lacks it, but not listed twice.
  std::vector<TRpDataset *> recoded;
  if (idChanges) {
    recoded = tables.ReportTables;
    if (std::find(recoded.begin(), recoded.end(), tables.UnitTable) == recoded.end())
      recoded.push_back(tables.UnitTable);
  }
  return RecodeUnitInTables(recoded, {tables.UnitTable}, recode) > 0;
}

} // namespace taskmodel
