// Text functions of the string-stack evaluator. Lengths and positions are
// bytes (a Chinese character counts two), but no cut, search or case change
// splits a double-byte character; case changes touch A to Z only.
#include <algorithm>
#include <cmath>

#include "calc/eval/formula_eval_internal.h"
#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "common/text/wildcard.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace fe {

std::string TextArg(TFormulaEvaluator &e, std::string_view args, int n) {
  return e.ArgAsText(ArgAt(args, n));
}
std::int64_t CountArg(TFormulaEvaluator &e, std::string_view args, int n) {
  return RoundHalfAway(NumberArg(e, ArgAt(args, n)));
}
// Compares as signed 64-bit, so a negative n gives 0 instead of wrapping to a huge size, and an n
// past the end gives size.
std::size_t Clamp(std::int64_t n, std::size_t size) {
  return n <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(n, std::int64_t(size)));
}

std::string FnLeft(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(TextLeft(TextArg(e, args, 0), CountArg(e, args, 1)));
}

std::string FnRight(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(TextRight(TextArg(e, args, 0), CountArg(e, args, 1)));
}

std::string FnMid(TFormulaEvaluator &e, std::string_view args) {
  // Start counts from 0: "abcd" with start 1 and count 2 gives "bc".
  std::string t = TextArg(e, args, 0);
  std::int64_t start = CountArg(e, args, 1);
  return Quoted(TextMid(t, start, CountArg(e, args, 2)));
}

// 0-based position of the part, -1 when absent (or empty).
std::string FindIn(const std::string &part, const std::string &text) {
  // A match at the very beginning yields 0, so a formula has to compare the result with -1 to test
  // for absence.
  std::size_t at = part.empty() ? std::string::npos : gbk::Find(text, part);
  return at == std::string::npos ? "-1" : fe::IntText(static_cast<std::int64_t>(at));
}

std::string FnFind(TFormulaEvaluator &e, std::string_view args) {
  return FindIn(TextArg(e, args, 0), TextArg(e, args, 1));
}

// The whole argument text is upper-cased before FIND reads it.
std::string FnSearch(TFormulaEvaluator &e, std::string_view args) {
  // `up` stays a local because both arguments are cut from it. The change covers the argument text
  // as written and happens before evaluation, unlike FnSame, which upper-cases the evaluated
  // texts.
  std::string up = gbk::UpperCase(args);
  return FindIn(TextArg(e, up, 0), TextArg(e, up, 1));
}

// Blanks at either end are trimmed before counting, so "  ab " has length 2; the result is a bare
// number without quotes.
std::string FnLen(TFormulaEvaluator &e, std::string_view args) {
  return fe::IntText(static_cast<std::int64_t>(rtl::Trim(TextArg(e, args, 0)).size()));
}

std::string FnTrim(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(rtl::Trim(TextArg(e, args, 0)));
}

std::string FnClean(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  // The cast matters: with a signed char, bytes from 128 up would be negative and be erased too.
  // Second bytes in GBK start at 0x40, so no double-byte character loses half of itself here.
  std::erase_if(t, [](char c) { return static_cast<unsigned char>(c) < 32; });
  return Quoted(t);
}

std::string FnLower(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(gbk::LowerCase(TextArg(e, args, 0)));
}
std::string FnUpper(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(gbk::UpperCase(TextArg(e, args, 0)));
}

std::string FnChar(TFormulaEvaluator &e, std::string_view args) {
  // The remainder keeps the sign of n, hence the correction: 321 gives 65 ("A"), -1 becomes 255.
  // Codes below 32 come out as a space.
  std::int64_t n = CountArg(e, args, 0) % 256;
  if (n < 0)
    n += 256;
  return Quoted(std::string(1, n < 32 ? ' ' : static_cast<char>(n)));
}

std::string FnCode(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  // An empty text counts as a space, 32. For a double-byte character this is the value of its
  // first byte.
  return fe::IntText(t.empty() ? 32 : static_cast<unsigned char>(t[0]));
}

