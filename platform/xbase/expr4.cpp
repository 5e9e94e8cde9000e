/*
 * Compiles an xBase expression over one table into a tree of typed nodes, then evaluates that tree
 * against raw record bytes. Expr4::Parse runs ExprParser, which binds field names to Field4
 * pointers, checks operand types and settles the type and width of a node before any record is
 * read. ExprEval walks the finished tree without repeating those checks, so a rule changed in the
 * parser's Call usually needs its twin changed in the evaluator's Call. Dates travel as Julian day
 * numbers in Value4::number, with 0 standing for a blank date. After parsing, FindFastForms marks
 * two common shapes that JoinedFieldsText and True answer without a full evaluation.
 */
#include "platform/xbase/expr4.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/number_text.h"
#include "platform/xbase/data4.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace xbase {

namespace expr4 {

// Converts with saturation: the bounds are tested as doubles before the cast, because casting a
// double that does not fit into a long is undefined. Fractions are cut toward zero, so 3.9 gives
// 3.
long ClampToLong(double v, long lo, long hi) {
  // Only NaN differs from itself; it would also fail both range tests below and reach the cast.
  if (!(v == v))
    return lo;
  if (v <= double(lo))
    return lo;
  if (v >= double(hi))
    return hi;
  return long(v);
}

// Counts years from March, so that the leap day falls at the end of the shifted year and needs no
// special case. For 2000-01-01: a is 1, yy 6799, mm 10, and the sum is 1 + 306 + 2481635 + 1699 -
// 67 + 16 - 32045 = 2451545.
long JulianDay(int y, int m, int d) {
  int a = (14 - m) / 12;
  long yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Inverse of JulianDay: peels off centuries (b), years (dd) and March-based months (mm) in turn.
// For 2451545: b is 67, dd 99, e 306 and mm 10, which gives day 1, month 10 + 3 - 12 = 1 and year
// 6700 + 99 - 4800 + 1 = 2000.
void FromJulianDay(long jd, int &y, int &m, int &d) {
  long a = jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  d = int(e - (153 * mm + 2) / 5 + 1);
  m = int(mm + 3 - 12 * (mm / 10));
  y = int(100 * b + dd - 4800 + mm / 10);
}

// Reads YYYYMMDD from the first eight bytes and ignores whatever follows. Short text, a non-digit
// (so a blank date field too), month 13 or day 0 gives 0, the blank date.
long JulianFromText(std::string_view s) {
  if (s.size() < 8)
    return 0;
  int v[3] = {0, 0, 0};
  const size_t pos[3] = {0, 4, 6}, len[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k)
    for (size_t i = pos[k]; i < pos[k] + len[k]; ++i) {
      if (s[i] < '0' || s[i] > '9')
        return 0;
      v[k] = v[k] * 10 + (s[i] - '0');
    }
  int y = v[0], m = v[1], d = v[2];
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31)
    return 0;
  return JulianDay(y, m, d);
}

// The result is eight characters in all cases, either digits or blanks. The callers that cut out
// month or day by position, and those that test the first character for a blank, depend on this.
std::string TextFromJulian(long jd) {
  if (jd <= 0)
    return std::string(8, ' ');
  int y, m, d;
  FromJulianDay(jd, y, m, d);
  // Callers clamp to 9999999, which lies past the last four-digit year (9999-12-31 is day
  // 5373484), so such a day prints as blanks instead of overrunning the eight characters.
  if (y < 0 || y > 9999)
    return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

// Right-aligns the number in exactly len characters, len being capped at 64; a len of 0 or less
// gives empty text. With 123.456, len 5 and dec 2, "123.46" needs six characters, so the next
// round tries one decimal and returns "123.5".
std::string NumberText(double v, int len, int dec) {
  if (len <= 0)
    return std::string();
  len = std::min(len, 64);
  dec = std::clamp(dec, 0, len);
  if (!std::isfinite(v))
    return std::string(size_t(len), '*');
  // A number too wide for its decimals gives up decimals, as few as it
  // must, before the whole field turns to asterisks: each width rounds the
  // value anew, halves away from zero, as the engine's STR() does.
  for (int d = dec; d >= 0; --d) {
    double scale = std::pow(10.0, d);
    double r = std::round(v * scale) / scale;
    // Scaling a huge value can overflow to infinity; the unrounded value is then used instead.
    if (!std::isfinite(r))
      r = v;
    if (r == 0)
      r = 0; // what rounds to zero shows no minus sign
    const std::string digits = rtl::FloatToFixedText(r, d);
    if (digits.size() <= size_t(len))
      return std::string(size_t(len) - digits.size(), ' ') + digits;
  }
  return std::string(size_t(len), '*');
}

// The sortable 8-byte form of a number: the IEEE bytes big-endian, the sign
// bit set for non-negative values and every bit inverted for negative ones.
std::string SortableNumber(double v) {
  if (v == 0)
    v = 0; // -0 sorts as 0
  // Compared byte by byte, the results order as the numbers do: 1.0 (3FF0...) becomes BFF0...,
  // -1.0 (BFF0...) becomes 400FFF... and -2.0 (C000...) becomes 3FFFFF.... Inverting the negatives
  // is what puts -2 before -1.
  uint64_t u = std::bit_cast<uint64_t>(v);
  if (v >= 0)
    u |= uint64_t(1) << 63;
  else
    u = ~u;
  std::string out(8, '\0');
  rtl::PutBE64(reinterpret_cast<unsigned char *>(out.data()), u);
  return out;
}

// Display text of a value. A number without a width gets 10 characters; text is returned at its
// own length, not padded to v.len.
std::string ValueText(const Value4 &v) {
  switch (v.type) {
  case 'N':
    return NumberText(v.number, v.len > 0 ? v.len : 10, v.dec);
  case 'D':
    return TextFromJulian(ClampToLong(v.number, 0, 9999999));
  case 'L':
    return v.logical ? "T" : "F";
  default:
    return v.text;
  }
}

} // namespace expr4

using namespace expr4;

// Node kinds and functions of parsed expressions.
namespace expr4node {
// Constant and Field are the leaves of the tree; Unary and Binary are told apart further by
// Node::op, and Call by Node::func.
enum class ENodeKind { Constant, Field, Unary, Binary, Call };

// A new function needs an entry here, a row in kExprFuncs and a case in both the parser's and the
// evaluator's Call. NodeSameOn needs one too if the result depends on more than its arguments.
enum class EFunc {
  Ascend,
  Descend,
  Dtos,
  Dtoc,
  Ctod,
  Stod,
  Date,
  Iif,
  Str,
  Upper,
  Lower,
  Substr,
  Left,
  Right,
  Trim,
  Ltrim,
  Alltrim,
  Deleted,
  Val,
  Recno,
  Len,
  Round,
  Int,
  Abs,
  Day,
  Month,
  Year,
  Empty,
  Space,
  Max,
  Min
};

} // namespace expr4node

using namespace expr4node;

namespace {

// "M/D/Y" as sscanf's "%d/%d/%d" reads it: blanks and a sign before each
// number, the slashes right after the digits; the rest of the text ignored.
bool ReadSlashedDate(std::string_view text, int parts[3]) {
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (text.empty() || text.front() != '/')
        return false;
      text.remove_prefix(1);
    }
    std::size_t used = 0;
    // The number is read as 64 bits and clamped first, so an overlong run of digits cannot wrap
    // round into a plausible month or day.
    parts[k] = static_cast<int>(
        std::clamp<std::int64_t>(rtl::LeadingInt64(text, &used), INT32_MIN, INT32_MAX));
    // No characters consumed means there was no number here, which is different from having read a
    // 0.
    if (used == 0)
      return false;
    text.remove_prefix(used);
  }
  return true;
}

