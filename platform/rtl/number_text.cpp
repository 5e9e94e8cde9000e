/*
 * Turns integers and floats into text and reads such texts back. Float output by FloatToStrF and
 * FormatFloat takes one path: DecimalOf breaks the value into a DecimalForm, the rounding helpers
 * shorten its digits, and a writer lays them out, while FloatToFixedText and its two neighbours
 * print straight through std::to_chars. The strict readers want the whole text to be a number and
 * come in sets over one parser: a Try form that reports failure, a form that raises EConvertError
 * and a Def form with a fallback. The Leading readers stop where the number ends and ignore what
 * follows. The functions share no state, so they can be called in any order.
 */
#include "platform/rtl/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_append.h"
#include "platform/rtl/text_case.h"

namespace rtl {

// --- integers ----------------------------------------------------------------

std::string IntToStr(std::int64_t value) {
  return std::to_string(value);
}

void AppendInt(std::string &out, std::int64_t value, int minDigits) {
  // Negating in unsigned arithmetic gives the magnitude of the lowest int64 too, where negating
  // the signed value would overflow.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Twenty characters hold the largest 64-bit unsigned number, so to_chars has room for each
  // magnitude and its end pointer gives the digit count.
  char digits[20];
  const std::size_t count = static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  if (value < 0)
    out.push_back('-');
  // The test for a positive minDigits comes first, since a negative one cast to size_t would turn
  // into a huge padding length.
  if (minDigits > 0 && static_cast<std::size_t>(minDigits) > count)
    out.append(static_cast<std::size_t>(minDigits) - count, '0');
  out.append(digits, count);
}

// A negative value is written as its 64-bit two's complement, so -1 gives sixteen F whatever
// `digits` says; `digits` only pads with zeros and never cuts.
std::string IntToHex(std::int64_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::uint64_t u = static_cast<std::uint64_t>(value);
  std::string out;
  // The loop body runs once before the test, so 0 gives "0" and not an empty text. The lowest four
  // bits come out first, hence the insertion at the front.
  do {
    out.insert(out.begin(), kHex[u & 15u]);
    u >>= 4;
  } while (u != 0);
  if (static_cast<int>(out.size()) < digits)
    out.insert(0, static_cast<std::size_t>(digits - static_cast<int>(out.size())), '0');
  return out;
}

// Value of one hex digit in either case, or -1 for other characters, which ParseIntText takes as
// the end of a valid text.
int HexDigitOf(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

namespace {

// Reads an integer of `bits` width (32 or 64) by the rules in the header.
bool ParseIntText(std::string_view s, int bits, std::int64_t &out) {
  std::size_t i = 0;
  // Only blanks are skipped, not tabs, and only in front: a blank after the digits makes the text
  // invalid.
  while (i < s.size() && s[i] == ' ')
    ++i;
  bool negative = false;
  // The sign stands before the hex prefix, so "-$10" reads as -16 while "$-10" fails.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Nothing is left after the blanks, sign and prefix: "", "-" and "0x" are not numbers.
  if (i >= s.size())
    return false;
  std::uint64_t acc = 0;
  if (hex) {
    // Eight or sixteen significant digits fill the width exactly, so acc cannot overflow in the
    // hex loop.
    const int maxDigits = bits / 4;
    int count = 0;
    for (; i < s.size(); ++i) {
      const int d = HexDigitOf(s[i]);
      if (d < 0)
        return false;
      if (acc == 0 && d == 0)
        continue; // leading zeros do not count against the width
      if (++count > maxDigits)
        return false;
      acc = acc * 16 + static_cast<std::uint64_t>(d);
    }
    // Hex fills the whole width: wrap into the signed range.
    std::int64_t v = bits == 32 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(acc))
                                : static_cast<std::int64_t>(acc);
    // Negation goes through unsigned because the lowest value has no positive counterpart. With 32
    // bits "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1; "-$80000000" becomes 2147483648 here and is
    // wrapped back to -2147483648 by the narrowing below.
    out = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)) : v;
    if (bits == 32)
      out = static_cast<std::int32_t>(static_cast<std::uint32_t>(out));
    return true;
  }
  // The negative range reaches one further than the positive one, so the limit on the magnitude
  // depends on the sign.
  const std::uint64_t limit = bits == 32
                                  ? (negative ? 2147483648ull : 2147483647ull)
                                  : (negative ? 9223372036854775808ull : 9223372036854775807ull);
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9')
      return false;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so acc never passes the limit. With limit 2147483647 and acc
    // 214748364, a 7 gives (limit - 7) / 10 = 214748364 and is taken; an 8 gives 214748363 and is
    // refused.
    if (acc > (limit - d) / 10)
      return false;
    acc = acc * 10 + d;
  }
  out = negative ? static_cast<std::int64_t>(0 - acc) : static_cast<std::int64_t>(acc);
  return true;
}

