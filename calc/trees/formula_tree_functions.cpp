// The built-in functions of formula trees by catalogue number. Where a tree
// function gives what its string-stack twin gives, it calls that built-in
// with literal arguments instead of computing it a second time; the others
// compute on typed values as trees do (whole floats, 1-based REPLACE,
// Sunday-first WEEKDAY, case-sensitive wildcards).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/formula_tree.h"
#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "common/text/wildcard.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc {

namespace tree_fn {

using P = IExpValueProvider;
using A = TParams;
using R = TValue;

// An evaluation context that holds no cells: built-ins called with
// literals only never ask it for any.
class TTreeLiteralContext : public IFormulaEvalContext {
public:
  // An empty reading stands in for a cell, so a cell name that does get this far reads as nothing
  // instead of failing.
  TCellReading ReadCell(IFormulaReport &, std::string_view) override { return {}; }
  TCellReading ReadCellAt(IFormulaReport &, int, int) override { return {}; }
  TCellReading ReadPriorCell(IFormulaReport &, std::string_view, int) override { return {}; }
};

[[noreturn]] void TreeArithmeticError() {
  throw rtl::Exception("Invalid floating point operation");
}

// Passes a usable number through and raises for infinity or NaN, so an overflow such as EXP(1000)
// ends the formula instead of being stored as a result.
double Finite(double v) {
  if (!std::isfinite(v))
    TreeArithmeticError();
  return v;
}

std::string TreeDecimalText(double v) {
  return rtl::FloatToGeneralText(v, 15);
}

// Leaves the result as the caller prepared it, null flag included.
void Nothing(P &, const A &, R &) {}
void Null(P &, const A &, R &r) {
  r.IsNull = true;
}

// A call's argument as the string stack would see it.
std::string StackArgument(P &p, TNode &node) {
  // A cell goes over by its name, unread, so the stack built-in can do the reading itself.
  // Constants keep their source text; operators and nodes without a token are evaluated first and
  // written out as a literal.
  if (dynamic_cast<TCellNode *>(&node))
    return node.Token;
  if (!dynamic_cast<TOpNode *>(&node) && !node.Token.empty())
    return node.Token;
  return TreeValueLiteral(node.Evaluate(p));
}

// --- Numbers and logic -------------------------------------------------------

void Sum(P &p, const A &a, R &r) {
  // Without arguments the sum is 0, where Ave and Extreme answer null.
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    s += ParamAsFloat(p, a, i);
  r.SetNumber(s);
}

void Ave(P &p, const A &a, R &r) {
  // Tested before the division below, which would otherwise be 0 / 0.
  if (a.empty()) {
    r.IsNull = true;
    return;
  }
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    s += ParamAsFloat(p, a, i);
  r.SetNumber(s / double(a.size()));
}

template <bool Greater> void Extreme(P &p, const A &a, R &r) {
  if (a.empty()) {
    r.IsNull = true;
    return;
  }
  // The first argument is the starting value, not 0, so MAX(-5, -3) gives -3.
  double m = ParamAsFloat(p, a, 0);
  for (std::size_t i = 1; i < a.size(); ++i) {
    double v = ParamAsFloat(p, a, i);
    if (Greater ? v > m : v < m)
      m = v;
  }
  r.SetNumber(m);
}

void Product(P &p, const A &a, R &r) {
  double s = 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    s *= ParamAsFloat(p, a, i);
  r.SetNumber(s);
}

// Population statistics: 0 variance, 1 standard deviation, 2 mean absolute
// deviation.
template <int Kind> void Statistic(P &p, const A &a, R &r) {
  // The values are collected first because the mean has to be known before the deviations; each
  // argument is thus evaluated once although two passes follow. For 1, 2, 3, 6 the mean is 3, the
  // variance (4 + 1 + 0 + 9) / 4 = 3.5 and the mean absolute deviation 6 / 4 = 1.5.
  std::vector<double> x;
  for (std::size_t i = 0; i < a.size(); ++i)
    x.push_back(ParamAsFloat(p, a, i));
  if (x.empty()) {
    r.SetNumber(0);
    return;
  }
  double mean = 0;
  for (double v : x)
    mean += v;
  mean /= double(x.size());
  double s = 0;
  for (double v : x)
    s += Kind == 2 ? std::fabs(v - mean) : (v - mean) * (v - mean);
  s /= double(x.size());
  r.SetNumber(Kind == 1 ? std::sqrt(s) : s);
}

// Shared frame of the one-argument functions: F computes on the first argument and Finite rejects
// an overflow, so F itself has to raise only for its own domain.
template <double (*F)(double)> void Unary(P &p, const A &a, R &r) {
  r.SetNumber(Finite(F(ParamAsFloat(p, a, 0))));
}
double TreeCosOf(double x) {
  return std::cos(x);
}
double TreeTanOf(double x) {
  return std::tan(x);
}
double TreeSinhOf(double x) {
  return std::sinh(x);
}
double TreeExpOf(double x) {
  return std::exp(x);
}
double TreeAbsOf(double x) {
  return std::fabs(x);
}
// Beyond 9.2e18 in either direction the sine is taken as 0, infinity included; TreeCosOf and
// TreeTanOf have no such limit.
double SinOrZero(double x) {
  return std::fabs(x) > 9.2e18 ? 0 : std::sin(x);
}
double SqrtOf(double x) {
  if (x < 0)
    TreeArithmeticError();
  return std::sqrt(x);
}
// Zero is refused along with negatives, as its logarithm is minus infinity; SqrtOf lets zero
// through.
double LnOf(double x) {
  if (x <= 0)
    TreeArithmeticError();
  return std::log(x);
}

// The base comes first: LOG(2, 8) is 3. Base 1 is refused because its logarithm, the divisor, is
// 0.
void Log(P &p, const A &a, R &r) {
  double b = ParamAsFloat(p, a, 0), x = ParamAsFloat(p, a, 1);
  if (b <= 0 || x <= 0 || b == 1)
    TreeArithmeticError();
  r.SetNumber(Finite(std::log(x) / std::log(b)));
}

// The exponent is tested first, so 0 to the power 0 is 1. A negative base needs a whole exponent:
// -2 to the power 3 is -8, while 0.5 as exponent raises. Zero with a negative exponent reaches
// std::pow, whose infinity Finite turns into the failure.
void Power(P &p, const A &a, R &r) {
  double x = ParamAsFloat(p, a, 0), y = ParamAsFloat(p, a, 1);
  if (y == 0) {
    r.SetNumber(1);
    return;
  }
  if (x == 0 && y > 0) {
    r.SetNumber(0);
    return;
  }
  if (y != std::trunc(y) && x < 0)
    TreeArithmeticError();
  r.SetNumber(Finite(std::pow(x, y)));
}

// Raises with the function's name before looking at its arguments, so their own errors do not
// show.
template <const char *Name> void NotSupported(P &, const A &, R &) {
  throw ERR_FUNC_NOT_SURPORTED(Name);
}
// Named arrays, since a string literal cannot be a template argument.
constexpr char kAsin[] = "ASIN";
constexpr char kAsinh[] = "ASINH";
constexpr char kDegrees[] = "DEGREES";
constexpr char kRadians[] = "RADIANS";

// The last argument asks for cutting instead of rounding, as RoundTrunc<false> does, here with no
// decimals.
void Int(P &p, const A &a, R &r) {
  r.SetNumber(RoundShownDecimal(Finite(ParamAsFloat(p, a, 0)), 0, true));
}

template <bool Even> void EvenOdd(P &p, const A &a, R &r) {
  // The fraction goes first, then the magnitude moves up by one if its parity is wrong, and the
  // sign comes back last. 3.7 becomes 3, so EVEN gives 4 and ODD 3; -3.7 gives -4 and -3. Zero
  // counts as even, so ODD of 0 is 1.
  double x = std::trunc(Finite(ParamAsFloat(p, a, 0)));
  double i = std::floor(std::fabs(x) + 0.499999 + 0.5);
  if ((std::fmod(i, 2) == 0) != Even)
    i += 1;
  r.SetNumber(x < 0 ? -i : i);
}

// The remainder has the sign of the dividend: -7 and 3 give -1. Divisor -1 is answered directly,
// because the smallest 32-bit integer % -1 overflows although the remainder is 0.
void Mod(P &p, const A &a, R &r) {
  std::int32_t x = ParamAsInteger(p, a, 0), y = ParamAsInteger(p, a, 1);
  if (y == 0)
    throw rtl::Exception("Division by zero");
  r.SetNumber(y == -1 ? 0 : x % y);
}

// n (n - 1) ... (n - k + 1), then divided in turn by 1, 2, ..., k: exact at
// every step; a result beyond 32 bits is an arithmetic failure.
void Combinations(P &p, const A &a, R &r) {
  // Widened to 64 bits so that n - i cannot overflow. For n = 5, k = 2 the product is 5 * 4 = 20,
  // and 20 / 2 = 10. If k exceeds a non-negative n, a factor becomes 0, both loops stop and the
  // result is 0; k of 0 or less gives 1.
  const std::int64_t n = ParamAsInteger(p, a, 0), k = ParamAsInteger(p, a, 1);
  std::int64_t c = 1;
  for (std::int64_t i = 0; i < k && c != 0; ++i)
    if (__builtin_mul_overflow(c, n - i, &c) || c > INT32_MAX || c < INT32_MIN)
      TreeArithmeticError();
  for (std::int64_t i = 2; i <= k && c != 0; ++i)
    c /= i;
  r.SetInteger(c);
}

// Values below 2, negatives included, give 1. The check at each step stops a huge n as soon as the
// product leaves the range of a double, which happens at 171, instead of counting on to n.
void Fact(P &p, const A &a, R &r) {
  const std::int32_t n = ParamAsInteger(p, a, 0);
  double f = 1;
  for (std::int32_t i = 2; i <= n; ++i)
    f = Finite(f * i);
  r.SetNumber(f);
}

void Pi(P &, const A &, R &r) {
  r.SetNumber(3.14159265358979323846);
}

void Rand(P &, const A &, R &r) {
  // One engine, seeded at the first call, serves later calls too, so they continue a single
  // sequence. Results include 0 and exclude 1.
  static std::mt19937_64 engine{std::random_device{}()};
  r.SetNumber(std::uniform_real_distribution<double>(0.0, 1.0)(engine));
}

void Sign(P &p, const A &a, R &r) {
  double x = ParamAsFloat(p, a, 0);
  r.SetNumber(x > 0 ? 1 : (x < 0 ? -1 : 0));
}

template <bool Round> void RoundTrunc(P &p, const A &a, R &r) {
  double x = ParamAsFloat(p, a, 0);
  // The number of decimals is limited to a range wider than a double's exponents before it is
  // passed on.
  int n = std::clamp(ParamAsInteger(p, a, 1), -400, 400);
  r.SetNumber(RoundShownDecimal(x, n, !Round));
}

void If(P &p, const A &a, R &r) {
  // The condition picks which argument is evaluated, and the other is left alone, so an error in
  // the branch not taken does not surface.
  r.Assign(ParamValue(p, a, ParamAsBoolean(p, a, 0) ? 1 : 2));
}

// Stops at the first false argument and leaves the rest unevaluated; without arguments the answer
// is true.
void And(P &p, const A &a, R &r) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!ParamAsBoolean(p, a, i)) {
      r.SetBoolean(false);
      return;
    }
  }
  r.SetBoolean(true);
}

