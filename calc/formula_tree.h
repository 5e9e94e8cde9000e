// Formula trees: the second evaluator of compiled formulas, used by
// filters, analysis areas, condition objects and indicators. A compiled
// formula is parsed once into a tree of nodes and evaluated many times, each
// time through a value provider that reads the cells and supplies the
// function implementations.
//
// Invariants:
// - a node owns its children; a node's Params are its children in call
//   order (the first child is the first argument);
// - every node knows its depth, and the parser refuses a tree deeper than
//   kMaxTreeDepth or larger than kMaxTreeNodes, and clause nesting deeper
//   than kMaxClauseDepth, so evaluating and freeing a tree never recurses
//   beyond a fixed bound whatever the compiled text holds (freeing does not
//   recurse at all);
// - an implementation method reads its arguments only through the parameter
//   access routines, which evaluate the argument's node each time they are
//   called: methods decide which arguments they evaluate and how often.
//
// Life cycle: TExpCalculator::ParseExpression gives the caller the root;
// the tree lives until the caller frees it. The provider must outlive every
// evaluation made through it, not the tree.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_context.h"
#include "calc/trees/formula_value.h"
#include "platform/rtl/exception.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc {

class IExpValueProvider;
class TFormulaEvaluator;
class TNode;

// Nesting beyond these bounds is refused while parsing.
inline constexpr int kMaxTreeDepth = 1500;
inline constexpr std::size_t kMaxTreeNodes = 1 << 20;
inline constexpr int kMaxClauseDepth = 8;

// The argument nodes of a call, in call order.
using TParams = std::vector<TNode *>;

// A function or operator implementation: reads its arguments through the
// provider and writes the result.
using TTreeMethod = void (*)(IExpValueProvider &provider, const TParams &params, TValue &result);

// Raised by functions that formula trees do not offer.
class ERR_FUNC_NOT_SURPORTED : public rtl::Exception {
public:
  explicit ERR_FUNC_NOT_SURPORTED(std::string_view name)
      : rtl::Exception("Not surported function:" + std::string(name)) {}
};

// A data cell a tree reads: its report, its upper-case name without report
// prefix and its type letter.
struct TTreeCell {
  IFormulaReport *Report = nullptr;
  std::string Name;
  char Letter = 0;
};

class TNode {
public:
  TNode() = default;
  TNode(const TNode &) = delete;
  TNode &operator=(const TNode &) = delete;
  // Frees the subtree without recursion.
  virtual ~TNode();

  // The node's result: constants as made, cells and calls through the
  // provider.
  virtual const TValue &Evaluate(IExpValueProvider &provider);

  TNode *Parent = nullptr;
  std::string Token;
  TValue Value;
  std::vector<std::unique_ptr<TNode>> Children;
  TParams Params;
  int Depth = 1;
};

class TCellNode : public TNode {
public:
  const TValue &Evaluate(IExpValueProvider &provider) override;
  TTreeCell Cell;
};

// A cell some periods away (negative: back).
class TPreCellNode : public TCellNode {
public:
  const TValue &Evaluate(IExpValueProvider &provider) override;
  int Offset = 0;
};

class TOpNode : public TNode {
public:
  const TValue &Evaluate(IExpValueProvider &provider) override;
  int OpIndex = 0;
  int FuncNumber = -1; // calls
  TTreeMethod Impl = nullptr;
};

// The operators of compiled formulas; index 15 stands for function calls
// and 16 for the call marker "(".
struct TOperatorinfo {
  std::string_view Text;
  int Index;
  char Letter;
  int Operands;
};
inline constexpr int kOpFunc = 15;
inline constexpr int kOpOpen = 16;
inline constexpr int kOpClose = 17;
extern const std::array<TOperatorinfo, 18> OperatorTable;

