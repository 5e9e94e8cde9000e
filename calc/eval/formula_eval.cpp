// The stack machine, the operators and the operand conversions of the
// compiled-formula evaluator.
#include "calc/eval/formula_eval.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval_internal.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace {

bool EvalIsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool EvalIsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// First character "+", "-", "." or a digit.
bool LooksNumeric(std::string_view s) {
  // Looks at the first character alone: "-abc" passes, so callers still have to try reading the
  // number.
  return !s.empty() && (s[0] == '+' || s[0] == '-' || s[0] == '.' || EvalIsDigit(s[0]));
}
bool IsBlankText(std::string_view s) {
  // The unsigned cast matters: bytes of 128 and up, as GBK text has, would be negative in a signed
  // char and pass as blanks. An empty text counts as blank.
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ')
      return false;
  return true;
}
bool IsNullLike(std::string_view s) {
  return s.empty() || s == "NULL";
}
bool IsQuoted(std::string_view s) {
  return !s.empty() && s[0] == '"';
}
bool ReadNumber(std::string_view s, double &v) {
  // The number is to be used only when this returns true; the general conversion is tried after
  // the plain decimal form.
  return fe::ReadPlainDecimal(s, v) || rtl::TryStrToFloat(s, v);
}
// RoundHalfAway(x) is the non-number marker: x in [marker - 0.5, marker + 0.5).
bool IsNonNumber(double x) {
  return x >= kNonNumber - 0.5 && x < kNonNumber + 0.5;
}
bool TextLess(std::string_view a, std::string_view b) {
  return rtl::CompareStr(a, b) < 0;
}

// Equality of two literals, with the tolerance of stored numbers.
bool LiteralsEqual(std::string l, std::string r) {
  if (l == r)
    return true;
  // NULL equals both the empty text and the quoted empty text, whichever side it stands on.
  if ((l.empty() && r == "NULL") || (l == "NULL" && r.empty()) || (l == "\"\"" && r == "NULL") ||
      (r == "\"\"" && l == "NULL"))
    return true;
  // Two texts that are present and differ can only be equal as numbers. "1" with quotes and 1
  // without are therefore unequal, since a quote does not look numeric.
  if (!l.empty() && !r.empty() && !(LooksNumeric(l) && LooksNumeric(r)))
    return false;
  // An empty side equals a quoted text only when there is nothing between the quotes.
  if (r.empty() && IsQuoted(l))
    return l == "\"\"";
  if (l.empty() && IsQuoted(r))
    return r == "\"\"";
  // Two differing texts get here as blanks only when one is empty and the other is spaces; they
  // are unequal.
  if (IsBlankText(l) && IsBlankText(r))
    return false;
  if (IsNullLike(l) && IsNullLike(r))
    return true;
  // Opposite a number an empty side counts as 0, so empty equals 0.00.
  if (l.empty())
    l = "0";
  if (r.empty())
    r = "0";
  double a, b;
  // 0.1 and 0.100001 are equal, 0.1 and 0.1001 are not. A side that cannot be read makes the two
  // unequal.
  return ReadNumber(l, a) && ReadNumber(r, b) && std::fabs(a - b) < 1e-5;
}

// l < r, or with `greater` l > r (the mirror rules, numbers compared
// exactly).
bool LiteralsOrdered(std::string l, std::string r, bool greater) {
  // Equal texts, and NULL against empty, are ordered in neither direction.
  if (l == r || (l.empty() && r == "NULL") || (l == "NULL" && r.empty()))
    return false;
  // NULL takes on the kind of the other side: empty against a quoted text, 0 against a number.
  // Against anything else it stays as it is and is compared as text.
  if (l == "NULL")
    l = IsQuoted(r) ? "" : LooksNumeric(r) ? "0" : l;
  if (r == "NULL")
    r = IsQuoted(l) ? "" : LooksNumeric(l) ? "0" : r;
  // The sides are swapped for "greater", so one text comparison serves both directions.
  auto textOrder = [&] { return greater ? TextLess(r, l) : TextLess(l, r); };
  if (!l.empty() && !r.empty() && !(LooksNumeric(l) && LooksNumeric(r)))
    return textOrder();
  // The side that is empty opposite a number counts as 0.
  std::string &empty = greater ? l : r;
  // For "less" these names mean the right and left side, for "greater" the left and right. With -5
  // < empty, the empty right side becomes 0 and the answer is true.
  std::string &other = greater ? r : l;
  double v;
  if (empty.empty() && !other.empty()) {
    if (LooksNumeric(other) && ReadNumber(other, v))
      empty = "0";
    else if (!LooksNumeric(other))
      return false;
  }
  // Covers all cases but one: the side called `other` empty while the one called `empty` holds
  // something, which is handled below.
  if (!other.empty() || empty.empty()) {
    if (IsBlankText(l) && IsBlankText(r))
      return textOrder();
    if (IsNullLike(l) && IsNullLike(r))
      return false;
    double a, b;
    if (ReadNumber(l, a) && ReadNumber(r, b)) {
      // The two directions differ near equality: 1.0000005 > 1 is true, but 1 < 1.0000005 is false
      // because the gap is under 1e-6.
      if (greater)
        return a > b;
      return std::fabs(a - b) >= 1e-6 && a < b;
    }
    // Texts that look like numbers but cannot be read as such fall back to text order.
    return textOrder();
  }
  // `other` is empty and `empty` is not: the roles of the sides exchange.
  if (IsQuoted(empty))
    return empty != "\"\"";
  if (!ReadNumber(empty, v))
    return false;
  // Empty stands for 0 here: empty < 5 is true, empty < -5 is false. The same line answers 5 >
  // empty.
  return v > 1e-6;
}

} // namespace

std::int64_t RoundHalfAway(double x) {
  return common::RoundHalfAwayInt(x);
}

std::string NumberText(double value) {
  // Infinity and NaN have no number text; the abort value stands for them.
  if (!std::isfinite(value))
    return std::string(kAbortValue);
  if (value == 0)
    value = 0; // no sign for a negative zero
  return fe::PlainNumberText(8, value);
}

std::string_view NextArg(std::string_view args, std::size_t &pos) {
  // Called repeatedly with the same `pos`, starting at 0. Each call steps over one separator and
  // stops on the next: from A, byte 1, B it returns A with pos 1, then B with pos 3. An empty
  // first argument cannot be told from a leading separator, and is skipped.
  if (pos < args.size() && args[pos] == '\x01')
    ++pos;
  // An exhausted list gives an empty view, just as an empty argument does, so callers that must
  // tell them apart have to look at `pos`. Returned views point into `args`.
  if (pos >= args.size())
    return {};
  std::size_t end = args.find('\x01', pos);
  if (end == std::string_view::npos)
    end = args.size();
  std::string_view arg = args.substr(pos, end - pos);
  pos = end;
  return arg;
}

