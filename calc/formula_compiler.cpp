#include "calc/formula_compiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "calc/formula_value.h"
#include "platform/rtl/exception.h"
#include "platform/text/gbk.h"

namespace calc {

namespace {

// Stands in the text for a clause cut out before tokenising; the lexer
// reads it as a number and the clause is put back in its place afterwards.
constexpr std::string_view kClausePlaceholder = "4294967041.00001";

// Far beyond any formula a person writes; calculation items expanded past
// this are refused.
constexpr std::size_t kMaxExpandedText = 1 << 20;

// Clauses may hold clauses; deeper nesting than this is refused instead of
// recursing without bound.
constexpr int kMaxClauseDepth = 16;

// Item kinds of a token.
enum : std::uint8_t {
  kItemInvalid = 0,
  kItemOwnCell = 1,
  kItemCellArray = 2,
  kItemConstant = 3,
  kItemOperator = 4,
  kItemFunction = 5,
  kItemOtherReportCell = 6,
  kItemReportName = 7,
  kItemComputed = 8,
  kItemPriorCell = 10,
};

struct TFcOperatorRow {
  std::string_view Text;
  char Letter;
  std::uint8_t Prec;
};

constexpr TFcOperatorRow kFcOperators[] = {
    {"+", 'N', 4},  {"-", 'N', 4},  {"*", 'N', 5}, {"/", 'N', 5}, {"(", '~', 1},
    {")", '~', 1},  {"=", 'L', 2},  {">", 'L', 2}, {"<", 'L', 2}, {"<=", 'L', 2},
    {">=", 'L', 2}, {"<>", 'L', 2}, {"&", 'L', 3}, {"|", 'L', 3}, {"^", 'C', 6},
    {"!", 'L', 3},  {"~", 'N', 6},  {",", '~', 1}, {":", '~', 1},
};

bool FcIsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool FcIsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool FcIsNameStart(char c) {
  return FcIsAsciiLetter(c) || c == '_';
}
bool FcIsNameChar(char c) {
  return FcIsAsciiLetter(c) || FcIsDigit(c) || c == '_' || c == '.';
}
bool FcIsNumberChar(char c) {
  return FcIsDigit(c) || c == '.';
}

// Finds a needle only where a character starts, so that the second byte of
// a double-byte character never begins a match.
std::size_t FcFindAligned(std::string_view s, std::string_view needle, std::size_t from = 0) {
  if (needle.empty())
    return from <= s.size() ? from : std::string_view::npos;
  for (std::size_t i = from; i < s.size(); i += gbk::CharLen(s, i)) {
    if (s.compare(i, needle.size(), needle) == 0)
      return i;
  }
  return std::string_view::npos;
}

std::string_view FcTrim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return s.substr(b, e - b);
}

// A plain decimal integer without sign; nothing for other texts or values
// beyond the 32-bit range.
std::optional<int> FcReadPlainInt(std::string_view s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), FcIsDigit))
    return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size())
    return std::nullopt;
  return v;
}

const TFcOperatorRow *FcFindOperator(std::string_view text) {
  for (const TFcOperatorRow &row : kFcOperators) {
    if (row.Text == text)
      return &row;
  }
  return nullptr;
}

// Where the report prefix of a cell reference ends ("->" or a backslash);
// npos when there is none. `sepLen` gets the separator's length.
std::size_t FindReportSeparator(std::string_view ref, std::size_t &sepLen) {
  std::size_t p = FcFindAligned(ref, "->");
  if (p != std::string_view::npos) {
    sepLen = 2;
    return p;
  }
  p = FcFindAligned(ref, "\\");
  sepLen = 1;
  return p;
}

bool HasReportSeparator(std::string_view ref) {
  std::size_t len = 0;
  return FindReportSeparator(ref, len) != std::string_view::npos;
}

// Upper-cases a cell reference and drops every zero that follows a
// non-digit (A01 -> A1) outside the report name; "@-n" prefixes and both
// ends of an array are treated alike.
std::string NormalizeCellRef(std::string_view token) {
  std::string up = gbk::UpperCase(token);
  std::size_t colon = up.find(':');
  if (colon != std::string::npos && !up.starts_with('"'))
    return NormalizeCellRef(std::string_view(up).substr(0, colon)) + ":" +
           NormalizeCellRef(std::string_view(up).substr(colon + 1));
  std::size_t keepFrom = 0, keepTo = 0; // the report name is kept as it is
  std::size_t start = 0;
  if (up.starts_with("@-")) {
    start = 2;
    while (start < up.size() && FcIsDigit(up[start]))
      ++start;
  }
  std::size_t sepLen = 0;
  std::size_t sep = FindReportSeparator(std::string_view(up).substr(start), sepLen);
  if (sep != std::string_view::npos) {
    keepFrom = start;
    keepTo = start + sep + sepLen;
  }
  std::string out;
  for (std::size_t i = 0; i < up.size(); ++i) {
    bool kept = i >= keepFrom && i < keepTo;
    if (!kept && up[i] == '0' && i > 0 && !FcIsDigit(up[i - 1]))
      continue;
    out += up[i];
  }
  return out;
}

bool IsOperandStart(std::string_view token) {
  char c = token.empty() ? '\0' : token[0];
  return FcIsNameStart(c) || FcIsNumberChar(c) || c == ')' || c == '@';
}

const std::string &MsgIllegalContent() {
  static const std::string s = "公式中出现非法的内容：";
  return s;
}

} // namespace

bool TypesCompatible(char a, char b) {
  if (a == b || a == '*' || b == '*')
    return true;
  auto numeric = [](char c) { return c == 'I' || c == 'N'; };
  return numeric(a) && numeric(b);
}

