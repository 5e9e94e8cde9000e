/*
 * Turns compiled postfix text into a tree of nodes and computes the tree's value. The parser
 * splits the text at byte 1 and works on a stack: constants and cells are pushed, while operators
 * and calls pop their operands, adopt them and are pushed in turn, until the last node is taken as
 * the root. Evaluation starts at the root: a call node hands its parameters to its method, which
 * evaluates the ones it wants. Results live in the nodes themselves, so a returned reference holds
 * its value until that node is evaluated again.
 */
#include "calc/trees/formula_tree.h"

#include <algorithm>
#include <cmath>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc {

// An entry's position must equal its Index, since MakeOperatorNode looks it up by index and
// kOperatorMethods follows the same order. Operands is the number of stack entries an operator
// pops; Letter becomes the type of its result.
const std::array<TOperatorinfo, 18> OperatorTable = {{
    {"+", 0, 'N', 2},
    {"-", 1, 'N', 2},
    {"*", 2, 'N', 2},
    {"/", 3, 'N', 2},
    {"~", 4, 'N', 1},
    {"<", 5, 'L', 2},
    {"<=", 6, 'L', 2},
    {">", 7, 'L', 2},
    {">=", 8, 'L', 2},
    {"=", 9, 'L', 2},
    {"<>", 10, 'L', 2},
    {"&", 11, 'L', 2},
    {"|", 12, 'L', 2},
    {"!", 13, 'L', 1},
    {"^", 14, 'C', 2},
    {"func", 15, '*', 0},
    {"(", 16, '*', 0},
    {")", 17, '*', 0},
}};

namespace tree_core {

const std::string kTreeTooDeep = "公式嵌套层次太多！";
const std::string kTreeTooLarge = "公式太长！";
const std::string kTreeMalformed = "imposiable!";

// --- Operators ---------------------------------------------------------------

void OpAdd(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetNumber(ParamAsFloat(p, a, 0) + ParamAsFloat(p, a, 1));
}
void OpSub(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetNumber(ParamAsFloat(p, a, 0) - ParamAsFloat(p, a, 1));
}
void OpMul(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetNumber(ParamAsFloat(p, a, 0) * ParamAsFloat(p, a, 1));
}
// Gives null for a null divisor or one closer to zero than 0.0000001, so 5 / 0.00000005 is null
// while 5 / 0.001 is 5000. The dividend is not evaluated in the null case.
void OpDiv(IExpValueProvider &p, const TParams &a, TValue &r) {
  const TValue &y = ParamValue(p, a, 1);
  if (y.IsNull || std::fabs(y.AsFloat()) < 0.0000001) {
    r.IsNull = true;
    return;
  }
  // Taken out of the node before the dividend is evaluated, because y refers to storage that a
  // further evaluation may overwrite.
  const double divisor = y.AsFloat();
  r.SetNumber(ParamAsFloat(p, a, 0) / divisor);
}
void OpNeg(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetNumber(-ParamAsFloat(p, a, 0));
}
void OpLess(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(CompareParams(p, a, 0, 1) < 0);
}
void OpLessEq(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(CompareParams(p, a, 0, 1) <= 0);
}
void OpGreater(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(CompareParams(p, a, 0, 1) > 0);
}
void OpGreaterEq(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(CompareParams(p, a, 0, 1) >= 0);
}
void OpEqual(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(CompareParams(p, a, 0, 1) == 0);
}
void OpUnequal(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(CompareParams(p, a, 0, 1) != 0);
}
// Stops at a false first argument, so the second one's node is not evaluated then; OpOr does the
// same at a true one.
void OpAnd(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(ParamAsBoolean(p, a, 0) && ParamAsBoolean(p, a, 1));
}
void OpOr(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(ParamAsBoolean(p, a, 0) || ParamAsBoolean(p, a, 1));
}
void OpNot(IExpValueProvider &p, const TParams &a, TValue &r) {
  r.SetBoolean(!ParamAsBoolean(p, a, 0));
}
void OpJoin(IExpValueProvider &p, const TParams &a, TValue &r) {
  std::string text = ParamAsText(p, a, 0);
  text += ParamAsText(p, a, 1);
  if (text.size() > kMaxFormulaText)
    throw rtl::Exception(kTreeTooLarge);
  r.SetText(std::move(text));
}

// Indexed by operator index. The last three have no method: MakeCallNode gives a call its method,
// and the brackets just steer the parser.
constexpr std::array<TTreeMethod, 18> kOperatorMethods = {
    OpAdd,   OpSub,     OpMul, OpDiv, OpNeg, OpLess, OpLessEq, OpGreater, OpGreaterEq,
    OpEqual, OpUnequal, OpAnd, OpOr,  OpNot, OpJoin, nullptr,  nullptr,   nullptr,
};

// Stands in for a function the provider has no method for, so that the formula still parses and
// the call reads as null.
void TreeNullResult(IExpValueProvider &, const TParams &, TValue &r) {
  r.IsNull = true;
}

// The pieces of a compiled text split at byte 1.
std::vector<std::string_view> SplitCompiled(std::string_view text) {
  // The views point into text, which must outlive them. The text N, byte 1, A1 gives the pieces N
  // and A1; an empty text gives one empty piece.
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  while (true) {
    std::size_t sep = text.find(kTokenSeparator, from);
    pieces.push_back(text.substr(from, sep == std::string_view::npos ? sep : sep - from));
    if (sep == std::string_view::npos)
      return pieces;
    from = sep + 1;
  }
}

// A date literal "yyyy-mm-dd" (or "yyyymmdd") between "#" signs.
double TreeDateLiteral(std::string_view piece) {
  std::string text(piece.substr(1));
  if (!text.empty() && text.back() == '#')
    text.pop_back();
  std::string y, m, d;
  if (text.find('-') == std::string::npos) {
    y = text.substr(0, 4);
    // The size tests keep substr from raising on a short text; 20240305 is cut into 2024, 03 and
    // 05.
    m = text.size() > 4 ? text.substr(4, 2) : "";
    d = text.size() > 6 ? text.substr(6, 2) : "";
  } else {
    std::size_t a = text.find('-');
    std::size_t b = text.find('-', a + 1);
    y = text.substr(0, a);
    m = text.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    d = b == std::string::npos ? "" : text.substr(b + 1);
  }
  double yv = 0, mv = 0, dv = 0, serial = 0;
  // The bound of a million keeps the conversions to int in range; EncodeDaySerial then decides
  // whether the three numbers form a date.
  if (!rtl::TryStrToFloat(y, yv) || !rtl::TryStrToFloat(m, mv) || !rtl::TryStrToFloat(d, dv) ||
      std::fabs(yv) > 1e6 || std::fabs(mv) > 1e6 || std::fabs(dv) > 1e6 ||
      !EncodeDaySerial(int(std::nearbyint(yv)), int(std::nearbyint(mv)), int(std::nearbyint(dv)),
                       serial))
    throw rtl::Exception("'" + text + "' is not a valid date");
  return serial;
}

std::unique_ptr<TNode> ConstantNode(char letter) {
  auto node = std::make_unique<TNode>();
  node->Value.ValueType = letter;
  return node;
}

} // namespace tree_core

