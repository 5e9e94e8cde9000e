/*
 * Shows a text in a frameless window beside a screen point and takes it away after a delay, on a
 * click on its close mark or on request. Showing measures the text, places the window, then stores
 * the placement and the close mark's rectangle; painting and mouse handling later read these
 * stored values. One shared instance is made on demand and reused.
 */
#include "controls/hints/hint_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QScreen>

#include <cstdlib>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/text_case.h"

namespace controls {

namespace {

constexpr int kCloseSize = 16;

// The body with its corners cut by 4, 2 and 1 pixels over the first and
// last rows.
QRegion RoundedBody(const QRect &body) {
  QRegion region(body.adjusted(0, 3, 0, -3));
  for (int row = 0; row < 3; ++row) {
    // A body 108 wide gets rows of 100, 104 and 106 pixels, counted inwards from its top and
    // bottom edges.
    const int cut = row == 0 ? 4 : row == 1 ? 2 : 1;
    region += QRect(body.left() + cut, body.top() + row, body.width() - 2 * cut, 1);
    region += QRect(body.left() + cut, body.bottom() - row, body.width() - 2 * cut, 1);
  }
  return region;
}

// Freed when the program quits, while the application still exists.
QPointer<TCustomHintWindow> &SharedBalloon() {
  // The pointer turns null when the window is destroyed, so a later lookup sees that there is none
  // instead of reaching a dead object.
  static QPointer<TCustomHintWindow> balloon;
  return balloon;
}

} // namespace

TCustomHintWindow::TCustomHintWindow()
    : TWindow(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      backColor_(QPalette().color(QPalette::ToolTipBase)),
      textColor_(QPalette().color(QPalette::ToolTipText)), font_(gui::MakeFont({"宋体", 10, 0})) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without tracking, moves arrive only while a button is held, and the close mark would not light
  // up on hovering.
  setMouseTracking(true);
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Hide(); });
}

void TCustomHintWindow::ShowHint(int x, int y, std::string_view text) {
  // An empty text sorts before a single blank and ends here, leaving a hint that is already up
  // untouched.
  if (rtl::CompareText(text, " ") < 0)
    return;
  const QPoint point(x, y);
  // Compares with the point of the last real showing, not of the last call: after a showing at x =
  // 500, a call at 501 is ignored and one at 502 shows the hint anew. An ignored call does not
  // restart the delay.
  if (shown_ && std::abs(x - point_.x()) <= 1 && std::abs(y - point_.y()) <= 1 && text == text_)
    return;
  Hide();
  point_ = point;
  text_ = text;
  const QRect screen = ScreenAround(point);
  place_ = PlaceBalloon(point, MeasureBalloonText(font_, text_, screen.width()), preferredTail_,
                        balloon_, screen);
  // Must come before the mask, because TailPolygon reads the window's current width and height.
  setGeometry(place_.Window);
  const QRect &body = place_.Body;
  // For a body 108 wide the mark covers columns 89 to 104.
  closeRect_ = QRect(body.right() - 2 - kCloseSize, body.top() + 2, kCloseSize, kCloseSize);
  if (balloon_)
    setMask(RoundedBody(body) + QRegion(TailPolygon()));
  else
    clearMask();
  shown_ = true;
  show();
  StartTimer();
}

// Closing goes through here rather than through hide() alone: if shown_ stayed set, ShowHint would
// take a repeat of the same text for a hint still on screen and drop it.
void TCustomHintWindow::Hide() {
  timer_.stop();
  shown_ = false;
  mouseOverClose_ = false;
  hide();
}

void TCustomHintWindow::StartTimer() {
  timer_.stop();
  // With a delay of zero or less, or with keep set, the hint stays until it is clicked away or
  // hidden by a call.
  if (autoHideDelay_ > 0 && !keep_)
    timer_.start(autoHideDelay_);
}

