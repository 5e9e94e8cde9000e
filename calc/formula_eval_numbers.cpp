// The dispatcher of built-ins and the numeric, statistical and logical
// functions of the string-stack evaluator.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "calc/eval/formula_eval_internal.h"
#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace fe {

// Starts again from the first argument on each call; n counts from 0, so 2 takes the third one.
std::string_view ArgAt(std::string_view args, int n) {
  TArgs a(args);
  std::string_view v;
  for (int i = 0; i <= n; ++i)
    v = a.Next();
  return v;
}

// Lets callers compute without testing for a missing number: the exception ends the built-in, and
// CallBuiltin answers with the abort value. Functions that want another answer call ArgAsNumber
// themselves, as FnStr does.
double NumberArg(TFormulaEvaluator &e, std::string_view tok) {
  double v = e.ArgAsNumber(tok);
  if (v == kNonNumber)
    throw TEvalAbort{};
  return v;
}

std::string Quoted(std::string_view text) {
  // The limit includes both quotes and is tested before anything is copied. Quotes inside the text
  // are not doubled.
  if (text.size() + 2 > kMaxFormulaText)
    throw TEvalAbort{};
  std::string r;
  r.reserve(text.size() + 2);
  r += '"';
  r += text;
  r += '"';
  return r;
}

std::string IntText(std::int64_t v) {
  return rtl::IntToStr(v);
}

// Appends to values without clearing them. After false they may be partly filled and must not be
// used.
bool CollectNumbers(TFormulaEvaluator &e, std::string_view args, bool toEnd,
                    std::vector<double> &values) {
  TArgs a(args);
  while (!a.AtEnd()) {
    std::string_view arg = a.Next();
    // For the arguments 1, empty, 2 the values are 1 alone without toEnd, and 1, 0, 2 with it.
    if (arg.empty()) {
      if (!toEnd)
        break;
      values.push_back(0);
      continue;
    }
    // A colon marks a cell range, which can add many values; an argument without one adds a single
    // number.
    if (arg.find(':') == std::string_view::npos) {
      double v = e.ArgAsNumber(arg);
      if (v == kNonNumber)
        return false;
      values.push_back(v);
      continue;
    }
    if (!e.ArrayNumbers(arg, values))
      return false;
  }
  return true;
}

} // namespace fe

