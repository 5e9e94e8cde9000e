// Code trees: a leveled code group shown in a tree control (the drop-down
// of a code cell's combo box, the editor's tree page, the preview of the
// code display dialog), filled whole, under a top code, down to a number of
// levels, or one level at a time as items are expanded; and finding a
// code's item again.
//
// An item's text is the code, then a blank and the text of the chosen
// column when that is not empty (always the blank in a one-level group);
// an item's code is its text up to the first blank. Codes whose group
// condition fails are left out with their whole subtree. The walks run on
// explicit stacks, so a group nested thousands of levels deep is shown
// without exhausting the call stack.
#pragma once

#include <string>
#include <string_view>

#include "lib/class/tree_target.h"
#include "taskmodel/codes/code_group.h"

namespace taskmodel {

inline constexpr const char *CodeGroupAbsentText = "代码组不存在!";
// "All levels" for the max-levels argument.
inline constexpr int kAllCodeLevels = 65535;

std::string CodeTreeItemText(const TCode &group, int index, int column);
// The code of an item text: up to the first blank.
std::string CodeOfTreeItemText(std::string_view text);

// Fills the target with the codes under the top code (the group's
// top-code expression when empty; all codes for an unknown one), showing
// maxLevels levels; deeper items are marked expandable.
void LoadCodeTree(lib::ITreeTarget &target, const TCode &group, std::string topCode,
                  std::string_view cell, std::string_view report, int maxLevels, int column);
// LoadCodeTree, then the first top-level item expanded.
void FillCodeTree(lib::ITreeTarget &target, const TCode &group, std::string topCode,
                  std::string_view cell, std::string_view report, int maxLevels, int column);
// The matching children of one code under an item, each marked expandable
// when it has children of its own; nothing for an empty or unknown code.
void AddCodeChildren(lib::ITreeTarget &target, lib::ITreeTarget::TItem parent, const TCode &group,
                     std::string_view cell, std::string_view report, int maxLevels, int column,
                     std::string_view code);
// The item of the code, its ancestors' items expanded on the way, selected;
// nullptr when some level has no item for it. Raises CodeGroupAbsentText
// without a group.
lib::ITreeTarget::TItem LocateCodeInTree(lib::ITreeTarget &target, std::string_view code,
                                         const TCode *group);
// What expanding an item does in a tree of the group: an item marked
// expandable that has no child items yet gets its code's children.
void LoadCodeTreeChildren(lib::ITreeTarget &target, lib::ITreeTarget::TItem item,
                          const TCode &group);

} // namespace taskmodel