std::string ParsePeriodPrefix(std::string_view text, TPeriodPrefix &prefix) {
  prefix = TPeriodPrefix{};
  if (text.size() <= 2)
    return std::string(text);
  std::string_view t = text;
  if (t[0] == '"')
    t = t.substr(1, t.size() - 2);
  if (t.starts_with("@-")) {
    std::size_t e = 2;
    while (e < t.size() && FcIsNumberChar(t[e]))
      ++e;
    double n = 0;
    if (TryReadDecimal(t.substr(2, e - 2), n) && n < 2147483647.0) {
      prefix.Offset = -static_cast<std::int32_t>(std::nearbyint(n));
      return std::string(t.substr(e));
    }
    return std::string(t);
  }
  if (t.size() >= 2 && t[1] == '@') {
    char k = gbk::AsciiLower(t[0]);
    if (k == 'm' || k == 'q' || k == 'y') {
      prefix.Relative = true;
      prefix.Kind = k == 'm' ? 1 : (k == 'q' ? 2 : 0);
      return std::string(t.substr(2));
    }
  }
  return std::string(t);
}

// A resolved cell reference: the kind of CellTypeOfName (1 main cell,
// 2 head or foot variable, 4 none), its letter and the report it is in.
struct TFormulaCompiler::TCellRef {
  int Kind = 4;
  char Letter = ' ';
  int Row = -1;
  int Col = -1;
  IFormulaReport *Report = nullptr;
};

struct TFormulaCompiler::TClassified {
  std::uint8_t Kind = kItemInvalid;
  char Letter = ' ';
  std::string Sig;
  std::uint8_t Prec = 0;
  int FuncIndex = -1;
};

struct TFormulaCompiler::TItem {
  std::string Text;
  std::uint8_t Kind = kItemInvalid;
  char Letter = ' ';
  std::string Sig;
  std::uint8_t Prec = 0;
  int FuncIndex = -1;
  bool IsMarker = false; // bottom of a call's arguments
};

// Saves the compile state around a nested compile and puts it back on every
// way out.
class TFormulaCompiler::TStateScope {
public:
  explicit TStateScope(TFormulaCompiler &c)
      : c_(c), report_(c.report_), name_(c.formulaName_), clauses_(c.clauses_),
        messages_(c.MessagesOn) {}
  ~TStateScope() {
    c_.report_ = report_;
    c_.formulaName_ = std::move(name_);
    c_.clauses_ = std::move(clauses_);
    c_.MessagesOn = messages_;
  }
  TStateScope(const TStateScope &) = delete;
  TStateScope &operator=(const TStateScope &) = delete;

private:
  TFormulaCompiler &c_;
  IFormulaReport *report_;
  std::string name_;
  std::vector<std::string> clauses_;
  bool messages_;
};

TFormulaCompiler::TFormulaCompiler(IFormulaErrorSink *sink,
                                   std::span<const std::string_view> catalogue)
    : sink_(sink), catalogue_(catalogue) {}

void TFormulaCompiler::ShowBox(const std::string &caption, const std::string &text) {
  if (sink_)
    sink_->ShowFormulaMessage(caption, text);
}

void TFormulaCompiler::ShowFormulaError(const std::string &message) {
  if (!MessagesOn)
    return;
  std::string text;
  bool plainName = formulaName_.empty() || FcTrim(formulaName_).empty() ||
                   static_cast<unsigned char>(formulaName_[0]) >= 128;
  if (plainName)
    text = formulaName_ + "中发现错误！\n" + message;
  else
    text = "报表" + (report_ ? report_->Name() : std::string()) + "中" + formulaName_ +
           "的公式分析中发现错误！\n" + message;
  if (RaiseMode)
    throw rtl::Exception(text);
  ShowBox("公式分析", text);
}

bool TFormulaCompiler::FormulaNameAllowsOtherReports() const {
  return FcFindAligned(formulaName_, "统计") != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Calculation items

std::string TFormulaCompiler::CalcItemFormulaText(IFormulaTask &task, std::string_view name) {
  TExpandState state;
  return CalcItemFormulaTextImpl(task, name, state).value_or(std::string());
}

// Nothing when the item reaches itself again through its own items or grows
// beyond all measure (already reported); the empty text when it cannot be expanded otherwise.
std::optional<std::string> TFormulaCompiler::CalcItemFormulaTextImpl(IFormulaTask &task,
                                                                     std::string_view name,
                                                                     TExpandState &state) {
  std::optional<std::string> formula = task.CalcItemFormula(name);
  if (!formula)
    return gbk::SameText(name, "code") ? std::string("\"@code\"") : std::string();
  std::string key = gbk::UpperCase(name);
  if (auto done = state.Expanded.find(key); done != state.Expanded.end())
    return done->second;
  std::vector<std::string> &visiting = state.Visiting;
  if (std::find(visiting.begin(), visiting.end(), key) != visiting.end()) {
    ShowFormulaError("计算指标：" + std::string(name) + "循环引用！");
    return std::nullopt;
  }
  visiting.push_back(key);
  std::string text = *formula;
  TExpandResult r = ExpandCalcItems(task, text, state);
  visiting.pop_back();
  if (r == TExpandResult::Refused)
    return std::nullopt;
  if (r != TExpandResult::Done)
    return std::string();
  state.Expanded.emplace(std::move(key), text);
  return text;
}

// Replaces every "%" name "%" outside double quotes, from the end of the
// text backwards, by the item's formula in brackets. Only the text as given
// is scanned: a "%" inside an inserted formula never pairs with one left of
// it.
TFormulaCompiler::TExpandResult
TFormulaCompiler::ExpandCalcItems(IFormulaTask &task, std::string &text, TExpandState &state) {
  std::size_t quotes = 0;
  std::size_t pending = std::string::npos; // a "%" right of here still without partner
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == '"') {
      ++quotes;
      continue;
    }
    if (text[i] != '%' || quotes % 2 != 0)
      continue;
    if (pending == std::string::npos) {
      pending = i;
      continue;
    }
    std::string name = text.substr(i + 1, pending - i - 1);
    std::optional<std::string> formula = CalcItemFormulaTextImpl(task, name, state);
    if (!formula)
      return TExpandResult::Refused;
    if (formula->empty()) {
      ShowFormulaError("计算指标：" + name + "并不存在！");
      return TExpandResult::Failed;
    }
    text.replace(i, pending - i + 1, "(" + *formula + ")");
    pending = std::string::npos;
    // Items that use others twice over double at every level; a few dozen
    // levels would exhaust memory.
    if (text.size() > kMaxExpandedText) {
      ShowFormulaError("计算指标：" + name + "展开后的公式过长！");
      return TExpandResult::Refused;
    }
  }
  return TExpandResult::Done;
}

