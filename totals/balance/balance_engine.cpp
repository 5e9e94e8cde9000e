#include "totals/balance/balance_engine.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"

namespace totals {

namespace {

std::string UnsignedName(const std::string &name) {
  return !name.empty() && name.front() == '-' ? name.substr(1) : name;
}

bool IsSubtracted(const std::string &name) {
  return !name.empty() && name.front() == '-';
}

std::string ReportOfName(const std::string &name) {
  const std::string plain = UnsignedName(name);
  const std::size_t arrow = plain.find("->");
  return arrow == std::string::npos ? std::string() : plain.substr(0, arrow);
}

bool OppositeSigns(double a, double b) {
  return (a > 0 && b < 0) || (a < 0 && b > 0);
}

bool SamePrefix(const std::string &a, const std::string &b) {
  return gbk::UpperCase(ReportNamePrefix(a)) == gbk::UpperCase(ReportNamePrefix(b));
}

bool KeyLess(const TBalanceRow &a, const TBalanceRow &b) {
  return gbk::UpperCase(a.Key) < gbk::UpperCase(b.Key);
}

bool SameKey(const std::string &a, const std::string &b) {
  return gbk::UpperCase(a) == gbk::UpperCase(b);
}

} // namespace

double TBalanceCell::Source() const {
  double value = 0;
  return rtl::TryStrToFloat(SourceText, value) ? value : 0;
}

// Halves as the decimal text has them: 1.005 is 100.49999999999999
// hundredths in binary, and still rounds up.
double RoundBalanceNumber(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double scaled = std::fabs(value * scale);
  if (!(scaled < 9.0e15))
    return value;
  double whole = std::floor(scaled);
  if (scaled - whole >= 0.5 - (1e-9 + scaled * 1e-15))
    whole += 1;
  return (value < 0 ? -whole : whole) / scale;
}

std::string BalanceNumberText(double value) {
  if (value == 0)
    return "0";
  return common::ExpandExponent(rtl::FloatToStr(value));
}

std::string ReportNamePrefix(const std::string &report) {
  return report.substr(0, report.find('_'));
}

struct TBalanceEngine::TNode {
  std::vector<TNode *> Children;
  long RowIndex = -1;
  std::uint8_t Kind = 0; // 0 a term, 1 a target that is a term, 2 a target only
  std::string Name;
  std::size_t Order = 0; // later nodes come first among equal names
};

TBalanceEngine::TBalanceEngine(TBalanceOption option) : option_(option) {
  if (option_.Factor == 0)
    option_.Factor = 1;
}

TBalanceEngine::~TBalanceEngine() = default;

TBalanceCell &TBalanceEngine::AddCell(const std::string &name, const std::string &sourceText,
                                      bool needAdjust, std::uint8_t swOption) {
  auto &index = index_;
  const std::string key = gbk::UpperCase(name);
  if (auto found = index.find(key); found != index.end()) {
    found->second->SourceText = sourceText;
    found->second->NeedAdjust = needAdjust;
    found->second->SwOption = swOption;
    found->second->Listed = true;
    return *found->second;
  }
  auto cell = std::make_unique<TBalanceCell>();
  cell->Name = name;
  cell->SourceText = sourceText;
  cell->NeedAdjust = needAdjust;
  cell->SwOption = swOption;
  index[key] = cell.get();
  cells_.push_back(std::move(cell));
  return *cells_.back();
}

TBalanceCell *TBalanceEngine::Find(const std::string &name) {
  auto &index = index_;
  auto found = index.find(gbk::UpperCase(UnsignedName(name)));
  return found == index.end() ? nullptr : found->second;
}

TBalanceCell &TBalanceEngine::CellOf(const std::string &signedName) {
  if (TBalanceCell *cell = Find(signedName))
    return *cell;
  const std::string name = UnsignedName(signedName);
  TBalanceCell &cell = AddCell(name, OutsideSource ? OutsideSource(name) : std::string(), false);
  cell.Listed = false;
  LoadUnscaled(cell);
  return cell;
}

void TBalanceEngine::AddRelation(const std::string &report, const std::string &target,
                                 const std::string &op, const std::string &description,
                                 const std::vector<std::string> &terms) {
  TBalanceRow row;
  row.Key = target.find("->") == std::string::npos ? report + "->" + target : target;
  row.Report = report;
  row.Operator = op;
  row.Description = description;
  for (std::string term : terms) {
    bool minus = false;
    if (!term.empty() && term.front() == '-') {
      minus = true;
      term.erase(0, 1);
    } else if (!term.empty() && term.front() == '+') {
      term.erase(0, 1);
    }
    const std::size_t arrow = term.find("->");
    if (arrow == std::string::npos) {
      term = report + "->" + term;
    } else if (term.compare(arrow + 2, 1, "-") == 0) {
      minus = !minus;
      term.erase(arrow + 2, 1);
    }
    row.Terms.push_back((minus ? "-" : "") + term);
  }
  rows_.push_back(row);
  allRows_.push_back(std::move(row));
}

double TBalanceEngine::Step() const {
  return 1.0 / std::pow(10.0, option_.Decimals);
}

void TBalanceEngine::SetCellValue(TBalanceCell &cell, double value) {
  cell.Value = value;
  cell.Text = BalanceNumberText(value);
}

void TBalanceEngine::LoadScaled(TBalanceCell &cell) {
  cell.Value = RoundBalanceNumber(cell.Source() / option_.Factor, option_.Decimals);
  cell.Text = cell.SourceText.empty() ? std::string() : BalanceNumberText(cell.Value);
}

void TBalanceEngine::LoadUnscaled(TBalanceCell &cell) {
  cell.Value = cell.Source();
  cell.Text = cell.SourceText.empty() ? std::string() : BalanceNumberText(cell.Value);
}

bool TBalanceEngine::IsAdjustable(const TBalanceCell &cell) {
  return cell.NeedAdjust && cell.SwOption != 0 && cell.Source() != 0;
}

void TBalanceEngine::RoundOnly() {
  for (auto &cell : cells_)
    if (cell->Listed)
      LoadScaled(*cell);
}

void TBalanceEngine::RetireRow(std::size_t index, bool deleteRow) {
  TBalanceRow &row = rows_[index];
  row.Retired = true;
  if (row.Terms.size() > 1) {
    ++groupCounter_;
    for (const std::string &term : row.Terms)
      if (TBalanceCell &cell = CellOf(term); cell.Group == 0)
        cell.Group = groupCounter_;
  }
  if (deleteRow)
    rows_.erase(rows_.begin() + static_cast<long>(index));
}

bool TBalanceEngine::ApplyBalanceStep(bool deleteRetired) {
  bool changed = false;
  for (std::size_t i = rows_.size(); i-- > 0;) {
    if (rows_[i].Retired) {
      if (deleteRetired)
        rows_.erase(rows_.begin() + static_cast<long>(i));
      continue;
    }
    const TBalanceRow row = rows_[i];
    TBalanceCell &target = CellOf(row.Key);
    TBalanceCell *unknown = nullptr;
    std::string unknownName;
    bool unknownIsTarget = false, undecidable = false;
    if (!target.Fixed && IsAdjustable(target)) {
      unknown = &target;
      unknownIsTarget = true;
    }
    for (const std::string &term : row.Terms) {
      TBalanceCell &cell = CellOf(term);
      if (cell.Fixed || !IsAdjustable(cell))
        continue;
      if (unknown) {
        undecidable = true;
        break;
      }
      unknown = &cell;
      unknownName = term;
    }
    if (undecidable)
      continue;
    if (!unknown) {
      RetireRow(i, deleteRetired);
      continue;
    }
    if (unknown->BoundKind == bkNone)
      LoadScaled(*unknown);
    double sum = 0;
    for (const std::string &term : row.Terms)
      sum += IsSubtracted(term) ? -CellOf(term).Value : CellOf(term).Value;
    RetireRow(i, deleteRetired);
    double value;
    bool up = true;
    if (unknownIsTarget) {
      value = sum;
    } else if (IsSubtracted(unknownName)) {
      value = unknown->Value + sum - target.Value;
    } else {
      value = unknown->Value + target.Value - sum;
      up = false;
    }
    value = RoundBalanceNumber(value, option_.Decimals + 4);
    if (OppositeSigns(value, unknown->Source()))
      continue;
    const std::string &op = row.Operator;
    if (op.find('=') == std::string::npos) {
      if ((up && op.front() == '>') || (!up && op.front() == '<'))
        value += Step();
      else
        value -= Step();
    }
    if (op == "=") {
      unknown->Fixed = true;
      unknown->BoundKind = bkNone;
      SetCellValue(*unknown, value);
      changed = true;
      continue;
    }
    unknown->Bound = value;
    unknown->BoundKind =
        (up && op.front() == '<') || (!up && op.front() == '>') ? bkUpper : bkLower;
    if ((unknown->BoundKind == bkLower && unknown->Value < value) ||
        (unknown->BoundKind == bkUpper && unknown->Value > value))
      SetCellValue(*unknown, value);
  }
  return changed;
}

bool TBalanceEngine::IsBetterRow(const TBalanceRow &a, const TBalanceRow &b) {
  if (a.Operator != b.Operator && (a.Operator == "=" || b.Operator == "="))
    return a.Operator == "=";
  auto settled = [this](const TBalanceRow &row) {
    long count = 0;
    for (const std::string &term : row.Terms)
      count += CellOf(term).Fixed ? 1 : 0;
    return count;
  };
  const long fa = settled(a), fb = settled(b);
  const long na = static_cast<long>(a.Terms.size()), nb = static_cast<long>(b.Terms.size());
  if (fa == 0 && fb == 0)
    return na > nb;
  if (fa == fb)
    return nb - fb > na - fa;
  return fa > fb;
}

void TBalanceEngine::SelectReportFormulas(const std::string &report,
                                          std::vector<std::size_t> &chosen) {
  const std::string upperReport = gbk::UpperCase(report);
  std::size_t i = 0;
  while (i < rows_.size() && gbk::UpperCase(rows_[i].Key) < upperReport)
    ++i;
  long kept = -1;
  for (; i < rows_.size(); ++i) {
    if (rows_[i].Retired)
      continue;
    if (!SamePrefix(ReportOfName(rows_[i].Key), report))
      break;
    if (kept >= 0 && !SameKey(rows_[kept].Key, rows_[i].Key)) {
      chosen.push_back(static_cast<std::size_t>(kept));
      kept = -1;
    }
    if (kept < 0 || IsBetterRow(rows_[i], rows_[kept]))
      kept = static_cast<long>(i);
  }
  if (kept >= 0)
    chosen.push_back(static_cast<std::size_t>(kept));
}

void TBalanceEngine::AdjustBalanceCells(const std::string &report,
                                        std::vector<std::size_t> &chosen) {
  std::vector<std::unique_ptr<TNode>> nodes;
  // The newest node of a name.
  auto findNode = [&nodes](const std::string &name) -> TNode * {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (SameKey((*it)->Name, name))
        return it->get();
    return nullptr;
  };
  auto newNode = [&nodes](const std::string &name, std::uint8_t kind) {
    nodes.push_back(std::make_unique<TNode>());
    nodes.back()->Name = name;
    nodes.back()->Kind = kind;
    nodes.back()->Order = nodes.size();
    return nodes.back().get();
  };
  for (std::size_t index : chosen) {
    const TBalanceRow &row = rows_[index];
    TNode *node = findNode(row.Key);
    if (node && !CellOf(row.Key).Fixed && node->Kind == 0)
      node->Kind = 1;
    else
      node = newNode(row.Key, 2);
    node->RowIndex = static_cast<long>(index);
    for (const std::string &term : row.Terms) {
      TNode *child = findNode(term);
      if (child && child->Kind == 2 && child != node &&
          (!CellOf(term).Fixed || !SamePrefix(ReportOfName(term), report))) {
        child->Kind = 1;
      } else {
        child = newNode(term, 0);
      }
      node->Children.push_back(child);
    }
  }
  std::vector<TNode *> roots;
  for (auto &node : nodes)
    if (node->Kind == 2 && SamePrefix(ReportOfName(node->Name), report))
      roots.push_back(node.get());
  std::stable_sort(roots.begin(), roots.end(), [](const TNode *a, const TNode *b) {
    const std::string ua = gbk::UpperCase(a->Name), ub = gbk::UpperCase(b->Name);
    return ua != ub ? ua < ub : a->Order > b->Order;
  });
  std::vector<std::size_t> doomed;
  if (roots.empty()) {
    doomed = chosen;
  } else {
    // Counts below a node, each node once (a circle of sums ends there).
    auto count = [this](TNode *start, bool openOnly) {
      std::vector<TNode *> seen{start}, stack{start};
      long total = 0;
      while (!stack.empty()) {
        TNode *node = stack.back();
        stack.pop_back();
        for (TNode *child : node->Children) {
          if (std::find(seen.begin(), seen.end(), child) != seen.end())
            continue;
          seen.push_back(child);
          stack.push_back(child);
          total += openOnly ? (CellOf(child->Name).Fixed ? 0 : 1) : 1;
        }
      }
      return total;
    };
    auto compare = [&](TNode *a, TNode *b) {
      const TBalanceCell &ca = CellOf(a->Name), &cb = CellOf(b->Name);
      if (ca.Fixed != cb.Fixed)
        return ca.Fixed ? 1 : -1;
      if (!ca.Fixed)
        return static_cast<int>(count(a, false) - count(b, false));
      if (ca.Group != cb.Group) {
        if (ca.Group == 0 || cb.Group == 0)
          return ca.Group != 0 ? 1 : -1;
        return ca.Group < cb.Group ? 1 : -1;
      }
      return static_cast<int>(count(b, true) - count(a, true));
    };
    TNode *best = roots.front();
    for (std::size_t i = 1; i < roots.size(); ++i)
      if (compare(roots[i], best) > 0)
        best = roots[i];
    std::vector<TNode *> visited;
    BalanceTree(*best, visited);
    std::vector<TNode *> seen{best}, stack{best};
    while (!stack.empty()) {
      TNode *node = stack.back();
      stack.pop_back();
      if (node->RowIndex >= 0)
        doomed.push_back(static_cast<std::size_t>(node->RowIndex));
      for (TNode *child : node->Children)
        if (std::find(seen.begin(), seen.end(), child) == seen.end()) {
          seen.push_back(child);
          stack.push_back(child);
        }
    }
  }
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    rows_.erase(rows_.begin() + static_cast<long>(*it));
}

void TBalanceEngine::BalanceTree(TNode &node, std::vector<TNode *> &visited) {
  if (node.Children.empty() || node.RowIndex < 0 ||
      std::find(visited.begin(), visited.end(), &node) != visited.end())
    return;
  visited.push_back(&node);
  const TBalanceRow row = rows_[static_cast<std::size_t>(node.RowIndex)];
  TBalanceCell &target = CellOf(node.Name);
  target.Group = 0;
  const std::string &op = row.Operator;
  if (!target.Fixed && target.BoundKind == bkNone)
    LoadScaled(target);
  double residual = target.Value;
  std::vector<std::pair<std::string, TBalanceCell *>> candidates;
  std::vector<TNode *> later;
  for (TNode *child : node.Children) {
    TBalanceCell &cell = CellOf(child->Name);
    if (!cell.Fixed) {
      if (cell.BoundKind == bkNone)
        LoadScaled(cell);
      else
        SetCellValue(cell, cell.Value);
      candidates.emplace_back(child->Name, &cell);
      cell.Fixed = true;
    }
    residual += IsSubtracted(child->Name) ? cell.Value : -cell.Value;
    if (child->Kind != 0)
      later.push_back(child);
  }
  residual = RoundBalanceNumber(residual, option_.Decimals + 4);
  const bool holds = (residual > 0 && op.find('>') != std::string::npos) ||
                     (residual < 0 && op.find('<') != std::string::npos) ||
                     (residual == 0 && op.find('=') != std::string::npos);
  if (holds)
    residual = 0;
  else if (op == ">")
    residual -= Step();
  else if (op == "<")
    residual += Step();
  if (residual != 0) {
    const double step = residual < 0 ? -Step() : Step();
    for (std::size_t i = candidates.size(); i-- > 0;) {
      const TBalanceCell &cell = *candidates[i].second;
      const double trial =
          IsSubtracted(candidates[i].first) ? cell.Value - step : cell.Value + step;
      const bool fits = !OppositeSigns(trial, cell.Source()) &&
                        !(cell.BoundKind == bkLower && trial < cell.Bound) &&
                        !(cell.BoundKind == bkUpper && trial > cell.Bound);
      if (!fits)
        candidates.erase(candidates.begin() + static_cast<long>(i));
    }
    if (!candidates.empty())
      residual = DistributeResidual(candidates, residual);
    // What no candidate took goes to the target while it is still open.
    if (residual != 0 && !target.Fixed) {
      const double value = target.Value - residual;
      if (!(target.BoundKind == bkLower && value < target.Bound) &&
          !(target.BoundKind == bkUpper && value > target.Bound)) {
        SetCellValue(target, RoundBalanceNumber(value, option_.Decimals + 4));
        residual = 0;
      }
    }
    if (residual != 0)
      unresolved_.push_back({row.Description.empty() ? row.Key : row.Description, residual});
  }
  if (!target.Fixed && target.Text.empty() && !target.SourceText.empty())
    SetCellValue(target, target.Value);
  target.Fixed = true;
  while (ApplyBalanceStep(false)) {
  }
  for (TNode *child : later)
    BalanceTree(*child, visited);
}

double
TBalanceEngine::DistributeResidual(std::vector<std::pair<std::string, TBalanceCell *>> &candidates,
                                   double residual) {
  if (residual == 0 || candidates.empty())
    return residual;
  const double factor = option_.Factor;
  if (std::fabs(residual) == 1 && option_.Decimals == 0) {
    auto deviation = [residual, factor](const std::pair<std::string, TBalanceCell *> &c) {
      const double trial =
          IsSubtracted(c.first) ? c.second->Value - residual : c.second->Value + residual;
      return std::fabs(std::fabs(trial) * factor - std::fabs(c.second->Source()));
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const auto &a, const auto &b) { return deviation(a) > deviation(b); });
  } else {
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
      return std::fabs(a.second->Value) < std::fabs(b.second->Value);
    });
  }
  double rest = option_.Proportional ? SpreadProportionally(candidates, residual)
                                     : SpreadEqually(candidates, residual);
  // Shares refused for their sign, and parts below one step, go equally.
  if (rest != 0 && option_.Proportional)
    rest = SpreadEqually(candidates, rest);
  return rest;
}