std::string FnAsStr(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  // Adds just the quotes that are missing: ab becomes "ab", and a text already quoted stays as it
  // is. The size test in the second step is for a lone quote, which would otherwise serve as both
  // opening and closing one; it and the empty text both end up as a pair of quotes.
  if (t.empty() || t.front() != '"')
    t.insert(0, 1, '"');
  if (t.size() < 2 || t.back() != '"')
    t += '"';
  return t;
}

// The check comes before the append, so `to` never grows past kMaxFormulaText here; reaching the
// limit exactly is allowed. Going over it throws, which ends the evaluation instead of returning a
// value.
void AppendBounded(std::string &to, std::string_view text) {
  if (to.size() + text.size() > kMaxFormulaText)
    throw TEvalAbort{};
  to += text;
}

// Cell arrays give each cell's text; values that are NULL add nothing.
std::string FnStrcat(TFormulaEvaluator &e, std::string_view args) {
  fe::TArgs a(args);
  std::string out;
  std::vector<std::string> cells;
  while (!a.AtEnd()) {
    std::string_view arg = a.Next();
    // An empty argument ends the list; arguments after it are not read.
    if (arg.empty())
      break;
    // A colon marks a cell array. If it can't be expanded, the text gathered so far is dropped and
    // the whole call gives kAbortValue.
    if (arg.find(':') != std::string_view::npos) {
      if (!e.ExpandCellArray(arg, cells))
        return std::string(kAbortValue);
      for (const std::string &cell : cells)
        if (cell != "NULL")
          AppendBounded(out, e.ArgAsText(cell));
      continue;
    }
    // For a plain argument the NULL test looks at the evaluated text; within an array it looks at
    // the cell entry before ArgAsText.
    std::string t = e.ArgAsText(arg);
    if (t != "NULL")
      AppendBounded(out, t);
  }
  return Quoted(out);
}

// `n` bytes at the 0-based `start` give way to `insert`.
std::string FnReplace(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  std::string insert = TextArg(e, args, 1);
  std::int64_t start = CountArg(e, args, 2);
  std::int64_t n = CountArg(e, args, 3);
  // The sum is the longest the result can get, when nothing is cut, so the test may refuse a
  // replacement whose result would have fitted.
  if (t.size() + insert.size() > kMaxFormulaText)
    throw TEvalAbort{};
  return Quoted(TextReplace(t, insert, start, n));
}

std::string FnSubstitute(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  std::string from = TextArg(e, args, 1);
  std::string to = TextArg(e, args, 2);
  // An empty `from` would not move `pos` forward below, so the loop could not be relied on to end.
  if (from.empty())
    return Quoted(t);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = gbk::Find(t, from, pos);
    if (at == std::string::npos)
      break;
    AppendBounded(out, std::string_view(t).substr(pos, at - pos));
    AppendBounded(out, to);
    // The search goes on behind the match and does not look into inserted text: "aaa" with "aa"
    // turned into "b" gives "ba".
    pos = at + from.size();
  }
  AppendBounded(out, std::string_view(t).substr(pos));
  return Quoted(out);
}

