/*
 * Connects a tree combo box to a code group through callbacks that hold a plain pointer to the
 * group, and fills the box's tree from it.
 */
#include "controls/codeedit/code_tree_binding.h"

#include "taskmodel/codes/code_group_tree.h"

namespace controls::codeedit {

void BindCodeGroup(controls::TTreeCombobox &box, const taskmodel::TCode *group) {
  if (!group) {
    box.IsLeafCode = nullptr;
    box.OnLoadChildren = nullptr;
    return;
  }
  box.IsLeafCode = [group](std::string_view code) { return group->IsLeafCode(code); };
  box.OnLoadChildren = [group](lib::ITreeTarget &target, lib::ITreeTarget::TItem item) {
    taskmodel::LoadCodeTreeChildren(target, item, *group);
  };
}

void FillCodeTreeBox(controls::TTreeCombobox &box, const taskmodel::TCode &group,
                     const std::string &topCode, std::string_view cell, std::string_view report,
                     int column) {
  // Bound before filling, so the leaf rule and child loading already belong to this group when
  // items appear.
  BindCodeGroup(box, &group);
  taskmodel::FillCodeTree(box.TreeTarget(), group, topCode, cell, report, taskmodel::kAllCodeLevels,
                          column);
}

} // namespace controls::codeedit