double
TBalanceEngine::SpreadEqually(std::vector<std::pair<std::string, TBalanceCell *>> &candidates,
                              double residual) {
  const int decimals = option_.Decimals;
  for (;;) {
    if (residual == 0 || candidates.empty())
      return residual;
    const double step = residual < 0 ? -Step() : Step();
    const long steps = std::max<long>(
        1, static_cast<long>(common::RoundHalfAwayInt(std::fabs(residual) / Step())));
    const long count = static_cast<long>(candidates.size());
    const long q = steps / count, e = steps % count;
    double rest = residual;
    long visited = 0;
    for (long i = count - 1; i >= 0 && visited < std::min(steps, count); --i) {
      ++visited;
      double amount;
      if (q == 0)
        amount = std::fabs(rest) < Step() ? rest : step;
      else
        amount = step * static_cast<double>(q + (visited <= e ? 1 : 0));
      if (std::fabs(amount) > std::fabs(rest))
        amount = rest;
      auto &[name, cell] = candidates[static_cast<std::size_t>(i)];
      const double value = RoundBalanceNumber(
          IsSubtracted(name) ? cell->Value - amount : cell->Value + amount, decimals + 4);
      if (OppositeSigns(value, cell->Source()))
        continue;
      SetCellValue(*cell, value);
      rest = RoundBalanceNumber(rest - amount, decimals + 4);
    }
    if (rest == 0 || rest == residual)
      return rest;
    residual = rest;
  }
}