// Repeats are bounded by the length a formula text may reach.
std::string FnRept(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  std::int64_t n = CountArg(e, args, 1);
  if (n <= 0 || t.empty())
    return Quoted("");
  // Dividing the limit avoids a product that could overflow. With a limit of 100 and a text of 3
  // bytes, 33 repeats pass and 34 give kAbortValue.
  if (n > std::int64_t(kMaxFormulaText / t.size()))
    return std::string(kAbortValue);
  std::string out;
  out.reserve(t.size() * static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    out += t;
  return Quoted(out);
}

std::string FnValue(TFormulaEvaluator &e, std::string_view args) {
  std::string t = TextArg(e, args, 0);
  // Commas are dropped wherever they stand, so "1,234.5" reads as 1234.5. A text that still isn't
  // a number gives kAbortValue.
  std::erase(t, ',');
  double v;
  if (!rtl::TryStrToFloat(t, v))
    return std::string(kAbortValue);
  return NumberText(v);
}

// Both texts are upper-cased after evaluation, so "Ab" equals "aB". The result is the bare word,
// without quotes.
std::string FnSame(TFormulaEvaluator &e, std::string_view args) {
  return gbk::UpperCase(TextArg(e, args, 0)) == gbk::UpperCase(TextArg(e, args, 1)) ? "TRUE"
                                                                                    : "FALSE";
}

std::string FnWildMatch(TFormulaEvaluator &e, std::string_view args) {
  std::string text = gbk::UpperCase(TextArg(e, args, 0));
  std::string pattern = gbk::UpperCase(TextArg(e, args, 1));
  // The formula names the text first and the pattern second; MatchWildcard takes them the other
  // way round.
  return common::MatchWildcard(pattern, text) ? "TRUE" : "FALSE";
}

// Looks a word up in a list separated by spaces. The order of the two tests matters: an empty word
// is in every list, even an empty one.
std::string FnIn(TFormulaEvaluator &e, std::string_view args) {
  std::string word = rtl::Trim(TextArg(e, args, 0));
  std::string words = rtl::Trim(TextArg(e, args, 1));
  if (word.empty())
    return "TRUE";
  if (words.empty())
    return "FALSE";
  // Spaces around both sides make the match cover whole words: "ab" is found in "abc ab", while
  // "bc" is not.
  return gbk::Find(" " + words + " ", " " + word + " ") != std::string::npos ? "TRUE" : "FALSE";
}

// FORMAT's pattern comes from formula text, so it is read here and never
// handed to a printf-style routine: one placeholder "%" [-] [width]
// [.precision] letter, with bounded width and precision; "%%" is a
// percent sign.
inline constexpr int kMaxFormatWidth = 64;
inline constexpr int kMaxFormatPrecision = 18;

// The defaults carry meaning: Width 0 pads nothing, Precision -1 lets FillFormat pick a default
// for the letter, and Letter 0 tells FnFormat that the pattern had no placeholder.
struct TFormatSpec {
  bool Left = false;
  int Width = 0;
  int Precision = -1;
  char Letter = 0;
};

// Reads digits from `i` on. False has two causes which the caller tells apart by p[i]: no digit
// was there and `i` has not moved, or the number passed `limit` and `i` still stands on the digit
// that did it.
bool ReadFormatNumber(std::string_view p, std::size_t &i, int limit, int &value) {
  std::size_t start = i;
  value = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    value = value * 10 + (p[i] - '0');
    // Testing after each digit keeps `value` far from int overflow however long the digits run.
    // With limit 64, "650" stops at 65.
    if (value > limit)
      return false;
    ++i;
  }
  return i > start;
}

// The pattern split around its one placeholder; false for any other form.
bool ParseFormatPattern(std::string_view p, std::string &before, TFormatSpec &spec,
                        std::string &after) {
  // Literal text goes to `before` until the placeholder has been read, then to `after`.
  std::string *out = &before;
  bool seen = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') {
      *out += p[i];
      continue;
    }
    if (i + 1 < p.size() && p[i + 1] == '%') {
      *out += '%';
      ++i;
      continue;
    }
    // "%%" was dealt with above, so it may occur any number of times; a second real placeholder
    // makes the pattern invalid.
    if (seen)
      return false;
    seen = true;
    ++i;
    if (i < p.size() && p[i] == '-') {
      spec.Left = true;
      ++i;
    }
    int n;
    // "%d" has no width and goes on with 0. "%99d" stops with p[i] on the second 9, and that
    // remaining digit is how a width over the limit is recognised.
    if (ReadFormatNumber(p, i, kMaxFormatWidth, n))
      spec.Width = n;
    else if (i < p.size() && p[i] >= '0' && p[i] <= '9')
      return false;
    // A point must be followed by digits, so "%.f" is refused, as is "%.19f" for passing the limit
    // of 18.
    if (i < p.size() && p[i] == '.') {
      ++i;
      if (!ReadFormatNumber(p, i, kMaxFormatPrecision, n))
        return false;
      spec.Precision = n;
    }
    // The pattern ended inside the placeholder, as in "50%" or "%5".
    if (i >= p.size())
      return false;
    // "%D" and "%d" mean the same. `i` stays on the letter and the loop's own step moves past it.
    spec.Letter = gbk::AsciiLower(p[i]);
    if (std::string_view("dfeng").find(spec.Letter) == std::string_view::npos)
      return false;
    out = &after;
  }
  return true;
}

