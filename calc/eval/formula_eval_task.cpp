// Functions of the task, the unit and the cells, and the conditional
// aggregates over variable-length tables: what they read comes from the
// evaluation context; what they compute from it, and every text that goes
// from a formula into a lookup, is checked here.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_compiler_internal.h"
#include "calc/eval/formula_eval_internal.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace fe {

// The abort marker is an ordinary return value, not an exception, so callers that must stop on it
// compare their texts with kAbortValue, as FnTaskCell and FnCodeStr do.
std::string TaskAbort() {
  return std::string(kAbortValue);
}

std::string TextOf(TFormulaEvaluator &e, std::string_view args, int n) {
  return e.ArgAsText(ArgAt(args, n));
}

// Texts go back through Quoted so that they stand as literals in the formula; truth values and
// NULL go back as bare words.
std::string FnUserId(TFormulaEvaluator &e, std::string_view) {
  return Quoted(e.Context().CurrentKey().UnitCode);
}
std::string FnUserName(TFormulaEvaluator &e, std::string_view) {
  return Quoted(e.Context().CurrentUnitName());
}
std::string FnUpId(TFormulaEvaluator &e, std::string_view) {
  return Quoted(e.Context().CurrentParentCode());
}
std::string FnIsHz(TFormulaEvaluator &e, std::string_view) {
  return e.Context().IsUnitSummary() ? "TRUE" : "FALSE";
}
std::string FnCheckTag(TFormulaEvaluator &e, std::string_view) {
  return e.Context().CheckTag() ? "TRUE" : "FALSE";
}
std::string FnUpIdExist(TFormulaEvaluator &e, std::string_view) {
  return e.Context().ParentCodeExists() ? "TRUE" : "FALSE";
}

// Whether the code is the current parent or one of its parents; a loop in
// the chain of parents raises.
std::string FnIsUpId(TFormulaEvaluator &e, std::string_view args) {
  std::string code = TextOf(e, args, 0);
  std::string p = e.Context().CurrentParentCode();
  // "--" is accepted as a parent of the current unit without looking at the chain.
  if (code == p || code == "--")
    return "TRUE";
  // Holds the codes already passed on the way up; without it a chain that closes on itself would
  // keep the loop running.
  std::set<std::string> seen;
  while (true) {
    auto unit = e.Context().SummaryUnit(p);
    if (!unit)
      return "FALSE";
    // The pair is a unit's code and its parent's code, so one step tests two levels of the chain.
    if (unit->first == code || unit->second == code)
      return "TRUE";
    // Tested after the comparison, so a code that lies on the loop is still found. With A under B
    // and B under A, a search for C visits A, then B, and raises when A comes round again.
    if (!seen.insert(unit->first).second)
      throw rtl::Exception("dead Lock!");
    p = unit->second;
  }
}

// The argument is rounded before the comparison, so 1.4 selects the same code as 1; a number that
// does not round to 1 passes false.
std::string FnLId(TFormulaEvaluator &e, std::string_view args) {
  return Quoted(e.Context().RegisteredUnitCode(RoundHalfAway(NumberArg(e, ArgAt(args, 0))) == 1));
}
std::string FnLName(TFormulaEvaluator &e, std::string_view) {
  return Quoted(gbk::UpperCase(e.Context().RegisteredUnitName()));
}
std::string FnDataSet(TFormulaEvaluator &e, std::string_view) {
  return Quoted(gbk::UpperCase(e.Context().DataSetName()));
}
std::string FnThisRpt(TFormulaEvaluator &e, std::string_view) {
  // Without a shown report the answer is the bare word NULL, not a quoted text.
  auto name = e.Context().ShownReportName();
  return name ? Quoted(*name) : "NULL";
}
std::string FnLoginInf(TFormulaEvaluator &e, std::string_view args) {
  std::int64_t n = RoundHalfAway(e.ArgAsNumber(ArgAt(args, 0)));
  if (n == 3)
    return Quoted("Molv");
  if (n == 10)
    return Quoted(fe::IntText(e.Context().TaskFamily()));
  // Other numbers give an empty string, which is neither NULL nor a quoted empty text.
  return {};
}