[[noreturn]] void RaiseBadInteger(std::string_view text) {
  throw EConvertError("\"" + std::string(text) + "\"不是有效的整数");
}

} // namespace

// Leaves `value` untouched on failure. The narrowing loses nothing, as the parser has already held
// the result to 32 bits.
bool TryStrToInt(std::string_view text, int &value) {
  std::int64_t v;
  if (!ParseIntText(text, 32, v))
    return false;
  value = static_cast<int>(v);
  return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t &value) {
  return ParseIntText(text, 64, value);
}

int StrToInt(std::string_view text) {
  int v;
  if (!TryStrToInt(text, v))
    RaiseBadInteger(text);
  return v;
}

// Gives def for a number out of the int range as well as for a text that is no number.
int StrToIntDef(std::string_view text, int def) {
  int v;
  return TryStrToInt(text, v) ? v : def;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t v;
  if (!TryStrToInt64(text, v))
    RaiseBadInteger(text);
  return v;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t def) {
  std::int64_t v;
  return TryStrToInt64(text, v) ? v : def;
}

// --- decimal form of a float -------------------------------------------------

namespace {

// value = 0.d1d2d3... * 10^exponent; no digits means zero.
struct DecimalForm {
  // Can be set while digits is empty, for -0.0 or a negative value rounded away, so writers check
  // digits too before they put a minus.
  bool negative = false;
  // Holds no trailing zeros once trimmed: 1200 is "12" with exponent 4, and DigitAt supplies the
  // missing zeros.
  std::string digits;
  // Place of the point counted from before the first digit: 123.45 is "12345" with 3, 0.00123 is
  // "123" with -2.
  int exponent = 0;
};

// Resetting the exponent when no digit is left gives zero a single form, which the writers rely
// on.
void TrimTrailingZeros(DecimalForm &d) {
  while (!d.digits.empty() && d.digits.back() == '0')
    d.digits.pop_back();
  if (d.digits.empty())
    d.exponent = 0;
}

// Keeps `keep` leading digits, rounding half away from zero on the digit
// after them. keep may be <= 0 (everything is rounded away or to one unit).
void RoundDigits(DecimalForm &d, int keep) {
  if (keep >= static_cast<int>(d.digits.size()))
    return;
  // A negative keep means the value is below a tenth of the last kept unit, so it can only round
  // to zero.
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    // The carry runs left through the nines. 9.99 kept to two digits goes from "99" to "00", gets
    // a 1 in front and exponent 2, and is trimmed to "1", which is 10.
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  TrimTrailingZeros(d);
}

// The digits and exponent of a scientific text ("d.ddde+x") of a value.
void ReadScientificDigits(std::string_view text, DecimalForm &d) {
  d.digits.clear();
  std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.')
      d.digits += text[i];
  int exp10 = 0;
  // std::from_chars accepts a minus but no leading plus, so a plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp10);
  // The text has one digit before the point and DecimalForm has none, hence one more: "1.2345e+02"
  // gives "12345" with exponent 3.
  d.exponent = exp10 + 1;
}

// The finite value rounded to `precision` significant digits (1..18).
DecimalForm DecimalOf(double value, int precision) {
  DecimalForm d;
  // Reads the sign bit rather than comparing with 0, so -0.0 also counts as negative.
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0.0)
    return d;
  if (precision < 1)
    precision = 1;
  if (precision > 18)
    precision = 18;
  char buf[128];
  // Most values have a short form: when the shortest text that reads back
  // as the value has no more digits than asked, and at most 15 (which lie
  // further apart than two neighbouring doubles), rounding the full
  // expansion gives those very digits, without working it out.
  if (precision <= 15) {
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    ReadScientificDigits(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), d);
    TrimTrailingZeros(d);
    if (static_cast<int>(d.digits.size()) <= precision)
      return d;
  }
  // Too many digits for the short way: this starts again from 41 digits of the binary value and
  // overwrites d. 2.675 is stored as 2.67499..., so three digits give 2.67, although the short
  // text "2.675" would suggest 2.68.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 40);
  ReadScientificDigits(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), d);
  RoundDigits(d, precision);
  TrimTrailingZeros(d);
  return d;
}

