#include "analysis/areas/fxq_calc.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "analysis/areas/fxq_area.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/sheets/report_utils.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/text/numeral_text.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// A formula's value at the return of one step of the walk, shared by the
// cells whose indicators have the same formula.
struct TFormulaValue {
  std::uint64_t Step = 0;
  bool Read = false;
  double Value = 0;
};

// A compiled formula of the run; empty for an empty text.
struct TRunFormula {
  calc::TExpList Tokens;
  bool Present = false;
  std::shared_ptr<TFormulaValue> Cache;
};

TRunFormula CompileAreaFormula(calc::TTaskCalc &calc, taskmodel::TReport &report,
                               const std::string &text) {
  TRunFormula formula;
  if (rtl::Trim(text).empty())
    return formula;
  const std::string compiled = calc.CompileQuiet(report, text, "分析区公式");
  if (compiled.empty() || compiled[0] == calc::kAbortByte)
    throw rtl::Exception(FillMessage(AreaFormulaInvalidText, text));
  formula.Tokens = calc::TokenizeCompiledFormula(calc.Adapter(report), compiled);
  // Plain arithmetic on cells runs over numbers.
  formula.Tokens.Numeric = calc::MakeNumericForm(formula.Tokens);
  formula.Present = true;
  return formula;
}

// One target cell and what it accumulates. An average sums the formula
// and counts the records; a percentage sums numerator and denominator.
struct TAreaItem {
  taskmodel::TDataCell *Cell = nullptr;
  std::uint8_t Method = taskmodel::cmSum;
  TRunFormula Formula;
  TRunFormula Denominator;
  TRunFormula Condition;
  double Value = 0;
  double Second = 0;
  bool Null = true;
};

// A part of conditions of the form "(a)&(b)&...": the parts are shared
// between the conditions of a group and each is evaluated once a return
// (a cross table's cells combine a few row and column conditions).
struct TConjunct {
  std::string Text;
  TRunFormula Condition;
  std::uint64_t Step = 0;
  bool Holds = false;
  // The step at which its family's value made it hold (see Now below).
  std::uint64_t HoldsAt = 0;
  int Family = -1;                // the family whose left side it compares
  std::vector<std::size_t> Leads; // the conditions tried when it holds
  // The families of the second parts of the two-part conditions it leads
  // (a row's part and a column's): those are found by the pair of parts.
  std::vector<std::size_t> PairFamilies;
};

// Parts that compare one left side with constants ("TRIM(UL->B3)="A1"",
// "TRIM(UL->B3)="B2"", ...: a dimension against each of its values). The
// left side is evaluated once a return; what the parts give for a value of
// it is found by evaluating them once, on the first return that gives that
// value, and kept. Only values whose comparison cannot read anything else
// are kept (see KeepsComparison).
struct TConjunctFamily {
  calc::TExpList Side;
  std::vector<std::size_t> Members;
  std::unordered_map<std::string, std::vector<std::size_t>> Holding; // value -> members
  // A side made only of what the walk's inputs give (TWalkInputs): the
  // value found for inputs, by those inputs (null: not kept, its parts are
  // evaluated as they come), so the side is evaluated once per inputs.
  TWalkInputs Inputs;
  std::unordered_map<std::string, const std::vector<std::size_t> *> ByInputs;
  // The last of them, which the next return mostly gives again.
  bool HasLast = false;
  std::string LastInputs;
  const std::vector<std::size_t> *LastHolding = nullptr;
  // At step NowStep the parts that hold are Now (their HoldsAt is the
  // step), all others fail; at other steps each part tells for itself.
  std::uint64_t NowStep = 0;
  const std::vector<std::size_t> *Now = nullptr;
};

struct TConditionItem {
  std::string Text;
  std::vector<std::size_t> Conjuncts; // none: every return
  std::vector<std::size_t> Items;
};

