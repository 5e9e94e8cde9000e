/*
 * Keeps a task's current period and unit, builds and compares the fixed-width keys that find unit
 * records, and reads and writes the flag characters of the OPTION field. Methods that need the
 * unit table fetch it through the host when called and have to cope with there being none. Walks
 * and seeks run under a TTablePositionScope, which puts the table back where it stood. The flag
 * writers change the field but leave posting the record to the caller.
 */
#include "taskmodel/context/task_context.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

namespace {

// Appends the text cut to `width` (never inside a double-byte character)
// and padded with spaces, as common::PadRightText makes it.
void AppendUnitKeyPart(std::string &key, std::string_view text, int width) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (text.size() > w)
    text = gbk::Cut(text, w);
  // Cut does not split a double-byte character and can return fewer than w bytes: two such
  // characters at width 3 give 2 bytes and one blank, so the part still fills w bytes.
  key.append(text);
  key.append(w - text.size(), ' ');
}

// Whether the key goes on from `at` with the part AppendUnitKeyPart makes;
// `at` then stands past it.
bool UnitKeyPartAt(std::string_view key, std::size_t &at, std::string_view text, int width) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (text.size() > w)
    text = gbk::Cut(text, w);
  // at moves by w only after w bytes were found, so it stays within the key and the subtraction
  // cannot wrap. What follows the text inside the part must be blanks.
  if (key.size() - at < w || key.substr(at, text.size()) != text ||
      key.substr(at + text.size(), w - text.size()).find_first_not_of(' ') !=
          std::string_view::npos)
    return false;
  at += w;
  return true;
}

} // namespace

std::string MakeUnitKey(std::string_view bbq, std::string_view unitId, std::string_view btype,
                        int unitCodeWidth) {
  // Made for every unit of a batch: one allocation.
  std::string key;
  // The 9 is 8 bytes of period code and 1 of record type. Without max, a negative width would
  // convert to a huge size.
  key.reserve(9 + static_cast<std::size_t>(std::max(unitCodeWidth, 0)));
  AssignUnitKey(key, bbq, unitId, btype, unitCodeWidth);
  return key;
}

void AssignUnitKey(std::string &key, std::string_view bbq, std::string_view unitId,
                   std::string_view btype, int unitCodeWidth) {
  key.clear();
  // With unit width 4, period "202401", unit "A1" and type "9" give 13 bytes: the period with two
  // blanks, the unit with two blanks, then the type.
  AppendUnitKeyPart(key, bbq, 8);
  AppendUnitKeyPart(key, unitId, unitCodeWidth);
  AppendUnitKeyPart(key, btype, 1);
}

bool IsUnitKey(std::string_view key, std::string_view bbq, std::string_view unitId,
               std::string_view btype, int unitCodeWidth) {
  std::size_t at = 0;
  // The parts are tested in key order because each moves at on for the next; the last test refuses
  // a key with anything left over.
  return UnitKeyPartAt(key, at, bbq, 8) && UnitKeyPartAt(key, at, unitId, unitCodeWidth) &&
         UnitKeyPartAt(key, at, btype, 1) && at == key.size();
}

TTablePositionScope::~TTablePositionScope() {
  // Runs while an exception may be unwinding: a table that cannot go back
  // must not turn one failure into a termination.
  try {
    table_.SetTag(tag_);
    if (recNo_ > 0)
      table_.GotoRecNo(recNo_);
  } catch (...) {
  }
}

TQBEItem &TQBECollections::Add() {
  // Items are held by pointer, so the returned reference stays valid while the vector grows, until
  // the item is deleted.
  items_.push_back(std::make_unique<TQBEItem>());
  return *items_.back();
}

TQBEItem &TQBECollections::Insert(int index) {
  const auto at = items_.begin() + std::clamp<std::ptrdiff_t>(index, 0, Count());
  return **items_.insert(at, std::make_unique<TQBEItem>());
}

void TQBECollections::Delete(int index) {
  if (index >= 0 && index < Count())
    items_.erase(items_.begin() + index);
}

namespace {

// Unit codes and period codes sort by their bytes.
void MakeSortedUnitList(rtl::TStringList &list) {
  // Callers add codes freely and rely on the list to drop repeats; "a1" and "A1" count as two
  // codes.
  list.SetSorted(true);
  list.SetDuplicates(rtl::dupIgnore);
  list.SetCaseSensitive(true);
}

} // namespace