// A period code written with "-" between its parts, trailing "-" dropped.
std::string DashedPeriod(const std::string &p) {
  // Needs at least 6 characters, since substr raises when it starts beyond the end. "20240315"
  // becomes "2024-03-15"; "202403--" first becomes "2024-03---" and is then cut back to "2024-03".
  std::string r = p.substr(0, 4) + "-" + p.substr(4, 2) + "-" + p.substr(6, 2);
  while (!r.empty() && r.back() == '-')
    r.pop_back();
  return r;
}

std::string FnBbq(TFormulaEvaluator &e, std::string_view args) {
  std::string p = e.Context().FunctionPeriod(e.Report());
  std::string part = TextOf(e, args, 0);
  // Takes n from 1 to 3 as an index into the two tables: of "20240315" they give "2024", "03" and
  // "15". The size test returns an empty text for a short period, where substr could raise.
  auto piece = [&](std::int64_t n) -> std::string {
    std::size_t at[4] = {0, 0, 4, 6}, len[4] = {0, 4, 2, 2};
    return at[n] < p.size() ? p.substr(at[n], len[n]) : std::string();
  };
  // The text is tried first, so the quoted digits are answered without reading the argument as a
  // number.
  if (part == "1" || part == "2" || part == "3")
    return Quoted(piece(part[0] - '0'));
  std::int64_t n = RoundHalfAway(NumberArg(e, ArgAt(args, 0)));
  if (n >= 1 && n <= 3)
    return Quoted(piece(n));
  // Zero and numbers above 3 give the whole period without dashes; what remains below is negative
  // and counts periods back, -1 being one step.
  if (n >= 0)
    return Quoted(p);
  // Only the lower bound needs limiting, because n is negative here; the limit also keeps the cast
  // to int in range.
  std::string back =
      e.Context().PeriodAfter(p, static_cast<int>(std::max<std::int64_t>(n, -100000)));
  // Only a result of 8 characters is written with dashes; otherwise the unshifted period is
  // returned.
  return Quoted(back.size() == 8 ? DashedPeriod(back) : p);
}

// A period text cut to 8 characters or filled up with "-"; the current
// period when empty.
std::string PeriodText(TFormulaEvaluator &e, std::string text) {
  if (text.empty())
    return e.Context().CurrentKey().Period;
  // "2024" becomes "2024----", and "2024031512" is cut to "20240315".
  text.resize(8, '-');
  return text;
}

// The first argument read as a number at the return of that period for the
// current unit; NULL when the return or the value is missing.
std::string NumberAtPeriod(TFormulaEvaluator &e, std::string_view cell, const std::string &period) {
  TReturnKey key = e.Context().CurrentKey();
  key.Period = period;
  std::string result = "NULL";
  // The cell is read inside the callback so that it is evaluated at the other return. If the
  // callback does not run, or the reading is kNonNumber, the "NULL" set above stands.
  e.Context().AtReturn(key, [&] {
    double v = e.ArgAsNumber(cell);
    if (v != kNonNumber)
      result = NumberText(v);
  });
  return result;
}

// The second argument counts periods back, so its sign is turned for PeriodAfter: 2 asks for -2,
// and a negative count goes forward. The count is limited before the cast to int.
std::string FnHis(TFormulaEvaluator &e, std::string_view args) {
  std::int64_t n = RoundHalfAway(NumberArg(e, ArgAt(args, 1)));
  TReturnKey key = e.Context().CurrentKey();
  std::string period = e.Context().PeriodAfter(
      key.Period, static_cast<int>(-std::clamp<std::int64_t>(n, -100000, 100000)));
  return NumberAtPeriod(e, ArgAt(args, 0), period);
}

// Differs from FnHis in that the second argument is the period itself, not a distance; PeriodText
// completes it, and an empty one means the current period.
std::string FnHis1(TFormulaEvaluator &e, std::string_view args) {
  return NumberAtPeriod(e, ArgAt(args, 0), PeriodText(e, TextOf(e, args, 1)));
}

