// Reading and writing one field of the current record of an open xBase
// table as text, number, integer, date or boolean, converting by the
// field's type letter. Null fields read as empty, 0, false or date 0; an
// empty text written to a non-character field stores null. Writers (except
// the copying and raw-assignment ones) raise "Lock Required." when the
// engine reports a missing record lock, and reset the engine's code first.
// Readers never raise.
#pragma once

#include "platform/rtl/date_time.h"
#include "platform/xbase/d4api.h"

#include <string>
#include <string_view>

namespace common {

using TXbaseTable = xbase::Data4;
using TXbaseField = xbase::Field4;

// Type and size.
char FieldTypeOf(TXbaseTable *table, std::string_view name);
bool IsMemoField(TXbaseField *field);
bool NamedFieldIsMemo(TXbaseTable *table, std::string_view name);
long FieldLength(TXbaseField *field);
long NamedFieldLength(TXbaseTable *table, std::string_view name);
int FieldDecimals(TXbaseField *field);
int NamedFieldDecimals(TXbaseTable *table, std::string_view name);

// Writing.
void SetFieldText(TXbaseTable *table, std::string_view name, std::string_view text);
// The same on a field already found (callers that write many fields of
// each record keep their fields instead of looking each name up again).
void AssignCheckedFieldText(TXbaseField *field, std::string_view text);
void SetFieldBytes(TXbaseTable *table, std::string_view name, const char *bytes, long count);
void SetFieldRawText(TXbaseTable *table, std::string_view name, std::string_view text);
void SetFieldInt(TXbaseTable *table, std::string_view name, long value);
void AssignFieldFloat(TXbaseField *field, double value);
void SetFieldFloat(TXbaseTable *table, std::string_view name, double value);
void SetFieldDate(TXbaseTable *table, std::string_view name, rtl::TDateTime value);
void SetFieldBool(TXbaseTable *table, std::string_view name, int flag);

// Reading.
std::string FieldToText(TXbaseField *field);
// Appends what FieldToText gives; a character field's bytes go straight
// from the record (a walk making keys of many records).
void AppendFieldText(std::string &out, TXbaseField *field);
// A numeric field holding a plain number with exactly `decimals` places (0
// to 8; no leading zeros, no negative zero), as tables keep their cells:
// `stored` gets its bytes without the blanks around them, `text` what
// FieldToText gives, without its general parse. False for anything else.
bool FieldFixedNumber(TXbaseField *field, int decimals, std::string_view &stored,
                      std::string &text);
// The same without the text, which FixedNumberText gives from `stored`.
bool FieldFixedNumber(TXbaseField *field, int decimals, std::string_view &stored);
std::string_view FixedNumberText(std::string_view stored, int decimals);
std::string NamedFieldToText(TXbaseTable *table, std::string_view name);
double FieldToFloat(TXbaseField *field);
double NamedFieldToFloat(TXbaseTable *table, std::string_view name);
long NamedFieldToInt(TXbaseTable *table, std::string_view name);
rtl::TDateTime FieldToDate(TXbaseField *field);
rtl::TDateTime NamedFieldToDate(TXbaseTable *table, std::string_view name);
bool FieldToBool(TXbaseField *field);
bool NamedFieldToBool(TXbaseTable *table, std::string_view name);
std::string ReadMemoText(TXbaseField *field);

// Copying and raw assignment (no lock check).
void CopyFieldValue(TXbaseField *target, TXbaseField *source);
void AssignFieldText(TXbaseField *field, std::string_view text);
void AssignFloatText(TXbaseField *field, std::string_view text);
void AssignIntText(TXbaseField *field, std::string_view text);

} // namespace common
