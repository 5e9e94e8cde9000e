/*
 * Base window that either paints itself through a canvas or wraps one control filling it. Events
 * go through Dispatch, which notes the receiving widget and contains exceptions, to WndProc, which
 * runs the toolkit's handling and calls the window's own handlers around it. Text, focus and
 * cursor are passed to the control when there is one. The cursor shown also depends on the
 * application-wide choice held by the screen object.
 */
#include "controls/window/window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

#include "common/widgets/message_boxes.h"
#include "controls/window/raw_window.h"
#include "controls/window/virtual_keys.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

Qt::CursorShape CursorShapeOf(int cursorId) {
  switch (cursorId) {
  case IDC_IBEAM:
    return Qt::IBeamCursor;
  case IDC_WAIT:
    return Qt::WaitCursor;
  case IDC_CROSS:
    return Qt::CrossCursor;
  case IDC_UPARROW:
    return Qt::UpArrowCursor;
  // Qt names this diagonal, from top left to bottom right, F, and the other one B.
  case IDC_SIZENWSE:
    return Qt::SizeFDiagCursor;
  case IDC_SIZENESW:
    return Qt::SizeBDiagCursor;
  case IDC_SIZEWE:
    return Qt::SizeHorCursor;
  case IDC_SIZENS:
    return Qt::SizeVerCursor;
  case IDC_SIZEALL:
    return Qt::SizeAllCursor;
  case IDC_NO:
    return Qt::ForbiddenCursor;
  case IDC_HAND:
    return Qt::PointingHandCursor;
  case IDC_APPSTARTING:
    return Qt::BusyCursor;
  case IDC_HELP:
    return Qt::WhatsThisCursor;
  default:
    return Qt::ArrowCursor;
  }
}

// A painter is bound only while Paint runs, so drawing at another time throws. TextWidth and
// TextHeight use the window's font alone and work at any time.
QPainter &TWinCanvas::Painter() const {
  if (!painter_)
    throw rtl::Exception("can not getdc!");
  return *painter_;
}

int TWinCanvas::TextWidth(std::string_view gbk) const {
  return gui::TextWidth(window_.font(), gbk);
}

int TWinCanvas::TextHeight() const {
  return gui::LineHeight(window_.font());
}

void TWinCanvas::TextOut(int x, int y, std::string_view gbk) const {
  QPainter &painter = Painter();
  const QFontMetrics metrics(painter.font());
  // Qt draws from the baseline while y is the top of the text: y 10 with an ascent of 12 draws at
  // 22.
  painter.drawText(QPoint(x, y + metrics.ascent()), gbk::ToQString(gbk));
}

// The choice is stored even without an application object. Windows made later pick it up, as their
// constructor calls ApplyCursor.
void TScreen::SetCursor(int cursorId) {
  cursor_ = cursorId;
  if (!qApp)
    return;
  for (QWidget *widget : QApplication::allWidgets())
    if (auto *window = qobject_cast<TWindow *>(widget))
      window->ApplyCursor();
}

TScreen &Screen() {
  static TScreen screen;
  return screen;
}

TWindow::TWindow(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  // The class brush: the button face, as dialogs are painted.
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  ApplyCursor();
}

TWindow::~TWindow() {
  // The control goes first, while its events can still reach this object.
  delete control_.data();
}

Qt::WindowFlags TWindow::OverlappedFlags() {
  return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
         Qt::WindowCloseButtonHint;
}

void TWindow::SetCallback(TKeyFilter filter, void *userData) {
  KeyFilter = std::move(filter);
  KeyFilterData = userData;
}

void TWindow::SetText(std::string_view text) {
  if (control_)
    SetWindowTextOf(control_, text);
  else
    setWindowTitle(gbk::ToQString(text));
}

std::string TWindow::GetText() const {
  return control_ ? GetWindowTextOf(control_) : gbk::FromQString(windowTitle());
}

// Shows the window without activating it. The attribute is put back afterwards, or later plain
// show calls would not activate the window either.
void TWindow::SetVisible(bool visible) {
  const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setVisible(visible);
  setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

void TWindow::SetFocus() {
  if (!window()->isActiveWindow())
    window()->activateWindow();
  setFocus(Qt::OtherFocusReason);
}

void TWindow::SetParentHandle(QWidget *parent) {
  if (parent == parentWidget())
    return;
  const bool shown = !isHidden();
  // Changing the parent hides a widget, so its state is read before and restored after. Passing
  // the flags keeps a top-level window one; the form without flags would drop its window type.
  setParent(parent, windowFlags());
  setVisible(shown);
}

void TWindow::SetBoundsRect(const QRect &rect) {
  SetWindowRect(this, rect);
}

void TWindow::SetBounds(int left, int top, int width, int height) {
  SetWindowBounds(this, left, top, width, height);
}

void TWindow::SetCursor(int cursorId) {
  cursor_ = cursorId;
  ApplyCursor();
}

void TWindow::SetClassCursor(int cursorId) {
  classCursor_ = cursorId;
  ApplyCursor();
}

// The first that applies wins: the screen's cursor, this window's, then the class cursor for a
// window without a control. A control falls back to what it had when attached, so an edit field
// gets its I-beam back once the wait cursor ends.
void TWindow::ApplyCursor() {
  const int id = Screen().Cursor() != 0 ? Screen().Cursor() : cursor_;
  QWidget *target = cursorTarget_ ? cursorTarget_ : this;
  if (id != 0)
    target->setCursor(CursorShapeOf(id));
  else if (!cursorTarget_)
    target->setCursor(CursorShapeOf(classCursor_));
  else if (controlHadCursor_) // a control keeps the cursor of its own kind
    target->setCursor(controlCursor_);
  else
    target->unsetCursor();
}

void TWindow::AttachControl(QWidget *control) {
  control_ = control;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control);
  setFocusProxy(control);
  auto *scrolled = qobject_cast<QAbstractScrollArea *>(control);
  cursorTarget_ = scrolled ? scrolled->viewport() : control;
  // Must be read before ApplyCursor below, which may overwrite the control's own cursor.
  controlHadCursor_ = cursorTarget_->testAttribute(Qt::WA_SetCursor);
  controlCursor_ = cursorTarget_->cursor();
  ApplyCursor();
}