namespace {

using fe::NumberArg;
using fe::TArgs;

std::string AbortText() {
  return std::string(kAbortValue);
}

// A result of a function that can overflow or leave its domain.
std::string Checked(double v) {
  // Infinity and NaN both become the abort value, so the math helpers can report a bad domain by
  // returning NAN.
  return std::isfinite(v) ? NumberText(v) : AbortText();
}

// Ends the list at the first empty argument. The vector given to f can be empty, so each f needs
// an answer for that case.
template <typename F> std::string Aggregate(TFormulaEvaluator &e, std::string_view args, F f) {
  std::vector<double> values;
  if (!fe::CollectNumbers(e, args, false, values))
    return AbortText();
  return f(values);
}

std::string FnSum(TFormulaEvaluator &e, std::string_view args) {
  std::vector<double> values;
  // Unlike the Aggregate functions, SUM reads to the end: an empty argument counts as 0 and the
  // values after it are still added. No values give 0.
  if (!fe::CollectNumbers(e, args, true, values))
    return AbortText();
  long double sum = 0;
  for (double v : values)
    sum += v;
  return Checked(static_cast<double>(sum));
}

std::string FnAve(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(e, args, [](const std::vector<double> &v) {
    if (v.empty())
      return std::string("NULL"); // no values, no mean
    long double sum = 0;
    for (double x : v)
      sum += x;
    // Divides by the values collected before the first empty argument: 4, 6, empty, 8 has the mean
    // 5.
    return Checked(static_cast<double>(sum / static_cast<long double>(v.size())));
  });
}

// The largest (or smallest) of the values themselves, whatever their size.
std::string FnMax(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(e, args, [](const std::vector<double> &v) {
    return v.empty() ? std::string("NULL") : Checked(*std::max_element(v.begin(), v.end()));
  });
}
std::string FnMin(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(e, args, [](const std::vector<double> &v) {
    return v.empty() ? std::string("NULL") : Checked(*std::min_element(v.begin(), v.end()));
  });
}

std::string FnProduct(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(e, args, [](const std::vector<double> &v) {
    // No values leave the product at 1.
    long double p = 1;
    for (double x : v)
      p *= x;
    return Checked(static_cast<double>(p));
  });
}

// Mean, then the mean absolute or squared deviation (population).
template <bool Squared> double Deviation(const std::vector<double> &v) {
  // Avoids a division by zero; the deviations of no values are therefore 0, while AVE gives NULL.
  if (v.empty())
    return 0;
  long double sum = 0;
  for (double x : v)
    sum += x;
  long double mean = sum / static_cast<long double>(v.size());
  long double dev = 0;
  for (double x : v)
    dev += Squared ? (x - mean) * (x - mean) : std::fabs(static_cast<long double>(x) - mean);
  // Divides by the full count: for 2, 4, 6 the mean is 4, the squared result 8 / 3 and the
  // absolute one 4 / 3.
  return static_cast<double>(dev / static_cast<long double>(v.size()));
}

std::string FnStdev(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(
      e, args, [](const std::vector<double> &v) { return Checked(std::sqrt(Deviation<true>(v))); });
}
std::string FnVar(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(e, args,
                   [](const std::vector<double> &v) { return Checked(Deviation<true>(v)); });
}
std::string FnAvedev(TFormulaEvaluator &e, std::string_view args) {
  return Aggregate(e, args,
                   [](const std::vector<double> &v) { return Checked(Deviation<false>(v)); });
}

// AND stops at the first value that is not TRUE, OR at the first TRUE.
template <bool IsAnd> std::string Logical(TFormulaEvaluator &e, std::string_view args) {
  const char *hit = IsAnd ? "FALSE" : "TRUE";
  const char *none = IsAnd ? "TRUE" : "FALSE";
  TArgs a(args);
  std::vector<std::string> cells;
  while (!a.AtEnd()) {
    std::string_view arg = a.Next();
    // An empty argument ends the list, and what was read so far decides. Without any value AND is
    // TRUE and OR is FALSE.
    if (arg.empty())
      break;
    if (arg.find(':') != std::string_view::npos) {
      if (!e.ExpandCellArray(arg, cells))
        return AbortText();
    } else {
      cells.assign(1, std::string(arg));
    }
    // One test serves both: for AND a value other than TRUE differs from IsAnd, for OR a TRUE
    // does. Arguments after the hit are not looked at, so a bad range there causes no abort.
    for (const std::string &cell : cells)
      if ((e.ArgAsLogical(cell) == "TRUE") != IsAnd)
        return hit;
  }
  return none;
}

std::string FnIf(TFormulaEvaluator &e, std::string_view args) {
  TArgs a(args);
  std::string_view cond = a.Next();
  std::string_view yes = a.Next();
  std::string_view no = a.Next();
  // Both branches arrive as argument texts and the chosen one is returned unchanged. Any condition
  // that does not come out as TRUE takes the second.
  return std::string(e.ArgAsLogical(cond) == "TRUE" ? yes : no);
}

// F is a template argument, so each instance is a plain function with the signature the table
// needs.
template <double (*F)(double)> std::string OneNumber(TFormulaEvaluator &e, std::string_view args) {
  return Checked(F(NumberArg(e, fe::ArgAt(args, 0))));
}

double SqrtOf(double x) {
  // NAN becomes the abort value in Checked.
  return x < 0 ? NAN : std::sqrt(x);
}
double LnOf(double x) {
  return x <= 0 ? NAN : std::log(x);
}
// The sine of values too large to reduce is 0.
double SinOf(double x) {
  return std::fabs(x) >= 9.2e18 ? 0 : std::sin(x);
}
double TanOf(double x) {
  return std::tan(x);
}
double ExpOf(double x) {
  return std::exp(x);
}
double AbsOf(double x) {
  return std::fabs(x);
}

// Whole numbers are written without decimals.
std::string WholeText(double v) {
  if (!std::isfinite(v))
    return AbortText();
  // The bound lies just below 2^63, so the cast cannot overflow; the cast would drop a fraction,
  // and larger values are formatted from the double.
  if (std::fabs(v) < 9.2e18)
    return fe::IntText(static_cast<std::int64_t>(v));
  return common::FormatNumberPlain(0, v);
}

std::string FnInt(TFormulaEvaluator &e, std::string_view args) {
  // Cuts toward zero, so -2.7 gives -2. As the cut is made on 15 shown digits, 2.9999999999999996
  // counts as 3.
  return WholeText(RoundShownDecimal(NumberArg(e, fe::ArgAt(args, 0)), 0, true));
}

// |x| rounded up from 0.000001 on, moved to the next even (or odd)
// integer, with the sign of x.
template <bool Even> std::string EvenOdd(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, fe::ArgAt(args, 0));
  // Written as a negation so that NaN fails as well; the bound leaves room for the increment
  // below.
  if (!(std::fabs(x) < 9.0e18))
    return AbortText();
  // For 2.1 the sum 2.599999 rounds to 3, so EVEN gives 4 and ODD gives 3. For 2 it rounds back to
  // 2, which EVEN keeps and ODD moves to 3.
  std::int64_t i = RoundHalfAway(std::fabs(x) + 0.499999);
  if ((i % 2 == 0) != Even)
    ++i;
  return fe::IntText(x < 0 ? -i : i);
}

