/*
 * Checks and converts GBK texts for names, codes, data types and statistics, using constant tables
 * and no changing state. The checks build on each other: an identifier must first pass as a code
 * text, and a field name proposal starts from the pinyin initials. Lengths are counted in bytes,
 * so a Chinese character counts as two. Loops that look for ASCII signs in mixed text step by
 * whole characters, because a second byte can look like such a sign.
 */
#include "designer/common/design_texts.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"

#include <cstdint>

namespace designer::common {

const std::array<const char *, 10> PeriodFormatHelp = {
    "年报格式为:2004----表示2004年",
    "月报格式为:200401--表示2004年1月",
    "季报格式为:200401--表示2004年一季度",
    "半年报格式为:200401--表示2004年上半年,200402--表示2004年下半年",
    "半月报格式为:20040301表示2004年3月上半月20040502表示2004年5月下半月",
    "旬报格式为:20040801表示2004年8月上旬,20040802为中旬,20040803为下旬",
    "周报格式为:20040101表示2004年1月第一周,20040102表示第二周",
    "日报格式为:20040101表示2004年1月1日,20050308表示2005年3月8日",
    "任意报格式为:0000001表示第一期,00000521表示第521期",
    "5日报报格式为:20041201表示2004年12月1~5日报,20041206表示2004年12月26~月末报"};

namespace {

// First codes (first byte * 256 + second byte) of each initial's readings
// in GB 2312 level 1, with the last code of the range.
struct TInitialRange {
  char initial;
  int first;
  int last;
};
// The code of a character is its first byte * 256 + its second: bytes 176 and 161 give 45217, the
// start of "A". I, U and V are absent because no pinyin syllable begins with them.
constexpr TInitialRange kInitialRanges[] = {
    {'A', 45217, 45252}, {'B', 45253, 45760}, {'C', 45761, 46317}, {'D', 46318, 46825},
    {'E', 46826, 47009}, {'F', 47010, 47296}, {'G', 47297, 47613}, {'H', 47614, 48118},
    {'J', 48119, 49061}, {'K', 49062, 49323}, {'L', 49324, 49895}, {'M', 49896, 50370},
    {'N', 50371, 50613}, {'O', 50614, 50621}, {'P', 50622, 50905}, {'Q', 50906, 51386},
    {'R', 51387, 51445}, {'S', 51446, 52217}, {'T', 52218, 52697}, {'W', 52698, 52979},
    {'X', 52980, 53640}, {'Y', 53689, 54480}, {'Z', 54481, 55289}};

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Drops spaces and control bytes at both ends. The cast to unsigned matters: where char is signed,
// the bytes of Chinese characters are negative and would be trimmed as well.
std::string Trimmed(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
    ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
    --last;
  return std::string(text.substr(first, last - first));
}

} // namespace

int SheetKindImage(int kind) {
  constexpr int images[] = {3, 16, 7, 5, 14, 19, 21, 20, 8};
  return kind >= 0 && kind <= 8 ? images[kind] : 3;
}

// The conversion rejects numbers too large for an int, and the digit scan then rejects other
// notations such as "+5". The converted value itself is not used.
bool IsIntegerDigits(std::string_view text) {
  int value = 0;
  if (text.empty() || !rtl::TryStrToInt(text, value))
    return false;
  const std::size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size())
    return false;
  for (std::size_t i = start; i < text.size(); ++i)
    if (!IsDigit(text[i]))
      return false;
  return true;
}

bool IsPlainNumber(std::string_view text) {
  double value = 0;
  return !text.empty() && text.find_first_of("Ee") == std::string_view::npos &&
         rtl::TryStrToFloat(text, value);
}

bool IsDigitOrDot(char c) {
  return IsDigit(c) || c == '.';
}

bool IsNameChar(char c) {
  // Bytes above 126 let both halves of a Chinese character pass when a text is tested byte by
  // byte.
  return IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) > 126;
}

bool HasHighBytes(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) & 0x80)
      return true;
  return false;
}

bool IsValidFieldName(std::string_view text) {
  // The emptiness test must come first, as text[0] is read in the same condition.
  if (text.empty() || text.size() > 30 || !IsAsciiLetter(text[0]))
    return false;
  for (char c : text.substr(1))
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_')
      return false;
  return true;
}

std::string FieldNameError(std::string_view text) {
  if (IsValidFieldName(text))
    return {};
  return "字段名" + std::string(text) +
         "不合法，字段名只能是字母,下划线和数字组合，且只能以字母开头，长度不能超过30。";
}

bool IsValidCodeText(std::string_view text) {
  if (text.empty() || text.size() > 20)
    return false;
  bool hasNonDigit = false;
  for (std::size_t i = 0; i < text.size(); i += gbk::CharLen(text, i)) {
    const char c = text[i];
    // Only single-byte characters are compared with the forbidden signs, since the second byte of
    // a Chinese character can equal "\" or "~". A Chinese character counts as a non-digit through
    // its first byte.
    if (gbk::CharLen(text, i) == 1 &&
        std::string_view("\"'()*+/<=>\\~").find(c) != std::string_view::npos)
      return false;
    hasNonDigit = hasNonDigit || !IsDigit(c);
  }
  return hasNonDigit;
}

bool IsValidIdentifier(std::string_view text) {
  // IsValidCodeText comes first because it rejects an empty text, which makes reading text[0]
  // valid.
  if (!IsValidCodeText(text) || HasHighBytes(text) || IsDigit(text[0]) || IsIntegerDigits(text) ||
      IsPlainNumber(text))
    return false;
  for (char c : text)
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_')
      return false;
  return true;
}

bool IsSystemFieldName(std::string_view name) {
  const std::string upper = gbk::UpperCase(name);
  for (const char *field : SystemFieldNames)
    if (upper == field)
      return true;
  return false;
}

