#include "platform/rtl/quoted_str.h"

#include "platform/gbk/gbk.h"

namespace rtl {

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = gbk::CharLen(s, i);
    if (n == 1 && s[i] == quote)
      out += quote;
    out.append(s.substr(i, n));
    i += n;
  }
  out += quote;
  return out;
}

std::string AnsiExtractQuotedStr(std::string_view s, std::size_t &pos, char quote) {
  std::string out;
  if (pos >= s.size() || s[pos] != quote)
    return out;
  std::size_t i = pos + 1;
  while (i < s.size()) {
    std::size_t n = gbk::CharLen(s, i);
    if (n == 1 && s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      pos = i + 1;
      return out;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  pos = s.size();
  return out;
}

} // namespace rtl
