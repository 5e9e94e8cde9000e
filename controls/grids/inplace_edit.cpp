/*
 * Runs a one-line edit with an optional button at its right end and a drop-down list in a separate
 * window that does not take the focus. Keys therefore arrive at the edit, which passes them on
 * while the list is open, and a mouse press begun on the button is followed by the edit even over
 * the list. DropDown fills and places the list; CloseUp hides it and hands an accepted choice to
 * the subclass. listVisible_, tracking_ and pressed_ carry the state from one event to the next.
 */
#include "controls/grids/inplace_edit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

namespace {

// Milliseconds for the type-ahead pause; only differences count.
std::uint32_t TickCount() {
  static QElapsedTimer timer;
  if (!timer.isValid())
    timer.start();
  // The cast wraps after 2^32 ms, about 49.7 days. TPickListSearch::Type subtracts in the same
  // unsigned width, so the differences stay right across the wrap.
  return static_cast<std::uint32_t>(timer.elapsed());
}

class TPickListDelegate : public QStyledItemDelegate {
public:
  explicit TPickListDelegate(TPopupListbox &list) : QStyledItemDelegate(&list), list_(list) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    if (!list_.DrawItem) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The clip and the save and restore pair keep the callback's drawing and painter settings from
    // reaching other rows.
    painter->save();
    painter->setClipRect(option.rect);
    list_.DrawItem(*painter, index.row(), option.rect, option.state);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), list_.ItemHeightOf(index.row())};
  }

private:
  TPopupListbox &list_;
};

bool IsEnterKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TPopupListbox::TPopupListbox(QWidget *owner) : QListWidget(owner) {
  // If the list took the focus, the editor's focusOutEvent would close it as soon as it opened.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new TPickListDelegate(*this));
}

void TPopupListbox::SetItems(const std::vector<std::string> &items) {
  // Row i of the widget stands for items_[i]; CloseUp relies on this when it turns the current row
  // into GBK text.
  items_ = items;
  clear();
  for (const std::string &item : items_)
    addItem(gbk::ToQString(item));
  search_.Clear();
}

int TPopupListbox::ItemHeightOf(int index) const {
  // DropDown passes -1 to get one height for the whole list; ItemHeight, which needs a real item,
  // is skipped then.
  if (index >= 0 && ItemHeight)
    return ItemHeight(index);
  return FixedItemHeight > 0 ? FixedItemHeight : gui::FontMetrics().LineHeight(font());
}

void TPopupListbox::keyPressEvent(QKeyEvent *event) {
  const QString text = event->text();
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
    search_.Clear();
    return;
  }
  if (!text.isEmpty() && text.at(0).unicode() >= 32) {
    if (search_.Type(gbk::FromQString(text), TickCount())) {
      // When no item matches, the current row stays and the typed text is kept for the next
      // character.
      const int found = FindItemStarting(items_, search_.SearchText());
      if (found >= 0)
        setCurrentRow(found);
    }
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent *event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && OnRelease)
    OnRelease(rect().contains(event->position().toPoint()));
}

void PaintEditButton(QPainter &painter, const QWidget &widget, const QRect &rect, TEditStyle style,
                     bool pressed, bool hasList) {
  QStyleOptionButton option;
  option.initFrom(&widget);
  option.rect = rect;
  option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
  if (style == TEditStyle::esPickList && !hasList)
    option.state &= ~QStyle::State_Enabled;
  widget.style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, &widget);
  const int shift = pressed ? 1 : 0;
  if (style == TEditStyle::esPickList) {
    QStyleOption arrow = option;
    arrow.rect = rect.adjusted(3 + shift, 3 + shift, -3 + shift, -3 + shift);
    widget.style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, &widget);
    return;
  }
  // A button 17 wide and 20 high gets dots 2 pixels wide at x 3, 7 and 11 and y 9 from its corner;
  // when pressed they move by 1 both ways.
  const int dot = rect.width() > 7 ? rect.width() / 8 : 1;
  const int x = rect.left() + (rect.width() - dot) / 2 + shift;
  const int y = rect.top() + (rect.height() - dot) / 2 + shift;
  for (int offset : {-2 * dot, 0, 2 * dot})
    painter.fillRect(x + offset, y, dot, dot, Qt::black);
}

TGridInplaceEdit::TGridInplaceEdit(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  UpdateMargins();
}

TGridInplaceEdit::~TGridInplaceEdit() = default;

int TGridInplaceEdit::ButtonWidth() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QRect TGridInplaceEdit::ButtonRect() const {
  // An empty rectangle contains no point, so the mouse handlers treat a simple edit as text
  // throughout.
  if (style_ == TEditStyle::esSimple)
    return {};
  return {width() - ButtonWidth(), 0, ButtonWidth(), height()};
}

void TGridInplaceEdit::UpdateMargins() {
  setTextMargins(2, 0, style_ == TEditStyle::esSimple ? 2 : ButtonWidth() + 2, 0);
}

void TGridInplaceEdit::SetEditStyle(TEditStyle style) {
  if (style == style_)
    return;
  CloseUp(false);
  style_ = style;
  // The list is made now because ActiveList just returns the pointer: while that is null, DropDown
  // does nothing and the arrow is painted disabled.
  if (style_ == TEditStyle::esPickList)
    PickList();
  UpdateMargins();
  update();
}

TPopupListbox *TGridInplaceEdit::PickList() {
  if (!pickList_) {
    pickList_ = new TPopupListbox(this);
    pickList_->OnRelease = [this](bool inside) { CloseUp(inside); };
    ListCreated(*pickList_);
  }
  return pickList_;
}

