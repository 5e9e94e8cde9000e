/*
 * Writes values into the fields of the current xBase record, converting by the field's type
 * letter. The setters that take a name find the field through RequireField, which raises when
 * there is none, hand the value to the engine, and then call CheckLockError, which turns a refused
 * lock into an exception. FieldTextFault judges a text without touching the field, and
 * AssignVerifiedFieldText writes only when it finds nothing wrong. CopyFieldValue,
 * AssignFloatText, AssignIntText and AssignFieldText make no lock check, so an engine error stays
 * for their caller to ask about.
 */
#include "common/tables/xbase_field_write.h"

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace common {

using namespace xbase;

namespace {

// The engine reports a write to an unlocked record as -50.
void CheckLockError(TXbaseField *field) {
  Code4 &code = field->data->Engine();
  // The check must follow the write directly, with a field that is not null. The code goes back to
  // 0 before the throw, or the next check would report this same failure again. Other codes are
  // left standing.
  if (code4errorCode(&code, r4check) == e4lock) {
    code4errorCode(&code, 0);
    throw rtl::Exception("Lock Required.");
  }
}

// Gives "20240305", or "2024030514:07:09" with the time: nothing stands between day and hour, and
// milliseconds are dropped.
std::string DateToEngineText(rtl::TDateTime value, bool withTime) {
  int y, m, d, hh, mm, ss, ms;
  rtl::DecodeDateTime(value, y, m, d, hh, mm, ss, ms);
  char buf[40];
  if (withTime)
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d:%02d:%02d", y, m, d, hh, mm, ss);
  else
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

} // namespace

// The text goes in as given, with no conversion by type, so it must already have the field's
// stored form.
void AssignCheckedStoredText(TXbaseField *field, std::string_view stored) {
  f4assign(field, stored);
  CheckLockError(field);
}

void SetFieldText(TXbaseTable *table, std::string_view name, std::string_view text) {
  AssignCheckedFieldText(RequireField(table, name), text);
}

namespace {

// A plain number text ("-12345.25": no leading zeros, at most `decimals`
// places, at most 15 significant digits and 15 integer digits, not zero):
// such a text is the shortest form of the double it reads as.
struct TPlainNumber {
  bool negative = false;
  // Views into the scanned text, good only as long as that text lives.
  std::string_view whole, places;
};

bool ScanPlainNumber(std::string_view text, int decimals, TPlainNumber &number) {
  const char *p = text.data();
  const char *end = p + text.size();
  // A lone "-" is not taken as a sign; it then fails below for want of a digit.
  const bool negative = text.size() > 1 && *p == '-';
  if (negative)
    ++p;
  const char *whole = p;
  while (p < end && static_cast<unsigned char>(*p - '0') <= 9)
    ++p;
  const char *wholeEnd = p;
  const std::size_t wholeSize = static_cast<std::size_t>(wholeEnd - whole);
  if (wholeSize == 0 || wholeSize > 15 || (wholeSize > 1 && *whole == '0'))
    return false;
  // Without a point the places start at the end, so their size comes out as 0.
  const char *places = end;
  if (p < end) {
    if (*p != '.')
      return false;
    places = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9)
      ++p;
    // Refuses "12." and anything behind the places, such as a blank or an exponent.
    if (p != end || places == end)
      return false;
  }
  const auto placesSize = static_cast<std::size_t>(end - places);
  // More places than the field keeps would need rounding, which only the round trip through a
  // double does.
  if (static_cast<int>(placesSize) > decimals)
    return false;
  // Significant digits, from the first that is not zero to the last, the
  // point not counted; the whole part has no leading zero unless it is "0".
  const char *lastPlace = end;
  while (lastPlace > places && lastPlace[-1] == '0')
    --lastPlace;
  std::size_t significant;
  if (*whole != '0') {
    const char *lastWhole = wholeEnd;
    // Zeros ending the whole part count only when a place other than 0 follows: "1200" has 2
    // significant digits, "1200.5" has 5.
    if (lastPlace == places)
      while (lastWhole[-1] == '0')
        --lastWhole;
    significant =
        static_cast<std::size_t>(lastWhole - whole) + static_cast<std::size_t>(lastPlace - places);
  } else {
    if (lastPlace == places)
      return false; // zero: the sign rules of the round trip apply
    const char *firstPlace = places;
    while (*firstPlace == '0')
      ++firstPlace;
    // For "0.00120" the count runs from the 1 to the 2 and gives 2.
    significant = static_cast<std::size_t>(lastPlace - firstPlace);
  }
  if (significant > 15)
    return false;
  number.negative = negative;
  number.whole = std::string_view(whole, wholeSize);
  number.places = std::string_view(places, placesSize);
  return true;
}

} // namespace

// 0 can stand for "not plain" because a plain number has at least one whole digit: "0.5" gives 1.
int PlainNumberWholeDigits(std::string_view text, int decimals) {
  TPlainNumber number;
  return ScanPlainNumber(text, decimals, number) ? static_cast<int>(number.whole.size()) : 0;
}

// FieldTextFault measures this same text that AssignFieldFloat stores, so the two must keep
// sharing it.
std::string StoredNumberText(double value, int decimals) {
  return rtl::FloatToStrF(value, rtl::ffFixed, 15, decimals);
}

namespace {

// Every byte above 0x7F the lead byte of a double-byte character whose
// second byte follows it: a lone lead byte makes the field unreadable to
// other programs.
bool IsWholeGbk(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
      continue;
    if (!gbk::IsLeadByte(c) || i + 1 >= s.size() ||
        !gbk::IsTrailByte(static_cast<unsigned char>(s[i + 1])))
      return false;
    // The second byte may itself lie below 0x80 or look like a lead byte, so it is passed over
    // together with its lead.
    ++i;
  }
  return true;
}

// An empty text counts as blank too.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

bool IsDayText(std::string_view text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c - '0') <= 9;
      }))
    return false;
  // The digits are checked first, so the conversion cannot fail, and eight of them fit an int.
  // 20240305 splits into 2024, 3 and 5; 20230229 is refused as no day of the calendar.
  const int number = rtl::StrToInt(text);
  rtl::TDateTime day;
  return rtl::TryEncodeDate(number / 10000, number / 100 % 100, number % 100, day);
}

} // namespace

