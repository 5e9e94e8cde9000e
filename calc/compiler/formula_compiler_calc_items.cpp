// Calculation items: "%" name "%" in a formula text stands for the item's
// formula, expanded in brackets before the text is tokenised.
#include "calc/compiler/formula_compiler.h"

#include <algorithm>

#include "calc/compiler/formula_compiler_internal.h"
#include "platform/gbk/gbk.h"

namespace calc {

namespace {

// Far beyond any formula a person writes; calculation items expanded past
// this are refused.
constexpr std::size_t kMaxExpandedText = 1 << 20;

} // namespace

std::optional<std::string> TFormulaCompiler::ExpandCalcItems(IFormulaReport *report,
                                                             std::string_view formulaName,
                                                             std::string_view text) {
  report_ = report;
  // Set before the items are expanded, so that their messages name this
  // formula and not the one compiled before.
  formulaName_ = std::string(formulaName);
  std::string src(text);
  IFormulaTask *task = report ? report->Task() : nullptr;
  if (task && !(DesignerRules && task->SingleReportTask())) {
    TExpandState state;
    if (ExpandCalcItems(*task, src, state) != TExpandResult::Done)
      return std::nullopt;
  }
  return src;
}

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

} // namespace calc