std::string FillFormat(const TFormatSpec &spec, double x) {
  std::string text;
  switch (spec.Letter) {
  case 'd': {
    std::int64_t v = RoundHalfAway(x);
    std::string digits = fe::IntText(v < 0 ? -v : v);
    // Zeros are put in before the sign, so "%.5d" turns -42 into -00042.
    if (spec.Precision > int(digits.size()))
      digits.insert(0, std::size_t(spec.Precision) - digits.size(), '0');
    text = (v < 0 ? "-" : "") + digits;
    break;
  }
  case 'f':
    // For f and n the pattern's precision is the last argument, 2 if not given; for e and g it
    // takes the place of the 18 instead, with 15 as its default.
    text = rtl::FloatToStrF(x, rtl::ffFixed, 18, spec.Precision < 0 ? 2 : spec.Precision);
    break;
  case 'n':
    text = rtl::FloatToStrF(x, rtl::ffNumber, 18, spec.Precision < 0 ? 2 : spec.Precision);
    break;
  case 'e':
    text = rtl::FloatToStrF(x, rtl::ffExponent, spec.Precision < 0 ? 15 : spec.Precision, 3);
    break;
  default:
    text = rtl::FloatToStrF(x, rtl::ffGeneral, spec.Precision < 0 ? 15 : spec.Precision, 3);
    break;
  }
  // Width is a minimum: 42 under "%5d" gets three spaces in front, under "%-5d" behind, and longer
  // text is not cut.
  if (int(text.size()) < spec.Width) {
    std::string pad(std::size_t(spec.Width) - text.size(), ' ');
    text = spec.Left ? text + pad : pad + text;
  }
  return text;
}

std::string FnFormat(TFormulaEvaluator &e, std::string_view args) {
  std::string pattern = TextArg(e, args, 0);
  double x = NumberArg(e, ArgAt(args, 1));
  std::string before, after;
  TFormatSpec spec;
  // An infinite or NaN value gives NULL even when the pattern has no placeholder to put it in.
  if (!ParseFormatPattern(pattern, before, spec, after) || !std::isfinite(x))
    return "NULL";
  // Without a placeholder the whole pattern has gathered in `before`, with each "%%" already
  // reduced to one sign.
  if (!spec.Letter)
    return Quoted(before);
  return Quoted(before + FillFormat(spec, x) + after);
}

const char *const kCapitalNumerals[10] = {"零", "壹", "贰", "叁", "肆",
                                          "伍", "陆", "柒", "捌", "玖"};
const char *const kSimpleNumerals[10] = {"零", "一", "二", "三", "四",
                                         "五", "六", "七", "八", "九"};

// One pass from left to right that does not read its own output again: three 零 with "零零" turned
// into "零" leave two. `from` must not be empty, since `pos` moves on by its length.
void ReplaceEvery(std::string &text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = gbk::Find(text, from, pos);
    if (at == std::string::npos)
      break;
    out.append(text, pos, at - pos);
    out += to;
    pos = at + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
}

// Takes exactly four digits. A zero is written as the first digit or right after a non-zero one,
// so "0305" gives 零叁佰零伍 and "1000" gives 壹仟零; MoneyText removes the surplus ones.
std::string MoneyGroup(std::string_view d) {
  auto digit = [&](int i) { return d[std::size_t(i)] - '0'; };
  std::string r = kCapitalNumerals[digit(0)];
  if (digit(0) != 0)
    r += "仟";
  if (digit(1) != 0)
    r += std::string(kCapitalNumerals[digit(1)]) + "佰";
  else if (digit(0) != 0)
    r += "零";
  if (digit(2) != 0)
    r += std::string(kCapitalNumerals[digit(2)]) + "拾";
  else if (digit(1) != 0)
    r += "零";
  if (digit(3) != 0)
    r += kCapitalNumerals[digit(3)];
  return r;
}

