// Reading one field of the current record of an open xBase table as text,
// number, integer, date or boolean, converting by the field's type letter,
// and the field's type and size. Null fields read as empty, 0, false or
// date 0. Readers never raise.
#pragma once

#include "platform/rtl/date_time.h"
#include "platform/xbase/d4api.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

using TXbaseTable = xbase::Data4;
using TXbaseField = xbase::Field4;

// The named field of the table; raises "invalid field name!" when the
// table has none.
TXbaseField *RequireField(TXbaseTable *table, std::string_view name);

// Type and size.
char FieldTypeOf(TXbaseTable *table, std::string_view name);
bool IsMemoField(TXbaseField *field);
bool NamedFieldIsMemo(TXbaseTable *table, std::string_view name);
long FieldLength(TXbaseField *field);
long NamedFieldLength(TXbaseTable *table, std::string_view name);
int FieldDecimals(TXbaseField *field);
int NamedFieldDecimals(TXbaseTable *table, std::string_view name);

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
// The digits of such a number, whole and places without the point, found in
// the same pass: `Value` their value (exact up to 19 of them), `Count` how
// many, `Negative` its sign.
struct TFixedNumberDigits {
  std::uint64_t Value = 0;
  int Count = 0;
  bool Negative = false;
};
bool FieldFixedNumber(TXbaseField *field, int decimals, std::string_view &stored,
                      TFixedNumberDigits &digits);
std::string_view FixedNumberText(std::string_view stored, int decimals);
// FixedNumberText of the number FieldFixedNumber finds in a numeric field
// with the field's own places: the text a package or a grid shows for a
// stored cell, found in one pass. False where FieldFixedNumber is false.
bool FieldFixedNumberText(TXbaseField *field, std::string_view &text);
// A binary integer field that is not null: `text` gets its whole number
// as FieldToText gives it. False for anything else.
bool FieldWholeNumberText(TXbaseField *field, std::string &text);
std::string NamedFieldToText(TXbaseTable *table, std::string_view name);
double FieldToFloat(TXbaseField *field);
double NamedFieldToFloat(TXbaseTable *table, std::string_view name);
long NamedFieldToInt(TXbaseTable *table, std::string_view name);
rtl::TDateTime FieldToDate(TXbaseField *field);
rtl::TDateTime NamedFieldToDate(TXbaseTable *table, std::string_view name);
bool FieldToBool(TXbaseField *field);
bool NamedFieldToBool(TXbaseTable *table, std::string_view name);
std::string ReadMemoText(TXbaseField *field);

} // namespace common
