// Number and amount texts. Cell values are stored and shown as texts, so
// rounding, digit grouping and amounts in words work on the decimal text of
// a number, never by floating-point rounding: the sheet, printing, formula
// results and stored values must show the same digits.
#pragma once

#include <string>
#include <string_view>

#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"

namespace taskmodel {

// Rounding and formatting of number texts live in the common library, which
// the formula engine shares.
using ::common::AddGroupSeparators;
using ::common::FormatNumber;
using ::common::FormatNumberPlain;
using ::common::RoundDecimalText;

// The general decimal text of the number a text holds; the text itself when
// it holds no number.
std::string NormalizeNumberText(std::string_view text);

bool IsDigitOrDot(char c);

// The amount in Chinese words ("壹万零伍元", "壹元伍角"); `capital` chooses the
// financial numerals. Rounded to the fen first.
std::string AmountInWords(bool capital, double value);

} // namespace taskmodel
