#include "common/text/numeral_text.h"

#include "common/text/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace common {

namespace {

const char *const kChineseDigits[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// Place units from the right. The sixteenth ("千", thousands of 万亿) and the
// repetition of the 亿 block above it let values of 1e15 and more be read too.
const char *const kChinesePlaceUnits[16] = {"",   "十", "百", "千", "万", "十", "百", "千",
                                            "亿", "十", "百", "千", "万", "十", "百", "千"};

const char *ChinesePlaceUnit(std::size_t place) {
  return kChinesePlaceUnits[place < 16 ? place : 8 + (place - 8) % 8];
}

std::string ToCharsText(double value, std::chars_format format, int precision = -1) {
  char buf[512];
  const std::to_chars_result r =
      precision < 0 ? std::to_chars(buf, buf + sizeof buf, value, format)
                    : std::to_chars(buf, buf + sizeof buf, value, format, precision);
  return std::string(buf, r.ptr);
}

// The digits a reading speaks: the shortest that read back as the value, so
// 0.1 reads "零点一" rather than the 18-digit artefact of the binary value.
std::string ShortestPlainText(double value) {
  const double a = std::fabs(value);
  if (a != 0 && a < 1e-5)
    return ToCharsText(value, std::chars_format::fixed, 18);
  return ToCharsText(value, std::chars_format::fixed);
}

} // namespace

bool IsDigitsOnly(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (!IsDecimalDigit(c))
      return false;
  return true;
}

std::int64_t RoundHalfAwayInt(double value) {
  if (std::isnan(value))
    return 0;
  const double a = std::fabs(value);
  if (a >= 9.2e18)
    return value < 0 ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
  double whole = std::floor(a);
  if (a - whole >= 0.5)
    whole += 1;
  const auto r = static_cast<std::int64_t>(whole);
  return value < 0 ? -r : r;
}

double RoundDecimals(int count, double value) {
  if (count <= 0)
    return static_cast<double>(RoundHalfAwayInt(value));
  if (count > 18)
    count = 18;
  std::int64_t scale = 1;
  for (int i = 0; i < count; ++i)
    scale *= 10;
  const double scaled = value * static_cast<double>(scale);
  // Beyond 2^53 a double holds no fraction to round at that many decimals.
  if (!(std::fabs(scaled) < 9.0e15))
    return value;
  return static_cast<double>(RoundHalfAwayInt(scaled)) / static_cast<double>(scale);
}

int CompareFloats(double first, double second) {
  if (first < second)
    return 0;
  return first == second ? 1 : 2;
}

std::string FloatToPlainText(int decimals, double value) {
  // Stored texts of every installation hold this 18-digit general form, so
  // 1/3 is "0.333333333333333315", not the shortest text that reads back.
  std::string general = rtl::FloatToStrF(value, rtl::ffGeneral, 18, 0);
  if (general.find('E') == std::string::npos)
    return general;
  // Decimals are 0-18 as in every fixed float format of the system.
  return ToCharsText(value, std::chars_format::fixed, std::clamp(decimals, 0, 18));
}

std::string ExpandExponent(std::string_view text) {
  // A plain loop: find_first_of asks memchr once per byte of the text.
  const auto found =
      std::find_if(text.begin(), text.end(), [](char c) { return c == 'e' || c == 'E'; });
  if (found == text.end())
    return std::string(text);
  const std::size_t e = static_cast<std::size_t>(found - text.begin());
  // No double reaches beyond 400 places either side of the point; a text
  // that claims to would only build a huge string, so it stays as it is.
  std::string_view exponentDigits = text.substr(e + 1);
  if (!exponentDigits.empty() && (exponentDigits[0] == '-' || exponentDigits[0] == '+'))
    exponentDigits.remove_prefix(1);
  while (exponentDigits.size() > 1 && exponentDigits[0] == '0')
    exponentDigits.remove_prefix(1);
  if (exponentDigits.size() > 3 || (exponentDigits.size() == 3 && exponentDigits > "400"))
    return std::string(text);
  std::string mantissa(text.substr(0, e));
  const int exponent = rtl::StrToIntDef(text.substr(e + 1), 0);
  std::string sign;
  if (!mantissa.empty() && (mantissa[0] == '-' || mantissa[0] == '+')) {
    if (mantissa[0] == '-')
      sign = "-";
    mantissa.erase(0, 1);
  }
  if (exponent == 0)
    return sign + mantissa;
  std::size_t dot = mantissa.find('.');
  std::string digits = mantissa;
  if (dot == std::string::npos)
    dot = mantissa.size();
  else
    digits.erase(dot, 1);
  // The decimal point moves from `dot` by the exponent.
  const long long point = static_cast<long long>(dot) + exponent;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
          digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

// --- Hex -----------------------------------------------------------------------

std::string TextToHex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string BytesToHex(const std::vector<std::uint8_t> &bytes) {
  return TextToHex(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::string HexToText(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = rtl::HexDigitOf(hex[i]);
    const int lo = rtl::HexDigitOf(hex[i + 1]);
    out += static_cast<char>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
  }
  return out;
}

std::vector<std::uint8_t> HexToBytes(std::string_view hex) {
  const std::string text = HexToText(hex);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

int HexDigitValue(char c) {
  const int v = rtl::HexDigitOf(c);
  if (v < 0)
    throw rtl::Exception("不合法的字符:" + std::string(1, c));
  return v;
}

int HexTextToInt(std::string_view text) {
  std::uint32_t value = 0;
  int shift = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    const int d = rtl::HexDigitOf(text[i]);
    if (d < 0)
      break;
    if (shift < 32)
      value |= static_cast<std::uint32_t>(d) << shift;
    shift += 4;
  }
  return static_cast<int>(value);
}

std::int32_t ColorFromTextOr(std::string_view text, std::int32_t def) {
  if (text.empty())
    return def;
  if (text[0] != '#')
    return rtl::StrToIntDef(text, def);
  if (text.size() != 7)
    return def;
  const int r = HexTextToInt(text.substr(1, 2));
  const int g = HexTextToInt(text.substr(3, 2));
  const int b = HexTextToInt(text.substr(5, 2));
  return r + g * 256 + b * 65536;
}

std::string VersionText(const TVersionNumbers &v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release) +
         "." + std::to_string(v.Build);
}

// --- Chinese numerals and counts -------------------------------------------

std::string DigitsToChinese(std::string_view digits) {
  std::string out;
  for (char c : digits)
    if (IsDecimalDigit(c))
      out += kChineseDigits[c - '0'];
  return out;
}

std::string IntToChineseDigits(std::int64_t value) {
  std::string digits = std::to_string(value);
  if (value < 0)
    return "负" + DigitsToChinese(digits.substr(1));
  return DigitsToChinese(digits);
}

namespace {
// The reading of the magnitude's integer digits with place units.
std::string ChineseIntegerReading(std::string_view digits) {
  static const std::string kZero = "零";
  static const std::string kTwoZeros = kZero + kZero;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[i] - '0';
    const std::string unit = ChinesePlaceUnit(digits.size() - 1 - i);
    out += kChineseDigits[d];
    if (d != 0 || unit == "万" || unit == "亿")
      out += unit;
    if (EndsWith(out, kTwoZeros))
      out.resize(out.size() - kZero.size());
  }
  out = ReplaceAllText(out, kTwoZeros, kZero);
  out = ReplaceAllText(out, "零万", "万");
  out = ReplaceAllText(out, "零亿", "亿");
  out = ReplaceAllText(out, "亿万", "亿");
  if (out.size() > kZero.size()) {
    if (EndsWith(out, kZero))
      out.resize(out.size() - kZero.size());
    if (StartsWith(out, "一十"))
      out = out.substr(std::string("一").size());
  }
  return out;
}
} // namespace

std::string NumberToChinese(double value) {
  if (!std::isfinite(value))
    return std::string(); // no reading exists
  const std::string sign = value >= 0 ? "" : "负";
  std::string plain = ShortestPlainText(std::fabs(value));
  std::string fraction;
  const std::size_t dot = plain.find('.');
  if (dot != std::string::npos) {
    fraction = StripTrailingChar(plain.substr(dot + 1), '0');
    plain.erase(dot);
  }
  std::string out = sign + ChineseIntegerReading(plain);
  if (!fraction.empty())
    out += "点" + DigitsToChinese(fraction);
  return out;
}

std::string NumberToChineseWithDecimals(int decimals, double value) {
  if (!std::isfinite(value))
    return std::string();
  // The sign goes first also when the integer part is 0 ("负零点五").
  std::string out = (value < 0 ? "负" : "") + NumberToChinese(std::trunc(std::fabs(value)));
  if (decimals > 0) {
    std::string plain = ShortestPlainText(std::fabs(value));
    const std::size_t dot = plain.find('.');
    std::string fraction = dot == std::string::npos ? std::string() : plain.substr(dot + 1);
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    out += "点" + DigitsToChinese(fraction);
  }
  return out;
}

char OrgCodeCheckChar(std::string_view code) {
  static const int weights[8] = {3, 7, 9, 10, 5, 8, 4, 2};
  if (code.size() != 8)
    return ' ';
  int sum = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = code[i];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'Z')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 10;
    else if (c == '#')
      v = 36;
    else
      return ' ';
    sum += v * weights[i];
  }
  const int r = sum % 11;
  if (r == 0)
    return '0';
  if (r == 1)
    return 'X';
  return static_cast<char>('0' + 11 - r);
}

