// Small adjustments of controls: a combo box's drop-down width, enabling
// a tree of controls.
#pragma once

class QComboBox;
class QWidget;

namespace common::widgets {

// Widens the drop-down list to the widest item (measured with four blanks
// after it) when that is wider than the box.
void FitComboDropWidth(QComboBox *combo);
// Enables or disables the control and its child controls; with recurse the
// whole tree below it.
void EnableControlTree(QWidget *control, bool enabled, bool recurse);

} // namespace common::widgets
