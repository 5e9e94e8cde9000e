/*
 * Converts two dialog choices into one mode per axis, gathers the marked objects and moves them
 * through a common rectangle view, so that boxes, frames and lines share the same arithmetic.
 * Align first shifts objects to a common edge or middle taken from the extent of the whole set,
 * then runs Spread for an axis set to even distribution. Collect must come before Align, which
 * works on the kept list. The list holds pointers, so changes go straight into the sheet's
 * objects, which must outlive the factory.
 */
#include "designer/surface/object_align.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace designer::surface {

namespace {

// Below every coordinate of a sheet.
constexpr int Lowest = -16777216;

// The dialog's order differs from the mode numbers, hence the table. Vertical choice 7 with base 5
// is index 2, amEnd. A choice outside the five falls back to amNone, which moves nothing.
std::uint8_t ModeOf(int choice, int base) {
  static constexpr std::array<std::uint8_t, 5> modes = {
      TObjAlignFactory::amNone, TObjAlignFactory::amStart, TObjAlignFactory::amEnd,
      TObjAlignFactory::amCentre, TObjAlignFactory::amSpread};
  const int index = choice - base;
  if (index < 0 || index >= 5)
    return TObjAlignFactory::amNone;
  return modes[static_cast<std::size_t>(index)];
}

// Selected, or a member of the group (the command runs on a group, whose
// members carry the group mark in place of the selection mark).
bool Selected(const TDrawObject &object) {
  // The variant holds plain pointers that are dereferenced unchecked, so a non-monostate entry
  // must not be null. Picture heads are refused even when marked.
  if (auto *const *head = std::get_if<model::TRPDataHead *>(&object))
    return ((*head)->Focused != 0 || (*head)->MultiSelected != 0) &&
           (*head)->HeadKind() != model::hkPicture;
  if (auto *const *line = std::get_if<model::TRPLine *>(&object))
    return (*line)->Selected != 0 || (*line)->MultiSelected != 0;
  if (auto *const *frame = std::get_if<model::TRPRectFrame *>(&object))
    return (*frame)->Selected != 0 || (*frame)->MultiSelected != 0;
  return false;
}

// Moves the rectangle so that its start, middle or end edge on one axis
// lies at the target; its size is kept.
int Shift(std::uint8_t mode, int start, int end, int target) {
  // Returns the offset to add to both edges, not a new position. For a span of 10 to 30, a centre
  // target of 50 gives 30. amNone ends in the default and gives 0.
  switch (mode) {
  case TObjAlignFactory::amStart:
    return target - start;
  case TObjAlignFactory::amCentre:
    return target - (start + end) / 2;
  case TObjAlignFactory::amEnd:
    return target - end;
  default:
    return 0;
  }
}

// The default also serves amNone and amSpread, where the value has no effect because Align uses an
// offset of 0 for them.
int Target(std::uint8_t mode, int smallestStart, int largestEnd) {
  switch (mode) {
  case TObjAlignFactory::amStart:
    return smallestStart;
  case TObjAlignFactory::amCentre:
    return (smallestStart + largestEnd) / 2;
  default:
    return largestEnd;
  }
}

} // namespace

TObjAlignFactory::TObjAlignFactory(int horizontalChoice, int verticalChoice)
    : horz_(ModeOf(horizontalChoice, alHorzNone)), vert_(ModeOf(verticalChoice, alVertNone)) {}

// A line's ends may be stored in either order, so they are sorted first. If the X values are equal
// the rectangle has no width; otherwise it has no height and lies at the mean Y. A monostate gives
// an empty rectangle.
taskmodel::TRect TObjAlignFactory::RectOf(const TDrawObject &object) {
  if (auto *const *head = std::get_if<model::TRPDataHead *>(&object))
    return (*head)->Rect();
  if (auto *const *frame = std::get_if<model::TRPRectFrame *>(&object))
    return (*frame)->Rect;
  if (auto *const *linePtr = std::get_if<model::TRPLine *>(&object)) {
    const model::TRPLine &line = **linePtr;
    taskmodel::TRect rect{std::min(line.X1, line.X2), std::min(line.Y1, line.Y2),
                          std::max(line.X1, line.X2), std::max(line.Y1, line.Y2)};
    if (line.X1 == line.X2)
      rect.Left = rect.Right = (line.X1 + line.X2) / 2;
    else
      rect.Top = rect.Bottom = (line.Y1 + line.Y2) / 2;
    return rect;
  }
  return {};
}

// The counterpart of RectOf, choosing the line's direction by the same X1 and X2 test before
// writing. The ends come back sorted, so a vertical line stored from bottom to top has Y1 at the
// top afterwards.
void TObjAlignFactory::SetRectOf(const TDrawObject &object, const taskmodel::TRect &rect) {
  if (auto *const *head = std::get_if<model::TRPDataHead *>(&object)) {
    (*head)->SetRect(rect);
  } else if (auto *const *frame = std::get_if<model::TRPRectFrame *>(&object)) {
    (*frame)->Rect = rect;
  } else if (auto *const *linePtr = std::get_if<model::TRPLine *>(&object)) {
    model::TRPLine &line = **linePtr;
    if (line.X1 == line.X2) {
      line.X1 = line.X2 = (rect.Left + rect.Right) / 2;
      line.Y1 = rect.Top;
      line.Y2 = rect.Bottom;
    } else {
      line.X1 = rect.Left;
      line.X2 = rect.Right;
      line.Y1 = line.Y2 = (rect.Top + rect.Bottom) / 2;
    }
  }
}

