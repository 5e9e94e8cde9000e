// The postfix pass: the token list turned into the compiled formula over
// an operator stack and an operand stack, each operand written to the
// output when an operator, a call or a bracket consumes it. Checks of PC
// calls and of the types inside cell arrays run here too.
#include "calc/compiler/formula_compiler.h"

#include <algorithm>

#include "calc/compiler/formula_compiler_internal.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"

namespace calc {

namespace {

// A message that names an item between its two parts.
struct TFcMessage {
  const char *Head;
  const char *Tail;
  std::string operator()(std::string_view item) const {
    std::string s(Head);
    s += item;
    s += Tail;
    return s;
  }
};

// The postfix pass's messages.
constexpr char kMsgIllegal[] = "公式非法！";
constexpr TFcMessage kMsgIllegalContent{"公式中出现非法的内容：", ""};
constexpr TFcMessage kMsgOperands{"公式非法：", "的操作数个数或类型不对！"};
constexpr char kMsgOperandKind[] = "操作数的项目类型非法！";
constexpr TFcMessage kMsgMisplaced{"公式非法：\"", "\"的位置不对！"};
constexpr char kMsgBrackets[] = "公式非法：括弧\"()\"错误！";
constexpr char kMsgEmptyBrackets[] = "公式非法：()错误！";
constexpr char kMsgUnmatchedBracket[] = "公式非法：括号不匹配！";
constexpr TFcMessage kMsgFunctionWithoutCall{"公式非法：函数", "定义有误！"};
constexpr TFcMessage kMsgArguments{"公式非法：", "的参数个数或参数类型不匹配！"};
constexpr char kMsgArrayArgument[] = "函数中非法的表元数组！";
constexpr char kMsgIfCandidates[] = "公式非法：IF函数中两个侯选参数的类型不一致！";
constexpr TFcMessage kMsgArrayTypes{"公式非法：表元数组", "内的表元数据类型不一致！"};
constexpr TFcMessage kMsgArrayOfOtherReport{"公式非法：统计分析表中不能含外表表元数组（", "）！"};
constexpr TFcMessage kMsgCellOfOtherReport{"公式非法：统计分析表中不能含外表表元（", "）！"};
constexpr TFcMessage kMsgReferenceWithoutTask{"公式非法：单表或单表任务中不能有表间引用（", "）！"};
constexpr char kMsgPriorCellInPlanar[] = "变长表中不能含向前表元！";
constexpr TFcMessage kMsgArrayOutsideCall{"公式非法：表元数组非法引用“", "”！"};
constexpr char kMsgPcOwnTableOnly[] = "变长表PC函数只能从本表取数!";
constexpr char kMsgPcFixedTablesOnly[] = "基本表PC函数只能从基本表取数!";
constexpr char kMsgPcExpression[] = "PC函数内表达式有误";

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
    while (start < up.size() && fc::IsDigit(up[start]))
      ++start;
  }
  std::size_t sepLen = 0;
  std::size_t sep = fc::FindReportSeparator(std::string_view(up).substr(start), sepLen);
  if (sep != std::string_view::npos) {
    keepFrom = start;
    keepTo = start + sep + sepLen;
  }
  std::string out;
  for (std::size_t i = 0; i < up.size(); ++i) {
    bool kept = i >= keepFrom && i < keepTo;
    if (!kept && up[i] == '0' && i > 0 && !fc::IsDigit(up[i - 1]))
      continue;
    out += up[i];
  }
  return out;
}

} // namespace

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
        reason = kMsgPcOwnTableOnly;
      else if (!planar && cell.Report &&
               (cell.Report->Kind() == kReportPlanar || cell.Report->Kind() == kReportListQuery))
        reason = kMsgPcFixedTablesOnly;
    } else {
      std::string code;
      {
        TStateScope keep(*this);
        code = CompileFormulaTextQuiet(report_, formulaName_, inner);
      }
      if (IsFailedCompile(code))
        reason = kMsgPcExpression;
      else if (planar && fc::FindAligned(inner, "->") != std::string_view::npos)
        reason = kMsgPcOwnTableOnly;
    }
    if (!reason.empty()) {
      ShowFormulaError(kMsgIllegalContent(inner + "\r\n" + reason));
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
      // The design program wants every main cell of the rectangle a data
      // cell; covered positions belong to a main cell outside or inside.
      bool label = false;
      if (DesignerRules && letter == 0) {
        const TCellInfo at =
            first.Report->LookupCell(common::ColumnNameOf(c) + std::to_string(r + 1));
        label = at.Kind == TCellInfo::MainCell && at.Row == r && at.Col == c;
      }
      if (label || (letter != 0 && !TypesCompatible(letter, first.Letter))) {
        ShowFormulaError(kMsgArrayTypes(token));
        return false;
      }
    }
  }
  return true;
}

