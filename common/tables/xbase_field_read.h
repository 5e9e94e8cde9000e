// Reading one field of the current record of an open xBase table as text,
// number, integer, date or boolean, converting by the field's type letter,
// and the field's type and size. Null fields read as empty, 0, false or
// date 0. Readers never raise.
#pragma once

#include "common/tables/xbase_number_window.h"
#include "platform/rtl/date_time.h"
#include "platform/xbase/d4api.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// What FieldToText gives for a character field that is not null, as a view
// of the record in hand (good until it moves or is written). False for any
// other field.
bool FieldCharacterText(TXbaseField *field, std::string_view &text);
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
// The text FieldFixedNumberText gives for the usual stored number, from a
// numeric field's bytes `raw` with `decimals` places (1 to 8): blanks, a
// minus perhaps, a whole part that starts with 1-9, the point and every
// place, nothing behind, at most 15 digits in all; its text drops the
// places' trailing zeros (and the point with them). False for anything
// else, which FieldFixedNumberText looks at further. In line: a walk
// making lines of many records reads every number cell through it.
inline bool UsualFixedNumberText(std::string_view raw, int decimals, std::string_view &text);
// False for a field whose numbers are not read so: not numeric, places
// outside 1 to 8, too narrow for a whole digit, wider than 16 bytes, or
// ending within the record's first 16 bytes.
inline bool NumberWindowOf(const TXbaseField &field, TNumberWindow &window);
// The text FieldFixedNumberText gives for the field's bytes in `record`
// (at least window.Start + 16 bytes; the field not null), where it is
// certain from the window alone: the usual stored number (at most 15
// digits), 0 and a number below 1 with at most three zeros after the point.
// False for anything else, which FieldFixedNumberText looks at further.
inline bool WindowNumberText(const char *record, const TNumberWindow &window,
                             std::string_view &text);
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

namespace xbase_field_read_detail {

// Of the eight bytes at `at`, the high bit of each above ' ' (no carry
// crosses a byte, as each sum stays below 0x100).
inline std::uint64_t BytesAboveBlank(const char *at) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kAboveBlank = 0x5F5F5F5F5F5F5F5FULL; // 0x21 + 0x5F = 0x80
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return (((word & kLow7) + kAboveBlank) | word) & kHigh;
}

// The text without the blanks and control bytes (all bytes up to ' ') it
// ends with: what AppendFieldText takes of a character field.
std::string_view DropTrailingBlanks(std::string_view t);

// The text without the blanks and control bytes (all bytes up to ' ') it
// starts with. Numbers are stored right-aligned, so most of a field is
// such bytes: they are passed over eight at a time, in line with the
// reading of every cell.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline std::string_view
SkipLeadingBlanks(std::string_view t) {
  // The blanks before the first byte above ' ' among the eight at `at`.
  const auto firstAbove = [](const char *at) {
    const std::uint64_t above = BytesAboveBlank(at);
    if (above == 0)
      return 8;
    return std::endian::native == std::endian::little ? std::countr_zero(above) / 8
                                                      : std::countl_zero(above) / 8;
  };
  if (t.size() >= 8) {
    const char *end = t.data() + t.size();
    while (t.size() >= 8) {
      const int first = firstAbove(t.data());
      if (first < 8)
        return t.substr(static_cast<std::size_t>(first));
      t.remove_prefix(8);
    }
    // The last bytes as the last eight, whose first ones were passed over
    // as blanks already.
    const int first = firstAbove(end - 8);
    return std::string_view(end - 8 + first, static_cast<std::size_t>(8 - first));
  }
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
    t.remove_prefix(1);
  return t;
}

} // namespace xbase_field_read_detail