std::string ColumnNameOf(int column) {
  if (column < 0)
    return "ERR";
  std::string out;
  long long n = static_cast<long long>(column) + 1;
  while (n > 0) {
    const long long r = (n - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + r));
    n = (n - 1) / 26;
  }
  return out;
}

std::string CellNameAt(int row, int column) {
  return ColumnNameOf(column) + std::to_string(static_cast<long long>(row) + 1);
}

namespace {

// Adds one to the decimal digits ending at `last`, carrying left over "9"s
// and skipping the point; a carry out of the first digit puts "1" in front
// of it (after a sign).
void IncrementDecimalDigits(std::string &text, std::size_t last) {
  std::size_t i = last + 1;
  while (i > 0) {
    --i;
    char c = text[i];
    if (c == '.')
      continue;
    if (c == '9') {
      text[i] = '0';
      continue;
    }
    if (IsDecimalDigit(c)) {
      text[i] = char(c + 1);
      return;
    }
    // A sign or other non-digit ends the number: the carry goes after it.
    text.insert(i + 1, 1, '1');
    return;
  }
  text.insert(0, 1, '1');
}

// "-0.00" shows a sign for nothing; a zero result is written without it.
void DropSignOfZeroText(std::string &text) {
  if (text.empty() || text[0] != '-')
    return;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] != '0' && text[i] != '.')
      return;
  text.erase(0, 1);
}

} // namespace

