/*
 * Connects formula trees to a task's reports, periods and units. While a tree is parsed,
 * TExpValueProvider resolves cell names, arrays, function numbers and other reports; while it is
 * evaluated, the same provider reads cells as literal text and turns them into typed values.
 * Functions that need the evaluation context get it by casting the provider they are given, and
 * return null if it is of another kind. To read another period or unit they pass a callback to
 * AtReturn, which reports whether that return exists.
 */
#include "calc/trees/exp_value_provider.h"

#include <algorithm>
#include <cmath>

#include "calc/compiler/formula_analysis.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace tree_task {

// The pointer form of the cast gives nullptr for another kind of provider instead of raising, and
// callers test for it.
TExpValueProvider *TaskProvider(IExpValueProvider &p) {
  return dynamic_cast<TExpValueProvider *>(&p);
}

// BBQ: the current unit's whole period code, whatever the argument (the
// string stack's BBQ also cuts and shifts; a tree leaves that to T).
void TreeBbq(IExpValueProvider &p, const TParams &, TValue &r) {
  if (TExpValueProvider *tp = TaskProvider(p))
    r.SetText(tp->Context().CurrentKey().Period);
  else
    r.IsNull = true;
}

// T: the year, the part or the sub-part of the current period, or the
// whole code.
void TreeT(IExpValueProvider &p, const TParams &a, TValue &r) {
  TExpValueProvider *tp = TaskProvider(p);
  if (!tp) {
    r.IsNull = true;
    return;
  }
  std::string period = tp->Context().CurrentKey().Period;
  // For the code 20240315 the arguments 1, 2 and 3 give 2024, 03 and 15. The start is held to the
  // text's length because substr raises beyond it; a code that is too short gives an empty part.
  switch (ParamAsInteger(p, a, 0)) {
  case 1:
    r.SetText(period.substr(0, 4));
    break;
  case 2:
    r.SetText(period.substr(std::min<std::size_t>(4, period.size()), 2));
    break;
  case 3:
    r.SetText(period.substr(std::min<std::size_t>(6, period.size()), 2));
    break;
  default:
    r.SetText(period);
  }
}

// The unit list holds the current unit's parent code as a unit of the
// current type in the current period.
void TreeUpidExist(IExpValueProvider &p, const TParams &, TValue &r) {
  TExpValueProvider *tp = TaskProvider(p);
  if (!tp) {
    r.IsNull = true;
    return;
  }
  IFormulaEvalContext &c = tp->Context();
  TReturnKey key = c.CurrentKey();
  key.UnitCode = c.CurrentParentCode();
  // The callback does nothing: what counts is whether AtReturn finds that return.
  r.SetBoolean(c.AtReturn(key, [] {}));
}

// The first argument read as a number at another period of the current
// unit; null when that return is missing.
void ValueAtPeriod(IExpValueProvider &p, const TParams &a, TValue &r, const std::string &period) {
  TExpValueProvider *tp = TaskProvider(p);
  if (!tp) {
    r.IsNull = true;
    return;
  }
  TReturnKey key = tp->Context().CurrentKey();
  key.Period = period;
  double value = 0;
  // The argument must be evaluated inside the callback, where its cells are read at the other
  // return; evaluated before it, they would give the current period's values.
  if (tp->Context().AtReturn(key, [&] { value = ParamAsFloat(p, a, 0); }))
    r.SetNumber(value);
  else
    r.IsNull = true;
}

void TreeHis(IExpValueProvider &p, const TParams &a, TValue &r) {
  TExpValueProvider *tp = TaskProvider(p);
  if (!tp) {
    r.IsNull = true;
    return;
  }
  // The shift is clamped while still a double, because converting one outside the range of int is
  // undefined. It counts backwards: 2 asks PeriodAfter for -2. Unlike the first argument, it is
  // evaluated in the current period.
  double n = std::clamp(ParamAsFloat(p, a, 1), -kMaxPeriodShift, kMaxPeriodShift);
  IFormulaEvalContext &c = tp->Context();
  ValueAtPeriod(p, a, r, c.PeriodAfter(c.CurrentKey().Period, -int(RoundHalfAway(n))));
}

