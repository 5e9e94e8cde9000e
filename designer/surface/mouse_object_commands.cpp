// The object commands of the surface (keys, popup menu), each one undo
// step over the sheet's one object list; the rules are
// head_object_commands.h's.
#include "designer/model/model_sheet.h"
#include "designer/surface/head_object_commands.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {

// ComputeStructureLock runs first because StructureLock is a stored field; reading it earlier
// could give an outdated answer.
TObjectDeleteRules DeleteRulesOf(TSheetSurface &surface) {
  surface.ComputeStructureLock();
  TObjectDeleteRules rules;
  rules.StructureLock = surface.StructureLock;
  rules.MayDeleteDataItems = surface.Sheet().Grid().MayChangeStructure();
  return rules;
}

} // namespace

bool TSurfaceMouse::HasObjectSelection() {
  objects_.Sync();
  return SelectedObject() != nullptr || !objects_.GroupMembers().empty();
}

// Tries the single selected object first and turns to the group only when that deleted nothing, so
// one call removes one or the other, not both.
bool TSurfaceMouse::DeleteSelection(taskmodel::TRect &repaint) {
  objects_.Sync();
  repaint = NoRect;
  const TObjectDeleteRules rules = DeleteRulesOf(surface_);
  taskmodel::BeginUndoOperation(UndoDeleteObject);
  RecordSheetObjects(surface_.Sheet());
  bool deleted = false;
  if (SelectedObject())
    deleted = DeleteObject(objects_, selected_, rules, repaint);
  if (!deleted && !objects_.GroupMembers().empty()) {
    deleted = DeleteSelectedObjects(objects_, rules, repaint);
    if (deleted)
      multi_ = false;
  }
  // The objects were recorded before the outcome was known; the flag tells the undo framework
  // whether anything was deleted. The indexes are cleared after a deletion because they may now
  // name another object.
  taskmodel::EndUndoOperation(deleted);
  if (deleted) {
    selected_ = -1;
    context_ = -1;
    surface_.SetModified(true);
  }
  return deleted;
}

bool TSurfaceMouse::RestackContextObject(bool front, taskmodel::TRect &repaint) {
  objects_.Sync();
  if (context_ < 0 || context_ >= objects_.Count())
    return false;
  taskmodel::BeginUndoOperation(UndoStackingOrder);
  RecordSheetObjects(surface_.Sheet());
  // The call changes index, so the old place is kept to tell a real move from none and to shift
  // selected_. With was 3 brought to the front, a selected_ of 1 becomes 2, as the object now lies
  // ahead of it, while 5 stays.
  const int was = context_;
  int index = context_;
  const bool moved = front ? BringObjectToFront(objects_, index, repaint)
                           : SendObjectToBack(objects_, index, repaint);
  taskmodel::EndUndoOperation(moved && index != was);
  if (!moved || index == was)
    return false;
  // The marks went with the object; the indexes follow it.
  if (selected_ == was)
    selected_ = index;
  else if (selected_ >= 0)
    selected_ += front ? (selected_ < was ? 1 : 0) : (selected_ > was ? -1 : 0);
  context_ = index;
  surface_.SetModified(true);
  return true;
}

bool TSurfaceMouse::NudgeSelected(int dx, int dy, bool resize, taskmodel::TRect &repaint) {
  objects_.Sync();
  repaint = NoRect;
  // The selection mark counts here, not the group mark. The check below comes before the undo step
  // opens, so a nudge without marked objects or distance records nothing.
  std::vector<int> marked;
  for (int i = 0; i < objects_.Count(); ++i)
    if (objects_.At(i).Selected())
      marked.push_back(i);
  if (marked.empty() || (dx == 0 && dy == 0))
    return false;
  taskmodel::BeginUndoOperation(resize ? UndoResizeObject : UndoMoveObject);
  RecordSheetObjects(surface_.Sheet());
  for (int index : marked) {
    THeadObject &object = objects_.At(index);
    taskmodel::TRect one = NoRect;
    if (resize) {
      ResizeObjectBy(object, dx, dy, one);
    } else {
      MoveObjectBy(object, dx, dy, one);
      // Put by hand: the grid's placement leaves it where it is.
      if (object.Data())
        object.Data()->Head().HoriAlignOption = 0;
    }
    // Each call reports its own area; the union lets the caller repaint once.
    repaint = UnionRect(repaint, one);
  }
  taskmodel::EndUndoOperation(true);
  surface_.SetModified(true);
  return true;
}

} // namespace designer::surface