// One callable name; both argument bounds are inclusive and are checked once the whole argument
// list has been parsed.
struct FuncInfo {
  const char *name;
  EFunc func;
  int minArgs, maxArgs;
};

// Names must be in upper case, since the parser upper-cases what it reads and compares exactly.
// TRIM and RTRIM share one function, so both evaluate alike.
constexpr FuncInfo kExprFuncs[] = {
    {"ASCEND", EFunc::Ascend, 1, 1},   {"DESCEND", EFunc::Descend, 1, 1},
    {"DTOS", EFunc::Dtos, 1, 1},       {"DTOC", EFunc::Dtoc, 1, 1},
    {"CTOD", EFunc::Ctod, 1, 1},       {"STOD", EFunc::Stod, 1, 1},
    {"DATE", EFunc::Date, 0, 0},       {"IIF", EFunc::Iif, 3, 3},
    {"STR", EFunc::Str, 1, 3},         {"UPPER", EFunc::Upper, 1, 1},
    {"LOWER", EFunc::Lower, 1, 1},     {"SUBSTR", EFunc::Substr, 2, 3},
    {"LEFT", EFunc::Left, 2, 2},       {"RIGHT", EFunc::Right, 2, 2},
    {"TRIM", EFunc::Trim, 1, 1},       {"RTRIM", EFunc::Trim, 1, 1},
    {"LTRIM", EFunc::Ltrim, 1, 1},     {"ALLTRIM", EFunc::Alltrim, 1, 1},
    {"DELETED", EFunc::Deleted, 0, 0}, {"VAL", EFunc::Val, 1, 1},
    {"RECNO", EFunc::Recno, 0, 0},     {"LEN", EFunc::Len, 1, 1},
    {"ROUND", EFunc::Round, 2, 2},     {"INT", EFunc::Int, 1, 1},
    {"ABS", EFunc::Abs, 1, 1},         {"DAY", EFunc::Day, 1, 1},
    {"MONTH", EFunc::Month, 1, 1},     {"YEAR", EFunc::Year, 1, 1},
    {"EMPTY", EFunc::Empty, 1, 1},     {"SPACE", EFunc::Space, 1, 1},
    {"MAX", EFunc::Max, 2, 2},         {"MIN", EFunc::Min, 2, 2},
};

// Drops trailing blanks and NUL bytes. The result is a view into the caller's text, so a caller
// passing a temporary must copy the view within the same statement.
std::string_view RightTrim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

std::string_view LeftTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
    s.remove_prefix(1);
  return s;
}

// Blank text counts as 0, which is how an unfilled numeric field reads.
double ParseNumberText(std::string_view s) {
  std::string t(LeftTrim(RightTrim(s)));
  if (t.empty())
    return 0;
  return rtl::LeadingFloat(t);
}

// The length is taken before the move, which may leave s empty.
Value4 MakeText(std::string s) {
  Value4 v;
  v.type = 'C';
  v.len = int(s.size());
  v.text = std::move(s);
  return v;
}

// With the default len of 0 the value has no width of its own, and ValueText falls back to 10.
Value4 MakeNumber(double n, int len = 0, int dec = 0) {
  Value4 v;
  v.type = 'N';
  v.number = n;
  v.len = len;
  v.dec = dec;
  return v;
}

Value4 MakeLogical(bool b) {
  Value4 v;
  v.type = 'L';
  v.logical = b;
  v.len = 1;
  return v;
}

// Takes a Julian day number; 0 makes the blank date.
Value4 MakeDate(double jd) {
  Value4 v;
  v.type = 'D';
  v.number = jd;
  v.len = 8;
  return v;
}

} // namespace

// One step of a parsed expression. A node owns its arguments, while field only points into the
// table's own field list, so the tree must not be used after those fields are gone.
struct Expr4::Node {
  ENodeKind kind = ENodeKind::Constant;
  char type = 'C'; // result type, known at parse time
  int len = 0, dec = 0;
  // Filled for Constant nodes only; the parser reads it to learn literal widths and the evaluator
  // returns a copy.
  Value4 constant;
  const Field4 *field = nullptr;
  std::string op; // operator text for Unary and Binary
  EFunc func = EFunc::Ascend;
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = Expr4::Node;

// Recursive descent, one method for each level of binding, from loosest to tightest: Or, And, Not,
// Compare, Sum, Product, Power, Unary, Primary. A null result means that the parse has failed and
// error is already set, so callers just pass the null on.
struct ExprParser {
  Data4 &data;
  std::string_view src;
  // Next unread character; it never passes src.size(), which Symbol relies on because substr
  // throws beyond the end.
  size_t pos = 0;
  std::string error;
  int depth = 0;

  // Nesting is bounded so that a hostile text cannot exhaust the stack.
  struct DepthGuard {
    // Holds a reference to the parser's own counter, so every return path out of a guarded method,
    // early ones included, gives its level back.
    int &d;
    explicit DepthGuard(int &depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };
  // Counts guarded calls, not parentheses. Or, Not and Unary each take a level, so one parenthesis
  // costs three: 65 nested ones reach depth 198, and the 66th fails at 201. Those three methods
  // are the points through which the grammar re-enters itself.
  static constexpr int kMaxDepth = 200;

  // Keeps the first message only, since the innermost failure is the precise one and outer levels
  // may fail in its wake. It returns false so that it can serve in a condition or before a comma
  // and nullptr.
  bool Fail(const std::string &what) {
    if (error.empty())
      error = what + " in expression: " + std::string(src);
    return false;
  }

  void SkipSpace() {
    while (pos < src.size() &&
           (src[pos] == ' ' || src[pos] == '\t' || src[pos] == '\r' || src[pos] == '\n'))
      ++pos;
  }

  // Matches a dotted word operator such as .AND. (case-insensitive).
  bool Dotted(const char *word) {
    // word must be given in upper case, as only the source side is folded. Without a match,
    // nothing but blanks has been consumed, so the caller can go on to try another word.
    SkipSpace();
    size_t n = std::strlen(word);
    if (pos + n > src.size())
      return false;
    for (size_t i = 0; i < n; ++i)
      if (gbk::AsciiUpper(src[pos + i]) != word[i])
        return false;
    pos += n;
    return true;
  }