void TWindow::HandleException(const rtl::Exception &e) {
  if (!lib::IsCancelException(e))
    common::widgets::ShowMessageBox(e.Message, "", lib::MB_TOPMOST | lib::MB_ICONINFORMATION, this);
}

// Call only from a catch block: the bare throw raises the current exception again to sort it by
// type, and without one the program would terminate.
void TWindow::ReportCurrentException() {
  try {
    try {
      throw;
    } catch (const rtl::Exception &e) {
      HandleException(e);
    } catch (const std::exception &e) {
      HandleException(rtl::Exception(e.what()));
    } catch (...) {
      HandleException(rtl::Exception("unknown exception"));
    }
  } catch (...) {
    // Nothing is left to show it with; the event loop must go on.
    std::fputs("exception inside HandleException\n", stderr);
  }
}

// True lets the key through. A filter that throws does not swallow the key, whatever it had set
// accept to.
bool TWindow::KeyDown(QKeyEvent *event) {
  if (!KeyFilter)
    return true;
  bool accept = true;
  try {
    KeyFilter(KeyFilterData, VirtualKeyOf(*event), accept);
  } catch (...) {
    ReportCurrentException();
    return true;
  }
  return accept;
}

void TWindow::Resize() {
  if (OnResize)
    OnResize(this);
}

bool TWindow::ContextMenu(QWidget *, int, int) {
  return false;
}

void TWindow::DblClick() {
  if (OnDblClick)
    OnDblClick(this);
}

void TWindow::SetFont(const QFont &font) {
  setFont(font);
}

void TWindow::Paint(TWinCanvas &) {}

bool TWindow::IsInputEvent(const QEvent *event) {
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
    return true;
  default:
    return false;
  }
}

bool TWindow::event(QEvent *event) {
  // What a wrapped control left reaches its window on the way to the
  // parent; it has taken the road once already.
  if (control_ && IsInputEvent(event))
    return QWidget::event(event);
  return Dispatch(this, event, [this, event] { return QWidget::event(event); });
}

// A handler can cause further events before it returns, by moving the focus for instance, so the
// outer receiver is kept and put back. After an exception the result stays true and the event
// counts as handled.
bool TWindow::Dispatch(QWidget *receiver, QEvent *event, const TPrevious &previous) {
  QWidget *outer = receiver_;
  receiver_ = receiver;
  bool result = true;
  try {
    result = WndProc(event, previous);
  } catch (...) {
    ReportCurrentException();
  }
  receiver_ = outer;
  return result;
}

bool TWindow::WndProc(QEvent *event, const TPrevious &previous) {
  const bool onControl = receiver_ != this;
  bool result = true;
  switch (event->type()) {
  // KeyDown is called in both cases. Its false stops only a control's key, which is then accepted
  // so that it does not travel on to the parent.
  case QEvent::KeyPress:
    // An own window's handlers see every key; a control sees only the
    // keys let through.
    if (KeyDown(static_cast<QKeyEvent *>(event)) || !onControl)
      result = previous();
    else
      event->accept();
    break;
  case QEvent::ContextMenu: {
    auto *request = static_cast<QContextMenuEvent *>(event);
    // A request from the keyboard has no mouse position and is passed as -1, -1.
    const bool keyboard = request->reason() == QContextMenuEvent::Keyboard;
    if (ContextMenu(receiver_, keyboard ? -1 : request->globalPos().x(),
                    keyboard ? -1 : request->globalPos().y())) {
      event->accept();
      return true;
    }
    return previous(); // left alone, the request goes on to the parent
  }
  default:
    result = previous();
    break;
  }

  // These handlers run after the toolkit, so they see its work done, and they do not alter the
  // result.
  switch (event->type()) {
  case QEvent::Resize:
    if (!onControl)
      Resize();
    break;
  case QEvent::FocusOut:
    if (OnKillFocus)
      OnKillFocus(this, QApplication::focusWidget());
    break;
  case QEvent::FocusIn:
    if (OnSetFocus)
      OnSetFocus(this);
    break;
  case QEvent::MouseButtonDblClick:
    if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
      DblClick();
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    const TMouseEvent &handler =
        event->type() == QEvent::MouseButtonPress ? OnMouseDown : OnMouseUp;
    if (mouse->button() == Qt::LeftButton && handler) {
      // The point is relative to the widget that received the event, which is the control when one
      // is wrapped.
      const QPoint at = mouse->position().toPoint();
      handler(this, MouseKeysOf(*mouse), at.x(), at.y());
    }
    break;
  }
  default:
    break;
  }
  return result;
}

void TWindow::paintEvent(QPaintEvent *) {
  if (control_)
    return;
  QPainter painter(this);
  struct TBinding {
    TWinCanvas &canvas;
    ~TBinding() { canvas.painter_ = nullptr; }
  } binding{canvas_};
  // Declared after the painter, the binding is destroyed before it, so the canvas never keeps a
  // dead painter, even when Paint throws.
  canvas_.painter_ = &painter;
  Paint(canvas_);
}

} // namespace controls
