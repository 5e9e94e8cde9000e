// Number texts of the string-stack evaluator on the fast road: reading
// plain decimal texts and writing results as FormatNumberPlain does, without
// going through the general text of the value.
//
// Both give exactly what the general routines give: a value they cannot
// settle with certainty (beyond fifteen digits, or within a hair of a
// rounding boundary) is left to the general routine. The written text
// rounds the value twice, as FormatNumberPlain does: first to fifteen
// significant digits, then half away from zero to the decimals asked.
#include <cmath>
#include <cstdint>

#include "calc/eval/formula_eval_internal.h"
#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"

namespace calc::fe {

namespace {

// How close to a rounding boundary the fast road still decides: far wider
// than the error of its arithmetic (a few units of 1e-16).
constexpr double kBoundaryMargin = 1e-9;

} // namespace

double PowerOfTen(int n) {
  if (n >= 0 && n <= kMaxExactPower)
    return kExactPowers[n];
  if (n < 0 && n >= -kMaxExactPower)
    return 1 / kExactPowers[-n]; // both exact: correctly rounded, as pow's
  return std::pow(10.0, static_cast<double>(n));
}

bool ReadPlainDecimal(std::string_view text, double &value) {
  const char *p = text.data();
  const char *end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t digits = 0;
  const char *start = p;
  while (p < end && static_cast<unsigned char>(*p - '0') <= 9)
    digits = digits * 10 + std::uint64_t(*p++ - '0');
  std::ptrdiff_t count = p - start;
  std::ptrdiff_t decimals = 0;
  if (p < end && *p == '.') {
    const char *fraction = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9)
      digits = digits * 10 + std::uint64_t(*p++ - '0');
    decimals = p - fraction;
    if (decimals == 0)
      return false;
    count += decimals;
  }
  return p == end && PlainDecimalValue(digits, count, decimals, negative, value);
}

bool ScalePlainNumber(int decimals, double v, TScaledNumber &out) {
  if (!std::isfinite(v) || decimals < 0 || decimals > 8)
    return false;
  const double a = std::fabs(v);
  out.Negative = v < 0;
  out.Decimals = decimals;
  // Below this every digit up to the ninth decimal is 0.
  if (a < 9e-10) {
    out.Digits = 0;
    out.Negative = false;
    return true;
  }
  if (a >= 1e15)
    return false;
  // e: the digits before the point (0 or less below 1).
  int e = 1;
  while (e < 15 && a >= kExactPowers[e])
    ++e;
  while (e > -9 && a < PowerOfTen(e - 1))
    --e;
  // Near a power of ten the fifteen-digit rounding may add a digit.
  if (a >= PowerOfTen(e) * (1 - 1e-13) || a <= PowerOfTen(e - 1) * (1 + 1e-13))
    return false;
  // Fifteen significant digits end `places` digits after the point.
  const int places = 15 - e;
  // The first rounding, to `places`, is the only one when it keeps no more
  // digits than asked; else the text keeps `places` digits and the second
  // rounding reads the first dropped digit, which the first rounding set.
  const int scaleDigits = places < decimals ? places : decimals;
  const double scale = kExactPowers[scaleDigits];
  const double p = a * scale;
  const double error = std::fma(a, scale, -p); // a * scale == p + error exactly
  double whole = std::floor(p);
  double fraction = (p - whole) + error;
  if (fraction < 0) {
    whole -= 1;
    fraction += 1;
  } else if (fraction >= 1) {
    whole += 1;
    fraction -= 1;
  }
  const int extra = places - scaleDigits; // digits rounded first, beyond the kept ones
  // (Beyond sixteen such digits the threshold is 0.5 as a double.)
  const double threshold =
      extra >= 1 && extra <= kMaxExactPower ? 0.5 - 0.5 / kExactPowers[extra] : 0.5;
  if (std::fabs(fraction - threshold) < kBoundaryMargin)
    return false;
  const std::uint64_t digits = std::uint64_t(whole) + (fraction >= threshold ? 1 : 0);
  if (digits >= kMaxExactInteger)
    return false;
  out.Digits = digits;
  out.Decimals = scaleDigits;
  out.Padding = decimals - scaleDigits;
  if (digits == 0)
    out.Negative = false;
  return true;
}

double TScaledNumber::Value() const {
  const double v = double(Digits) / kExactPowers[Decimals];
  return Negative ? -v : v;
}

void TScaledNumber::AppendText(std::string &text) const {
  char buf[32];
  char *end = buf + sizeof buf;
  char *p = end;
  for (int i = 0; i < Padding; ++i)
    *--p = '0';
  std::uint64_t d = Digits;
  for (int i = 0; i < Decimals; ++i) {
    *--p = char('0' + d % 10);
    d /= 10;
  }
  if (Decimals + Padding > 0)
    *--p = '.';
  do {
    *--p = char('0' + d % 10);
    d /= 10;
  } while (d);
  if (Negative)
    *--p = '-';
  text.append(p, end);
}

std::string PlainNumberText(int decimals, double v) {
  TScaledNumber n;
  if (!ScalePlainNumber(decimals, v, n))
    return common::FormatNumberPlain(decimals, v);
  std::string text;
  n.AppendText(text);
  return text;
}

} // namespace calc::fe