// Rounds to `decimals` places after the point.
void RoundToDecimals(DecimalForm &d, int decimals) {
  if (d.digits.empty())
    return;
  // Digits before the point plus the wanted decimals. For a value below 0.1 the exponent is
  // negative and uses up some of the decimals.
  int keep = d.exponent + decimals;
  if (keep == 0) {
    // Only the first digit decides whether one unit of the last place remains.
    if (d.digits[0] >= '5') {
      // One unit of the last place: 0.007 to two decimals has exponent -2 and keep 0, and becomes
      // "1" with exponent -1, which is 0.01. 0.004 becomes zero instead.
      d.digits = "1";
      d.exponent = -decimals + 1;
    } else {
      d.digits.clear();
      d.exponent = 0;
    }
    return;
  }
  RoundDigits(d, keep);
}

// Places outside the stored digits read as '0' on both sides. Writers use this for the zeros after
// the point of 0.00123 as well as for the trailing zeros of 1200.
char DigitAt(const DecimalForm &d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size())
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

// Empty when the value is below 1; callers add a "0" where they want one.
std::string IntegerDigits(const DecimalForm &d) {
  std::string out;
  for (int i = 0; i < d.exponent; ++i)
    out += DigitAt(d, i);
  return out;
}

// A comma follows a digit when the number of digits still to come is a multiple of three, so
// "1234567" gives "1,234,567" and "123" stays as it is.
std::string GroupThousands(const std::string &digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    std::size_t rest = digits.size() - i - 1;
    if (rest > 0 && rest % 3 == 0)
      out += ',';
  }
  return out;
}

// Callers ask this first, because DecimalOf works on finite values only; a null result means the
// value is finite.
const char *SpecialText(double value) {
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value > 0 ? "INF" : "-INF";
  return nullptr;
}

// A minus is always written, a plus only on request, and minDigits counts digits without the sign:
// 5 with a sign and two digits gives "+05".
std::string ExponentText(int exponent, bool alwaysSign, int minDigits) {
  std::string out;
  if (exponent < 0)
    out += '-';
  else if (alwaysSign)
    out += '+';
  std::string num = std::to_string(std::abs(exponent));
  if (static_cast<int>(num.size()) < minDigits)
    num.insert(0, static_cast<std::size_t>(minDigits - static_cast<int>(num.size())), '0');
  return out + num;
}

std::string GeneralText(const DecimalForm &d, int precision, int expDigits) {
  if (d.digits.empty())
    return "0";
  std::string out = d.negative ? "-" : "";
  // Outside this range the exponent form is used. With precision 15, 1e14 has exponent 15 and is
  // written whole, while 1e15 gives "1E15"; 0.0001 has exponent -3 and stays plain, while 0.00001
  // gives "1E-5".
  if (d.exponent > precision || d.exponent < -3) {
    out += d.digits[0];
    if (d.digits.size() > 1)
      out += "." + d.digits.substr(1);
    out += "E" + ExponentText(d.exponent - 1, false, expDigits);
    return out;
  }
  if (d.exponent <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
    return out;
  }
  out += IntegerDigits(d);
  if (static_cast<int>(d.digits.size()) > d.exponent)
    out += "." + d.digits.substr(static_cast<std::size_t>(d.exponent));
  return out;
}