// An amount of at least 0.01 in capital numerals, "元" and "整".
std::string MoneyText(double a) {
  std::string fraction;
  double f = a - std::trunc(a);
  if (f != 0) {
    // The added 0.0001 lifts a product that binary fractions leave just below a digit, such as
    // 6.9999999, before it is truncated. For 1.25, j is 2 and k is 5, giving 贰角伍分; for 1.05, j is
    // 0 and the text is 零伍分.
    auto j = static_cast<int>(std::trunc(f * 10 + 0.0001)) % 10;
    auto k = static_cast<int>(RoundHalfAway(f * 100 + 0.0001) % 10);
    if (j != 0) {
      fraction = std::string(kCapitalNumerals[j]) + "角";
      if (k != 0)
        fraction += std::string(kCapitalNumerals[k]) + "分";
    } else {
      fraction = std::string("零") + kCapitalNumerals[k] + "分";
    }
  }
  // Below one there is no whole part and no 元: 0.25 gives 贰角伍分整.
  if (a < 1)
    return fraction + "整";
  std::string w = fe::IntText(static_cast<std::int64_t>(std::trunc(a + 0.000001)));
  // Cutting to 16 digits keeps the unsigned 16 - w.size() below from wrapping; the padding then
  // gives four groups of four.
  if (w.size() > 16)
    w = w.substr(w.size() - 16);
  w.insert(0, 16 - w.size(), '0');
  std::string_view g[4] = {std::string_view(w).substr(0, 4), std::string_view(w).substr(4, 4),
                           std::string_view(w).substr(8, 4), std::string_view(w).substr(12, 4)};
  std::string r;
  if (g[0] != "0000")
    r += MoneyGroup(g[0]) + "万";
  const char *units[3] = {"亿", "万", ""};
  // An all-zero group adds one 零 and no unit, and that just after a non-zero group. 100000005
  // builds 零壹亿零零伍, which the steps below turn into 壹亿零伍元整.
  for (int i = 1; i < 4; ++i) {
    if (g[i] != "0000")
      r += MoneyGroup(g[i]) + units[i - 1];
    else if (g[i - 1] != "0000")
      r += "零";
  }
  // The zero padding in front of the first non-zero digit shows up as a leading 零.
  if (r.starts_with("零"))
    r.erase(0, std::string_view("零").size());
  r += "元" + fraction + "整";
  // Pairs collapse first, then a 零 right before a unit goes: 10000000 builds 壹仟零万零元整 and ends as
  // 壹仟万元整.
  ReplaceEvery(r, "零零", "零");
  ReplaceEvery(r, "零元", "元");
  ReplaceEvery(r, "零万", "万");
  ReplaceEvery(r, "零亿", "亿");
  return r;
}

// Amounts of 1e16 and more have no text of their own.
inline constexpr double kMaxMoneyAmount = 1e16;

std::string FnRmbdx(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, ArgAt(args, 0));
  // Written as a negated "less than" so that NaN, for which every comparison is false, is refused
  // too.
  if (!(std::fabs(x) < kMaxMoneyAmount))
    return std::string(kAbortValue);
  // MoneyText expects at least 0.01 and no sign, so smaller amounts are answered here and negative
  // ones get 负 in front of the text of their absolute value.
  if (std::fabs(x) < 0.01)
    return Quoted("零元整");
  return Quoted(x < 0 ? "负" + MoneyText(-x) : MoneyText(x));
}

std::string FnNumUpper(TFormulaEvaluator &e, std::string_view args) {
  double x = NumberArg(e, ArgAt(args, 0));
  if (!(std::fabs(x) < kMaxMoneyAmount))
    return std::string(kAbortValue);
  double whole = std::trunc(std::fabs(x));
  // The money text of the whole part is rewritten character by character: 1234 comes as 壹仟贰佰叁拾肆元整
  // and leaves as 一千二百三十四. 零 is the same in both tables, so the loop starts at 1.
  std::string r = MoneyText(whole);
  ReplaceEvery(r, "元", "");
  ReplaceEvery(r, "整", "");
  ReplaceEvery(r, "佰", "百");
  ReplaceEvery(r, "仟", "千");
  ReplaceEvery(r, "拾", "十");
  for (int d = 1; d <= 9; ++d)
    ReplaceEvery(r, kCapitalNumerals[d], kSimpleNumerals[d]);
  std::string frac = rtl::FloatToStr(std::fabs(x) - whole);
  std::size_t point = frac.find('.');
  if (point != std::string::npos) {
    r += "点";
    // At most eight decimals are kept, cut off and not rounded.
    std::string digits = frac.substr(point + 1, 8);
    for (char c : digits)
      if (c >= '0' && c <= '9')
        r += kSimpleNumerals[c - '0'];
  }
  // Drops zeros at the end, such as the one left when 0.123456701 is cut to 12345670. Removing two
  // bytes relies on 零 being one double-byte character.
  while (r.size() >= 2 && std::string_view(r).ends_with("零"))
    r.erase(r.size() - 2);
  // The sign goes on last, and not onto an empty text.
  if (x < 0 && !r.empty())
    r.insert(0, "负");
  return Quoted(r);
}

