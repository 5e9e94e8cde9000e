// The rules of the row and column header strip: item geometry along one
// axis, hit tests, the selection, the highlight range and the mouse's
// selecting and resizing drags. No display: what must be repainted, the
// cursor, the mouse capture, scrolling and the resize guide line go to a
// view (IHeaderView), which the widget implements and tests record.
//
// Positions along the axis come in two frames: client positions are pixels
// of the strip, content positions are client positions minus ScrollOffset.
// The leading area runs from 0 to LeadingSize; item i starts where item i-1
// ends; border k lies at the start of item k (border 0 ends the leading
// area, border count ends the last item). An item of size 0 is hidden.
//
// Every item keeps three sizes: the current one, the one it had when the
// present drag began (drag-start), and its last non-zero size, which brings
// a hidden item back. Sizes are 16-bit pixel counts. A resizing drag
// changes the current sizes live; they become drag-start sizes only when the
// button is released elsewhere than it was pressed, and the owner learns of
// them only then (DoResized).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/color_values.h"

namespace controls {

// What the strip asks of the window that shows it.
class IHeaderView {
public:
  virtual ~IHeaderView() = default;
  virtual QSize ClientSize() const = 0;
  virtual void InvalidateAll() = 0;
  // The client positions from..to (end excluded) along the axis.
  virtual void InvalidateSpan(int from, int to) = 0;
  // Moves what is shown by delta pixels along the axis.
  virtual void ScrollBy(int delta) = 0;
  virtual void ShowSizeCursor(bool on) = 0;
  virtual void SetCapture(bool on) = 0;
  // The resize guide line at a content position of the strip; -1 removes it.
  virtual void MoveGuide(int pos) = 0;
};

class THeaderStrip {
public:
  enum : std::uint16_t { kNoHighlight = 65535 };
  enum TPaintStyle : std::uint8_t {
    kStyleRaised,
    kStyleFlat,
    kStyleFramed,
    kStyleThemed,
    kStyleGrid
  };
  static constexpr int kCloseButtonSize = 16;

  explicit THeaderStrip(bool horizontal);
  virtual ~THeaderStrip() = default;
  THeaderStrip(const THeaderStrip &) = delete;
  THeaderStrip &operator=(const THeaderStrip &) = delete;

  void SetView(IHeaderView *view) { view_ = view; }

  // Look, read by the painting.
  std::string FontName = "Arial"; // GBK
  int FontSize = 10;
  gui::TColor BackColor = gui::RGB(212, 208, 200);
  gui::TColor FontColor = 0;
  gui::TColor LineColor = gui::kColorNone;
  gui::TColor EdgeColor = gui::kColorNone;
  gui::TColor ActiveEdgeColor = gui::kColorNone;
  gui::TColor HighlightColor = gui::kColorNone;
  gui::TColor SelectionColor = gui::kColorNone;
  std::uint8_t PaintStyle = kStyleRaised;
  bool ShowCloseButton = false;
  bool IsXPOrLater = true;
  bool ThemeActive = true;

  // Events. Sender is the strip.
  std::function<void(THeaderStrip &sender, bool horizontal)> OnResized;
  std::function<void(THeaderStrip &sender, bool horizontal)> OnSelectionChanged;
  std::function<void(THeaderStrip &sender, int border)> OnBorderDblClick;
  std::function<void(THeaderStrip &sender, int first, int last)> OnSelectRange;
  std::function<void(THeaderStrip &sender, QPoint client)> OnRightClick;
  std::function<void(THeaderStrip &sender, int &step)> OnGetSnap;
  // Texts "scroll", "mousedown", "clickclosebtn"; the result is not read.
  std::function<void(THeaderStrip &sender, const std::string &cmd, const std::string &param,
                     int &result)>
      OnNotify;

  // The text of an item (GBK); by default its number from 1.
  virtual std::string ItemText(int index) const;
  // Raise OnResized and OnSelectRange; subclasses may do more.
  virtual void DoResized();
  virtual void DoSelectRange(int first, int last);

  bool Horizontal() const { return horizontal_; }

  // Items. SetItemCount zeroes every size (also for the same count) and,
  // for a new count, clears the selection; the owner then sets every size.
  void SetItemCount(int count);
  int ItemCount() const { return static_cast<int>(sizes_.size()); }
  void SetItemSize(int index, int size);
  // 0 beyond the last item.
  int GetItemSize(int index) const;
  int LastNonZeroSize(int index) const;
  void SetLeadingSize(int size);
  int GetLeadingSize() const { return leadingSize_; }

  // Geometry in content positions.
  int ItemStart(int index) const;
  int ItemEnd(int index) const { return ItemStart(index) + GetItemSize(index); }
  // The item whose inside (2 pixels off each border) holds the position; -1.
  int ItemAt(int pos) const;
  // The border grabbed at the position; -1 for none.
  int BorderAt(int pos) const;

  // The owner's scroll position, negated.
  void SetScrollOffset(int offset);
  int ScrollOffset() const { return scrollOffset_; }
  int ToContent(QPoint client) const;

  // The rows or columns of the current cell; count 0 removes the range.
  void SetHighlightRange(int start, int count);
  bool InHighlight(int index) const;
  std::uint16_t HighlightStart() const { return highlightStart_; }

  // Anchor and current item of the selection; (-1, -1) clears it.
  void SetSelection(int anchor, int current);
  int SelAnchor() const { return selAnchor_; }
  int SelCurrent() const { return selCurrent_; }
  bool IsSelected(int index) const;

  // The close button at the far end, in client positions.
  QRect CloseButtonRect() const;
  bool CloseButtonHot() const { return closeHot_; }

  // The mouse, in client positions.
  void LeftButtonDown(QPoint client, bool shift);
  void MouseMove(QPoint client);
  void LeftButtonUp(QPoint client);
  void DoubleClick(QPoint client);
  void RightButtonDown(QPoint client);

  bool Tracking() const { return tracking_; }
  bool Selecting() const { return selecting_; }
  int DragBorder() const { return dragBorder_; }
  int DownPos() const { return downPos_; }
  int GuidePos() const { return guidePos_; }
  QPoint LastMousePos() const { return lastMousePos_; }

private:
  struct TItemSizes {
    std::uint16_t Current = 0;
    std::uint16_t DragStart = 0;
    int LastNonZero = 0;
  };

  void Notify(const std::string &cmd, const std::string &param);
  void RepaintItem(int index);
  // Items from..to in either order; -1 ends are skipped.
  void RepaintItems(int from, int to);
  void RepaintAll();
  void HoverCloseButton(QPoint client);
  void ResizeTo(int pos);
  void MoveGuideTo(int pos);
  int AxisLength() const;

  bool horizontal_;
  IHeaderView *view_ = nullptr;
  std::vector<TItemSizes> sizes_;
  int leadingSize_ = 0;
  std::uint16_t highlightStart_ = kNoHighlight;
  std::uint16_t highlightLast_ = 0;
  bool tracking_ = false;
  bool selecting_ = false;
  int dragBorder_ = -1;
  int selAnchor_ = -1;
  int selCurrent_ = -1;
  int downPos_ = 0;
  int guidePos_ = -1;
  int lastDragPos_ = -1;
  QPoint lastMousePos_;
  int scrollOffset_ = 0;
  bool closeHot_ = false;
};

} // namespace controls