int ClampInt(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

// Fifteen significant digits drop the binary noise, so 0.1 + 0.2 gives "0.3". The text therefore
// need not read back as exactly the same double.
std::string FloatToStr(double value) {
  return FloatToStrF(value, ffGeneral, 15, 0);
}

// `digits` depends on the format: the least number of exponent digits for ffGeneral and
// ffExponent, the number of decimals for ffFixed and ffNumber.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  if (const char *special = SpecialText(value))
    return special;
  precision = ClampInt(precision, 1, 18);
  DecimalForm d = DecimalOf(value, precision);
  switch (format) {
  case ffGeneral:
    return GeneralText(d, precision, ClampInt(digits, 0, 4));
  case ffExponent: {
    std::string out = d.negative && !d.digits.empty() ? "-" : "";
    out += DigitAt(d, 0);
    // The mantissa is filled with zeros up to the precision: 1234.5 with precision 6 and two
    // exponent digits gives "1.23450E+03".
    if (precision > 1) {
      out += '.';
      for (int i = 1; i < precision; ++i)
        out += DigitAt(d, i);
    }
    int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    return out + "E" + ExponentText(exponent, true, ClampInt(digits, 0, 4));
  }
  case ffFixed:
  case ffNumber: {
    // The integer part has more digits than the precision kept, and writing it out would fill it
    // with zeros that are not in the value. 123456 with precision 3 gives "1.23E5" instead.
    if (d.exponent > precision)
      return GeneralText(d, precision, 0);
    digits = ClampInt(digits, 0, 18);
    RoundToDecimals(d, digits);
    std::string intPart = IntegerDigits(d);
    if (intPart.empty())
      intPart = "0";
    if (format == ffNumber)
      intPart = GroupThousands(intPart);
    // Decided after rounding, so -0.001 with two decimals gives "0.00" and not "-0.00".
    std::string out = d.negative && !d.digits.empty() ? "-" : "";
    out += intPart;
    if (digits > 0) {
      out += '.';
      for (int i = 0; i < digits; ++i)
        out += DigitAt(d, d.exponent + i);
    }
    return out;
  }
  }
  return GeneralText(d, precision, 0);
}

// --- FormatFloat ---------------------------------------------------------------

namespace {

// What one section of a format asks for. "#,##0.00" has digitCount 6, decimalIndex 4, minInt 1,
// minDec 2 and thousands set.
struct FormatSection {
  // Points into the caller's format string, which must outlive the section.
  std::string_view text;
  int digitCount = 0;    // digit placeholders outside the exponent
  int decimalIndex = -1; // placeholders before the decimal point
  int minInt = 0;        // integer digits always written (from the first '0')
  int minDec = 0;        // decimals always written (up to the last '0')
  bool thousands = false;
  bool scientific = false;
};

// Splits at semicolons outside quotes; a quote that is never closed runs to the end of the format.
// The result has at least one element, even for an empty format, so FormatFloat can take the first
// without asking.
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '"' || c == '\'') {
      std::size_t close = format.find(c, i + 1);
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    if (c == ';') {
      out.push_back(format.substr(start, i - start));
      start = i + 1;
    }
    i += gbk::CharLen(format, i);
  }
  out.push_back(format.substr(start));
  return out;
}

// Length of the exponent part that starts at s[i] ("E+00"), 0 when the 'E'
// there is not followed by a sign.
std::size_t ExponentPartLength(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size() || (s[i] != 'E' && s[i] != 'e') || (s[i + 1] != '+' && s[i + 1] != '-'))
    return 0;
  std::size_t j = i + 2;
  // At most four zeros belong to the exponent; a fifth counts as an ordinary digit placeholder.
  while (j < s.size() && s[j] == '0' && j - (i + 2) < 4)
    ++j;
  return j - i;
}

