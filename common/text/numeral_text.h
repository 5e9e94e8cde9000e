// Number texts of the common library: rounding, plain (exponent-free) float
// texts, hex, colours, version texts, Chinese numerals,
// durations, organisation-code check characters and spreadsheet column
// names. Numbers are written with "." as decimal point whatever the
// machine's locale; texts are read into numbers by platform/rtl/number_text.h.
#pragma once

#include "platform/rtl/date_time.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

inline bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}
// A non-empty text of the digits 0-9 only.
bool IsDigitsOnly(std::string_view text);

// Halves away from zero.
std::int64_t RoundHalfAwayInt(double value);
// Rounded half away from zero to `count` decimals (0 or less: an integer).
double RoundDecimals(int count, double value);
// 0 when first < second, 1 when equal, 2 when greater.
int CompareFloats(double first, double second);

// The general form with 18 significant digits ("0.100000000000000006",
// "1500"); where that form would need an exponent (1e18 and more, below
// 1e-4) the fixed form with `decimals` decimals (0-18) instead, so the text
// never holds one.
std::string FloatToPlainText(int decimals, double value);
// "1.5E3" -> "1500", "-1.5E-3" -> "-0.0015"; a text without exponent, or
// with one beyond 400 that no double reaches, is returned as it is.
std::string ExpandExponent(std::string_view text);

// Rounds a decimal text (exponent form accepted) half away from zero to
// `decimals` digits after the point (at most 8), working on the digits so
// that stored, shown and computed values agree; 0 drops the point, a
// negative count leaves the text as it is.
std::string RoundDecimalText(std::string_view text, int decimals);
// Inserts "," every three digits left of the point.
std::string AddGroupSeparators(std::string_view text);
// The value's general decimal text rounded to `decimals` (at most 8),
// grouped with "," when `separators` is set.
std::string FormatNumber(int decimals, bool separators, double value);
std::string FormatNumberPlain(int decimals, double value);

// Two upper-case hex digits per byte.
std::string BytesToHex(const std::vector<std::uint8_t> &bytes);
std::string TextToHex(std::string_view bytes);
// Pairs of hex digits to bytes; a non-digit counts as 0, an odd last digit
// is ignored.
std::vector<std::uint8_t> HexToBytes(std::string_view hex);
std::string HexToText(std::string_view hex);
// 0-15; raises "不合法的字符:<c>" for anything that is not a hex digit.
int HexDigitValue(char c);
// Read from the right; the first non-digit from the right ends the reading.
int HexTextToInt(std::string_view text);

// "" -> default; "#RRGGBB" -> 0x00BBGGRR; else a decimal number (default
// when invalid); "#" with another length -> default.
std::int32_t ColorFromTextOr(std::string_view text, std::int32_t def);
inline std::int32_t ColorFromText(std::string_view text) {
  return ColorFromTextOr(text, 0);
}

struct TVersionNumbers {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};
// "a.b.c.d"
std::string VersionText(const TVersionNumbers &version);

// "2006" -> "二零零六"; negative values get "负" in front.
std::string IntToChineseDigits(std::int64_t value);
std::string DigitsToChinese(std::string_view digits);
// The reading with place units: 10 -> "十", 105 -> "一百零五", 1.5 -> "一点五".
std::string NumberToChinese(double value);
// NumberToChinese of the integer part, then "点" and `decimals` digits of the
// fraction.
std::string NumberToChineseWithDecimals(int decimals, double value);
using rtl::DurationText;
// The check character of an 8-character organisation code; a blank when the
// code is not 8 characters long or holds an invalid character.
char OrgCodeCheckChar(std::string_view code);

// 0 -> "A", 25 -> "Z", 26 -> "AA"; "ERR" for a negative index.
std::string ColumnNameOf(int column);
// Row and column 0-based: (2, 1) -> "B3".
std::string CellNameAt(int row, int column);

} // namespace common