double
TBalanceEngine::SpreadProportionally(std::vector<std::pair<std::string, TBalanceCell *>> candidates,
                                     double residual) {
  double total = 0;
  for (const auto &candidate : candidates)
    total += std::fabs(candidate.second->Value);
  if (total == 0)
    return SpreadEqually(candidates, residual);
  const double step = residual < 0 ? -Step() : Step();
  long steps = static_cast<long>(common::RoundHalfAwayInt(std::fabs(residual) / Step()));
  double rest = residual;
  while (!candidates.empty() && steps > 0) {
    auto [name, cell] = candidates.back();
    const long share = static_cast<long>(
        common::RoundHalfAwayInt(static_cast<double>(steps) * std::fabs(cell->Value) / total));
    if (share > 0) {
      const double amount = step * static_cast<double>(std::min(share, steps));
      const double value = RoundBalanceNumber(
          IsSubtracted(name) ? cell->Value - amount : cell->Value + amount, option_.Decimals + 4);
      if (!OppositeSigns(value, cell->Source())) {
        SetCellValue(*cell, value);
        steps -= std::min(share, steps);
        rest = RoundBalanceNumber(rest - amount, option_.Decimals + 4);
      }
    }
    total -= std::fabs(cell->Value);
    candidates.pop_back();
    if (total <= 0 && !candidates.empty() && steps > 0)
      return SpreadEqually(candidates, rest);
  }
  return rest;
}