struct TAreaGroup {
  const TFilterOption *Option = nullptr;
  taskmodel::TReport *Source = nullptr;
  std::vector<TConjunct> Conjuncts;
  std::vector<TConjunctFamily> Families;
  std::vector<TConditionItem> Conditions;
  std::vector<std::size_t> Unled; // conditions tried on every return
  // Two-part conditions whose parts belong to two families, by their lead
  // part and their second part (PairOf).
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> Pairs;
};

std::uint64_t PairOf(std::size_t lead, std::size_t second) {
  return static_cast<std::uint64_t>(lead) << 32 | static_cast<std::uint32_t>(second);
}

// A comparison operator of the evaluator.
bool IsComparison(const calc::TExpItem &item) {
  if (item.Kind != calc::TExpItem::Operator || item.Text.size() != 1)
    return false;
  return std::string_view("=<>LGN").find(item.Text[0]) != std::string_view::npos;
}

// A constant the evaluator never compares as a number: a text, a date, a
// logical or NULL. Compared with such a constant, the left side counts only
// through its literal.
bool IsLiteralConstant(const calc::TExpItem &item) {
  if (item.Kind != calc::TExpItem::Constant || item.Text.empty())
    return false;
  return item.Text[0] == '"' || item.Text[0] == '#' || item.Text == "NULL" || item.Text == "TRUE" ||
         item.Text == "FALSE";
}

// The left side's value is its own literal (a text, a date, a number, a
// logical, NULL, empty or the abort value): comparing it reads no cell and
// no earlier period, so equal values compare alike on every return.
bool KeepsComparison(const std::string &value) {
  if (value.empty() || value == "NULL" || value == "TRUE" || value == "FALSE")
    return true;
  const auto first = static_cast<unsigned char>(value[0]);
  return first == '"' || first == '#' || (first < 'A' && first != '@');
}

// Joins a part of the form <left side> <comparison> <literal constant> to
// the family of its left side (made when new). The token list is postfix,
// so the left side is everything before the constant.
void JoinFamily(TAreaGroup &group, std::size_t index) {
  TConjunct &part = group.Conjuncts[index];
  const std::vector<calc::TExpItem> &items = part.Condition.Tokens.Items;
  const std::size_t n = items.size();
  if (!part.Condition.Present || n < 3 || !IsComparison(items[n - 1]) ||
      !IsLiteralConstant(items[n - 2]))
    return;
  auto sameSide = [&](const calc::TExpList &side) {
    if (side.Items.size() != n - 2 || side.HasIf != part.Condition.Tokens.HasIf)
      return false;
    for (std::size_t i = 0; i + 2 < n; ++i)
      if (side.Items[i].Kind != items[i].Kind || side.Items[i].Text != items[i].Text ||
          side.Items[i].Report != items[i].Report)
        return false;
    return true;
  };
  std::size_t f = 0;
  while (f < group.Families.size() && !sameSide(group.Families[f].Side))
    ++f;
  if (f == group.Families.size()) {
    TConjunctFamily family;
    family.Side.TypeLetter = '*'; // the value as the comparison takes it
    family.Side.HasIf = part.Condition.Tokens.HasIf;
    family.Side.Items.assign(items.begin(), items.end() - 2);
    group.Families.push_back(std::move(family));
  }
  group.Families[f].Members.push_back(index);
  part.Family = static_cast<int>(f);
}

// The parenthesised parts of a text made only of such parts joined by "&";
// any other text is one part.
std::vector<std::string> SplitAreaConjuncts(const std::string &text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
      ++i;
  };
  while (true) {
    skipBlanks();
    if (i >= n || text[i] != '(')
      return {text};
    const std::size_t start = i;
    int depth = 0;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = text[i];
      if (c == '"')
        quoted = !quoted;
      else if (!quoted && c == '(')
        ++depth;
      else if (!quoted && c == ')' && --depth == 0)
        break;
    }
    if (i >= n)
      return {text};
    parts.push_back(text.substr(start, i - start + 1));
    ++i;
    skipBlanks();
    if (i >= n)
      return parts;
    if (text[i] != '&')
      return {text};
    ++i;
  }
}