// Organisation codes: 9 characters, or 10 with a separator as the ninth,
// the last one the check character of the first eight.
std::string FnIdc(TFormulaEvaluator &e, std::string_view args) {
  std::string code = TextArg(e, args, 0);
  // The length test comes first, so code[8] is read just for a code of 10 characters.
  bool shape = code.size() == 9 || (code.size() == 10 && std::string_view(" -./").find(code[8]) !=
                                                             std::string_view::npos);
  if (!shape)
    return "FALSE";
  char check = common::OrgCodeCheckChar(std::string_view(code).substr(0, 8));
  // A check character of ' ' counts as failure, so a code that merely ends in a space does not
  // pass. back() is the check character in both shapes.
  return check != ' ' && check == code.back() ? "TRUE" : "FALSE";
}

// A code of any length but 8 gives NULL before the second argument is evaluated; a non-zero second
// argument puts "-" before the check character.
std::string FnGenIdc(TFormulaEvaluator &e, std::string_view args) {
  std::string code = TextArg(e, args, 0);
  if (code.size() != 8)
    return "NULL";
  bool dash = NumberArg(e, ArgAt(args, 1)) != 0;
  return Quoted(code + (dash ? "-" : "") + common::OrgCodeCheckChar(code));
}

} // namespace fe

namespace {

// Limits before narrowing to int: 3000000000 becomes INT32_MAX instead of wrapping to a negative
// count.
int CutCount(std::int64_t n) {
  return static_cast<int>(std::clamp<std::int64_t>(n, 0, INT32_MAX));
}

// The 0-based start moved off the second byte of a character.
std::size_t WholeCharStart(std::string_view text, std::int64_t start) {
  std::size_t at = fe::Clamp(start, text.size());
  // The move is forward: a start on the second byte of a character goes to the character after it.
  return gbk::IsCharStart(text, at) ? at : at + 1;
}

} // namespace

std::string TextLeft(std::string_view text, std::int64_t n) {
  return common::CopyWholeChars(text, 1, CutCount(n));
}

std::string TextRight(std::string_view text, std::int64_t n) {
  if (n <= 0)
    return {};
  if (n >= std::int64_t(text.size()))
    return std::string(text);
  // CopyWholeChars counts positions from 1: the last 2 of 5 bytes start at 5 - 2 + 1 = 4.
  return common::CopyWholeChars(text, CutCount(std::int64_t(text.size()) - n + 1), CutCount(n));
}

// The 0-based start is clamped, then made 1-based. A negative start reads from the beginning; one
// past the end leaves nothing to copy.
std::string TextMid(std::string_view text, std::int64_t start, std::int64_t n) {
  return common::CopyWholeChars(text, CutCount(std::int64_t(fe::Clamp(start, text.size())) + 1),
                                CutCount(n));
}

std::string TextReplace(std::string_view text, std::string_view insert, std::int64_t start,
                        std::int64_t n) {
  std::size_t at = WholeCharStart(text, start);
  // The length to cut is that of the whole characters TextMid would return, so no half character
  // stays behind. A negative start cuts nothing and `insert` goes in front. "abcdef" with "X",
  // start 1 and n 2 gives "aXdef".
  std::size_t cut = start >= 0 ? TextMid(text, start, n).size() : 0;
  std::string out(text.substr(0, at));
  out += insert;
  // substr throws when its start lies past the end, hence the min.
  out += text.substr(std::min(at + cut, text.size()));
  return out;
}

} // namespace calc