std::string ShownValue(std::string_view value) {
  constexpr std::size_t kShownBytes = 40;
  std::string text = RemoveControlChars(value);
  if (text.size() > kShownBytes)
    text = std::string(gbk::Cut(text, kShownBytes)) + "...";
  return text;
}

// Returns an empty string when the text can be stored. A fault starts with the possessive "的", so
// the caller has to put the field's name before it.
std::string FieldTextFault(char type, int width, int decimals, std::string_view text) {
  // Made only for a fault: most values checked have none.
  const auto tooWide = [&] {
    return "的数据" + ShownValue(text) + "超出了它的宽度" + std::to_string(width);
  };
  switch (type) {
  case 'C':
    // Width counts bytes, not characters: a field of 10 holds five double-byte characters.
    if (static_cast<int>(text.size()) > width)
      return "的数据长度" + std::to_string(text.size()) + "大于它的宽度" + std::to_string(width);
    if (!IsWholeGbk(text))
      return "的数据\"" + ShownValue(text) + "\"中有不完整的汉字";
    return {};
  case 'N':
  case 'F':
  case 'I': {
    // A plain number text is stored from its own digits (see
    // AssignCheckedFieldText): its whole digits are the text's.
    if (type != 'I')
      if (const int whole = PlainNumberWholeDigits(text, decimals); whole > 0) {
        // The point and all of the field's places take room even when the text has fewer. With 2
        // decimals, "-12345.25" in width 8 leaves 8 - 1 - 3 = 4 for five whole digits and is too
        // wide; width 9 just holds it.
        const int room = width - (text[0] == '-' ? 1 : 0) - (decimals > 0 ? 1 + decimals : 0);
        return whole <= room ? std::string() : tooWide();
      }
    if (IsBlank(text))
      return {}; // stored as no value
    double number = 0;
    if (!rtl::TryStrToFloat(text, number) || !std::isfinite(number))
      return "的数据\"" + ShownValue(text) + "\"不是数值";
    // The limit is the same on both sides, so -2147483648 is refused as well.
    if (type == 'I')
      return std::fabs(number) <= 2147483647.0 ? std::string() : tooWide();
    // Any other number goes through its stored text, whose length is the
    // count; beyond 15 whole digits that text is no fixed number at all.
    const std::string stored = StoredNumberText(number, decimals);
    // This comes before the width test because an exponent form can be short enough to pass it.
    if (stored.find_first_of("Ee") != std::string::npos)
      return "的数据" + ShownValue(text) + "超过了15位数字";
    return static_cast<int>(stored.size()) <= width ? std::string() : tooWide();
  }
  case 'D':
    if (IsBlank(text) || IsDayText(text))
      return {};
    return "的数据\"" + ShownValue(text) + "\"不是日期";
  case 'L':
    if (IsBlank(text) ||
        (text.size() == 1 && std::string_view("TtFfYyNn?").find(text[0]) != std::string_view::npos))
      return {};
    return "的数据\"" + ShownValue(text) + "\"不是逻辑值";
  default:
    return {};
  }
}

