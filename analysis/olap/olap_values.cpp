/*
 * Finds the values that analysis dimensions take, mostly by walking the records of a filter range.
 * A dimension becomes a reader that knows how its key comes off a record; WalkRange visits the
 * records, RecordKey makes the key, and the dimension finds or appends the value under it. Three
 * collectors build on this: a tree of nested values, the list of a single dimension, and ordered
 * combinations for cross tables. Tree and combinations hold plain pointers to the dimensions'
 * values, and adding a dimension empties its values, so all dimensions are added first and
 * collected afterwards.
 */
#include "analysis/olap/olap_values.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "analysis/filters/filter_option.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_trees.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"

namespace analysis {

namespace {

constexpr const char *DimensionCompileCaption = "维指标";

enum class TDimKind { Unit, Period, PastYears, PeriodPart, Formula };

// Only a name with something between the brackets is stripped: "[报表期]" gives "报表期", while "[]" has
// just two characters and comes back unchanged.
std::string BareDimensionWord(const std::string &name) {
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    return name.substr(1, name.size() - 2);
  return name;
}

// The three words must match exactly once the brackets are gone; the part formulas match without
// regard to case or outer blanks, so " T(2) " gives PeriodPart with part 2. The part counts only
// for that kind: the words leave it as it was, and a formula leaves it at 4, where the loop ends.
TDimKind KindOfDimension(const TOLAP &dimension, int &part) {
  const std::string bare = BareDimensionWord(dimension.Name);
  if (bare == "下级单位")
    return TDimKind::Unit;
  if (bare == "报表期")
    return TDimKind::Period;
  if (bare == "历年同期")
    return TDimKind::PastYears;
  const std::string lower = rtl::LowerCase(rtl::Trim(dimension.Name));
  for (part = 1; part <= 3; ++part)
    if (lower == "t(" + std::to_string(part) + ")")
      return TDimKind::PeriodPart;
  return TDimKind::Formula;
}

// Callers get a reference and need no null check, because a task whose unit report is not found
// raises here.
taskmodel::TReport &UnitReportOf(calc::TTaskCalc &calc) {
  taskmodel::TReport *units = taskmodel::FileReportOf(calc.Task(), calc.Task().UnitReportName);
  if (!units)
    throw rtl::Exception("imposiable!");
  return *units;
}

// How one dimension reads its key off the record being walked.
struct TDimensionReader {
  TOLAP *Dimension = nullptr;
  TDimKind Kind = TDimKind::Formula;
  int Part = 0;
  // Filled only for the Formula kind, and only when the formula compiles.
  calc::TExpList Tokens;
  char Letter = 'C';                          // the formula's result type
  const taskmodel::TDataCell *Cell = nullptr; // a data cell of the unit report it names
  // A formula made of the walk's inputs: its key by those inputs, found
  // once per inputs during a walk (see WalkRange).
  mutable TWalkInputs Inputs;
  // Mutable, like its neighbours, because the steps of a walk see the readers as const and still
  // fill this store as they go.
  mutable std::unordered_map<std::string, std::string> KeyByInputs;
  mutable std::string InputsKey;
};

// Keys kept by inputs for one dimension; beyond, they are evaluated.
constexpr std::size_t kKeptDimensionInputs = 1 << 16;

// The reader keeps the dimension's address, so the dimension must outlive it.
TDimensionReader ReaderOf(calc::TTaskCalc &calc, taskmodel::TReport &units, TOLAP &dimension) {
  TDimensionReader reader;
  reader.Dimension = &dimension;
  reader.Kind = KindOfDimension(dimension, reader.Part);
  reader.Cell = units.DataCellByRef(dimension.Name);
  if (reader.Kind == TDimKind::Formula) {
    const std::string compiled = calc.CompileQuiet(units, dimension.Name, DimensionCompileCaption);
    // A formula that does not compile is not reported here: the reader keeps empty tokens and the
    // letter 'C'. Otherwise the first character of the compiled text is the result type, by which
    // RecordKey chooses the form of the key.
    if (!calc::IsFailedCompile(compiled) && !compiled.empty()) {
      reader.Tokens = calc::TokenizeCompiledFormula(calc.Adapter(units), compiled);
      reader.Letter = compiled[0];
    }
  }
  return reader;
}

std::string RecordKey(calc::TTaskCalc &calc, taskmodel::TReport &units,
                      const TDimensionReader &reader, const calc::TReturnKey &record) {
  switch (reader.Kind) {
  case TDimKind::Unit:
    return rtl::Trim(record.UnitCode);
  case TDimKind::Period:
  case TDimKind::PastYears:
    return record.Period;
  case TDimKind::PeriodPart: {
    // For the period "20240300" part 1 is "2024", part 2 "03" and part 3 "00". The start is held
    // to the period's length because substr throws when it begins past the end; a short period
    // thus gives a short or empty part.
    const std::size_t from = reader.Part == 1 ? 0 : reader.Part == 2 ? 4 : 6;
    return record.Period.substr(std::min(from, record.Period.size()), reader.Part == 1 ? 4 : 2);
  }
  default: {
    // A record whose inputs were seen before in this walk takes the kept key, and the formula is
    // not evaluated again.
    const bool keyed = reader.Inputs.KeyAt(record, reader.InputsKey);
    if (keyed)
      if (auto found = reader.KeyByInputs.find(reader.InputsKey); found != reader.KeyByInputs.end())
        return found->second;
    // The value itself, not its literal; numbers keep every digit.
    const std::string result = calc.EvaluateTokens(units, reader.Tokens);
    std::string key =
        reader.Letter == 'N' ? result : calc::FormatResultForCell(reader.Letter, 0, result);
    // A full store takes no new entries but goes on answering for the 65536 it has, which bounds
    // the memory of a long walk.
    if (keyed && reader.KeyByInputs.size() < kKeptDimensionInputs)
      reader.KeyByInputs.emplace(reader.InputsKey, key);
    return key;
  }
  }
}

// The value of a code of a code group: the code, its caption and its
// condition (column 1, else built from the code).
TolapValue &CodeValue(TOLAP &dimension, const taskmodel::TCode &group, int index) {
  const std::string code = group.CodeAt(index);
  // A second call for the same code finds the same value and writes the same texts again, so
  // CollectCodeSpan can ask for the second dimension's codes under each code of the first.
  TolapValue &value = *dimension.FindOrAppendValue(code);
  value.Display = group.FieldAt(index, 0);
  const std::string condition = group.FieldAt(index, 1);
  value.Filter = condition.empty() ? dimension.ValueFilterText(code) : condition;
  return value;
}

// The code group of a character data cell of the unit report the
// dimension names; nullptr for any other dimension.
const taskmodel::TCode *CodeGroupOfDimension(calc::TTaskCalc &calc, const TOLAP &dimension) {
  taskmodel::TReport &units = UnitReportOf(calc);
  const taskmodel::TDataCell *cell = units.DataCellByRef(dimension.Name);
  if (!cell || cell->DataType != taskmodel::dtChar || !cell->IsCodeCell())
    return nullptr;
  return calc.Task().LookupCodeGroup(cell->CodeName);
}

// Walks the analysis range, the step getting the return being visited;
// the tables the readers' formulas read are read ahead in stretches.
void WalkRange(calc::TTaskCalc &calc, TOlapAnalyseObj &olap,
               const std::function<std::vector<long>()> &selected,
               const std::vector<const TDimensionReader *> &readers,
               const std::function<void(const calc::TReturnKey &)> &step) {
  // Without a filter option of this type no step runs, and the collector simply meets no records.
  auto *option = dynamic_cast<TFilterOption *>(olap.FilterOption());
  if (!option)
    return;
  calc::TTaskCalc::TBatchRunScope run(calc);
  auto *context = dynamic_cast<calc::TTaskEvalContext *>(&calc.Context());
  // Optional because only a TTaskEvalContext can keep cells; with another context the walk runs
  // without them. The scopes end in reverse order, also when a step throws at the line limit.
  std::optional<calc::TTaskEvalContext::TKeptCellsScope> kept;
  if (context)
    kept.emplace(*context);
  // These point into the readers, which must therefore stay in place until the walk is over.
  std::vector<const calc::TExpList *> lists;
  for (const TDimensionReader *reader : readers)
    lists.push_back(&reader->Tokens);
  TWalkStepReads stepReads(calc, lists);
  // Keys by inputs hold for this walk, on the batch return of each step.
  for (const TDimensionReader *reader : readers) {
    reader->Inputs = context && reader->Kind == TDimKind::Formula
                         ? TWalkInputs(calc, reader->Tokens)
                         : TWalkInputs();
    // A reader used for a second walk would otherwise answer with keys of the first.
    reader->KeyByInputs.clear();
  }
  TFilterWalk walk(*option, calc, nullptr, selected);
  walk.StepsOnlyRead = true; // the steps collect values
  walk.ForEachUnit([&](taskmodel::TReport &) {
    const calc::TReturnKey &record = walk.CurrentReturn();
    // Covers a single step: built on the record before the step runs and ended when the lambda
    // returns, ahead of the next record.
    std::optional<calc::TTaskEvalContext::TBatchReturnScope> unit;
    if (context)
      unit.emplace(*context, record);
    step(record);
  });
}

// The pointers lead into the given vector, so it must be filled completely before this call and
// not grow while they are in use. The step then reads the very readers whose Inputs WalkRange has
// set.
std::vector<const TDimensionReader *> ReadersOf(const std::vector<TDimensionReader> &readers) {
  std::vector<const TDimensionReader *> out;
  for (const TDimensionReader &reader : readers)
    out.push_back(&reader);
  return out;
}

// Hashes the addresses in their order, not the keys. That agrees with the vector's own ==, which
// compares the pointers too, and tells combinations apart as long as a dimension has one value
// object per key.
struct TOlapValuesHash {
  std::size_t operator()(const TOlapValues &values) const {
    std::size_t h = values.size();
    for (const TolapValue *value : values)
      h = h * 1000003u ^ std::hash<const TolapValue *>()(value);
    return h;
  }
};

// No record is passed in: the name is read from the row the table stands on, so this belongs
// inside a step of a walk.
std::string UnitNameOfRecord(calc::TTaskCalc &calc, taskmodel::TReport &units) {
  taskmodel::TReportTable *table = calc.Tables().TableOf(units);
  return table ? rtl::Trim(table->Table().GetFieldText("USERNAME")) : std::string();
}

// The caption of a new value met on the record walked.
std::string RecordCaption(calc::TTaskCalc &calc, taskmodel::TReport &units,
                          const TDimensionReader &reader, const std::string &key) {
  // A cell of the unit report goes before the kind, so its own format makes the caption; the
  // switch decides only for dimensions that name no such cell.
  if (reader.Cell)
    return reader.Cell->FormatValue(key);
  switch (reader.Kind) {
  case TDimKind::Unit:
    return UnitNameOfRecord(calc, units);
  case TDimKind::Period:
  case TDimKind::PastYears:
    return taskmodel::BbqCaption(key, calc.Task().BbqKind);
  case TDimKind::PeriodPart:
    return key;
  default:
    return "计算指标:" + key;
  }
}

// A change line's value: caption its word, never true, marked.
void MarkChangeValue(TolapValue &value, const char *word) {
  value.Display = word;
  value.Filter = "false";
  // By this flag AddSubtotals knows a generated node and leaves its condition out of a subtotal's.
  value.Flag = true;
}

// Change lines after every period but the first: "增减额" and "增减%".
void InsertPeriodChanges(const TOLAP &dimension, const std::function<int()> &count,
                         const std::function<std::string(int)> &keyAt,
                         const std::function<void(int, const char *)> &insertAt) {
  // The count is asked anew each round because the list grows. With periods A, B, C and both lines
  // wanted, i = 1 is B and the lines go in at 2 and 3; the loop then stands on C at 4 and fills 5
  // and 6. Lines already present are passed over by their word.
  for (int i = 1; i < count(); ++i) {
    if (keyAt(i).find("增减") != std::string::npos)
      continue;
    if (dimension.needIncrement)
      insertAt(++i, "增减额");
    if (dimension.needIncrerate)
      insertAt(++i, "增减%");
  }
}

} // namespace

void PrepareDimension(calc::TTaskCalc &calc, TOLAP &dimension) {
  // Pointers to the old values, such as those in a tree or in combinations built earlier, must not
  // be used after this.
  dimension.ClearValues();
  if (dimension.Fields.empty())
    return;
  const std::string compiled =
      calc.CompileQuiet(UnitReportOf(calc), dimension.Name, DimensionCompileCaption);
  if (!calc::IsFailedCompile(compiled) && !compiled.empty() &&
      (compiled[0] == 'I' || compiled[0] == 'N'))
    dimension.ParseBlocks();
}

TOlapTreeCollector::TOlapTreeCollector(calc::TTaskCalc &calc, TOlapAnalyseObj &olap,
                                       TTreeNode &tree)
    : calc_(calc), olap_(olap), tree_(tree) {}

// The order of the calls gives the levels: the first dimension added makes level 1 of the tree.
void TOlapTreeCollector::AddDimension(TOLAP &dimension) {
  PrepareDimension(calc_, dimension);
  dimensions_.push_back(&dimension);
}

void TOlapTreeCollector::Collect() {
  if (dimensions_.empty())
    return;
  // When the two leading dimensions are both code groups, fullspan gives all pairs of their codes,
  // met or not; otherwise only combinations found on records get a line.
  if (olap_.fullspan && dimensions_.size() >= 2 && CodeGroupOfDimension(calc_, *dimensions_[0]) &&
      CodeGroupOfDimension(calc_, *dimensions_[1]))
    CollectCodeSpan();
  else
    CollectRecords();
  // Sorting comes first because change lines and subtotals are placed by position and a later sort
  // would move them. Change lines come before subtotals, since a subtotal standing on top would
  // count as the first period and give the real first one change lines.
  tree_.SortAll();
  AddPeriodChanges();
  AddSubtotals();
}

void TOlapTreeCollector::CollectRecords() {
  taskmodel::TReport &units = UnitReportOf(calc_);
  std::vector<TDimensionReader> readers;
  for (TOLAP *dimension : dimensions_)
    readers.push_back(ReaderOf(calc_, units, *dimension));
  std::vector<TolapValue *> path;
  // Keys differing only in letter case share a node (the tree compares keys
  // without case); the node's value then admits the returns of every key
  // it holds, each by its own condition, so that none falls out of the
  // lines. Members are the values' own conditions, in the order met.
  std::map<const TolapValue *, std::vector<std::string>> members;
  // A value with condition A joined by one with B gets "(A)|(B)", and a later C makes
  // "(A)|(B)|(C)" without nesting, because the list is extended and the text built from it again.
  // A condition already listed changes nothing, so repeated records do not lengthen the filter.
  auto join = [&members](TolapValue &held, const TolapValue &met) {
    const auto own = [&members](const TolapValue &value) {
      auto it = members.find(&value);
      return it == members.end() ? std::vector<std::string>{value.Filter} : it->second;
    };
    std::vector<std::string> &list = members.emplace(&held, own(held)).first->second;
    const std::vector<std::string> added = own(met);
    bool changed = false;
    for (const std::string &filter : added)
      if (std::find(list.begin(), list.end(), filter) == list.end()) {
        list.push_back(filter);
        changed = true;
      }
    if (!changed)
      return;
    held.Filter.clear();
    for (const std::string &filter : list)
      held.Filter += (held.Filter.empty() ? "(" : "|(") + filter + ")";
  };
  WalkRange(calc_, olap_, Selected, ReadersOf(readers), [&](const calc::TReturnKey &record) {
    // Checked before the record is looked at: with 4000 leaves in the tree the next record raises,
    // even if its own line exists already.
    if (tree_.LeafCount() >= OlapLineLimit)
      throw rtl::Exception(OlapLimitText);
    // The whole path is found before the tree is touched. Were nodes added along the way, a record
    // dropped at its second dimension would leave a branch without a leaf at full depth.
    path.clear();
    for (const TDimensionReader &reader : readers) {
      const std::string key = RecordKey(calc_, units, reader, record);
      TolapValue *value = reader.Dimension->FindOrAppendValue(key);
      if (!value)
        return; // a number outside every interval: the record is left out
      if (value->Display.empty())
        value->Display = RecordCaption(calc_, units, reader, key);
      if (value->Filter.empty())
        value->Filter = reader.Dimension->ValueFilterText(key);
      path.push_back(value);
    }
    TTreeNode *node = &tree_;
    for (TolapValue *value : path) {
      // A child holding another value object was found by a key that differs only in case; the
      // node keeps its value, whose condition is widened.
      node = &node->FindOrAddChild(value);
      if (node->Value != value)
        join(*node->Value, *value);
    }
  });
}

// No record is walked: the pairs come from the code lists alone, so a code that no unit carries
// still gets its line.
void TOlapTreeCollector::CollectCodeSpan() {
  const taskmodel::TCode &first = *CodeGroupOfDimension(calc_, *dimensions_[0]);
  const taskmodel::TCode &second = *CodeGroupOfDimension(calc_, *dimensions_[1]);
  for (int i = 0; i < first.CodeCount(); ++i) {
    TTreeNode &node = tree_.FindOrAddChild(&CodeValue(*dimensions_[0], first, i));
    for (int j = 0; j < second.CodeCount(); ++j)
      node.FindOrAddChild(&CodeValue(*dimensions_[1], second, j));
  }
}

void TOlapTreeCollector::AddPeriodChanges() {
  TOLAP &last = *dimensions_.back();
  // A change line belongs right after its period under the same parent, so the period must be the
  // innermost dimension.
  if (BareDimensionWord(last.Name) != "报表期" || !(last.needIncrement || last.needIncrerate))
    return;
  std::vector<TTreeNode *> parents;
  const int depth = static_cast<int>(dimensions_.size());
  // A single dimension has its periods directly below the root; otherwise they hang below the
  // nodes of the dimension before it.
  if (depth == 1)
    parents.push_back(&tree_);
  else
    tree_.NodesAtLevel(depth - 1, parents);
  for (TTreeNode *parent : parents)
    if (parent->ChildCount() > 1)
      InsertPeriodChanges(
          last, [parent] { return parent->ChildCount(); },
          [parent](int i) { return parent->Child(i)->Key(); },
          [parent, &last](int i, const char *word) {
            // The parents share one value for each word, as it is found again after the first
            // time.
            TolapValue &value = *last.FindOrAppendValue(word);
            MarkChangeValue(value, word);
            parent->InsertChild(&value, i);
          });
}

void TOlapTreeCollector::AddSubtotals() {
  const int depth = static_cast<int>(dimensions_.size());
  int first = -1;
  // The last dimension is not asked, because the subtotal of dimension k stands among the values
  // of dimension k + 1 and the last has no level below it.
  for (int k = 0; k < depth - 1 && first < 0; ++k)
    if (dimensions_[static_cast<std::size_t>(k)]->Needxj)
      first = k;
  if (first < 0)
    return;
  for (int k = first; k <= depth - 2; ++k) {
    TOLAP &dimension = *dimensions_[static_cast<std::size_t>(k)];
    std::vector<TTreeNode *> nodes;
    tree_.NodesAtLevel(k + 1, nodes);
    for (TTreeNode *node : nodes) {
      // Going downwards, nodes added at one level are met at the next. With three dimensions and a
      // subtotal wanted by the first only, k = 0 puts "xj" at level 2 under each level 1 node; at
      // k = 1 just these marked nodes get a filler with an empty key, so the subtotal's line also
      // reaches level 3.
      const bool marked = node->Value && node->Value->Flag;
      if (!dimension.Needxj && k == depth - 2 && !marked)
        continue;
      const bool filler = marked || !dimension.Needxj;
      const std::string key = filler ? std::string() : "xj";
      if (node->FindChild(key))
        continue;
      // A new value is added for each node rather than looked up by key, because a subtotal's
      // condition covers the children of its own node only.
      TolapValue &value = dimension.AddValue(key, dimension.isxjontop ? 0 : -1);
      value.Flag = true;
      if (filler) {
        value.Filter = "true";
      } else {
        value.Display = "小计";
        std::string parts;
        // Children with the conditions A and B give "((A)|(B))". Flagged children are skipped, so
        // change lines and fillers add nothing to the subtotal.
        for (int i = 0; i < node->ChildCount(); ++i)
          if (const TolapValue *child = node->Child(i)->Value; child && !child->Flag)
            parts += (parts.empty() ? "(" : "|(") + child->Filter + ")";
        value.Filter = parts.empty() ? std::string() : "(" + parts + ")";
      }
      node->AddChild(&value, dimension.isxjontop);
    }
  }
}

TOlapDimensionCollector::TOlapDimensionCollector(calc::TTaskCalc &calc, TOlapAnalyseObj &olap)
    : calc_(calc), olap_(olap) {}

void TOlapDimensionCollector::Count() {
  // 4000 calls pass and the next one raises. During a walk the calls come once for each record
  // kept, so there the limit counts records and not distinct values.
  if (counter_ >= OlapLineLimit)
    throw rtl::Exception(OlapLimitText);
  ++counter_;
}

void TOlapDimensionCollector::Collect(TOLAP &dimension) {
  counter_ = 0;
  PrepareDimension(calc_, dimension);
  taskmodel::TReport &units = UnitReportOf(calc_);
  auto *option = dynamic_cast<TFilterOption *>(olap_.FilterOption());
  const TPeriodEnv env = PeriodEnvOf(calc_.Task());
  int part = 0;
  const TDimKind kind = KindOfDimension(dimension, part);
  auto periodValues = [&](const std::vector<std::string> &codes) {
    for (const std::string &code : codes) {
      Count();
      TolapValue &value = *dimension.FindOrAppendValue(code);
      value.Display = taskmodel::BbqCaption(code, env.Kind);
      value.Filter = dimension.ValueFilterText(code);
    }
  };
  if (kind == TDimKind::PastYears && option) {
    // Set before PeriodList is asked below, so that the range is read as the same period over the
    // years. The setting stays in the analysis object's option after the call.
    option->BBQOption.SelectOption = bsCustomBBQ;
    option->BBQOption.CustomOption = cbSameBBQ;
  }
  if (kind == TDimKind::Unit) {
    WalkRange(calc_, olap_, Selected, {}, [&](const calc::TReturnKey &record) {
      const std::string key = rtl::Trim(record.UnitCode);
      TolapValue &value = *dimension.FindOrAppendValue(key);
      // A unit met again, for instance in another period, keeps the caption, condition and type
      // its first record gave.
      if (value.Display.empty())
        value.Display = UnitNameOfRecord(calc_, units);
      if (value.Filter.empty())
        value.Filter = dimension.ValueFilterText(key);
      if (value.Extra.empty())
        value.Extra = record.UnitType;
      Count();
    });
  } else if (kind == TDimKind::Period) {
    periodValues(option ? option->PeriodList(env) : std::vector<std::string>());
    // Here i is a position among the dimension's own values, so each change line is a separate
    // value added right after its period.
    InsertPeriodChanges(
        dimension, [&dimension] { return dimension.ValueCount(); },
        [&dimension](int i) { return dimension.ValueAt(i)->Value; },
        [&dimension](int i, const char *word) {
          MarkChangeValue(dimension.AddValue(word, i), word);
        });
  } else if (kind == TDimKind::PastYears) {
    // The current period in every year, as far as the range reads it.
    const std::vector<std::string> range =
        option ? option->PeriodList(env) : std::vector<std::string>();
    std::vector<std::string> codes;
    // Characters 4 to 7, those after the year, must agree: with the current period "20240300" the
    // code "20230300" is taken and "20230400" is not. The size checks keep compare from starting
    // past the end, and a yearly task gives no codes at all.
    if (env.Current.size() >= 8 && env.Kind != taskmodel::Pro_Type_year)
      for (const std::string &code : env.List)
        if (code.size() >= 8 && code.compare(4, 4, env.Current, 4, 4) == 0 &&
            std::find(range.begin(), range.end(), code) != range.end())
          codes.push_back(code);
    periodValues(codes);
  } else if (const taskmodel::TCode *group =
                 olap_.fullspan ? CodeGroupOfDimension(calc_, dimension) : nullptr) {
    for (int i = 0; i < group->CodeCount(); ++i) {
      Count();
      CodeValue(dimension, *group, i);
    }
  } else {
    const TDimensionReader reader = ReaderOf(calc_, units, dimension);
    // The reader's own address is passed, so WalkRange prepares the same object the step reads.
    WalkRange(calc_, olap_, Selected, {&reader}, [&](const calc::TReturnKey &record) {
      const std::string key = RecordKey(calc_, units, reader, record);
      TolapValue *value = dimension.FindOrAppendValue(key);
      if (!value)
        return;
      if (value->Display.empty())
        value->Display = reader.Cell ? reader.Cell->FormatValue(key) : key;
      if (value->Filter.empty())
        value->Filter = dimension.ValueFilterText(key);
      Count();
    });
  }
  // A dimension for which nothing was found still leaves with one value, captioned "NULL".
  if (dimension.ValueCount() == 0) {
    TolapValue &none = dimension.AddValue(".FALSE.");
    none.Display = "NULL";
    none.Filter = dimension.ValueFilterText(".FALSE.");
  }
}

namespace {

// Key order of combinations: part by part in the system's name order,
// bytes breaking ties so that distinct values never merge.
int CompareCombos(const TOlapValues &a, const TOlapValues &b) {
  // Bytes are compared only where the name order calls two parts equal, so the first differing
  // part decides. If all shared parts are equal, the shorter combination comes first.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const int c = rtl::CompareText(a[i]->Value, b[i]->Value); c != 0)
      return c;
    if (const int c = a[i]->Value.compare(b[i]->Value); c != 0)
      return c;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Inserted in order unless an equal combination is there already.
void InsertCombo(std::vector<TOlapValues> &combos, TOlapValues values) {
  // The binary search needs the list to be in this same order already, so nothing may be inserted
  // elsewhere by position while combinations are still coming in.
  auto at = std::lower_bound(
      combos.begin(), combos.end(), values,
      [](const TOlapValues &a, const TOlapValues &b) { return CompareCombos(a, b) < 0; });
  if (at != combos.end() && CompareCombos(*at, values) == 0)
    return;
  combos.insert(at, std::move(values));
}

} // namespace

TOlapValues TOlapValueBrowser::Next() {
  if (!HasNext())
    return {};
  // The position names the combination given last, -1 before the first, so it is raised before
  // reading.
  return (*combos_)[static_cast<std::size_t>(++position_)];
}

// Compares pointers, not keys, over the length both have; an empty list of values therefore lets
// every combination through. The result has a list and a position of its own, while the value
// objects stay shared.
TOlapValueBrowser TOlapValueBrowser::Filter(const TOlapValues &values) const {
  TOlapValueBrowser filtered;
  for (const TOlapValues &combo : *combos_) {
    bool same = true;
    for (std::size_t i = 0; i < combo.size() && i < values.size() && same; ++i)
      same = combo[i] == values[i];
    if (same)
      filtered.combos_->push_back(combo);
  }
  return filtered;
}

TOlapValueCalcFactory::TOlapValueCalcFactory(calc::TTaskCalc &calc, TOlapAnalyseObj &olap)
    : calc_(calc), olap_(olap) {}

// Both go together, since a combination holds one value for each dimension at the same index. Call
// this before adding dimensions for another run, because Collect adds to the combinations already
// there.
void TOlapValueCalcFactory::Clear() {
  combos_.clear();
  dimensions_.clear();
}

void TOlapValueCalcFactory::AddDimension(TOLAP &dimension) {
  PrepareDimension(calc_, dimension);
  dimensions_.push_back(&dimension);
}

void TOlapValueCalcFactory::Collect() {
  taskmodel::TReport &units = UnitReportOf(calc_);
  std::vector<TDimensionReader> readers;
  for (TOLAP *dimension : dimensions_)
    readers.push_back(ReaderOf(calc_, units, *dimension));
  // Combinations met before are known at once by their very values; only
  // a new one is put in its place among the others.
  std::unordered_set<TOlapValues, TOlapValuesHash> met;
  // The value a key gave, by the inputs of the key's formula (or by the
  // period): the same key finds the same value again (captions are set
  // the first time); null drops the record again.
  std::vector<std::unordered_map<std::string, TolapValue *>> known(readers.size());
  // The last one of them, which the next return mostly gives again (the
  // period, while the walk is in it).
  std::vector<std::pair<std::string, TolapValue *>> last(readers.size());
  // Tells a slot not yet filled from one whose key really is the empty text.
  std::vector<bool> hasLast(readers.size(), false);
  TOlapValues values; // the return's, kept from return to return
  WalkRange(calc_, olap_, Selected, ReadersOf(readers), [&](const calc::TReturnKey &record) {
    values.clear();
    for (std::size_t i = 0; i < readers.size(); ++i) {
      const TDimensionReader &reader = readers[i];
      // Points to the text that stands for this reader's key on this record; while it stays null,
      // the key is worked out on each record.
      const std::string *by = nullptr;
      if (reader.Kind == TDimKind::Period || reader.Kind == TDimKind::PastYears)
        by = &record.Period;
      else if (reader.Inputs.KeyAt(record, reader.InputsKey))
        by = &reader.InputsKey;
      if (by && hasLast[i] && last[i].first == *by) {
        // Leaving here may keep a half-filled list, which the next record clears.
        if (!last[i].second)
          return;
        values.push_back(last[i].second);
        continue;
      }
      if (by)
        if (auto found = known[i].find(*by); found != known[i].end()) {
          last[i] = *found;
          hasLast[i] = true;
          if (!found->second)
            return;
          values.push_back(found->second);
          continue;
        }
      const std::string key = RecordKey(calc_, units, reader, record);
      TolapValue *value = reader.Dimension->FindOrAppendValue(key);
      // Stored ahead of the null check, so that a dropped key is remembered too and its formula is
      // not run again.
      if (by && known[i].size() < kKeptDimensionInputs) {
        known[i].emplace(*by, value);
        last[i] = {*by, value};
        hasLast[i] = true;
      }
      if (!value)
        return; // a number outside every interval drops the record
      if (value->Display.empty())
        value->Display = RecordCaption(calc_, units, reader, key);
      if (value->Display.empty())
        value->Display = "(空)";
      values.push_back(value);
    }
    // The hash lookup spares the ordered search, with its text comparisons, for combinations seen
    // before.
    if (met.find(values) == met.end()) {
      met.insert(values);
      InsertCombo(combos_, values);
    }
  });
}

TOlapValueBrowser TOlapValueCalcFactory::MakeBrowser(const std::vector<int> &axis) {
  TOlapValueBrowser browser;
  if (axis.empty() || axis.size() > dimensions_.size())
    return browser;
  for (int index : axis)
    if (index < 0 || index >= static_cast<int>(dimensions_.size()))
      return browser;
  // The indices pick the parts in axis order, and repeats fall away on insertion: (a,x), (a,y) and
  // (b,x) on axis {0} give (a) and (b).
  for (const TOlapValues &combo : combos_) {
    TOlapValues projection;
    for (int index : axis)
      projection.push_back(combo[static_cast<std::size_t>(index)]);
    InsertCombo(*browser.combos_, std::move(projection));
  }
  if (axis.size() == 1) {
    TOLAP &dimension = *dimensions_[static_cast<std::size_t>(axis[0])];
    if (dimension.Needxj) {
      // Added last and by position, because InsertCombo would sort the key "xj" in among the real
      // values.
      TolapValue &subtotal = dimension.AddValue("xj");
      subtotal.Display = "小计";
      subtotal.Flag = true;
      auto &list = *browser.combos_;
      list.insert(dimension.isxjontop ? list.begin() : list.end(), TOlapValues{&subtotal});
    }
  }
  return browser;
}

} // namespace analysis