std::string FnSign(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, fe::ArgAt(args, 0));
  return x > 0 ? "1" : x < 0 ? "-1" : "0";
}

std::string FnPower(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, fe::ArgAt(args, 0));
  double y = NumberArg(e, fe::ArgAt(args, 1));
  // Comes before the test for a zero base, so 0 to the power 0 is 1.
  if (y == 0)
    return NumberText(1);
  if (x == 0 && y > 0)
    return NumberText(0);
  // Whole exponents go through pow, so -2 to the power 3 is -8; 0 to the power -1 is infinite and
  // Checked aborts it.
  if (y == std::trunc(y))
    return Checked(std::pow(x, y)); // a negative x is allowed
  if (x <= 0)
    return AbortText();
  return Checked(std::exp(y * std::log(x)));
}

std::string FnLog(TFormulaEvaluator &e, std::string_view args) {
  double b = NumberArg(e, fe::ArgAt(args, 0));
  double x = NumberArg(e, fe::ArgAt(args, 1));
  // The base comes first: 2 and 8 give 3. Base 1 is refused because its logarithm, the divisor, is
  // 0.
  if (b <= 0 || x <= 0 || b == 1)
    return AbortText();
  return Checked(std::log(x) / std::log(b));
}

std::string FnMod(TFormulaEvaluator &e, std::string_view args) {
  std::int64_t a = RoundHalfAway(NumberArg(e, fe::ArgAt(args, 0)));
  std::int64_t b = RoundHalfAway(NumberArg(e, fe::ArgAt(args, 1)));
  if (b == 0)
    return AbortText();
  // The remainder is 0 for any a, and the smallest 64-bit integer % -1 would overflow.
  if (b == -1)
    return "0";
  // Works on rounded integers, and the sign follows the first argument: 7.5 and 2 give 8 % 2 = 0,
  // -7 and 3 give -1.
  return fe::IntText(a % b);
}

// Clamped before the cast, so huge arguments cannot overflow the int or the sum in
// RoundShownDecimal. The limits lie beyond the decimal exponents of a double, so a larger count
// would change nothing.
int DecimalsArg(TFormulaEvaluator &e, std::string_view args) {
  return static_cast<int>(
      std::clamp<std::int64_t>(RoundHalfAway(NumberArg(e, fe::ArgAt(args, 1))), -400, 400));
}

std::string FnRound(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, fe::ArgAt(args, 0));
  int n = DecimalsArg(e, args);
  double r = RoundShownDecimal(x, n, false);
  if (!std::isfinite(r))
    return AbortText();
  // The number of written decimals is held to 0 to 8 even when n lies outside: 1234 with n = -2 is
  // 1200, written with none.
  return fe::PlainNumberText(std::clamp(n, 0, 8), r);
}

std::string FnTrunc(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, fe::ArgAt(args, 0));
  // Uses the same digits as ROUND but drops the rest, and writes the value without a fixed number
  // of decimals.
  return Checked(RoundShownDecimal(x, DecimalsArg(e, args), true));
}

std::string FnRange(TFormulaEvaluator &e, std::string_view args) {
  double x = e.ArgAsNumber(fe::ArgAt(args, 0));
  double low = e.ArgAsNumber(fe::ArgAt(args, 1));
  double high = e.ArgAsNumber(fe::ArgAt(args, 2));
  // Limits x to the bounds: 12 between 0 and 10 gives 10. The lower bound is tested first.
  return Checked(x <= low ? low : std::min(x, high));
}

// The stack's pi has seven decimals, as stored results have always been
// computed with it; trees use the full value.
std::string FnPi(TFormulaEvaluator &, std::string_view) {
  return "3.1415926";
}

std::string FnRand(TFormulaEvaluator &, std::string_view) {
  // Each thread has its own engine, seeded at its first call, so no lock is needed. The
  // distribution can give 0 but is meant to stay below 1.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return NumberText(std::uniform_real_distribution<double>(0.0, 1.0)(engine));
}