  // A plain prefix test: "<" also matches the start of "<=", so callers with several candidates
  // must try the longer ones first.
  bool Symbol(std::string_view sym) {
    SkipSpace();
    if (src.substr(pos, sym.size()) != sym)
      return false;
    pos += sym.size();
    return true;
  }

  // Entry point for a whole expression, for the inside of parentheses and for each function
  // argument. Operators of equal rank group to the left.
  std::unique_ptr<Node> Or() {
    DepthGuard guard(depth);
    if (depth > kMaxDepth)
      return Fail("Expression nested too deeply"), nullptr;
    auto left = And();
    while (left && Dotted(".OR."))
      left = Logical(std::move(left), And(), ".OR.");
    return left;
  }

  std::unique_ptr<Node> And() {
    auto left = Not();
    while (left && Dotted(".AND."))
      left = Logical(std::move(left), Not(), ".AND.");
    return left;
  }

  // Joins two logical operands. There is no conversion from numbers or text, so a numeric field
  // beside .AND. is refused here. A null b has already reported its own error.
  std::unique_ptr<Node> Logical(std::unique_ptr<Node> a, std::unique_ptr<Node> b, const char *op) {
    if (!b)
      return nullptr;
    if (a->type != 'L' || b->type != 'L')
      return Fail(std::string("Operand of ") + op + " is not logical"), nullptr;
    auto n = std::make_unique<Node>();
    n->kind = ENodeKind::Binary;
    n->type = 'L';
    n->len = 1;
    n->op = op;
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }

  std::unique_ptr<Node> Not() {
    DepthGuard guard(depth);
    if (depth > kMaxDepth)
      return Fail("Expression nested too deeply"), nullptr;
    // "!" is a negation only when "=" does not follow; otherwise it belongs to the comparison
    // "!=".
    if (Dotted(".NOT.") || (SkipSpace(), pos < src.size() && src[pos] == '!' &&
                                                 (pos + 1 >= src.size() || src[pos + 1] != '=')
                                             ? (++pos, true)
                                             : false)) {
      // Recursing here lets negations stack. Since Compare lies below this level, .NOT. A = B
      // negates the whole comparison, not A.
      auto a = Not();
      if (!a)
        return nullptr;
      if (a->type != 'L')
        return Fail("Operand of .NOT. is not logical"), nullptr;
      auto n = std::make_unique<Node>();
      n->kind = ENodeKind::Unary;
      n->type = 'L';
      n->len = 1;
      n->op = ".NOT.";
      n->args.push_back(std::move(a));
      return n;
    }
    return Compare();
  }

  // Takes at most one comparison. In A < B < C the second "<" stays unread, and Parse or the
  // enclosing parenthesis then rejects it.
  std::unique_ptr<Node> Compare() {
    auto left = Sum();
    if (!left)
      return nullptr;
    // The two-character operators come before their one-character prefixes; with "<" ahead of
    // "<=", the "=" would be left over as the start of the right operand.
    static const char *const ops[] = {"==", "<>", "!=", "<=", ">=", "=", "#", "<", ">", "$"};
    for (const char *op : ops) {
      if (Symbol(op)) {
        auto right = Sum();
        if (!right)
          return nullptr;
        std::string o = op;
        // The three spellings of "not equal" become one, so that the evaluator has a single form
        // to test.
        if (o == "!=" || o == "#")
          o = "<>";
        // "$" looks for text within text and needs characters on both sides; the others need equal
        // types, which lets the evaluator choose its comparison by the left value alone.
        if (o == "$" ? (left->type != 'C' || right->type != 'C') : left->type != right->type)
          return Fail("Operands of " + std::string(op) + " differ in type"), nullptr;
        auto n = std::make_unique<Node>();
        n->kind = ENodeKind::Binary;
        n->type = 'L';
        n->len = 1;
        n->op = o;
        n->args.push_back(std::move(left));
        n->args.push_back(std::move(right));
        return n;
      }
    }
    return left;
  }

  // Both signs are shared by text, numbers and dates, so the result type comes from the pair of
  // operands. Date plus or minus number is a date, number plus date is a date, and date minus date
  // is a number of days. Number minus date and date plus date are refused.
  std::unique_ptr<Node> Sum() {
    auto left = Product();
    while (left) {
      char op;
      SkipSpace();
      if (pos < src.size() && (src[pos] == '+' || src[pos] == '-'))
        op = src[pos++];
      else
        break;
      auto right = Product();
      if (!right)
        return nullptr;
      auto n = std::make_unique<Node>();
      n->kind = ENodeKind::Binary;
      n->op = std::string(1, op);
      char a = left->type, b = right->type;
      if (a == 'C' && b == 'C') {
        n->type = 'C';
        // Joined widths add up: DTOS of a date followed by a 20-character field gives 8 + 20 = 28.
        n->len = left->len + right->len;
      } else if (a == 'N' && b == 'N') {
        n->type = 'N';
        n->len = std::max(left->len, right->len);
        n->dec = std::max(left->dec, right->dec);
      } else if (a == 'D' && b == 'N') {
        n->type = 'D';
        n->len = 8;
      } else if (a == 'N' && b == 'D' && op == '+') {
        n->type = 'D';
        n->len = 8;
      } else if (a == 'D' && b == 'D' && op == '-') {
        n->type = 'N';
        n->len = 10;
      } else {
        return Fail(std::string("Operands of ") + op + " differ in type"), nullptr;
      }
      n->args.push_back(std::move(left));
      n->args.push_back(std::move(right));
      left = std::move(n);
    }
    return left;
  }

  // Multiplication, division and remainder share one rank and group to the left, so 12 / 4 * 3 is
  // 9.
  std::unique_ptr<Node> Product() {
    auto left = Power();
    while (left) {
      SkipSpace();
      if (pos >= src.size() || (src[pos] != '*' && src[pos] != '/' && src[pos] != '%') ||
          src.substr(pos, 2) == "**")
        break;
      char op = src[pos++];
      auto right = Power();
      if (!right)
        return nullptr;
      left = Arith(std::move(left), std::move(right), std::string(1, op));
    }
    return left;
  }

  // Groups to the left as well: 2^3^2 is (2^3)^2 = 64. The operands come from Unary, so a sign
  // binds tighter than the power and -2^2 is 4.
  std::unique_ptr<Node> Power() {
    auto left = Unary();
    while (left && (Symbol("**") || Symbol("^"))) {
      auto right = Unary();
      if (!right)
        return nullptr;
      left = Arith(std::move(left), std::move(right), "^");
    }
    return left;
  }

  // Shared by Product and Power. The node takes the larger width and the larger number of decimals
  // of its operands.
  std::unique_ptr<Node> Arith(std::unique_ptr<Node> a, std::unique_ptr<Node> b,
                              const std::string &op) {
    if (!a || !b)
      return nullptr;
    if (a->type != 'N' || b->type != 'N')
      return Fail("Operand of " + op + " is not numeric"), nullptr;
    auto n = std::make_unique<Node>();
    n->kind = ENodeKind::Binary;
    n->type = 'N';
    n->len = std::max(a->len, b->len);
    n->dec = std::max(a->dec, b->dec);
    n->op = op;
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }

