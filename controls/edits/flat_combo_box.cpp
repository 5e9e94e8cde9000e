/*
 * Draws a combo box with a flat frame that comes alive under the mouse or with focus, on top of
 * QComboBox's own behaviour. The event handlers only record state, mainly mouseInControl_ and
 * pressed_, and ask for a repaint; paintEvent then reads that state through FrameActive and
 * PaintFlatFrame. ButtonRect is shared by painting and mouse handling, so the drawn button and the
 * clickable one stay the same. Texts are GBK outside and QString inside.
 */
#include "controls/edits/flat_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/edits/edit_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

TCustomEnhComboBox::TCustomEnhComboBox(QWidget *parent) : QComboBox(parent) {
  SetStyle(TComboStyle::csDropDown);
  setMouseTracking(true);
}

void TCustomEnhComboBox::SetStyle(TComboStyle style) {
  style_ = style;
  setEditable(style != TComboStyle::csDropDownList);
  // Must come after setEditable, which creates the line edit or removes it; a plain list style has
  // none, hence the test.
  if (QLineEdit *edit = lineEdit())
    edit->setFrame(false);
  update();
}

void TCustomEnhComboBox::SetFlat(bool flat) {
  flat_ = flat;
  setFrame(!flat);
  update();
}

void TCustomEnhComboBox::SetAlwaysShowBorder(bool on) {
  alwaysShowBorder_ = on;
  update();
}

int TCustomEnhComboBox::DropDownWidth() const {
  return ComboDropDownWidth(dropDownWidth_, width());
}

void TCustomEnhComboBox::SetDropDownWidth(int width) {
  // The width is applied in showPopup, so an open list is closed and takes the new width when next
  // opened.
  hidePopup();
  dropDownWidth_ = width;
}

void TCustomEnhComboBox::SetHorizontalExtent(int extent) {
  hidePopup();
  horizontalExtent_ = extent;
}

QSize TCustomEnhComboBox::GetItemExtent(int index) const {
  // With no current item the index is -1; the zero extent then lets enterEvent measure without a
  // special case.
  if (index < 0 || index >= count())
    return {0, 0};
  return {gui::FontMetrics().TextWidth(font(), ItemText(index)),
          gui::FontMetrics().LineHeight(font())};
}

bool TCustomEnhComboBox::FrameActive() const {
  TFlatFrameState state;
  state.AlwaysShowBorder = alwaysShowBorder_;
  state.MouseInControl = mouseInControl_;
  // In an editable box the focus may sit in the inner line edit, which counts as the box having
  // it.
  state.Focused = hasFocus() || (lineEdit() && lineEdit()->hasFocus());
  state.ShowBorderWhenInactive = ShowBorderWhenInactive;
  state.ApplicationActive = QApplication::applicationState() == Qt::ApplicationActive;
  return FlatFrameActive(state);
}

int TCustomEnhComboBox::ButtonWidth() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 1;
}

QRect TCustomEnhComboBox::ButtonRect() const {
  // Leaves the 2 pixels of the frame free on the right, top and bottom. A box 100 wide with a
  // 16-pixel scroll bar has a button 17 wide from x = 81 to 97.
  return {width() - 2 - ButtonWidth(), 2, ButtonWidth(), height() - 4};
}

void TCustomEnhComboBox::AddItem(const std::string &text) {
  addItem(gbk::ToQString(text));
}

std::string TCustomEnhComboBox::ItemText(int index) const {
  return gbk::FromQString(itemText(index));
}

std::string TCustomEnhComboBox::Text() const {
  return gbk::FromQString(currentText());
}

void TCustomEnhComboBox::SetText(const std::string &text) {
  setCurrentText(gbk::ToQString(text));
}

void TCustomEnhComboBox::showPopup() {
  QAbstractItemView *list = view();
  list->setMinimumWidth(DropDownWidth());
  if (horizontalExtent_ > 0 && count() > 0) {
    // The list scrolls sideways over the extent the owner set.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The first row claims the wanted width through its size hint, which makes the list's content
    // that wide; its height is kept as it was.
    setItemData(0, QSize(horizontalExtent_, list->sizeHintForRow(0)), Qt::SizeHintRole);
  }
  QComboBox::showPopup();
}

void TCustomEnhComboBox::hidePopup() {
  // Read before the base call, which hides the list. Calls made while no list is open, as from
  // SetDropDownWidth, thus don't fire OnCloseUp.
  const bool wasShown = view()->isVisible();
  QComboBox::hidePopup();
  // The list may close without this box seeing the mouse button released, so the pressed look is
  // ended here as well.
  pressed_ = false;
  update();
  if (wasShown && OnCloseUp)
    OnCloseUp(this);
}