void TreeHis1(IExpValueProvider &p, const TParams &a, TValue &r) {
  TExpValueProvider *tp = TaskProvider(p);
  if (!tp) {
    r.IsNull = true;
    return;
  }
  std::string period = ParamAsText(p, a, 1);
  if (period.empty())
    period = tp->Context().CurrentKey().Period;
  // Brings the code to eight characters: 2023 becomes 2023----, and a longer one is cut.
  period.resize(8, '-');
  ValueAtPeriod(p, a, r, period);
}

void TreeDataSet(IExpValueProvider &p, const TParams &, TValue &r) {
  if (TExpValueProvider *tp = TaskProvider(p))
    r.SetText(tp->Context().DataSetName());
  else
    r.IsNull = true;
}

// L_ID: the installation's own unit code, whatever the argument (the
// string stack's L_ID(2) gives its parent's).
void TreeLid(IExpValueProvider &p, const TParams &, TValue &r) {
  if (TExpValueProvider *tp = TaskProvider(p))
    r.SetText(tp->Context().RegisteredUnitCode(true));
  else
    r.IsNull = true;
}

void TreeLname(IExpValueProvider &p, const TParams &, TValue &r) {
  if (TExpValueProvider *tp = TaskProvider(p))
    r.SetText(tp->Context().RegisteredUnitName());
  else
    r.IsNull = true;
}

// The named cell from the current unit's stored record; the empty text
// when the report has no such cell.
void TreeTxt(IExpValueProvider &p, const TParams &a, TValue &r) {
  // The name is itself an evaluated text, so the cell is looked up at each evaluation and not
  // while parsing.
  std::optional<TTreeCell> cell = p.CellByName(rtl::Trim(ParamAsText(p, a, 0)));
  if (!cell) {
    r.SetText("");
    return;
  }
  TValue value;
  value.ValueType = cell->Letter;
  p.GetCurrentUnitCellValue(*cell, value);
  if (value.IsNull)
    r.IsNull = true;
  else
    r.SetText(value.AsText());
}

// SUMIF (0), COUNTIF (1), AVEIF (2) and MAXIF (3) over the rows of the
// variable-length table that the first argument names; the value and the
// condition are evaluated on each row with that table's provider. Rows the
// table flags as subtotals or leaves out of sums are skipped, as on the
// string stack; MAXIF without an accepted row is null, as there.
template <int Kind> void TreePlanar(IExpValueProvider &p, const TParams &a, TValue &r) {
  TExpValueProvider *tp = TaskProvider(p);
  if (!tp) {
    r.IsNull = true;
    return;
  }
  TPeriodPrefix prefix;
  std::string name = rtl::Trim(ParsePeriodPrefix(ParamAsText(p, a, 0), prefix));
  IExpValueProvider *rows = p.ProviderOfReport(name);
  if (!rows) {
    r.IsNull = true;
    return;
  }
  // The positions are those ParseClause lays down: report, value, condition, or just report and
  // condition for COUNTIF.
  const std::size_t condition = Kind == 1 ? 1 : 2;
  double sum = 0, max = 0;
  std::int64_t count = 0;
  // With accepted rows worth 4 and 6, SUMIF gives 10, COUNTIF 2, AVEIF 5 and MAXIF 6; with no
  // accepted row the first three give 0. The value is evaluated just for rows that meet the
  // condition.
  tp->Context().WalkPlanarRows(rows->Report(), prefix, [&] {
    if (!ParamAsBoolean(*rows, a, condition))
      return;
    double v = Kind == 1 ? 0 : ParamAsFloat(*rows, a, 1);
    // The first accepted row sets the maximum. Comparing it with the initial 0 would give 0 for
    // the rows -5 and -3, whose maximum is -3.
    max = count == 0 ? v : std::max(max, v);
    sum += v;
    ++count;
  });
  if (Kind == 0)
    r.SetNumber(sum);
  else if (Kind == 1)
    r.SetInteger(count);
  else if (Kind == 2)
    r.SetNumber(count == 0 ? 0 : sum / double(count));
  else if (count == 0)
    r.IsNull = true;
  else
    r.SetNumber(max);
}

void TreePages(IExpValueProvider &p, const TParams &, TValue &r) {
  if (IFormulaTask *task = p.Report().Task())
    r.SetInteger(task->ReportCount());
  else
    r.IsNull = true;
}

