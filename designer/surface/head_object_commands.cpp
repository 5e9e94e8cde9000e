#include "designer/surface/head_object_commands.h"

#include <algorithm>

#include "designer/common/design_boxes.h"
#include "designer/model/model_grid.h"
#include "designer/surface/mouse_zones.h"
#include "designer/surface/sheet_surface.h"

namespace designer::surface {

namespace {

// A rectangle whose edge was moved past its opposite edge takes that edge.
taskmodel::TRect Normalised(taskmodel::TRect r) {
  if (r.Right < r.Left)
    std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top)
    std::swap(r.Top, r.Bottom);
  return r;
}

// Whether the object may go; shows the box when not. The object itself is
// tested, whatever else is selected.
bool MayDelete(const THeadObject &object, const TObjectDeleteRules &rules) {
  if (object.IsDataItem() && (rules.StructureLock == 2 || !rules.MayDeleteDataItems)) {
    common::ShowErrorTopmost(model::DbStructureBreakText);
    return false;
  }
  return true;
}

void Free(THeadObjects &objects, int index) {
  const THeadObject &object = objects.At(index);
  if (object.Data() && object.Data()->Picture() &&
      !objects.Pictures.Holds(object.Data()->Picture()))
    common::ShowErrorTopmost("error");
  objects.Remove(index);
}

bool Restack(THeadObjects &objects, int &index, bool front, taskmodel::TRect &rect) {
  if (index < 0 || index >= objects.Count())
    return false;
  THeadObject taken = objects.Take(index);
  rect = taken.Bounds();
  index = front ? 0 : objects.Count();
  objects.Insert(std::move(taken), index);
  return true;
}

} // namespace

bool DeleteObject(THeadObjects &objects, int index, const TObjectDeleteRules &rules,
                  taskmodel::TRect &rect) {
  rect = NoRect;
  if (index < 0 || index >= objects.Count() || !MayDelete(objects.At(index), rules))
    return false;
  rect = objects.At(index).Bounds();
  Free(objects, index);
  return true;
}

bool DeleteSelectedObjects(THeadObjects &objects, const TObjectDeleteRules &rules,
                           taskmodel::TRect &rect) {
  rect = NoRect;
  if (!rules.MayDeleteDataItems)
    for (int i = 0; i < objects.Count(); ++i)
      if (objects.At(i).Grouped() && objects.At(i).IsDataItem()) {
        common::ShowErrorTopmost(model::DbStructureBreakText);
        return false;
      }
  bool deleted = false;
  for (int i = 0; i < objects.Count();) {
    const THeadObject &object = objects.At(i);
    if (!object.Grouped() || !MayDelete(object, rules)) {
      ++i;
      continue;
    }
    rect = UnionRect(rect, object.Bounds());
    Free(objects, i);
    deleted = true;
  }
  return deleted;
}

bool SendObjectToBack(THeadObjects &objects, int &index, taskmodel::TRect &rect) {
  return Restack(objects, index, false, rect);
}

bool BringObjectToFront(THeadObjects &objects, int &index, taskmodel::TRect &rect) {
  return Restack(objects, index, true, rect);
}

bool MoveObjectBy(THeadObject &object, int dx, int dy, taskmodel::TRect &repaint) {
  if (dx == 0 && dy == 0)
    return false;
  const taskmodel::TRect before = object.Bounds();
  object.MoveBy(dx, dy);
  repaint = UnionRect(before, object.Bounds());
  return true;
}

bool ResizeObjectBy(THeadObject &object, int dx, int dy, taskmodel::TRect &repaint) {
  if (dx == 0 && dy == 0)
    return false;
  const taskmodel::TRect before = object.Bounds();
  const auto grown = [dx, dy](taskmodel::TRect r) {
    return Normalised({r.Left, r.Top, r.Right + dx, r.Bottom + dy});
  };
  if (model::TRPDataHead *data = object.Data()) {
    data->SetRect(grown(data->Rect()));
  } else if (model::TRPRectFrame *frame = object.Frame()) {
    frame->Rect = grown(frame->Rect);
  } else if (model::TRPLine *line = object.Line()) {
    // A vertical line's lower end, a horizontal line's right end.
    if (line->IsVertical()) {
      (line->Y2 >= line->Y1 ? line->Y2 : line->Y1) += dy;
      if (line->Y2 < line->Y1)
        std::swap(line->Y1, line->Y2);
    } else if (line->IsHorizontal()) {
      (line->X2 >= line->X1 ? line->X2 : line->X1) += dx;
      if (line->X2 < line->X1)
        std::swap(line->X1, line->X2);
    }
  }
  repaint = UnionRect(before, object.Bounds());
  return true;
}