// A formula text evaluated at another period of the current unit.
std::string FnTxt(TFormulaEvaluator &e, std::string_view args) {
  std::string_view tok = ArgAt(args, 0);
  // The formula text is cut straight out of the argument, between its first two quotes, and not
  // evaluated at this point. Without an opening quote it is empty; without a closing one it runs
  // to the end of the argument.
  std::size_t open = tok.find('"');
  std::size_t close = open == std::string_view::npos ? open : tok.find('"', open + 1);
  std::string text(open == std::string_view::npos    ? std::string_view()
                   : close == std::string_view::npos ? tok.substr(open + 1)
                                                     : tok.substr(open + 1, close - open - 1));
  TReturnKey key = e.Context().CurrentKey();
  // The period argument is evaluated here, before the switch, and so at the current return; only
  // the formula text is evaluated at the other one.
  key.Period = PeriodText(e, TextOf(e, args, 1));
  std::string result = "NULL";
  e.Context().AtReturn(key, [&] {
    // A text comes back as its literal already.
    const std::string value = e.EvaluateSourceText(text);
    // A value that is not yet a literal is quoted, so 12 comes back as the text "12" and not as a
    // number.
    result = !value.empty() && value[0] == '"' ? value : Quoted(value);
  });
  return result;
}

std::string FnPc(TFormulaEvaluator &e, std::string_view args) {
  std::string_view cell = ArgAt(args, 0);
  // A quoted argument is evaluated to get the cell's name, while a bare reference is itself the
  // name; evaluating the latter would give the cell's value instead.
  std::string name = !cell.empty() && cell[0] == '"' ? e.ArgAsText(cell) : std::string(cell);
  int n = static_cast<int>(
      std::clamp<std::int64_t>(RoundHalfAway(NumberArg(e, ArgAt(args, 1))), -100000, 100000));
  IFormulaReport *report = e.ReportOfReference(name);
  if (!report)
    return TaskAbort();
  std::size_t sep = name.find("->");
  // Only the part behind "->" names the cell within its report: "R->a1" becomes "A1". The full
  // name is kept for the planar lookup below.
  std::string upper = gbk::UpperCase(sep == std::string::npos ? name : name.substr(sep + 2));
  // The two lookups take opposite signs: SameRowValue gets n as it is, PriorCellValue gets -n.
  std::string v = e.Report().Kind() == kReportPlanar
                      ? e.Context().SameRowValue(e.Report(), gbk::UpperCase(name), true, n)
                      : e.PriorCellValue(*report, upper, -n, true);
  if (v.empty())
    return "NULL";
  if (v == "NULL") {
    char letter = report->LookupCell(upper).Letter;
    if (letter == 'I' || letter == 'N')
      return {};
  }
  return v;
}

// The cell comes as its name in quotes (the catalogue asks for a text) or
// as a bare reference; a name of no cell adds 0.
std::string FnPmi(TFormulaEvaluator &e, std::string_view args) {
  std::string_view tok = ArgAt(args, 0);
  std::string cell = !tok.empty() && tok[0] == '"' ? e.ArgAsText(tok) : std::string(tok);
  std::int64_t n = RoundHalfAway(e.ArgAsNumber(ArgAt(args, 1)));
  if (n < 0)
    return "0";
  // Bounds the loop to 1001 readings, since both ends are counted.
  n = std::min<std::int64_t>(n, 1000);
  TReturnKey key = e.Context().CurrentKey();
  std::string current = key.Period;
  double sum = 0;
  for (std::int64_t i = 0; i <= n; ++i) {
    // Each period is computed from the current one, not from the step before. With n = 2 the sum
    // takes the current period and those at -1 and -2.
    key.Period = i == 0 ? current : e.Context().PeriodAfter(current, static_cast<int>(-i));
    // A text that is no number adds 0, so one unusable period does not spoil the sum.
    auto add = [&] { sum += rtl::StrToFloatDef(e.ArgAsText(e.CellRefValue(cell)), 0); };
    // The current period is read directly, without switching the return; the earlier ones have to
    // be read inside AtReturn.
    if (i == 0)
      add();
    else
      e.Context().AtReturn(key, add);
  }
  return rtl::FloatToStr(sum);
}

std::string FnPmn(TFormulaEvaluator &, std::string_view) {
  return {};
}