// ---------------------------------------------------------------------------
// Tokens

// Cuts SUMIF, COUNTIF and MAXIF clauses, leftmost first, so that the
// placeholders stand in the same order as the clause list.
std::string TFormulaCompiler::CutConditionalClauses(std::string text) {
  static constexpr std::string_view kKeywords[] = {"SUMIF", "COUNTIF", "MAXIF"};
  for (;;) {
    std::string up = gbk::UpperCase(text);
    std::size_t at = std::string::npos;
    for (std::string_view kw : kKeywords)
      at = std::min(at, FcFindAligned(up, kw));
    if (at == std::string::npos)
      return text;
    std::size_t open = text.find('(', at);
    if (open == std::string::npos)
      return text;
    int depth = 0;
    bool inText = false;
    std::size_t close = std::string::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"')
        inText = !inText;
      else if (!inText && c == '(')
        ++depth;
      else if (!inText && c == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos)
      return text;
    clauses_.push_back(text.substr(at, close - at + 1));
    text.replace(at, close - at + 1, kClausePlaceholder);
  }
}

bool TFormulaCompiler::NormaliseDateToken(std::string &token) {
  std::string_view inner = std::string_view(token).substr(1, token.size() - 2);
  std::size_t d1 = inner.find('-');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : inner.find('-', d1 + 1);
  std::optional<int> y = FcReadPlainInt(inner.substr(0, d1));
  if (y && *y < 100) {
    ShowFormulaError("公式中日期常量的年份请用四位表示！");
    return false;
  }
  std::optional<int> m, d;
  if (d2 != std::string_view::npos) {
    m = FcReadPlainInt(inner.substr(d1 + 1, d2 - d1 - 1));
    d = FcReadPlainInt(inner.substr(d2 + 1));
  }
  double serial = 0;
  if (!y || !m || !d || !EncodeDaySerial(*y, *m, *d, serial)) {
    ShowFormulaError("公式中的日期常量非法！");
    return false;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%.4d-%.2d-%.2d#", *y, *m, *d);
  token = buf;
  return true;
}

std::optional<std::vector<std::string>>
TFormulaCompiler::TokenizeFormula(IFormulaReport *report, std::string_view formulaName,
                                  std::string_view text, bool fold) {
  report_ = report;
  formulaName_ = std::string(formulaName);
  if (text.empty() || static_cast<unsigned char>(text[0]) < ' ')
    return std::nullopt;
  clauses_.clear();
  const std::string src = CutConditionalClauses(std::string(text));
  const std::size_t n = src.size();
  auto below = [&](std::size_t i, unsigned char limit) {
    return static_cast<unsigned char>(src[i]) < limit;
  };

  std::vector<std::string> list;
  bool failed = false;
  std::size_t p = 0;
  while (!failed) {
    while (p < n && src[p] == ' ')
      ++p;
    if (p >= n)
      break;
    const char c = src[p];
    const std::size_t start = p;
    std::string token;
    if (c == '"' || c == '#') {
      std::size_t q = src.find(c, p + 1);
      if (q == std::string::npos) {
        ShowFormulaError("公式非法，可能是\"、%或# 不匹配！");
        failed = true;
        break;
      }
      // Control bytes separate the parts of compiled formulas and stored
      // texts; inside a literal they would corrupt the stored form.
      for (std::size_t i = p + 1; i < q; ++i) {
        char b = src[i];
        if (below(i, ' ') && b != '\t' && b != '\r' && b != '\n') {
          ShowFormulaError("在公式的第" + std::to_string(i + 1) + "个字符处有非法字符！");
          failed = true;
          break;
        }
      }
      if (failed)
        break;
      token = src.substr(p, q - p + 1);
      p = q + 1;
    } else if (FcIsNameStart(c)) {
      while (p < n && FcIsNameChar(src[p]))
        ++p;
      token = src.substr(start, p - start);
      std::size_t look = p;
      while (look < n && below(look, '!'))
        ++look;
      if (src.compare(look, 2, "->") == 0) {
        std::size_t second = look + 2;
        while (second < n && below(second, '!'))
          ++second;
        if (second < n && FcIsNameStart(src[second])) {
          std::size_t e = second;
          while (e < n && FcIsNameChar(src[e]))
            ++e;
          token += "->" + src.substr(second, e - second);
          p = e;
        }
      }
    } else if (FcIsNumberChar(c)) {
      while (p < n && FcIsNumberChar(src[p]))
        ++p;
      token = src.substr(start, p - start);
    } else if (c == '<' && p + 1 < n && (src[p + 1] == '>' || src[p + 1] == '=')) {
      token = src.substr(p, 2);
      p += 2;
    } else if (c == '>' && p + 1 < n && src[p + 1] == '=') {
      token = src.substr(p, 2);
      p += 2;
    } else if (std::string_view("!%&()*+,-/:<=>@[]^|").find(c) != std::string_view::npos) {
      token = std::string(1, c);
      ++p;
    } else {
      ShowFormulaError("在公式的第" + std::to_string(p + 1) + "个字符处有非法字符！");
      failed = true;
      break;
    }
    if (token[0] == '#' && !NormaliseDateToken(token))
      return std::nullopt;
    if (fold && token == "-" && (list.empty() || !IsOperandStart(list.back())))
      token = "~";
    list.push_back(std::move(token));
  }
  if (failed) {
    ShowFormulaError("公式中有非法符号！");
    return std::nullopt;
  }
  if (!fold)
    return list;

  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == "@") {
      if (list.size() - i - 1 < 3) {
        ShowFormulaError("向前表元符号(@)非法！");
        return std::nullopt;
      }
      std::optional<int> back = FcReadPlainInt(list[i + 2]);
      std::uint8_t cellKind = ClassifyToken(list[i + 3]).Kind;
      if (list[i + 1] != "-" || !back || *back == 0 ||
          (cellKind != kItemOwnCell && cellKind != kItemOtherReportCell)) {
        ShowFormulaError("向前引用表元(@)有错！");
        return std::nullopt;
      }
      list[i] = "@-" + list[i + 2] + list[i + 3];
      list.erase(list.begin() + std::ptrdiff_t(i) + 1, list.begin() + std::ptrdiff_t(i) + 4);
    } else if (list[i] == ":") {
      if (i == 0 || i + 1 >= list.size()) {
        ShowFormulaError("表元数组符号(:)非法！");
        return std::nullopt;
      }
      std::string before, after;
      if (!IsMainDataCell(list[i - 1], before) || !IsMainDataCell(list[i + 1], after) ||
          before != after) {
        ShowFormulaError("公式中表元数组非法！");
        return std::nullopt;
      }
      list[i - 1] = gbk::UpperCase(list[i - 1] + ":" + list[i + 1]);
      list.erase(list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i) + 2);
      --i;
    }
  }
  return list;
}