bool KeepHeadItemsBesideGrid(THeadObjects &objects, const taskmodel::TRect &oldGrid,
                             const taskmodel::TRect &newGrid) {
  bool moved = false;
  // The new top of a span [top, bottom] by the rules; its height is kept.
  const auto newTop = [&](int top, int bottom) {
    if (top > oldGrid.Top && bottom >= oldGrid.Bottom)
      return top + newGrid.Bottom - oldGrid.Bottom;
    if (top <= oldGrid.Top)
      return newGrid.Top - (oldGrid.Top - bottom) - (bottom - top);
    return top;
  };
  for (int i = 0; i < objects.Count(); ++i) {
    THeadObject &object = objects.At(i);
    if (model::TRPDataHead *data = object.Data()) {
      taskmodel::TRect r = data->Rect();
      const int top = newTop(r.Top, r.Bottom);
      if (top != r.Top) {
        r.Bottom += top - r.Top;
        r.Top = top;
        data->SetRect(r);
        moved = true;
      }
    } else if (model::TRPLine *line = object.Line()) {
      int dy = 0;
      if (line->IsHorizontal())
        dy = newTop(line->Y1, line->Y1) - line->Y1;
      else if (line->IsVertical() && line->Y1 > oldGrid.Top && line->Y1 >= oldGrid.Bottom)
        dy = newGrid.Bottom - oldGrid.Bottom;
      else if (line->IsVertical() && line->Y1 <= oldGrid.Top)
        dy = newGrid.Top - oldGrid.Top;
      if (dy != 0) {
        line->Y1 += dy;
        line->Y2 += dy;
        moved = true;
      }
    }
  }
  return !moved;
}

void PlaceHeadItem(THeadObject &object, int placement, int gridLeft, int gridRight) {
  model::TRPLine *line = object.Line();
  model::TRPDataHead *data = object.Data();
  int x1 = 0, w = 0;
  if (line) {
    x1 = line->X1;
    w = line->X2 - line->X1;
  } else if (data) {
    const taskmodel::TRect r = data->Rect();
    x1 = r.Left;
    w = r.Right - r.Left;
  } else {
    return;
  }
  if (placement == 0)
    x1 = gridLeft;
  else if (placement == 1)
    x1 = gridLeft + RoundHalfEven((gridRight - gridLeft) / 2.0) - RoundHalfEven(w / 2.0);
  else
    x1 = gridRight - w;
  if (line) {
    line->X1 = x1;
    line->X2 = x1 + w;
    return;
  }
  taskmodel::TRect r = data->Rect();
  r.Left = x1;
  r.Right = x1 + w;
  data->SetRect(r);
  data->Layout().SetHorizontal(placement);
  static constexpr std::uint8_t kOptions[] = {1, 3, 2};
  data->Head().HoriAlignOption = kOptions[placement];
}

void AlignHeadItems(THeadObjects &objects, int gridLeft, int gridRight) {
  for (int i = 0; i < objects.Count(); ++i) {
    THeadObject &object = objects.At(i);
    if (!object.Data())
      continue;
    switch (object.Data()->HoriAlignOption()) {
    case 1:
      PlaceHeadItem(object, 0, gridLeft, gridRight);
      break;
    case 3:
      PlaceHeadItem(object, 1, gridLeft, gridRight);
      break;
    case 2:
      PlaceHeadItem(object, 2, gridLeft, gridRight);
      break;
    default:
      break;
    }
  }
}

} // namespace designer::surface