namespace {

// A number as stored by a cell of that many decimals: optional "-", digits,
// and exactly `decimals` digits after a point; its literal is itself.
bool IsStoredNumber(std::string_view v, int decimals) {
  // With two decimals "-12.50" passes: the digits end at index 3 and two characters follow the
  // point. "12.5" and "+12.50" do not pass.
  std::size_t i = !v.empty() && v[0] == '-' ? 1 : 0;
  std::size_t digits = i;
  while (digits < v.size() && EvalIsDigit(v[digits]))
    ++digits;
  if (digits == i)
    return false;
  // A cell without decimals never qualifies here, so its value takes the general conversion.
  if (decimals <= 0 || decimals > 8)
    return false;
  if (digits == v.size() || v[digits] != '.')
    return false;
  std::size_t rest = v.size() - digits - 1;
  if (rest != static_cast<std::size_t>(decimals))
    return false;
  for (std::size_t k = digits + 1; k < v.size(); ++k)
    if (!EvalIsDigit(v[k]))
      return false;
  return true;
}

// A plain number ("-12.5": digits, one point between digits) with fewer
// than `decimals` places (1 to 8) padded with zeros to them, as
// RoundDecimalText pads it; false (unchanged) for any other text.
bool PadStoredNumber(std::string &v, int decimals) {
  if (decimals <= 0 || decimals > 8)
    return false;
  const std::size_t start = !v.empty() && v[0] == '-' ? 1 : 0;
  std::size_t digits = start;
  while (digits < v.size() && EvalIsDigit(v[digits]))
    ++digits;
  if (digits == start)
    return false;
  std::size_t places = 0;
  if (digits < v.size()) {
    if (v[digits] != '.')
      return false;
    // With three decimals "-12.5" has one place and gets two zeros, giving "-12.500". A point with
    // nothing after it, or too many places, is refused.
    places = v.size() - digits - 1;
    if (places == 0 || places > static_cast<std::size_t>(decimals))
      return false;
    for (std::size_t k = digits + 1; k < v.size(); ++k)
      if (!EvalIsDigit(v[k]))
        return false;
  } else {
    // The first change to the text, made after the checks that could refuse it: with two decimals
    // "7" becomes "7.00".
    v += '.';
  }
  v.append(static_cast<std::size_t>(decimals) - places, '0');
  return true;
}

} // namespace

std::string ValueToLiteral(char letter, int decimals, std::string_view value, bool adjustedView) {
  // The type letter may be in either case here, unlike in FormatResultForCell.
  const char up = gbk::AsciiUpper(letter);
  // Such a value needs no trimming, comma removal or rounding, so it is returned as it stands.
  if (up == 'N' && IsStoredNumber(value, decimals))
    return std::string(value);
  std::string v(value);
  // Blanks around numbers are dropped, while those in texts are part of the value.
  const bool numeric = up == 'I' || up == 'N';
  if (numeric)
    v = rtl::Trim(v);
  // A missing value gets no quotes or hash marks, so the evaluator can still recognise it as
  // missing.
  if (v.empty() || v == "NULL")
    return v;
  if (numeric) {
    // Grouping commas go first: "1,234.5" becomes "1234.5". In the adjusted view that is the
    // result; otherwise an N value is still rounded to its decimals.
    std::erase(v, ',');
    if (adjustedView)
      return v;
  }
  switch (up) {
  case 'C':
  case 'M':
    // Quotes inside the text are not escaped. ArgAsText takes off just the outer pair, so the
    // inner ones come back unchanged.
    return "\"" + v + "\"";
  case 'D': {
    // Eight characters are split 4-2-2 with hyphens and any beyond them are dropped; a shorter
    // text is put between the hash marks whole. Whether they are digits is not checked.
    std::string d = v.substr(0, 8);
    if (d.size() < 8)
      return "#" + d + "#";
    return "#" + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "#";
  }
  case 'I':
    return v;
  case 'L':
    // Anything but 1, T or t is FALSE, a longer word such as "true" included.
    return (v == "1" || v == "T" || v == "t") ? "TRUE" : "FALSE";
  case 'N':
    return common::RoundDecimalText(v, decimals);
  default:
    return {};
  }
}

std::string FormatResultForCell(char letter, int decimals, std::string_view value) {
  // The way back from a literal to cell text: quotes, hash marks and date hyphens come off again.
  // The letter must be upper case to be recognised.
  std::string v(value);
  if (letter == 'I') {
    std::size_t point = v.find('.');
    // Whole numbers are cut, not rounded: 2.9 gives 2.
    return point == std::string::npos ? v : v.substr(0, point);
  }
  if (letter == 'L') {
    if (v == "T" || v == "F")
      return v;
    if (v == "t" || v == "f")
      return std::string(1, gbk::AsciiUpper(v[0]));
    // Anything not recognised as true, a missing value included, is stored as F.
    return v == "TRUE" ? "T" : "F";
  }
  if (v == "NULL")
    v.clear();
  if (v.empty())
    return v;
  switch (letter) {
  case 'C':
  case 'E':
  case 'M':
    // The first and last characters go together; a lone quote gives the empty text.
    if (v[0] == '"')
      v = v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
    return v;
  case 'D':
    if (v[0] == '#')
      v = v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
    std::erase(v, '-');
    return v;
  case 'N': {
    // Without a point the text is left alone, so the zeros of 100 are not taken for trailing
    // decimals.
    if (v.find('.') == std::string::npos)
      return v;
    v = common::RoundDecimalText(v, decimals);
    if (v.find('.') != std::string::npos) {
      // 3.10000000 becomes 3.1, and 3.00000000 loses its zeros and then the bare point, leaving 3.
      while (!v.empty() && v.back() == '0')
        v.pop_back();
      if (!v.empty() && v.back() == '.')
        v.pop_back();
    }
    return v;
  }
  default:
    return v;
  }
}

TFormulaEvaluator::TFormulaEvaluator(IFormulaReport &report, IFormulaEvalContext &context)
    : report_(report), context_(context) {}

IFormulaReport *ReportOfReference(IFormulaReport &report, std::string_view ref) {
  // A reference is a cell name, optionally behind "report->". Without a prefix it belongs to the
  // given report. Without a task to ask, a prefix can only name that same report, and another name
  // gives null.
  std::size_t sep = ref.find("->");
  if (sep == std::string_view::npos)
    return &report;
  std::string name = rtl::Trim(ref.substr(0, sep));
  if (IFormulaTask *task = report.Task())
    return task->FindReport(name);
  return gbk::SameText(name, report.Name()) ? &report : nullptr;
}

IFormulaReport *TFormulaEvaluator::ReportOfReference(std::string_view ref) {
  return calc::ReportOfReference(report_, ref);
}

std::string TFormulaEvaluator::CellRefValue(std::string_view name) {
  double number;
  bool isNumber;
  return CellRefValue(name, number, isNumber);
}

std::string TFormulaEvaluator::CellRefValue(std::string_view name, double &number, bool &isNumber) {
  isNumber = false;
  IFormulaReport *report = ReportOfReference(name);
  // An unknown report reads as an empty value here, whereas PriorPeriodValue ends the formula for
  // it.
  if (!report)
    return {};
  std::size_t sep = name.find("->");
  return CellLiteral(*report,
                     gbk::UpperCase(sep == std::string_view::npos ? name : name.substr(sep + 2)),
                     number, isNumber);
}

std::string TFormulaEvaluator::CellLiteral(IFormulaReport &report, std::string_view cell) {
  double number;
  bool isNumber;
  return CellLiteral(report, cell, number, isNumber);
}

std::string TFormulaEvaluator::CellLiteral(IFormulaReport &report, std::string_view cell,
                                           double &number, bool &isNumber) {
  isNumber = false;
  // A kept cell has its literal made at the first use and reused after that. Both this route and
  // the direct read note the reference and give the same kind of answer, so a change to one
  // belongs in the other.
  if (TKeptCell *kept = context_.KeptCell(report, cell)) {
    // Labels and absent cells read as empty and are not noted as references.
    if (kept->Reading.Kind != TCellReading::Data)
      return {};
    context_.NoteReference(report, cell);
    if (!kept->HasLiteral)
      MakeKeptLiteral(*kept, context_);
    number = kept->Number;
    isNumber = kept->IsNumber;
    return kept->Literal;
  }
  TCellReading r = context_.ReadCell(report, cell);
  if (r.Kind != TCellReading::Data)
    return {};
  context_.NoteReference(report, cell);
  return ReadingLiteral(std::move(r), number, isNumber);
}