bool ReadNumber(calc::TTaskCalc &calc, taskmodel::TReport &report, const TRunFormula &formula,
                std::uint64_t step, double &value) {
  TFormulaValue *cache = formula.Cache.get();
  if (cache && cache->Step == step) {
    value = cache->Value;
    return cache->Read;
  }
  const std::string text = calc.EvaluateTokens(report, formula.Tokens);
  const bool read = !text.empty() && rtl::TryStrToFloat(text, value);
  if (cache)
    *cache = {step, read, read ? value : 0};
  return read;
}

void Accumulate(calc::TTaskCalc &calc, taskmodel::TReport &source, TAreaItem &item,
                std::uint64_t step) {
  if (item.Condition.Present && !calc.TokensHold(source, item.Condition.Tokens))
    return;
  double value = 0;
  switch (item.Method) {
  case taskmodel::cmSum:
    if (ReadNumber(calc, source, item.Formula, step, value))
      item.Value += value;
    item.Null = false;
    break;
  case taskmodel::cmMax:
  case taskmodel::cmMin:
    // Starts from the first value, not from 0.
    if (ReadNumber(calc, source, item.Formula, step, value)) {
      if (item.Null)
        item.Value = value;
      else
        item.Value = item.Method == taskmodel::cmMax ? std::max(item.Value, value)
                                                     : std::min(item.Value, value);
      item.Null = false;
    }
    break;
  case taskmodel::cmCount:
    item.Value += 1;
    item.Null = false;
    break;
  case taskmodel::cmAverage:
    if (ReadNumber(calc, source, item.Formula, step, value))
      item.Value += value;
    item.Second += 1;
    item.Null = false;
    break;
  case taskmodel::cmPercent:
    if (ReadNumber(calc, source, item.Formula, step, value))
      item.Value += value;
    if (ReadNumber(calc, source, item.Denominator, step, value))
      item.Second += value;
    item.Null = false;
    break;
  default:
    break;
  }
}

void Store(TAreaItem &item) {
  bool null = item.Null;
  double value = item.Value;
  if (!null && item.Method == taskmodel::cmAverage) {
    if (item.Second == 0)
      null = true;
    else
      value = item.Value / item.Second;
  }
  if (!null && item.Method == taskmodel::cmPercent) {
    if (std::fabs(item.Second) <= 1e-6)
      null = true;
    else
      value = item.Value * 100 / item.Second;
  }
  const int decimals = item.Cell->Dec;
  item.Cell->SetValue(
      null ? std::string()
           : rtl::FloatToFixedText(common::RoundDecimals(decimals, value), decimals));
  item.Cell->StoreValueProperty();
}

// Values of one left side whose comparisons are kept; beyond them a
// return's comparisons are evaluated as they come.
constexpr std::size_t kKeptSideValues = 1 << 16;

class TFxqCalcFactory {
public:
  TFxqCalcFactory(calc::TTaskCalc &calc, taskmodel::TReport &report)
      : calc_(calc), task_(calc.Task()), report_(report), macros_(FormatCalMacros(&report)) {
    unitReport_ = taskmodel::FileReportOf(task_, task_.UnitReportName);
  }

  void AddArea(const taskmodel::TFXQ &area);
  void Calculate(const std::function<std::vector<long>()> &selected, lib::IProgress *progress);

private:
  const TFilterOption &OptionOf(const taskmodel::TFXQ &area) const;
  taskmodel::TReport &SourceOf(const taskmodel::TFXQ &area) const;
  TAreaGroup &GroupOf(const TFilterOption &option, taskmodel::TReport &source);
  // One compiled form and one value per step for every formula text.
  TRunFormula SharedFormula(taskmodel::TReport &source, const std::string &text);
  std::string Expanded(const taskmodel::TFXQ &area, const std::string &text) const {
    return SubstituteIndicatorRefs(area, ExpandMacros(text, macros_));
  }

  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  taskmodel::TReport &report_;
  taskmodel::TReport *unitReport_ = nullptr;
  const taskmodel::TFXQMacros *macros_;
  TFilterOption defaultOption_;
  std::vector<std::unique_ptr<TAreaGroup>> groups_;
  std::vector<TAreaItem> items_;
  std::map<std::pair<taskmodel::TReport *, std::string>, TRunFormula> formulas_;
  std::uint64_t steps_ = 0;
};