  std::unique_ptr<Node> Unary() {
    DepthGuard guard(depth);
    if (depth > kMaxDepth)
      return Fail("Expression nested too deeply"), nullptr;
    SkipSpace();
    if (pos < src.size() && (src[pos] == '-' || src[pos] == '+')) {
      char op = src[pos++];
      auto a = Unary();
      if (!a)
        return nullptr;
      if (a->type != 'N')
        return Fail("Operand of unary minus is not numeric"), nullptr;
      // A plus sign leaves no node behind, so +5 remains a Constant. -5 becomes a Unary node,
      // which Call's constInt does not treat as a literal.
      if (op == '+')
        return a;
      auto n = std::make_unique<Node>();
      n->kind = ENodeKind::Unary;
      n->type = 'N';
      n->len = a->len;
      n->dec = a->dec;
      n->op = "-";
      n->args.push_back(std::move(a));
      return n;
    }
    return Primary();
  }

  // The type and widths are copied to the node before v is moved away.
  std::unique_ptr<Node> Constant(Value4 v) {
    auto n = std::make_unique<Node>();
    n->kind = ENodeKind::Constant;
    n->type = v.type;
    n->len = v.len;
    n->dec = v.dec;
    n->constant = std::move(v);
    return n;
  }

  std::unique_ptr<Node> Primary() {
    SkipSpace();
    if (pos >= src.size())
      return Fail("Unexpected end"), nullptr;
    char c = src[pos];
    if (c == '(') {
      ++pos;
      auto inner = Or();
      if (!inner)
        return nullptr;
      if (!Symbol(")"))
        return Fail("Missing )"), nullptr;
      return inner;
    }
    if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      // There is no escape character: the text runs to the first closing mark. The bracket form
      // can therefore hold both kinds of quotes.
      size_t end = src.find(close, pos + 1);
      if (end == std::string_view::npos)
        return Fail("Unterminated text"), nullptr;
      std::string text(src.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      return Constant(MakeText(std::move(text)));
    }
    // A leading dot starts a number only when a digit follows; this keeps .T. and .F. for the
    // branch below.
    if ((c >= '0' && c <= '9') ||
        (c == '.' && pos + 1 < src.size() && src[pos + 1] >= '0' && src[pos + 1] <= '9')) {
      size_t start = pos;
      while (pos < src.size() && ((src[pos] >= '0' && src[pos] <= '9') || src[pos] == '.'))
        ++pos;
      std::string digits(src.substr(start, pos - start));
      size_t dot = digits.find('.');
      // The literal's own spelling sets its format: "12.50" has five characters with the dot at
      // index 2, so the width is 5 and the decimals are 5 - 2 - 1 = 2.
      int dec = dot == std::string::npos ? 0 : int(digits.size() - dot - 1);
      return Constant(MakeNumber(rtl::LeadingFloat(digits), int(digits.size()), dec));
    }
    if (c == '.') {
      for (const char *t : {".T.", ".Y."})
        if (Dotted(t))
          return Constant(MakeLogical(true));
      for (const char *f : {".F.", ".N."})
        if (Dotted(f))
          return Constant(MakeLogical(false));
      return Fail("Unknown operator"), nullptr;
    }
    // The cast matters because isalpha is undefined for negative values, which bytes above 127 are
    // where char is signed.
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_'))
      return Fail("Unexpected character '" + std::string(1, c) + "'"), nullptr;
    size_t start = pos;
    while (pos < src.size() &&
           (std::isalnum(static_cast<unsigned char>(src[pos])) || src[pos] == '_'))
      ++pos;
    std::string name(src.substr(start, pos - start));
    for (char &ch : name)
      ch = gbk::AsciiUpper(ch);
    if (Symbol("->")) {
      // An alias names this table; the field follows.
      SkipSpace();
      size_t fs = pos;
      while (pos < src.size() &&
             (std::isalnum(static_cast<unsigned char>(src[pos])) || src[pos] == '_'))
        ++pos;
      // The alias is overwritten without being compared with anything; the lookup is in this table
      // whatever name stood before the arrow.
      name.assign(src.substr(fs, pos - fs));
      for (char &ch : name)
        ch = gbk::AsciiUpper(ch);
      if (name.empty())
        return Fail("Missing field name"), nullptr;
      return FieldNode(name);
    }
    // Only the parenthesis decides between function and field, so a field called DATE is still
    // reachable as DATE without parentheses.
    SkipSpace();
    if (pos < src.size() && src[pos] == '(') {
      ++pos;
      return Call(name);
    }
    return FieldNode(name);
  }

  // Resolves the name once, at parse time, and folds the table's field types into the four that
  // expressions know: N, D, L and C.
  std::unique_ptr<Node> FieldNode(const std::string &name) {
    Field4 *f = data.Field(name);
    if (!f)
      return Fail("Unknown field " + name), nullptr;
    auto n = std::make_unique<Node>();
    n->kind = ENodeKind::Field;
    n->field = f;
    switch (f->type) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
      n->type = 'N';
      // An integer field needs 11 characters at most, as in -2147483648. The two eight-byte
      // numeric types, B and Y, get a fixed 20.
      n->len = f->type == 'I' ? 11 : (f->type == 'B' || f->type == 'Y') ? 20 : f->len;
      n->dec = f->dec;
      break;
    case 'D':
    case 'T':
      n->type = 'D';
      n->len = 8;
      break;
    case 'L':
      n->type = 'L';
      n->len = 1;
      break;
    default:
      n->type = 'C';
      // A memo has no fixed width, and FieldValue yields empty text for it.
      n->len = f->IsMemo() ? 0 : f->len;
      break;
    }
    return n;
  }

