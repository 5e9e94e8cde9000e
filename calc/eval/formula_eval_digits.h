// A plain decimal's value from its digits, and a kept cell's stored number
// taken with them: in line, as batch runs do it for every cell they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/eval/formula_eval_context.h"

namespace calc {

namespace fe {

// 10^0 .. 10^22, all exact in a double.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int kMaxExactPower = 22;
// Integers up to 2^53 are exact in a double.
inline constexpr std::uint64_t kMaxExactInteger = std::uint64_t(1) << 53;

// What ReadPlainDecimal gives for a text of `count` digits, `decimals` of
// them after the point, whose digits make `digits`.
inline bool PlainDecimalValue(std::uint64_t digits, std::ptrdiff_t count, std::ptrdiff_t decimals,
                              bool negative, double &value) {
  // Nineteen digits cannot overflow; the value must be an exact integer
  // over an exact power of ten.
  if (count <= 0 || count > 19 || digits > kMaxExactInteger || decimals < 0 ||
      decimals > kMaxExactPower)
    return false;
  // Both exact: the quotient is the correctly rounded value of the text.
  const double v = double(digits) / kExactPowers[decimals];
  value = negative ? -v : v;
  return true;
}

} // namespace fe

// A kept cell's literal becomes `literal`. A stored number is short: up to
// sixteen bytes go as two overlapping words, without a call to copy memory.
inline void SetKeptLiteral(std::string &to, std::string_view literal) {
  const std::size_t n = literal.size();
  if (to.size() != n)
    to.resize(n);
  char *out = to.data();
  const char *in = literal.data();
  if (n >= 8 && n <= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, in, 8);
    std::memcpy(&b, in + n - 8, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, in, 4);
    std::memcpy(&b, in + n - 4, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = in[i];
  } else {
    std::memcpy(out, in, n);
  }
}

// Makes the literal of a kept cell's reading whose literal is the stored
// number given, its digits read with it: `count` digits, `decimals` of them
// after the point, making `digits`.
inline void MakeKeptNumberLiteral(TKeptCell &kept, std::string_view literal, std::uint64_t digits,
                                  int count, int decimals, bool negative) {
  SetKeptLiteral(kept.Literal, literal);
  kept.HasLiteral = true;
  kept.Number = 0;
  kept.IsNumber = fe::PlainDecimalValue(digits, count, decimals, negative, kept.Number);
}

} // namespace calc
