#include "platform/rtl/text_utils.h"

#include "platform/gbk/gbk.h"

namespace rtl {

namespace {
bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlankByte(s[b]))
    ++b;
  while (e > b && IsBlankByte(s[e - 1]))
    --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlankByte(s[b]))
    ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlankByte(s[e - 1]))
    --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  return gbk::UpperCase(s);
}
std::string LowerCase(std::string_view s) {
  return gbk::LowerCase(s);
}
int CompareText(std::string_view a, std::string_view b) {
  return gbk::CompareText(a, b);
}
bool SameText(std::string_view a, std::string_view b) {
  return gbk::SameText(a, b);
}

int CompareStr(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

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