  // Called with the opening parenthesis already consumed. It parses the arguments first, then
  // checks their number, then their types, and last settles the result's type and width.
  std::unique_ptr<Node> Call(const std::string &name) {
    const FuncInfo *info = nullptr;
    for (const FuncInfo &fi : kExprFuncs)
      if (name == fi.name)
        info = &fi;
    if (!info)
      return Fail("Unknown function " + name), nullptr;
    auto n = std::make_unique<Node>();
    n->kind = ENodeKind::Call;
    n->func = info->func;
    // The empty list is tested first, since Or would report the closing parenthesis of DATE() as
    // an unexpected character.
    if (!Symbol(")")) {
      do {
        auto a = Or();
        if (!a)
          return nullptr;
        n->args.push_back(std::move(a));
      } while (Symbol(","));
      if (!Symbol(")"))
        return Fail("Missing ) after arguments of " + name), nullptr;
    }
    int count = int(n->args.size());
    // Must come before the switch, whose cases index the arguments without looking at the count
    // again.
    if (count < info->minArgs || count > info->maxArgs)
      return Fail("Wrong number of arguments to " + name), nullptr;
    auto argType = [&](int i) { return n->args[size_t(i)]->type; };
    auto need = [&](int i, char t) {
      return argType(i) == t ? true : Fail("Wrong argument type to " + name);
    };
    // A width can be known before evaluation only when the argument is a literal; otherwise the
    // caller's fallback stands in. The clamp keeps the conversion to int in range while still
    // reaching past the 65535 that SPACE allows.
    auto constInt = [&](int i, int fallback) {
      const Node &a = *n->args[size_t(i)];
      return a.kind == ENodeKind::Constant ? int(ClampToLong(a.constant.number, -70000, 70000))
                                           : fallback;
    };
    int len0 = n->args.empty() ? 0 : n->args[0]->len;
    switch (info->func) {
    case EFunc::Ascend:
    case EFunc::Descend:
      n->type = 'C';
      // These widths match what OrderedText produces: text keeps its length, a logical becomes one
      // letter, and numbers and dates take eight bytes.
      n->len = argType(0) == 'C' ? len0 : argType(0) == 'L' ? 1 : 8;
      break;
    case EFunc::Dtos:
    case EFunc::Dtoc:
      if (!need(0, 'D'))
        return nullptr;
      n->type = 'C';
      n->len = 8;
      break;
    case EFunc::Ctod:
    case EFunc::Stod:
      if (!need(0, 'C'))
        return nullptr;
      n->type = 'D';
      n->len = 8;
      break;
    case EFunc::Date:
      n->type = 'D';
      n->len = 8;
      break;
    case EFunc::Iif:
      if (!need(0, 'L'))
        return nullptr;
      if (argType(1) != argType(2))
        return Fail("IIF branches differ in type"), nullptr;
      n->type = argType(1);
      // The result must be wide enough for either branch; the evaluator pads character results to
      // this width.
      n->len = std::max(n->args[1]->len, n->args[2]->len);
      n->dec = std::max(n->args[1]->dec, n->args[2]->dec);
      break;
    case EFunc::Str:
      // Report tables key logical cells as STR(<field>): a logical counts
      // as 1 or 0 here, so such keys sort false before true.
      if (argType(0) != 'L' && !need(0, 'N'))
        return nullptr;
      for (int i = 1; i < count; ++i)
        if (!need(i, 'N'))
          return nullptr;
      n->type = 'C';
      // The same limits and the same default of 10 as in the evaluator, so the declared width
      // agrees with the text STR returns for a literal width.
      n->len = count > 1 ? std::clamp(constInt(1, 10), 1, 64) : 10;
      break;
    case EFunc::Upper:
    case EFunc::Lower:
    case EFunc::Trim:
    case EFunc::Ltrim:
    case EFunc::Alltrim:
      if (!need(0, 'C'))
        return nullptr;
      n->type = 'C';
      n->len = len0;
      break;
    case EFunc::Substr:
      if (!need(0, 'C') || !need(1, 'N') || (count > 2 && !need(2, 'N')))
        return nullptr;
      n->type = 'C';
      // For a 20-character field, SUBSTR(NAME, 3, 5) declares 5 and SUBSTR(NAME, 3) declares 20 -
      // (3 - 1) = 18. A start that is no literal counts as 1 and a count that is no literal as the
      // full width, so neither narrows the result.
      n->len = count > 2 ? std::max(0, constInt(2, len0))
                         : std::max(0, len0 - std::max(0, constInt(1, 1) - 1));
      break;
    case EFunc::Left:
    case EFunc::Right:
      if (!need(0, 'C') || !need(1, 'N'))
        return nullptr;
      n->type = 'C';
      // LEFT and RIGHT cannot widen their argument, so a literal 30 on a 20-character field
      // declares 20.
      n->len = std::clamp(constInt(1, len0), 0, std::max(len0, 0));
      break;
    case EFunc::Deleted:
      n->type = 'L';
      n->len = 1;
      break;
    case EFunc::Val:
      if (!need(0, 'C'))
        return nullptr;
      n->type = 'N';
      n->len = 20;
      n->dec = 2;
      break;
    case EFunc::Recno:
      n->type = 'N';
      n->len = 10;
      break;
    case EFunc::Len:
      if (!need(0, 'C'))
        return nullptr;
      n->type = 'N';
      n->len = 10;
      break;
    case EFunc::Round:
    case EFunc::Int:
    case EFunc::Abs:
      if (!need(0, 'N') || (count > 1 && !need(1, 'N')))
        return nullptr;
      n->type = 'N';
      n->len = n->args[0]->len;
      n->dec = info->func == EFunc::Int ? 0 : n->args[0]->dec;
      break;
    case EFunc::Day:
    case EFunc::Month:
    case EFunc::Year:
      if (!need(0, 'D'))
        return nullptr;
      n->type = 'N';
      n->len = info->func == EFunc::Year ? 4 : 2;
      break;
    case EFunc::Empty:
      n->type = 'L';
      n->len = 1;
      break;
    case EFunc::Space:
      if (!need(0, 'N'))
        return nullptr;
      n->type = 'C';
      n->len = std::clamp(constInt(0, 0), 0, 65535);
      break;
    case EFunc::Max:
    case EFunc::Min:
      // Any type will do so long as both agree, because the evaluator orders the two with the same
      // Compare that serves "<".
      if (argType(0) != argType(1))
        return Fail("Arguments of " + name + " differ in type"), nullptr;
      n->type = argType(0);
      n->len = std::max(n->args[0]->len, n->args[1]->len);
      n->dec = std::max(n->args[0]->dec, n->args[1]->dec);
      break;
    }
    return n;
  }
};

// ASCEND's text of a value (DESCEND's with every byte inverted): characters
// as they are, logicals as T or F, numbers and dates in bytes that sort as
// they do.
void OrderedText(Value4 &&a, bool descend, std::string &s) {
  // Takes the value by rvalue so that character data can be moved instead of copied. Whatever s
  // held before is replaced.
  switch (a.type) {
  case 'C':
    s = std::move(a.text);
    break;
  case 'L':
    s = a.logical ? "T" : "F";
    break;
  default:
    s = SortableNumber(a.number);
    break;
  }
  // Inversion reverses byte order: 'A' (41 hex) becomes BE and 'B' (42 hex) becomes BD, so B now
  // sorts first.
  if (descend)
    for (char &ch : s)
      ch = char(~static_cast<unsigned char>(ch));
}

// Evaluates a tree against one record. It holds only a view of the bytes, which must outlive it,
// and changes nothing, so one parsed expression can serve any number of records. recNo is read by
// RECNO alone.
struct ExprEval {
  std::string_view record;
  long recNo;