std::string FnGetHjh(TFormulaEvaluator &e, std::string_view args) {
  std::string text = TextOf(e, args, 0);
  // Stays empty when the text has no colon; TotalRowLiteral then receives no return of its own to
  // look in.
  std::optional<TReturnKey> key;
  std::string ref = text;
  std::size_t c1 = text.find(':');
  // The long form is period:unit:cell, as in "2024:*01:R->A1". With a single colon the text behind
  // it is the unit and the cell reference is empty.
  if (c1 != std::string::npos) {
    std::size_t c2 = text.find(':', c1 + 1);
    std::string period = text.substr(0, c1);
    std::string unit =
        c2 == std::string::npos ? text.substr(c1 + 1) : text.substr(c1 + 1, c2 - c1 - 1);
    ref = c2 == std::string::npos ? std::string() : text.substr(c2 + 1);
    TReturnKey cur = e.Context().CurrentKey();
    key = TReturnKey{};
    // A relative period starts with "@" and one more character, both dropped before the number is
    // read: "@-2" gives n = 2, and PeriodAfter is asked for -2.
    if (period.size() > 2 && period[0] == '@') {
      int n = 0;
      if (!rtl::TryStrToInt(period.substr(2), n))
        return "NULL";
      key->Period = e.Context().PeriodAfter(cur.Period, -std::clamp(n, -100000, 100000));
    } else {
      key->Period = period.empty() ? cur.Period : period;
    }
    // Periods are compared at a fixed width of 8 characters, so a short one such as "2024" is
    // filled up to "2024----".
    key->Period.resize(8, '-');
    // An empty unit takes code and type together from the current return. A leading "*" is removed
    // from the code and sets type "9" instead.
    if (unit.empty()) {
      key->UnitCode = cur.UnitCode;
      key->UnitType = cur.UnitType;
    } else if (unit[0] == '*') {
      key->UnitCode = unit.substr(1);
      key->UnitType = "9";
    } else {
      key->UnitCode = unit;
      key->UnitType = e.Context().ValuesInCells() ? "0" : cur.UnitType;
    }
  }
  ref = gbk::UpperCase(ref);
  IFormulaReport *report = e.ReportOfReference(ref);
  if (!report || report->Kind() != kReportPlanar)
    return "NULL";
  std::size_t sep = ref.find("->");
  std::string cell = sep == std::string::npos ? ref : ref.substr(sep + 2);
  TCellInfo info = report->LookupCell(cell);
  // Only a main cell with a letter has a total to ask for; other cells give NULL before the
  // context is called.
  if (info.Kind != TCellInfo::MainCell || info.Letter == ' ')
    return "NULL";
  std::string v = e.Context().TotalRowLiteral(*report, cell, key);
  return v.empty() ? "NULL" : v;
}

std::string FnGetXj(TFormulaEvaluator &e, std::string_view args) {
  if (e.Report().Kind() != kReportPlanar)
    return "NULL";
  // The context may have no group total, which is told apart from a value by the empty optional
  // and becomes NULL.
  auto v = e.Context().GroupTotalValue(e.Report(), gbk::UpperCase(TextOf(e, args, 0)));
  return v ? *v : "NULL";
}

// The second argument is a flag, true when it rounds to something other than 0; the third is a
// signed distance, limited before the cast to int.
std::string FnD2ExCell(TFormulaEvaluator &e, std::string_view args) {
  std::string cell = gbk::UpperCase(TextOf(e, args, 0));
  std::int64_t a = RoundHalfAway(NumberArg(e, ArgAt(args, 1)));
  std::int64_t b = RoundHalfAway(NumberArg(e, ArgAt(args, 2)));
  return e.Context().SameRowValue(e.Report(), cell, a != 0,
                                  static_cast<int>(std::clamp<std::int64_t>(b, -100000, 100000)));
}

