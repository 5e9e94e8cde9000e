// Small text routines of the run-time library over GBK byte strings:
// trimming, ASCII-only case folding and comparison.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Remove leading and/or trailing bytes <= ' ' (blanks and control bytes).
std::string Trim(std::string_view s);
// Trim's text as a view of `s`, without a copy.
inline std::string_view TrimmedView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII letters only; the second byte of a double-byte character is never
// touched.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// <0, 0 or >0. CompareText is the system's name order (gbk::CompareText:
// ASCII case ignored, Windows word sort, Chinese by pinyin); CompareStr
// compares bytes (unsigned).
int CompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

} // namespace rtl