using namespace tree_core;

// --- Nodes -------------------------------------------------------------------

TNode::~TNode() {
  // Detach the whole subtree first so that no destructor recurses.
  std::vector<std::unique_ptr<TNode>> pending = std::move(Children);
  // Each popped node hands its children to the list before it is destroyed, so its own destructor
  // finds none left and the call stack stays flat however deep the tree is.
  while (!pending.empty()) {
    std::unique_ptr<TNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto &child : node->Children)
      pending.push_back(std::move(child));
    node->Children.clear();
  }
}

const TValue &TNode::Evaluate(IExpValueProvider &) {
  return Value;
}

// The null flag is cleared first because the node is reused: a value missing in one evaluation
// could otherwise still mark the next one as null.
const TValue &TCellNode::Evaluate(IExpValueProvider &provider) {
  Value.IsNull = false;
  provider.GetCellValue(Cell, Value);
  return Value;
}

const TValue &TPreCellNode::Evaluate(IExpValueProvider &provider) {
  Value.IsNull = false;
  provider.GetPriorCellValue(Cell, Offset, Value);
  return Value;
}

// Just the null flag is reset, so a method that writes nothing leaves the earlier value and type
// in place. A node without a method returns its value as it stands.
const TValue &TOpNode::Evaluate(IExpValueProvider &provider) {
  Value.IsNull = false;
  if (Impl)
    Impl(provider, Params, Value);
  return Value;
}

// --- Parameter access --------------------------------------------------------

const TValue &ParamValue(IExpValueProvider &p, const TParams &params, std::size_t i) {
  static const TValue missing = [] {
    TValue v;
    v.IsNull = true;
    return v;
  }();
  return i < params.size() ? params[i]->Evaluate(p) : missing;
}