TRunFormula TFxqCalcFactory::SharedFormula(taskmodel::TReport &source, const std::string &text) {
  const auto key = std::make_pair(&source, rtl::Trim(text));
  if (auto it = formulas_.find(key); it != formulas_.end())
    return it->second;
  TRunFormula formula = CompileAreaFormula(calc_, source, text);
  formula.Cache = std::make_shared<TFormulaValue>();
  formulas_.emplace(key, formula);
  return formula;
}

const TFilterOption &TFxqCalcFactory::OptionOf(const taskmodel::TFXQ &area) const {
  const taskmodel::TAnalysisFilterOption *option = nullptr;
  if (!area.DeaultOption)
    option = area.FilterOption();
  else if (report_.AnalyseObj)
    option = report_.AnalyseObj->FilterOption();
  const auto *filter = dynamic_cast<const TFilterOption *>(option);
  return filter ? *filter : defaultOption_;
}

taskmodel::TReport &TFxqCalcFactory::SourceOf(const taskmodel::TFXQ &area) const {
  taskmodel::TReport *source =
      area.exprpf.empty() ? unitReport_ : taskmodel::FileReportOf(task_, area.exprpf);
  if (!source)
    throw rtl::Exception(FillMessage(AreaSourceMissingText, area.exprpf));
  return *source;
}

// Areas share a group, and so one walk, when their options select the same
// records of the same source; a selection in the workbook does not join
// areas whose options differ.
TAreaGroup &TFxqCalcFactory::GroupOf(const TFilterOption &option, taskmodel::TReport &source) {
  for (auto &group : groups_)
    if (group->Source == &source && group->Option->SameAs(option, source.IsPlanar()))
      return *group;
  auto group = std::make_unique<TAreaGroup>();
  group->Option = &option;
  group->Source = &source;
  groups_.push_back(std::move(group));
  return *groups_.back();
}