// Mirror of And: the first true argument ends the evaluation, and no arguments give false.
void Or(P &p, const A &a, R &r) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ParamAsBoolean(p, a, i)) {
      r.SetBoolean(true);
      return;
    }
  }
  r.SetBoolean(false);
}

// Here and in the next four functions the ParamAs... reader does the conversion. The setter stores
// one field, so the result's type letter must already match.
void AsNum(P &p, const A &a, R &r) {
  r.SetNumber(ParamAsFloat(p, a, 0));
}
void AsInt(P &p, const A &a, R &r) {
  r.SetInteger(ParamAsInteger(p, a, 0));
}
void AsBool(P &p, const A &a, R &r) {
  r.SetBoolean(ParamAsBoolean(p, a, 0));
}
void AsDate(P &p, const A &a, R &r) {
  r.SetDate(ParamAsDate(p, a, 0));
}
void AsText(P &p, const A &a, R &r) {
  r.SetText(ParamAsText(p, a, 0));
}

// --- Texts -------------------------------------------------------------------

void Left(P &p, const A &a, R &r) {
  // The text is read into a local first: C++ leaves the evaluation order of call arguments open,
  // and this keeps the formula's arguments evaluated from left to right.
  std::string t = ParamAsText(p, a, 0);
  r.SetText(TextLeft(t, ParamAsInteger(p, a, 1)));
}
void Right(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0);
  r.SetText(TextRight(t, ParamAsInteger(p, a, 1)));
}
void Mid(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0);
  std::int32_t start = ParamAsInteger(p, a, 1);
  r.SetText(TextMid(t, start, ParamAsInteger(p, a, 2)));
}
// Takes the part first and the text second and gives a 0-based place, -1 for a missing or empty
// part. Search has the opposite argument order and counts from 1: FIND("b", "abc") is 1,
// SEARCH("abc", "b") is 2.
void Find(P &p, const A &a, R &r) {
  std::string part = ParamAsText(p, a, 0), text = ParamAsText(p, a, 1);
  std::size_t at = part.empty() ? std::string::npos : gbk::Find(text, part);
  r.SetInteger(at == std::string::npos ? -1 : std::int64_t(at));
}
// The 1-based place of the second text in the first, ignoring case.
void Search(P &p, const A &a, R &r) {
  std::string text = gbk::UpperCase(ParamAsText(p, a, 0));
  std::string part = gbk::UpperCase(ParamAsText(p, a, 1));
  std::size_t at = part.empty() ? std::string::npos : gbk::Find(text, part);
  r.SetInteger(at == std::string::npos ? 0 : std::int64_t(at) + 1);
}
// Counts bytes, so a two-byte GBK character adds 2.
void Len(P &p, const A &a, R &r) {
  r.SetInteger(std::int64_t(ParamAsText(p, a, 0).size()));
}
void Trim(P &p, const A &a, R &r) {
  r.SetText(rtl::Trim(ParamAsText(p, a, 0)));
}
void Clean(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0);
  // The unsigned cast matters: as signed chars the bytes from 128 up would be negative and Chinese
  // characters would be removed with the control bytes.
  std::erase_if(t, [](char c) { return static_cast<unsigned char>(c) < 32; });
  r.SetText(std::move(t));
}
void Lower(P &p, const A &a, R &r) {
  r.SetText(gbk::LowerCase(ParamAsText(p, a, 0)));
}
void Upper(P &p, const A &a, R &r) {
  r.SetText(gbk::UpperCase(ParamAsText(p, a, 0)));
}
void Char(P &p, const A &a, R &r) {
  // Numbers wrap around at 256, and as % keeps the sign, negatives are shifted up: 321 gives byte
  // 65, "A", and -1 gives byte 255.
  std::int32_t n = ParamAsInteger(p, a, 0) % 256;
  r.SetText(std::string(1, static_cast<char>(n < 0 ? n + 256 : n)));
}
void Code(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0);
  // An empty text answers 32, the code of a blank, as do control bytes; otherwise the first byte
  // counts, even if it is half of a character.
  unsigned char c = t.empty() ? 32 : static_cast<unsigned char>(t[0]);
  r.SetInteger(c < 32 ? 32 : c);
}
void Strcat(P &p, const A &a, R &r) {
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i) {
    out += ParamAsText(p, a, i);
    // Tested after each piece, so an overlong result fails before further arguments are evaluated.
    if (out.size() > kMaxFormulaText)
      throw rtl::Exception("公式太长！");
  }
  r.SetText(std::move(out));
}
// `n` bytes from the 1-based `start` give way to `insert`.
void Replace(P &p, const A &a, R &r) {
  // The start is widened before 1 is subtracted, so the smallest integer cannot overflow.
  // REPLACE("abcdef", "X", 2, 3) takes 3 bytes from offset 1 and gives "aXef".
  std::string t = ParamAsText(p, a, 0), insert = ParamAsText(p, a, 1);
  std::int32_t start = ParamAsInteger(p, a, 2);
  r.SetText(TextReplace(t, insert, std::int64_t(start) - 1, ParamAsInteger(p, a, 3)));
}
void Substitute(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0), from = ParamAsText(p, a, 1), to = ParamAsText(p, a, 2);
  // Bounds the growth before building the text, counting as many matches as could fit: 1000 bytes
  // with a 2-byte part replaced by 5 bytes may grow by 500 * 3 = 1500. The size comparison comes
  // first because the unsigned subtraction would wrap, and the empty test because of the division.
  if (!from.empty() && to.size() > from.size() &&
      t.size() / from.size() * (to.size() - from.size()) > kMaxFormulaText)
    throw rtl::Exception("公式太长！");
  r.SetText(from.empty() ? t : common::ReplaceAllText(t, from, to));
}
void Rept(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0);
  std::int32_t n = ParamAsInteger(p, a, 1);
  // A count of 0 or less gives an empty text; a count above 100 raises before anything is built.
  if (n > 100)
    throw rtl::Exception("计算REPT时重复次数太多,最大100!");
  std::string out;
  for (std::int32_t i = 0; i < n; ++i)
    out += t;
  r.SetText(std::move(out));
}
// Text that is no number gives null, not an exception.
void Value(P &p, const A &a, R &r) {
  double v = 0;
  if (rtl::TryStrToFloat(ParamAsText(p, a, 0), v))
    r.SetNumber(v);
  else
    r.IsNull = true;
}
void Same(P &p, const A &a, R &r) {
  r.SetBoolean(gbk::CompareText(ParamAsText(p, a, 0), ParamAsText(p, a, 1)) == 0);
}
void WildMatch(P &p, const A &a, R &r) {
  std::string text = ParamAsText(p, a, 0);
  r.SetBoolean(common::MatchWildcard(ParamAsText(p, a, 1), text));
}
void In(P &p, const A &a, R &r) {
  std::string word = ParamAsText(p, a, 0), words = ParamAsText(p, a, 1);
  // Blanks around both sides make whole words match: "ab" is found in "abc ab" but not in "abc".
  // An empty word counts as contained.
  r.SetBoolean(word.empty() || gbk::Find(" " + words + " ", " " + word + " ") != std::string::npos);
}