void TCustomEnhComboBox::PaintFlatFrame(QPainter &painter) {
  // One less on the right and bottom because a one-pixel outline is drawn on the far edge itself;
  // without this it would fall outside the widget.
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  const QPalette &pal = palette();
  const QColor face = pal.color(QPalette::Button);
  const QColor window = pal.color(QPalette::Base);
  const QRect button = ButtonRect();
  if (FrameActive()) {
    // Dark above and left, light below and right make the box look sunken. Two inner rings follow,
    // in the button colour and in the base colour.
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(face);
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
    painter.setPen(window);
    painter.drawRect(outer.adjusted(2, 2, -2, -2));
    // These two columns, just left of the button, separate it from the text.
    painter.fillRect(button.left() - 2, button.top(), 1, button.height(), window);
    painter.fillRect(button.left() - 1, button.top(), 1, button.height(), face);
    QStyleOption edge;
    edge.initFrom(this);
    edge.rect = button;
    edge.state |= pressed_ ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &edge, &painter, this);
  } else {
    painter.setPen(face);
    painter.drawRect(outer);
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
    painter.setPen(window);
    painter.drawRect(outer.adjusted(2, 2, -2, -2));
    painter.fillRect(button, face);
  }
  QStyleOption arrow;
  arrow.initFrom(this);
  const int shift = pressed_ ? 1 : 0;
  // Adding the shift to all four sides moves the arrow one pixel right and down without changing
  // its size.
  arrow.rect = button.adjusted(3 + shift, 3 + shift, -3 + shift, -3 + shift);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void TCustomEnhComboBox::paintEvent(QPaintEvent *event) {
  if (!flat_ || style_ == TComboStyle::csSimple) {
    QComboBox::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  // An editable box shows its text in the line edit, a child widget that paints itself; drawing it
  // here too would double it.
  if (!isEditable()) {
    painter.setPen(palette().color(QPalette::Text));
    // Ends just before the two separator columns: with the button at 81 the text takes x = 4 to
    // 78.
    const QRect text(4, 2, ButtonRect().left() - 6, height() - 4);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, text.width()));
  }
  PaintFlatFrame(painter);
}

void TCustomEnhComboBox::enterEvent(QEnterEvent *event) {
  QComboBox::enterEvent(event);
  mouseInControl_ = true;
  pressed_ = false;
  if (Tooltip) {
    const QSize extent = GetItemExtent(currentIndex());
    // The tooltip is decided afresh on each entry; an empty string removes one left over from a
    // longer item.
    setToolTip(ItemTextCut(extent.width(), width(), ButtonWidth()) ? currentText() : QString());
  }
  update();
}

void TCustomEnhComboBox::leaveEvent(QEvent *event) {
  QComboBox::leaveEvent(event);
  mouseInControl_ = false;
  update();
}

void TCustomEnhComboBox::mousePressEvent(QMouseEvent *event) {
  // With csDropDown only the button area counts as pressing the button; in the other styles the
  // whole box does.
  if (event->button() == Qt::LeftButton &&
      (style_ != TComboStyle::csDropDown || ButtonRect().contains(event->position().toPoint()))) {
    pressed_ = true;
    update();
  }
  // Called last because the base handler may open the list, and pressed_ has to be set before that
  // so that hidePopup can clear it.
  QComboBox::mousePressEvent(event);
}

void TCustomEnhComboBox::mouseReleaseEvent(QMouseEvent *event) {
  pressed_ = false;
  update();
  QComboBox::mouseReleaseEvent(event);
}

void TCustomEnhComboBox::focusInEvent(QFocusEvent *event) {
  QComboBox::focusInEvent(event);
  update();
}

void TCustomEnhComboBox::focusOutEvent(QFocusEvent *event) {
  QComboBox::focusOutEvent(event);
  // The frame goes inactive even if the pointer is still over the box, until it enters again.
  mouseInControl_ = false;
  update();
}

void TCustomEnhComboBox::keyPressEvent(QKeyEvent *event) {
  // With the extended interface F4 does nothing, and plain Down opens the list instead of changing
  // the item. Alt+Down goes on to the base class.
  if (extendedUi_ && event->key() == Qt::Key_F4)
    return;
  if (extendedUi_ && event->key() == Qt::Key_Down && !(event->modifiers() & Qt::AltModifier)) {
    showPopup();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TCustomEnhComboBox::changeEvent(QEvent *event) {
  QComboBox::changeEvent(event);
  // setPalette below triggers another change event of a different type, which this test lets pass
  // without touching the saved palette.
  if (event->type() != QEvent::EnabledChange)
    return;
  if (!isEnabled()) {
    // A disabled box takes its parent's colour and gets its own back later.
    savedPalette_ = palette();
    if (QWidget *parent = parentWidget()) {
      QPalette pal = palette();
      // Only the Base role is replaced, which is what paintEvent fills the box with; text and
      // frame colours stay.
      pal.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
      setPalette(pal);
    }
  } else {
    setPalette(savedPalette_);
  }
}

} // namespace controls
