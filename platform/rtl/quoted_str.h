// Quoted strings of the run-time library over GBK byte strings: quoting
// with doubled quotes and reading a quoted string back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// The text between quote characters with every quote doubled.
std::string AnsiQuotedStr(std::string_view s, char quote);
inline std::string QuotedStr(std::string_view s) {
  return AnsiQuotedStr(s, '\'');
}

// Reads a quoted string that starts at s[pos] (which must be the quote):
// doubled quotes give one quote, the string ends at the first single quote.
// Without a closing quote the rest of the text is taken. pos is left after
// the closing quote. Returns an empty text when s[pos] is not the quote.
std::string AnsiExtractQuotedStr(std::string_view s, std::size_t &pos, char quote);

} // namespace rtl
