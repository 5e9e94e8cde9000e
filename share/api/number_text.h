// Number and amount texts. Cell values are stored and shown as texts, so
// rounding, digit grouping and amounts in words work on the decimal text of
// a number, never by floating-point rounding: the sheet, printing, formula
// results and stored values must show the same digits.
#pragma once

#include <string>
#include <string_view>

namespace shareapi {

// Rounds a decimal text (exponent form accepted) half away from zero to
// `decimals` digits after the point (at most 8); 0 drops the point, a
// negative count leaves the text as it is.
std::string RoundDecimalText(std::string_view text, int decimals);

// Inserts "," every three digits left of the point.
std::string AddGroupSeparators(std::string_view text);

// The value's general decimal text rounded to `decimals` (at most 8),
// grouped with "," when `separators` is set.
std::string FormatNumber(int decimals, bool separators, double value);
std::string FormatNumberPlain(int decimals, double value);

// The general decimal text of the number a text holds; the text itself when
// it holds no number.
std::string NormalizeNumberText(std::string_view text);

// True when the text is not empty, has no exponent and reads completely as a
// number.
bool IsPlainNumber(std::string_view text);

bool IsDigitOrDot(char c);

// The amount in Chinese words ("壹万零伍元", "壹元伍角"); `capital` chooses the
// financial numerals. Rounded to the fen first.
std::string AmountInWords(bool capital, double value);

} // namespace shareapi