  // Decodes a field's bytes by its stored type, while the value carries the type and widths the
  // parser gave the node.
  Value4 FieldValue(const Node &n) const {
    const Field4 &f = *n.field;
    Value4 v;
    v.type = n.type;
    v.len = n.len;
    v.dec = n.dec;
    // A record too short to hold the field gives blanks of the declared width for text and a
    // default value for the rest, instead of reading past the end.
    if (size_t(f.offset + f.len) > record.size())
      return v.type == 'C' ? MakeText(std::string(size_t(n.len), ' ')) : v;
    std::string_view raw = record.substr(size_t(f.offset), size_t(f.len));
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    switch (f.type) {
    case 'I':
      // The cast to int32_t restores the sign: the bytes FF FF FF FF become -1, not 4294967295.
      v.number = double(int32_t(rtl::GetLE32(p)));
      break;
    case 'B': {
      double d = rtl::GetLEDouble(p);
      // Stored bytes can spell a NaN or an infinity; as 0 they cannot upset later comparisons,
      // since a NaN is neither below nor above anything.
      v.number = std::isfinite(d) ? d : 0;
      break;
    }
    case 'Y': {
      // The field is an integer with four implied decimals, so a stored 12345 reads as 1.2345.
      v.number = double(int64_t(rtl::GetLE64(p))) / 10000.0;
      break;
    }
    case 'D':
      v.number = double(JulianFromText(raw));
      break;
    case 'T': {
      // The first four bytes are the Julian day. The rest of the field is not read, so two values
      // on the same day are equal in an expression.
      int32_t jd = int32_t(rtl::GetLE32(p));
      v.number = jd > 0 ? jd : 0;
      break;
    }
    case 'L':
      v.logical =
          !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
      break;
    default:
      // What is left of the numeric types, N and F, is stored as text and parsed here; a blank
      // field gives 0.
      if (v.type == 'N')
        v.number = ParseNumberText(raw);
      else if (f.IsMemo())
        v.text.clear();
      else
        v.text.assign(raw);
      break;
    }
    return v;
  }

  // Evaluates arguments before their operator, apart from .AND., .OR. and IIF, which may leave
  // some unevaluated.
  Value4 Eval(const Node &n) const {
    switch (n.kind) {
    case ENodeKind::Constant:
      return n.constant;
    case ENodeKind::Field:
      return FieldValue(n);
    case ENodeKind::Unary: {
      Value4 a = Eval(*n.args[0]);
      if (n.op == ".NOT.")
        return MakeLogical(!a.logical);
      // Negates in place, so the operand's width and decimals carry over to the result.
      a.number = -a.number;
      return a;
    }
    case ENodeKind::Binary:
      return Binary(n);
    case ENodeKind::Call:
      return Call(n);
    }
    return Value4();
  }

  // The node's type, settled by the parser, picks the branch: logical for comparisons, character
  // for joins, and arithmetic for the rest.
  Value4 Binary(const Node &n) const {
    const std::string &op = n.op;
    if (op == ".AND.") {
      // The right side is evaluated only when the left leaves the answer open.
      if (!Eval(*n.args[0]).logical)
        return MakeLogical(false);
      return MakeLogical(Eval(*n.args[1]).logical);
    }
    if (op == ".OR.") {
      if (Eval(*n.args[0]).logical)
        return MakeLogical(true);
      return MakeLogical(Eval(*n.args[1]).logical);
    }
    Value4 a = Eval(*n.args[0]);
    Value4 b = Eval(*n.args[1]);
    if (n.type == 'L')
      return MakeLogical(Compare(op, a, b));
    if (n.type == 'C') {
      if (op == "-") {
        // The left side's trailing blanks move to the end.
        std::string_view t = RightTrim(a.text);
        // For "AB  " - "C" there are two blanks to move, and the result is "ABC  ". The total
        // length stays the sum of both, as the parser declared.
        size_t blanks = a.text.size() - t.size();
        std::string r(t);
        r += b.text;
        r.append(blanks, ' ');
        return MakeText(std::move(r));
      }
      a.text += b.text;
      a.len = int(a.text.size());
      return a;
    }
    double x = a.number, y = b.number, r = 0;
    // The first character is enough here, because the dotted operators and the comparisons have
    // returned above.
    switch (op[0]) {
    case '+':
      r = x + y;
      break;
    case '-':
      r = x - y;
      break;
    case '*':
      r = x * y;
      break;
    case '/':
      // Division by zero gives 0, as does a remainder by zero below, so one bad record does not
      // stop an evaluation.
      r = y == 0 ? 0 : x / y;
      break;
    case '%':
      r = y == 0 ? 0 : std::fmod(x, y);
      break;
    case '^':
      r = std::pow(x, y);
      break;
    }
    // Overflow, or a power such as (-8)^0.5 that has no real result, becomes 0 as well.
    if (!std::isfinite(r))
      r = 0;
    return n.type == 'D' ? MakeDate(r) : MakeNumber(r, n.len, n.dec);
  }

  // Both values have the same type, as the parser ensured, so only a's type is looked at. Dates
  // are compared as their day numbers.
  static bool Compare(const std::string &op, const Value4 &a, const Value4 &b) {
    int c = 0;
    if (op == "$")
      return b.text.find(a.text) != std::string::npos;
    if (a.type == 'C') {
      if (op == "=" || op == "<>") {
        // Without exactness the right side decides how much is compared;
        // trailing blanks on the right do not count.
        std::string_view r = RightTrim(b.text);
        // The left side is cut to the trimmed length of the right: "SMITH" = "SM" is true, while
        // "SM" = "SMITH" is false because the cut left side stays shorter. A blank right side
        // therefore equals any text.
        std::string_view l = std::string_view(a.text).substr(0, std::min(a.text.size(), r.size()));
        bool eq = l.size() == r.size() ? l == r : false;
        return op == "=" ? eq : !eq;
      }
      // The exact form compares whole texts, yet trailing blanks still do not count on either
      // side.
      if (op == "==")
        return RightTrim(a.text) == RightTrim(b.text);
      // Ordering compares bytes as unsigned values, with trailing blanks included, so a text sorts
      // before the same text with blanks added.
      c = a.text.compare(b.text);
    } else if (a.type == 'L') {
      c = int(a.logical) - int(b.logical);
    } else {
      c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    }
    if (op == "=" || op == "==")
      return c == 0;
    if (op == "<>")
      return c != 0;
    if (op == "<")
      return c < 0;
    if (op == ">")
      return c > 0;
    if (op == "<=")
      return c <= 0;
    return c >= 0;
  }

  // Cuts or pads to exactly len characters; a negative len counts as 0.
  static std::string Fixed(std::string s, int len) {
    s.resize(size_t(std::max(len, 0)), ' ');
    return s;
  }

