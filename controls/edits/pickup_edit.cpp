/*
 * Draws a button over the right end of a one-line edit and reports clicks on it, or Enter, through
 * OnBtnclick. A left press on the button goes through PressButton, which sets tracking_ and
 * pressed_; moves then switch pressed_, and the release clears both and decides whether it was a
 * click. paintEvent reads pressed_ to draw the button up or down, so a change of it is followed by
 * update(). Pasting by key or menu is led to PasteFirstLine instead of the base class's own paste.
 */
#include "controls/edits/pickup_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

#include "controls/edits/edit_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

tpickupedit::tpickupedit(QWidget *parent) : QLineEdit(parent) {
  // Keeps the text and caret from running under the button, which is painted inside the edit's own
  // area.
  setTextMargins(0, 0, ButtonWidth(), 0);
}

int tpickupedit::ButtonWidth() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QRect tpickupedit::ButtonRect() const {
  const QRect client = rect();
  // QRect::right() is the last column inside, hence the + 1: an edit 100 wide and 24 high with a
  // 16-pixel button gives x = 99 + 1 - 16 = 84 and height 23, one row short of the bottom.
  return {client.right() + 1 - ButtonWidth(), 0, ButtonWidth(), client.height() - 1};
}

int tpickupedit::MinimumHeight() const {
  return PickupEditMinHeight(gui::FontMetrics().LineHeight(font()),
                             gui::FontMetrics().LineHeight(QApplication::font()));
}

void tpickupedit::SetPickStyle(TPickStyle style) {
  pickStyle_ = style;
  update();
}

std::string tpickupedit::Text() const {
  return gbk::FromQString(text());
}

void tpickupedit::SetText(const std::string &text) {
  setText(gbk::ToQString(text));
}

// Replaces a selection, if there is one, as insert does. The read-only test stands here because
// insert is a program call that a read-only edit does not refuse.
void tpickupedit::PasteFirstLine() {
  if (isReadOnly())
    return;
  const std::string line = FirstPastedLine(gbk::FromQString(QApplication::clipboard()->text()));
  insert(gbk::ToQString(line));
}

void tpickupedit::resizeEvent(QResizeEvent *event) {
  QLineEdit::resizeEvent(event);
  // The resize sends a second resize event, whose height passes the test, so the nesting ends
  // there.
  if (height() < MinimumHeight())
    resize(width(), MinimumHeight());
}

// Leaves its pen, brush and font set in the painter, so it has to stay the last step of
// paintEvent.
void tpickupedit::PaintFace(QPainter &painter, const QRect &face) const {
  if (Glyph) {
    // Takes the pixmap's top left part at the size of face, unscaled; a larger picture is cut.
    painter.drawPixmap(face.topLeft(), *Glyph, QRect(0, 0, face.width(), face.height()));
    return;
  }
  // The faces are drawn, not loaded: three dots, a cross, "fx", a folder.
  painter.setPen(Qt::black);
  const QPoint c = face.center();
  switch (pickStyle_) {
  case TPickStyle::psPick:
    // With a face at (84, 0) of 16 by 18 the centre is (91, 8), so the dots start at x = 86, 90
    // and 94, y = 10.
    for (int dx : {-4, 0, 4})
      painter.fillRect(c.x() + dx - 1, c.y() + 2, 2, 2, Qt::black);
    break;
  case TPickStyle::psClose:
    painter.drawLine(c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3);
    painter.drawLine(c.x() - 3, c.y() + 3, c.x() + 3, c.y() - 3);
    break;
  case TPickStyle::psExp: {
    QFont font = painter.font();
    font.setItalic(true);
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(face, Qt::AlignCenter, QStringLiteral("fx"));
    break;
  }
  case TPickStyle::PsFile:
    painter.setBrush(QColor(0xFF, 0xE0, 0x80));
    painter.drawRect(c.x() - 5, c.y() - 2, 10, 7);
    painter.drawLine(c.x() - 5, c.y() - 3, c.x() - 1, c.y() - 3);
    break;
  }
}

void tpickupedit::paintEvent(QPaintEvent *event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  const QRect button = ButtonRect();
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = button;
  option.state |= pressed_ ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
  const int shift = pressed_ ? 1 : 0;
  // The face moves by one pixel while pressed; the clip stops it from spilling over the button's
  // edge.
  painter.setClipRect(button);
  PaintFace(painter, QRect(button.left() + shift, button.top() + shift, 16, 18));
}

void tpickupedit::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter belongs to the button, never to the form.
    if (OnBtnclick && !isReadOnly())
      OnBtnclick(this);
    return;
  }
  // Has to come before the base class, which would paste the whole clipboard text itself.
  if (event->matches(QKeySequence::Paste)) {
    PasteFirstLine();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// Returns true when the press was on the button, so that the caller keeps it from the edit. A
// read-only edit still tracks the mouse, but pressed_ stays false and the release raises nothing.
bool tpickupedit::PressButton(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !ButtonRect().contains(event->position().toPoint()))
    return false;
  tracking_ = true;
  pressed_ = !isReadOnly();
  update();
  return true;
}

void tpickupedit::mousePressEvent(QMouseEvent *event) {
  if (!PressButton(event))
    QLineEdit::mousePressEvent(event);
}

// The second press of a quick pair arrives as a double click; treated as a press, it gives a
// second button click instead of selecting text.
void tpickupedit::mouseDoubleClickEvent(QMouseEvent *event) {
  if (!PressButton(event))
    QLineEdit::mouseDoubleClickEvent(event);
}

void tpickupedit::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (!tracking_) {
    setCursor(ButtonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  // While tracking, sliding off the button lets it up and sliding back presses it again, so a
  // release outside cancels the click.
  const bool over = ButtonRect().contains(pos) && !isReadOnly();
  if (over != pressed_) {
    pressed_ = over;
    update();
  }
}

void tpickupedit::mouseReleaseEvent(QMouseEvent *event) {
  if (!tracking_ || event->button() != Qt::LeftButton) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  // The state is copied and cleared before the callback, so an owner that opens a dialog there
  // leaves no button stuck down.
  const bool wasPressed = pressed_;
  tracking_ = false;
  pressed_ = false;
  update();
  if (wasPressed && OnBtnclick)
    OnBtnclick(this);
}

void tpickupedit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = createStandardContextMenu();
  if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
    disconnect(paste, &QAction::triggered, nullptr, nullptr);
    connect(paste, &QAction::triggered, this, [this] { PasteFirstLine(); });
  }
  // popup returns at once and the caller owns the standard menu, so the menu deletes itself when
  // it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

} // namespace controls
