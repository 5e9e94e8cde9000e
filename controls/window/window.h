// The system's own light window class. A TWindow is one QWidget that takes
// the toolkit's events in a fixed order, the order every subclass and caller
// relies on:
//
//   1. before anything else a key press is offered to KeyDown (and through
//      it to the key filter); a context-menu request is offered to
//      ContextMenu, and when that takes it nothing else sees it;
//   2. the widget's own handling (QWidget's, or the wrapped Qt control's),
//      which calls the class's handlers (the overridden Qt event handlers);
//   3. the window's own reactions and events: Resize/OnResize, OnKillFocus,
//      DblClick/OnDblClick, then OnSetFocus, OnMouseDown and OnMouseUp.
//
// A key that KeyDown refuses never reaches a wrapped control; an own window's
// handlers still see it. An exception raised anywhere in these steps goes to
// HandleException and the event loop goes on; nothing leaves the event loop.
//
// A window that stands for a system control (tree, button, list, edit)
// wraps one Qt control that fills it: the control is made with
// TControlOf/TScrolledControlOf so that its events take the same road (the
// control's own handling is step 2), and it holds the focus for the window.
//
// Cursor: the screen's cursor (TScreen) when set, else the window's Cursor,
// else its class cursor. Cursor identifiers are Windows' IDC_* numbers.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

class QKeyEvent;
class QPainter;

namespace controls {

class TWindow;

// System cursor identifiers; 0 means "not set".
enum : int {
  IDC_ARROW = 32512,
  IDC_IBEAM = 32513,
  IDC_WAIT = 32514,
  IDC_CROSS = 32515,
  IDC_UPARROW = 32516,
  IDC_SIZENWSE = 32642,
  IDC_SIZENESW = 32643,
  IDC_SIZEWE = 32644,
  IDC_SIZENS = 32645,
  IDC_SIZEALL = 32646,
  IDC_NO = 32648,
  IDC_HAND = 32649,
  IDC_APPSTARTING = 32650,
  IDC_HELP = 32651,
};
// The toolkit's shape for an identifier (the arrow for unknown ones).
Qt::CursorShape CursorShapeOf(int cursorId);

using TNotifyEvent = std::function<void(TWindow *sender)>;
// Focused is the widget that takes the focus (nullptr when none).
using TKillFocusEvent = std::function<void(TWindow *sender, QWidget *focused)>;
// Keys are the MK_* flags; X and Y in the receiving widget's coordinates.
using TMouseEvent = std::function<void(TWindow *sender, std::uint32_t keys, int x, int y)>;
// Key is a virtual-key code; Accept starts true.
using TKeyFilter = std::function<void(void *userData, std::uint16_t key, bool &accept)>;

// Draws on a window and measures text in its font. Drawing is possible only
// while the window paints (Qt paints nowhere else): Painter() raises
// "can not getdc!" outside a paint.
class TWinCanvas {
public:
  explicit TWinCanvas(TWindow &window) : window_(window) {}
  TWinCanvas(const TWinCanvas &) = delete;
  TWinCanvas &operator=(const TWinCanvas &) = delete;

  TWindow &Window() const { return window_; }
  bool Painting() const { return painter_ != nullptr; }
  QPainter &Painter() const;
  // Through the font service, in the window's font.
  int TextWidth(std::string_view gbk) const;
  int TextHeight() const;
  // Draws a GBK text with its top left at x, y in the painter's font and pen.
  void TextOut(int x, int y, std::string_view gbk) const;

private:
  friend class TWindow;
  TWindow &window_;
  QPainter *painter_ = nullptr;
};

// The process's one screen object. Its Cursor, when not 0, overrides the
// cursor of every TWindow.
class TScreen {
public:
  int Cursor() const { return cursor_; }
  void SetCursor(int cursorId);

private:
  int cursor_ = 0;
};
TScreen &Screen();

class TWindow : public QWidget {
  Q_OBJECT
public:
  // The control's own handling of an event (step 2); true when handled.
  using TPrevious = std::function<bool()>;

  explicit TWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
  ~TWindow() override;

  // A top-level window with a frame, title and system buttons.
  static Qt::WindowFlags OverlappedFlags();

  // Events: plain fields, one handler each.
  TKillFocusEvent OnKillFocus;
  TNotifyEvent OnDblClick;
  TKeyFilter KeyFilter;
  void *KeyFilterData = nullptr;
  TNotifyEvent OnResize;
  TNotifyEvent OnSetFocus;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

  void SetOnKillFocus(TKillFocusEvent event) { OnKillFocus = std::move(event); }
  void SetOnDblClick(TNotifyEvent event) { OnDblClick = std::move(event); }
  void SetCallback(TKeyFilter filter, void *userData);