// ---------------------------------------------------------------------------
// Cells and classification

TFormulaCompiler::TCellRef TFormulaCompiler::CellTypeOfName(IFormulaReport *report,
                                                            std::string_view name) {
  TCellRef r;
  r.Report = report;
  std::string up = gbk::UpperCase(name);
  if (!report || up.empty() || !FcIsNumberChar(up.back()))
    return r;
  TCellInfo info = report->LookupCell(up);
  if (info.Kind == TCellInfo::MainCell) {
    r.Kind = 1;
    r.Letter = info.Letter;
    r.Row = info.Row;
    r.Col = info.Col;
  } else if (info.Kind == TCellInfo::VariableCell) {
    r.Kind = 2;
    if (std::string_view("CDILMN").find(info.Letter) != std::string_view::npos) {
      r.Letter = info.Letter;
    } else if (MessagesOn) {
      ShowBox("表元名", "表头表尾变量表元<" + up + ">不存在！");
    }
  }
  return r;
}

TFormulaCompiler::TCellRef TFormulaCompiler::CellRefType(std::string_view text) {
  if (text.empty())
    return {};
  std::size_t sepLen = 0;
  std::size_t sep = FindReportSeparator(text, sepLen);
  if (sep == std::string_view::npos)
    return CellTypeOfName(report_, text);
  std::string_view reportName = text.substr(0, sep);
  IFormulaTask *task = report_ ? report_->Task() : nullptr;
  IFormulaReport *target = nullptr;
  if (task)
    target = task->FindReport(reportName);
  else if (report_ && gbk::SameText(reportName, report_->Name()))
    target = report_;
  if (!target)
    return {};
  if (sepLen == 2 && task && target == task->UnitReport() && target->Kind() != kReportFixed) {
    ShowFormulaError("任务内的变长表、统计分析表表元不能参与其他报表的公式运算！");
    return {};
  }
  return CellTypeOfName(target, text.substr(sep + sepLen));
}

// A main data cell of this or another report; `prefix` gets its report
// prefix upper-cased (empty for an own cell).
bool TFormulaCompiler::IsMainDataCell(std::string_view token, std::string &prefix) {
  TCellRef r = CellRefType(token);
  if (r.Kind != 1 || r.Letter == ' ')
    return false;
  std::size_t sepLen = 0;
  std::size_t sep = FindReportSeparator(token, sepLen);
  prefix = sep == std::string_view::npos ? std::string() : gbk::UpperCase(token.substr(0, sep));
  return true;
}