void TreeTaskNull(IExpValueProvider &, const TParams &, TValue &r) {
  r.IsNull = true;
}

} // namespace tree_task

using namespace tree_task;

// A nullptr sends GetFunction on to the general table, so a function listed here takes precedence
// over an entry there. TreeDoNothing gives a real method and therefore ends the search.
TTreeMethod TreeTaskFunction(int number) {
  switch (static_cast<taskmodel::TFunc>(number)) {
  case taskmodel::TFunc::AveIf:
    return TreePlanar<2>;
  case taskmodel::TFunc::SumIf:
    return TreePlanar<0>;
  case taskmodel::TFunc::CountIf:
    return TreePlanar<1>;
  case taskmodel::TFunc::Pages:
    return TreePages;
  case taskmodel::TFunc::CodeStr:
    return StackTwin<taskmodel::TFunc::CodeStr>;
  case taskmodel::TFunc::UpId:
    return StackTwin<taskmodel::TFunc::UpId>;
  case taskmodel::TFunc::UserId:
  case taskmodel::TFunc::Id:
    return StackTwin<taskmodel::TFunc::UserId>;
  case taskmodel::TFunc::UserName:
  case taskmodel::TFunc::Name:
    return StackTwin<taskmodel::TFunc::UserName>;
  case taskmodel::TFunc::IsHz:
    return StackTwin<taskmodel::TFunc::IsHz>;
  case taskmodel::TFunc::CodeStrN:
    return StackTwin<taskmodel::TFunc::CodeStrN>;
  case taskmodel::TFunc::GetHjh:
    return StackTwin<taskmodel::TFunc::GetHjh>;
  case taskmodel::TFunc::IsFilled:
    return StackTwin<taskmodel::TFunc::IsFilled>;
  case taskmodel::TFunc::LId:
    return TreeLid;
  case taskmodel::TFunc::TaskCell:
    return StackTwin<taskmodel::TFunc::TaskCell>;
  case taskmodel::TFunc::CheckTag:
    return StackTwin<taskmodel::TFunc::CheckTag>;
  case taskmodel::TFunc::UpIdExist:
    return TreeUpidExist;
  case taskmodel::TFunc::Bbq:
    return TreeBbq;
  case taskmodel::TFunc::T:
    return TreeT;
  case taskmodel::TFunc::Tc:
    return StackTwin<taskmodel::TFunc::Tc>;
  case taskmodel::TFunc::His:
    return TreeHis;
  case taskmodel::TFunc::His1:
    return TreeHis1;
  case taskmodel::TFunc::Pc:
    return StackTwin<taskmodel::TFunc::Pc>;
  case taskmodel::TFunc::DataSet:
    return TreeDataSet;
  case taskmodel::TFunc::LName:
    return TreeLname;
  case taskmodel::TFunc::ScriptExp:
    return TreeTaskNull;
  case taskmodel::TFunc::Txt:
    return TreeTxt;
  case taskmodel::TFunc::ThisRpt:
    return StackTwin<taskmodel::TFunc::ThisRpt>;
  case taskmodel::TFunc::IsUpId:
    return StackTwin<taskmodel::TFunc::IsUpId>;
  case taskmodel::TFunc::MaxIf:
    return TreePlanar<3>;
  case taskmodel::TFunc::PCell:
  case taskmodel::TFunc::PNode:
  case taskmodel::TFunc::D2exCell:
  case taskmodel::TFunc::LoginInf:
  case taskmodel::TFunc::IsHj:
  case taskmodel::TFunc::Range:
    return TreeDoNothing();
  default:
    return nullptr;
  }
}

TExpValueProvider::TExpValueProvider(IFormulaReport &report, IFormulaEvalContext &context,
                                     TRpfExpValueProviders *owner)
    : report_(report), context_(context), owner_(owner), evaluator_(report, context),
      compiler_(nullptr) {
  compiler_.MessagesOn = false;
}