// Names that formula texts hand to table lookups: letters, digits, "_" and
// Chinese characters only, so that no path or expression can be built from
// them.
bool IsPlainName(std::string_view s) {
  // The limit counts bytes, not characters, so a name of two-byte characters may have 32 of them.
  if (s.empty() || s.size() > 64)
    return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A GBK trail byte can have the value of an ASCII sign, so it is skipped together with its
    // lead byte instead of being tested alone. A lead byte at the very end has no partner and goes
    // to the test below.
    if (gbk::IsLeadByte(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (!(std::isalnum(c) || c == '_'))
      return false;
  }
  return true;
}

// A field expression: plain field names and numbers joined by + - * / and
// brackets; a name directly before "(" would call an engine function.
bool IsFieldArithmetic(std::string_view s) {
  // Checks the characters, the length and the brackets, not the grammar: "1+*2" passes here and is
  // refused later by TFieldArithmetic.
  if (s.empty() || s.size() > 256)
    return false;
  int depth = 0;
  bool afterName = false;
  for (char c : s) {
    const bool nameChar = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    if (c == '(') {
      if (afterName)
        return false;
      ++depth;
    } else if (c == ')') {
      // Tested at each closing bracket, so ")(" is refused although its brackets balance in
      // number.
      if (--depth < 0)
        return false;
    } else if (!(nameChar || c == ' ' || c == '+' || c == '-' || c == '*' || c == '/')) {
      return false;
    }
    // Blanks leave the flag as it was, so "ABS (X)" is refused like "ABS(X)". Digits count as name
    // characters too, which also refuses "2(3)".
    if (nameChar)
      afterName = true;
    else if (c != ' ')
      afterName = false;
  }
  return depth == 0;
}

// The arithmetic of a field expression, read by recursive descent; the
// nesting is bounded, so a hostile text cannot run the stack out.
class TFieldArithmetic {
public:
  // Text and field function are held by view and by reference, so both must outlive the object.
  TFieldArithmetic(std::string_view text, const TFieldNumber &field) : text_(text), field_(field) {}

  // Succeeds only if the whole text was used and the result is finite. "1 2" yields 1 but stops
  // before the 2, so it gives no value; trailing blanks are allowed. Reading moves pos_ and does
  // not reset it, so an object serves for one run.
  std::optional<double> Run() {
    std::optional<double> v = Level(0, 0);
    Blanks();
    if (!v || pos_ != text_.size() || !std::isfinite(*v))
      return std::nullopt;
    return v;
  }

private:
  // Signs and brackets both count towards the nesting, because each of them leads to a further
  // call of Unary.
  static constexpr int kMaxNesting = 32;

  void Blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ')
      ++pos_;
  }
  // Blanks are passed over even when the character does not match; the character itself is
  // consumed only on a match.
  bool At(char c) {
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Terms joined by the operators of a level: level 0 adds products,
  // level 1 multiplies unary terms.
  std::optional<double> Level(int level, int depth) {
    // Level 0 takes its terms from level 1, which gives * and / precedence: "2+3*4" adds 2 and 12.
    // The loop folds from the left, so "10-4-3" is 3.
    auto term = [&] { return level == 0 ? Level(1, depth) : Unary(depth); };
    std::optional<double> v = term();
    while (v) {
      char op = 0;
      for (char c : level == 0 ? std::string_view("+-") : std::string_view("*/"))
        if (!op && At(c))
          op = c;
      if (!op)
        break;
      std::optional<double> r = term();
      // A missing right-hand term or a division by zero gives the whole expression no value, not
      // an infinity.
      if (!r || (op == '/' && *r == 0))
        return std::nullopt;
      v = op == '+' ? *v + *r : op == '-' ? *v - *r : op == '*' ? *v * *r : *v / *r;
    }
    return v;
  }
  std::optional<double> Unary(int depth) {
    // An empty result passes up through all callers, so too deep a nesting fails like a syntax
    // error.
    if (depth > kMaxNesting)
      return std::nullopt;
    if (At('-')) {
      std::optional<double> v = Unary(depth + 1);
      return v ? std::optional<double>(-*v) : std::nullopt;
    }
    if (At('+'))
      return Unary(depth + 1);
    if (At('(')) {
      std::optional<double> v = Level(0, depth + 1);
      // The bracket is looked for only after the inner expression has been read, since At works at
      // the position where that reading stopped.
      return v && At(')') ? v : std::nullopt;
    }
    Blanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '_' || text_[pos_] == '.'))
      ++pos_;
    std::string_view token = text_.substr(start, pos_ - start);
    if (token.empty())
      return std::nullopt;
    // The first character decides: a digit or "." makes the token a number, and anything else is
    // handed to the field function.
    if (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.') {
      double v;
      return rtl::TryStrToFloat(token, v) ? std::optional<double>(v) : std::nullopt;
    }
    return field_(token);
  }

  std::string_view text_;
  const TFieldNumber &field_;
  std::size_t pos_ = 0;
};