std::string ParamAsText(IExpValueProvider &p, const TParams &params, std::size_t i) {
  return ParamValue(p, params, i).AsText();
}
std::int32_t ParamAsInteger(IExpValueProvider &p, const TParams &params, std::size_t i) {
  return ParamValue(p, params, i).AsInteger();
}
double ParamAsFloat(IExpValueProvider &p, const TParams &params, std::size_t i) {
  return ParamValue(p, params, i).AsFloat();
}
double ParamAsDate(IExpValueProvider &p, const TParams &params, std::size_t i) {
  return ParamValue(p, params, i).AsDate();
}
bool ParamAsBoolean(IExpValueProvider &p, const TParams &params, std::size_t i) {
  return ParamValue(p, params, i).AsBoolean();
}
int CompareParams(IExpValueProvider &p, const TParams &params, std::size_t a, std::size_t b) {
  // The first value is copied: evaluating the second may reuse its node.
  TValue x;
  x.Assign(ParamValue(p, params, a));
  return CompareValues(x, ParamValue(p, params, b));
}

TTreeMethod TreeOperator(int index) {
  return index >= 0 && index < int(kOperatorMethods.size()) ? kOperatorMethods[index] : nullptr;
}

// --- Parser ------------------------------------------------------------------

void THzexpParser::Push(std::unique_ptr<TNode> node) {
  // Popping does not lower the count, so it measures the nodes pushed so far, call markers and
  // function numbers included, and not the height of the stack.
  if (++nodes_ > kMaxTreeNodes)
    throw rtl::Exception(kTreeTooLarge);
  stack_.push_back(std::move(node));
}

std::unique_ptr<TNode> THzexpParser::Pop() {
  if (stack_.empty())
    throw rtl::Exception(kTreeMalformed);
  std::unique_ptr<TNode> node = std::move(stack_.back());
  stack_.pop_back();
  return node;
}

// A leaf has depth 1, so in A1 + B1 * C1 the product gets depth 2 and the sum depth 3. For A1 - B1
// the stack yields B1 and then A1; the reversed walk makes A1 parameter 0.
void THzexpParser::Adopt(TNode &parent, std::vector<std::unique_ptr<TNode>> children) {
  int depth = 0;
  for (auto &child : children)
    depth = std::max(depth, child->Depth);
  if (depth + 1 > kMaxTreeDepth)
    throw rtl::Exception(kTreeTooDeep);
  parent.Depth = depth + 1;
  // Popped last-first: the last popped is the first argument.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->Parent = &parent;
    parent.Params.push_back(it->get());
    parent.Children.push_back(std::move(*it));
  }
}

// The first piece is the result type and the rest is postfix code: N, A1, B1, + pushes two cells
// and joins them under one operator. The stack and the counters are reset here, so a parser can be
// used again.
std::unique_ptr<TNode> THzexpParser::Parse(IExpValueProvider &provider, std::string_view compiled,
                                           int clauseDepth) {
  stack_.clear();
  nodes_ = 0;
  clauseDepth_ = clauseDepth;
  std::vector<std::string_view> pieces = SplitCompiled(compiled);
  if (pieces.size() < 2 || pieces[0].empty() ||
      std::string_view("*CDILN").find(pieces[0][0]) == std::string_view::npos)
    return nullptr;
  provider_ = &provider;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    if (gbk::SameText(piece, "(SUMIF;") || gbk::SameText(piece, "(COUNTIF;") ||
        gbk::SameText(piece, "(MAXIF;")) {
      // The clause runs up to and including the first piece ending in "%)%".
      std::string clause;
      bool closed = false;
      // The pieces are joined again with byte 1, because the formulas inside the clause are
      // compiled texts that an inner parser splits anew. Empty pieces at the start are dropped;
      // later ones keep their separator.
      for (++i; i < pieces.size() && !closed; ++i) {
        std::string_view part = pieces[i];
        if (part.size() >= 3 && part.substr(part.size() - 3) == "%)%") {
          part.remove_suffix(3);
          closed = true;
        }
        if (!clause.empty() || !part.empty())
          clause += clause.empty() ? std::string(part) : kTokenSeparator + std::string(part);
      }
      // Both loops step i, so one step is taken back; otherwise the piece after the clause would
      // be skipped.
      --i;
      ParseClause(piece, clause);
      continue;
    }
    ParseToken(piece);
  }
  if (stack_.empty())
    return nullptr;
  std::unique_ptr<TNode> root = Pop();
  // The formula's own type letter replaces the one the root got from its operator, function or
  // cell.
  root->Value.ValueType = pieces[0][0];
  stack_.clear();
  return root;
}