namespace {

std::string LiteralOfReading(TCellReading &&r, bool adjustedView, double &number, bool &isNumber) {
  // Set before any return, so callers use `number` only when a conversion succeeded. The padding
  // below is skipped in the adjusted view because ValueToLiteral leaves numbers unpadded there
  // too.
  isNumber = false;
  if (std::string_view(r.Value) == "NULL")
    r.Value.clear();
  // A stored number is its own literal, and is read here once; one with
  // fewer places gets the zeros ValueToLiteral would append.
  if (gbk::AsciiUpper(r.Letter) == 'N' &&
      (IsStoredNumber(r.Value, r.Decimals) ||
       (!adjustedView && PadStoredNumber(r.Value, r.Decimals)))) {
    isNumber = fe::ReadPlainDecimal(r.Value, number);
    return std::move(r.Value);
  }
  std::string literal = ValueToLiteral(r.Letter, r.Decimals, r.Value, adjustedView);
  // A plain decimal literal reads in arithmetic as this number.
  if (!literal.empty() && (EvalIsDigit(literal[0]) || literal[0] == '.' || literal[0] == '-'))
    isNumber = fe::ReadPlainDecimal(literal, number);
  return literal;
}

} // namespace

std::string TFormulaEvaluator::ReadingLiteral(TCellReading &&r, double &number, bool &isNumber) {
  return LiteralOfReading(std::move(r), context_.AdjustedValueView(), number, isNumber);
}

void MakeKeptLiteral(TKeptCell &kept, IFormulaEvalContext &context) {
  // Works on a copy, since LiteralOfReading changes and moves out the value it is given, and the
  // kept reading has to stay whole.
  kept.Literal = LiteralOfReading(TCellReading(kept.Reading), context.AdjustedValueView(),
                                  kept.Number, kept.IsNumber);
  kept.HasLiteral = true;
}

void MakeKeptNumberLiteral(TKeptCell &kept, std::string_view literal) {
  // Cleared and appended: a short copy, without assign's general road.
  kept.Literal.clear();
  kept.Literal.append(literal);
  kept.HasLiteral = true;
  // Gives the field a defined value even when the literal is no plain decimal.
  kept.Number = 0;
  kept.IsNumber = fe::ReadPlainDecimal(literal, kept.Number);
}

std::string TFormulaEvaluator::PriorPeriodValue(std::string_view token, bool literal) {
  // "@-", n, then the cell name with an optional report prefix.
  std::size_t i = 2;
  // For "@-1A5" the scan stops at index 3: the count is 1 and the name A5. For "@-2S1->B3" the
  // count is 2 and the name S1->B3.
  while (i < token.size() && (EvalIsDigit(token[i]) || token[i] == '.'))
    ++i;
  // A fraction is cut off, and a token without a count goes back 0 periods.
  double back = std::trunc(rtl::StrToFloatDef(token.substr(2, i - 2), 0));
  std::string_view name = token.substr(std::min(i, token.size()));
  IFormulaReport *report = ReportOfReference(name);
  if (!report)
    throw TEvalAbort{};
  // The whole token is noted, with its "@-" and count, while a cell of the current period is noted
  // by its name alone.
  context_.NoteReference(*report, token);
  std::size_t sep = name.find("->");
  // The count is clamped while still a double, because converting one outside the range of int is
  // undefined.
  return PriorCellValue(
      *report, gbk::UpperCase(sep == std::string_view::npos ? name : name.substr(sep + 2)),
      static_cast<int>(std::clamp(back, -kMaxPeriodShift, kMaxPeriodShift)), literal);
}

std::string TFormulaEvaluator::PriorCellValue(IFormulaReport &report, std::string_view cell, int n,
                                              bool literal) {
  // A planar report is answered without any read of an earlier period.
  if (report.Kind() == kReportPlanar)
    return "NULL";
  TCellReading r = context_.ReadPriorCell(report, cell, n);
  // Missing earlier values come back as the word NULL, not as the empty text CellLiteral gives, so
  // callers test for both.
  if (r.Kind != TCellReading::Data || IsBlankText(r.Value))
    return "NULL";
  return literal ? ValueToLiteral(r.Letter, r.Decimals, r.Value, context_.AdjustedValueView())
                 : r.Value;
}

namespace {

// At least two characters, a letter first and a digit last.
bool IsCellName(std::string_view s) {
  // What lies between is not looked at, so a prefixed reference such as S1->B3 passes as well.
  return s.size() >= 2 && EvalIsLetter(s[0]) && EvalIsDigit(s.back());
}

} // namespace

std::string TFormulaEvaluator::ArgAsText(std::string_view tok) {
  std::string v;
  if (tok.empty() || tok == "NULL" || tok == "TRUE" || tok == "FALSE" || tok[0] == '#') {
    v = tok;
  } else if (tok[0] == '"') {
    // A text token holds the text itself between its quotes: a text that
    // begins with a quote keeps it.
    v = tok.size() >= 2 ? tok.substr(1, tok.size() - 2) : std::string_view();
    // A quoted NULL counts as missing too.
    return v == "NULL" ? std::string() : v;
  } else if (tok[0] == '@') {
    v = PriorPeriodValue(tok, false);
  } else if (static_cast<unsigned char>(tok[0]) < 'A') {
    // Digits, signs and the point sort below "A", so constants are taken as they are and not
    // looked up as cells.
    v = tok;
  } else if (IsCellName(tok)) {
    v = CellRefValue(tok);
  } else {
    // A word that does not have the form of a cell name stands for itself.
    v = tok;
  }
  if (v == "NULL")
    return {};
  // Text cells arrive as quoted literals, so the outer quotes come off here; a constant has
  // already returned above.
  if (!v.empty() && v[0] == '"')
    return v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
  return v;
}

std::string TFormulaEvaluator::ArgAsLiteral(std::string_view tok) {
  if (tok.empty() || tok == "NULL" || tok == "TRUE" || tok == "FALSE" || tok[0] == '#' ||
      tok[0] == '"')
    return std::string(tok);
  if (tok[0] == '@')
    return PriorPeriodValue(tok, true);
  if (static_cast<unsigned char>(tok[0]) < 'A')
    return std::string(tok);
  // There is no test for a cell name here, unlike in ArgAsText: whatever is left is looked up as a
  // reference.
  return CellRefValue(tok);
}

double TFormulaEvaluator::ArgAsNumber(std::string_view tok) {
  if (tok.empty() || tok == "NULL")
    return 0;
  // A constant that starts like a number but cannot be read counts as 0, while the value of a cell
  // that cannot be read gives kNonNumber below.
  if (EvalIsDigit(tok[0]) || tok[0] == '.' || tok[0] == '-')
    return fe::ReadNumberText(tok, 0);
  double number = 0;
  bool isNumber = false;
  std::string v =
      tok[0] == '@' ? PriorPeriodValue(tok, false) : CellRefValue(tok, number, isNumber);
  if (isNumber)
    return number; // a stored number, read as below
  if (v.empty() || v == "NULL")
    return 0;
  // The marker lets arithmetic tell a text from a real 0 and fail the operation.
  return fe::ReadNumberText(v, kNonNumber);
}