void TFxqCalcFactory::AddArea(const taskmodel::TFXQ &area) {
  taskmodel::TReport &source = SourceOf(area);
  const TFilterOption &option = OptionOf(area);
  // The condition must compile before anything is read.
  TFilterWalk(option, calc_, &source).Prepare();
  TAreaGroup &group = GroupOf(option, source);
  for (int j = 0; j < area.CalcConditions.Count(); ++j) {
    const std::string text = rtl::Trim(area.CalcConditions[j]);
    TConditionItem *condition = nullptr;
    for (TConditionItem &known : group.Conditions)
      if (known.Text == text)
        condition = &known;
    if (!condition) {
      const std::string expanded = Expanded(area, text);
      // The whole condition must compile, as the user wrote it.
      const bool present = CompileAreaFormula(calc_, source, expanded).Present;
      TConditionItem made{text, {}, {}};
      for (const std::string &part :
           present ? SplitAreaConjuncts(expanded) : std::vector<std::string>()) {
        std::size_t k = 0;
        while (k < group.Conjuncts.size() && group.Conjuncts[k].Text != part)
          ++k;
        if (k == group.Conjuncts.size()) {
          group.Conjuncts.push_back({part, CompileAreaFormula(calc_, source, part)});
          JoinFamily(group, k);
        }
        made.Conjuncts.push_back(k);
      }
      // A condition is tried on the returns where its first part of a
      // family holds; one without such a part on every return.
      const std::size_t made_index = group.Conditions.size();
      bool led = false;
      const std::vector<std::size_t> &parts = made.Conjuncts;
      if (parts.size() == 2 && group.Conjuncts[parts[0]].Family >= 0 &&
          group.Conjuncts[parts[1]].Family >= 0 &&
          group.Conjuncts[parts[0]].Family != group.Conjuncts[parts[1]].Family) {
        // Tried where both parts hold: found by the pair, not by trying
        // every condition the first part leads.
        group.Pairs[PairOf(parts[0], parts[1])].push_back(made_index);
        std::vector<std::size_t> &seconds = group.Conjuncts[parts[0]].PairFamilies;
        const auto second = static_cast<std::size_t>(group.Conjuncts[parts[1]].Family);
        if (std::find(seconds.begin(), seconds.end(), second) == seconds.end())
          seconds.push_back(second);
        led = true;
      }
      for (std::size_t k : made.Conjuncts)
        if (!led && group.Conjuncts[k].Family >= 0) {
          group.Conjuncts[k].Leads.push_back(made_index);
          led = true;
          break;
        }
      if (!led)
        group.Unled.push_back(made_index);
      group.Conditions.push_back(std::move(made));
      condition = &group.Conditions.back();
    }
    for (std::size_t i = 0; i < area.Zbs.size(); ++i) {
      taskmodel::TDataCell *cell = ComputedCellAt(report_, area, static_cast<int>(i), j);
      if (!cell)
        continue;
      const taskmodel::TFxqZb &zb = *area.Zbs[i];
      TAreaItem item;
      item.Cell = cell;
      item.Method = zb.CalcMethod;
      const std::string formula = Expanded(area, zb.zbname);
      if (zb.CalcMethod == taskmodel::cmPercent) {
        std::string numerator, denominator;
        if (!SplitPercentExpression(formula, numerator, denominator))
          throw rtl::Exception(std::string(PercentFormsText) + "\r\n" +
                               FillMessage(PercentInvalidText, formula));
        item.Formula = SharedFormula(source, numerator);
        item.Denominator = SharedFormula(source, denominator);
      } else {
        item.Formula = SharedFormula(source, formula);
      }
      item.Condition = CompileAreaFormula(calc_, source, Expanded(area, zb.ZbCondition));
      items_.push_back(std::move(item));
      condition->Items.push_back(items_.size() - 1);
    }
  }
}

