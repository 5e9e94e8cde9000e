// Names made of a prefix and a number ("k3", "F120") for tests that build
// many of them.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Appended rather than written "k" + std::to_string(n): GCC 12 at -O3 warns
// falsely (-Wrestrict) when a literal is put in front of a temporary string.
inline std::string Numbered(std::string_view prefix, long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

} // namespace testsupport