// The order of the tests decides what a piece is: strings and dates by their first character, then
// numbers, fixed words and operators. What is left must be a cell or an array, and MakeCellNode
// raises if it is not.
void THzexpParser::ParseToken(std::string_view piece) {
  if (piece.empty())
    return;
  if (piece[0] == '"') {
    std::string_view inner = piece.substr(1);
    if (!inner.empty() && inner.back() == '"')
      inner.remove_suffix(1);
    auto node = ConstantNode('C');
    std::string text;
    // A doubled quote stands for one: a""b is read as a"b, the second quote being stepped over.
    for (std::size_t i = 0; i < inner.size(); ++i) {
      text += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"')
        ++i;
    }
    node->Value.SetText(std::move(text));
    node->Token = std::string(piece);
    Push(std::move(node));
    return;
  }
  if (piece[0] == '#') {
    auto node = ConstantNode('D');
    node->Value.SetDate(TreeDateLiteral(piece));
    node->Token = std::string(piece);
    Push(std::move(node));
    return;
  }
  double number = 0;
  if (rtl::TryStrToFloat(piece, number)) {
    auto node = ConstantNode('N');
    node->Value.SetNumber(number);
    node->Token = std::string(piece);
    Push(std::move(node));
    return;
  }
  if (gbk::SameText(piece, "TRUE") || gbk::SameText(piece, "FALSE")) {
    auto node = ConstantNode('L');
    node->Value.SetBoolean(gbk::SameText(piece, "TRUE"));
    node->Token = std::string(piece);
    Push(std::move(node));
    return;
  }
  if (gbk::SameText(piece, "NULL")) {
    auto node = ConstantNode('*');
    node->Value.IsNull = true;
    node->Token = std::string(piece);
    Push(std::move(node));
    return;
  }
  for (const TOperatorinfo &op : OperatorTable) {
    if (piece == op.Text) {
      if (op.Index == kOpClose) {
        // A call is compiled as opening bracket, arguments, function number, closing bracket, so
        // the number lies on top of the stack here with the arguments below it.
        std::unique_ptr<TNode> number = Pop();
        MakeCallNode(number->Value.AsInteger());
      } else {
        MakeOperatorNode(op.Index);
      }
      return;
    }
  }
  MakeCellNode(piece);
}

// Also makes the opening bracket, which pops nothing and has no method; its node on the stack
// marks where a call's arguments begin.
void THzexpParser::MakeOperatorNode(int index) {
  const TOperatorinfo &info = OperatorTable[index];
  auto node = std::make_unique<TOpNode>();
  node->Token = std::string(info.Text);
  node->OpIndex = index;
  node->Value.ValueType = info.Letter;
  node->Impl = TreeOperator(index);
  std::vector<std::unique_ptr<TNode>> operands;
  for (int i = 0; i < info.Operands; ++i)
    operands.push_back(Pop());
  Adopt(*node, std::move(operands));
  Push(std::move(node));
}

void THzexpParser::MakeCallNode(int number) {
  auto node = std::make_unique<TOpNode>();
  node->OpIndex = kOpFunc;
  node->FuncNumber = number;
  const taskmodel::TFuncinfo *info = taskmodel::GetFuncinfos().ByNumber(number);
  node->Token = info ? info->Name : std::string();
  node->Value.ValueType = info ? info->ResultType : '*';
  node->Impl = provider_->GetFunction(number);
  if (!node->Impl)
    node->Impl = TreeNullResult;
  std::vector<std::unique_ptr<TNode>> args;
  while (true) {
    std::unique_ptr<TNode> top = Pop();
    auto *op = dynamic_cast<TOpNode *>(top.get());
    // Finished calls carry index 15, so a nested call is collected as one argument and does not
    // end the search. If no marker is left, Pop raises on the empty stack.
    if (op && op->OpIndex == kOpOpen && op->Children.empty())
      break;
    args.push_back(std::move(top));
  }
  Adopt(*node, std::move(args));
  Push(std::move(node));
}