FormatSection ScanSection(std::string_view text) {
  FormatSection sec;
  sec.text = text;
  // firstZero is the index of the first '0' among the placeholders, lastZero the index just past
  // the last one. Their distances from the point give minInt and minDec.
  int firstZero = -1, lastZero = -1;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      std::size_t close = text.find(c, i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (std::size_t n = ExponentPartLength(text, i)) {
      sec.scientific = true;
      i += n;
      continue;
    }
    if (c == ',') {
      sec.thousands = true;
    } else if (c == '.') {
      // Only the first point counts; later ones are ignored here and are not written by
      // ApplySection either.
      if (sec.decimalIndex < 0)
        sec.decimalIndex = sec.digitCount;
    } else if (c == '0') {
      if (firstZero < 0)
        firstZero = sec.digitCount;
      ++sec.digitCount;
      lastZero = sec.digitCount;
    } else if (c == '#') {
      ++sec.digitCount;
    }
    // Steps over whole GBK characters, since the second byte of one can equal 'E' and would
    // otherwise pass for an exponent.
    i += gbk::CharLen(text, i);
  }
  if (sec.decimalIndex < 0)
    sec.decimalIndex = sec.digitCount;
  // The floor of 0 covers a first '0' that stands after the point: "#.00" asks for no integer
  // digit, so 0.5 gives ".50".
  sec.minInt = firstZero < 0 ? 0 : std::max(0, sec.decimalIndex - firstZero);
  sec.minDec = lastZero < 0 ? 0 : std::max(0, lastZero - sec.decimalIndex);
  return sec;
}