inline bool UsualFixedNumberText(std::string_view raw, int decimals, std::string_view &text) {
  // (Loops that stop at the first other byte: short numbers are the rule,
  // and they are not worth a vector loop's set-up.)
  const std::string_view t = xbase_field_read_detail::SkipLeadingBlanks(raw);
  const char *whole = t.data();
  const char *end = whole + t.size();
  whole += whole < end && *whole == '-';
  const std::ptrdiff_t size = end - whole;
  const auto digits = [](const char *from, const char *to) {
    for (; from < to; ++from)
      if (static_cast<unsigned char>(*from - '0') > 9)
        return false;
    return true;
  };
  if (size < decimals + 2 || size > 16 || *whole < '1' || *whole > '9' ||
      end[-decimals - 1] != '.' || !digits(end - decimals, end) ||
      !digits(whole + 1, end - decimals - 1))
    return false;
  const char *cut = end;
  while (cut[-1] == '0')
    --cut;
  if (cut[-1] == '.')
    --cut;
  text = std::string_view(t.data(), static_cast<std::size_t>(cut - t.data()));
  return true;
}

inline bool NumberWindowOf(const TXbaseField &field, TNumberWindow &window) {
#if defined(__SSE2__)
  const int end = field.offset + field.len;
  if (field.type != 'N' || field.dec < 1 || field.dec > 8 || field.len < field.dec + 2 ||
      field.len > 16 || field.offset < 0 || end < 16)
    return false;
  window.Start = static_cast<std::uint32_t>(end - 16);
  window.Point = static_cast<std::uint8_t>(15 - field.dec);
  window.Field = static_cast<std::uint16_t>(0xFFFFu << (16 - field.len));
  window.Whole = static_cast<std::uint16_t>(window.Field & ((1u << window.Point) - 1));
  window.Places = static_cast<std::uint16_t>(0xFFFFu << (window.Point + 1));
  return true;
#else
  (void)field;
  (void)window;
  return false;
#endif
}

#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool
WindowNumberText(const char *record, const TNumberWindow &window, std::string_view &text) {
#if defined(__SSE2__)
  // One load and a few compares give a bit a byte; the number's shape is
  // then a matter of those bits, with a branch only where shapes differ.
  const char *at = record + window.Start;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  const auto mask = [](__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); };
  const unsigned digit = mask(_mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1))));
  const unsigned point = window.Point;
  if ((digit & window.Places) != window.Places || at[point] != '.')
    return false;
  // The whole digits run back from the point to the first other byte.
  // Mostly blanks stand before them; else that byte must be a blank or
  // the minus, with only blanks (all bytes up to ' ') before it in the
  // field. Or they fill the field.
  const unsigned other = window.Whole & ~digit;
  const unsigned space = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
  unsigned first, begin;
  if ((other & ~space) == 0) {
    first = static_cast<unsigned>(std::countr_zero(window.Field & ~space));
    if (((window.Field & space) >> first) != 0)
      return false;
    begin = first;
  } else {
    const unsigned lead = 31u - static_cast<unsigned>(std::countl_zero(other));
    const unsigned blank =
        mask(_mm_cmplt_epi8(bytes, _mm_set1_epi8('!'))) & ~mask(bytes); // signed: not 0x80 up
    const bool minus = at[lead] == '-';
    const unsigned through = window.Field & ((2u << lead) - 1) & ~(minus ? 1u << lead : 0u);
    if ((through & ~blank) != 0)
      return false;
    first = lead + 1;
    begin = minus ? lead : first;
  }
  if (first >= point)
    return false;
  const unsigned zero = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0')));
  const unsigned places = window.Places & ~zero;
  if ((zero >> first) & 1) {
    // A whole part of 0 is that one digit; a zero keeps no minus, and its
    // general text writes a number below 1E-4 with an exponent.
    if (first + 1 != point ||
        (places == 0 ? begin != first : std::countr_zero(places) > static_cast<int>(point) + 4))
      return false;
  }
  // The places' trailing zeros go, and the point with them.
  const unsigned end = places == 0 ? point : 32u - static_cast<unsigned>(std::countl_zero(places));
  text = std::string_view(at + begin, end - begin);
  return true;
#else
  (void)record;
  (void)window;
  (void)text;
  return false;
#endif
}

} // namespace common