std::string TFormulaEvaluator::ArgAsLogical(std::string_view tok) {
  if (tok == "TRUE" || tok == "FALSE")
    return std::string(tok);
  if (tok == "NULL")
    return "FALSE";
  std::string v = !tok.empty() && tok[0] == '@' ? PriorPeriodValue(tok, true) : CellRefValue(tok);
  if (v.empty())
    return "FALSE";
  // Any value other than TRUE or FALSE counts as TRUE once it is present, so a cell reading 0.00
  // does too.
  return v == "TRUE" || v == "FALSE" ? v : "TRUE";
}

template <typename F> bool TFormulaEvaluator::WalkCellArray(std::string_view range, F &&visit) {
  // Returns false for a text without a colon, an unknown report, too large a range, a label inside
  // it, or a visitor that refuses a cell. The visitor may already have seen earlier cells by then.
  std::string text;
  for (char c : range)
    if (static_cast<unsigned char>(c) > ' ')
      text += c;
  std::size_t colon = text.find(':');
  if (colon == std::string::npos)
    return false;
  // The first end decides the report. A prefix on the second end is cut off and not compared.
  IFormulaReport *report = ReportOfReference(std::string_view(text).substr(0, colon));
  if (!report)
    return false;
  auto position = [&](std::string_view end, int &row, int &col) {
    std::size_t sep = end.find("->");
    if (sep != std::string_view::npos)
      end = end.substr(sep + 2);
    TCellInfo info = report->LookupCell(gbk::UpperCase(end));
    row = info.Kind == TCellInfo::MainCell ? info.Row : -1;
    col = info.Kind == TCellInfo::MainCell ? info.Col : -1;
  };
  int r0, c0, r1, c1;
  position(std::string_view(text).substr(0, colon), r0, c0);
  position(std::string_view(text).substr(colon + 1), r1, c1);
  // A range whose ends are in reverse order is empty, not an error: the walk succeeds without a
  // visit.
  if (c1 < c0 || r1 < r0)
    return true;
  // Multiplied in 64 bits, since rows times columns of two int ranges can exceed an int.
  const std::int64_t positions = std::int64_t(c1 - c0 + 1) * std::int64_t(r1 - r0 + 1);
  if (positions > kMaxRangePositions)
    return false;
  // Only a hint for reserving memory, capped so that a large, mostly empty range does not claim
  // room for all its positions.
  visit.Expect(static_cast<std::size_t>(std::min<std::int64_t>(positions, 1024)));
  // All rows of one column come before the next column, and the values reach the visitors in that
  // order.
  for (int c = c0; c <= c1; ++c) {
    for (int r = r0; r <= r1; ++r) {
      TCellReading cell = context_.ReadCellAt(*report, r, c);
      // Absent cells are skipped, so a visitor can receive fewer values than the range has
      // positions.
      if (cell.Kind == TCellReading::None)
        continue;
      if (cell.Kind == TCellReading::Label)
        return false;
      if (std::string_view(cell.Value) == "NULL")
        cell.Value.clear();
      if (!visit(cell))
        return false;
    }
  }
  return true;
}

bool TFormulaEvaluator::ExpandCellArray(std::string_view range, std::vector<std::string> &values) {
  // Starts afresh on each call. After a false return the vector still holds the cells read before
  // the failure, so the result has to be checked first.
  values.clear();
  struct TLiterals {
    TFormulaEvaluator &e;
    std::vector<std::string> &values;
    void Expect(std::size_t n) { values.reserve(n); }
    bool operator()(TCellReading &cell) {
      values.push_back(
          ValueToLiteral(cell.Letter, cell.Decimals, cell.Value, e.context_.AdjustedValueView()));
      return true;
    }
  } literals{*this, values};
  return WalkCellArray(range, literals);
}

bool TFormulaEvaluator::ArrayNumbers(std::string_view range, std::vector<double> &values) {
  // Every cell is read first, then the literals are converted in order up
  // to the first that is no number, as the literals of ExpandCellArray
  // would be. Stored numbers convert at once (reading them has no effects);
  // the others wait in `pending` behind a NaN in their place.
  struct TNumbers {
    TFormulaEvaluator &e;
    std::vector<double> &values;
    std::vector<std::string> pending;
    // Values are appended, not replaced, so room is asked for on top of what the caller has
    // gathered already.
    void Expect(std::size_t n) { values.reserve(values.size() + n); }
    bool operator()(TCellReading &cell) {
      double v;
      if (gbk::AsciiUpper(cell.Letter) == 'N' && IsStoredNumber(cell.Value, cell.Decimals) &&
          fe::ReadPlainDecimal(cell.Value, v)) {
        values.push_back(v);
        return true;
      }
      pending.push_back(
          ValueToLiteral(cell.Letter, cell.Decimals, cell.Value, e.context_.AdjustedValueView()));
      // Keeps the place in cell order; the loop after the walk replaces it with the number read
      // from the waiting literal.
      values.push_back(std::numeric_limits<double>::quiet_NaN());
      return true;
    }
  } numbers{*this, values, {}};
  // Entries from before this call are left out of the conversion loop.
  const std::size_t first = values.size();
  if (!WalkCellArray(range, numbers))
    return false;
  std::size_t next = 0;
  for (std::size_t i = first; i < values.size(); ++i) {
    // `next` moves on at each NaN, in the order the literals were stored. With two decimals, cells
    // 1.00 and 3 give 1 and NaN with "3.00" waiting, and end as 1 and 3.
    if (std::isnan(values[i]))
      values[i] = ArgAsNumber(rtl::TrimmedView(numbers.pending[next++]));
    // A false return may leave unconverted NaNs behind this place, so the caller must not use the
    // vector then.
    if (values[i] == kNonNumber)
      return false;
  }
  return true;
}

// One value on the stack. Arithmetic results keep the number their text
// reads as beside it, so that the next operation need not read the text
// again, and their text is written only when something asks for it.
struct TFormulaEvaluator::TSlot {
  // Out of date while TextPending is set; TextOf brings it up to date.
  std::string Text;
  bool Mark = false;        // "(" of a call
  bool HasNumber = false;   // Number is what ArgAsNumber(Text) gives
  bool TextPending = false; // Text is still to be written from Scaled
  double Number = 0;
  fe::TScaledNumber Scaled;

  // A slot with a number never matches, so NULL and the abort value are recognised without writing
  // out a pending text.
  bool Is(std::string_view text) const { return !HasNumber && std::string_view(Text) == text; }
};

struct TFormulaEvaluator::TScratch {
  std::vector<TSlot> Stack;
  // The joined arguments of the call being made, kept so that its memory is reused.
  std::string Args;
};

// Stacks of finished runs, kept for the thread's next runs (batch runs
// make an evaluator per formula); a few are enough, as runs nest only as
// deep as nested evaluations go.
std::vector<std::unique_ptr<TFormulaEvaluator::TScratch>> &TFormulaEvaluator::ThreadSpares() {
  // One list per thread, so taking and returning stacks needs no lock.
  thread_local std::vector<std::unique_ptr<TScratch>> spares;
  return spares;
}

TFormulaEvaluator::~TFormulaEvaluator() = default;