  // Arguments are evaluated only when arg is called. Their number and types were settled by the
  // parser, so the cases index them freely.
  Value4 Call(const Node &n) const {
    auto arg = [&](size_t i) { return Eval(*n.args[i]); };
    switch (n.func) {
    case EFunc::Ascend:
    case EFunc::Descend: {
      std::string s;
      OrderedText(arg(0), n.func == EFunc::Descend, s);
      return MakeText(std::move(s));
    }
    case EFunc::Dtos:
      return MakeText(TextFromJulian(ClampToLong(arg(0).number, 0, 9999999)));
    case EFunc::Dtoc: {
      std::string s = TextFromJulian(ClampToLong(arg(0).number, 0, 9999999));
      // TextFromJulian returns either eight blanks or a text that starts with a digit, so one
      // character tells a blank date. Its printed form keeps the slashes and the same ten
      // characters.
      if (s[0] == ' ')
        return MakeText("  /  /    ");
      return MakeText(s.substr(4, 2) + "/" + s.substr(6, 2) + "/" + s.substr(0, 4));
    }
    case EFunc::Ctod: {
      // MM/DD/CCYY, the engine's date form.
      std::string t(LeftTrim(RightTrim(arg(0).text)));
      int mdy[3] = {0, 0, 0};
      if (!ReadSlashedDate(t, mdy))
        return MakeDate(0);
      const int m = mdy[0], d = mdy[1], y = mdy[2];
      char buf[32];
      // The clamps keep every part at its fixed number of digits, so "3/7/2024" becomes
      // "20240307". A month of 13 survives them and is turned into the blank date by
      // JulianFromText.
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", std::clamp(y, 0, 9999), std::clamp(m, 0, 99),
                    std::clamp(d, 0, 99));
      return MakeDate(double(JulianFromText(buf)));
    }
    case EFunc::Stod:
      return MakeDate(double(JulianFromText(arg(0).text)));
    case EFunc::Date: {
      std::time_t now = std::time(nullptr);
      std::tm tmv;
      // The date is taken in the local time zone of the process, so equal records can give
      // different results from day to day.
      localtime_r(&now, &tmv);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                    tmv.tm_mday);
      return MakeDate(double(JulianFromText(buf)));
    }
    case EFunc::Iif: {
      // Only the chosen branch is evaluated.
      Value4 v = arg(0).logical ? arg(1) : arg(2);
      // Text gets the common width, so keys have one length whichever branch was taken: IIF(X,
      // "YES", "NO") gives "NO " when X is false.
      if (v.type == 'C')
        return MakeText(Fixed(std::move(v.text), n.len));
      v.len = n.len;
      v.dec = n.dec;
      return v;
    }
    case EFunc::Str: {
      Value4 a = arg(0);
      double v = a.type == 'L' ? (a.logical ? 1 : 0) : a.number;
      int len = n.args.size() > 1 ? int(ClampToLong(arg(1).number, 1, 64)) : 10;
      int dec = n.args.size() > 2 ? int(ClampToLong(arg(2).number, 0, 60)) : 0;
      return MakeText(NumberText(v, len, dec));
    }
    case EFunc::Upper:
    case EFunc::Lower: {
      Value4 a = arg(0);
      a.text = n.func == EFunc::Upper ? gbk::UpperCase(a.text) : gbk::LowerCase(a.text);
      return a;
    }
    case EFunc::Substr: {
      std::string s = arg(0).text;
      // Positions count from 1, and smaller ones are raised to 1: SUBSTR("ABCDE", 2, 3) takes
      // three bytes from index 1, which is "BCD".
      long start = ClampToLong(arg(1).number, 1, 1L << 30);
      long count = n.args.size() > 2 ? ClampToLong(arg(2).number, 0, 1L << 30) : long(s.size());
      // A start past the end gives empty text; substr itself would throw there. A count that is
      // too large needs no test, as substr stops at the end.
      if (size_t(start - 1) >= s.size())
        return MakeText(std::string());
      return MakeText(s.substr(size_t(start - 1), size_t(count)));
    }
    case EFunc::Left:
    case EFunc::Right: {
      std::string s = arg(0).text;
      size_t count = size_t(ClampToLong(arg(1).number, 0, 1L << 30));
      // RIGHT needs this limit, since s.size() - count would otherwise wrap to a huge position.
      count = std::min(count, s.size());
      return MakeText(n.func == EFunc::Left ? s.substr(0, count) : s.substr(s.size() - count));
    }
    case EFunc::Trim:
      return MakeText(std::string(RightTrim(arg(0).text)));
    case EFunc::Ltrim:
      return MakeText(std::string(LeftTrim(arg(0).text)));
    case EFunc::Alltrim:
      return MakeText(std::string(LeftTrim(RightTrim(arg(0).text))));
    case EFunc::Deleted:
      // The first byte of a record is its deletion flag, and '*' marks a deleted one.
      return MakeLogical(!record.empty() && record[0] == '*');
    case EFunc::Val:
      return MakeNumber(ParseNumberText(arg(0).text), n.len, n.dec);
    case EFunc::Recno:
      return MakeNumber(double(recNo), n.len);
    case EFunc::Len:
      // Counts bytes, so a double-byte GBK character counts as two.
      return MakeNumber(double(arg(0).text.size()), n.len);
    case EFunc::Round: {
      double v = arg(0).number;
      // Negative places round to the left of the point: ROUND(1234.5, -2) scales by 0.01, rounds
      // 12.345 to 12 and returns 1200. If the scaling overflows, the value is returned unrounded.
      int places = int(ClampToLong(arg(1).number, -15, 15));
      double scale = std::pow(10.0, places);
      double r = std::round(v * scale) / scale;
      return MakeNumber(std::isfinite(r) ? r : v, n.len, std::max(places, 0));
    }
    case EFunc::Int:
      // Cuts toward zero, so -2.7 gives -2 and not -3.
      return MakeNumber(std::trunc(arg(0).number), n.len);
    case EFunc::Abs:
      return MakeNumber(std::fabs(arg(0).number), n.len, n.dec);
    case EFunc::Day:
    case EFunc::Month:
    case EFunc::Year: {
      std::string s = TextFromJulian(ClampToLong(arg(0).number, 0, 9999999));
      if (s[0] == ' ')
        return MakeNumber(0, n.len);
      // Offsets into YYYYMMDD: the year at 0, the month at 4, the day at 6. A blank date has
      // already returned 0.
      size_t at = n.func == EFunc::Year ? 0 : n.func == EFunc::Month ? 4 : 6;
      size_t len = n.func == EFunc::Year ? 4 : 2;
      return MakeNumber(rtl::LeadingFloat(s.substr(at, len)), n.len);
    }
    case EFunc::Empty: {
      Value4 a = arg(0);
      switch (a.type) {
      case 'C':
        // Trimming one side is enough, because only text made up wholly of blanks and NULs becomes
        // empty.
        return MakeLogical(LeftTrim(a.text).empty());
      case 'L':
        return MakeLogical(!a.logical);
      default:
        return MakeLogical(a.number == 0);
      }
    }
    case EFunc::Space:
      return MakeText(std::string(size_t(ClampToLong(arg(0).number, 0, 65535)), ' '));
    case EFunc::Max:
    case EFunc::Min: {
      Value4 a = arg(0), b = arg(1);
      bool less = Compare("<", a, b);
      // For MAX(3, 5), less is true, so b is taken. The chosen argument keeps its own widths, not
      // the larger ones declared for the node.
      bool takeA = n.func == EFunc::Max ? !less : less;
      return takeA ? a : b;
    }
    }
    return Value4();
  }
};

} // namespace

