// The header and footer objects of a sheet as one stacking list (index 0
// the topmost: painted last, hit first) and the commands on them as a
// whole: deleting one or the group, the stacking order and the keyboard
// steps. A refused deletion (a data item while the database structure is
// locked) shows the structure-lock box and changes nothing; a picture
// object gives up its picture, which leaves the sheet's pictures with its
// last user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_head_objects.h"
#include "designer/surface/head_object_list.h"

namespace designer::surface {

// One entry: a text, data, chart or picture object ("its own name"), a
// line ("LL") or a rectangle frame ("RR").
struct TStackedObject {
  std::string Name;
  std::unique_ptr<model::TRPDataHead> Item;
  std::unique_ptr<model::TRPLine> Line;
  std::unique_ptr<model::TRPRectFrame> Frame;

  taskmodel::TRect Bounds() const;
  bool GroupMarked() const;
  // A data item (kind 5).
  bool IsDataItem() const;
};

class TObjectStack {
public:
  explicit TObjectStack(model::TPictureList &pictures) : pictures_(pictures) {}

  std::vector<std::unique_ptr<TStackedObject>> Items;
  TStackedObject *SelectedObject = nullptr;
  TStackedObject *ContextObject = nullptr;
  bool MultiSelected = false;
  // 2: the task's database exists and the sheet is a data table.
  std::uint8_t StructureLock = 1;
  // Data items may be deleted (the task may change its structure, or the
  // sheet is an analysis sheet).
  bool MayDeleteDataItems = true;

  TStackedObject &Add(std::unique_ptr<TStackedObject> object);
  int IndexOf(const TStackedObject *object) const;

  // True when removed; rect is its bounds.
  bool DeleteObject(TStackedObject *object, taskmodel::TRect &rect);
  // Every object with the group mark; rect the union of their bounds.
  bool DeleteSelectedObjects(taskmodel::TRect &rect);
  // To the end of the list (drawn first) or to its start; false when the
  // object is not in the list.
  bool SendObjectToBack(TStackedObject *object, taskmodel::TRect &rect);
  bool BringObjectToFront(TStackedObject *object, taskmodel::TRect &rect);
  // Keyboard steps; repaint is the union of the old and new bounds. False
  // when both steps are 0.
  bool MoveObjectBy(TStackedObject &object, int dx, int dy, taskmodel::TRect &repaint);
  bool ResizeObjectBy(TStackedObject &object, int dx, int dy, taskmodel::TRect &repaint);

  // After the grid changed from oldGrid to newGrid (pixel rectangles):
  // objects above the grid keep their distance to its top, those below its
  // bottom to its bottom; vertical lines likewise, other lines and frames
  // stay. True when nothing moved.
  bool KeepHeadItemsBesideGrid(const taskmodel::TRect &oldGrid, const taskmodel::TRect &newGrid);
  // Placement 0 left, 1 centre, 2 right between the grid's left and right
  // edges; an item takes the placement as its text alignment and option.
  void PlaceHeadItem(TStackedObject &object, int placement, int gridLeft, int gridRight);
  // Every item by its alignment option: 1 left, 3 centre, 2 right, 0 kept.
  void AlignHeadItems(int gridLeft, int gridRight);

private:
  // Whether the object may go; shows the box when not.
  bool MayDelete(const TStackedObject &object) const;
  void Free(TStackedObject &object);
  bool MoveTo(TStackedObject *object, bool front, taskmodel::TRect &rect);

  model::TPictureList &pictures_;
};

} // namespace designer::surface
