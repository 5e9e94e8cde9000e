// The commands on a sheet's header and footer objects as a whole, over the
// one object list of the sheet (THeadObjects, index 0 the topmost: painted
// last, hit first): deleting one or the group, the stacking order, the
// keyboard steps, their place beside the grid after it changed and their
// placement on it. A refused deletion (a data item while the database
// structure is locked) shows the structure-lock box and changes nothing; a
// picture object gives up its picture, which leaves the sheet's pictures
// with its last user. The undo steps are the callers' (the mouse's object
// commands, mouse_editing.h).
#pragma once

#include <cstdint>

#include "designer/surface/head_object_list.h"

namespace designer::surface {

inline constexpr const char *UndoDeleteObject = "删除表头";
inline constexpr const char *UndoStackingOrder = "叠放次序";

// What may be deleted.
struct TObjectDeleteRules {
  // 2: the task's database exists and the sheet is a data table.
  std::uint8_t StructureLock = 1;
  // Data items may be deleted (the task may change its structure, or the
  // sheet is an analysis sheet).
  bool MayDeleteDataItems = true;
};

// True when removed; rect is its bounds.
bool DeleteObject(THeadObjects &objects, int index, const TObjectDeleteRules &rules,
                  taskmodel::TRect &rect);
// Every object with the group mark; rect the union of their bounds.
bool DeleteSelectedObjects(THeadObjects &objects, const TObjectDeleteRules &rules,
                           taskmodel::TRect &rect);
// To the end of the list (drawn first) or to its start; false when the
// index is no object's. The object's new index is `index` afterwards.
bool SendObjectToBack(THeadObjects &objects, int &index, taskmodel::TRect &rect);
bool BringObjectToFront(THeadObjects &objects, int &index, taskmodel::TRect &rect);
// Keyboard steps; repaint is the union of the old and new bounds. False
// when both steps are 0.
bool MoveObjectBy(THeadObject &object, int dx, int dy, taskmodel::TRect &repaint);
bool ResizeObjectBy(THeadObject &object, int dx, int dy, taskmodel::TRect &repaint);

// After the grid changed from oldGrid to newGrid (pixel rectangles):
// objects above the grid keep their distance to its top, those below its
// bottom to its bottom; vertical lines likewise, other lines and frames
// stay. True when nothing moved.
bool KeepHeadItemsBesideGrid(THeadObjects &objects, const taskmodel::TRect &oldGrid,
                             const taskmodel::TRect &newGrid);
// Placement 0 left, 1 centre, 2 right between the grid's left and right
// edges; an item takes the placement as its text alignment and option.
void PlaceHeadItem(THeadObject &object, int placement, int gridLeft, int gridRight);
// Every item by its alignment option: 1 left, 3 centre, 2 right, 0 kept.
void AlignHeadItems(THeadObjects &objects, int gridLeft, int gridRight);

} // namespace designer::surface
