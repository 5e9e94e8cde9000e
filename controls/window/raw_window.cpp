/*
 * Reads and changes the text, selection, scroll state, bounds and focus of widgets of many kinds,
 * choosing the Qt call by the widget's class. The selection functions first let Target swap a
 * TWindow for its control, take a snapshot with ReadSel, convert between character indexes and GBK
 * bytes, and put the result back with WriteSel. The bounds functions work on frame rectangles;
 * SetClientWidth goes through SetWindowBounds to SetWindowRect, which takes the frame off before
 * resizing. PlaceWindowOver likewise only picks the rectangle for PlaceWindowInRect.
 */
#include "controls/window/raw_window.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

#include "controls/window/window.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

// A TWindow stands for the control it wraps.
const QWidget *Target(const QWidget *window) {
  // A TWindow without a control stands for itself, and nullptr comes back as nullptr because
  // qobject_cast accepts it.
  if (auto *own = qobject_cast<const TWindow *>(window))
    if (own->Control())
      return own->Control();
  return window;
}
QWidget *Target(QWidget *window) {
  return const_cast<QWidget *>(Target(static_cast<const QWidget *>(window)));
}

// Positions in the widget's text as GBK bytes, and back (a byte inside a
// character counts as that character's start).
int BytesBefore(const QString &text, int index) {
  // In "a你b" index 2 gives 3 bytes: one for the letter and two for the Chinese character.
  return static_cast<int>(gbk::FromQString(text.left(index)).size());
}
// Walks the text until the next character would pass the byte count. In "a你b" 2 bytes give index
// 1, since the second character would end at byte 3. A negative count gives 0, one past the end
// gives the text's length.
int IndexOfBytes(const QString &text, int bytes) {
  int index = 0;
  int counted = 0;
  while (index < text.size()) {
    // A surrogate pair is converted as one character; its halves have no meaning alone, and an
    // index between them would split it.
    const int step = text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
    const int width = static_cast<int>(gbk::FromQString(text.mid(index, step)).size());
    if (counted + width > bytes)
      break;
    counted += width;
    index += step;
  }
  return index;
}

// The selection of an edit as character indexes: anchor-independent start
// and end, and the text.
struct TEditSel {
  QString Text;
  int Start = 0;
  int End = 0;
};

// Fills sel from the edit and returns false for nullptr or a widget of another class, which
// callers take as nothing to do. Start is never after End, whichever way the user selected.
bool ReadSel(const QWidget *edit, TEditSel &sel) {
  if (auto *line = qobject_cast<const QLineEdit *>(edit)) {
    sel.Text = line->text();
    if (line->hasSelectedText()) {
      sel.Start = line->selectionStart();
      sel.End = line->selectionEnd();
    } else {
      // Without a selection a line edit reports a start of -1, so the caret serves as an empty
      // selection.
      sel.Start = sel.End = line->cursorPosition();
    }
    return true;
  }
  QTextCursor cursor;
  if (auto *plain = qobject_cast<const QPlainTextEdit *>(edit)) {
    sel.Text = plain->toPlainText();
    cursor = plain->textCursor();
  } else if (auto *rich = qobject_cast<const QTextEdit *>(edit)) {
    sel.Text = rich->toPlainText();
    cursor = rich->textCursor();
  } else {
    return false;
  }
  sel.Start = cursor.selectionStart();
  sel.End = cursor.selectionEnd();
  return true;
}

// Selects from anchor to position (character indexes).
void WriteSel(QWidget *edit, int anchor, int position) {
  if (auto *line = qobject_cast<QLineEdit *>(edit)) {
    // The second argument is a length: it is negative when position lies before anchor, and 0 just
    // places the caret.
    line->setSelection(anchor, position - anchor);
    return;
  }
  auto select = [&](auto *textEdit) {
    QTextCursor cursor = textEdit->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    textEdit->setTextCursor(cursor);
    textEdit->ensureCursorVisible();
  };
  if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
    select(plain);
  else if (auto *rich = qobject_cast<QTextEdit *>(edit))
    select(rich);
}

const QScrollBar *BarOf(const QWidget *window, char bar) {
  auto *area = qobject_cast<const QAbstractScrollArea *>(Target(window));
  if (!area)
    return nullptr;
  return bar == 'V' || bar == 'v' ? area->verticalScrollBar() : area->horizontalScrollBar();
}

} // namespace