  // Text (GBK): a wrapped control's text, else the window's title.
  virtual void SetText(std::string_view text);
  std::string GetText() const;
  // Shows or hides without activating, moving or raising.
  virtual void SetVisible(bool visible);
  bool IsVisible() const { return isVisible(); }
  void SetEnabled(bool enabled) { setEnabled(enabled); }
  void SetFocus();

  QWidget *GetParentHandle() const { return parentWidget(); }
  // Setting the same parent again does nothing; visibility is kept.
  void SetParentHandle(QWidget *parent);

  // The frame rectangle in the parent's coordinates (screen coordinates for
  // a top-level window).
  int GetLeft() const { return frameGeometry().left(); }
  int GetTop() const { return frameGeometry().top(); }
  int Width() const { return frameGeometry().width(); }
  int Height() const { return frameGeometry().height(); }
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  QRect GetClientRect() const { return rect(); }
  QRect GetBoundsRect() const { return frameGeometry(); }
  void SetBoundsRect(const QRect &rect);
  // -1 in any argument keeps that value.
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, -1, -1, -1); }
  void SetTop(int top) { SetBounds(-1, top, -1, -1); }
  void SetWidth(int width) { SetBounds(-1, -1, width, -1); }
  void SetHeight(int height) { SetBounds(-1, -1, -1, height); }

  void Invalidate() { update(); }
  void Repaint() { repaint(); }
  TWinCanvas &GetCanvas() { return canvas_; }

  int Cursor() const { return cursor_; }
  void SetCursor(int cursorId);

  // The wrapped Qt control (nullptr for an own window).
  QWidget *Control() const { return control_; }

  // Runs fn; an exception it raises goes to HandleException. For slots and
  // timers of subclasses, which the toolkit calls outside any event of the
  // window.
  template <class Fn> void Guarded(Fn &&fn) {
    try {
      fn();
    } catch (...) {
      ReportCurrentException();
    }
  }

  // The road of one event of the window or of its control (see the top of
  // this file). Public for the wrapped controls; subclasses override
  // WndProc to act before or after it.
  bool Dispatch(QWidget *receiver, QEvent *event, const TPrevious &previous);

protected:
  // Shows a non-empty message in a top-most information box owned by the
  // window; an empty message shows nothing.
  virtual void HandleException(const rtl::Exception &e);
  // Asks the key filter; true lets the key through. A filter that raises
  // has its exception handled and the key goes through.
  virtual bool KeyDown(QKeyEvent *event);
  virtual void Resize();
  // Window is the widget asked for its menu, X and Y the screen point (-1
  // for both from the keyboard); true takes the request.
  virtual bool ContextMenu(QWidget *window, int x, int y);
  virtual void DblClick();
  virtual void SetFont(const QFont &font);
  // Paints the window with the canvas bound to the painter; own windows
  // override it. The background is already filled with the class colour.
  virtual void Paint(TWinCanvas &canvas);
  virtual bool WndProc(QEvent *event, const TPrevious &previous);
  // The widget whose event WndProc routes now: the window, its control or
  // the control's viewport.
  QWidget *Receiver() const { return receiver_; }

  // The cursor used when neither the screen nor the window sets one.
  void SetClassCursor(int cursorId);
  // Makes control (a child of this window made with TControlOf) the
  // wrapped control: it fills the window and holds its focus.
  void AttachControl(QWidget *control);

  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  friend class TScreen;
  void ApplyCursor();
  void ReportCurrentException();
  static bool IsInputEvent(const QEvent *event);

  TWinCanvas canvas_{*this};
  int cursor_ = 0;
  int classCursor_ = IDC_ARROW;
  QPointer<QWidget> control_;
  QWidget *receiver_ = nullptr;
  QWidget *cursorTarget_ = nullptr;
  QCursor controlCursor_;
  bool controlHadCursor_ = false;
};

// A Qt control wrapped by a TWindow: its events take the window's road.
// Parent is the owner unless the control lies inside another one (the edit
// part of a combo box).
template <class Control> class TControlOf : public Control {
public:
  explicit TControlOf(TWindow *owner, QWidget *parent = nullptr)
      : Control(parent ? parent : owner), owner_(owner) {}

protected:
  bool event(QEvent *event) override {
    return owner_->Dispatch(this, event, [this, event] { return Control::event(event); });
  }
  TWindow *owner_;
};

// The same for a control that scrolls a viewport (trees, lists): the
// viewport's events, where the mouse lands, take the road too.
template <class Control> class TScrolledControlOf : public TControlOf<Control> {
public:
  using TControlOf<Control>::TControlOf;

protected:
  bool viewportEvent(QEvent *event) override {
    return this->owner_->Dispatch(this->viewport(), event,
                                  [this, event] { return Control::viewportEvent(event); });
  }
};

} // namespace controls
