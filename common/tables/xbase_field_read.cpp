#include "common/tables/xbase_field_read.h"

#include "common/text/numeral_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace common {

using namespace xbase;

namespace {

bool IsMemoType(TXbaseField *field) {
  char t = field->type;
  return t == 'M' || t == 'G' || t == 'X' || (t == 'B' && field->data->Engine().MemoTypesIncludeB);
}

// Reads "CCYYMMDD" and an optional "hh:mm:ss" behind it; 0 when it is no date.
rtl::TDateTime EngineTextToDate(std::string_view text) {
  std::string t = rtl::Trim(text);
  auto digits = [&](size_t pos, size_t n, int &out) {
    if (pos + n > t.size())
      return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (!IsDecimalDigit(t[i]))
        return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, m, d, hh = 0, mm = 0, ss = 0;
  rtl::TDateTime date = 0, time = 0;
  if (!digits(0, 4, y) || !digits(4, 2, m) || !digits(6, 2, d) ||
      !rtl::TryEncodeDate(y, m, d, date))
    return 0;
  if (t.size() >= 16 && digits(8, 2, hh) && digits(11, 2, mm) && digits(14, 2, ss) &&
      rtl::TryEncodeTime(hh, mm, ss, 0, time))
    return date >= 0 ? date + time : date - time;
  return date;
}

} // namespace

TXbaseField *RequireField(TXbaseTable *table, std::string_view name) {
  TXbaseField *field = table ? d4field(table, name) : nullptr;
  if (!field)
    throw rtl::Exception("invalid field name!");
  return field;
}

char FieldTypeOf(TXbaseTable *table, std::string_view name) {
  TXbaseField *field = table ? d4field(table, name) : nullptr;
  return field ? char(f4type(field)) : '\0';
}

bool IsMemoField(TXbaseField *field) {
  return field && IsMemoType(field);
}

bool NamedFieldIsMemo(TXbaseTable *table, std::string_view name) {
  return IsMemoField(table ? d4field(table, name) : nullptr);
}

long FieldLength(TXbaseField *field) {
  return field ? long(f4memoLen(field)) : 0;
}

long NamedFieldLength(TXbaseTable *table, std::string_view name) {
  return FieldLength(table ? d4field(table, name) : nullptr);
}

int FieldDecimals(TXbaseField *field) {
  return field ? f4decimals(field) : 0;
}

int NamedFieldDecimals(TXbaseTable *table, std::string_view name) {
  return FieldDecimals(table ? d4field(table, name) : nullptr);
}

namespace xbase_field_read_detail {

// The first or last byte other than '0', npos when none: plain loops, as
// find_first_not_of asks memchr once per byte.
std::size_t FirstNonZero(std::string_view digits) {
  for (std::size_t i = 0; i < digits.size(); ++i)
    if (digits[i] != '0')
      return i;
  return std::string_view::npos;
}

std::size_t LastNonZero(std::string_view digits) {
  for (std::size_t i = digits.size(); i-- > 0;)
    if (digits[i] != '0')
      return i;
  return std::string_view::npos;
}

// The text rtl::FloatToStr gives for the value of a stored plain number
// ("  -12.50": digits, one point between digits, blanks around), made from
// its digits: with at most 15 significant digits the value reads back as
// exactly those, and between 1E-4 and 1E15 the general form has no
// exponent. False for any other text, which takes the round trip.
bool GeneralNumberText(std::string_view stored, std::string &out) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!stored.empty() && blank(stored.front()))
    stored.remove_prefix(1);
  while (!stored.empty() && blank(stored.back()))
    stored.remove_suffix(1);
  const bool negative = !stored.empty() && stored[0] == '-';
  if (negative)
    stored.remove_prefix(1);
  const std::size_t point = stored.find('.');
  const std::string_view whole = stored.substr(0, point);
  const std::string_view places =
      point == std::string_view::npos ? std::string_view() : stored.substr(point + 1);
  const auto allDigits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || (point != std::string_view::npos && places.empty()) || !allDigits(whole) ||
      !allDigits(places))
    return false;
  // The significant digits and the place of the point before the first.
  std::string_view head, tail;
  int exponent = 0;
  if (const std::size_t lead = FirstNonZero(whole); lead != std::string_view::npos) {
    head = whole.substr(lead);
    tail = places;
    exponent = static_cast<int>(head.size());
  } else if (const std::size_t first = FirstNonZero(places); first != std::string_view::npos) {
    tail = places.substr(first);
    exponent = -static_cast<int>(first);
  } else {
    out = "0";
    return true;
  }
  while (!tail.empty() && tail.back() == '0')
    tail.remove_suffix(1);
  while (tail.empty() && !head.empty() && head.back() == '0')
    head.remove_suffix(1);
  if (head.size() + tail.size() > 15 || exponent > 15 || exponent < -3)
    return false;
  out.assign(negative ? "-" : "");
  if (exponent <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent), '0');
    out.append(tail);
    return true;
  }
  // head holds the integer digits (trailing zeros of an integer dropped).
  out.append(head);
  out.append(static_cast<std::size_t>(exponent) - head.size(), '0');
  if (!tail.empty()) {
    out += '.';
    out.append(tail);
  }
  return true;
}