std::string GetWindowTextOf(const QWidget *window) {
  const QWidget *w = Target(window);
  if (!w)
    return {};
  // Reached for a TWindow that wraps no control; with one, Target has already moved on to the
  // control and its text is read directly.
  if (auto *own = qobject_cast<const TWindow *>(w))
    return own->GetText();
  QString text;
  if (auto *line = qobject_cast<const QLineEdit *>(w))
    text = line->text();
  else if (auto *button = qobject_cast<const QAbstractButton *>(w))
    text = button->text();
  else if (auto *label = qobject_cast<const QLabel *>(w))
    text = label->text();
  else if (auto *combo = qobject_cast<const QComboBox *>(w))
    text = combo->currentText();
  else if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
    text = plain->toPlainText();
  else if (auto *rich = qobject_cast<const QTextEdit *>(w))
    text = rich->toPlainText();
  else if (auto *group = qobject_cast<const QGroupBox *>(w))
    text = group->title();
  else
    text = w->windowTitle();
  return gbk::FromQString(text);
}

void SetWindowTextOf(QWidget *window, std::string_view text) {
  if (!window)
    return;
  // Unlike reading, setting goes through the TWindow itself and not its control, so SetText
  // decides what happens to the text.
  if (auto *own = qobject_cast<TWindow *>(window)) {
    own->SetText(text);
    return;
  }
  const QString value = gbk::ToQString(text);
  if (auto *line = qobject_cast<QLineEdit *>(window))
    line->setText(value);
  else if (auto *button = qobject_cast<QAbstractButton *>(window))
    button->setText(value);
  else if (auto *label = qobject_cast<QLabel *>(window))
    label->setText(value);
  else if (auto *combo = qobject_cast<QComboBox *>(window))
    combo->setCurrentText(value);
  else if (auto *plain = qobject_cast<QPlainTextEdit *>(window))
    plain->setPlainText(value);
  else if (auto *rich = qobject_cast<QTextEdit *>(window))
    rich->setPlainText(value);
  else if (auto *group = qobject_cast<QGroupBox *>(window))
    group->setTitle(value);
  else
    window->setWindowTitle(value);
}

std::string GetClassNameText(const QWidget *window) {
  if (!window)
    return {};
  // Target is not used, so a TWindow gives its own class and not that of its control. A class
  // without Q_OBJECT shows the name of its nearest base that has it.
  std::string name = window->metaObject()->className();
  if (name.size() > 64)
    name.resize(64);
  return name;
}

void SetEditCaret(QWidget *edit, int pos) {
  QWidget *w = Target(edit);
  TEditSel sel;
  if (!ReadSel(w, sel))
    return;
  const int index = IndexOfBytes(sel.Text, pos);
  WriteSel(w, index, index);
}

int GetEditSelStart(const QWidget *edit) {
  TEditSel sel;
  return ReadSel(Target(edit), sel) ? BytesBefore(sel.Text, sel.Start) : 0;
}

int GetEditSelLength(const QWidget *edit) {
  TEditSel sel;
  if (!ReadSel(Target(edit), sel))
    return 0;
  // Both ends are counted from the start of the text, so the result is in the same bytes as
  // GetEditSelStart.
  return BytesBefore(sel.Text, sel.End) - BytesBefore(sel.Text, sel.Start);
}

std::string GetEditSelText(const QWidget *edit) {
  TEditSel sel;
  if (!ReadSel(Target(edit), sel))
    return {};
  return gbk::FromQString(sel.Text.mid(sel.Start, sel.End - sel.Start));
}

void ExtendEditSel(QWidget *edit, int count) {
  QWidget *w = Target(edit);
  TEditSel sel;
  if (!ReadSel(w, sel))
    return;
  // Counts in bytes from the present end. In "a你b" with "a" selected, 2 moves the end from byte 1
  // to byte 3, taking in the next character, while 1 stops inside it and leaves the selection as
  // it was. A negative count can move the end before the start, which selects backwards.
  const int endBytes = std::max(0, BytesBefore(sel.Text, sel.End) + count);
  WriteSel(w, sel.Start, IndexOfBytes(sel.Text, endBytes));
}

void ReplaceEditSel(QWidget *edit, std::string_view text) {
  QWidget *w = Target(edit);
  TEditSel sel;
  if (!ReadSel(w, sel))
    return;
  const QString value = gbk::ToQString(text);
  // With nothing selected Start equals End, so the text is inserted at the caret.
  const QString result = sel.Text.left(sel.Start) + value + sel.Text.mid(sel.End);
  const int caret = sel.Start + static_cast<int>(value.size());
  // Setting the whole text keeps the replacement out of the undo history.
  if (auto *line = qobject_cast<QLineEdit *>(w)) {
    line->setText(result);
    line->setCursorPosition(caret);
    return;
  }
  if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
    plain->setPlainText(result);
  else if (auto *rich = qobject_cast<QTextEdit *>(w))
    rich->setPlainText(result);
  // Setting the plain text puts the caret at the start, so it is moved behind the inserted text.
  WriteSel(w, caret, caret);
}

