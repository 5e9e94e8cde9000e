// Integers appended to a text in place: for loops writing many numbered
// texts, which would otherwise make a text per number. Part of the number
// texts module (number_text.cpp), in the same fixed form as IntToStr.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

// Appends the value in decimal with at least `minDigits` digits, zeros
// before (a minus sign before the zeros): 7 with 3 gives "007", -7 "-007";
// a longer value is written whole. 0 or less asks for no zeros.
void AppendInt(std::string &out, std::int64_t value, int minDigits = 1);

} // namespace rtl