std::string RoundDecimalText(std::string_view text, int decimals) {
  std::string t = ExpandExponent(text);
  if (decimals > 8)
    decimals = 8;
  if (decimals < 0)
    return t;
  std::size_t point = t.find('.');
  if (decimals == 0) {
    if (point == std::string::npos)
      return t;
    bool roundUp = point + 1 < t.size() && t[point + 1] > '4' && IsDecimalDigit(t[point + 1]);
    t.resize(point);
    bool hasDigit = false;
    for (char c : t)
      hasDigit = hasDigit || IsDecimalDigit(c);
    if (!hasDigit)
      t += "0";
    if (roundUp)
      IncrementDecimalDigits(t, t.size() - 1);
    DropSignOfZeroText(t);
    return t;
  }
  auto count = static_cast<std::size_t>(decimals);
  if (point == std::string::npos)
    return t + "." + std::string(count, '0');
  std::size_t have = t.size() - point - 1;
  if (have == count)
    return t;
  if (have < count)
    return t + std::string(count - have, '0');
  std::size_t keepEnd = point + count; // index of the last kept decimal
  char dropped = t[keepEnd + 1];
  t.resize(keepEnd + 1);
  if (dropped > '4' && IsDecimalDigit(dropped))
    IncrementDecimalDigits(t, keepEnd);
  DropSignOfZeroText(t);
  return t;
}

std::string AddGroupSeparators(std::string_view text) {
  std::size_t end = text.find('.');
  if (end == std::string_view::npos)
    end = text.size();
  std::size_t start = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+'))
    start = 1;
  std::string out(text.substr(0, start));
  for (std::size_t i = start; i < end; ++i) {
    if (i > start && (end - i) % 3 == 0)
      out += ',';
    out += text[i];
  }
  out += text.substr(end);
  return out;
}

namespace {

// The general 15-digit text of a value without exponent, read from the
// shortest round-trip text where that has at most 15 significant digits
// (the value lies closer to it than half a unit of the 15th digit), else
// rounded to 15 digits by the correctly rounded conversion, which agrees
// with rounding halves away from zero unless the value is exactly a half
// at the 16th digit (then its shortest text has 16 digits ending in 5).
// Empty for those halves, exponent forms, zero and specials, which take
// the exact expansion.
std::string ShortGeneralText(double value) {
  if (value == 0 || !std::isfinite(value))
    return {};
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc())
    return {};
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  if (text.find('e') != std::string_view::npos)
    return {};
  int significant = 0;
  bool leading = true;
  for (char c : text) {
    if (c < '0' || c > '9')
      continue;
    leading = leading && c == '0';
    significant += leading ? 0 : 1;
  }
  if (significant <= 15)
    return std::string(text);
  if (significant == 16 && text.back() == '5')
    return {};
  auto [end15, ec15] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  if (ec15 != std::errc())
    return {};
  std::string_view general(buf, static_cast<std::size_t>(end15 - buf));
  if (general.find('e') != std::string_view::npos)
    return {};
  return std::string(general);
}

} // namespace

std::string FormatNumber(int decimals, bool separators, double value) {
  std::string general = ShortGeneralText(value);
  if (general.empty())
    general = rtl::FloatToStr(value);
  std::string t = RoundDecimalText(general, decimals > 8 ? 8 : decimals);
  return separators ? AddGroupSeparators(t) : t;
}

std::string FormatNumberPlain(int decimals, double value) {
  return FormatNumber(decimals, false, value);
}

} // namespace common