// Works in two passes: first the integer and decimal digits are settled, then the section text is
// walked and its placeholders are replaced by them. The magnitude comes without its sign, which
// writeMinus carries.
std::string ApplySection(const FormatSection &sec, double magnitude, bool writeMinus) {
  std::string intDigits, decDigits;
  int exponentValue = 0;
  const int maxDec = sec.digitCount - sec.decimalIndex;
  DecimalForm d;
  if (sec.scientific) {
    // Each placeholder is one significant digit. 1234 under "0.00E+00" gives "123" with exponent
    // 4, split into "1" and "23", and an exponent of 4 - 1 = 3: "1.23E+03".
    d = DecimalOf(magnitude, std::max(1, sec.digitCount));
    for (int i = 0; i < sec.decimalIndex; ++i)
      intDigits += DigitAt(d, i);
    for (int i = 0; i < maxDec; ++i)
      decDigits += DigitAt(d, sec.decimalIndex + i);
    exponentValue = d.digits.empty() ? 0 : d.exponent - sec.decimalIndex;
    // Only zero has leading zeros here; it keeps one digit even under "#"
    // ("#.###E-0" writes 0 as "0E0").
    const int keepInt = std::max(sec.minInt, 1);
    while (!intDigits.empty() && intDigits[0] == '0' &&
           static_cast<int>(intDigits.size()) > keepInt)
      intDigits.erase(0, 1);
  } else {
    // 15 significant digits hide the binary noise (2.675 stays 2.675); a
    // format whose decimals reach further gets up to 17, all a double holds.
    d = DecimalOf(magnitude, 15);
    // Significant digits needed to reach the last decimal: 1234.5 with 13 decimals needs 4 + 13 =
    // 17.
    int wanted = d.exponent + maxDec;
    if (wanted > 15)
      d = DecimalOf(magnitude, wanted > 17 ? 17 : wanted);
    RoundToDecimals(d, maxDec);
    intDigits = IntegerDigits(d);
    for (int i = 0; i < maxDec; ++i)
      decDigits += DigitAt(d, d.exponent + i);
  }
  // Drops zeros that only '#' places asked for: 2.5 under "0.0##" goes from "500" to "5".
  while (static_cast<int>(decDigits.size()) > sec.minDec && decDigits.back() == '0')
    decDigits.pop_back();
  if (static_cast<int>(intDigits.size()) < sec.minInt)
    intDigits.insert(0, static_cast<std::size_t>(sec.minInt - static_cast<int>(intDigits.size())),
                     '0');

  std::string out;
  if (writeMinus && !d.digits.empty())
    out += '-';
  const int intLen = static_cast<int>(intDigits.size());
  // Can be negative. 12345 under "0" gives 4, so the first placeholder writes four digits before
  // its own; 7 under "###" gives -2, so the first two placeholders write nothing.
  const int extra = intLen - sec.decimalIndex; // digits beyond the integer placeholders
  auto putInt = [&](int j) {
    out += intDigits[static_cast<std::size_t>(j)];
    int rest = intLen - j - 1;
    if (sec.thousands && rest > 0 && rest % 3 == 0)
      out += ',';
  };
  int placeholder = 0;
  const std::string_view text = sec.text;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      std::size_t close = text.find(c, i + 1);
      std::size_t end = close == std::string_view::npos ? text.size() : close;
      out.append(text.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (std::size_t n = sec.scientific ? ExponentPartLength(text, i) : 0) {
      out += c;
      // The zeros in the format set the least number of exponent digits; the 2 taken off n are the
      // 'E' and its sign.
      out += ExponentText(exponentValue, text[i + 1] == '+', static_cast<int>(n) - 2);
      i += n;
      continue;
    }
    if (c == '0' || c == '#') {
      // Also serves a format with no integer placeholder: under ".00", 12.5 writes "12" here,
      // before its first decimal.
      if (placeholder == 0)
        for (int j = 0; j < extra; ++j)
          putInt(j);
      if (placeholder < sec.decimalIndex) {
        int j = placeholder + extra;
        if (j >= 0)
          putInt(j);
      } else {
        int t = placeholder - sec.decimalIndex;
        if (t < static_cast<int>(decDigits.size())) {
          // The point comes with the first decimal, so it vanishes when no decimals are left: 3
          // under "0.##" gives "3".
          if (t == 0)
            out += '.';
          out += decDigits[static_cast<std::size_t>(t)];
        }
      }
      ++placeholder;
      ++i;
      continue;
    }
    if (c == ',' || c == '.') {
      ++i;
      continue;
    }
    std::size_t n = gbk::CharLen(text, i);
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

} // namespace

std::string FormatFloat(std::string_view format, double value) {
  if (const char *special = SpecialText(value))
    return special;
  if (format.empty())
    return FloatToStr(value);
  std::vector<std::string_view> sections = SplitSections(format);
  std::string_view chosen = sections[0];
  bool writeMinus = false;
  // Sections are chosen by the value before rounding. A negative section supplies its own sign:
  // -1.5 under "0.00;(0.00)" gives "(1.50)". When that section is missing or empty, the first one
  // is used with a minus.
  if (value < 0) {
    if (sections.size() >= 2 && !sections[1].empty()) {
      chosen = sections[1];
    } else {
      writeMinus = true;
    }
  } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    chosen = sections[2];
  }
  if (chosen.empty())
    return FloatToStr(value);
  FormatSection sec = ScanSection(chosen);
  // Plain sections stop at 1e18 and use the general form. Scientific sections and sections without
  // placeholders take larger values.
  if (!sec.scientific && sec.digitCount > 0 && std::fabs(value) >= 1e18)
    return FloatToStr(value);
  return ApplySection(sec, std::fabs(value), writeMinus);
}

// --- float texts to numbers -----------------------------------------------------

namespace {
// Rough decimal exponent of a plain number text ("123.4e5" -> 7), enough to
// tell an overflow from an underflow.
long DecimalMagnitude(std::string_view body) {
  long exp10 = 0;
  std::size_t e = body.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view ex = body.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+'))
      ex.remove_prefix(1);
    // The cap keeps long exponents from overflowing while leaving them far beyond the range of a
    // double. The characters must be digits, which both callers have checked.
    for (char c : ex)
      exp10 = std::min(exp10 * 10 + (c - '0'), 100000L);
    if (neg)
      exp10 = -exp10;
    body = body.substr(0, e);
  }
  std::size_t point = body.find('.');
  std::string_view intPart = body.substr(0, point);
  std::size_t firstNonZero = intPart.find_first_not_of('0');
  // Counts integer digits from the first one that is not zero, so a value of 1 or more gives a
  // positive result when there is no exponent.
  if (firstNonZero != std::string_view::npos)
    return exp10 + static_cast<long>(intPart.size() - firstNonZero);
  if (point == std::string_view::npos)
    return exp10;
  std::string_view frac = body.substr(point + 1);
  std::size_t nz = frac.find_first_not_of('0');
  return exp10 - static_cast<long>(nz == std::string_view::npos ? frac.size() : nz);
}
} // namespace