// Takes off one enclosing pair of quotes; the length test keeps a lone quote from serving as both
// ends.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

void Rmbdx(P &p, const A &a, R &r) {
  double x = ParamAsFloat(p, a, 0);
  // Small and negative amounts get the fixed text here and do not reach the stack built-in.
  if (x <= 0.01) {
    r.SetText("零元整");
    return;
  }
  r.SetText(Unquoted(CallStackBuiltin(p, taskmodel::TFunc::Rmbdx, NumberText(x))));
}

// Integer part in simple numerals, then "点" and up to two digits of the
// fraction ("零" for none).
void NumUpper(P &p, const A &a, R &r) {
  double x = Finite(ParamAsFloat(p, a, 0));
  double whole = std::trunc(x);
  std::string text = common::NumberToChinese(whole) + "点";
  // The fraction is taken without its sign, and its decimals are cut, not rounded: 12.345 leaves
  // "34" after the point. A fraction text without a point gives "零".
  std::string fraction = TreeDecimalText(std::fabs(x - whole));
  std::size_t point = fraction.find('.');
  text += point == std::string::npos || fraction == "0"
              ? std::string("零")
              : common::DigitsToChinese(fraction.substr(point + 1, 2));
  r.SetText(std::move(text));
}

void Idc(P &p, const A &a, R &r) {
  std::string code = ParamAsText(p, a, 0);
  // A blank check character means failure here; without that test a code ending in a blank could
  // match it.
  r.SetBoolean(code.size() == 9 && common::OrgCodeCheckChar(code.substr(0, 8)) != ' ' &&
               common::OrgCodeCheckChar(code.substr(0, 8)) == code[8]);
}
void GenIdc(P &p, const A &a, R &r) {
  std::string code = ParamAsText(p, a, 0);
  if (code.size() != 8) {
    r.IsNull = true;
    return;
  }
  // Any non-zero second argument puts a dash before the check character; the resulting ten
  // characters do not pass Idc, which wants nine.
  bool dash = ParamAsInteger(p, a, 1) != 0;
  r.SetText(code + (dash ? "-" : "") + std::string(1, common::OrgCodeCheckChar(code)));
}