struct TFormulaCompiler::TItem {
  std::string Text;
  std::uint8_t Kind = fc::kItemInvalid;
  char Letter = ' ';
  std::string Sig;
  std::uint8_t Prec = 0;
  int FuncIndex = -1;
  bool IsMarker = false; // bottom of a call's arguments
};

// The two stacks and the output of one postfix pass, and one step for each
// kind of token.
struct TFormulaCompiler::TPostfix {
  explicit TPostfix(TFormulaCompiler &c)
      : C(c), Task(c.report_ ? c.report_->Task() : nullptr),
        ReportKind(c.report_ ? c.report_->Kind() : kReportFixed) {}

  TFormulaCompiler &C;
  IFormulaTask *Task;
  int ReportKind;
  std::vector<TItem> Ops;
  std::vector<TItem> Vals;
  std::string Out;
  // The language has no unary plus and no implied separator. Left to the
  // stacks alone, a two-operand operator without its own left operand would
  // take the previous argument of the call (MAX(5,+2) as MAX(5+2)), and an
  // operand right after another would be matched unwritten (SUM(A1 B1) as
  // SUM(B1)); both are refused by CheckSequence.
  bool AfterOperand = false;                 // the last token ended an operand
  const std::string *LastOperator = nullptr; // the last token, when an operator
  TClassified Single;                        // the kind of a lone token

  void Write(const std::string &text) {
    Out += kTokenSeparator;
    Out += text;
  }
  // Writes the top operand unless it is already written, leaving a computed
  // item of the same letter in its place.
  void WriteTop() {
    if (Vals.empty() || Vals.back().Kind == fc::kItemComputed)
      return;
    TItem &t = Vals.back();
    Write(t.Text);
    t.Text = t.Kind == fc::kItemCellArray ? ":" : "@";
    t.Kind = fc::kItemComputed;
  }
  void PushComputed(char letter) {
    TItem item;
    item.Text = "@";
    item.Kind = fc::kItemComputed;
    item.Letter = letter;
    Vals.push_back(std::move(item));
  }
  bool OperatorFails(const TItem &op) {
    C.ShowFormulaError(kMsgOperands(op.Text));
    return false;
  }

