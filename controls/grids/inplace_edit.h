// The in-place editor that the grids put over their current cell: a
// one-line edit with an optional button at its right end, either an
// ellipsis that asks the owner to run its dialog or the arrow of a
// drop-down pick list. The grids fill the list, accept its choice and hear
// the button through the virtual hooks; everything else (drawing the
// button, tracking it, dropping the list down and closing it up, the
// drop-down keys) is here once for both grids.
//
// Life cycle: the pick list is made on first use and owned by the editor;
// it is shown only between DropDown and CloseUp.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QStyle>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/grids/pick_list_rules.h"

namespace controls {

// The drop-down list: a bordered tool window that never takes the focus;
// typing into it searches its items.
class TPopupListbox : public QListWidget {
public:
  explicit TPopupListbox(QWidget *owner);

  // Items are GBK; the list shows them converted.
  void SetItems(const std::vector<std::string> &items);
  const std::vector<std::string> &Items() const { return items_; }
  const std::string &SearchText() const { return search_.SearchText(); }

  // Item painting and heights; unset: the list's own painting and the
  // fixed item height.
  std::function<void(QPainter &, int index, const QRect &, QStyle::State)> DrawItem;
  std::function<int(int index)> ItemHeight;
  int FixedItemHeight = 0; // 0: the font's line height
  // A left button was released over the list (true) or elsewhere.
  std::function<void(bool inside)> OnRelease;

  int ItemHeightOf(int index) const;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  std::vector<std::string> items_;
  TPickListSearch search_;
};

class TGridInplaceEdit : public QLineEdit {
public:
  explicit TGridInplaceEdit(QWidget *parent);
  ~TGridInplaceEdit() override;

  TEditStyle EditStyle() const { return style_; }
  void SetEditStyle(TEditStyle style);
  // The width of a vertical scroll bar.
  int ButtonWidth() const;
  QRect ButtonRect() const;
  // Made on first use.
  TPopupListbox *PickList();
  // The pick list while the style is the pick-list style, else none.
  TPopupListbox *ActiveList() const {
    return style_ == TEditStyle::esPickList ? pickList_ : nullptr;
  }
  bool ListVisible() const { return listVisible_; }
  bool Pressed() const { return pressed_; }
  bool Tracking() const { return tracking_; }
  int DropDownCount = 5;

  void DropDown();
  // Hides the list; with accept and a chosen item, hands its text to
  // AcceptListText.
  void CloseUp(bool accept);

protected:
  // Fills the list as it drops down.
  virtual std::vector<std::string> ListItems() = 0;
  // Pixels the list's frame adds to its items' height.
  virtual int ListFrame() const = 0;
  virtual void AcceptListText(const std::string &text) = 0;
  // The ellipsis button was released pressed, or Ctrl+Enter typed.
  virtual void ButtonClicked() = 0;
  // A key the grid's own rules take before the edit; true when handled.
  virtual bool HandleKey(QKeyEvent *) { return false; }
  virtual void DoubleClicked() {}
  // Keys that move the grid's current cell.
  virtual void ForwardKey(QKeyEvent *) {}
  // Called once when the list is made.
  virtual void ListCreated(TPopupListbox &) {}

  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  bool DropDownKey(QKeyEvent *event);
  void StopTracking();
  void UpdateMargins();

  TEditStyle style_ = TEditStyle::esSimple;
  TPopupListbox *pickList_ = nullptr;
  bool listVisible_ = false;
  bool tracking_ = false;
  bool pressed_ = false;
};

// Paints the ellipsis button (raised, three dots) or the pick-list arrow
// button into the rectangle.
void PaintEditButton(QPainter &painter, const QWidget &widget, const QRect &rect, TEditStyle style,
                     bool pressed, bool hasList);

} // namespace controls