namespace {
std::string CharsText(double value, std::chars_format format, int precision) {
  // The widest fixed text of a double is 309 digits before the point.
  std::string text(static_cast<std::size_t>(330 + std::clamp(precision, 0, 400)), '\0');
  // A negative precision is raised to 0 and so means no decimals.
  const auto res =
      std::to_chars(text.data(), text.data() + text.size(), value, format, std::max(precision, 0));
  text.resize(static_cast<std::size_t>(res.ptr - text.data()));
  return text;
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where a number starts as the C library's readers take it: after white
// space and one sign.
std::size_t NumberBodyStart(std::string_view text, bool &negative) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i]))
    ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return i;
}
} // namespace

// Takes digits only, with no sign or blanks, and leading zeros count towards maxDigits. The range
// is checked after each digit, so the 64-bit sum cannot overflow.
bool TryDigitsToInt(std::string_view text, int &value, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits)
    return false;
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
    if (v > std::numeric_limits<int>::max())
      return false;
  }
  value = static_cast<int>(v);
  return true;
}

// Reads as many digits as there are and clamps a value that does not fit. Without any digit the
// result is 0 with *used 0, even after a sign, which is how callers tell that from a real 0.
std::int64_t LeadingInt64(std::string_view text, std::size_t *used, bool *overflow) {
  if (used != nullptr)
    *used = 0;
  if (overflow != nullptr)
    *overflow = false;
  bool negative = false;
  std::size_t i = NumberBodyStart(text, negative);
  const std::size_t start = i;
  // Kept negative: the negative range is one wider.
  std::int64_t v = 0;
  bool over = false;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Digits after an overflow are still consumed, so *used covers the whole number. Division
    // rounds towards zero: at v = -922337203685477580 an 8 still fits and reaches the lowest
    // value, a 9 does not.
    if (over || v < (lowest + digit) / 10)
      over = true;
    else
      v = v * 10 - digit;
  }
  if (i == start)
    return 0;
  if (used != nullptr)
    *used = i;
  // 9223372036854775808 without a minus fits the negative sum but has no positive int64, so it
  // counts as overflow.
  if (!negative && v == lowest)
    over = true;
  if (overflow != nullptr)
    *overflow = over;
  if (over)
    return negative ? lowest : std::numeric_limits<std::int64_t>::max();
  return negative ? v : -v;
}

