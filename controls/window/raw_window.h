// Operations on any widget that the system's windows share: text, the
// selection of edit controls (in GBK bytes, as the system counts), scroll
// positions, bounds in the parent's coordinates, placement, the top-most
// band and putting the focus on a window that lies on a form. They keep no
// state.
//
// The modal loops' message pump and window disabling are PumpMessages and
// TWindowLock (controls/progress/window_lock.h); PumpOneMessage is here.
#pragma once

#include <QRect>

#include <string>
#include <string_view>

class QWidget;

namespace controls {

// The widget's text (GBK): an edit's, button's, label's or combo box's
// text, a text editor's plain text, a TWindow's text, else the title.
std::string GetWindowTextOf(const QWidget *window);
void SetWindowTextOf(QWidget *window, std::string_view text);
// The name of the widget's class, at most 64 characters.
std::string GetClassNameText(const QWidget *window);

// Edit controls (a line edit, a text editor, or a TWindow wrapping one).
// Positions and lengths are GBK bytes of the text; other widgets answer 0
// and ignore the setters.
void SetEditCaret(QWidget *edit, int pos);
int GetEditSelStart(const QWidget *edit);
int GetEditSelLength(const QWidget *edit);
std::string GetEditSelText(const QWidget *edit);
// Moves the selection's end by count bytes and scrolls the caret into view.
void ExtendEditSel(QWidget *edit, int count);
// Replaces the selection by the text; the edit's undo does not take it.
void ReplaceEditSel(QWidget *edit, std::string_view text);

struct TScrollInfo {
  int Min = 0;
  int Max = 0;
  int Page = 0;
  int Pos = 0;
  bool operator==(const TScrollInfo &) const = default;
};
// Bar "V" or "v" is the vertical bar, any other the horizontal one; a
// widget that does not scroll answers zeros.
TScrollInfo GetScrollInfoAll(const QWidget *window, char bar);
int GetScrollPosition(const QWidget *window, char bar);

// Client rectangle corners in screen coordinates.
QRect ClientRectToScreen(const QWidget *window, const QRect &rect);
// The frame rectangle in parent coordinates (screen coordinates for a
// top-level window); setting moves and sizes without changing the z-order.
QRect GetWindowRectInParent(const QWidget *window);
void SetWindowRect(QWidget *window, const QRect &rect);
// -1 in any argument keeps that value.
void SetWindowBounds(QWidget *window, int left, int top, int width, int height);
// 'h' height and 'w' width of the frame rectangle, 'x' left and 'y' top in
// parent coordinates; any other letter 0.
int GetWindowMetric(const QWidget *window, char letter);
int GetClientWidth(const QWidget *window);
int GetClientHeight(const QWidget *window);
QRect GetClientRectOf(const QWidget *window);
// Widens or narrows the frame so that the client area is width wide.
void SetClientWidth(QWidget *window, int width);

// Moves the window (rect in the coordinates of its position): mode 0
// centres it in rect; 1 centres it horizontally and sets its top to its
// current top minus rect's top; 2 centres it vertically and sets its left to
// its current left minus rect's left; any other mode moves it to 0, 0.
// Centring halves truncating towards zero.
void PlaceWindowInRect(QWidget *window, const QRect &rect, int mode);
// PlaceWindowInRect with the frame of over, or the window's screen when
// over is nullptr.
void PlaceWindowOver(QWidget *window, const QWidget *over, int mode);
// Puts the window into or takes it out of the top-most band without
// moving, sizing or activating it.
void SetWindowTopmost(QWidget *window, bool onTop);

// Gives window the keyboard focus, activating its form first; nothing for
// nullptr. FocusWindowOnForm finds the form that holds control.
void FocusWindow(QWidget *window, QWidget *form);
void FocusWindowOnForm(QWidget *window, QWidget *control);

// Handles what is waiting in the event queue once, without waiting; false
// when nothing was waiting or there is no application.
bool PumpOneMessage();

} // namespace controls