void THzexpParser::MakeCellNode(std::string_view piece) {
  if (piece[0] == '@') {
    std::size_t i = 1;
    bool back = i < piece.size() && piece[i] == '-';
    if (back)
      ++i;
    std::size_t digits = i;
    while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9')
      ++i;
    // The limit of six digits keeps stoi from overflowing, and a piece without digits is refused.
    // @-2B5 gives offset -2 and the name B5.
    if (i == digits || i - digits > 6)
      throw rtl::Exception("can not find cellobj:" + std::string(piece));
    int n = std::stoi(std::string(piece.substr(digits, i - digits)));
    std::string_view name = piece.substr(i);
    std::optional<TTreeCell> cell = provider_->CellByName(name);
    if (!cell)
      throw rtl::Exception("can not find cellobj:" + std::string(name));
    std::unique_ptr<TPreCellNode> node = provider_->NewPreCellNode();
    node->Offset = back ? -n : n;
    node->Token = std::string(piece);
    node->Value.ValueType = cell->Letter;
    node->Cell = std::move(*cell);
    Push(std::move(node));
    return;
  }
  if (piece.find(':') != std::string_view::npos) {
    // Each cell becomes a stack entry of its own, so an array among a call's arguments adds as
    // many arguments as it has cells.
    for (const std::string &name : provider_->ExpandArray(piece))
      MakeCellNode(name);
    return;
  }
  std::optional<TTreeCell> cell = provider_->CellByName(piece);
  if (!cell)
    throw rtl::Exception("can not find cellobj:" + std::string(piece));
  std::unique_ptr<TCellNode> node = provider_->NewCellNode();
  node->Token = std::string(piece);
  node->Value.ValueType = cell->Letter;
  node->Cell = std::move(*cell);
  Push(std::move(node));
}

// SUMIF and MAXIF clauses hold a report, a value and a condition, COUNTIF
// clauses a report and a condition; both formulas are parsed against the
// report the clause names.
void THzexpParser::ParseClause(std::string_view kind, std::string_view clause) {
  const bool count = gbk::SameText(kind, "(COUNTIF;");
  const bool max = gbk::SameText(kind, "(MAXIF;");
  // The outermost formula has depth 0, so eight clauses may nest and a ninth is refused.
  if (clauseDepth_ >= kMaxClauseDepth)
    throw rtl::Exception(kTreeTooDeep);
  std::vector<std::string> fields;
  // Fields are divided by a semicolon that is a piece by itself; one inside a longer piece does
  // not divide.
  const std::string sep = std::string(1, kTokenSeparator) + ";" + std::string(1, kTokenSeparator);
  std::size_t from = 0;
  while (true) {
    std::size_t at = clause.find(sep, from);
    fields.emplace_back(clause.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos)
      break;
    from = at + sep.size();
  }
  const std::size_t need = count ? 2 : 3;
  if (fields.size() < need || fields[0].empty())
    throw rtl::Exception(kTreeMalformed);
  // From here the clause is laid out as an ordinary call: marker, report name, one or two trees,
  // which MakeCallNode then gathers.
  MakeOperatorNode(kOpOpen);
  auto report = ConstantNode('C');
  report->Value.SetText(fields[0]);
  report->Token = fields[0];
  Push(std::move(report));
  TPeriodPrefix prefix;
  // The prefix is parsed here just to get the bare report name; the constant above keeps the full
  // text, from which TreePlanar reads the prefix again.
  IExpValueProvider *other = provider_->ProviderOfReport(ParsePeriodPrefix(fields[0], prefix));
  if (!other)
    throw rtl::Exception(std::string("can not find parser when parse ") + (count ? "countif"
                                                                           : max ? "maxif"
                                                                                 : "sumif"));
  for (std::size_t f = 1; f < need; ++f) {
    THzexpParser inner;
    std::unique_ptr<TNode> tree = inner.Parse(*other, fields[f], clauseDepth_ + 1);
    // The inner parser counted from zero, so its nodes are added here and the next Push tests the
    // sum against the limit.
    nodes_ += inner.nodes_;
    // A formula that gives no tree still takes its argument's place.
    if (!tree) {
      tree = ConstantNode('*');
      tree->Value.IsNull = true;
    }
    Push(std::move(tree));
  }
  MakeCallNode(FuncNumber(count ? taskmodel::TFunc::CountIf
                          : max ? taskmodel::TFunc::MaxIf
                                : taskmodel::TFunc::SumIf));
}

// --- Calculator --------------------------------------------------------------

std::unique_ptr<TNode> TExpCalculator::ParseExpression(IExpValueProvider &provider,
                                                       std::string_view compiled) {
  THzexpParser parser;
  return parser.Parse(provider, compiled);
}

// A null result comes back as a value with its null flag set, whereas an empty optional means no
// root or an rtl::Exception. Other exceptions pass through. When Evaluate raises, value_ keeps the
// result before it.
std::optional<TValue> TExpCalculator::CalcNode(IExpValueProvider &provider, TNode *root) {
  if (!root)
    return std::nullopt;
  try {
    const TValue &v = root->Evaluate(provider);
    value_.Assign(v);
    if (v.IsNull)
      value_.IsNull = true;
    return value_;
  } catch (const rtl::Exception &) {
    return std::nullopt;
  }
}

} // namespace calc