// What a tree asks of the report it is evaluated for.
class IExpValueProvider {
public:
  virtual ~IExpValueProvider() = default;
  // The data cell of a reference of the provider's report ("report->" in
  // front names another report); nothing when there is none.
  virtual std::optional<TTreeCell> CellByName(std::string_view name) = 0;
  // The cell names of an array, row by row.
  virtual std::vector<std::string> ExpandArray(std::string_view array) = 0;
  // The implementation of a function number; nullptr when there is none.
  virtual TTreeMethod GetFunction(int number) = 0;
  // The provider of another report of the task; nullptr when none.
  virtual IExpValueProvider *ProviderOfReport(std::string_view name) = 0;
  virtual IFormulaReport &Report() = 0;
  // Node factories, for providers that hand out their own cell nodes.
  virtual std::unique_ptr<TCellNode> NewCellNode() { return std::make_unique<TCellNode>(); }
  virtual std::unique_ptr<TPreCellNode> NewPreCellNode() {
    return std::make_unique<TPreCellNode>();
  }
  // Values: a missing value sets the null flag.
  virtual void GetCellValue(const TTreeCell &cell, TValue &value) = 0;
  virtual void GetPriorCellValue(const TTreeCell &cell, int offset, TValue &value) = 0;
  virtual void GetCurrentUnitCellValue(const TTreeCell &cell, TValue &value) = 0;
  // The string-stack evaluator of the same report and context, whose
  // built-ins serve the functions both evaluators compute alike; nullptr
  // for a provider without evaluation context.
  virtual TFormulaEvaluator *StackEvaluator() { return nullptr; }
};

// The string-stack built-in called with literal arguments (joined by byte
// 1), on the provider's evaluator or, without one, on an evaluator that
// reads no cells.
std::string CallStackBuiltin(IExpValueProvider &p, taskmodel::TFunc f, std::string_view args);
// The string-stack built-in over the call's arguments as the
// stack would see them (cell references as written, constants as
// compiled, other arguments as the literals of their values), its result
// stored as the call's type.
void CallStackTwin(taskmodel::TFunc f, IExpValueProvider &p, const TParams &params,
                   TValue &result);
template <taskmodel::TFunc F>
void StackTwin(IExpValueProvider &p, const TParams &params, TValue &result) {
  CallStackTwin(F, p, params, result);
}
// A value in the literal form of the string stack ("NULL" for null).
std::string TreeValueLiteral(const TValue &v);
// Sets a value of the type letter from a string-stack literal; the empty
// text, NULL and the abort byte give null.
void LiteralToTreeValue(std::string_view literal, char letter, TValue &v);

// Parameter access for implementation methods: each call evaluates the
// parameter's node; a missing parameter reads as a null value.
const TValue &ParamValue(IExpValueProvider &p, const TParams &params, std::size_t i);
std::string ParamAsText(IExpValueProvider &p, const TParams &params, std::size_t i);
std::int32_t ParamAsInteger(IExpValueProvider &p, const TParams &params, std::size_t i);
double ParamAsFloat(IExpValueProvider &p, const TParams &params, std::size_t i);
double ParamAsDate(IExpValueProvider &p, const TParams &params, std::size_t i);
bool ParamAsBoolean(IExpValueProvider &p, const TParams &params, std::size_t i);
int CompareParams(IExpValueProvider &p, const TParams &params, std::size_t a, std::size_t b);

// The table of tree implementations by function number (0..153) and
// operator (154 + operator index); the provider consults its own functions
// before it asks here.
TTreeMethod TreeFunction(int number);
TTreeMethod TreeOperator(int index);
// The method of functions that have no effect in trees: the call's result
// keeps the value and type it had.
TTreeMethod TreeDoNothing();

class THzexpParser {
public:
  // The root of the tree of a compiled formula; nullptr for a text that is
  // no parseable formula (types M, G, X, nothing after the type letter).
  // Malformed and oversized forms raise rtl::Exception.
  std::unique_ptr<TNode> Parse(IExpValueProvider &provider, std::string_view compiled,
                               int clauseDepth = 0);

private:
  void ParseToken(std::string_view piece);
  void ParseClause(std::string_view kind, std::string_view clause);
  void MakeOperatorNode(int index);
  void MakeCallNode(int number);
  void MakeCellNode(std::string_view piece);
  void Push(std::unique_ptr<TNode> node);
  std::unique_ptr<TNode> Pop();
  // Adopts the popped children (first popped is last) and checks the bounds.
  void Adopt(TNode &parent, std::vector<std::unique_ptr<TNode>> children);

  IExpValueProvider *provider_ = nullptr;
  std::vector<std::unique_ptr<TNode>> stack_;
  std::size_t nodes_ = 0;
  int clauseDepth_ = 0;
};

class TExpCalculator {
public:
  std::unique_ptr<TNode> ParseExpression(IExpValueProvider &provider, std::string_view compiled);
  // The root's value, also kept as the last result; nothing without a root
  // or when the evaluation raised.
  std::optional<TValue> CalcNode(IExpValueProvider &provider, TNode *root);
  const TValue &LastResult() const { return value_; }

private:
  TValue value_;
};

} // namespace calc
