// Writing one field of the current record of an open xBase table from
// text, number, integer, date or boolean, converting by the field's type
// letter; copying a field's value. An empty text written to a
// non-character field stores null. Writers (except the copying and
// raw-assignment ones) raise "Lock Required." when the engine reports a
// missing record lock, and reset the engine's code first.
#pragma once

#include "common/tables/xbase_field_read.h"
#include "platform/rtl/date_time.h"

#include <string_view>

namespace common {

void SetFieldText(TXbaseTable *table, std::string_view name, std::string_view text);
// The same on a field already found (callers that write many fields of
// each record keep their fields instead of looking each name up again).
void AssignCheckedFieldText(TXbaseField *field, std::string_view text);
// A text already in the field's stored form, assigned as it stands, with
// the lock check.
void AssignCheckedStoredText(TXbaseField *field, std::string_view stored);
void SetFieldBytes(TXbaseTable *table, std::string_view name, const char *bytes, long count);
void SetFieldRawText(TXbaseTable *table, std::string_view name, std::string_view text);
void SetFieldInt(TXbaseTable *table, std::string_view name, long value);
void AssignFieldFloat(TXbaseField *field, double value);
void SetFieldFloat(TXbaseTable *table, std::string_view name, double value);
void SetFieldDate(TXbaseTable *table, std::string_view name, rtl::TDateTime value);
void SetFieldBool(TXbaseTable *table, std::string_view name, int flag);

// A plain number text ("-12345.25": no leading zeros, at most `decimals`
// places, at most 15 significant and 15 whole digits, not zero), which a
// number field of `decimals` places stores from its digits without a
// round trip through a double: its count of whole digits; 0 for any other
// text.
int PlainNumberWholeDigits(std::string_view text, int decimals);

// Why a text cannot be stored unchanged in a field of this type, width and
// places: empty when it can, else the fault in the system's words, ready to
// follow the name of the cell or field ("的数据…超出了它的宽度16"). A
// character text within the width and whole GBK; a number that reads
// whole and whose text as the field stores it (its digits counted from that
// text, at most 15 of them) fits the width; an integer within 32 bits; a
// date as the eight digits of a real day; a logical value as one of T F Y N
// ? (either case). A blank value stores none; other types take any text.
std::string FieldTextFault(char type, int width, int decimals, std::string_view text);
// A value as such a fault quotes it: one line, at most 40 bytes and "...".
std::string ShownValue(std::string_view value);
// The one checked write of an outside value: the field's fault for the
// text, else the text written (`AssignCheckedFieldText`) and empty.
std::string AssignVerifiedFieldText(TXbaseField *field, std::string_view text);
// The text a number field of `decimals` places stores for a number.
std::string StoredNumberText(double value, int decimals);

// Copying and raw assignment (no lock check).
void CopyFieldValue(TXbaseField *target, TXbaseField *source);
void AssignFieldText(TXbaseField *field, std::string_view text);
void AssignFloatText(TXbaseField *field, std::string_view text);
void AssignIntText(TXbaseField *field, std::string_view text);

} // namespace common
