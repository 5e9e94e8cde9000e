#include "taskmodel/text/number_text.h"

#include <cmath>
#include <cstdlib>

#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"

namespace taskmodel {

std::string NormalizeNumberText(std::string_view text) {
  double value;
  if (!rtl::TryStrToFloat(text, value))
    return std::string(text);
  return rtl::FloatToStr(value);
}

bool IsDigitOrDot(char c) {
  return common::IsDecimalDigit(c) || c == '.';
}

namespace {

struct TAmountWords {
  const char *digits[10];
  const char *units[4]; // for the 4th, 3rd, 2nd and 1st digit of a group
};

const TAmountWords kCapitalWords = {{"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"},
                                    {"仟", "佰", "拾", ""}};
const TAmountWords kSimpleWords = {{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
                                   {"千", "百", "十", ""}};

// One group of at most four digits. A zero writes "零" only when the next
// digit of the same group is not zero.
std::string AmountGroupWords(const TAmountWords &words, std::string_view group) {
  std::string out;
  std::size_t offset = 4 - group.size();
  for (std::size_t i = 0; i < group.size(); ++i) {
    int digit = group[i] - '0';
    if (digit != 0) {
      out += words.digits[digit];
      out += words.units[offset + i];
    } else if (i + 1 < group.size() && group[i + 1] != '0') {
      out += words.digits[0];
    }
  }
  return out;
}

bool AllZeroDigits(std::string_view digits) {
  return digits.find_first_not_of('0') == std::string_view::npos;
}

// Integer digits in groups of four from the right, "万" after the second
// group and "亿" after every eight digits. A group that is all zeros writes
// nothing, not even its unit; when digits follow it, a "零" stands for it
// (1 0000 5000 is "壹亿零伍仟").
std::string AmountIntegerWords(const TAmountWords &words, std::string_view digits) {
  if (digits.size() > 8) {
    std::string_view high = digits.substr(0, digits.size() - 8);
    std::string_view low = digits.substr(digits.size() - 8);
    std::string lowWords = AmountIntegerWords(words, low);
    // A group that starts with zeros already begins with "零"; only a
    // skipped "万" group leaves the gap unmarked.
    std::string_view zero = words.digits[0];
    if (!lowWords.empty() && low[0] == '0' && lowWords.compare(0, zero.size(), zero) != 0)
      lowWords.insert(0, zero);
    return AmountIntegerWords(words, high) + "亿" + lowWords;
  }
  std::string out;
  if (digits.size() > 4) {
    std::string_view high = digits.substr(0, digits.size() - 4);
    if (!AllZeroDigits(high))
      out += AmountGroupWords(words, high) + "万";
    digits = digits.substr(digits.size() - 4);
  }
  if (!AllZeroDigits(digits))
    out += AmountGroupWords(words, digits);
  return out;
}

} // namespace

std::string AmountInWords(bool capital, double value) {
  if (!std::isfinite(value))
    return std::string();
  if (value == 0)
    return "零元";
  const TAmountWords &words = capital ? kCapitalWords : kSimpleWords;
  std::string text = common::FormatNumberPlain(2, std::fabs(value));
  std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() != point + 3)
    return std::string();
  std::string_view intDigits = std::string_view(text).substr(0, point);
  while (intDigits.size() > 1 && intDigits[0] == '0')
    intDigits.remove_prefix(1);
  char jiao = text[point + 1];
  char fen = text[point + 2];
  bool hasInteger = !AllZeroDigits(intDigits);
  // Below half a fen the amount rounds to nothing: it is written as zero.
  if (!hasInteger && jiao == '0' && fen == '0')
    return "零元";
  std::string out;
  if (hasInteger)
    out = AmountIntegerWords(words, intDigits) + "元";
  if (jiao != '0') {
    out += words.digits[jiao - '0'];
    out += "角";
  }
  if (fen != '0') {
    out += words.digits[fen - '0'];
    out += "分";
  }
  return value < 0 ? "负--" + out : out;
}

} // namespace taskmodel
