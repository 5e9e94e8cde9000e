// The rules of the three small dialogs that set how a task or a report
// uses its code groups, without a display:
//   - the code definitions of the task ("代码组属性"): one row per code
//     group file of the task's _Resource folder with the expression whose
//     result is the top code of the group's trees;
//   - the codes left out of totals ("定义合计代码"): two lists that items
//     move between;
//   - the code display option ("代码显示级次"): all codes, the levels from
//     the top down to a chosen one, or only leaves, with a preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/class/tree_target.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/task_files/task_prj.h"

namespace taskmodel {

class TCode;

// --- Code definitions ------------------------------------------------------------

struct TCodeDefRow {
  std::string Name;
  std::string Expression;
};

class TCodeDefRules {
public:
  // One row per group name in the given order, with the expression of the
  // definition of that name (ASCII case ignored); a group without one
  // marks the rules as changed at once.
  TCodeDefRules(const rtl::TStringList &groupNames, const std::vector<TCodeDef> &defs);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TCodeDefRow &Row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  bool Changed() const { return changed_; }
  void MarkChanged() { changed_ = true; }
  // An accepted formula of a row; marks the rules as changed.
  void SetExpression(int index, const std::string &expression);
  // Closing with OK: after a change the definitions become one per row
  // (trimmed name and expression, empty spare text); true when replaced.
  bool Apply(std::vector<TCodeDef> &defs) const;

private:
  std::vector<TCodeDefRow> rows_;
  bool changed_ = false;
};

// --- Codes left out of totals ------------------------------------------------------

class TExcludedCodesRules {
public:
  enum TSide { sdCandidates = 0, sdExcluded = 1 };

  // The candidates without the codes already excluded, and the excluded.
  TExcludedCodesRules(const rtl::TStringList &candidates, const rtl::TStringList &excluded);

  const std::vector<std::string> &Items(TSide side) const { return items_[side]; }
  // A drop comes only from the other list, with an item of it chosen, and
  // only when the target does not hold that text yet.
  bool CanDrop(TSide target, TSide source, int sourceIndex) const;
  // Moves the item; false when CanDrop refuses.
  bool Drop(TSide target, TSide source, int sourceIndex);
  // Accepting: the excluded list becomes the right list's items.
  void Apply(rtl::TStringList &excluded) const;

private:
  std::vector<std::string> items_[2];
};

// --- Code display option ----------------------------------------------------------

struct TCodeDispOption {
  // 0 all codes, 1 the levels from the top to Level, 2 only leaves.
  std::uint8_t Mode = 0;
  // The three choice texts joined by ","; the dialog's own when empty.
  std::string Labels;
  std::int32_t Level = 1;
};

inline constexpr int kMaxDisplayLevels = 10;
inline constexpr const char *CodeDisplayLabels =
    "全部显示,只显示从顶级到第           级,只显示叶子";
// The labels of the two callers.
inline constexpr const char *ShowCodeLabels = "显示全部,只显示从顶级到第           级,只显示叶子";
inline constexpr const char *AddCodeLabels = "添加全部,只添加从顶级到第           级,只添加叶子";

class TCodeDisplayRules {
public:
  TCodeDisplayRules(const TCode &group, const TCodeDispOption &option);

  // The three choice texts.
  std::vector<std::string> Labels() const { return labels_; }
  // The levels offered: 1 up to the group's level count, at most 10.
  int LevelCount() const;
  int Mode() const { return mode_; }
  int Level() const { return level_; }
  void SetMode(int mode);
  void SetLevel(int level);
  bool LevelEnabled() const { return mode_ == 1; }
  // The preview: the tree of all levels (mode 0), down to the level (mode
  // 1), or every leaf code as "code text" (mode 2).
  void FillPreview(lib::ITreeTarget &target) const;
  // OK: the mode and the level into the option.
  void Store(TCodeDispOption &option) const;

private:
  const TCode &group_;
  std::vector<std::string> labels_;
  int mode_ = 0;
  int level_ = 1;
};

} // namespace taskmodel