// Percent signs are used up in pairs from the left. "%YEAR%-%x%-%month%" gives "YEAR" and "month",
// each in its own spelling; in "%%YEAR%" the first two form an empty pair, the last has no
// partner, and nothing is found.
std::string ListPercentSystemFields(std::string_view text) {
  std::string names;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('%', pos);
    if (open == std::string_view::npos)
      break;
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos)
      break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (IsSystemFieldName(name)) {
      if (!names.empty())
        names += '\x02';
      names += std::string(name);
    }
    pos = close + 1;
  }
  return names;
}

std::string PinyinInitials(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = gbk::CharLen(text, i);
    const char c = text[i];
    if (len == 1 && c == '(') {
      const std::size_t close = text.find(')', i + 1);
      // An opening bracket without a closing one is dropped alone and the text after it is still
      // read.
      i = close == std::string_view::npos ? i + 1 : close + 1;
      continue;
    }
    if (len == 2) {
      // For example "销售(元)Q1" gives "XSQ1": 销 is 207 * 256 + 250 = 53242, in the range of X, and 售
      // is 202 * 256 + 219 = 51931, in that of S. A code in no range adds nothing.
      const int code =
          static_cast<unsigned char>(c) * 256 + static_cast<unsigned char>(text[i + 1]);
      for (const TInitialRange &range : kInitialRanges)
        if (code >= range.first && code <= range.last) {
          out += range.initial;
          break;
        }
    } else if (IsAsciiLetter(c) || IsDigit(c)) {
      out += c;
    }
    i += len;
  }
  return out;
}

// "2月(合计)ab" gives the initials "2Yab", then "2YAB", and finally "F2YAB". A title without usable
// characters gives an empty name, which the caller must expect.
std::string MakeFieldName(std::string_view title) {
  std::string name;
  for (char c : PinyinInitials(title))
    if (IsNameChar(c) || IsDigitOrDot(c))
      name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (!name.empty() && IsDigitOrDot(name[0]))
    name.insert(name.begin(), 'F');
  // The cut follows the insertion of "F", so the prefix counts towards the 30.
  if (name.size() > 30)
    name.resize(30);
  return name;
}

std::string DataTypeName(char letter) {
  switch (letter) {
  case 'C':
    return "字符型";
  case 'D':
    return "日期型";
  case 'E':
    return "备注型";
  case 'F':
    return "数值型";
  case 'G':
    return "图形";
  case 'I':
    return "整型";
  case 'L':
    return "逻辑型";
  case 'N':
    return "浮点型";
  case 'X':
    return "OLE文档";
  default:
    return "任何";
  }
}

int DataKindIndex(char letter) {
  // The position in this string is the result, so reordering it changes the index of each letter.
  // A letter not listed, "F" among them, gives 8.
  constexpr std::string_view order = "INLCDEGX";
  const std::size_t at = order.find(letter);
  return at == std::string_view::npos ? 8 : static_cast<int>(at);
}

bool IsBasicDataType(char letter) {
  return std::string_view("CDEILN").find(letter) != std::string_view::npos;
}

std::string DataKindsText(std::string_view letters) {
  std::string text;
  // This loop fixes the order of the names whatever the order of the set, and a repeated letter is
  // named once: "NL" gives "逻辑型、浮点型".
  for (char letter : std::string_view("LINCD")) {
    if (letters.find(letter) == std::string_view::npos)
      continue;
    if (!text.empty())
      text += "、";
    text += DataTypeName(letter);
  }
  return text;
}

int AlignmentCode(int horizontal) {
  switch (horizontal) {
  case 0:
    return 1;
  case 1:
    return 3;
  case 2:
    return 2;
  default:
    return 0;
  }
}

// The name is trimmed before the comparison, so a blank one also gives 0, the entry of "SUM".
// StatCodeOfName therefore answers "SUM" and not "Unkown" for it.
int StatIndexOfName(std::string_view name) {
  const std::string wanted = gbk::UpperCase(Trimmed(name));
  if (wanted.empty())
    return 0;
  for (std::size_t i = 0; i < StatFunctions.size(); ++i)
    if (wanted == StatFunctions[i].name)
      return static_cast<int>(i);
  return -1;
}

std::string StatCodeOfName(std::string_view name) {
  const int index = StatIndexOfName(name);
  return index < 0 ? "Unkown" : StatFunctions[static_cast<std::size_t>(index)].code;
}

int StatIndexOfCode(std::string_view code) {
  for (std::size_t i = 0; i < StatFunctions.size(); ++i)
    if (code == StatFunctions[i].code)
      return static_cast<int>(i);
  return -1;
}

// Splits at the first two bytes of value 2: "A1", "平均值" and "B2" give "AVE(A1,B2)". A text without
// separators is taken as the first operand with an empty name, so "A1" gives "SUM(A1)", and an
// empty text gives "SUM(0)".
std::string FormatStatCall(std::string_view text) {
  const std::size_t first = text.find('\x02');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : text.find('\x02', first + 1);
  const std::string_view a = text.substr(0, first);
  // Without a second separator the length comes out far larger than the text, and substr cuts it
  // at the end, so the name is all that follows the first separator.
  const std::string_view name = first == std::string_view::npos
                                    ? std::string_view()
                                    : text.substr(first + 1, second - first - 1);
  const std::string_view b =
      second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
  std::string left = Trimmed(a);
  if (left.empty())
    left = "0";
  const std::string right = Trimmed(b);
  const std::string code = StatCodeOfName(name);
  return right.empty() ? code + "(" + left + ")" : code + "(" + left + "," + right + ")";
}

} // namespace designer::common
