#include "platform/rtl/text_case.h"

#include "platform/gbk/gbk.h"

namespace rtl {

namespace {
bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

std::string Trim(std::string_view s) {
  return std::string(TrimmedView(s));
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

} // namespace rtl