// The reference is resolved in the report it names, then cut to the bare upper-case cell name:
// Rep->a1 gives A1. The result points to the report without owning it, so the report must outlive
// the use of the tree's cells.
std::optional<TTreeCell> TExpValueProvider::CellByName(std::string_view name) {
  IFormulaReport *report = ReportOfReference(report_, name);
  if (!report)
    return std::nullopt;
  std::size_t sep = name.find("->");
  std::string cellName =
      gbk::UpperCase(rtl::Trim(sep == std::string_view::npos ? name : name.substr(sep + 2)));
  TCellInfo info = report->LookupCell(cellName);
  // A cell whose type letter is a blank counts as absent, which makes MakeCellNode raise.
  if (info.Kind == TCellInfo::None || info.Letter == ' ')
    return std::nullopt;
  return TTreeCell{report, cellName, info.Letter};
}

std::vector<std::string> TExpValueProvider::ExpandArray(std::string_view array) {
  // Ends without a report name belong to this report.
  std::string text;
  std::size_t from = 0;
  // In a report R, A1:B2,S->C3 becomes R->A1:R->B2,S->C3, the separators being copied as found.
  // After the last part from lies one past the end, which stops the loop.
  while (from <= array.size()) {
    std::size_t end = std::min(array.find_first_of(":,", from), array.size());
    std::string part = rtl::Trim(array.substr(from, end - from));
    if (part.find("->") == std::string::npos)
      text += report_.Name() + "->";
    text += part;
    if (end < array.size())
      text += array[end];
    from = end + 1;
  }
  std::vector<std::string> names;
  // An expansion without a single cell is refused too, since it would leave a call short of
  // arguments unnoticed.
  if (!ExpandCellArrayList(compiler_, report_, text, names, true) || names.empty())
    throw rtl::Exception("can not find cellobj:" + std::string(array));
  return names;
}

TTreeMethod TExpValueProvider::GetFunction(int number) {
  if (TTreeMethod own = TreeTaskFunction(number))
    return own;
  return TreeFunction(number);
}

// With a task the name is looked up among its reports; without one, just this report's own name is
// known. Providers of other reports come from the owner, so a provider without an owner gives
// itself or nullptr.
IExpValueProvider *TExpValueProvider::ProviderOfReport(std::string_view name) {
  std::string trimmed = rtl::Trim(name);
  IFormulaReport *target = nullptr;
  if (IFormulaTask *task = report_.Task())
    target = task->FindReport(trimmed);
  else if (gbk::SameText(trimmed, report_.Name()))
    target = &report_;
  if (!target)
    return nullptr;
  if (owner_)
    return &owner_->GetProvider(*target);
  return target == &report_ ? this : nullptr;
}

// The evaluator gives the cell as literal text, and the cell's letter decides the type it is read
// back as.
void TExpValueProvider::GetCellValue(const TTreeCell &cell, TValue &value) {
  LiteralToTreeValue(evaluator_.CellLiteral(*cell.Report, cell.Name), cell.Letter, value);
}

// Offset -1 means one period back. SameRowValue takes the signed offset as it is, while
// PriorCellValue counts backwards and is passed 1.
void TExpValueProvider::GetPriorCellValue(const TTreeCell &cell, int offset, TValue &value) {
  if (offset == 0) {
    GetCellValue(cell, value);
    return;
  }
  // Rows of variable-length tables are matched by their key cells.
  std::string literal = cell.Report->Kind() == kReportPlanar
                            ? context_.SameRowValue(*cell.Report, cell.Name, true, offset)
                            : evaluator_.PriorCellValue(*cell.Report, cell.Name, -offset, true);
  LiteralToTreeValue(literal, cell.Letter, value);
}

void TExpValueProvider::GetCurrentUnitCellValue(const TTreeCell &cell, TValue &value) {
  // Goes through AtReturn even though the key is the current one, so that the read happens at the
  // unit's own return; a missing return gives null.
  if (!context_.AtReturn(context_.CurrentKey(), [&] { GetCellValue(cell, value); }))
    value.IsNull = true;
}

TExpValueProvider &TRpfExpValueProviders::GetProvider(IFormulaReport &report) {
  // Keyed by the upper-case name, so spellings that differ in case share one provider. The slot
  // owns it through a pointer, so a reference handed out stays valid when further reports are
  // added.
  std::unique_ptr<TExpValueProvider> &slot = providers_[gbk::UpperCase(report.Name())];
  if (!slot)
    slot = NewProvider(report);
  return *slot;
}

} // namespace calc