// The host is kept by reference and has to outlive the context; the engine may be null and be set
// later.
TTaskContext::TTaskContext(ITaskContextHost &host, IContextFormulaEngine *engine)
    : host_(host), engine_(engine) {
  MakeSortedUnitList(SuspectUnits);
  MakeSortedUnitList(NewUnitIds);
  // A unit flagged as suspect leaves the analyses; any change of either
  // flag marks the unit's data as modified.
  OnSuspectChanged = [](TTaskContext &context, bool on) {
    context.SetBiMark(on ? 0 : 1);
    context.SetModifiedMark(1);
  };
  OnBiMarkChanged = [](TTaskContext &context, int) { context.SetModifiedMark(1); };
}

IUnitTable *TTaskContext::UnitTable() const {
  IContextReport *report = UnitReport();
  return report ? report->Table() : nullptr;
}

// --- Current record and periods ------------------------------------------

TCurrentKey TTaskContext::EffectiveKey() const {
  if (ValuesInCells)
    return CurrentKey();
  const IUnitTable *table = UnitTable();
  if (!table || table->RecNo() <= 0)
    return {};
  return {table->FieldText(BbqField), table->FieldText(UnitIdField), table->FieldText(UpidField),
          table->FieldText(BtypeField)};
}

void TTaskContext::LoadCurrentKeys() {
  const IUnitTable *table = UnitTable();
  if (!table)
    return;
  // Assigned directly, so unlike SetBbq this does not rebuild the suspect and new-unit lists.
  CurrentBbq = table->FieldText(BbqField);
  CurrentUnitId = table->FieldText(UnitIdField);
  CurrentUpid = table->FieldText(UpidField);
  CurrentBtype = table->FieldText(BtypeField);
}

void TTaskContext::SetBbq(const std::string &bbq) {
  if (bbq == CurrentBbq)
    return;
  // The rebuilds take no period argument, so the new code has to be stored before they run.
  CurrentBbq = bbq;
  RebuildSuspectUnits();
  RebuildNewUnitIds();
}

void TTaskContext::LoadBbqListFromUnitTable() {
  const int kind = host_.BbqKind();
  rtl::TStringList codes;
  // Gathering in a local sorted list gives each period once and in ascending order, however the
  // records lie. The task's own list is cleared only after the walk, when at least one code is
  // known.
  MakeSortedUnitList(codes);
  if (IUnitTable *table = UnitTable()) {
    TTablePositionScope keep(*table);
    for (bool on = table->First(); on; on = table->Next()) {
      const std::string code = rtl::Trim(table->FieldText(BbqField));
      if (IsValidBbq(code, kind))
        codes.Add(code);
    }
  }
  if (codes.Count() == 0) {
    const std::string perfect = host_.PerfectBbq();
    codes.Add(IsValidBbq(perfect, kind) ? perfect : DefaultBbq(kind));
  }
  rtl::TStringList &list = BbqList();
  list.Clear();
  for (const std::string &code : codes)
    list.Add(code);
}

std::string TTaskContext::BbqCaption(std::string_view code) const {
  return taskmodel::BbqCaption(code, host_.BbqKind());
}

std::string TTaskContext::MakeRecordKey(std::string_view bbq, std::string_view unitId,
                                        std::string_view btype) const {
  return MakeUnitKey(bbq, unitId, btype, host_.UnitCodeWidth());
}

bool TTaskContext::LoadPriorPeriodUnitRecord() {
  IContextReport *report = UnitReport();
  IUnitTable *table = report ? report->Table() : nullptr;
  if (!table)
    return false;
  std::vector<std::string> earlier;
  for (const std::string &code : BbqList())
    if (code < CurrentBbq)
      earlier.push_back(code);
  // Sorting the reversed range puts the latest period first: before "2024003" it tries "2024002",
  // then "2024001", and stops at the first with a record of the same unit and type.
  std::sort(earlier.rbegin(), earlier.rend());
  TTablePositionScope keep(*table, MainIndexTag);
  for (const std::string &code : earlier) {
    if (table->Seek(MakeRecordKey(code, CurrentUnitId, CurrentBtype))) {
      keep.KeepRecord();
      report->TakePriorPeriodValues();
      return true;
    }
  }
  return false;
}

std::vector<long> TTaskContext::FindUnitRecords(std::string_view prefix) {
  std::vector<long> records;
  IUnitTable *table = UnitTable();
  if (!table)
    return records;
  // The prefix is matched against main index keys, so that tag has to be active. Record numbers
  // are returned because the table's position is put back when the scope ends.
  TTablePositionScope keep(*table, MainIndexTag);
  for (bool on = table->Seek(prefix); on; on = table->SeekNext(prefix))
    records.push_back(table->RecNo());
  return records;
}

