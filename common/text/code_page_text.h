// GBK texts in the other code pages that the system hands them to: UTF-16
// and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::u16string AnsiToWide(std::string_view text);
int WideLength(std::string_view text);
std::string AnsiToUtf8Text(std::string_view text);

} // namespace common