TFormulaCompiler::TClassified TFormulaCompiler::ClassifyToken(std::string_view token) {
  TClassified r;
  if (token.empty())
    return r;
  const char c = token[0];
  if (FcIsNumberChar(c)) {
    double v = 0;
    if (TryReadDecimal(token, v)) {
      r.Kind = kItemConstant;
      r.Letter = token.find('.') != std::string_view::npos ? 'N' : 'I';
    }
    return r;
  }
  std::size_t colon = token.find(':');
  if (colon != std::string_view::npos && c != '"') {
    r.Kind = kItemCellArray;
    r.Letter = CellRefType(token.substr(0, colon)).Letter;
    return r;
  }
  if (FcIsNameStart(c)) {
    std::string up = gbk::UpperCase(token);
    if (up == "NULL") {
      r.Kind = kItemConstant;
      r.Letter = '*';
      return r;
    }
    if (up == "TRUE" || up == "FALSE") {
      r.Kind = kItemConstant;
      r.Letter = 'L';
      return r;
    }
    bool hasSep = HasReportSeparator(token);
    if (token.find('>') == std::string_view::npos && !hasSep) {
      TCellRef cell = CellTypeOfName(report_, token);
      if (cell.Letter != ' ') {
        r.Kind = kItemOwnCell;
        r.Letter = cell.Letter;
        return r;
      }
    }
    if (hasSep) {
      TCellRef cell = CellRefType(token);
      if (cell.Letter != ' ') {
        r.Kind = kItemOtherReportCell;
        r.Letter = cell.Letter;
        return r;
      }
    }
    IFormulaTask *task = report_ ? report_->Task() : nullptr;
    if (task && task->FindReport(token)) {
      r.Kind = kItemReportName;
      return r;
    }
    TCatalogueEntry f = FindCatalogueFunction(catalogue_, token);
    if (f.Index >= 0) {
      r.Kind = kItemFunction;
      r.Letter = f.ResultType;
      r.Sig = std::string(f.ArgTypes);
      r.FuncIndex = f.Index;
    }
    return r;
  }
  if (c == '@') {
    std::size_t p = 1;
    if (p < token.size() && token[p] == '-')
      ++p;
    while (p < token.size() && FcIsDigit(token[p]))
      ++p;
    TCellRef cell = CellRefType(token.substr(p));
    if (cell.Letter != ' ') {
      r.Kind = kItemPriorCell;
      r.Letter = cell.Letter;
    }
    return r;
  }
  if (c == '"' || c == '#') {
    r.Kind = kItemConstant;
    r.Letter = c == '"' ? 'C' : 'D';
    return r;
  }
  if (token != ":") {
    if (const TFcOperatorRow *op = FcFindOperator(token)) {
      r.Kind = kItemOperator;
      r.Letter = op->Letter;
      r.Prec = op->Prec;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Postfix pass

// PC("text", n) must read a cell the report may read: a variable-length
// table only its own cells, any other report no variable-length table.
bool TFormulaCompiler::CheckPcCalls(const std::vector<std::string> &tokens) {
  for (std::size_t i = 0; i + 5 < tokens.size(); ++i) {
    if (!gbk::SameText(tokens[i], "PC") || tokens[i + 1] != "(")
      continue;
    const std::string &quoted = tokens[i + 2];
    if (quoted.size() < 2 || quoted[0] != '"')
      continue;
    std::string inner = quoted.substr(1, quoted.size() - 2);
    bool planar =
        report_ && (report_->Kind() == kReportPlanar || report_->Kind() == kReportListQuery);
    std::string reason;
    TCellRef cell = CellRefType(inner);
    if (cell.Letter != ' ') {
      if (planar && cell.Report != report_)
        reason = "变长表PC函数只能从本表取数!";
      else if (!planar && cell.Report &&
               (cell.Report->Kind() == kReportPlanar || cell.Report->Kind() == kReportListQuery))
        reason = "基本表PC函数只能从基本表取数!";
    } else {
      std::string code;
      {
        TStateScope keep(*this);
        code = CompileFormulaTextQuiet(report_, formulaName_, inner);
      }
      if (IsFailedCompile(code))
        reason = "PC函数内表达式有误";
      else if (planar && FcFindAligned(inner, "->") != std::string_view::npos)
        reason = "变长表PC函数只能从本表取数!";
    }
    if (!reason.empty()) {
      ShowFormulaError(MsgIllegalContent() + inner + "\r\n" + reason);
      return false;
    }
  }
  return true;
}

bool TFormulaCompiler::CheckCellArrayTypes(const std::string &token) {
  std::size_t colon = token.find(':');
  TCellRef first = CellRefType(std::string_view(token).substr(0, colon));
  TCellRef last = CellRefType(std::string_view(token).substr(colon + 1));
  if (!first.Report || first.Row < 0 || last.Row < 0)
    return true; // ends were checked when the array token was formed
  int r0 = std::min(first.Row, last.Row), r1 = std::max(first.Row, last.Row);
  int c0 = std::min(first.Col, last.Col), c1 = std::max(first.Col, last.Col);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      char letter = first.Report->DataCellLetterAt(r, c);
      if (letter != 0 && !TypesCompatible(letter, first.Letter)) {
        ShowFormulaError("公式非法：表元数组" + token + "内的表元数据类型不一致！");
        return false;
      }
    }
  }
  return true;
}

// The two stacks and the output of one postfix pass.
struct TFormulaCompiler::TPostfix {
  TFormulaCompiler &C;
  std::vector<TItem> Ops;
  std::vector<TItem> Vals;
  std::string Out;

  void Write(const std::string &text) {
    Out += kTokenSeparator;
    Out += text;
  }
  // Writes the top operand unless it is already written, leaving a computed
  // item of the same letter in its place.
  void WriteTop() {
    if (Vals.empty() || Vals.back().Kind == kItemComputed)
      return;
    TItem &t = Vals.back();
    Write(t.Text);
    t.Text = t.Kind == kItemCellArray ? ":" : "@";
    t.Kind = kItemComputed;
  }
  void PushComputed(char letter) {
    TItem item;
    item.Text = "@";
    item.Kind = kItemComputed;
    item.Letter = letter;
    Vals.push_back(std::move(item));
  }
  bool OperatorFails(const TItem &op) {
    C.ShowFormulaError("公式非法：" + op.Text + "的操作数个数或类型不对！");
    return false;
  }

  bool ApplyOperator(const TItem &op) {
    const std::string &t = op.Text;
    const bool unary = t == "~" || t == "!";
    const std::size_t need = unary ? 1 : 2;
    if (op.Kind != kItemOperator || t == "(" || t == ")" || t == "," || t == ":" ||
        Vals.size() < need)
      return OperatorFails(op);
    TItem right = std::move(Vals.back());
    Vals.pop_back();
    TItem left;
    if (!unary) {
      left = std::move(Vals.back());
      Vals.pop_back();
    }
    auto numeric = [](char c) { return c == 'I' || c == 'N' || c == '*'; };
    auto logical = [](char c) { return c == 'L' || c == '*'; };
    char result = 0;
    bool typesOk = false;
    if (t == "+" || t == "-" || t == "*") {
      typesOk = numeric(left.Letter) && numeric(right.Letter);
      result = left.Letter == 'I' && right.Letter == 'I' ? 'I' : 'N';
    } else if (t == "/") {
      typesOk = numeric(left.Letter) && numeric(right.Letter);
      result = 'N';
    } else if (op.Letter == 'L' && !unary && t != "&" && t != "|") {
      typesOk = TypesCompatible(left.Letter, right.Letter);
      result = 'L';
    } else if (t == "&" || t == "|") {
      typesOk = logical(left.Letter) && logical(right.Letter);
      result = 'L';
    } else if (t == "^") {
      auto text = [](char c) { return c == 'C' || c == '*'; };
      typesOk = text(left.Letter) && text(right.Letter);
      result = 'C';
    } else if (t == "~") {
      typesOk = numeric(right.Letter);
      result = right.Letter == 'I' ? 'I' : 'N';
    } else if (t == "!") {
      typesOk = logical(right.Letter);
      result = 'L';
    }
    if (!typesOk)
      return OperatorFails(op);
    auto kindOk = [](std::uint8_t k) {
      return k == kItemOwnCell || k == kItemConstant || k == kItemOtherReportCell ||
             k == kItemComputed || k == kItemPriorCell;
    };
    if ((!unary && !kindOk(left.Kind)) || !kindOk(right.Kind)) {
      C.ShowFormulaError("操作数的项目类型非法！");
      return OperatorFails(op);
    }
    if (!unary && left.Kind != kItemComputed)
      Write(left.Text);
    if (right.Kind != kItemComputed)
      Write(right.Text);
    Write(t);
    PushComputed(result);
    return true;
  }

  // Arguments of the open call as the output holds them: completed calls
  // and joins count as one item each.
  int CountCallArguments() const {
    std::vector<std::string_view> items;
    std::string_view out = Out;
    std::size_t p = 0;
    while (p < out.size()) {
      std::size_t q = out.find(kTokenSeparator, p);
      std::string_view tok = out.substr(p, q == std::string_view::npos ? q : q - p);
      p = q == std::string_view::npos ? out.size() : q + 1;
      if (tok.empty())
        continue;
      if (tok == ")") {
        while (!items.empty() && items.back() != "(")
          items.pop_back();
        if (!items.empty())
          items.pop_back();
        items.push_back("@");
      } else if (tok == "^") {
        for (int k = 0; k < 2 && !items.empty(); ++k)
          items.pop_back();
        items.push_back("@");
      } else {
        items.push_back(tok);
      }
    }
    auto open = std::find(items.rbegin(), items.rend(), std::string_view("("));
    if (open == items.rend())
      return int(items.size());
    return int(open - items.rbegin());
  }

  bool ArgFits(char want, const TItem &arg) const {
    return arg.Letter == '*' || arg.Letter == want || (want == 'N' && arg.Letter == 'I');
  }

  bool MatchSignature(const std::string &sig) {
    const bool repeats = sig.find('.') != std::string::npos;
    for (std::size_t k = 0; k < sig.size(); ++k) {
      const char s = sig[k];
      if (s == '@')
        break;
      if (s == '.') {
        if (k == 0)
          return false;
        const char each = sig[k - 1];
        while (!Vals.empty() && !Vals.back().IsMarker) {
          if (each != '*' && !ArgFits(each, Vals.back()))
            return false;
          Vals.pop_back();
        }
        if (k + 1 != sig.size())
          return false;
        break;
      }
      if (Vals.empty() || Vals.back().IsMarker)
        return false;
      TItem arg = std::move(Vals.back());
      Vals.pop_back();
      if (s == '*')
        continue;
      if (arg.Kind == kItemComputed && arg.Text == ":" && !repeats) {
        C.ShowFormulaError("函数中非法的表元数组！");
        return false;
      }
      if (!ArgFits(s, arg))
        return false;
    }
    if (Vals.empty() || !Vals.back().IsMarker)
      return false;
    Vals.pop_back();
    return true;
  }

  bool ApplyCall(const TItem &fn) {
    const std::string name = gbk::UpperCase(fn.Text);
    char letter = fn.Letter;
    if (name == "IF" && !Vals.empty()) {
      const TItem &top = Vals.back();
      letter = top.Letter;
      if (Vals.size() >= 2) {
        const TItem &below = Vals[Vals.size() - 2];
        if (!TypesCompatible(top.Letter, below.Letter)) {
          C.ShowFormulaError("公式非法：IF函数中两个侯选参数的类型不一致！");
          return false;
        }
        if (letter == '*')
          letter = below.Letter;
      }
    } else if ((name == "ROUND" || name == "TRUNC") && Out.ends_with("\x01"
                                                                     "0")) {
      letter = 'I';
    } else if (name == "TC") {
      while (CountCallArguments() - 1 <= 1) {
        Write("\"\"");
        PushComputed('C');
      }
    } else if (name == "TXT" && CountCallArguments() == 1) {
      Write("\"\"");
      PushComputed('C');
    }
    if (!MatchSignature(fn.Sig)) {
      C.ShowFormulaError("公式非法：" + fn.Text + "的参数个数或参数类型不匹配！");
      return false;
    }
    Write(std::to_string(fn.FuncIndex));
    Write(")");
    PushComputed(letter);
    return true;
  }

  bool CloseBracket() {
    for (;;) {
      if (Ops.empty()) {
        C.ShowFormulaError("公式非法：括弧\"()\"错误！");
        return false;
      }
      TItem top = Ops.back();
      if (top.Kind == kItemOperator && top.Text == "(") {
        Ops.pop_back();
        if (Vals.empty()) {
          C.ShowFormulaError("公式非法：()错误！");
          return false;
        }
        WriteTop();
        return true;
      }
      if (top.Kind == kItemOperator) {
        Ops.pop_back();
        if (!ApplyOperator(top))
          return false;
        continue;
      }
      if (top.Kind == kItemFunction) {
        WriteTop();
        Ops.pop_back();
        return ApplyCall(top);
      }
      C.ShowFormulaError("公式非法：括号不匹配！");
      return false;
    }
  }

  bool PushOperator(TItem op) {
    const bool comma = op.Text == ",";
    while (!Ops.empty() && Ops.back().Prec >= op.Prec) {
      TItem top = Ops.back();
      Ops.pop_back();
      if (!ApplyOperator(top))
        return false;
      if (!comma && (Ops.empty() || Ops.back().Prec < op.Prec)) {
        Ops.push_back(std::move(op));
        return true;
      }
    }
    if (!comma) {
      Ops.push_back(std::move(op));
      WriteTop();
      return true;
    }
    if (Vals.empty()) {
      C.ShowFormulaError("公式非法：\"" + op.Text + "\"的位置不对！");
      return false;
    }
    WriteTop();
    return true;
  }
};

std::string TFormulaCompiler::CompilePostfix(const std::vector<std::string> &tokens) {
  const std::string abort(1, kCompileAbort);
  if (!CheckPcCalls(tokens))
    return abort;
  IFormulaTask *task = report_ ? report_->Task() : nullptr;
  const int reportKind = report_ ? report_->Kind() : kReportFixed;
  TPostfix pf{*this, {}, {}, {}};
  TClassified single;
  // The language has no unary plus and no implied separator. Left to the
  // stacks alone, a two-operand operator without its own left operand would
  // take the previous argument of the call (MAX(5,+2) as MAX(5+2)), and an
  // operand right after another would be matched unwritten (SUM(A1 B1) as
  // SUM(B1)); both are refused here.
  bool afterOperand = false;                 // the last token ended an operand
  const std::string *lastOperator = nullptr; // the last token, when an operator

  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string &tok = tokens[i];
    TClassified c = ClassifyToken(tok);
    if (tokens.size() == 1)
      single = c;
    const bool isOperator = c.Kind == kItemOperator;
    const bool closes = isOperator && (tok == ")" || tok == ",");
    const bool binary = isOperator && !closes && tok != "(" && tok != "~" && tok != "!";
    if (binary && !afterOperand) {
      ShowFormulaError("公式非法：" + tok + "的操作数个数或类型不对！");
      return abort;
    }
    if (closes && lastOperator) {
      ShowFormulaError("公式非法：" + *lastOperator + "的操作数个数或类型不对！");
      return abort;
    }
    if (afterOperand && c.Kind != kItemInvalid && c.Kind != kItemReportName && !binary && !closes) {
      ShowFormulaError("公式非法！");
      return abort;
    }
    afterOperand = (!isOperator || tok == ")") && c.Kind != kItemFunction;
    lastOperator = isOperator && !closes && tok != "(" ? &tok : nullptr;
    TItem item;
    item.Kind = c.Kind;
    item.Letter = c.Letter;
    item.Sig = c.Sig;
    item.Prec = c.Prec;
    item.FuncIndex = c.FuncIndex;
    switch (c.Kind) {
    case kItemOwnCell:
      item.Text = NormalizeCellRef(tok);
      pf.Vals.push_back(std::move(item));
      break;
    case kItemCellArray:
      if (HasReportSeparator(tok)) {
        if (reportKind == kReportFormatCalc && !FormulaNameAllowsOtherReports()) {
          ShowFormulaError("公式非法：统计分析表中不能含外表表元数组（" + tok + "）！");
          return abort;
        }
        if (!task) {
          ShowFormulaError("公式非法：单表或单表任务中不能有表间引用（" + tok + "）！");
          return abort;
        }
      }
      if (!CheckCellArrayTypes(tok))
        return abort;
      item.Text = NormalizeCellRef(tok);
      pf.Vals.push_back(std::move(item));
      break;
    case kItemConstant:
      item.Text = tok[0] == '"' ? tok : gbk::UpperCase(tok);
      pf.Vals.push_back(std::move(item));
      break;
    case kItemFunction:
      if (i + 1 >= tokens.size() || tokens[i + 1] != "(") {
        ShowFormulaError("公式非法：函数" + tok + "定义有误！");
        return abort;
      }
      item.Text = tok;
      pf.Ops.push_back(std::move(item));
      {
        TItem marker;
        marker.Text = "_";
        marker.Kind = kItemComputed;
        marker.Letter = '*';
        marker.IsMarker = true;
        pf.Vals.push_back(std::move(marker));
      }
      pf.Write("(");
      ++i;
      break;
    case kItemOtherReportCell:
      if (reportKind == kReportFormatCalc && !FormulaNameAllowsOtherReports()) {
        ShowFormulaError("公式非法：统计分析表中不能含外表表元（" + tok + "）！");
        return abort;
      }
      if (!task) {
        ShowFormulaError("公式非法：单表或单表任务中不能有表间引用（" + tok + "）！");
        return abort;
      }
      item.Text = NormalizeCellRef(tok);
      pf.Vals.push_back(std::move(item));
      break;
    case kItemPriorCell:
      if (reportKind == kReportPlanar || reportKind == kReportListQuery) {
        ShowFormulaError("变长表中不能含向前表元！");
        return abort;
      }
      item.Text = NormalizeCellRef(tok);
      pf.Vals.push_back(std::move(item));
      break;
    case kItemOperator:
      item.Text = tok;
      if (tok == "(") {
        pf.Ops.push_back(std::move(item));
      } else if (tok == ")") {
        if (!pf.CloseBracket())
          return abort;
      } else if (!pf.PushOperator(std::move(item))) {
        return abort;
      }
      break;
    default: // not valid, or a report name
      ShowFormulaError(MsgIllegalContent() + tok);
      return abort;
    }
  }
  while (!pf.Ops.empty()) {
    TItem op = pf.Ops.back();
    pf.Ops.pop_back();
    if (!pf.ApplyOperator(op))
      return abort;
  }
  if (pf.Vals.size() != 1) {
    ShowFormulaError("公式非法！");
    return abort;
  }
  std::string out = std::move(pf.Out);
  if (tokens.size() == 1) {
    // A lone token is stored as written; constants and arrays upper-cased.
    const std::string &tok = tokens[0];
    bool upper = (single.Kind == kItemConstant && tok[0] != '"') || single.Kind == kItemCellArray;
    out = upper ? gbk::UpperCase(tok) : tok;
  }
  std::string result(1, pf.Vals.back().Letter);
  if (out.empty() || out[0] != kTokenSeparator)
    result += kTokenSeparator;
  result += out;

  if (clauses_.empty())
    return result;
  const std::vector<std::string> clauses = clauses_;
  std::vector<std::string> compiled;
  for (const std::string &clause : clauses) {
    std::string code;
    {
      IFormulaReport *saved = report_;
      struct TRestore {
        IFormulaReport *&slot;
        IFormulaReport *value;
        ~TRestore() { slot = value; }
      } restore{report_, saved};
      code = CompileConditionalClause(clause);
    }
    if (code.empty()) {
      ShowFormulaError("公式子句 " + clause + " 不正确！");
      return {};
    }
    compiled.push_back(std::move(code));
  }
  // Put the clauses back in place of their placeholders, in order.
  std::string restored;
  std::size_t next = 0, p = 0;
  while (p <= result.size()) {
    std::size_t q = result.find(kTokenSeparator, p);
    std::size_t end = q == std::string::npos ? result.size() : q;
    std::string_view tok = std::string_view(result).substr(p, end - p);
    if (p > 0 && tok == kClausePlaceholder && next < compiled.size())
      restored += compiled[next++];
    else
      restored += tok;
    if (q == std::string::npos)
      break;
    restored += kTokenSeparator;
    p = q + 1;
  }
  return restored;
}