// "12abc" gives 12, "abc" gives 0, and numbers beyond int give the nearest int limit.
int LeadingInt(std::string_view text) {
  return static_cast<int>(std::clamp<std::int64_t>(
      LeadingInt64(text), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Text after the number is accepted, as in "12px", but a missing number or one beyond int fails
// and leaves `value` alone.
bool TryLeadingInt(std::string_view text, int &value) {
  std::size_t used = 0;
  bool overflow = false;
  const std::int64_t v = LeadingInt64(text, &used, &overflow);
  if (used == 0 || overflow || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

// Nothing may follow the digits. Unlike TryStrToInt64, this reads no hex but accepts tabs and line
// breaks in front.
bool TryWholeInt64(std::string_view text, std::int64_t &value) {
  std::size_t used = 0;
  bool overflow = false;
  const std::int64_t v = LeadingInt64(text, &used, &overflow);
  if (used == 0 || used != text.size() || overflow)
    return false;
  value = v;
  return true;
}

// Rounds the exact binary value and keeps the sign of a result that rounds to zero: 2.675 with two
// decimals gives "2.67" and -0.001 gives "-0.00", where FloatToStrF in ffFixed with precision 15
// gives "2.68" and "0.00".
std::string FloatToFixedText(double value, int decimals) {
  return CharsText(value, std::chars_format::fixed, decimals);
}

std::string FloatToGeneralText(double value, int significant) {
  return CharsText(value, std::chars_format::general, significant);
}

std::string FloatToExponentText(double value, int decimals) {
  return CharsText(value, std::chars_format::scientific, decimals);
}

double LeadingFloat(std::string_view text, std::size_t *used) {
  if (used != nullptr)
    *used = 0;
  bool negative = false;
  std::size_t i = NumberBodyStart(text, negative);
  const std::size_t start = i;
  int digits = 0;
  const auto skipDigits = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++digits;
    }
  };
  skipDigits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    skipDigits();
  }
  // Digits on either side of the point are enough, so "5." and ".5" are numbers and "." is not.
  if (digits == 0)
    return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
      ++j;
    // An 'e' belongs to the number only when digits follow it: "2em" reads as 2 with one character
    // used.
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      i = j;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    }
  }
  // from_chars takes no '+' before the exponent's digits.
  std::string body(text.substr(start, i - start));
  if (const std::size_t plus = body.find('+'); plus != std::string::npos)
    body.erase(plus, 1);
  double v = 0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), v);
  // from_chars leaves v alone when out of range, so the size of the text decides between infinity
  // and zero.
  if (res.ec == std::errc::result_out_of_range)
    v = DecimalMagnitude(body) > 0 ? HUGE_VAL : 0.0;
  if (used != nullptr)
    *used = i;
  return negative ? -v : v;
}

// Checks the grammar itself before calling from_chars, which would also accept words such as "inf"
// and "nan". `value` is written only on success.
bool TryStrToFloat(std::string_view text, double &value, TFloatSyntax syntax) {
  // Blanks on both sides are allowed here, while the integer parser allows them only in front.
  std::string s = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::size_t start = i;
  int mantissaDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++i;
    ++mantissaDigits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0)
    return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    if (syntax == TFloatSyntax::Plain)
      return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      ++i;
    int expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++expDigits;
    }
    if (expDigits == 0)
      return false;
  }
  // Anything left over makes the whole text invalid, unlike in LeadingFloat.
  if (i != s.size())
    return false;
  // from_chars takes no '+' in the exponent's stead; the body is plain now.
  std::string body = s.substr(start);
  if (body[0] == '.')
    body.insert(0, "0");
  double v = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is not a number we can hold.
    if (DecimalMagnitude(body) > 0)
      return false;
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return false;
  }
  if (std::isinf(v))
    return false;
  value = negative ? -v : v;
  return true;
}

double StrToFloat(std::string_view text) {
  double v;
  if (!TryStrToFloat(text, v))
    throw EConvertError("\"" + std::string(text) + "\"不是有效的数值");
  return v;
}

double StrToFloatDef(std::string_view text, double def) {
  double v;
  return TryStrToFloat(text, v) ? v : def;
}

bool IsFloatText(std::string_view text, TFloatSyntax syntax) {
  double v;
  return TryStrToFloat(text, v, syntax);
}

int StrToRoundedIntDef(std::string_view text, int def) {
  // Stored integers (colours, sizes) are plain digits: no need to go through
  // a double for them.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // Nine digits always fit an int, so this loop needs no overflow check. Longer texts, and those
  // with a plus, blanks or a point, take the way through a double.
  if (!digits.empty() && digits.size() <= 9) {
    int n = 0;
    std::size_t i = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
      n = n * 10 + (digits[i] - '0');
    if (i == digits.size())
      return negative ? -n : n;
  }
  double v = 0;
  if (!TryStrToFloat(text, v))
    return def;
  // "12.5" gives 12 and "13.5" gives 14.
  v = std::nearbyint(v); // halves to even under the default rounding mode
  // Checked while still a double, because casting a value outside the int range is undefined.
  if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
    return def;
  return static_cast<int>(v);
}

} // namespace rtl