// One evaluation of a compiled text: the stack, the reading position and
// the rule that turns failures before the close of the first IF call into
// missing values.
class TFormulaEvaluator::TRun {
public:
  // The compiled text is held as a view and has to outlive the run.
  TRun(TFormulaEvaluator &e, std::string_view code) : e_(e), code_(code) {
    std::vector<std::unique_ptr<TScratch>> &spares = ThreadSpares();
    if (spares.empty()) {
      scratch_ = std::make_unique<TScratch>();
    } else {
      // The stack leaves the list while in use, so a nested run on the same thread gets another
      // one and cannot disturb it.
      scratch_ = std::move(spares.back());
      spares.pop_back();
    }
  }
  ~TRun() {
    constexpr std::size_t kKeptSpares = 8;
    // Clearing drops the values but keeps the vector's memory for the next run. This happens after
    // an abort as well, since the exception unwinds through here.
    scratch_->Stack.clear();
    if (std::vector<std::unique_ptr<TScratch>> &spares = ThreadSpares();
        spares.size() < kKeptSpares)
      spares.push_back(std::move(scratch_));
  }
  TRun(const TRun &) = delete;
  TRun &operator=(const TRun &) = delete;

  std::string Run() {
    // The text must not be empty; EvaluateFormula sees to that. With type N and the tokens 2, 3
    // and +, two pushes and one operator leave the number 5, which Shape then puts into the form
    // of the type.
    char type = code_[0];
    std::size_t pos = 1;
    if (pos < code_.size() && static_cast<unsigned char>(code_[pos]) <= ' ')
      ++pos;
    bodyStart_ = pos;
    while (true) {
      // Separators and blanks are skipped together, so Step never gets an empty token and can read
      // its first character.
      while (pos < code_.size() && static_cast<unsigned char>(code_[pos]) <= ' ')
        ++pos;
      if (pos >= code_.size())
        break;
      std::size_t end = code_.find('\x01', pos);
      if (end == std::string_view::npos)
        end = code_.size();
      std::string_view tok = code_.substr(pos, end - pos);
      pos = end;
      // Step may move `pos` itself, because a conditional aggregate takes in text beyond its own
      // token.
      Step(tok, pos);
    }
    // The top of the stack is the result, and an empty stack counts as NULL.
    return Shape(type, Pop());
  }

  // The same machine over a token list split in advance: cells are read
  // when pushed, missing values travel as the empty text, and any IF call
  // in the formula turns failures into missing values.
  std::string RunItems(const TExpList &list) {
    // From here on missing values are written as the empty text, and failures ask anyIf_ instead
    // of a position, which is why the calls below pass 0.
    listMode_ = true;
    anyIf_ = list.HasIf;
    const std::vector<TExpItem> &items = list.Items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TExpItem &item = items[i];
      switch (item.Kind) {
      case TExpItem::Operator:
        Operator(item.Text, 0);
        break;
      case TExpItem::Open:
        Push("(", true);
        break;
      case TExpItem::Close:
        CloseCall(0);
        break;
      case TExpItem::Cell: {
        // The first argument of HIS and HIS1 names its cell.
        static const std::string kHis = FuncNumberText(taskmodel::TFunc::His);
        static const std::string kHis1 = FuncNumberText(taskmodel::TFunc::His1);
        // Looks ahead for the layout cell, second argument, function number, close. It matches
        // when the second argument is a single item; the cell is then pushed by name instead of
        // being read.
        bool hisCell = i + 3 < items.size() && items[i + 3].Kind == TExpItem::Close &&
                       (items[i + 2].Text == kHis || items[i + 2].Text == kHis1);
        if (hisCell)
          Push(item.Text);
        else if (!item.Report)
          Push("");
        else
          PushCell(*item.Report, item.CellName);
        break;
      }
      case TExpItem::Prior: {
        std::string v = e_.PriorPeriodValue(item.Text, true);
        // The NULL of an absent earlier value becomes the empty text used in this mode.
        PushMoved(v == "NULL" ? std::string() : std::move(v));
        break;
      }
      case TExpItem::SumIf:
      case TExpItem::CountIf:
      case TExpItem::MaxIf:
        PushMoved(e_.Conditional(item.Kind == TExpItem::SumIf     ? "(SUMIF;"
                                 : item.Kind == TExpItem::CountIf ? "(COUNTIF;"
                                                                  : "(MAXIF;",
                                 item.Text));
        break;
      default:
        // Constants and ranges go on the stack as text; a range is read by the function that
        // receives it.
        Push(item.Text);
        break;
      }
    }
    return Shape(list.TypeLetter, Pop());
  }