// The cross-task reading of TC and TASK_CELL: checks the texts from the
// formula, settles the period, unit and row, and asks the context.
std::string TableFieldValue(TFormulaEvaluator &e, std::string task, std::string reportText,
                            std::string period, const std::string &unit, std::string field) {
  TTableFieldQuery q;
  q.TaskName = rtl::Trim(task);
  // "@" is also a possible GBK trail byte, so a plain byte search could split a Chinese character.
  std::size_t at = gbk::Find(reportText, '@');
  if (at != std::string::npos) {
    std::string selector = reportText.substr(0, at);
    reportText = reportText.substr(at + 1);
    int row = -1;
    // "ROW3@R" selects row 3 of report R. A selector without a positive number behind ROW, such as
    // "ROW0" or "K1", is taken as a row key.
    if (selector.size() > 3 && gbk::UpperCase(selector.substr(0, 3)) == "ROW" &&
        rtl::TryStrToInt(selector.substr(3), row) && row > 0)
      q.RowNumber = row;
    else
      q.RowKey = selector;
  }
  q.ReportName = rtl::Trim(reportText);
  if (q.ReportName.empty())
    q.ReportName = e.Report().Name(); // the report being calculated
  // The check comes after the default is filled in, so the name of the current report has to pass
  // it too. An empty task name is allowed and handed on as empty.
  if ((!q.TaskName.empty() && !IsPlainName(q.TaskName)) ||
      (!q.ReportName.empty() && !IsPlainName(q.ReportName)))
    return TaskAbort();
  field = rtl::Trim(field);
  // An empty field fails this test as well, so a query without a field does not reach the context.
  if (!IsFieldArithmetic(field))
    return TaskAbort();
  q.Field = field;
  TReturnKey cur = e.Context().CurrentKey();
  // Empty and "@" mean the current period. "@-1" is the one before: here the sign is part of the
  // number and is not turned as in FnGetHjh. An unreadable number leaves the current period.
  if (period.empty() || period[0] == '@') {
    q.Period = cur.Period;
    int n = 0;
    if (period.size() > 1 && rtl::TryStrToInt(period.substr(1, 10), n) && n != 0)
      q.Period = e.Context().PeriodAfter(q.Period, std::clamp(n, -100000, 100000));
  } else if (gbk::UpperCase(period) == "PRE") {
    // Passed on as the word itself, without the filling to 8 characters that other periods get.
    q.Period = "PRE";
  } else {
    period.resize(8, '-');
    q.Period = period;
  }
  if (!unit.empty() && unit[0] == '*') {
    // "*" alone keeps the current unit's code but still changes the type to "9".
    q.UnitCode = unit.size() > 1 ? unit.substr(1) : cur.UnitCode;
    q.UnitType = "9";
  } else if (!unit.empty()) {
    q.UnitCode = unit;
    q.UnitType = "0";
  } else {
    q.UnitCode = cur.UnitCode;
    q.UnitType = cur.UnitType;
  }
  return e.Context().TableFieldValue(q);
}

// The five arguments are task, report, period, unit and field, in the order TableFieldValue takes
// them.
std::string FnTaskCell(TFormulaEvaluator &e, std::string_view args) {
  std::string t[5];
  for (int i = 0; i < 5; ++i) {
    t[i] = TextOf(e, args, i);
    // An abort in an argument is passed on at once; otherwise its marker would be used as a name
    // or a period.
    if (t[i] == kAbortValue)
      return TaskAbort();
  }
  std::string period = t[2];
  if (period.size() > 1 && period[0] == '@') {
    int n = 0;
    // Stricter than TableFieldValue, which falls back to the current period: an unreadable
    // distance behind "@" aborts here.
    if (!rtl::TryStrToInt(period.substr(1), n))
      return TaskAbort();
    period = "@" + std::to_string(n);
  } else if (!period.empty()) {
    // For this kind the given text is the tail of the period code, so "0315" becomes "----0315".
    if (e.Context().PeriodKind() == 8)
      period = "----" + period;
    period.resize(8, '-');
  }
  return TableFieldValue(e, t[0], t[1], period, t[3], t[4]);
}