  bool ApplyOperator(const TItem &op) {
    const std::string &t = op.Text;
    const bool unary = t == "~" || t == "!";
    const std::size_t need = unary ? 1 : 2;
    if (op.Kind != fc::kItemOperator || t == "(" || t == ")" || t == "," || t == ":" ||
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
      return k == fc::kItemOwnCell || k == fc::kItemConstant || k == fc::kItemOtherReportCell ||
             k == fc::kItemComputed || k == fc::kItemPriorCell;
    };
    if ((!unary && !kindOk(left.Kind)) || !kindOk(right.Kind)) {
      C.ShowFormulaError(kMsgOperandKind);
      return OperatorFails(op);
    }
    if (!unary && left.Kind != fc::kItemComputed)
      Write(left.Text);
    if (right.Kind != fc::kItemComputed)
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
      if (arg.Kind == fc::kItemComputed && arg.Text == ":" && !repeats) {
        C.ShowFormulaError(kMsgArrayArgument);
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
          C.ShowFormulaError(kMsgIfCandidates);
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
      C.ShowFormulaError(kMsgArguments(fn.Text));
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
        C.ShowFormulaError(kMsgBrackets);
        return false;
      }
      TItem top = Ops.back();
      if (top.Kind == fc::kItemOperator && top.Text == "(") {
        Ops.pop_back();
        if (Vals.empty()) {
          C.ShowFormulaError(kMsgEmptyBrackets);
          return false;
        }
        WriteTop();
        return true;
      }
      if (top.Kind == fc::kItemOperator) {
        Ops.pop_back();
        if (!ApplyOperator(top))
          return false;
        continue;
      }
      if (top.Kind == fc::kItemFunction) {
        WriteTop();
        Ops.pop_back();
        return ApplyCall(top);
      }
      C.ShowFormulaError(kMsgUnmatchedBracket);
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
      C.ShowFormulaError(kMsgMisplaced(op.Text));
      return false;
    }
    WriteTop();
    return true;
  }

  // Refuses an operator without its operands and an operand right after
  // another; notes what the token ends.
  bool CheckSequence(const std::string &tok, const TClassified &c) {
    const bool isOperator = c.Kind == fc::kItemOperator;
    const bool closes = isOperator && (tok == ")" || tok == ",");
    const bool binary = isOperator && !closes && tok != "(" && tok != "~" && tok != "!";
    if (binary && !AfterOperand) {
      C.ShowFormulaError(kMsgOperands(tok));
      return false;
    }
    if (closes && LastOperator) {
      C.ShowFormulaError(kMsgOperands(*LastOperator));
      return false;
    }
    if (AfterOperand && c.Kind != fc::kItemInvalid && c.Kind != fc::kItemReportName && !binary &&
        !closes) {
      C.ShowFormulaError(kMsgIllegal);
      return false;
    }
    AfterOperand = (!isOperator || tok == ")") && c.Kind != fc::kItemFunction;
    LastOperator = isOperator && !closes && tok != "(" ? &tok : nullptr;
    return true;
  }

  // Cells of another report need a task, and a format-calculation report
  // takes them only in formulas named for statistics.
  bool OtherReportAllowed(const TFcMessage &refused, const std::string &tok) {
    const bool statistics =
        ReportKind == kReportFormatCalc || (C.DesignerRules && ReportKind == kReportListQuery);
    if (statistics && !C.FormulaNameAllowsOtherReports()) {
      C.ShowFormulaError(refused(tok));
      return false;
    }
    if (!Task || (C.DesignerRules && Task->SingleReportTask())) {
      C.ShowFormulaError(kMsgReferenceWithoutTask(tok));
      return false;
    }
    if (C.DesignerRules && C.ReferenceLog)
      C.ReferenceLog->OtherReportCellRead(C.formulaName_, NormalizeCellRef(tok));
    return true;
  }

  bool PushCell(const std::string &tok, TItem item) {
    item.Text = NormalizeCellRef(tok);
    Vals.push_back(std::move(item));
    return true;
  }

  bool TakeCellArray(const std::string &tok, TItem item) {
    if (fc::HasReportSeparator(tok) && !OtherReportAllowed(kMsgArrayOfOtherReport, tok))
      return false;
    if (C.DesignerRules && (Ops.empty() || Ops.back().Kind != fc::kItemFunction)) {
      C.ShowFormulaError(kMsgArrayOutsideCall(tok));
      return false;
    }
    return C.CheckCellArrayTypes(tok) && PushCell(tok, std::move(item));
  }

  bool TakeConstant(const std::string &tok, TItem item) {
    item.Text = tok[0] == '"' ? tok : gbk::UpperCase(tok);
    Vals.push_back(std::move(item));
    return true;
  }

  // A function name and the "(" after it, which the step consumes.
  bool OpenCall(const std::vector<std::string> &tokens, std::size_t &i, TItem item) {
    const std::string &tok = tokens[i];
    if (i + 1 >= tokens.size() || tokens[i + 1] != "(") {
      C.ShowFormulaError(kMsgFunctionWithoutCall(tok));
      return false;
    }
    item.Text = tok;
    Ops.push_back(std::move(item));
    TItem marker;
    marker.Text = "_";
    marker.Kind = fc::kItemComputed;
    marker.Letter = '*';
    marker.IsMarker = true;
    Vals.push_back(std::move(marker));
    Write("(");
    ++i;
    return true;
  }

  bool TakePriorCell(const std::string &tok, TItem item) {
    if (ReportKind == kReportPlanar || (!C.DesignerRules && ReportKind == kReportListQuery)) {
      C.ShowFormulaError(kMsgPriorCellInPlanar);
      return false;
    }
    return PushCell(tok, std::move(item));
  }

  bool TakeOperator(const std::string &tok, TItem item) {
    item.Text = tok;
    if (tok == "(") {
      Ops.push_back(std::move(item));
      return true;
    }
    if (tok == ")")
      return CloseBracket();
    return PushOperator(std::move(item));
  }

  // Token i of the list; a step may consume the tokens after it.
  bool Take(const std::vector<std::string> &tokens, std::size_t &i) {
    const std::string &tok = tokens[i];
    TClassified c = C.ClassifyToken(tok);
    if (tokens.size() == 1)
      Single = c;
    if (!CheckSequence(tok, c))
      return false;
    TItem item;
    item.Kind = c.Kind;
    item.Letter = c.Letter;
    item.Sig = c.Sig;
    item.Prec = c.Prec;
    item.FuncIndex = c.FuncIndex;
    switch (c.Kind) {
    case fc::kItemOwnCell:
      return PushCell(tok, std::move(item));
    case fc::kItemCellArray:
      return TakeCellArray(tok, std::move(item));
    case fc::kItemConstant:
      return TakeConstant(tok, std::move(item));
    case fc::kItemFunction:
      return OpenCall(tokens, i, std::move(item));
    case fc::kItemOtherReportCell:
      return OtherReportAllowed(kMsgCellOfOtherReport, tok) && PushCell(tok, std::move(item));
    case fc::kItemPriorCell:
      return TakePriorCell(tok, std::move(item));
    case fc::kItemOperator:
      return TakeOperator(tok, std::move(item));
    default: // not valid, or a report name
      C.ShowFormulaError(kMsgIllegalContent(tok));
      return false;
    }
  }

  // Applies the operators left and puts the type letter in front; nothing
  // when the tokens do not make one operand.
  std::optional<std::string> Finish(const std::vector<std::string> &tokens) {
    while (!Ops.empty()) {
      TItem op = Ops.back();
      Ops.pop_back();
      if (!ApplyOperator(op))
        return std::nullopt;
    }
    if (Vals.size() != 1) {
      C.ShowFormulaError(kMsgIllegal);
      return std::nullopt;
    }
    std::string out = std::move(Out);
    if (tokens.size() == 1) {
      // A lone token is stored as written; constants and arrays upper-cased.
      const std::string &tok = tokens[0];
      bool upper =
          (Single.Kind == fc::kItemConstant && tok[0] != '"') || Single.Kind == fc::kItemCellArray;
      out = upper ? gbk::UpperCase(tok) : tok;
    }
    std::string result(1, Vals.back().Letter);
    if (out.empty() || out[0] != kTokenSeparator)
      result += kTokenSeparator;
    result += out;
    return result;
  }
};

std::string TFormulaCompiler::CompilePostfix(const std::vector<std::string> &tokens) {
  const std::string abort(1, kCompileAbort);
  if (!CheckPcCalls(tokens))
    return abort;
  TPostfix pf(*this);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!pf.Take(tokens, i))
      return abort;
  }
  std::optional<std::string> result = pf.Finish(tokens);
  if (!result)
    return abort;
  if (clauses_.empty())
    return *result;
  return InsertConditionalClauses(*result);
}

} // namespace calc
