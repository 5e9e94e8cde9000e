// The kinds of in-cell editor a grid lays over a cell: which control edits
// the value. The report side picks the kind from the cell's data
// definition; the editor makes the control of that kind. The numbers are
// the ones the sheet and the grids store and pass around.
#pragma once

namespace lib {

enum TEditorKind : int {
  ekEdit = 0,            // single-line edit field, every change checked
  ekMemo = 1,            // multi-line edit field, no check on change
  ekCombo = 2,           // combo box with an edit part
  ekComboList = 3,       // combo box without an edit part
  ekCodeTree = 4,        // combo box with a drop-down code tree
  ekTime = 5,            // time picker
  ekDate = 6,            // date picker (long date form)
  ekCheckedCodeTree = 7, // code tree with check boxes
};

} // namespace lib
