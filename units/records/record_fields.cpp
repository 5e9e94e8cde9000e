/*
 * Reads and writes fixed columns of the table's current record by name, and answers yes/no
 * questions from them. The setters pass straight to SetFieldText and most getters to GetFieldText;
 * the unit code, unit name and total-row number instead go through RawTrimmedField, which reads
 * the stored bytes. The tests at the end build on the getters: numbers through NumberOrMinusOne,
 * option marks through the first character.
 */
#include "units/records/record_fields.h"

#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"

namespace units {

namespace {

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
  // Null is tested first, so that a null column's stored bytes are never returned as text.
  return data.IsNull(*field) ? std::string() : rtl::Trim(data.Raw(*field));
}

// Trimmed before parsing, so " 9 " gives 9; text that is not a number gives -1, which none of the
// tests below takes for a match.
int NumberOrMinusOne(const std::string &text) {
  int value = 0;
  return rtl::TryStrToInt(rtl::Trim(text), value) ? value : -1;
}

// Only the first character counts: "1X" passes for '1', and an empty option passes for nothing.
bool OptionStartsWith(TRpDataset &table, char c) {
  const std::string option = GetRecordOption(table);
  return !option.empty() && option[0] == c;
}

} // namespace

void SetRecordField(TRpDataset &table, std::string_view name, std::string_view text) {
  table.SetFieldText(name, text);
}
std::string GetRecordField(TRpDataset &table, std::string_view name) {
  return table.GetFieldText(name);
}
void SetRecordBbq(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::BbqField, text);
}
std::string GetRecordBbq(TRpDataset &table) {
  return table.GetFieldText(taskmodel::BbqField);
}
void SetRecordUserId(TRpDataset &table, std::string_view text) {
  table.SetFieldText(taskmodel::UnitIdField, text);
}
std::string GetRecordUserId(TRpDataset &table) {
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
// Parses the stored bytes, where GetRecordIshj gives the table's text; a null flag reads as empty
// and so yields -1, not 0.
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
  // The number goes in as decimal text: 12 is written as "12".
  table.SetFieldText(kColorIndexField, std::to_string(n));
}

// The comparison is numeric, so a blank or non-numeric type, which reads as -1, is not a summary
// unit.
bool IsSummaryUnitRecord(TRpDataset &table) {
  return GetRecordBtypeNumber(table) == 9;
}
// A null, blank or "0" flag is not a total row, so a record begun by StartUnitRecord does not
// count as one.
bool IsTotalRow(TRpDataset &table) {
  return GetRecordIshjNumber(table) == 1;
}
bool IsRecordOptionOn(TRpDataset &table) {
  return OptionStartsWith(table, '1');
}
bool IsRecordOptionA(TRpDataset &table) {
  return OptionStartsWith(table, 'A');
}

} // namespace units