void TBalanceEngine::Run(const std::vector<std::string> &reports) {
  groupCounter_ = 0;
  for (auto &cell : cells_) {
    TBalanceCell &c = *cell;
    c.Fixed = true;
    if (c.NeedAdjust && !c.SourceText.empty()) {
      if (c.Source() == 0) {
        LoadUnscaled(c);
      } else if (c.SwOption != 0) {
        c.Fixed = false;
        LoadScaled(c);
        c.Text.clear();
      } else {
        LoadScaled(c);
      }
    } else {
      LoadUnscaled(c);
    }
    c.Group = 0;
    c.BoundKind = bkNone;
  }
  // Terms naming cells outside the balanced reports come in unrounded.
  for (const TBalanceRow &row : rows_) {
    CellOf(row.Key);
    for (const std::string &term : row.Terms)
      CellOf(term);
  }
  std::stable_sort(rows_.begin(), rows_.end(), KeyLess);
  for (const std::string &report : reports) {
    std::vector<std::size_t> chosen;
    while (!rows_.empty()) {
      while (ApplyBalanceStep(true)) {
      }
      SelectReportFormulas(report, chosen);
      if (chosen.empty())
        break;
      AdjustBalanceCells(report, chosen);
      chosen.clear();
    }
  }
  // Cells no relation reached are rounded; a bounded one keeps its value.
  for (auto &cell : cells_) {
    if (!cell->Listed)
      continue;
    if (!cell->Fixed && cell->BoundKind == bkNone)
      LoadScaled(*cell);
    else if (cell->Text.empty() && !cell->SourceText.empty())
      SetCellValue(*cell, cell->Value);
  }
  CheckRelations();
}