std::string TFormulaCompiler::CompileConditionalClause(const std::string &clause) {
  if (clauseDepth_ >= kMaxClauseDepth)
    return {};
  std::size_t open = clause.find('(');
  std::size_t comma = open == std::string::npos ? open : clause.find(',', open);
  if (comma == std::string::npos)
    return {};
  std::string stored(FcTrim(std::string_view(clause).substr(open + 1, comma - open - 1)));
  if (stored.empty())
    return {};
  if (stored[0] == '"')
    stored = stored.size() >= 2 ? stored.substr(1, stored.size() - 2) : std::string();
  TPeriodPrefix prefix;
  std::string name = gbk::UpperCase(ParsePeriodPrefix(stored, prefix));
  IFormulaTask *task = report_ ? report_->Task() : nullptr;
  IFormulaReport *target = task ? task->FindReport(name) : nullptr;
  if (!target || (target->Kind() != kReportPlanar && target->Kind() != kReportListQuery))
    return {};

  std::string_view rest = std::string_view(clause).substr(comma + 1);
  const char first = gbk::AsciiUpper(clause[0]);
  const bool hasValue = first == 'S' || first == 'M';
  auto withoutClose = [](std::string_view s) {
    s = FcTrim(s);
    if (!s.empty() && s.back() == ')')
      s.remove_suffix(1);
    return std::string(FcTrim(s));
  };
  std::string value, condition;
  if (hasValue) {
    // Brackets and commas inside double quotes do not count, as when the
    // clause was cut out.
    int depth = 0;
    bool inText = false;
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"')
        inText = !inText;
      else if (inText)
        continue;
      else if (rest[i] == '(')
        ++depth;
      else if (rest[i] == ')')
        --depth;
      else if (rest[i] == ',' && depth == 0) {
        cut = i;
        break;
      }
    }
    if (cut == std::string_view::npos) {
      value = withoutClose(rest);
    } else {
      value = std::string(FcTrim(rest.substr(0, cut)));
      condition = withoutClose(rest.substr(cut + 1));
    }
  } else {
    condition = withoutClose(rest);
  }

  ++clauseDepth_;
  struct TDepth {
    int &d;
    ~TDepth() { --d; }
  } depthGuard{clauseDepth_};
  std::string valueCode;
  if (hasValue) {
    valueCode = CompileFormulaText(target, "", value);
    if (IsFailedCompile(valueCode))
      return {};
  }
  std::string conditionCode = CompileFormulaText(target, "", condition);
  if (IsFailedCompile(conditionCode) || conditionCode[0] != 'L')
    return {};

  const std::string sep(1, kTokenSeparator);
  std::string out = first == 'S' ? "(SUMIF;" : (first == 'M' ? "(MAXIF;" : "(COUNTIF;");
  out += sep + stored + sep + ";" + sep;
  if (hasValue)
    out += valueCode + sep + ";" + sep;
  out += conditionCode + "%)%";
  return out;
}