// A returned fault means the field was not written. A missing lock still raises rather than coming
// back as a fault.
std::string AssignVerifiedFieldText(TXbaseField *field, std::string_view text) {
  std::string fault =
      FieldTextFault(char(f4type(field)), int(f4len(field)), f4decimals(field), text);
  if (fault.empty())
    AssignCheckedFieldText(field, text);
  return fault;
}

// The order of the steps matters: memo fields take any text unchanged, plain numbers go in by
// their digits, a blank becomes null, and only what is left is converted by type.
void AssignCheckedFieldText(TXbaseField *field, std::string_view text) {
  if (IsMemoField(field)) {
    f4memoAssignN(field, text.data(), unsigned(text.size()));
    CheckLockError(field);
    return;
  }
  char type = char(f4type(field));
  // Most values saved are plain number texts; they need no round trip:
  // FloatToStrF(StrToFloat(text), ffFixed, 15, decimals) keeps their
  // digits, which go straight into the field. (A blank text is none.)
  if (type == 'N' || type == 'F') {
    // "7.5" takes this way; "007.5" has leading zeros, so it goes through the double and is stored
    // as "7.50" with 2 decimals.
    if (TPlainNumber number; ScanPlainNumber(text, f4decimals(field), number)) {
      f4assignDigits(field, number.negative, number.whole, number.places);
      CheckLockError(field);
      return;
    }
  }
  // Without this step a blank would reach StrToFloatDef and be stored as 0 instead of no value.
  // Types C and Z keep blanks as their text.
  if (IsBlank(text) && type != 'C' && type != 'Z') {
    f4assignNull(field);
    CheckLockError(field);
    return;
  }
  switch (type) {
  case 'F':
  case 'N':
    AssignFieldFloat(field, rtl::StrToFloatDef(text, 0));
    return;
  case 'B':
  case 'Y':
    AssignFieldFloat(field, rtl::StrToFloatDef(text, 0));
    return;
  case 'I':
    // The fraction is cut, not rounded: "3.9" stores 3 and "-3.9" stores -3.
    f4assignLong(field, long(std::trunc(rtl::StrToFloatDef(text, 0))));
    CheckLockError(field);
    return;
  case 'C':
  case 'Z':
  case 'D':
  case 'T':
  case 'L':
    f4assign(field, text);
    CheckLockError(field);
    return;
  default:
    return;
  }
}

// The count becomes unsigned, so it must not be negative.
void SetFieldBytes(TXbaseTable *table, std::string_view name, const char *bytes, long count) {
  TXbaseField *field = RequireField(table, name);
  if (IsMemoField(field))
    f4memoAssignN(field, bytes, unsigned(count));
  else
    f4assignN(field, bytes, unsigned(count));
  CheckLockError(field);
}

void SetFieldRawText(TXbaseTable *table, std::string_view name, std::string_view text) {
  TXbaseField *field = RequireField(table, name);
  // No conversion by type happens here: even a numeric field gets these bytes as they are.
  f4assignN(field, text.data(), unsigned(text.size()));
  CheckLockError(field);
}

void SetFieldInt(TXbaseTable *table, std::string_view name, long value) {
  TXbaseField *field = RequireField(table, name);
  f4assignLong(field, value);
  CheckLockError(field);
}