void TFxqCalcFactory::Calculate(const std::function<std::vector<long>()> &selected,
                                lib::IProgress *progress) {
  // The walk changes no cell or formula: each return's cells are read once
  // and kept while the formulas of every area ask for them.
  calc::TTaskCalc::TBatchRunScope run(calc_);
  std::vector<const calc::TExpList *> lists;
  for (const TAreaItem &item : items_)
    for (const TRunFormula *formula : {&item.Formula, &item.Denominator, &item.Condition})
      lists.push_back(&formula->Tokens);
  for (const auto &group : groups_)
    for (const TConjunct &part : group->Conjuncts)
      lists.push_back(&part.Condition.Tokens);
  TWalkStepReads stepReads(calc_, lists);
  TWalkListedRecords listed(calc_);
  auto *context = dynamic_cast<calc::TTaskEvalContext *>(&calc_.Context());
  std::optional<calc::TTaskEvalContext::TKeptCellsScope> kept;
  if (context)
    kept.emplace(*context);
  for (auto &group : groups_) {
    if (progress) {
      progress->SetMessage(AreaProgressText);
      progress->SetRange(0, 100, 1, 0);
      progress->SetPosition(0, 0);
    }
    TFilterWalk walk(*group->Option, calc_, group->Source, selected);
    walk.StepsOnlyRead = true;    // sums go to the sheet's cells afterwards
    std::vector<std::size_t> led; // the parts whose conditions are tried
    for (TConjunctFamily &family : group->Families) {
      family.Inputs = TWalkInputs(calc_, family.Side);
      family.ByInputs.clear();
      family.HasLast = false;
    }
    std::string inputs;
    // Formulas were compiled on the source; a fixed source's table follows
    // the unit being walked.
    taskmodel::TReport &source = *group->Source;
    walk.ForEachUnit([&](taskmodel::TReport &) {
      // Steps are counted across groups: a cached value is never taken
      // for another return.
      lib::StepProgress(progress);
      const std::uint64_t step = ++steps_;
      const calc::TReturnKey &at = walk.CurrentReturn();
      std::optional<calc::TTaskEvalContext::TBatchReturnScope> unit;
      if (context)
        unit.emplace(*context, at);
      auto holds = [&](TConjunct &part) {
        if (part.Family >= 0 &&
            group->Families[static_cast<std::size_t>(part.Family)].NowStep == step)
          return part.HoldsAt == step;
        if (part.Step != step) {
          part.Step = step;
          part.Holds = !part.Condition.Present || calc_.TokensHold(source, part.Condition.Tokens);
        }
        return part.Holds;
      };
      auto tryCondition = [&](std::size_t c) {
        TConditionItem &condition = group->Conditions[c];
        for (std::size_t k : condition.Conjuncts)
          if (!holds(group->Conjuncts[k]))
            return;
        for (std::size_t index : condition.Items)
          Accumulate(calc_, source, items_[index], step);
      };
      // First what every family's parts give on this return, then the
      // conditions they lead, whose other parts are then mostly known.
      led.clear();
      for (TConjunctFamily &family : group->Families) {
        const bool keyed = context && family.Inputs.KeyAt(at, inputs);
        const std::vector<std::size_t> *holding = nullptr;
        bool found = false;
        if (keyed && family.HasLast && family.LastInputs == inputs) {
          holding = family.LastHolding;
          found = true;
        } else if (keyed) {
          if (auto seen = family.ByInputs.find(inputs); seen != family.ByInputs.end()) {
            holding = seen->second;
            found = true;
            family.HasLast = true;
            family.LastInputs = inputs;
            family.LastHolding = holding;
          }
        }
        if (!found) {
          std::string value = calc_.EvaluateTokens(source, family.Side);
          if (KeepsComparison(value)) {
            auto known = family.Holding.find(value);
            if (known == family.Holding.end()) {
              std::vector<std::size_t> met;
              for (std::size_t k : family.Members)
                if (holds(group->Conjuncts[k]))
                  met.push_back(k);
              if (family.Holding.size() >= kKeptSideValues) {
                family.Now = nullptr;
                led.insert(led.end(), met.begin(), met.end());
                continue;
              }
              known = family.Holding.emplace(std::move(value), std::move(met)).first;
            }
            holding = &known->second;
          }
          if (keyed && family.ByInputs.size() < kKeptSideValues) {
            family.ByInputs.emplace(inputs, holding);
            family.HasLast = true;
            family.LastInputs = inputs;
            family.LastHolding = holding;
          }
        }
        family.Now = holding;
        if (!holding) {
          led.insert(led.end(), family.Members.begin(), family.Members.end());
          continue;
        }
        // The parts of the family hold exactly as found for this value.
        family.NowStep = step;
        for (std::size_t k : *holding)
          group->Conjuncts[k].HoldsAt = step;
        led.insert(led.end(), holding->begin(), holding->end());
      }
      for (std::size_t k : led) {
        const TConjunct &lead = group->Conjuncts[k];
        for (std::size_t c : lead.Leads)
          tryCondition(c);
        // Two-part conditions: the second parts that may hold.
        for (std::size_t f : lead.PairFamilies) {
          const TConjunctFamily &second = group->Families[f];
          for (std::size_t h : second.Now ? *second.Now : second.Members)
            if (auto pair = group->Pairs.find(PairOf(k, h)); pair != group->Pairs.end())
              for (std::size_t c : pair->second)
                tryCondition(c);
        }
      }
      for (std::size_t c : group->Unled)
        tryCondition(c);
    });
  }
  for (TAreaItem &item : items_)
    Store(item);
}

} // namespace

void CalcFxqReport(calc::TTaskCalc &calc, taskmodel::TReport &report,
                   const std::function<std::vector<long>()> &selected, lib::IProgress *progress) {
  StampPeriodText(report, PeriodEnvOf(calc.Task()));
  TFxqCalcFactory factory(calc, report);
  for (const auto &area : report.AnalysisAreas)
    factory.AddArea(*area);
  factory.Calculate(selected, progress);
  report.DefinitionChanged = true;
}

} // namespace analysis
