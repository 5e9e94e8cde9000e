/*
 * Turns mouse positions into selecting and resizing drags over a row of item sizes. A press picks
 * border or item and sets tracking_ and selecting_; moves then follow the mode chosen, and the
 * release ends it. Hit tests and sizes work in content positions, while repaint spans go to the
 * view in client positions. Resizing recomputes the current sizes from the drag-start sizes on
 * every move, so nothing adds up between moves. Without a view the state still changes and only
 * the display calls are skipped.
 */
#include "controls/header/header_strip.h"

#include <algorithm>
#include <climits>

namespace controls {

namespace {

// How near a border (in pixels) a press grabs it.
constexpr int kBorderGrip = 2;
// How near the strip's ends a selecting drag asks the owner to scroll.
constexpr int kScrollZone = 5;

// Item sizes are summed in 64 bits, so a very long strip ends at the int limit instead of
// overflowing.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

THeaderStrip::THeaderStrip(bool horizontal) : horizontal_(horizontal) {}

std::string THeaderStrip::ItemText(int index) const {
  return std::to_string(index + 1);
}

void THeaderStrip::DoResized() {
  if (OnResized)
    OnResized(*this, horizontal_);
}

void THeaderStrip::DoSelectRange(int first, int last) {
  if (OnSelectRange)
    OnSelectRange(*this, first, last);
}

void THeaderStrip::SetItemCount(int count) {
  const int old = ItemCount();
  count = std::max(count, 0);
  // assign replaces the old entries too, which resize would keep, so the remembered sizes of
  // hidden items are lost as well.
  sizes_.assign(static_cast<std::size_t>(count), TItemSizes{});
  if (count != old)
    SetSelection(-1, -1);
}

void THeaderStrip::SetItemSize(int index, int size) {
  if (index < 0 || index >= ItemCount())
    return;
  TItemSizes &item = sizes_[static_cast<std::size_t>(index)];
  item.Current = item.DragStart = static_cast<std::uint16_t>(size);
  // Size 30 followed by 0 hides the item but keeps 30 as the size to bring it back with.
  if (item.Current != 0)
    item.LastNonZero = item.Current;
}

int THeaderStrip::GetItemSize(int index) const {
  return index >= 0 && index < ItemCount() ? sizes_[static_cast<std::size_t>(index)].Current : 0;
}

int THeaderStrip::LastNonZeroSize(int index) const {
  return index >= 0 && index < ItemCount() ? sizes_[static_cast<std::size_t>(index)].LastNonZero
                                           : 0;
}

void THeaderStrip::SetLeadingSize(int size) {
  leadingSize_ = size;
  RepaintAll();
}

int THeaderStrip::ItemStart(int index) const {
  std::int64_t pos = leadingSize_;
  const int last = std::min(index, ItemCount());
  for (int i = 0; i < last; ++i)
    pos += sizes_[static_cast<std::size_t>(i)].Current;
  return ClampToInt(pos);
}

// With no leading area, an item of size 20 is hit from 2 to 18. One narrower than 4 pixels has no
// inside and is never hit.
int THeaderStrip::ItemAt(int pos) const {
  int start = leadingSize_;
  for (int i = 0; i < ItemCount(); ++i) {
    const int end = start + GetItemSize(i);
    if (pos >= start + kBorderGrip && pos <= end - kBorderGrip)
      return i;
    if (start > pos)
      break;
    start = end;
  }
  return -1;
}

// Sizes 20, 0, 0, 30 with no leading area put borders 1, 2 and 3 all at 20. Position 19 gives
// border 1, which resizes item 0; position 21 walks over the hidden items to border 3, whose drag
// opens item 2 first.
int THeaderStrip::BorderAt(int pos) const {
  const int count = ItemCount();
  int b = leadingSize_;
  for (int k = 0; k <= count; ++k) {
    if (pos >= b - kBorderGrip && pos <= b - 1)
      return k;
    if (pos >= b && pos <= b + kBorderGrip) {
      // Just after a group of hidden items: the group's last border, so
      // that the drag opens them.
      int j = k;
      while (j < count && GetItemSize(j) == 0)
        ++j;
      return j;
    }
    b += GetItemSize(k);
  }
  return -1;
}

int THeaderStrip::ToContent(QPoint client) const {
  // With offset -100, client position 10 is content position 110.
  return (horizontal_ ? client.x() : client.y()) - scrollOffset_;
}

int THeaderStrip::AxisLength() const {
  if (!view_)
    return 0;
  const QSize size = view_->ClientSize();
  return horizontal_ ? size.width() : size.height();
}

void THeaderStrip::SetScrollOffset(int offset) {
  if (offset == scrollOffset_)
    return;
  const int delta = offset - scrollOffset_;
  scrollOffset_ = offset;
  if (view_)
    view_->ScrollBy(delta);
  // The button stands still in client positions, but ScrollBy moves its pixels along with the
  // items, so the whole strip has to be drawn again.
  if (ShowCloseButton)
    RepaintAll();
}

bool THeaderStrip::InHighlight(int index) const {
  // highlightLast_ is the count less one, not an index: start 3 with count 2 stores 3 and 1 and
  // covers items 3 and 4. The sum is made in int, so it doesn't wrap at 16 bits.
  return highlightStart_ != kNoHighlight && index >= highlightStart_ &&
         index <= highlightStart_ + highlightLast_;
}

void THeaderStrip::SetHighlightRange(int start, int count) {
  const std::uint16_t newStart =
      count == 0 ? std::uint16_t(kNoHighlight) : static_cast<std::uint16_t>(start);
  const std::uint16_t newLast = static_cast<std::uint16_t>(count - 1);
  // Without a range highlightLast_ means nothing, so it is compared only when there is one.
  if (newStart == highlightStart_ && (newStart == kNoHighlight || newLast == highlightLast_))
    return;
  // Only the items whose look changes: those entering or leaving the range.
  std::vector<int> before;
  for (int i = 0; i < ItemCount(); ++i)
    if (InHighlight(i))
      before.push_back(i);
  highlightStart_ = newStart;
  highlightLast_ = newLast;
  for (int i : before)
    if (!InHighlight(i))
      RepaintItem(i);
  // The search relies on before being in ascending order, as the loop above fills it.
  for (int i = 0; i < ItemCount(); ++i)
    if (InHighlight(i) && !std::binary_search(before.begin(), before.end(), i))
      RepaintItem(i);
}

bool THeaderStrip::IsSelected(int index) const {
  // Without this test, index -1 would count as selected while the selection is empty.
  if (selAnchor_ < 0 && selCurrent_ < 0)
    return false;
  return index >= std::min(selAnchor_, selCurrent_) && index <= std::max(selAnchor_, selCurrent_);
}

void THeaderStrip::SetSelection(int anchor, int current) {
  const bool changed = anchor != selAnchor_ || current != selCurrent_;
  // The old range has to be invalidated before the fields change and the new one after. This
  // happens even for the same selection, while the event is raised only for a change.
  RepaintItems(selAnchor_, selCurrent_);
  selAnchor_ = anchor;
  selCurrent_ = current;
  RepaintItems(selAnchor_, selCurrent_);
  if (changed && OnSelectionChanged)
    OnSelectionChanged(*this, horizontal_);
}

void THeaderStrip::RepaintItem(int index) {
  if (!view_ || index < 0 || index >= ItemCount())
    return;
  // Taking the start from the end walks the sizes only once; adding the offset turns content into
  // client positions.
  const int end = ItemEnd(index);
  view_->InvalidateSpan(end - GetItemSize(index) + scrollOffset_, end + scrollOffset_);
}

void THeaderStrip::RepaintItems(int from, int to) {
  if (from < 0 || to < 0)
    return;
  for (int i = std::min(from, to); i <= std::max(from, to) && i < ItemCount(); ++i)
    RepaintItem(i);
}

void THeaderStrip::RepaintAll() {
  if (view_)
    view_->InvalidateAll();
}

void THeaderStrip::Notify(const std::string &cmd, const std::string &param) {
  int result = 0;
  if (OnNotify)
    OnNotify(*this, cmd, param, result);
}

QRect THeaderStrip::CloseButtonRect() const {
  // In a horizontal strip 300 pixels wide the button covers x 284 to 299 and y 2 to 17.
  const int far = AxisLength();
  return horizontal_ ? QRect(far - kCloseButtonSize, 2, kCloseButtonSize, kCloseButtonSize)
                     : QRect(2, far - kCloseButtonSize, kCloseButtonSize, kCloseButtonSize);
}

void THeaderStrip::HoverCloseButton(QPoint client) {
  if (!ShowCloseButton)
    return;
  const bool hot = CloseButtonRect().contains(client);
  // The second condition gives one more repaint after the mouse has left, which removes the hot
  // look.
  if (hot || closeHot_)
    RepaintAll();
  closeHot_ = hot;
}

void THeaderStrip::LeftButtonDown(QPoint client, bool shift) {
  Notify("mousedown", "pos=" + std::to_string(client.x()) + "." + std::to_string(client.y()));
  if (ShowCloseButton && CloseButtonRect().contains(client)) {
    Notify("clickclosebtn", "");
    return;
  }
  const int pos = ToContent(client);
  guidePos_ = -1;
  downPos_ = pos;
  // Borders are tested before items because the two share pixels: an item ending at 20 is still
  // hit at 18, where its border is grabbed as well.
  dragBorder_ = BorderAt(pos);
  if (dragBorder_ >= 0) {
    if (view_) {
      view_->ShowSizeCursor(true);
      view_->SetCapture(true);
    }
    tracking_ = true;
    selecting_ = false;
    return;
  }
  const int item = ItemAt(pos);
  if (item >= 0) {
    DoSelectRange(item, item);
    if (view_)
      view_->SetCapture(true);
    tracking_ = true;
    selecting_ = true;
    SetHighlightRange(0, 0);
  }
  // Shift keeps the anchor and moves only the other end. A press that hits no item has item -1 and
  // clears the selection.
  if (shift && selAnchor_ >= 0 && item >= 0)
    SetSelection(selAnchor_, item);
  else
    SetSelection(item, item);
}

void THeaderStrip::MouseMove(QPoint client) {
  HoverCloseButton(client);
  lastMousePos_ = client;
  int pos = ToContent(client);
  if (!tracking_) {
    if (view_)
      view_->ShowSizeCursor(BorderAt(pos) >= 0);
    return;
  }
  if (selecting_) {
    const int along = horizontal_ ? client.x() : client.y();
    if (lastDragPos_ != -1) {
      // The direction picks the end: going back asks for a scroll only near the start, going
      // forward or staying only near the far end. In a strip 200 long, client position 196 is 4
      // from the end and asks for one.
      if (pos < lastDragPos_) {
        if (along < kScrollZone)
          Notify("scroll", horizontal_ ? "left" : "top");
      } else if (AxisLength() - along < kScrollZone) {
        Notify("scroll", horizontal_ ? "right" : "bottom");
      }
    }
    lastDragPos_ = pos;
    const int item = ItemAt(pos);
    if (item >= 0 && item != selCurrent_) {
      const int old = selCurrent_;
      selCurrent_ = item;
      // With the anchor fixed, only items between the old and new current one can change their
      // look: going from 5 to 3 repaints 3 to 5. SetSelection would repaint both whole ranges.
      RepaintItems(old < 0 ? item : old, item);
      if (OnSelectionChanged)
        OnSelectionChanged(*this, horizontal_);
      DoSelectRange(std::min(selAnchor_, selCurrent_), std::max(selAnchor_, selCurrent_));
    }
    return;
  }
  if (view_)
    view_->ShowSizeCursor(true);
  int step = 1;
  if (OnGetSnap)
    OnGetSnap(*this, step);
  // Step 10 turns content position 57 into 50; the border's position is snapped, not the distance
  // dragged.
  if (step > 1) // a step below 1 snaps nothing rather than divide by zero
    pos -= pos % step;
  ResizeTo(pos);
  MoveGuideTo(pos);
}

void THeaderStrip::ResizeTo(int pos) {
  if (dragBorder_ == 0) {
    // Border 0 ends the leading area, so its content position is the new leading size itself.
    if (pos >= 0)
      SetLeadingSize(pos);
    return;
  }
  if (dragBorder_ < 1 || dragBorder_ > ItemCount())
    return;
  // Each move starts again from the drag-start sizes, so moving back gives items taken down to 0
  // their sizes again.
  for (int i = 0; i < dragBorder_; ++i)
    sizes_[static_cast<std::size_t>(i)].Current = sizes_[static_cast<std::size_t>(i)].DragStart;
  if (pos < downPos_) {
    // Shrinking takes from the item before the border, then from the ones
    // before it, each down to 0.
    int shrink = downPos_ - pos;
    // Sizes 30 and 20 with border 2 dragged back by 25 become 25 and 0.
    for (int i = dragBorder_ - 1; i >= 0 && shrink > 0; --i) {
      std::uint16_t &size = sizes_[static_cast<std::size_t>(i)].Current;
      const int taken = std::min<int>(size, shrink);
      size = static_cast<std::uint16_t>(size - taken);
      shrink -= taken;
    }
  } else {
    // Growing first brings back the hidden items before the border, the
    // nearest first, each to its remembered size; the rest widens the item
    // before the border.
    int grow = pos - downPos_;
    // Sizes 40 and 0, the hidden one remembered as 20, with border 2 dragged on by 30: item 1 gets
    // its 20 back, item 0 is visible and stops the loop, and the remaining 10 make item 1 30 wide.
    for (int i = dragBorder_ - 1; i >= 0 && grow > 0; --i) {
      TItemSizes &item = sizes_[static_cast<std::size_t>(i)];
      if (item.Current != 0)
        break;
      const int size = std::min(item.LastNonZero, grow);
      item.Current = static_cast<std::uint16_t>(size);
      grow -= size;
    }
    std::uint16_t &before = sizes_[static_cast<std::size_t>(dragBorder_ - 1)].Current;
    // The cap is the largest value a 16-bit size holds; a larger sum would wrap round to a small
    // size.
    before = static_cast<std::uint16_t>(std::min(before + grow, 65535));
  }
  RepaintAll();
}

void THeaderStrip::MoveGuideTo(int pos) {
  guidePos_ = pos;
  if (view_)
    view_->MoveGuide(pos);
}

void THeaderStrip::LeftButtonUp(QPoint client) {
  const int pos = ToContent(client);
  if (tracking_) {
    if (view_)
      view_->SetCapture(false);
    if (selecting_) {
      selecting_ = false;
    } else {
      if (pos != downPos_) {
        // One drag can change several items, so all of them are taken over, and before DoResized,
        // which lets the owner read settled sizes. An item dragged to 0 keeps its remembered size.
        for (TItemSizes &item : sizes_) {
          item.DragStart = item.Current;
          if (item.Current != 0)
            item.LastNonZero = item.Current;
        }
        DoResized();
      } else {
        // Back where it started: the sizes are as they were.
        for (TItemSizes &item : sizes_)
          item.Current = item.DragStart;
        RepaintAll();
      }
      // The guide line belongs to the drag; the owner repaints its grid.
      if (guidePos_ != -1)
        MoveGuideTo(-1);
    }
  } else {
    // Reached when no drag is tracked, as after DoubleClick, which sets downPos_ but starts no
    // drag: the range between the two positions is reported, if both hit an item.
    const int first = ItemAt(downPos_);
    const int last = ItemAt(pos);
    if (first >= 0 && last >= 0)
      DoSelectRange(first, last);
  }
  // Cleared last, so handlers called during the release still see Tracking() as true.
  tracking_ = false;
}

void THeaderStrip::DoubleClick(QPoint client) {
  const int pos = ToContent(client);
  guidePos_ = -1;
  downPos_ = pos;
  const int border = BorderAt(pos);
  if (border >= 0 && OnBorderDblClick)
    OnBorderDblClick(*this, border);
}

void THeaderStrip::RightButtonDown(QPoint client) {
  Notify("mousedown", "pos=" + std::to_string(client.x()) + "." + std::to_string(client.y()));
  const int pos = ToContent(client);
  guidePos_ = -1;
  downPos_ = pos;
  dragBorder_ = BorderAt(pos);
  // On a border the press ends here: the selection stays and OnRightClick is not raised.
  if (dragBorder_ >= 0)
    return;
  const int item = ItemAt(pos);
  const bool inSelection =
      item >= std::min(selAnchor_, selCurrent_) && item <= std::max(selAnchor_, selCurrent_);
  // A press inside the selection keeps all of it for the handler; one elsewhere moves it to that
  // item first. With nothing selected and no item hit, -1 lies in the range -1 to -1 and nothing
  // needs clearing.
  if (!inSelection) {
    if (item >= 0)
      SetHighlightRange(0, 0);
    SetSelection(item, item);
  }
  if (OnRightClick)
    OnRightClick(*this, client);
}

} // namespace controls
