// Per-unit marks kept in the unit table: suspect units, new units, the BI
// and modified marks, and the cells of data returned by the upper level.
// Each writes the current record of the unit table; the walks over records
// put the table back on its tag and record afterwards.
#include "taskmodel/context/task_context.h"

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace taskmodel {

namespace {

constexpr const char *kSuspectCellTitle = "疑似填报有误企业";
constexpr const char *kSuspectValue = "01";
constexpr const char *kNewUnitCellTitle = "ISXCQY";
constexpr const char *kBackUserCellTitle = "BACKUSER";
constexpr const char *kBackUpdateCellTitle = "BACKUPDATE";
// Stands for a field name not yet searched for. It differs from empty text, which means searched
// and not found, so that a missing cell is not looked for on every call.
constexpr const char *kNotLookedUp = "\x01";

// The cell name of a full name "REPORT->NAME".
std::string CellNameOfFullName(const std::string &fullName) {
  // "UNITS->A5" gives "A5"; a name without the arrow comes back whole.
  const std::size_t arrow = gbk::Find(fullName, "->");
  return arrow == std::string::npos ? fullName : fullName.substr(arrow + 2);
}

bool ReadsAsLogicalTrue(std::string_view text) {
  const std::string value = rtl::Trim(text);
  // True for "1" and for text that begins with T or Y in either case, such as "true" or "y". Blank
  // text is false, and the test for empty guards the access to the first character.
  return value == "1" ||
         (!value.empty() && (gbk::AsciiUpper(value[0]) == 'T' || gbk::AsciiUpper(value[0]) == 'Y'));
}

const char *FlagText(int value) {
  // Any value but 0 is stored as "1".
  return value ? "1" : "0";
}

} // namespace

std::string TTaskContext::UnitReportFieldByTitle(char typeLetter, std::string_view title) const {
  IContextReport *report = UnitReport();
  if (!report)
    return {};
  // The first cell with the title wins; a type letter of 0 accepts cells of every type.
  for (IContextDataCell *cell : report->DataCells())
    if ((typeLetter == 0 || cell->TypeLetter() == typeLetter) && cell->Title() == title)
      return cell->FieldName();
  return {};
}

// Calls f with the unit table standing on each listed record in turn. Numbers the table cannot go
// to are skipped.
template <class F> void TTaskContext::ForEachRecord(const std::vector<long> &records, F &&f) {
  IUnitTable *table = UnitTable();
  if (!table)
    return;
  // Puts the caller's tag and record back on leaving, also when f throws.
  TTablePositionScope keep(*table, MainIndexTag);
  for (long recNo : records)
    if (table->GotoRecNo(recNo))
      f(*table);
}

// Walks the records of the current period through the main index. f must leave the table on the
// same record and tag, because SeekNext goes on from there.
template <class F> void TTaskContext::ForEachRecordOfBbq(F &&f) {
  IUnitTable *table = UnitTable();
  if (!table)
    return;
  TTablePositionScope keep(*table, MainIndexTag);
  // Seek compares the beginning of keys, so the code is padded to 8 characters: a bare "2024"
  // would also match keys that begin with "202403".
  const std::string key = common::PadRightText(CurrentBbq, 8, ' ');
  for (bool on = table->Seek(key); on; on = table->SeekNext(key))
    f(*table);
}

// --- Suspect units ----------------------------------------------------------

std::string TTaskContext::SuspectFieldName() {
  // Only a name that was found is kept; while it is empty, each call searches the cells again.
  if (!SuspectField.empty())
    return SuspectField;
  IContextReport *report = UnitReport();
  if (!report)
    return {};
  for (IContextDataCell *cell : report->DataCells())
    if (cell->TypeLetter() == 'C' && cell->Title() == kSuspectCellTitle) {
      SuspectField = CellNameOfFullName(cell->FullName());
      break;
    }
  return SuspectField;
}

void TTaskContext::RebuildSuspectUnits() {
  const std::string field = SuspectFieldName();
  if (field.empty())
    return;
  SuspectUnits.Clear();
  ForEachRecordOfBbq([&](IUnitTable &table) {
    if (table.FieldText(field) == kSuspectValue)
      SuspectUnits.Add(table.FieldText(UnitIdField));
  });
}

bool TTaskContext::IsSuspectUnit(std::string_view unitId) const {
  int index = 0;
  return SuspectUnits.Find(unitId, index);
}

// Works on the record the unit table stands on and keeps the stored mark, SuspectUnits and the
// listeners in step. An empty field argument means the task's own suspect cell.
void TTaskContext::SetSuspect(bool on, const std::string &field) {
  const std::string name = field.empty() ? SuspectFieldName() : field;
  IUnitTable *table = UnitTable();
  if (name.empty() || !table || !table->HasField(name) || table->RecNo() <= 0)
    return;
  const bool isSuspect = table->FieldText(name) == kSuspectValue;
  // An unchanged mark ends here, so the record is not written, the unit is not added to the list
  // again and no event is raised.
  if (on == isSuspect)
    return;
  const std::string unitId = table->FieldText(UnitIdField);
  table->SetFieldText(name, on ? kSuspectValue : "");
  table->Post();
  if (on) {
    SuspectUnits.Add(unitId);
  } else {
    int index = 0;
    if (SuspectUnits.Find(unitId, index))
      SuspectUnits.Delete(index);
  }
  // Raised last, so a handler finds both the record and the list already updated.
  if (OnSuspectChanged)
    OnSuspectChanged(*this, on);
}

void TTaskContext::SetSuspectForRecords(bool on, const std::vector<long> &records) {
  // ForEachRecord moves the unit table to each record, and SetSuspect then writes the current one,
  // so the event can fire once for each changed record.
  ForEachRecord(records, [&](IUnitTable &) { SetSuspect(on); });
}

// --- New units --------------------------------------------------------------

void TTaskContext::RebuildNewUnitIds() {
  // Cleared before the early exits, so with register type 1 or without the marking cell no unit
  // counts as new.
  NewUnitIds.Clear();
  if (host_.RegisterType() == 1)
    return;
  // Any cell type is accepted here, since ReadsAsLogicalTrue understands several ways to store a
  // yes.
  const std::string field = UnitReportFieldByTitle(0, kNewUnitCellTitle);
  if (field.empty())
    return;
  ForEachRecordOfBbq([&](IUnitTable &table) {
    if (ReadsAsLogicalTrue(table.FieldText(field)))
      NewUnitIds.Add(table.FieldText(UnitIdField));
  });
}

bool TTaskContext::IsNewUnit(std::string_view unitId) const {
  int index = 0;
  return NewUnitIds.Find(unitId, index);
}

// --- Marks ------------------------------------------------------------------

std::string TTaskContext::BiMarkFieldName() {
  // The search waits until there is a unit report. Until then the placeholder stays, and a later
  // call tries again instead of settling on not found.
  if (BiMarkField == kNotLookedUp && UnitReport())
    BiMarkField = UnitReportFieldByTitle('C', BiMarkCaption);
  // The placeholder must not leave this method, as callers take any text that is not empty for a
  // field name.
  return BiMarkField == kNotLookedUp ? std::string() : BiMarkField;
}

std::string TTaskContext::ModifiedMarkFieldName() {
  if (ModifiedMarkField == kNotLookedUp && UnitReport())
    ModifiedMarkField = UnitReportFieldByTitle('C', ModifiedMarkCaption);
  return ModifiedMarkField == kNotLookedUp ? std::string() : ModifiedMarkField;
}

void TTaskContext::WriteMarkField(const std::string &field, int value) {
  if (IContextReport *report = UnitReport())
    SetRecordFields(*report, {field}, {FlagText(value)});
}

void TTaskContext::SetBiMark(int value) {
  const std::string field = BiMarkFieldName();
  const IUnitTable *table = UnitTable();
  if (field.empty() || !table || !table->HasField(field))
    return;
  // Compared with the record being written: in a walk over records the
  // sheet's cell shows another unit.
  if (table->FieldText(field) == FlagText(value))
    return;
  WriteMarkField(field, value);
  if (OnBiMarkChanged)
    OnBiMarkChanged(*this, value);
}

// Unlike SetBiMark, this writes without comparing first and raises no event.
void TTaskContext::SetModifiedMark(int value) {
  const std::string field = ModifiedMarkFieldName();
  if (!field.empty())
    WriteMarkField(field, value);
}

void TTaskContext::SetBiMarkForRecords(int value, const std::vector<long> &records) {
  ForEachRecord(records, [&](IUnitTable &) { SetBiMark(value); });
}

void TTaskContext::SetModifiedMarkForRecords(int value, const std::vector<long> &records) {
  ForEachRecord(records, [&](IUnitTable &) { SetModifiedMark(value); });
}

bool TTaskContext::IsBiMarkSet() {
  const std::string field = BiMarkFieldName();
  const IUnitTable *table = UnitTable();
  // Compares with the exact text that FlagText stores, so other ways to write a yes do not count
  // as set.
  return !field.empty() && table && table->FieldText(field) == "1";
}

bool TTaskContext::IsModifiedMarkSet() {
  const std::string field = ModifiedMarkFieldName();
  const IUnitTable *table = UnitTable();
  return !field.empty() && table && table->FieldText(field) == "1";
}

// Writes names[i] with values[i] into the current record of the report's table. Reports of a kind
// other than 0, lists of different length and a table on no record are turned away before anything
// is written.
void TTaskContext::SetRecordFields(IContextReport &report, const std::vector<std::string> &names,
                                   const std::vector<std::string> &values) {
  IUnitTable *table = report.Table();
  if (report.Kind() != 0 || !table || names.size() != values.size() || table->RecNo() <= 0)
    return;
  bool changed = false;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (table->HasField(names[i])) {
      table->SetFieldText(names[i], values[i]);
      changed = true;
    }
  // One Post covers all the fields, and none is made when no name matched.
  if (changed)
    table->Post();
}

void TTaskContext::SetRecordFieldsForRecords(const std::vector<long> &records,
                                             IContextReport &report,
                                             const std::vector<std::string> &names,
                                             const std::vector<std::string> &values) {
  // The walk moves the unit table, while SetRecordFields writes to the table of the given report.
  // The listed records are reached only when both are the same table.
  ForEachRecord(records, [&](IUnitTable &) { SetRecordFields(report, names, values); });
}

// --- Returned data ----------------------------------------------------------

void TTaskContext::LoadReturnedDataFields() {
  // Emptied first, so a cell the report no longer has leaves an empty name, which the methods
  // below read as absent.
  BackUserField.clear();
  BackUpdateField.clear();
  IContextReport *report = UnitReport();
  if (!report)
    return;
  for (IContextDataCell *cell : report->DataCells()) {
    const std::string title = cell->Title();
    // The first cell with each title wins; later ones do not replace it.
    if (title == kBackUserCellTitle && BackUserField.empty())
      BackUserField = CellNameOfFullName(cell->FullName());
    else if (title == kBackUpdateCellTitle && BackUpdateField.empty())
      BackUpdateField = CellNameOfFullName(cell->FullName());
  }
}

std::string TTaskContext::ReturnedUserCondition() const {
  const IContextReport *report = UnitReport();
  if (BackUserField.empty() || !report)
    return {};
  // For a report FM and a cell A9 this builds FM->A9<>"", which selects the units whose
  // returned-user cell is filled.
  return report->Name() + "->" + BackUserField + "<>\"\"";
}

std::string TTaskContext::ReturnedDataCondition() const {
  const std::string user = ReturnedUserCondition();
  // Both cells are needed. A user condition that is not empty also proves that there is a unit
  // report, which the line below relies on.
  if (BackUpdateField.empty() || user.empty())
    return {};
  return "(" + user + ") & (" + UnitReport()->Name() + "->" + BackUpdateField + "= \"1\" )";
}

bool TTaskContext::ReadReturnedData(std::string_view unitId, std::string &user, std::string &flag) {
  IUnitTable *table = UnitTable();
  if (!HasReturnedUserCell() || !table)
    return false;
  TTablePositionScope keep(*table, MainIndexTag);
  // Looks for the unit's record of type "0" in the current period. When it is missing, user and
  // flag keep what the caller had in them.
  if (!table->Seek(MakeRecordKey(CurrentBbq, unitId, "0")))
    return false;
  user = table->FieldText(BackUserField);
  // The flag is optional: without an update cell it comes back empty and the call still succeeds.
  flag = HasReturnedUpdateCell() ? table->FieldText(BackUpdateField) : std::string();
  return true;
}

void TTaskContext::ClearReturnedData() {
  if (!HasReturnedUserCell())
    return;
  // Clears the marks on every record of the current period; ClearReturnedDataOfRecords does the
  // same for the listed records only.
  ForEachRecordOfBbq([&](IUnitTable &table) {
    SetRecordFields(*UnitReport(), {BackUserField, BackUpdateField}, {"", ""});
  });
}

void TTaskContext::ClearReturnedDataOfRecords(const std::vector<long> &records) {
  if (!HasReturnedUserCell())
    return;
  ForEachRecord(records, [&](IUnitTable &) {
    SetRecordFields(*UnitReport(), {BackUserField, BackUpdateField}, {"", ""});
  });
}

} // namespace taskmodel