// The text without the blanks and control bytes it ends with: a name or
// a code is stored left-aligned in a wide field, its end passed over eight
// bytes at a time.
std::string_view DropTrailingBlanks(std::string_view t) {
  // The bytes after the last one above ' ' among the eight at `at`.
  const auto blanksBehind = [](const char *at) {
    const std::uint64_t above = BytesAboveBlank(at);
    if (above == 0)
      return 8;
    return std::endian::native == std::endian::little ? std::countl_zero(above) / 8
                                                      : std::countr_zero(above) / 8;
  };
  if (t.size() >= 8) {
    const char *begin = t.data();
    while (t.size() >= 8) {
      const int behind = blanksBehind(t.data() + t.size() - 8);
      if (behind < 8)
        return t.substr(0, t.size() - static_cast<std::size_t>(behind));
      t.remove_suffix(8);
    }
    // The first bytes as the first eight, whose last ones were passed
    // over as blanks already.
    return std::string_view(begin, static_cast<std::size_t>(8 - blanksBehind(begin)));
  }
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
    t.remove_suffix(1);
  return t;
}

} // namespace xbase_field_read_detail

bool FieldCharacterText(TXbaseField *field, std::string_view &text) {
  if (!field || field->type != 'C' || IsMemoType(field) || field->data->IsNull(*field))
    return false;
  text = xbase_field_read_detail::DropTrailingBlanks(field->data->Raw(*field));
  return true;
}

void AppendFieldText(std::string &out, TXbaseField *field) {
  if (std::string_view text; FieldCharacterText(field, text)) {
    out.append(text);
    return;
  }
  out += FieldToText(field);
}

std::string FieldToText(TXbaseField *field) {
  if (!field || f4null(field))
    return std::string();
  if (IsMemoType(field))
    return f4memoStr(field);
  switch (f4type(field)) {
  case 'N':
    if (std::string text;
        xbase_field_read_detail::GeneralNumberText(field->data->Raw(*field), text))
      return text;
    return rtl::FloatToStr(f4double(field));
  case 'B':
  case 'Y':
    return rtl::FloatToStr(f4double(field));
  case 'I':
    return std::to_string(f4long(field));
  case 'T':
  case 'Z':
    return f4str(field);
  default:
    return rtl::TrimRight(f4str(field));
  }
}

bool FieldFixedNumber(TXbaseField *field, int decimals, std::string_view &stored) {
  TFixedNumberDigits digits;
  return FieldFixedNumber(field, decimals, stored, digits);
}

bool FieldFixedNumber(TXbaseField *field, int decimals, std::string_view &stored,
                      TFixedNumberDigits &number) {
  if (!field || decimals < 0 || decimals > 8 || field->type != 'N' || field->data->IsNull(*field))
    return false;
  const std::string_view t = xbase_field_read_detail::DropTrailingBlanks(
      xbase_field_read_detail::SkipLeadingBlanks(field->data->Raw(*field)));
  const char *whole = t.data();
  const char *end = whole + t.size();
  const bool negative = whole < end && *whole == '-';
  if (negative)
    ++whole;
  // Plain loops, one pass over the digits that also gathers their value:
  // reading a record's cells takes it for each. (Beyond 19 digits the
  // value wraps; Count tells.)
  std::uint64_t value = 0;
  const auto digits = [&](const char *from, const char *to) {
    for (; from < to; ++from) {
      const auto d = static_cast<unsigned char>(*from - '0');
      if (d > 9)
        return false;
      value = value * 10 + d;
    }
    return true;
  };
  if (decimals == 0) {
    // A whole number: its own text, up to 15 digits without trailing zeros.
    const std::size_t size = static_cast<std::size_t>(end - whole);
    if (size == 0 || size > 15 || !digits(whole, end) || (size > 1 && *whole == '0') ||
        (negative && *whole == '0'))
      return false;
    stored = t;
    number = {value, static_cast<int>(size), negative};
    return true;
  }
  if (end - whole < decimals + 2)
    return false;
  const char *point = end - decimals - 1;
  if (*point != '.')
    return false;
  const std::size_t wholeSize = static_cast<std::size_t>(point - whole);
  // The usual stored number: its whole part starts with a digit other than
  // 0 and it has at most 15 digits in all, so no limit below can be passed
  // and only the digits need a look (in one pass without a branch each).
  if (*whole >= '1' && *whole <= '9' && wholeSize + static_cast<std::size_t>(decimals) <= 15) {
    bool allDigits = true;
    for (const char *p = whole; p < end; ++p) {
      if (p == point)
        continue;
      const auto d = static_cast<unsigned char>(*p - '0');
      allDigits &= d <= 9;
      value = value * 10 + d;
    }
    if (!allDigits)
      return false;
    stored = t;
    number = {value, static_cast<int>(wholeSize) + decimals, negative};
    return true;
  }
  if (!digits(whole, point) || (wholeSize > 1 && *whole == '0'))
    return false;
  // The places' first and last digit other than 0 (nullptr: none).
  const char *first = nullptr;
  const char *last = nullptr;
  for (const char *p = point + 1; p < end; ++p) {
    const auto d = static_cast<unsigned char>(*p - '0');
    if (d > 9)
      return false;
    value = value * 10 + d;
    if (d != 0) {
      first = first ? first : p;
      last = p;
    }
  }
  // The general text drops the places' trailing zeros; as GeneralNumberText
  // it gives up beyond 15 significant digits, 15 whole digits or three
  // zeros after the point.
  if (wholeSize == 1 && *whole == '0') {
    if (!first ? negative : first - point - 1 > 3)
      return false;
  } else {
    const std::size_t kept = last ? static_cast<std::size_t>(last - point) : 0;
    std::size_t significant = wholeSize + kept;
    if (kept == 0)
      significant = xbase_field_read_detail::LastNonZero(std::string_view(whole, wholeSize)) + 1;
    if (significant > 15 || wholeSize > 15)
      return false;
  }
  stored = t;
  number = {value, static_cast<int>(wholeSize) + decimals, negative};
  return true;
}

