/*
 * Keeps working copies of three settings: an expression per code group, the codes left out of
 * totals, and how codes are displayed. Each class takes its values in the constructor and changes
 * only its own copy after that. The caller's object is written only by Apply or Store, so skipping
 * that call discards the edits. The display class can also fill a tree from choices not yet
 * stored.
 */
#include "taskmodel/codes/code_dialog_rules.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/codes/code_group_tree.h"

namespace taskmodel {

// --- Code definitions ------------------------------------------------------------

TCodeDefRules::TCodeDefRules(const rtl::TStringList &groupNames,
                             const std::vector<TCodeDef> &defs) {
  for (int i = 0; i < groupNames.Count(); ++i) {
    TCodeDefRow row;
    row.Name = groupNames[i];
    const auto def = std::find_if(defs.begin(), defs.end(), [&](const TCodeDef &d) {
      return rtl::SameText(d.Name, row.Name);
    });
    // A group without a definition counts as a change, so Apply stores its row with an empty
    // expression even when nothing was edited.
    if (def == defs.end())
      changed_ = true;
    else
      row.Expression = def->Expression;
    rows_.push_back(std::move(row));
  }
}

void TCodeDefRules::SetExpression(int index, const std::string &expression) {
  // at() throws for a bad index, negative ones included, before the change is marked.
  rows_.at(static_cast<std::size_t>(index)).Expression = expression;
  changed_ = true;
}

bool TCodeDefRules::Apply(std::vector<TCodeDef> &defs) const {
  if (!changed_)
    return false;
  // The list is rebuilt from the rows, so it takes the order of the group names and loses
  // definitions that match none of them.
  std::vector<TCodeDef> result;
  for (const TCodeDefRow &row : rows_) {
    TCodeDef def;
    def.Name = rtl::Trim(row.Name);
    def.Expression = rtl::Trim(row.Expression);
    def.TextsStored = true;
    result.push_back(std::move(def));
  }
  defs = std::move(result);
  return true;
}

// --- Codes left out of totals ------------------------------------------------------

TExcludedCodesRules::TExcludedCodesRules(const rtl::TStringList &candidates,
                                         const rtl::TStringList &excluded) {
  for (int i = 0; i < excluded.Count(); ++i)
    items_[sdExcluded].push_back(excluded[i]);
  const std::vector<std::string> &right = items_[sdExcluded];
  for (int i = 0; i < candidates.Count(); ++i)
    if (std::find(right.begin(), right.end(), candidates[i]) == right.end())
      items_[sdCandidates].push_back(candidates[i]);
}

bool TExcludedCodesRules::CanDrop(TSide target, TSide source, int sourceIndex) const {
  if (target == source || sourceIndex < 0 || sourceIndex >= static_cast<int>(items_[source].size()))
    return false;
  // The comparison is exact, so "a1" can join a side that holds "A1", but not one that holds "a1".
  const std::string &text = items_[source][static_cast<std::size_t>(sourceIndex)];
  return std::find(items_[target].begin(), items_[target].end(), text) == items_[target].end();
}

bool TExcludedCodesRules::Drop(TSide target, TSide source, int sourceIndex) {
  if (!CanDrop(target, source, sourceIndex))
    return false;
  // CanDrop has ruled out equal sides, so the push_back grows the other vector and the iterator
  // stays valid for the erase.
  const auto it = items_[source].begin() + sourceIndex;
  items_[target].push_back(*it);
  items_[source].erase(it);
  return true;
}

void TExcludedCodesRules::Apply(rtl::TStringList &excluded) const {
  excluded.Clear();
  for (const std::string &code : items_[sdExcluded])
    excluded.Add(code);
}

// --- Code display option ----------------------------------------------------------

TCodeDisplayRules::TCodeDisplayRules(const TCode &group, const TCodeDispOption &option)
    : group_(group) {
  labels_ = common::SplitToArray(option.Labels.empty() ? CodeDisplayLabels : option.Labels, ",");
  // Exactly three labels are kept: missing ones become empty, extra ones are cut.
  labels_.resize(3);
  mode_ = std::clamp<int>(option.Mode, 0, 2);
  level_ = mode_ == 1 ? std::clamp(option.Level, 1, LevelCount()) : LevelCount();
}

int TCodeDisplayRules::LevelCount() const {
  // A group with no levels counts as one, which keeps the lower bound of 1 valid where levels are
  // clamped to this count.
  return std::clamp(group_.LevelCount(), 1, kMaxDisplayLevels);
}

void TCodeDisplayRules::SetMode(int mode) {
  mode_ = std::clamp(mode, 0, 2);
}

void TCodeDisplayRules::SetLevel(int level) {
  level_ = std::clamp(level, 1, LevelCount());
}

void TCodeDisplayRules::FillPreview(lib::ITreeTarget &target) const {
  if (mode_ == 2) {
    target.Clear();
    for (int i = 0; i < group_.CodeCount(); ++i) {
      const std::string code = group_.CodeAt(i);
      if (group_.IsLeafCode(code))
        target.AddItem(nullptr, code + " " + group_.FieldAt(i, 0));
    }
    return;
  }
  FillCodeTree(target, group_, {}, {}, {}, mode_ == 1 ? level_ : kAllCodeLevels, 0);
}

void TCodeDisplayRules::Store(TCodeDispOption &option) const {
  option.Mode = static_cast<std::uint8_t>(mode_);
  // The level is written in every mode, and the option's Labels stay untouched.
  option.Level = level_;
}

} // namespace taskmodel