private:
  std::vector<TSlot> &Stack() { return scratch_->Stack; }

  static bool IsAbort(std::string_view text) { return text.size() == 1 && text[0] == kAbortByte; }
  void Push(std::string_view text, bool mark = false) {
    // An abort value pushed directly ends the formula, even ahead of an IF close; only PushResult
    // can turn it into a missing value.
    if (IsAbort(text))
      throw TEvalAbort{};
    TSlot &slot = Stack().emplace_back();
    slot.Text = text;
    slot.Mark = mark;
  }
  void PushMoved(std::string &&text) {
    if (IsAbort(text))
      throw TEvalAbort{};
    Stack().emplace_back().Text = std::move(text);
  }
  // A cell's literal; a stored number keeps the number it reads as.
  void PushCell(IFormulaReport &report, std::string_view name) {
    double number;
    bool isNumber;
    PushMoved(e_.CellLiteral(report, name, number, isNumber));
    // The number goes in after the push, onto the slot just made.
    if (isNumber) {
      Stack().back().HasNumber = true;
      Stack().back().Number = number;
    }
  }
  void PushSlot(TSlot &&slot) {
    if (slot.Is(kAbortValue))
      throw TEvalAbort{};
    Stack().push_back(std::move(slot));
  }
  static const std::string &TextOf(TSlot &slot) {
    if (slot.TextPending) {
      slot.Text.clear();
      slot.Scaled.AppendText(slot.Text);
      slot.TextPending = false;
    }
    return slot.Text;
  }
  TSlot PopSlot() {
    // A missing operand reads as NULL, not as an error.
    if (Stack().empty()) {
      TSlot missing;
      missing.Text = "NULL";
      return missing;
    }
    TSlot slot = std::move(Stack().back());
    Stack().pop_back();
    return slot;
  }
  std::string Pop() {
    if (Stack().empty())
      return "NULL";
    // TextOf refers to the slot's own text, and the slot is removed on the next line, so the text
    // can be moved out.
    std::string t = std::move(const_cast<std::string &>(TextOf(Stack().back())));
    Stack().pop_back();
    return t;
  }
  // A failed "+", "-", "*", "/" or call: a missing value before the close
  // of the formula's first IF call, the end of the formula elsewhere.
  bool IfCloseAtOrAfter(std::size_t readPos) const {
    static const std::string kIfClose = "\x01" + FuncNumberText(taskmodel::TFunc::If) + "\x01)";
    // Only the first IF close counts, so a failure after it ends the formula even inside a later
    // IF. `readPos` is the separator after the failing token; when the close follows directly both
    // positions are equal, hence the comparison that accepts equality.
    const std::size_t close = code_.find(kIfClose, bodyStart_);
    return close != std::string_view::npos && close >= readPos;
  }
  void PushResult(TSlot &&result, std::size_t readPos) {
    if (result.Is(kAbortValue)) {
      // With items split in advance no position is at hand, so an IF anywhere in the formula is
      // enough.
      if (listMode_ ? anyIf_ : IfCloseAtOrAfter(readPos))
        result.Text = "NULL";
      else
        throw TEvalAbort{};
    }
    Stack().push_back(std::move(result));
  }
  void PushResult(std::string &&result, std::size_t readPos) {
    TSlot slot;
    slot.Text = std::move(result);
    PushResult(std::move(slot), readPos);
  }

  static TSlot TextSlot(std::string_view text) {
    TSlot slot;
    slot.Text = text;
    return slot;
  }
  // An arithmetic result, as NumberText writes it; the abort value when
  // it is not finite.
  static TSlot NumberSlot(double x) {
    TSlot slot;
    // The abort value goes into the slot without a throw, leaving PushResult to choose between a
    // missing value and the end of the formula.
    if (!std::isfinite(x)) {
      slot.Text = kAbortValue;
      return slot;
    }
    if (x == 0)
      x = 0; // no sign for a negative zero
    slot.HasNumber = true;
    if (fe::ScalePlainNumber(8, x, slot.Scaled)) {
      slot.TextPending = true;
      // Taken from the scaled form, not from x, so that the next operation sees what the text
      // would read as: 1 / 3 goes on as 0.33333333.
      slot.Number = slot.Scaled.Value();
    } else {
      // Numbers the scaled form does not take are written at once and read back, to keep the same
      // agreement between number and text.
      slot.Text = NumberText(x);
      slot.Number = fe::ReadNumberText(slot.Text, 0);
    }
    return slot;
  }
  // The number an operand gives in arithmetic.
  double NumberOf(TSlot &slot) { return slot.HasNumber ? slot.Number : e_.ArgAsNumber(slot.Text); }
  // A plain decimal literal (a computed number or a number text), which
  // comparisons take by its value alone.
  static bool NumericLiteral(const TSlot &slot, double &v) {
    if (slot.HasNumber) {
      v = slot.Number;
      return true;
    }
    return LooksNumericStart(slot.Text) && fe::ReadPlainDecimal(slot.Text, v);
  }

  void Step(std::string_view tok, std::size_t &pos) {
    const char c = tok[0];
    // Constants and references are pushed as they are; in this mode a cell is read only when an
    // operator, a function or Shape asks for its value.
    if (c == '"' || c == '#' || c == '@' || c == '.' || EvalIsDigit(c) || EvalIsLetter(c)) {
      Push(tok);
      return;
    }
    if (c == '(') {
      for (std::string_view kind : {"(SUMIF;", "(COUNTIF;", "(MAXIF;"}) {
        if (tok.starts_with(kind)) {
          // The clause reaches to "%)%" and may hold separators, so it is cut out whole and
          // reading goes on three characters past its start mark. Without the mark the formula
          // ends.
          std::size_t close = code_.find("%)%", pos);
          if (close == std::string_view::npos)
            throw TEvalAbort{};
          std::string_view body = code_.substr(pos, close - pos);
          pos = close + 3;
          PushMoved(e_.Conditional(kind, body));
          return;
        }
      }
      Push("(", true);
      return;
    }
    if (c == ')') {
      CloseCall(pos);
      return;
    }
    // A minus with something behind it is a negative constant; alone it is the subtraction.
    if (c == '-' && tok.size() > 1) {
      Push(tok);
      return;
    }
    Operator(tok, pos);
  }

  void CloseCall(std::size_t readPos) {
    std::vector<TSlot> &stack = Stack();
    // A call is stored as "(", its arguments, the function number and ")". The top must therefore
    // be the number, not the opening mark.
    if (stack.empty() || stack.back().Mark)
      throw TEvalAbort{};
    std::string number = Pop();
    std::size_t mark = stack.size();
    std::size_t size = 0;
    while (true) {
      if (mark == 0)
        throw TEvalAbort{}; // a damaged text: the call has no "("
      --mark;
      if (stack[mark].Mark)
        break;
      // TextOf also writes the pending texts of all arguments. The loops below and IfCall read
      // Text directly and rely on that.
      size += TextOf(stack[mark]).size() + 1;
    }
    // Checked before joining, so an overlong argument text is never built.
    if (size > kMaxFormulaText)
      throw TEvalAbort{};
    int n = 0;
    if (!FunctionNumber(number, n))
      throw TEvalAbort{};
    // When IfCall declines, it has changed nothing and the call goes on to the built-in with the
    // stack intact.
    if (n == FuncNumber(taskmodel::TFunc::If) && IfCall(mark, readPos))
      return;
    // The buffer belongs to this run. A formula evaluated inside the built-in has a stack and
    // buffer of its own and leaves these arguments alone.
    std::string &args = scratch_->Args;
    args.clear();
    args.reserve(size);
    for (std::size_t i = mark + 1; i < stack.size(); ++i) {
      if (i > mark + 1)
        args += '\x01';
      args += stack[i].Text;
    }
    // Takes off the mark together with the arguments, so the result stands where the call began.
    stack.resize(mark);
    TSlot result;
    result.Text = e_.CallBuiltin(n, args);
    if (listMode_ && result.Is("NULL"))
      result.Text.clear();
    PushResult(std::move(result), readPos);
  }

  // A catalogue number as rtl::TryStrToInt reads it; short digit runs, as
  // compiled calls have them, directly.
  static bool FunctionNumber(std::string_view text, int &n) {
    // Four digits at most cannot overflow; longer texts, signs and blanks are left to the general
    // conversion.
    if (text.empty() || text.size() > 4)
      return rtl::TryStrToInt(text, n);
    int v = 0;
    for (char c : text) {
      if (!EvalIsDigit(c))
        return rtl::TryStrToInt(text, n);
      v = v * 10 + (c - '0');
    }
    n = v;
    return true;
  }

  // IF over the slots of its arguments, the chosen one kept whole with its
  // number. Only where the joined argument text would split back into the
  // same arguments (a first argument that is not empty, no byte 1 inside);
  // false leaves the call to the built-in.
  bool IfCall(std::size_t mark, std::size_t readPos) {
    // The arguments are already computed when the close is reached, the branch not chosen
    // included. That is why failures ahead of an IF close become missing values and do not end the
    // formula.
    std::vector<TSlot> &stack = Stack();
    const std::size_t count = stack.size() - mark - 1;
    if (count < 1 || count > 3 || stack[mark + 1].Text.empty())
      return false;
    for (std::size_t i = mark + 1; i < stack.size(); ++i)
      if (stack[i].Text.find('\x01') != std::string::npos)
        return false;
    TSlot result;
    try {
      const bool yes = e_.ArgAsLogical(stack[mark + 1].Text) == "TRUE";
      // With the mark at 4 and only two arguments, a false condition picks index 7 of a stack of
      // size 7. Nothing is taken, and the result stays empty.
      const std::size_t chosen = mark + (yes ? 2 : 3);
      if (chosen < stack.size())
        result = std::move(stack[chosen]);
    } catch (const TEvalAbort &) {
      result = TextSlot(kAbortValue); // as the built-in gives it
    }
    // The chosen slot has been moved out before the arguments are dropped.
    stack.resize(mark);
    if (listMode_ && result.Is("NULL"))
      result.Text.clear();
    PushResult(std::move(result), readPos);
    return true;
  }

  // The operator of a token: itself, or "L", "N", "G" for "<=", "<>", ">=";
  // 0 for none.
  static char OperatorCode(std::string_view op) {
    if (op.size() == 1)
      return op[0];
    // The tokenizer writes the same letters for these operators, so both modes arrive at one set
    // of codes.
    return op == "<=" ? 'L' : op == "<>" ? 'N' : op == ">=" ? 'G' : 0;
  }

  void Operator(std::string_view op, std::size_t readPos) {
    const char code = OperatorCode(op);
    if (code == '~' || code == '!') {
      // With nothing on the stack the operand is NULL: negated it gives 0, and "!" makes it TRUE.
      TSlot x = PopSlot();
      if (code == '!') {
        Push(e_.ArgAsLogical(TextOf(x)) == "TRUE" ? "FALSE" : "TRUE");
        return;
      }
      double v = NumberOf(x);
      // Thrown directly, so an IF further on does not turn this failure into a missing value.
      if (IsNonNumber(v))
        throw TEvalAbort{};
      PushSlot(NumberSlot(-v));
      return;
    }
    // The two operands stay where they are; the result takes the place of
    // the left one. A missing operand reads as NULL.
    std::vector<TSlot> &stack = Stack();
    // Filled in from the bottom, so a lone operand becomes the right one: 5 followed by "-" gives
    // NULL - 5, which is -5.
    while (stack.size() < 2)
      stack.insert(stack.begin(), TextSlot("NULL"));
    // Taken after the insertions, which could move the slots and leave the references dangling.
    TSlot &l = stack[stack.size() - 2];
    TSlot &r = stack.back();
    switch (code) {
    case '+':
    case '-':
    case '*':
    case '/': {
      // Computed into its own slot before the pops, since both operands are references into the
      // stack.
      TSlot result = Arithmetic(code, l, r);
      stack.pop_back();
      stack.pop_back();
      PushResult(std::move(result), readPos);
      return;
    }
    case '&': {
      // The right side is converted only if the left does not settle the answer. A reference there
      // is then neither read nor noted when formulas run from their text; with split items its
      // value was read on the push.
      const bool yes =
          e_.ArgAsLogical(TextOf(l)) != "FALSE" && e_.ArgAsLogical(TextOf(r)) != "FALSE";
      ReplaceOperands(yes);
      return;
    }
    case '|': {
      const bool yes = e_.ArgAsLogical(TextOf(l)) == "TRUE" || e_.ArgAsLogical(TextOf(r)) == "TRUE";
      ReplaceOperands(yes);
      return;
    }
    case '^': {
      // The operands lose their quotes and the joined text gets one new pair: "ab" and 5 give
      // "ab5". A missing operand adds nothing.
      std::string joined = "\"" + e_.ArgAsText(TextOf(l)) + e_.ArgAsText(TextOf(r)) + "\"";
      if (joined.size() > kMaxFormulaText)
        throw TEvalAbort{};
      stack.pop_back();
      stack.pop_back();
      PushMoved(std::move(joined));
      return;
    }
    case '=':
    case 'N':
    case '<':
    case 'G':
    case '>':
    case 'L':
      ReplaceOperands(Compare(code, l, r));
      return;
    default:
      stack.pop_back(); // no operator: the token is ignored
      stack.pop_back();
      return;
    }
  }

  // The two operands on top give way to a logical result.
  void ReplaceOperands(bool result) {
    std::vector<TSlot> &stack = Stack();
    stack.pop_back();
    TSlot &top = stack.back();
    top.Text = result ? "TRUE" : "FALSE";
    // The left slot is reused and may come from arithmetic; a number flag left set would win over
    // the TRUE or FALSE just written.
    top.Mark = top.HasNumber = top.TextPending = false;
  }

  bool Compare(char code, TSlot &l, TSlot &r) {
    double a, b;
    if (NumericLiteral(l, a) && NumericLiteral(r, b)) {
      // Two numbers: the literal rules come down to their values.
      switch (code) {
      case '=':
        return std::fabs(a - b) < 1e-5;
      case 'N':
        return !(std::fabs(a - b) < 1e-5);
      case '<':
        return std::fabs(a - b) >= 1e-6 && a < b;
      case 'G':
        // Defined as the opposite of "<", tolerance included, so 1 >= 1.0000005 is true.
        return !(std::fabs(a - b) >= 1e-6 && a < b);
      case '>':
        return a > b;
      default:
        // Reached for "<=" and defined as the opposite of the exact ">".
        return !(a > b);
      }
    }
    // Number texts are compared as written; anything else is resolved first, so a cell name
    // becomes its value.
    auto literal = [&](TSlot &slot) {
      const std::string &t = TextOf(slot);
      return LooksNumericStart(t) ? t : e_.ArgAsLiteral(t);
    };
    // The last comparison turns the answer round for "<>"; the two orderings below do the same for
    // ">=" and "<=".
    if (code == '=' || code == 'N')
      return LiteralsEqual(literal(l), literal(r)) == (code == '=');
    if (code == '<' || code == 'G')
      return LiteralsOrdered(literal(l), literal(r), false) == (code == '<');
    return LiteralsOrdered(literal(l), literal(r), true) == (code == '>');
  }

  static bool LooksNumericStart(std::string_view t) {
    return !t.empty() && (EvalIsDigit(t[0]) || t[0] == '.' || t[0] == '-');
  }

  TSlot Arithmetic(char op, TSlot &l, TSlot &r) {
    // A NULL operand makes a product or quotient missing, whereas "+" and "-" count it as 0.
    if ((op == '*' || op == '/') && (l.Is("NULL") || r.Is("NULL")))
      return TextSlot("NULL");
    double a = NumberOf(l);
    double b = NumberOf(r);
    if (op == '/') {
      // A divisor without any value gives a missing result, not a failure: 5 divided by an empty
      // cell is NULL. A slot with a number is never missing, so a computed 0 goes on to the tests
      // below.
      if ((std::fabs(b) < 1e-6 || IsNonNumber(b)) && !r.HasNumber && e_.ArgAsText(r.Text).empty())
        return TextSlot("NULL");
      if (!IsNonNumber(a) && !IsNonNumber(b) && b != 0)
        return NumberSlot(a / b);
      // 5 / 0 fails and 0 / 0 gives zero. A divisor that is a text fails here as well.
      if (a != 0 || b != 0)
        return TextSlot(kAbortValue);
      return TextSlot("0.00000000");
    }
    // A text operand fails the operation; PushResult decides what that means for the formula.
    if (IsNonNumber(a) || IsNonNumber(b))
      return TextSlot(kAbortValue);
    return NumberSlot(op == '+' ? a + b : op == '-' ? a - b : a * b);
  }

  std::string Shape(char type, std::string &&tok) {
    switch (type) {
    case '*':
      return std::move(tok);
    case 'C':
    case 'E':
    case 'M':
      if (tok.size() < 2)
        return "\"\"";
      // A result already in quotes is complete; a cell name or number is turned into text and
      // quoted.
      if (tok[0] == '"')
        return tok;
      return "\"" + e_.ArgAsText(tok) + "\"";
    case 'D': {
      std::string v = e_.ArgAsText(tok);
      // Adds the hash marks when the text came without them, while a missing date stays empty.
      if (!v.empty() && v[0] != '#')
        v = "#" + v + "#";
      return v;
    }
    case 'I':
    case 'N': {
      // A number is its own text.
      if (!tok.empty() && static_cast<unsigned char>(tok[0]) < 'A' && tok[0] != '"' &&
          tok[0] != '@')
        return std::move(tok);
      std::string v = e_.ArgAsText(tok);
      // A missing number is shown as 0 when run from the text and stays empty when run from split
      // items.
      return v.empty() && !listMode_ ? "0" : v;
    }
    case 'L':
      return e_.ArgAsText(tok);
    default:
      return "NULL";
    }
  }

  TFormulaEvaluator &e_;
  std::string_view code_;
  std::unique_ptr<TScratch> scratch_;
  // Where the body of the compiled text begins; the close of its first IF
  // call is looked for only when a failure asks.
  std::size_t bodyStart_ = 0;
  // Tells the two ways of running apart: missing results of functions are NULL while this is false
  // and empty while it is true.
  bool listMode_ = false;
  bool anyIf_ = false;
};