std::string_view FixedNumberText(std::string_view stored, int decimals) {
  if (decimals <= 0)
    return stored;
  std::size_t n = stored.size();
  while (n > 0 && stored[n - 1] == '0')
    --n;
  if (n > 0 && stored[n - 1] == '.')
    --n;
  return stored.substr(0, n);
}

bool FieldFixedNumberText(TXbaseField *field, std::string_view &text) {
  if (!field || field->type != 'N')
    return false;
  const int decimals = field->dec;
  const xbase::Data4 &data = *field->data;
  if (decimals >= 1 && decimals <= 8 && !data.IsNull(*field)) {
    TNumberWindow window;
    const std::string &record = data.Record();
    if (NumberWindowOf(*field, window) && record.size() >= window.Start + 16 &&
        WindowNumberText(record.data(), window, text))
      return true;
    if (UsualFixedNumberText(data.Raw(*field), decimals, text))
      return true;
  }
  std::string_view stored;
  if (!FieldFixedNumber(field, decimals, stored))
    return false;
  text = FixedNumberText(stored, decimals);
  return true;
}

bool FieldWholeNumberText(TXbaseField *field, std::string &text) {
  if (!field || f4null(field) || IsMemoType(field) || f4type(field) != 'I')
    return false;
  text = FieldToText(field);
  return true;
}

bool FieldFixedNumber(TXbaseField *field, int decimals, std::string_view &stored,
                      std::string &text) {
  if (!FieldFixedNumber(field, decimals, stored))
    return false;
  text.assign(FixedNumberText(stored, decimals));
  return true;
}

std::string NamedFieldToText(TXbaseTable *table, std::string_view name) {
  return FieldToText(table ? d4field(table, name) : nullptr);
}

double FieldToFloat(TXbaseField *field) {
  if (!field || f4null(field) || IsMemoType(field))
    return 0;
  switch (f4type(field)) {
  case 'B':
  case 'I':
  case 'Y':
  case 'Z': {
    double v = 0;
    f4double2(field, &v);
    return v;
  }
  case 'N': {
    // A plain stored number of at most 15 digits, read from its digits
    // without copying its text: both the digits and the power of ten are
    // exact doubles, so their quotient is the double the text reads as.
    static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    std::string_view stored;
    TFixedNumberDigits digits;
    if (FieldFixedNumber(field, field->dec, stored, digits) && digits.Count <= 15) {
      const double value = static_cast<double>(digits.Value) / kScale[field->dec];
      return digits.Negative ? -value : value;
    }
    double v = 0;
    return rtl::TryStrToFloat(rtl::Trim(f4str(field)), v) ? v : 0;
  }
  case 'C':
  case 'F': {
    double v = 0;
    return rtl::TryStrToFloat(rtl::Trim(f4str(field)), v) ? v : 0;
  }
  default:
    return 0;
  }
}

double NamedFieldToFloat(TXbaseTable *table, std::string_view name) {
  return FieldToFloat(table ? d4field(table, name) : nullptr);
}

long NamedFieldToInt(TXbaseTable *table, std::string_view name) {
  TXbaseField *field = table ? d4field(table, name) : nullptr;
  if (!field || f4null(field))
    return 0;
  return f4long(field);
}

rtl::TDateTime FieldToDate(TXbaseField *field) {
  if (!field || f4null(field))
    return 0;
  if (f4type(field) == 'T')
    return EngineTextToDate(f4dateTime(field));
  std::string t = rtl::Trim(f4str(field));
  return t.size() == 8 ? EngineTextToDate(t) : 0;
}

rtl::TDateTime NamedFieldToDate(TXbaseTable *table, std::string_view name) {
  return FieldToDate(table ? d4field(table, name) : nullptr);
}

bool FieldToBool(TXbaseField *field) {
  return field && !f4null(field) && f4true(field);
}

bool NamedFieldToBool(TXbaseTable *table, std::string_view name) {
  return FieldToBool(table ? d4field(table, name) : nullptr);
}

std::string ReadMemoText(TXbaseField *field) {
  return field ? f4memoStr(field) : std::string();
}

} // namespace common