// ---------------------------------------------------------------------------
// Entry points

std::string TFormulaCompiler::CompileFormulaText(IFormulaReport *report,
                                                 std::string_view formulaName,
                                                 std::string_view text) {
  report_ = report;
  // Set before the items are expanded, so that their messages name this
  // formula and not the one compiled before.
  formulaName_ = std::string(formulaName);
  std::string src(text);
  if (IFormulaTask *task = report ? report->Task() : nullptr) {
    TExpandState state;
    if (ExpandCalcItems(*task, src, state) != TExpandResult::Done)
      return {};
  }
  std::optional<std::vector<std::string>> tokens = TokenizeFormula(report, formulaName, src, true);
  if (!tokens || tokens->empty())
    return {};
  return CompilePostfix(*tokens);
}

std::string TFormulaCompiler::CompileFormulaTextQuiet(IFormulaReport *report,
                                                      std::string_view formulaName,
                                                      std::string_view text) {
  struct TMessagesOff {
    bool &flag;
    bool saved;
    ~TMessagesOff() { flag = saved; }
  } off{MessagesOn, MessagesOn};
  MessagesOn = false;
  try {
    return CompileFormulaText(report, formulaName, text);
  } catch (...) {
    return std::string(1, kCompileAbort);
  }
}

} // namespace calc
