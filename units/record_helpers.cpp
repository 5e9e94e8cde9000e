/*
 * Supplies the record-level operations on a report table: seeking by key, deleting, appending,
 * copying and reading or writing fixed columns. They work through the table's current record and
 * selected tag, so the caller's position and tag decide what is touched. HasKeyRecord and
 * CollectKeyRecordNumbers put the position back, while the other seeks, the deletions and the
 * copying of matching records leave it moved. The column setters do not post; AppendUnitRecord and
 * AppendRecordCopy post their own new record.
 */
#include "units/record_helpers.h"

#include "common/text/text_pieces.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"

#include <set>

namespace units {

namespace {

// These are looked up as column names in the tables, so the spelling has to stay as it is.
constexpr const char *kAddtionField = "ADDTION";
constexpr const char *kAddtionTagField = "ADDTIONTAG";
constexpr const char *kShtagField = "SHTAG";
constexpr const char *kCodeTagField = "CODETAG";
constexpr const char *kColorIndexField = "COLORINDEX";

// The column's bytes as stored, trimmed; empty for a null.
std::string RawTrimmedField(TRpDataset &table, std::string_view name) {
  xbase::Field4 *field = table.FieldByName(name);
  if (!field)
    return table.GetFieldText(name); // raises the table's message for an absent column
  xbase::Data4 &data = *table.Handle();
  // The stored bytes are read directly, so the null mark has to be tested first; a null and a
  // blank column both come out empty.
  return data.IsNull(*field) ? std::string() : rtl::Trim(data.Raw(*field));
}

int NumberOrMinusOne(const std::string &text) {
  // Blanks around the number are dropped, so " 9" gives 9. Blank or non-numeric text gives -1,
  // which keeps it apart from a stored "0".
  int value = 0;
  return rtl::TryStrToInt(rtl::Trim(text), value) ? value : -1;
}

bool OptionStartsWith(TRpDataset &table, char c) {
  const std::string option = GetRecordOption(table);
  // Only the first character counts: "10" starts with '1', "01" does not. The test for empty comes
  // before option[0] is read.
  return !option.empty() && option[0] == c;
}

// Deletes the current record so that the tag lets go of it at once.
void DeleteCurrentRecord(TRpDataset &table) {
  table.Delete();
  table.Flush();
}

} // namespace

std::string PadToWidth(std::string_view text, int n) {
  return common::PadRightText(text, n, ' ');
}

bool SeekRecordKey(TRpDataset &table, std::string_view key) {
  return table.Seek(std::string(key));
}

bool SeekUnitRecord(TRpDataset &table, std::string_view period, std::string_view code,
                    std::string_view type, int width) {
  return taskmodel::SeekUnitKeyInTable(table, period, code, type, width);
}

bool HasKeyRecord(TRpDataset &table, std::string_view key) {
  // The scope object restores the position on return, after the seek has given its answer.
  taskmodel::TRpPositionScope keep(table);
  return SeekRecordKey(table, key);
}

bool IsTableEmpty(TRpDataset &table) {
  return table.IsEmpty();
}

int GotoRecordOrEof(TRpDataset &table, long n) {
  // The header is read again only for a number past the count last seen.
  if (n >= 1 && (n <= table.KnownRecordCount() || n <= table.RecordCount()))
    return table.GotoBookmark(n) ? 0 : -1;
  // Zero, a negative number and a number past the last record end up here: with 12 records, n = 13
  // goes to the end of the file.
  table.GoEof();
  return -1;
}

void CollectKeyRecordNumbers(TRpDataset &table, std::string_view key, std::vector<long> &list) {
  const long start = table.RecNo();
  const std::string k(key);
  // Numbers are added to what the list already holds. A caller can gather them first and then
  // change the records without upsetting the walk along the tag.
  for (bool found = table.Seek(k); found; found = table.SeekNext(k))
    list.push_back(table.RecNo());
  // Compared even when nothing matched, since a failed seek can move the table as well.
  if (table.RecNo() != start)
    table.GotoBookmark(start);
}

void DeleteAllRecords(TRpDataset &table) {
  for (table.First(); !table.Eof(); table.Next())
    DeleteCurrentRecord(table);
  table.Unlock();
}

void DeleteRecordsByKey(TRpDataset &table, std::string_view key, bool fromSeek) {
  const std::string k(key);
  // A tag that keeps deleted records would find the same record again.
  std::set<long> deleted;
  // insert reports false for a record number met before, which ends the loop instead of deleting
  // that record twice. On a tag that drops deleted records, each new seek brings up the next match
  // until none is left.
  for (bool found = fromSeek ? table.Seek(k) : table.SeekNext(k);
       found && deleted.insert(table.RecNo()).second; found = table.Seek(k))
    DeleteCurrentRecord(table);
  table.Unlock();
}

long AppendUnitRecord(TRpDataset *table, std::string_view period, std::string_view code,
                      std::string_view type, std::string_view name, std::string_view parentCode) {
  if (!table)
    return -1;
  table->BeginAppend();
  xbase::Data4 &data = *table->Handle();
  // Fields are numbered from 1. The nulls have to be set before the values below, or they would
  // wipe out the key columns just written.
  for (int i = 1; i <= table->FieldCount(); ++i) {
    xbase::Field4 &field = *table->FieldAt(i);
    if (field.Nullable())
      data.AssignNull(field);
  }
  table->SetFieldText(taskmodel::BbqField, period);
  table->SetFieldText(taskmodel::UnitIdField, code);
  table->SetFieldText(taskmodel::BtypeField, type);
  // The three key columns above are written without a test, so the table must have them. The
  // columns from here on are looked up first, which lets tables without them be filled too.
  if (table->FieldByName(taskmodel::TotalRowField))
    table->SetFieldText(taskmodel::TotalRowField, "0");
  if (table->FieldByName(taskmodel::UnitNameField))
    table->SetFieldText(taskmodel::UnitNameField, name);
  // An empty parent code is not written, so a nullable column stays null instead of holding blank
  // text.
  if (!parentCode.empty() && table->FieldByName(taskmodel::UpidField))
    table->SetFieldText(taskmodel::UpidField, parentCode);
  table->Post();
  // Read after Post, when the table stands on the finished record.
  return table->RecNo();
}

void CopyRecordFields(TRpDataset &target, TRpDataset &source) {
  taskmodel::CopyRecordFields(*target.Handle(), *source.Handle());
}

void AppendRecordCopy(TRpDataset &target, TRpDataset &source) {
  // Where the target stands before this call matters, as its current record supplies the columns
  // that the source lacks.
  target.AppendStart(false, true);
  CopyRecordFields(target, source);
  target.Post();
}

void CopyKeyRecordsTo(std::string_view key, TRpDataset &target, TRpDataset &source) {
  const std::string k(key);
  // The walk relies on the source staying on its record between seeks, so the target, which moves
  // with each append, must be a different dataset.
  for (bool found = source.Seek(k); found; found = source.SeekNext(k))
    AppendRecordCopy(target, source);
}

void SetRecordField(TRpDataset &table, std::string_view name, std::string_view text) {
  table.SetFieldText(name, text);
}
std::string GetRecordField(TRpDataset &table, std::string_view name) {
  return table.GetFieldText(name);
}
void SetRecordBbq(TRpDataset &table, std::string_view text) {
  // BBQ is part of the MainIndex key, as are USERID and BTYPE. Posting a changed value moves the
  // record within that tag, so a loop that follows the tag must not count on its old place.
  table.SetFieldText(taskmodel::BbqField, text);
}
std::string GetRecordBbq(TRpDataset &table) {
  return table.GetFieldText(taskmodel::BbqField);
}
void SetRecordUserId(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::UnitIdField, text);
}
std::string GetRecordUserId(TRpDataset &table) {
  // Read from the stored bytes, as the unit name is; the other text getters go through
  // GetFieldText.
  return RawTrimmedField(table, taskmodel::UnitIdField);
}
void SetRecordBtype(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::BtypeField, text);
}
std::string GetRecordBtype(TRpDataset &table) {
  return table.GetFieldText(taskmodel::BtypeField);
}
int GetRecordBtypeNumber(TRpDataset &table) {
  return NumberOrMinusOne(GetRecordBtype(table));
}
void SetRecordUpid(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::UpidField, text);
}
std::string GetRecordUpid(TRpDataset &table) {
  return table.GetFieldText(taskmodel::UpidField);
}
void SetRecordUserName(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::UnitNameField, text);
}
std::string GetRecordUserName(TRpDataset &table) {
  return RawTrimmedField(table, taskmodel::UnitNameField);
}
void SetRecordOption(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::OptionField, text);
}
std::string GetRecordOption(TRpDataset &table) {
  return table.GetFieldText(taskmodel::OptionField);
}
void SetRecordIshj(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::TotalRowField, text);
}
std::string GetRecordIshj(TRpDataset &table) {
  return table.GetFieldText(taskmodel::TotalRowField);
}
int GetRecordIshjNumber(TRpDataset &table) {
  return NumberOrMinusOne(RawTrimmedField(table, taskmodel::TotalRowField));
}
void SetRecordAddtion(TRpDataset &table, std::string_view text) {
  table.SetFieldText(kAddtionField, text);
}
std::string GetRecordAddtion(TRpDataset &table) {
  return table.GetFieldText(kAddtionField);
}
void SetRecordAddtionTag(TRpDataset &table, std::string_view text) {
  table.SetFieldText(kAddtionTagField, text);
}
void SetRecordShtag(TRpDataset &table, std::string_view text) {
  table.SetFieldText(kShtagField, text);
}
void SetRecordCodeTag(TRpDataset &table, std::string_view text) {
  table.SetFieldText(kCodeTagField, text);
}
void SetRecordColorIndex(TRpDataset &table, int n) {
  // Written as plain decimal text without padding: 7 becomes "7".
  table.SetFieldText(kColorIndexField, std::to_string(n));
}

bool IsSummaryUnitRecord(TRpDataset &table) {
  // Compared as a number, so blanks around the 9 do not matter; a blank type reads as -1 and is
  // not a summary unit.
  return GetRecordBtypeNumber(table) == 9;
}
bool IsTotalRow(TRpDataset &table) {
  // A null or blank flag reads as -1 and so counts as an ordinary row, as "0" does.
  return GetRecordIshjNumber(table) == 1;
}
bool IsRecordOptionOn(TRpDataset &table) {
  return OptionStartsWith(table, '1');
}
bool IsRecordOptionA(TRpDataset &table) {
  return OptionStartsWith(table, 'A');
}

} // namespace units