std::string TFormulaEvaluator::EvaluateFormula(std::string_view compiled) {
  // A first byte below the space cannot be a type letter, so such a text counts as a formula that
  // failed.
  if (compiled.empty() || static_cast<unsigned char>(compiled[0]) < ' ')
    return std::string(kAbortValue);
  try {
    TRun run(*this, compiled);
    return run.Run();
  } catch (const TEvalAbort &) {
  } catch (const std::exception &) {
    // Calculation never raises: a built-in's error ends the formula.
  }
  return std::string(kAbortValue);
}

std::string TFormulaEvaluator::EvaluateNested(IFormulaReport &report, std::string_view compiled) {
  // Stops formulas that lead back to themselves. The exception ends the calling formula, whereas a
  // failure inside the nested one comes back as the abort value.
  if (depth_ >= kMaxEvalDepth)
    throw TEvalAbort{};
  TFormulaEvaluator nested(report, context_);
  nested.depth_ = depth_ + 1;
  return nested.EvaluateFormula(compiled);
}

std::string TFormulaEvaluator::EvaluateWithDecimals(std::string_view compiled, int decimals) {
  std::string r = EvaluateFormula(compiled);
  if (r.empty())
    return r;
  // The type letter at the front of the compiled text also decides how the result is written for
  // the cell.
  return FormatResultForCell(compiled.empty() ? '*' : compiled[0], decimals, r);
}