std::string FnTc(TFormulaEvaluator &e, std::string_view args) {
  std::string ref = TextOf(e, args, 0);
  std::size_t c1 = ref.find(':');
  std::size_t c2 = c1 == std::string::npos ? c1 : ref.find(':', c1 + 1);
  // The reference has the form task:report:field, and both colons are required. Text behind the
  // second colon belongs to the field, further colons included.
  if (c2 == std::string::npos)
    return "NULL";
  std::string v =
      TableFieldValue(e, rtl::Trim(ref.substr(0, c1)), rtl::Trim(ref.substr(c1 + 1, c2 - c1 - 1)),
                      TextOf(e, args, 1), TextOf(e, args, 2), rtl::Trim(ref.substr(c2 + 1)));
  // Unlike FnTaskCell, a refused or failed lookup ends as NULL here and does not abort the
  // formula.
  if (v == kAbortValue || v.empty() || v == "NULL")
    return "NULL";
  // Text literals are unwrapped so that a number stored as text still counts: "12.5" in quotes
  // gives 12.5. The length test keeps a single quote from being taken for a pair.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
    v = v.substr(1, v.size() - 2);
  double x;
  if (!rtl::TryStrToFloat(v, x))
    return "NULL";
  return NumberText(x);
}

std::string FnVField(TFormulaEvaluator &e, std::string_view args) {
  std::string text = TextOf(e, args, 0);
  std::size_t dot = text.find('.');
  IFormulaReport *report = &e.Report();
  std::string field = text;
  // "R.F" reads field F of report R within the same task; without a dot the field belongs to the
  // current report. An unknown report, or no task, gives an empty text literal.
  if (dot != std::string::npos) {
    IFormulaTask *task = e.Report().Task();
    report = task ? task->FindReport(text.substr(0, dot)) : nullptr;
    field = text.substr(dot + 1);
    if (!report)
      return "\"\"";
  }
  return Quoted(e.Context().FieldText(*report, field));
}

std::string FnSelf(TFormulaEvaluator &e, std::string_view) {
  auto v = e.Context().CurrentCellValue();
  return v ? *v : "NULL";
}

// Compares exact spellings: "0" is blank, but "0.00" or a space is not.
bool IsBlankValue(std::string_view v) {
  return v.empty() || v == "NULL" || v == "\"\"" || v == "0";
}

std::string FnBlank(TFormulaEvaluator &e, std::string_view args) {
  std::string text = TextOf(e, args, 0);
  // The argument's value is tested first. A value that is not blank may itself be the name of a
  // cell, and that cell is then examined below.
  if (IsBlankValue(text))
    return "TRUE";
  IFormulaReport *report = e.ReportOfReference(text);
  if (!report)
    return "FALSE";
  std::size_t sep = text.find("->");
  std::string cell = gbk::UpperCase(sep == std::string::npos ? text : text.substr(sep + 2));
  TCellReading r = e.Context().ReadCell(*report, cell);
  if (r.Kind != TCellReading::Data)
    return "FALSE";
  // For these two letters the context decides whether the cell is blank; the value in the reading
  // is not consulted.
  if (r.Letter == 'G' || r.Letter == 'X')
    return e.Context().DocumentCellBlank(*report, cell) ? "TRUE" : "FALSE";
  return IsBlankValue(r.Value) ? "TRUE" : "FALSE";
}

std::string FnIsFilled(TFormulaEvaluator &e, std::string_view args) {
  std::string name = TextOf(e, args, 0);
  IFormulaReport *report = &e.Report();
  // An empty name means the current report. A name that is not found leaves a null pointer, which
  // the && below turns into FALSE before HasData is called.
  if (!name.empty()) {
    IFormulaTask *task = e.Report().Task();
    report = task ? task->FindReport(name) : nullptr;
  }
  return report && e.Context().HasData(*report) ? "TRUE" : "FALSE";
}

std::string FnIsHj(TFormulaEvaluator &e, std::string_view) {
  // The kind is tested first, so IsTotalRow is asked only about planar reports.
  return e.Report().Kind() == kReportPlanar && e.Context().IsTotalRow(e.Report()) ? "TRUE"
                                                                                  : "FALSE";
}