// Patterns whose first placeholder takes an integer ("d", "x") get the
// value rounded halves to even; "o" is octal, zero-padded to the width and
// blank-padded to the precision; "%U" writes the integer's digits as
// numerals. A pattern that cannot be filled stays as it is.
void Format(P &p, const A &a, R &r) {
  std::string pattern = ParamAsText(p, a, 0);
  double x = ParamAsFloat(p, a, 1);
  std::size_t pc = pattern.find('%');
  // i moves over flags, width and precision to the format letter; npos is carried along when there
  // is no "%".
  std::size_t i = pc == std::string::npos ? pc : pc + 1;
  while (i != std::string::npos && i < pattern.size() &&
         (pattern[i] == '-' || pattern[i] == '.' || common::IsDecimalDigit(pattern[i])))
    ++i;
  // The magnitude limit also keeps the conversion to 64 bits below in range, and the negation for
  // "%U" with it.
  if (i == std::string::npos || i >= pattern.size() || !std::isfinite(x) || std::fabs(x) > 9e18) {
    r.SetText(pattern);
    return;
  }
  const char letter = gbk::AsciiLower(pattern[i]);
  const std::int64_t whole = std::int64_t(std::nearbyint(x));
  std::string placeholder = pattern.substr(pc + 1, i - pc - 1);
  std::string filled;
  if (letter == 'u' && placeholder.empty()) {
    filled = common::DigitsToChinese(std::to_string(whole < 0 ? -whole : whole));
  } else if (letter == 'o') {
    std::size_t dot = placeholder.find('.');
    int width = rtl::StrToIntDef(placeholder.substr(0, dot), 0);
    int precision = dot == std::string::npos ? 0 : rtl::StrToIntDef(placeholder.substr(dot + 1), 0);
    char buf[64];
    // The clamp keeps the text inside the buffer; 64 bits need at most 22 octal digits. With
    // "%4.6o", 8 becomes "0010" and then "  0010"; a leading "-" puts the blanks behind instead.
    std::snprintf(buf, sizeof buf, "%0*llo", std::clamp(std::abs(width), 0, 40),
                  static_cast<unsigned long long>(whole));
    filled = buf;
    int pad = std::clamp(precision, 0, 40) - int(filled.size());
    if (pad > 0)
      filled = !placeholder.empty() && placeholder[0] == '-' ? filled + std::string(pad, ' ')
                                                             : std::string(pad, ' ') + filled;
  } else {
    // Other letters go to the stack's FORMAT with the whole pattern. Null, empty and aborted
    // answers fall back to the pattern itself.
    std::string literal = letter == 'd' || letter == 'x' ? std::to_string(whole) : NumberText(x);
    std::string text =
        CallStackBuiltin(p, taskmodel::TFunc::Format, "\"" + pattern + "\"\x01" + literal);
    r.SetText(text == "NULL" || text.empty() || text[0] == kAbortByte ? pattern : Unquoted(text));
    return;
  }
  r.SetText(pattern.substr(0, pc) + filled + pattern.substr(i + 1));
}