TScrollInfo GetScrollInfoAll(const QWidget *window, char bar) {
  const QScrollBar *scroll = BarOf(window, bar);
  if (!scroll)
    return {};
  return {scroll->minimum(), scroll->maximum(), scroll->pageStep(), scroll->value()};
}

int GetScrollPosition(const QWidget *window, char bar) {
  return GetScrollInfoAll(window, bar).Pos;
}

QRect ClientRectToScreen(const QWidget *window, const QRect &rect) {
  // bottomRight is the last pixel inside the rectangle, so building the result from both corners
  // keeps its size.
  return QRect(window->mapToGlobal(rect.topLeft()), window->mapToGlobal(rect.bottomRight()));
}

QRect GetWindowRectInParent(const QWidget *window) {
  return window->frameGeometry();
}

void SetWindowRect(QWidget *window, const QRect &rect) {
  // The frame of a top-level window is outside its geometry.
  const QSize frame = window->frameGeometry().size() - window->size();
  window->move(rect.topLeft());
  window->resize(std::max(0, rect.width() - frame.width()),
                 std::max(0, rect.height() - frame.height()));
}

void SetWindowBounds(QWidget *window, int left, int top, int width, int height) {
  const QRect now = window->frameGeometry();
  SetWindowRect(window,
                QRect(left == -1 ? now.left() : left, top == -1 ? now.top() : top,
                      width == -1 ? now.width() : width, height == -1 ? now.height() : height));
}

int GetWindowMetric(const QWidget *window, char letter) {
  const QRect r = window->frameGeometry();
  switch (letter) {
  case 'h':
    return r.height();
  case 'w':
    return r.width();
  case 'x':
    return r.left();
  case 'y':
    return r.top();
  default:
    return 0;
  }
}

int GetClientWidth(const QWidget *window) {
  return window->width();
}
int GetClientHeight(const QWidget *window) {
  return window->height();
}
QRect GetClientRectOf(const QWidget *window) {
  return window->rect();
}

void SetClientWidth(QWidget *window, int width) {
  // With a frame 816 wide and a client area 800 wide, a width of 500 gives a frame of 816 + 500 -
  // 800 = 516.
  SetWindowBounds(window, -1, -1, window->frameGeometry().width() + width - window->width(), -1);
}

void PlaceWindowInRect(QWidget *window, const QRect &rect, int mode) {
  const QRect now = window->frameGeometry();
  // A window 301 wide in a rect 1000 wide at 0 lands at 699 / 2 = 349; one 1301 wide lands at
  // -150, equally out on both sides but for the lost half.
  const int centredLeft = rect.left() + (rect.width() - now.width()) / 2;
  const int centredTop = rect.top() + (rect.height() - now.height()) / 2;
  QPoint to(0, 0);
  switch (mode) {
  case 0:
    to = QPoint(centredLeft, centredTop);
    break;
  case 1:
    // This coordinate is relative to rect: a window at top 150 with rect's top at 100 moves to 50.
    to = QPoint(centredLeft, now.top() - rect.top());
    break;
  case 2:
    to = QPoint(now.left() - rect.left(), centredTop);
    break;
  default:
    break;
  }
  window->move(to);
}

void PlaceWindowOver(QWidget *window, const QWidget *over, int mode) {
  QRect rect;
  if (over)
    rect = over->frameGeometry();
  else if (const QScreen *screen = window->screen())
    rect = screen->geometry();
  PlaceWindowInRect(window, rect, mode);
}

void SetWindowTopmost(QWidget *window, bool onTop) {
  // Changing the flag hides the window, so nothing is touched when it is already as asked. A child
  // widget has no top-most band of its own.
  if (!window->isWindow() || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
    return;
  // Both are read before the flag changes: visibility is lost there, and the caller's activation
  // setting has to be put back after the show.
  const bool shown = window->isVisible();
  const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop); // hides the window
  if (shown) {
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  }
}

void FocusWindow(QWidget *window, QWidget *form) {
  if (!window)
    return;
  // Without a form the window's own top-level window is activated. A widget gets key presses only
  // while its window is active, so setting the focus alone would not bring the keyboard to it.
  QWidget *top = form ? form->window() : window->window();
  if (!top->isActiveWindow())
    top->activateWindow();
  window->setFocus(Qt::OtherFocusReason);
}

void FocusWindowOnForm(QWidget *window, QWidget *control) {
  if (window)
    FocusWindow(window, control ? control->window() : nullptr);
}

bool PumpOneMessage() {
  if (!QCoreApplication::instance())
    return false;
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  // Without the flag to wait for more events the call returns at once, though it may handle
  // several events. A thread without a dispatcher gives false.
  return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

} // namespace controls
