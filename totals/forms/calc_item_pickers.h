// Pickers of the task's calculated indicators (named formulas written in
// other formulas as "%name%"): the indicators under their groups, as a
// menu, a tree box and a tool button with a drop-down tree. Indicators
// without a group stand under "默认分组"; groups come in the order of their
// first indicator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/task_files/task_prj.h"

class QMenu;
class QToolBar;
class QWidget;

namespace controls {
class TToolButton2;
class TTreeCombobox;
} // namespace controls
namespace lib {
class ITreeTarget;
}

namespace totals {

inline constexpr const char *DefaultCalcItemGroup = "默认分组";
inline constexpr const char *CalcItemsCaption = "计算指标";

struct TCalcItemGroup {
  std::string Name;
  std::vector<std::string> Items; // indicator names
};

// The indicators whose compiled formula's type letter is in `types`
// ("*": every indicator, an empty formula too) under their groups; groups
// are matched ignoring ASCII case (the tree) or exactly (the menu).
std::vector<TCalcItemGroup> CalcItemGroups(const std::vector<taskmodel::TCalcItem> &items,
                                           const std::string &types = "*",
                                           bool exactGroups = false);

// Group nodes with the indicators' names under them.
void FillCalcItemsTree(lib::ITreeTarget &target, const std::vector<TCalcItemGroup> &groups);

// "%name%" entries under group sub-menus of `parent` (found by exact
// caption or added at the end); a click hands the name to `onPick`.
void AddCalcItemsMenu(const std::vector<taskmodel::TCalcItem> &items, QMenu &parent,
                      const std::function<void(const std::string &name)> &onPick);

// A tree box of the indicators; only an indicator can be taken.
controls::TTreeCombobox *CalcItemsCombo(const std::vector<taskmodel::TCalcItem> &items,
                                        QWidget *parent);

// "计算指标" on the tool bar: its drop-down tree lists the indicators of
// the types; a double-clicked indicator goes to `onPick`.
controls::TToolButton2 *AddCalcItemsButton(const std::vector<taskmodel::TCalcItem> &items,
                                           QToolBar &toolBar, const std::string &types,
                                           const std::function<void(const std::string &)> &onPick);

} // namespace totals