// --- Dates -------------------------------------------------------------------

void Decode(double serial, int &y, int &m, int &d) {
  DecodeDaySerial(serial, y, m, d);
}

// The limits come before the casts, since converting a double outside the range of int is
// undefined. A date that does not exist, such as 30 February, raises the same error.
double Encode(double y, double m, double d) {
  double serial = 0;
  if (std::fabs(y) > 1e6 || std::fabs(m) > 1e6 || std::fabs(d) > 1e6 ||
      !EncodeDaySerial(int(y), int(m), int(d), serial))
    throw rtl::Exception("Invalid argument to date encode");
  return serial;
}

// Takes the clock of the running evaluator's context when there is one, so trees and stack
// formulas agree on the time; otherwise the machine's clock.
rtl::TDateTime TreeNow(P &p) {
  TFormulaEvaluator *e = p.StackEvaluator();
  return e ? e->Context().LocalNow() : rtl::Now();
}

void Today(P &p, const A &, R &r) {
  r.SetDate(TreeNow(p));
}
void Now(P &p, const A &, R &r) {
  double t = TreeNow(p);
  // The last % 86400 is for the half second before midnight, which rounds up to 86400 and would
  // show as 24:00:00; it becomes 00:00:00.
  int seconds = int(std::llround((t - std::floor(t)) * 86400.0)) % 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  r.SetText(buf);
}
void Date(P &p, const A &a, R &r) {
  r.SetDate(Encode(ParamAsInteger(p, a, 0), ParamAsInteger(p, a, 1), ParamAsInteger(p, a, 2)));
}
void StrToDate(P &p, const A &a, R &r) {
  std::string t = ParamAsText(p, a, 0);
  // Reads fixed positions and ignores the separators between them: "2024/03/15" works like
  // "2024-03-15", but "2024-3-5" raises because "3-" is no number. The position test precedes
  // substr, which would throw its own exception past the end.
  auto part = [&](std::size_t at, std::size_t len) {
    double v = 0;
    if (at >= t.size() || !rtl::TryStrToFloat(t.substr(at, len), v))
      throw rtl::Exception("'" + t + "' is not a valid date");
    return std::nearbyint(v);
  };
  r.SetDate(Encode(part(0, 4), part(5, 2), part(8, 2)));
}
void DateToStr(P &p, const A &a, R &r) {
  int y, m, d;
  Decode(ParamAsDate(p, a, 0), y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", y, m, d);
  r.SetText(buf);
}
void Days(P &p, const A &a, R &r) {
  const TValue &first = ParamValue(p, a, 0);
  if (first.IsNull) {
    r.IsNull = true;
    return;
  }
  double s1 = std::trunc(first.AsDate());
  const TValue &second = ParamValue(p, a, 1);
  if (second.IsNull) {
    r.IsNull = true;
    return;
  }
  double e = std::trunc(second.AsDate()) - s1;
  // Both end days count: 1 March to 3 March is 3, the same day 1, and the reverse order -3. The
  // time of day was cut off above, so it cannot shift the result.
  r.SetNumber(e == 0 ? 1 : (e > 0 ? e + 1 : e - 1));
}
// 0 year, 1 month, 2 day, 3 quarter.
template <int Part> void DatePart(P &p, const A &a, R &r) {
  int y, m, d;
  Decode(ParamAsDate(p, a, 0), y, m, d);
  // Quarters come from whole division: month 3 gives 2 / 3 + 1 = 1, month 4 gives 3 / 3 + 1 = 2.
  r.SetNumber(Part == 0 ? y : Part == 1 ? m : Part == 2 ? d : (m - 1) / 3 + 1);
}
// Sunday 1 .. Saturday 7.
int SundayFirst(double serial) {
  // Serial 1, 1899-12-31, was a Sunday, hence the shift by one. The second + 7 and % 7 handle
  // earlier days: serial 0 gives -1, then 6, and so Saturday, 7.
  std::int64_t s = std::int64_t(std::floor(serial)) - 1;
  return int(((s % 7) + 7) % 7) + 1;
}
void Weekday(P &p, const A &a, R &r) {
  r.SetNumber(SundayFirst(ParamAsDate(p, a, 0)));
}
void Wofm(P &p, const A &a, R &r) {
  int y, m, d;
  Decode(ParamAsDate(p, a, 0), y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%.4d-%.2d-%.2d#", y, m, d);
  // The answer is read as an integer whatever type letter the result carries.
  LiteralToTreeValue(CallStackBuiltin(p, taskmodel::TFunc::Wofm, buf), 'I', r);
}
void DxDate(P &p, const A &a, R &r) {
  int y, m, d;
  Decode(ParamAsDate(p, a, 0), y, m, d);
  r.SetText(common::DigitsToChinese(std::to_string(y)) + "年" +
            common::DigitsToChinese(std::to_string(m)) + "月" +
            common::DigitsToChinese(std::to_string(d)) + "日");
}
void Jsy(P &p, const A &a, R &r) {
  std::int32_t m = ParamAsInteger(p, a, 0);
  // True for months 1, 4, 7 and 10, the first of a quarter; a number that is no month gives null.
  if (m < 1 || m > 12)
    r.IsNull = true;
  else
    r.SetBoolean(m % 3 == 1);
}
// The quarter as the text the call's type promises.
void Jdy(P &p, const A &a, R &r) {
  r.SetText(std::to_string((ParamAsInteger(p, a, 0) - 1) / 3 + 1));
}

// The plain functions from here on give template instances a name, because the catalogue macro
// below declares its tree entries as ordinary functions.
void TreeMax(P &p, const A &a, R &r) {
  Extreme<true>(p, a, r);
}
void TreeMin(P &p, const A &a, R &r) {
  Extreme<false>(p, a, r);
}
void TreeSqrt(P &p, const A &a, R &r) {
  Unary<SqrtOf>(p, a, r);
}
void TreeLn(P &p, const A &a, R &r) {
  Unary<LnOf>(p, a, r);
}
void TreeBlank(P &p, const A &a, R &r) {
  StackTwin<taskmodel::TFunc::Blank>(p, a, r);
}
void TreeSin(P &p, const A &a, R &r) {
  Unary<SinOrZero>(p, a, r);
}
void TreeCos(P &p, const A &a, R &r) {
  Unary<TreeCosOf>(p, a, r);
}
void TreeTan(P &p, const A &a, R &r) {
  Unary<TreeTanOf>(p, a, r);
}
void TreeAsin(P &p, const A &a, R &r) {
  NotSupported<kAsin>(p, a, r);
}
void TreeSinh(P &p, const A &a, R &r) {
  Unary<TreeSinhOf>(p, a, r);
}
void TreeAsinh(P &p, const A &a, R &r) {
  NotSupported<kAsinh>(p, a, r);
}
void TreeDegrees(P &p, const A &a, R &r) {
  NotSupported<kDegrees>(p, a, r);
}
void TreeRadians(P &p, const A &a, R &r) {
  NotSupported<kRadians>(p, a, r);
}
void TreeExp(P &p, const A &a, R &r) {
  Unary<TreeExpOf>(p, a, r);
}
void TreeEven(P &p, const A &a, R &r) {
  EvenOdd<true>(p, a, r);
}
void TreeOdd(P &p, const A &a, R &r) {
  EvenOdd<false>(p, a, r);
}
void TreeRound(P &p, const A &a, R &r) {
  RoundTrunc<true>(p, a, r);
}
void TreeTrunc(P &p, const A &a, R &r) {
  RoundTrunc<false>(p, a, r);
}
void TreeYear(P &p, const A &a, R &r) {
  DatePart<0>(p, a, r);
}
void TreeMonth(P &p, const A &a, R &r) {
  DatePart<1>(p, a, r);
}
void TreeDay(P &p, const A &a, R &r) {
  DatePart<2>(p, a, r);
}
void TreeStdev(P &p, const A &a, R &r) {
  Statistic<1>(p, a, r);
}
void TreeAveDev(P &p, const A &a, R &r) {
  Statistic<2>(p, a, r);
}
void TreeVar(P &p, const A &a, R &r) {
  Statistic<0>(p, a, r);
}
// The quarter of a date as a number; Jdy takes a month number and gives text.
void TreeJidu(P &p, const A &a, R &r) {
  DatePart<3>(p, a, r);
}
void TreeAbs(P &p, const A &a, R &r) {
  Unary<TreeAbsOf>(p, a, r);
}

// The tree's column of the catalogue.
#define CALC_DECLARE_TREE_METHOD(id, text, stack, tree, taskTree) void tree(P &p, const A &a, R &r);
// Repeats the declaration of each entry in the tree column. An entry that is defined nowhere still
// compiles here and fails at linking.
CALC_FUNCTION_ROWS(CALC_DECLARE_TREE_METHOD)
#undef CALC_DECLARE_TREE_METHOD

taskmodel::TFuncTable<TTreeMethod> BuildTreeFunctions() {
  taskmodel::TFuncTable<TTreeMethod> t;
// Filled by function id, so the order of the catalogue rows does not matter.
#define CALC_TREE_METHOD(id, text, stack, tree, taskTree) t[taskmodel::TFunc::id] = tree;
  CALC_FUNCTION_ROWS(CALC_TREE_METHOD)
#undef CALC_TREE_METHOD
  return t;
}

} // namespace tree_fn

using namespace tree_fn;

TTreeMethod TreeFunction(int number) {
  // Built once, at the first lookup, and shared by later ones.
  static const taskmodel::TFuncTable<TTreeMethod> table = BuildTreeFunctions();
  return table.At(number);
}

std::string CallStackBuiltin(IExpValueProvider &p, taskmodel::TFunc f, std::string_view args) {
  // The provider's own evaluator comes first because it can read cells. Without one, a temporary
  // evaluator runs over the cell-less context, which is declared before it and so outlives it.
  if (TFormulaEvaluator *e = p.StackEvaluator())
    return e->CallBuiltin(FuncNumber(f), args);
  TTreeLiteralContext context;
  TFormulaEvaluator e(p.Report(), context);
  return e.CallBuiltin(FuncNumber(f), args);
}

void CallStackTwin(taskmodel::TFunc f, IExpValueProvider &p, const TParams &params,
                   TValue &result) {
  std::string args;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i)
      args += kTokenSeparator;
    args += StackArgument(p, *params[i]);
  }
  // The result's type letter decides how the answer is read, so the caller must have set it; "*"
  // leaves the choice to the literal's form.
  LiteralToTreeValue(CallStackBuiltin(p, f, args), result.ValueType, result);
}