// Returns the tip, the body's edge straight above or below the tip, and a point 20 pixels further
// towards the middle, in that order; paintEvent relies on it. A top left tail gives (10, 0), (10,
// 20), (30, 20).
QPolygon TCustomHintWindow::TailPolygon() const {
  if (!balloon_ || place_.Tail == kTailNone)
    return {};
  const int w = width();
  const int h = height();
  const int x = place_.Tail == kTailTopLeft || place_.Tail == kTailBottomLeft ? 10 : w - 10;
  // The test on x can tell left from right because PlaceBalloon makes the window at least 55 wide,
  // so w - 10 is never 10.
  const int base = x == 10 ? 30 : w - 30;
  if (place_.Tail == kTailTopLeft || place_.Tail == kTailTopRight)
    return QPolygon({QPoint(x, 0), QPoint(x, place_.Body.top()), QPoint(base, place_.Body.top())});
  const int bottom = place_.Body.bottom();
  return QPolygon({QPoint(x, h - 1), QPoint(x, bottom), QPoint(base, bottom)});
}

void TCustomHintWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), backColor_);
  const QRect &body = place_.Body;
  if (balloon_) {
    painter.setPen(textColor_);
    painter.drawRect(body.adjusted(0, 0, -1, -1));
    const QPolygon tail = TailPolygon();
    if (!tail.isEmpty()) {
      painter.setBrush(backColor_);
      painter.drawPolygon(tail);
      // The tail opens into the body: no frame line between them.
      const QPoint step(tail[2].x() > tail[1].x() ? 1 : -1, 0);
      painter.setPen(backColor_);
      // Stops one pixel short at both ends, for example from 11 to 29, so the tail's slanting and
      // upright sides still meet the frame.
      painter.drawLine(tail[1] + step, tail[2] - step);
    }
  }
  painter.setPen(textColor_);
  painter.setFont(font_);
  // Without the balloon the text starts below the close mark, which ends 17 rows into the body.
  // The side insets take 16 pixels: an 80 pixel line has a balloon body of 108, leaving 92, and
  // does not wrap.
  const int top = balloon_ ? 4 : 20;
  painter.drawText(body.adjusted(12, top, -4, -4), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   gbk::ToQString(text_));
  QFont mark = gui::MakeFont({"宋体", 9, gui::kFontBold});
  painter.setFont(mark);
  painter.setPen(mouseOverClose_ ? QColor(0xFF, 0x90, 0x7A) : QColor(0xAA, 0x27, 0x06));
  painter.drawText(closeRect_, Qt::AlignCenter, QString(QChar(0x00D7)));
}

void TCustomHintWindow::SetMouseOverClose(bool over) {
  if (over == mouseOverClose_)
    return;
  mouseOverClose_ = over;
  update(closeRect_);
}

void TCustomHintWindow::mouseMoveEvent(QMouseEvent *event) {
  SetMouseOverClose(closeRect_.contains(event->position().toPoint()));
}

// No move event follows once the pointer is outside, so the mark would otherwise keep its hot
// colour.
void TCustomHintWindow::leaveEvent(QEvent *) {
  SetMouseOverClose(false);
}

void TCustomHintWindow::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && closeRect_.contains(event->position().toPoint()))
    Hide();
}

QRect ScreenAround(QPoint point) {
  const QScreen *screen = QGuiApplication::screenAt(point);
  // A point between or beyond the monitors belongs to no screen. The fixed rectangle keeps the
  // layout's sums usable when there is no screen at all.
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

TCustomHintWindow &GetBalloonHint() {
  auto &balloon = SharedBalloon();
  if (!balloon) {
    balloon = new TCustomHintWindow;
    // The window has no parent to delete it, so its end is tied to the application's quitting.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, balloon, &QObject::deleteLater);
  }
  return *balloon;
}

// Asks the pointer directly instead of GetBalloonHint, which would create a window just to hide
// it.
void HideBalloonHint() {
  if (auto &balloon = SharedBalloon())
    balloon->Hide();
}

} // namespace controls