void AssignFieldFloat(TXbaseField *field, double value) {
  if (!field)
    return;
  char type = char(f4type(field));
  // Types F and N are stored as text with the field's own decimals, so 2.5 with 2 decimals goes in
  // as "2.50". Other types get the double itself.
  if (type == 'F' || type == 'N')
    f4assign(field, StoredNumberText(value, f4decimals(field)));
  else
    f4assignDouble(field, value);
  CheckLockError(field);
}

void SetFieldFloat(TXbaseTable *table, std::string_view name, double value) {
  AssignFieldFloat(RequireField(table, name), value);
}

void SetFieldDate(TXbaseTable *table, std::string_view name, rtl::TDateTime value) {
  TXbaseField *field = RequireField(table, name);
  char type = char(f4type(field));
  // A D field loses the time of day; a T field keeps it to the second. Any other type raises
  // before anything is written.
  if (type == 'D')
    f4assign(field, DateToEngineText(value, false));
  else if (type == 'T')
    f4assignDateTime(field, DateToEngineText(value, true));
  else
    throw rtl::Exception("Type Mismatch: " + std::string(name) +
                         " is not a date or date/time field.");
  CheckLockError(field);
}

void SetFieldBool(TXbaseTable *table, std::string_view name, int flag) {
  TXbaseField *field = RequireField(table, name);
  // Only 1 counts as true; 2 or -1 writes "F".
  f4assign(field, flag == 1 ? "T" : "F");
  CheckLockError(field);
}

// Copying and raw assignment
void CopyFieldValue(TXbaseField *target, TXbaseField *source) {
  if (!target || !source)
    return;
  if (f4null(source)) {
    f4assignNull(target);
    return;
  }
  char from = char(f4type(source));
  double v = 0;
  // The target's type picks the conversion, then the source's. A number or integer target stays as
  // it was when the source type has no branch or its text does not read as a number.
  switch (f4type(target)) {
  case 'B':
  case 'N':
    if (from == 'B' || from == 'N')
      f4assignDouble(target, f4double(source));
    else if (from == 'I')
      f4assignLong(target, f4long(source));
    else if (from == 'C' && rtl::TryStrToFloat(f4str(source), v))
      f4assignDouble(target, v);
    return;
  case 'I':
    // A number is rounded, 2.5 to 2 and 3.5 to 4, while a character source is cut, so "2.9" gives
    // 2.
    if (from == 'B' || from == 'N')
      f4assignLong(target, long(std::nearbyint(f4double(source)))); // halves to even
    else if (from == 'C' && rtl::TryStrToFloat(f4str(source), v))
      f4assignLong(target, long(std::trunc(v)));
    else if (from == 'I')
      f4assignLong(target, f4long(source));
    return;
  case 'M':
    f4memoAssign(target, f4memoStr(source));
    return;
  default:
    f4assign(target, f4str(source));
    return;
  }
}

void AssignFloatText(TXbaseField *field, std::string_view text) {
  double v = 0;
  // Text that is no number leaves the field unchanged, whereas AssignCheckedFieldText stores 0 for
  // it.
  if (field && rtl::TryStrToFloat(text, v))
    f4assignDouble(field, v);
}

void AssignIntText(TXbaseField *field, std::string_view text) {
  double v = 0;
  if (field && rtl::TryStrToFloat(text, v))
    f4assignLong(field, long(std::trunc(v)));
}

void AssignFieldText(TXbaseField *field, std::string_view text) {
  if (!field)
    return;
  // Only the first byte decides, unlike IsBlank, which looks at the whole text: a tab before "12"
  // makes the field null, while a text starting with a space goes on to the conversion.
  if (text.empty() || static_cast<unsigned char>(text[0]) < ' ') {
    f4assignNull(field);
    return;
  }
  switch (f4type(field)) {
  case 'B':
  case 'N':
    AssignFloatText(field, text);
    return;
  case 'I':
    AssignIntText(field, text);
    return;
  case 'M':
  case 'X':
    f4memoAssignN(field, text.data(), unsigned(text.size()));
    return;
  default:
    f4assign(field, text);
    return;
  }
}

} // namespace common