// Every relation is tested on the balanced values: one that does not hold
// (its residual could not be placed, or a sign kept a cell from taking
// its share) is listed once, so the balance is never reported complete
// while a sum is off.
void TBalanceEngine::CheckRelations() {
  const double tolerance = Step() / 1e4;
  for (const TBalanceRow &row : allRows_) {
    double sum = 0;
    for (const std::string &term : row.Terms)
      sum += IsSubtracted(term) ? -CellOf(term).Value : CellOf(term).Value;
    const double difference = CellOf(row.Key).Value - sum;
    const std::string &op = row.Operator;
    bool holds;
    if (op == "=")
      holds = std::fabs(difference) <= tolerance;
    else if (op == ">")
      holds = difference > tolerance;
    else if (op == "<")
      holds = difference < -tolerance;
    else if (op == ">=")
      holds = difference >= -tolerance;
    else
      holds = difference <= tolerance;
    if (holds)
      continue;
    const std::string name = row.Description.empty() ? row.Key : row.Description;
    const bool listed =
        std::any_of(unresolved_.begin(), unresolved_.end(),
                    [&name](const TUnresolvedRelation &item) { return item.Description == name; });
    if (!listed)
      unresolved_.push_back({name, RoundBalanceNumber(difference, option_.Decimals + 4)});
  }
}

} // namespace totals
