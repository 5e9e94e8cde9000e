#include "designer/surface/head_object_commands.h"

#include "designer/surface/mouse_zones.h"

#include <algorithm>
#include <cmath>

#include "designer/common/design_boxes.h"
#include "designer/model/model_grid.h"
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

} // namespace

taskmodel::TRect TStackedObject::Bounds() const {
  if (Item)
    return Item->Rect();
  if (Line)
    return Line->HitRect();
  if (Frame)
    return Frame->Rect;
  return NoRect;
}

bool TStackedObject::GroupMarked() const {
  return Item    ? Item->MultiSelected != 0
         : Line  ? Line->MultiSelected != 0
         : Frame ? Frame->MultiSelected != 0
                 : false;
}

bool TStackedObject::IsDataItem() const {
  return Item && Item->HeadKind() == model::hkDataItem;
}

TStackedObject &TObjectStack::Add(std::unique_ptr<TStackedObject> object) {
  Items.push_back(std::move(object));
  return *Items.back();
}

int TObjectStack::IndexOf(const TStackedObject *object) const {
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (Items[i].get() == object)
      return static_cast<int>(i);
  return -1;
}

bool TObjectStack::MayDelete(const TStackedObject &object) const {
  // The object itself is tested, whatever else is selected.
  if (object.IsDataItem() && (StructureLock == 2 || !MayDeleteDataItems)) {
    common::ShowErrorTopmost(model::DbStructureBreakText);
    return false;
  }
  return true;
}

void TObjectStack::Free(TStackedObject &object) {
  if (object.Item) {
    if (object.Item->Picture() && !pictures_.Holds(object.Item->Picture()))
      common::ShowErrorTopmost("error");
    model::DeleteHeadObject(std::move(object.Item), pictures_);
  }
  object.Line.reset();
  object.Frame.reset();
  if (SelectedObject == &object)
    SelectedObject = nullptr;
  if (ContextObject == &object)
    ContextObject = nullptr;
}

bool TObjectStack::DeleteObject(TStackedObject *object, taskmodel::TRect &rect) {
  rect = NoRect;
  const int index = IndexOf(object);
  if (index < 0 || !MayDelete(*object))
    return false;
  MultiSelected = false;
  rect = object->Bounds();
  Free(*object);
  Items.erase(Items.begin() + index);
  return true;
}

bool TObjectStack::DeleteSelectedObjects(taskmodel::TRect &rect) {
  rect = NoRect;
  if (!MayDeleteDataItems &&
      std::any_of(Items.begin(), Items.end(), [](const std::unique_ptr<TStackedObject> &object) {
        return object->GroupMarked() && object->IsDataItem();
      })) {
    common::ShowErrorTopmost(model::DbStructureBreakText);
    return false;
  }
  MultiSelected = false;
  bool deleted = false;
  for (std::size_t i = 0; i < Items.size();) {
    TStackedObject &object = *Items[i];
    if (!object.GroupMarked() || !MayDelete(object)) {
      ++i;
      continue;
    }
    rect = UnionRect(rect, object.Bounds());
    Free(object);
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
    deleted = true;
  }
  return deleted;
}

bool TObjectStack::MoveTo(TStackedObject *object, bool front, taskmodel::TRect &rect) {
  const int index = IndexOf(object);
  if (index < 0)
    return false;
  std::unique_ptr<TStackedObject> taken = std::move(Items[static_cast<std::size_t>(index)]);
  Items.erase(Items.begin() + index);
  rect = taken->Bounds();
  if (front)
    Items.insert(Items.begin(), std::move(taken));
  else
    Items.push_back(std::move(taken));
  return true;
}

bool TObjectStack::SendObjectToBack(TStackedObject *object, taskmodel::TRect &rect) {
  return MoveTo(object, false, rect);
}

bool TObjectStack::BringObjectToFront(TStackedObject *object, taskmodel::TRect &rect) {
  return MoveTo(object, true, rect);
}

bool TObjectStack::MoveObjectBy(TStackedObject &object, int dx, int dy, taskmodel::TRect &repaint) {
  if (dx == 0 && dy == 0)
    return false;
  const taskmodel::TRect before = object.Bounds();
  const auto shifted = [dx, dy](taskmodel::TRect r) {
    return taskmodel::TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  };
  if (object.Item) {
    object.Item->SetRect(shifted(object.Item->Rect()));
  } else if (object.Line) {
    object.Line->X1 += dx;
    object.Line->X2 += dx;
    object.Line->Y1 += dy;
    object.Line->Y2 += dy;
  } else if (object.Frame) {
    object.Frame->Rect = shifted(object.Frame->Rect);
  }
  repaint = UnionRect(before, object.Bounds());
  return true;
}

bool TObjectStack::ResizeObjectBy(TStackedObject &object, int dx, int dy,
                                  taskmodel::TRect &repaint) {
  if (dx == 0 && dy == 0)
    return false;
  const taskmodel::TRect before = object.Bounds();
  const auto grown = [dx, dy](taskmodel::TRect r) {
    return Normalised({r.Left, r.Top, r.Right + dx, r.Bottom + dy});
  };
  if (object.Item) {
    object.Item->SetRect(grown(object.Item->Rect()));
  } else if (object.Frame) {
    object.Frame->Rect = grown(object.Frame->Rect);
  } else if (model::TRPLine *line = object.Line.get()) {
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

bool TObjectStack::KeepHeadItemsBesideGrid(const taskmodel::TRect &oldGrid,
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
  for (const std::unique_ptr<TStackedObject> &object : Items) {
    if (object->Item) {
      taskmodel::TRect r = object->Item->Rect();
      const int top = newTop(r.Top, r.Bottom);
      if (top != r.Top) {
        r.Bottom += top - r.Top;
        r.Top = top;
        object->Item->SetRect(r);
        moved = true;
      }
    } else if (model::TRPLine *line = object->Line.get()) {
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

void TObjectStack::PlaceHeadItem(TStackedObject &object, int placement, int gridLeft,
                                 int gridRight) {
  int x1 = 0, w = 0;
  if (object.Line) {
    x1 = object.Line->X1;
    w = object.Line->X2 - object.Line->X1;
  } else if (object.Item) {
    const taskmodel::TRect r = object.Item->Rect();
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
  if (object.Line) {
    object.Line->X1 = x1;
    object.Line->X2 = x1 + w;
    return;
  }
  taskmodel::TRect r = object.Item->Rect();
  r.Left = x1;
  r.Right = x1 + w;
  object.Item->SetRect(r);
  object.Item->Layout().SetHorizontal(placement);
  static constexpr std::uint8_t kOptions[] = {1, 3, 2};
  object.Item->Head().HoriAlignOption = kOptions[placement];
}

void TObjectStack::AlignHeadItems(int gridLeft, int gridRight) {
  for (const std::unique_ptr<TStackedObject> &object : Items) {
    if (!object->Item)
      continue;
    switch (object->Item->HoriAlignOption()) {
    case 1:
      PlaceHeadItem(*object, 0, gridLeft, gridRight);
      break;
    case 3:
      PlaceHeadItem(*object, 1, gridLeft, gridRight);
      break;
    case 2:
      PlaceHeadItem(*object, 2, gridLeft, gridRight);
      break;
    default:
      break;
    }
  }
}

} // namespace designer::surface