IContextDataCell *TTaskContext::UnitNameDataCell() const {
  IContextReport *report = UnitReport();
  return report ? report->DataCellByName(host_.UnitNameCell()) : nullptr;
}

std::string TTaskContext::CurrentUnitName() const {
  const IContextDataCell *cell = UnitNameDataCell();
  return cell ? cell->Value() : std::string();
}

void TTaskContext::SetCurrentUnitName(const std::string &text) {
  IContextDataCell *cell = UnitNameDataCell();
  if (!cell)
    return;
  // A negative cell width would convert to a huge size and cut nothing, hence the lower bound of
  // 0.
  cell->SetInput(std::string(gbk::Cut(text, static_cast<std::size_t>(std::max(0, cell->Width())))));
}

// --- OPTION flag characters ------------------------------------------------

bool TTaskContext::IsUnitFirstFlagSet() const {
  const IUnitTable *table = UnitTable();
  if (!table)
    return false;
  const std::string option = table->FieldText(OptionField);
  return !option.empty() && option[0] == '1';
}

void WriteUnitFirstFlag(IUnitTable &table, bool on) {
  WriteUnitFlags(table, on, std::nullopt);
}

void WriteUnitSecondFlag(IUnitTable &table, bool on) {
  WriteUnitFlags(table, std::nullopt, on);
}

namespace {

// The OPTION text with the flags given set.
std::string FlaggedOption(std::string option, std::optional<bool> first,
                          std::optional<bool> second) {
  if (first) {
    if (option.empty())
      option = " ";
    option[0] = *first ? '1' : '0';
    // Blanks anywhere in the field turn into '0', not just in the first place: "1 1" with the flag
    // off becomes "001".
    for (char &c : option)
      if (c == ' ')
        c = '0';
  }
  // Works on what the first flag left: an empty field with first on and second off goes from "1"
  // to "10". With only the second given, and on, it becomes "01".
  if (second) {
    if (option.size() < 2)
      option.resize(2, '0');
    option[1] = *second ? '1' : '0';
  }
  return option;
}

} // namespace

bool UnitFlagsHold(const IUnitTable &table, std::optional<bool> first, std::optional<bool> second) {
  if ((!first && !second) || !table.HasField(OptionField))
    return true;
  const std::string was = table.FieldText(OptionField);
  // Shares FlaggedOption with WriteUnitFlags, so the test and the write agree on whether the field
  // would change.
  return FlaggedOption(was, first, second) == was;
}

bool WriteUnitFlags(IUnitTable &table, std::optional<bool> first, std::optional<bool> second) {
  if ((!first && !second) || !table.HasField(OptionField))
    return false;
  const std::string was = table.FieldText(OptionField);
  const std::string option = FlaggedOption(was, first, second);
  if (option == was)
    return false;
  table.SetFieldText(OptionField, option);
  return true;
}

void TTaskContext::SetUnitFirstFlag(bool on) {
  if (IUnitTable *table = UnitTable())
    WriteUnitFirstFlag(*table, on);
}

bool TTaskContext::IsUnitSecondFlagSet() const {
  const IUnitTable *table = UnitTable();
  if (!table)
    return false;
  const std::string option = rtl::Trim(table->FieldText(OptionField));
  // "1" counts as set because it is too short, "10" does not, and "01" does. A missing table, in
  // contrast, has already given false.
  return option.size() < 2 || option[1] == '1';
}

void TTaskContext::SetUnitSecondFlag(bool on) {
  if (IUnitTable *table = UnitTable())
    WriteUnitSecondFlag(*table, on);
}

bool TTaskContext::IsUnitFirstFlagSetIfActive() const {
  const IContextReport *report = UnitReport();
  return report && report->HasCurrentRecord() && IsUnitFirstFlagSet();
}

void TTaskContext::SetUnitFirstFlagIfActive(bool on) {
  const IContextReport *report = UnitReport();
  if (report && report->HasCurrentRecord())
    SetUnitFirstFlag(on);
}

bool TTaskContext::IsUnitSecondFlagSetIfActive() const {
  const IContextReport *report = UnitReport();
  // The record test comes first because an empty field text would read as set.
  return report && report->HasCurrentRecord() && IsUnitSecondFlagSet();
}

void TTaskContext::SetUnitSecondFlagIfActive(bool on) {
  const IContextReport *report = UnitReport();
  if (report && report->HasCurrentRecord())
    SetUnitSecondFlag(on);
}

} // namespace taskmodel