std::string FnCodeStr(TFormulaEvaluator &e, std::string_view args) {
  std::string group = TextOf(e, args, 0);
  std::string code = TextOf(e, args, 1);
  if (group == kAbortValue || code == kAbortValue)
    return TaskAbort();
  // Uses column 0 and trims the caption; one of blanks only counts as missing and gives NULL.
  auto caption = e.Context().CodeCaption(group, code, 0);
  if (!caption)
    return "NULL";
  std::string t = rtl::Trim(*caption);
  return t.empty() ? "NULL" : Quoted(t);
}

// Takes the column from the third argument and leaves the caption untrimmed. A missing caption
// gives NULL, while an empty one or an unreadable column gives an empty text literal.
std::string FnCodeStrN(TFormulaEvaluator &e, std::string_view args) {
  std::string group = TextOf(e, args, 0);
  std::string code = TextOf(e, args, 1);
  int column = 0;
  if (!rtl::TryStrToInt(gbk::UpperCase(TextOf(e, args, 2)), column))
    return "\"\"";
  auto caption = e.Context().CodeCaption(group, code, column);
  if (!caption)
    return "NULL";
  return caption->empty() ? "\"\"" : Quoted(*caption);
}

} // namespace fe

// The character check runs first, so a name directly before a bracket is refused before field is
// called. With A = 4, "(A+2)*3" gives 18; a refused text, a division by zero or an overflow gives
// no value.
std::optional<double> EvaluateFieldArithmetic(std::string_view text, const TFieldNumber &field) {
  if (!fe::IsFieldArithmetic(text))
    return std::nullopt;
  return fe::TFieldArithmetic(text, field).Run();
}

// SUMIF, COUNTIF and MAXIF over the rows of a variable-length table: the
// body is byte 1, the report text, then the value formula (SUMIF, MAXIF)
// and the condition, parts separated by byte 1, ";", byte 1.
std::string TFormulaEvaluator::Conditional(std::string_view kind, std::string_view body) {
  constexpr std::string_view kSep = "\x01;\x01";
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  // Adds the text behind the last separator even when it is empty, so there is at least one part
  // and parts.back() is valid. The parts are views into body.
  while (true) {
    std::size_t at = body.find(kSep, from);
    parts.push_back(
        body.substr(from, at == std::string_view::npos ? body.size() - from : at - from));
    if (at == std::string_view::npos)
      break;
    from = at + kSep.size();
  }
  // The kind carries its opening bracket and the ";" behind the name; a kind that matches neither
  // is summed.
  const bool count = kind == "(COUNTIF;";
  const bool max = kind == "(MAXIF;";
  // COUNTIF has no value formula and so needs only two parts; the other kinds need three.
  if (parts.size() < (count ? 2u : 3u))
    return std::string(kAbortValue);
  TPeriodPrefix prefix;
  std::string name = ParsePeriodPrefix(fc::Trim(parts[0]), prefix);
  IFormulaTask *task = report_.Task();
  IFormulaReport *report = task ? task->FindReport(name) : nullptr;
  if (!report)
    return std::string(kAbortValue);
  std::string_view value = count ? std::string_view() : parts[1];
  std::string_view condition = parts.back();
  double sum = 0;
  std::int64_t rows = 0;
  double best = kNonNumber;
  context_.WalkPlanarRows(*report, prefix, [&] {
    // A row is left out only if a usable condition gives something other than TRUE. With an empty
    // condition, or one whose compilation failed, each visited row counts.
    if (!condition.empty() && !IsFailedCompile(condition) &&
        EvaluateNested(*report, condition) != "TRUE")
      return;
    ++rows;
    if (count)
      return;
    // A value that is no number counts as 0, for the maximum too: rows of -5 and a text give 0.
    double v = rtl::StrToFloatDef(EvaluateNested(*report, value), 0);
    sum += v;
    // kNonNumber marks that no row has been taken yet, so the first value is accepted even when it
    // is negative.
    if (best == kNonNumber || best < v)
      best = v;
  });
  if (count)
    return fe::IntText(rows);
  if (max)
    return rows == 0 ? "NULL" : rtl::FloatToStr(best);
  return rtl::FloatToStr(sum);
}

} // namespace calc
