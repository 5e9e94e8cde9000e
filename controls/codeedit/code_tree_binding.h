// Binding a tree combo box to a code group: the box's leaf rule and the
// loading of an expandable item's children come from the group, and the
// box's tree is filled and searched through the group's tree routines.
#pragma once

#include <string_view>

#include "controls/trees/tree_combo_box.h"
#include "taskmodel/codes/code_group.h"

namespace controls::codeedit {

// Binds the box to the group (not owned; it must outlive the binding);
// nullptr unbinds, after which every text stands and nothing loads.
void BindCodeGroup(controls::TTreeCombobox &box, const taskmodel::TCode *group);

// Fills the box's tree from the group: codes under the top code (the
// group's top-code expression when empty), all levels, texts from the
// column; binds the group.
void FillCodeTreeBox(controls::TTreeCombobox &box, const taskmodel::TCode &group,
                     const std::string &topCode, std::string_view cell, std::string_view report,
                     int column);

} // namespace controls::codeedit