// Defined here because destroying root_ needs the complete Node type, which only this file has.
Expr4::~Expr4() = default;

std::unique_ptr<Expr4> Expr4::Parse(Data4 &data, std::string_view source, std::string &error) {
  ExprParser p{data, source};
  auto root = p.Or();
  if (root) {
    p.SkipSpace();
    // Or stops at the first thing it cannot use, so leftover text, as in "A = 1 B", has to be
    // refused here.
    if (p.pos < source.size()) {
      p.Fail("Unexpected text '" + std::string(source.substr(p.pos)) + "'");
      root.reset();
    }
  }
  if (!root) {
    error = p.error.empty() ? "Invalid expression: " + std::string(source) : p.error;
    return nullptr;
  }
  std::unique_ptr<Expr4> e(new Expr4());
  // Only a pointer is kept, so the table must outlive the expression. The source text is copied
  // and may go away.
  e->data_ = &data;
  e->source_.assign(source);
  e->root_ = std::move(root);
  // Has to come last, as it inspects root_.
  e->FindFastForms();
  return e;
}

namespace {

// ASCEND or DESCEND of a field alone.
bool OrderedField(const Node &n) {
  return n.kind == ENodeKind::Call && (n.func == EFunc::Ascend || n.func == EFunc::Descend) &&
         n.args.size() == 1 && n.args[0]->kind == ENodeKind::Field;
}

// The parts a join of character fields and ordered fields reads, left to
// right; false for any other expression.
bool JoinedCharFields(const Node &n, std::vector<const Node *> &fields) {
  // Accepts only fields whose bytes can be copied as they stand, which leaves out memos and
  // numbers. Joins by "-" are left out too, since they move blanks. On false, fields may already
  // hold some entries and must be dropped.
  if (n.kind == ENodeKind::Field)
    return n.type == 'C' && n.field->type == 'C' && !n.field->IsMemo() &&
           (fields.push_back(&n), true);
  if (OrderedField(n))
    return fields.push_back(&n), true;
  return n.kind == ENodeKind::Binary && n.type == 'C' && n.op == "+" && n.args.size() == 2 &&
         JoinedCharFields(*n.args[0], fields) && JoinedCharFields(*n.args[1], fields);
}

} // namespace

// joined_ points at nodes owned by root_, so it is valid only as long as that tree. A single plain
// field is not recorded here; SoleField reports that case.
void Expr4::FindFastForms() {
  std::vector<const Node *> fields;
  if ((root_->kind == ENodeKind::Binary || OrderedField(*root_)) &&
      JoinedCharFields(*root_, fields))
    joined_ = std::move(fields);
  notDeleted_ = root_->kind == ENodeKind::Unary && root_->op == ".NOT." &&
                root_->args.size() == 1 && root_->args[0]->kind == ENodeKind::Call &&
                root_->args[0]->func == EFunc::Deleted;
}

// Builds the same text as Evaluate would, but straight from the record and without a Value4 for
// each join. False means that the expression has no such form and text is untouched, so the caller
// must evaluate it in full.
bool Expr4::JoinedFieldsText(std::string_view record, std::string &text) const {
  if (joined_.empty())
    return false;
  text.clear();
  std::string ordered;
  for (const Node *n : joined_) {
    if (n->kind == ENodeKind::Call) {
      // The record number can be 0 because FieldValue does not read it.
      OrderedText(ExprEval{record, 0}.FieldValue(*n->args[0]), n->func == EFunc::Descend, ordered);
      text += ordered;
      continue;
    }
    const Field4 &f = *n->field;
    // As FieldValue reads a record too short for the field: blanks.
    if (size_t(f.offset + f.len) > record.size())
      text.append(size_t(n->len), ' ');
    else
      text.append(record.substr(size_t(f.offset), size_t(f.len)));
  }
  return true;
}

// Same parse, but a failure is reported to the table's engine as e4expr; the caller sees only the
// null.
std::unique_ptr<Expr4> Expr4::Parse(Data4 &data, std::string_view source) {
  std::string error;
  auto e = Parse(data, source, error);
  if (!e)
    data.Engine().Error(e4expr, error);
  return e;
}

char Expr4::Type() const {
  return root_->type;
}

// Declared width from parse time, available without a record. It is 0 for a memo field, and a
// value's actual text may differ in length.
int Expr4::Len() const {
  return root_->len;
}

// Null unless the whole expression is one bare field; even UPPER(NAME) does not qualify.
const Field4 *Expr4::SoleField() const {
  return root_->kind == ENodeKind::Field ? root_->field : nullptr;
}

namespace {

// Tells whether two images of a record must give the same result, by comparing the bytes the tree
// reads instead of evaluating it. It errs toward false: fields that differ only in how they spell
// the same number count as different.
bool NodeSameOn(const Node &n, std::string_view a, std::string_view b) {
  if (n.kind == ENodeKind::Field) {
    const Field4 &f = *n.field;
    // Null flags live apart from the field's bytes.
    if (f.Nullable() && (!f.data || f.data->IsNullIn(a, f) != f.data->IsNullIn(b, f)))
      return false;
    const size_t end = size_t(f.offset + f.len);
    // If either image is too short for the field, only complete equality of the two will do.
    if (a.size() < end || b.size() < end)
      return a == b;
    if (a.substr(size_t(f.offset), size_t(f.len)) != b.substr(size_t(f.offset), size_t(f.len)))
      return false;
  } else if (n.kind == ENodeKind::Call) {
    // DATE() depends on the clock, so equal records prove nothing about its value.
    if (n.func == EFunc::Date)
      return false;
    // DELETED() reads just the flag byte, so a change from ' ' to '*' counts and an empty image is
    // never taken as equal.
    if (n.func == EFunc::Deleted && (a.empty() || b.empty() || a[0] != b[0]))
      return false;
  }
  for (const auto &arg : n.args)
    if (!NodeSameOn(*arg, a, b))
      return false;
  return true;
}

} // namespace

// No record numbers are passed, so the answer for an expression with RECNO() holds only for two
// images under the same number.
bool Expr4::SameOn(std::string_view a, std::string_view b) const {
  return NodeSameOn(*root_, a, b);
}

Value4 Expr4::Evaluate(std::string_view record, long recNo) const {
  return ExprEval{record, recNo}.Eval(*root_);
}

Value4 Expr4::Evaluate() const {
  return Evaluate(data_->Record(), data_->RecNo());
}

std::string Expr4::Text(std::string_view record, long recNo) const {
  return ValueText(Evaluate(record, recNo));
}

std::string Expr4::Text() const {
  return Text(data_->Record(), data_->RecNo());
}

// A filter passes only on a logical true; an expression of any other type counts as false. The
// short path agrees with the full one on an empty record as well: DELETED() is false there, so its
// negation is true.
bool Expr4::True(std::string_view record, long recNo) const {
  if (notDeleted_)
    return record.empty() || record[0] != '*';
  Value4 v = Evaluate(record, recNo);
  return v.type == 'L' && v.logical;
}

} // namespace xbase