std::string TreeValueLiteral(const TValue &v) {
  // Null wins over the type letter, which a null value keeps.
  if (v.IsNull)
    return "NULL";
  switch (v.ValueType) {
  case 'C':
  case 'M':
    return "\"" + v.TextValue + "\"";
  case 'D':
  case 'T':
    return v.AsText();
  case 'L':
    return v.BoolValue ? "TRUE" : "FALSE";
  case 'I':
  case 'N':
    return TreeDecimalText(v.NumberValue);
  default:
    return "NULL";
  }
}

// Turns a stack literal into a typed value. Success does not clear the null flag, so v must come
// in with it unset.
void LiteralToTreeValue(std::string_view literal, char letter, TValue &v) {
  if (literal.empty() || literal == "NULL" || literal[0] == kAbortByte) {
    v.IsNull = true;
    return;
  }
  const bool quoted = literal.size() >= 2 && literal.front() == '"' && literal.back() == '"';
  // An untyped result takes its letter from the literal's form: quotes mean text, a leading "#" a
  // date, TRUE or FALSE a logical, anything else a number. The letter is stored in v as well.
  if (letter == '*')
    v.ValueType = letter = quoted                                    ? 'C'
                           : literal.front() == '#'                  ? 'D'
                           : literal == "TRUE" || literal == "FALSE" ? 'L'
                                                                     : 'N';
  switch (letter) {
  case 'C':
  case 'M':
    v.SetText(std::string(quoted ? literal.substr(1, literal.size() - 2) : literal));
    return;
  case 'D':
  case 'T': {
    std::string t(literal);
    // Without marks and dashes "#2024-03-15#" is "20240315" and splits by position; "#2024-3-5#"
    // leaves six characters and gives null.
    std::erase(t, '#');
    std::erase(t, '-');
    double y = 0, m = 0, d = 0, serial = 0;
    if (t.size() == 8 && rtl::TryStrToFloat(t.substr(0, 4), y) &&
        rtl::TryStrToFloat(t.substr(4, 2), m) && rtl::TryStrToFloat(t.substr(6, 2), d) &&
        EncodeDaySerial(int(y), int(m), int(d), serial))
      v.SetDate(serial);
    else
      v.IsNull = true;
    return;
  }
  case 'L':
    v.SetBoolean(literal == "TRUE");
    return;
  default: {
    double n = 0;
    // Quoted numbers are accepted too: "12" in quotes gives 12.
    if (rtl::TryStrToFloat(quoted ? literal.substr(1, literal.size() - 2) : literal, n))
      v.SetNumber(n);
    else
      v.IsNull = true;
    return;
  }
  }
}

} // namespace calc