// A text that reads as a number, or the abort; empty texts are NULL.
bool ConvertibleText(TFormulaEvaluator &e, std::string_view args, std::string &text, double &value,
                     std::string &result) {
  // True leaves the number in text and value; after false, result is the caller's complete answer.
  std::string_view tok = fe::ArgAt(args, 0);
  if (tok == kAbortValue) {
    result = AbortText();
    return false;
  }
  text = e.ArgAsText(tok);
  if (text.empty() || text == "\"\"" || text == "NULL") {
    result = "NULL";
    return false;
  }
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (!rtl::TryStrToFloat(text, value)) {
    result = AbortText();
    return false;
  }
  return true;
}

std::string FnAsNum(TFormulaEvaluator &e, std::string_view args) {
  std::string text, result;
  double v;
  // Returns the text as it was written, without its quotes, so "1.50" keeps its zero.
  return ConvertibleText(e, args, text, v, result) ? text : result;
}

std::string FnAsInt(TFormulaEvaluator &e, std::string_view args) {
  std::string text, result;
  double v;
  // Cuts the parsed value toward zero: "-3.7" gives -3. Unlike INT it does not go through the 15
  // shown digits first.
  return ConvertibleText(e, args, text, v, result) ? WholeText(std::trunc(v)) : result;
}

std::string FnAsBool(TFormulaEvaluator &e, std::string_view args) {
  std::string_view tok = fe::ArgAt(args, 0);
  if (tok == kAbortValue)
    return AbortText();
  std::string text = e.ArgAsText(tok);
  if (text.empty() || text == "\"\"" || text == "NULL")
    return "NULL";
  // Needs exactly these capital texts; quotes are not taken off as in ConvertibleText.
  if (text == "TRUE" || text == "FALSE")
    return text;
  return AbortText();
}

std::string FnStr(TFormulaEvaluator &e, std::string_view args) {
  double v = e.ArgAsNumber(fe::ArgAt(args, 0));
  // Values that would not fit the 64-bit integer give NULL here and not the abort value.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
    return "NULL";
  return fe::Quoted(fe::IntText(RoundHalfAway(v)));
}

std::string FnRank(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, fe::ArgAt(args, 0));
  // The second argument is a list of its own that TArgs splits again. The string has to outlive
  // items, which reads from it.
  std::string list = e.ArgAsText(fe::ArgAt(args, 1));
  std::int64_t order = RoundHalfAway(NumberArg(e, fe::ArgAt(args, 2)));
  std::vector<double> numbers;
  std::vector<std::string> cells;
  TArgs items(list);
  while (!items.AtEnd()) {
    std::string_view item = items.Next();
    if (item.find(':') == std::string_view::npos) {
      numbers.push_back(NumberArg(e, item));
      continue;
    }
    std::size_t from = 0;
    // One item can hold several ranges: "A1:A3,B1:B3" is expanded in two pieces. The last piece
    // sets from to size + 1, which ends the loop.
    while (from <= item.size()) {
      std::size_t comma = item.find(',', from);
      if (comma == std::string_view::npos)
        comma = item.size();
      if (!e.ExpandCellArray(item.substr(from, comma - from), cells))
        return AbortText();
      for (const std::string &cell : cells)
        numbers.push_back(NumberArg(e, rtl::Trim(cell)));
      from = comma + 1;
    }
  }
  // Order 0 ranks the largest value first, any other order the smallest.
  if (order == 0)
    std::sort(numbers.begin(), numbers.end(), std::greater<double>());
  else
    std::sort(numbers.begin(), numbers.end());
  // The first match counts, so equal values share a rank: in 90, 90, 80 both 90s are 1 and 80 is
  // 3. The comparison is exact, and a number not in the list has no rank.
  auto it = std::find(numbers.begin(), numbers.end(), x);
  if (it == numbers.end())
    return "NULL";
  return fe::IntText(it - numbers.begin() + 1);
}

// Built at the first call, which C++ guards against threads arriving together, and constant
// afterwards. Entries that no Add function sets stay empty, and CallBuiltin tests for that.
const fe::TBuiltinTable &Builtins() {
  static const fe::TBuiltinTable table = [] {
    fe::TBuiltinTable t{};
    fe::AddNumberBuiltins(t);
    fe::AddTextBuiltins(t);
    fe::AddDateBuiltins(t);
    fe::AddTaskBuiltins(t);
    return t;
  }();
  return table;
}

} // namespace

