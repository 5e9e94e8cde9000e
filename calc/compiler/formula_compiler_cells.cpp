// Cells and token kinds: references resolved in the formula's report or
// another report of its task, and each token classified as an item of the
// postfix pass.
#include "calc/compiler/formula_compiler.h"

#include "calc/compiler/formula_compiler_internal.h"
#include "calc/trees/formula_value.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"

namespace calc {

namespace {

// One operator token with its type letter and precedence. The Letter '~' on brackets, comma and
// colon is not the "~" in Text, which is the folded unary minus.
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

// Compares the whole token, so "<=" never matches the "<" row and the order of rows does not
// matter. Null means the token is no operator.
const TFcOperatorRow *FcFindOperator(std::string_view text) {
  for (const TFcOperatorRow &row : kFcOperators) {
    if (row.Text == text)
      return &row;
  }
  return nullptr;
}

} // namespace

TFormulaCompiler::TCellRef TFormulaCompiler::CellTypeOfName(IFormulaReport *report,
                                                            std::string_view name) {
  TCellRef r;
  r.Report = report;
  std::string up = gbk::UpperCase(name);
  // A cell name has to end in a number character; other names skip the lookup and come back
  // without a cell letter, which callers test as ' '.
  if (!report || up.empty() || !fc::IsNumberChar(up.back()))
    return r;
  TCellInfo info = report->LookupCell(up);
  if (info.Kind == TCellInfo::MainCell) {
    r.Kind = 1;
    r.Letter = info.Letter;
    r.Row = info.Row;
    r.Col = info.Col;
  } else if (info.Kind == TCellInfo::VariableCell) {
    // Only the kind and letter are filled in for a variable cell; Row and Col are set for main
    // cells alone.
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
  // "T1->B3" splits into report "T1" and cell "B3" with sepLen 2; "T1\B3" does the same with
  // sepLen 1. Without a task, the only report name that resolves is the formula's own.
  std::size_t sep = fc::FindReportSeparator(text, sepLen);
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
  // Both refusals apply to the "->" form only, hence sepLen == 2. Designer rules test the target's
  // kind for every report but the formula's own; the runtime rule below refuses just the task's
  // unit report when it is not a fixed table.
  if (DesignerRules && sepLen == 2 && task && target != report_ && target->Kind() != kReportFixed &&
      target->Kind() != kReportKind4 && target->Kind() != kReportKind8) {
    ShowFormulaError("任务内的二维表、统计分析表表元不能参与其他报表的公式运算！");
    return {};
  }
  if (!DesignerRules && sepLen == 2 && task && target == task->UnitReport() &&
      target->Kind() != kReportFixed) {
    ShowFormulaError("任务内的变长表、统计分析表表元不能参与其他报表的公式运算！");
    return {};
  }
  return CellTypeOfName(target, text.substr(sep + sepLen));
}

// A main data cell of this or another report; `prefix` gets its report
// prefix upper-cased (empty for an own cell).
bool TFormulaCompiler::IsMainDataCell(std::string_view token, std::string &prefix) {
  TCellRef r = CellRefType(token);
  // Variable cells (Kind 2) do not count. On false `prefix` keeps its old contents, so callers
  // must not read it then.
  if (r.Kind != 1 || r.Letter == ' ')
    return false;
  std::size_t sepLen = 0;
  std::size_t sep = fc::FindReportSeparator(token, sepLen);
  prefix = sep == std::string_view::npos ? std::string() : gbk::UpperCase(token.substr(0, sep));
  return true;
}

// The tests run in a fixed order and the first that fits decides. A token that fits none keeps the
// default Kind, which the caller has to check; the only messages come from the cell lookups.
TFormulaCompiler::TClassified TFormulaCompiler::ClassifyToken(std::string_view token) {
  TClassified r;
  if (token.empty())
    return r;
  const char c = token[0];
  if (fc::IsNumberChar(c)) {
    double v = 0;
    if (rtl::TryStrToFloat(token, v)) {
      r.Kind = fc::kItemConstant;
      // The decimal point alone decides: "3" is I, "3.0" is N.
      r.Letter = token.find('.') != std::string_view::npos ? 'N' : 'I';
    }
    return r;
  }
  std::size_t colon = token.find(':');
  if (colon != std::string_view::npos && c != '"') {
    r.Kind = fc::kItemCellArray;
    // The array takes the type of its first cell; the second corner is not looked at here.
    r.Letter = CellRefType(token.substr(0, colon)).Letter;
    return r;
  }
  if (fc::IsNameStart(c) || (DesignerRules && static_cast<unsigned char>(c) > 126)) {
    std::string up = gbk::UpperCase(token);
    if (up == "NULL") {
      r.Kind = fc::kItemConstant;
      // '*' agrees with every type in TypesCompatible, so NULL can stand beside any operand.
      r.Letter = '*';
      return r;
    }
    if (up == "TRUE" || up == "FALSE") {
      r.Kind = fc::kItemConstant;
      r.Letter = 'L';
      return r;
    }
    bool hasSep = fc::HasReportSeparator(token);
    // Own cells are tried before report names, and those before functions, so a name that could be
    // several of these is taken as the earliest.
    if (token.find('>') == std::string_view::npos && !hasSep) {
      TCellRef cell = CellTypeOfName(report_, token);
      if (cell.Letter != ' ') {
        r.Kind = fc::kItemOwnCell;
        r.Letter = cell.Letter;
        return r;
      }
    }
    // A reference that does not resolve is not rejected at once; it still goes through the report
    // and function lookups below.
    if (hasSep) {
      TCellRef cell = CellRefType(token);
      if (cell.Letter != ' ') {
        r.Kind = fc::kItemOtherReportCell;
        r.Letter = cell.Letter;
        return r;
      }
    }
    IFormulaTask *task = report_ ? report_->Task() : nullptr;
    if (task && task->FindReport(token)) {
      r.Kind = fc::kItemReportName;
      return r;
    }
    taskmodel::TCatalogueEntry f = taskmodel::FindCatalogueFunction(catalogue_, token);
    if (f.Index >= 0) {
      r.Kind = fc::kItemFunction;
      r.Letter = f.ResultType;
      r.Sig = std::string(f.ArgTypes);
      r.FuncIndex = f.Index;
    }
    return r;
  }
  if (c == '@') {
    // Skips the period count to reach the cell: in "@-2B3" p stops at 3 and "B3" is looked up.
    // Only the type is taken; the count itself is not kept in the result.
    std::size_t p = 1;
    if (p < token.size() && token[p] == '-')
      ++p;
    while (p < token.size() && fc::IsDigit(token[p]))
      ++p;
    TCellRef cell = CellRefType(token.substr(p));
    if (cell.Letter != ' ') {
      r.Kind = fc::kItemPriorCell;
      r.Letter = cell.Letter;
    }
    return r;
  }
  if (c == '"' || c == '#') {
    r.Kind = fc::kItemConstant;
    r.Letter = c == '"' ? 'C' : 'D';
    return r;
  }
  if (token != ":") {
    // Brackets and the comma come back as kItemOperator too, told apart from real operators by the
    // Letter '~' and precedence 1.
    if (const TFcOperatorRow *op = FcFindOperator(token)) {
      r.Kind = fc::kItemOperator;
      r.Letter = op->Letter;
      r.Prec = op->Prec;
    }
  }
  return r;
}

} // namespace calc