void TGridInplaceEdit::DropDown() {
  TPopupListbox *list = ActiveList();
  if (listVisible_ || !list)
    return;
  list->setFont(font());
  list->SetItems(ListItems());
  const std::vector<std::string> &items = list->Items();
  const int count = static_cast<int>(items.size());
  const int height = DropDownHeight(count, DropDownCount, list->ItemHeightOf(-1), ListFrame());
  list->setCurrentRow(text().isEmpty() ? -1 : FindItem(items, gbk::FromQString(text())));
  int listWidth = width();
  // The list fits its widest item and is not narrower than the editor. With a 64 pixel editor, a
  // widest text of 90, 8 items for 5 places and a 16 pixel scroll bar, the width is 90 + 8 + 16 =
  // 114.
  for (const std::string &item : items)
    listWidth = std::max(listWidth, gui::FontMetrics().TextWidth(font(), item) + 8 +
                                        (count > DropDownCount ? ButtonWidth() : 0));
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  const QScreen *screen = this->screen();
  const int screenBottom = screen ? screen->geometry().bottom() + 1 : topLeft.y() + 10000;
  list->setGeometry(topLeft.x(),
                    DropDownTop(topLeft.y(), topLeft.y() + this->height(), height, screenBottom),
                    listWidth, height);
  listVisible_ = true;
  list->show();
  setFocus();
}

void TGridInplaceEdit::CloseUp(bool accept) {
  if (!listVisible_ || !pickList_)
    return;
  // Cleared first, because hiding the list or accepting its text can lead back here through
  // focusOutEvent or SetEditStyle, and the second call must return at once. The text is copied
  // before AcceptListText runs, since an owner's handler may refill the list.
  listVisible_ = false;
  StopTracking();
  const int chosen = pickList_->currentRow();
  const std::string text = chosen >= 0 && chosen < static_cast<int>(pickList_->Items().size())
                               ? pickList_->Items()[static_cast<std::size_t>(chosen)]
                               : std::string();
  pickList_->hide();
  update();
  if (accept && chosen >= 0)
    AcceptListText(text);
}

void TGridInplaceEdit::StopTracking() {
  tracking_ = false;
  pressed_ = false;
  update();
}

void TGridInplaceEdit::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  if (style_ == TEditStyle::esSimple)
    return;
  QPainter painter(this);
  PaintEditButton(painter, *this, ButtonRect(), style_, pressed_, pickList_ != nullptr);
}

// Enter takes the choice and Esc drops it; Alt+Up or Alt+Down opens the list, or closes it and
// takes the choice. Other keys go to the list while it is open, so letters search the items
// instead of changing the text.
bool TGridInplaceEdit::DropDownKey(QKeyEvent *event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (listVisible_ && !alt && (IsEnterKey(event->key()) || event->key() == Qt::Key_Escape)) {
    CloseUp(IsEnterKey(event->key()));
    return true;
  }
  if (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    if (listVisible_)
      CloseUp(true);
    else
      DropDown();
    return true;
  }
  if (listVisible_) {
    QApplication::sendEvent(pickList_, event);
    return true;
  }
  return false;
}

// The order matters: Esc on an open list closes just the list, and Ctrl+Enter must be seen before
// HandleKey, which may take any Enter as the end of the edit.
void TGridInplaceEdit::keyPressEvent(QKeyEvent *event) {
  if (style_ == TEditStyle::esPickList && DropDownKey(event))
    return;
  if (style_ == TEditStyle::esEllipsis && IsEnterKey(event->key()) &&
      event->modifiers() == Qt::ControlModifier) {
    ButtonClicked();
    return;
  }
  if (HandleKey(event))
    return;
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    ForwardKey(event);
    return;
  default:
    QLineEdit::keyPressEvent(event);
  }
}

void TGridInplaceEdit::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !ButtonRect().contains(event->position().toPoint())) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  if (listVisible_) {
    CloseUp(false);
    return;
  }
  // The ellipsis button comes this way too; DropDown then finds no active list and returns.
  tracking_ = true;
  pressed_ = true;
  update();
  DropDown();
}

void TGridInplaceEdit::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (!tracking_) {
    setCursor(ButtonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  // The edit gets the mouse moves until the button is released, even outside itself, and the list
  // is another window, so the two are compared in global coordinates.
  const QPoint global = event->globalPosition().toPoint();
  if (listVisible_ && pickList_->geometry().contains(global)) {
    // The press goes on in the list: the item under the mouse follows it.
    pressed_ = false;
    const QModelIndex under = pickList_->indexAt(pickList_->viewport()->mapFromGlobal(global));
    if (under.isValid())
      pickList_->setCurrentRow(under.row());
  } else {
    pressed_ = ButtonRect().contains(pos);
  }
  update();
}

void TGridInplaceEdit::mouseReleaseEvent(QMouseEvent *event) {
  if (!tracking_ || event->button() != Qt::LeftButton) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  // Saved first, as StopTracking clears it. A release on the arrow after a plain click leaves the
  // list open, one over the list takes the item there, and the ellipsis counts when the mouse is
  // still on the button.
  const bool wasPressed = pressed_;
  StopTracking();
  const QPoint global = event->globalPosition().toPoint();
  if (listVisible_ && pickList_->geometry().contains(global)) {
    const QModelIndex under = pickList_->indexAt(pickList_->viewport()->mapFromGlobal(global));
    if (under.isValid())
      pickList_->setCurrentRow(under.row());
    CloseUp(true);
  } else if (wasPressed && style_ == TEditStyle::esEllipsis) {
    ButtonClicked();
  }
}

void TGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *event) {
  // A fast second click arrives as a double click; over the button it is dropped, so it does not
  // select a word.
  if (ButtonRect().contains(event->position().toPoint()))
    return;
  DoubleClicked();
  QLineEdit::mouseDoubleClickEvent(event);
}

void TGridInplaceEdit::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  CloseUp(false);
}

} // namespace controls