std::string TFormulaEvaluator::EvaluateSourceText(std::string_view text) {
  TFormulaCompiler *compiler = context_.Compiler();
  // The depth limit is answered with the abort value here, not with an exception as in
  // EvaluateNested.
  if (!compiler || depth_ >= kMaxEvalDepth)
    return std::string(kAbortValue);
  std::string code = compiler->CompileFormulaTextQuiet(&report_, "", text);
  TFormulaEvaluator nested(report_, context_);
  // A new evaluator does not know how deep it stands, so the depth has to be handed on for the
  // limit to hold.
  nested.depth_ = depth_ + 1;
  return nested.EvaluateToText(code);
}

void PriorReferencesOf(std::string_view compiled, std::vector<std::string> &refs) {
  std::size_t pos = 0;
  while (pos < compiled.size()) {
    // A missing separator gives npos, which the minimum turns into the end of the text, so the
    // last token is seen too.
    std::size_t end = std::min(compiled.find('\x01', pos), compiled.size());
    std::string_view tok = compiled.substr(pos, end - pos);
    // References are appended in order, repeated ones included, to whatever the caller's list
    // already holds.
    if (tok.starts_with("@-"))
      refs.emplace_back(tok);
    pos = end + 1;
  }
}

TExpList TokenizeCompiledFormula(IFormulaReport &report, std::string_view code) {
  TExpList list;
  if (code.empty())
    return list;
  list.TypeLetter = code[0];
  std::size_t pos = 1;
  if (pos < code.size() && static_cast<unsigned char>(code[pos]) <= ' ')
    ++pos;
  // The literal is written in two pieces because a hex escape takes in every hex digit that
  // follows and would swallow the 15.
  list.HasIf = code.find("\x01"
                         "15\x01)",
                         pos) != std::string_view::npos;
  while (true) {
    while (pos < code.size() && static_cast<unsigned char>(code[pos]) <= ' ')
      ++pos;
    if (pos >= code.size())
      break;
    std::size_t end = std::min(code.find('\x01', pos), code.size());
    std::string_view tok = code.substr(pos, end - pos);
    pos = end;
    TExpItem item;
    item.Text = std::string(tok);
    const char c = tok[0];
    // The words NULL, TRUE and FALSE have to be caught here, or the letter branch below would take
    // them for cells.
    if (c == '"' || c == '#' || c == '.' || EvalIsDigit(c) || tok == "NULL" || tok == "TRUE" ||
        tok == "FALSE") {
      item.Kind = TExpItem::Constant;
    } else if (std::string_view("!&*+/=^|~").find(c) != std::string_view::npos) {
      item.Kind = TExpItem::Operator;
    } else if (c == '(') {
      item.Kind = TExpItem::Open;
      const std::pair<std::string_view, std::uint8_t> clauses[] = {{"(SUMIF;", TExpItem::SumIf},
                                                                   {"(COUNTIF;", TExpItem::CountIf},
                                                                   {"(MAXIF;", TExpItem::MaxIf}};
      for (const auto &[prefix, kind] : clauses) {
        if (!tok.starts_with(prefix))
          continue;
        std::size_t close = code.find("%)%", pos);
        if (close == std::string_view::npos)
          close = code.size(); // a damaged clause: its aggregate fails
        item.Kind = kind;
        // Only the body is kept as text. RunItems gets the opening back from the item's kind.
        item.Text = std::string(code.substr(pos, close - pos));
        // The minimum keeps the position within the text when the clause has no end mark.
        pos = std::min(close + 3, code.size());
      }
    } else if (c == ')') {
      item.Kind = TExpItem::Close;
    } else if (c == '-') {
      // The same rule as in Step: a minus alone is the operator, otherwise it starts a constant.
      item.Kind = tok.size() == 1 ? TExpItem::Operator : TExpItem::Constant;
    } else if (c == '<' || c == '>') {
      item.Kind = TExpItem::Operator;
      if (tok.size() > 1)
        item.Text = tok == "<=" ? "L" : tok == "<>" ? "N" : tok == ">=" ? "G" : item.Text;
    } else if (c == '@') {
      item.Kind = TExpItem::Prior;
    } else if (EvalIsLetter(c)) {
      item.Kind = tok.find(':') != std::string_view::npos ? TExpItem::Array : TExpItem::Cell;
      if (item.Kind == TExpItem::Cell) {
        std::size_t sep = tok.find("->");
        // Resolved once for all runs of the list, which therefore must not outlive the reports it
        // points to. A null report reads as an empty value in RunItems.
        item.Report = ReportOfReference(report, tok);
        item.CellName = gbk::UpperCase(sep == std::string_view::npos ? tok : tok.substr(sep + 2));
      }
    } else {
      // A token of no known kind leaves no item behind.
      continue;
    }
    list.Items.push_back(std::move(item));
  }
  // Built last, as it is derived from the complete list of items.
  list.Numeric = MakeNumericForm(list);
  return list;
}

std::string TFormulaEvaluator::EvaluateTokens(const TExpList &list) {
  // With neither items nor a type letter there is no formula, and the result is the abort value.
  // With a letter but no items the run goes ahead and shapes the NULL of an empty stack.
  if (list.Items.empty() && !list.TypeLetter)
    return std::string(kAbortValue);
  try {
    // The run gets no text: with split items, nothing is looked up by position.
    TRun run(*this, {});
    return run.RunItems(list);
  } catch (const TEvalAbort &) {
  } catch (const std::exception &) {
    // Calculation never raises: a built-in's error ends the formula.
  }
  return std::string(kAbortValue);
}

} // namespace calc