// Rounds the decimal digits a user would see, not the binary value. 1.005 is stored slightly below
// that number, but its 15 digits are 100500000000000; for n = 2 three are kept, the next is 5, and
// 101e-2 gives 1.01.
double RoundShownDecimal(double x, int n, bool truncate) {
  if (!std::isfinite(x) || x == 0)
    return x;
  // "d.dddddddddddddde+XX": the 15 significant digits and the exponent.
  const std::string shown = rtl::FloatToExponentText(std::fabs(x), 14);
  std::string digits = shown[0] + shown.substr(2, 14);
  const int exponent = std::atoi(shown.c_str() + shown.find('e') + 1);
  // Digits before the cut; the kept ones make an integer of at most 15
  // digits, scaled back by 10^-n.
  const int keep = exponent + 1 + n;
  // Nothing is left to cut, and the code below would index past the digits. The result is still
  // the value of the 15 shown digits.
  if (keep >= 15)
    return std::copysign(rtl::LeadingFloat(shown), x);
  std::int64_t kept = 0;
  for (int i = 0; i < keep; ++i)
    kept = kept * 10 + (digits[std::size_t(i)] - '0');
  // With keep = 0 the first digit decides alone: 0.06 to one place keeps nothing, sees 6 and
  // becomes 1e-1. With a negative keep the value is too small to round up and gives 0.
  if (!truncate && keep >= 0 && digits[std::size_t(keep)] >= '5')
    ++kept;
  // Parsing "101e-2" as a decimal avoids the extra rounding error of multiplying by a power of
  // ten.
  const double v =
      rtl::LeadingFloat(std::to_string(static_cast<long long>(kept)) + "e" + std::to_string(-n));
  // Zero is returned without a sign, so that -0.3 rounded to an integer is not a negative zero.
  return v == 0 ? 0.0 : std::copysign(v, x);
}

// Function templates are entered as finished instances, so pairs such as EVEN and ODD or AND and
// OR share one body.
void fe::AddNumberBuiltins(TBuiltinTable &t) {
  t[taskmodel::TFunc::Sum] = FnSum;
  t[taskmodel::TFunc::Ave] = FnAve;
  t[taskmodel::TFunc::Max] = FnMax;
  t[taskmodel::TFunc::Min] = FnMin;
  t[taskmodel::TFunc::Power] = FnPower;
  t[taskmodel::TFunc::Sqrt] = OneNumber<SqrtOf>;
  t[taskmodel::TFunc::Log] = FnLog;
  t[taskmodel::TFunc::Ln] = OneNumber<LnOf>;
  t[taskmodel::TFunc::If] = FnIf;
  t[taskmodel::TFunc::Sin] = OneNumber<SinOf>;
  t[taskmodel::TFunc::Tan] = OneNumber<TanOf>;
  t[taskmodel::TFunc::Exp] = OneNumber<ExpOf>;
  t[taskmodel::TFunc::Int] = FnInt;
  t[taskmodel::TFunc::Even] = EvenOdd<true>;
  t[taskmodel::TFunc::Odd] = EvenOdd<false>;
  t[taskmodel::TFunc::Mod] = FnMod;
  t[taskmodel::TFunc::Pi] = FnPi;
  t[taskmodel::TFunc::Product] = FnProduct;
  t[taskmodel::TFunc::Rand] = FnRand;
  t[taskmodel::TFunc::Sign] = FnSign;
  t[taskmodel::TFunc::Round] = FnRound;
  t[taskmodel::TFunc::Trunc] = FnTrunc;
  t[taskmodel::TFunc::Stdev] = FnStdev;
  t[taskmodel::TFunc::AveDev] = FnAvedev;
  t[taskmodel::TFunc::Var] = FnVar;
  t[taskmodel::TFunc::And] = Logical<true>;
  t[taskmodel::TFunc::Or] = Logical<false>;
  t[taskmodel::TFunc::Abs] = OneNumber<AbsOf>;
  t[taskmodel::TFunc::AsNum] = FnAsNum;
  t[taskmodel::TFunc::AsBool] = FnAsBool;
  t[taskmodel::TFunc::AsInt] = FnAsInt;
  t[taskmodel::TFunc::Rank] = FnRank;
  t[taskmodel::TFunc::Str] = FnStr;
  t[taskmodel::TFunc::Range] = FnRange;
}

std::string TFormulaEvaluator::CallBuiltin(int number, std::string_view args) {
  fe::TBuiltin f = Builtins().At(number);
  // A number without a function gives NULL, not the abort value.
  if (!f)
    return "NULL";
  try {
    return f(*this, args);
  } catch (const TEvalAbort &) {
    // A bad argument is the built-in's abort value, which the formula may
    // still take as a missing value; raised errors end the formula.
    return std::string(kAbortValue);
  }
}

} // namespace calc