// Starts from an empty list, so the factory can collect again. The order is kept because Spread
// settles ties by it.
void TObjAlignFactory::Collect(const std::vector<TDrawObject> &objects) {
  kept_.clear();
  for (const TDrawObject &object : objects)
    if (Selected(object))
      kept_.push_back(object);
}

void TObjAlignFactory::Align() {
  if (kept_.empty())
    return;
  // The extent is measured over all objects before the first one moves; measuring while moving
  // would let the target drift. Spans of 10 to 30 and 40 to 100 centre on 55, so the first moves
  // by 35 and the second by -15.
  int left = std::numeric_limits<int>::max();
  int top = std::numeric_limits<int>::max();
  int right = Lowest;
  int bottom = Lowest;
  for (const TDrawObject &object : kept_) {
    const taskmodel::TRect rect = RectOf(object);
    left = std::min(left, rect.Left);
    top = std::min(top, rect.Top);
    right = std::max(right, rect.Right);
    bottom = std::max(bottom, rect.Bottom);
  }
  const int targetX = Target(horz_, left, right);
  const int targetY = Target(vert_, top, bottom);
  for (const TDrawObject &object : kept_) {
    taskmodel::TRect rect = RectOf(object);
    const int dx = horz_ == amSpread ? 0 : Shift(horz_, rect.Left, rect.Right, targetX);
    const int dy = vert_ == amSpread ? 0 : Shift(vert_, rect.Top, rect.Bottom, targetY);
    if (dx == 0 && dy == 0)
      continue;
    rect = {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
    SetRectOf(object, rect);
  }
  // Runs after the shifts, since Spread reads the rectangles anew and writes them back whole; it
  // then keeps what the other axis has just aligned.
  if (horz_ == amSpread)
    Spread(true);
  if (vert_ == amSpread)
    Spread(false);
}

// Spacing goes by the start edges, left or top, not by the gaps between objects. Fewer than three
// objects leave nothing in between to place.
void TObjAlignFactory::Spread(bool horizontal) {
  const std::size_t count = kept_.size();
  if (count < 3)
    return;
  auto start = [horizontal](const taskmodel::TRect &r) { return horizontal ? r.Left : r.Top; };
  auto end = [horizontal](const taskmodel::TRect &r) { return horizontal ? r.Right : r.Bottom; };
  std::vector<taskmodel::TRect> rects;
  rects.reserve(count);
  for (const TDrawObject &object : kept_)
    rects.push_back(RectOf(object));
  int b = std::numeric_limits<int>::max();
  int c = Lowest;
  for (const taskmodel::TRect &rect : rects) {
    b = std::min(b, start(rect));
    if (c < end(rect))
      c = start(rect);
  }
  std::vector<bool> placed(count, false);
  // Marks the first unplaced object starting at this edge, so that it keeps its place. Two calls
  // with the same edge take two different objects, or the second takes none.
  auto fix = [&](int edge) {
    for (std::size_t i = 0; i < count; ++i)
      if (!placed[i] && start(rects[i]) == edge) {
        placed[i] = true;
        return;
      }
  };
  fix(b);
  fix(c);
  // Integer division: with b 0, c 100 and four objects the step is 33, the targets are 33 and 66,
  // and the remainder stays in the last gap.
  const int step = (c - b) / static_cast<int>(count - 1);
  for (int d = 1; d <= static_cast<int>(count) - 2; ++d) {
    const int f = b + d * step;
    std::size_t nearest = count;
    long long best = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (placed[i])
        continue;
      // Widened before subtracting so that far-apart coordinates cannot overflow an int. The
      // strict comparison below lets the earlier object in the kept order win a tie.
      const long long distance = std::llabs(static_cast<long long>(start(rects[i])) - f);
      if (nearest == count || distance < best) {
        nearest = i;
        best = distance;
      }
    }
    if (nearest == count)
      break;
    placed[nearest] = true;
    taskmodel::TRect &rect = rects[nearest];
    // Both edges take the same delta, which keeps the object's size.
    const int delta = f - start(rect);
    if (horizontal) {
      rect.Left += delta;
      rect.Right += delta;
    } else {
      rect.Top += delta;
      rect.Bottom += delta;
    }
    SetRectOf(kept_[nearest], rect);
  }
}

void AlignSheetObjects(const std::vector<TDrawObject> &objects, int horizontalChoice,
                       int verticalChoice) {
  TObjAlignFactory factory(horizontalChoice, verticalChoice);
  factory.Collect(objects);
  factory.Align();
}

} // namespace designer::surface
