/*
 * Replaces the toolkit's own tips for registered widgets with one window in a chosen font and
 * colours. It filters the events of these widgets: a tool-tip request looks up the text, sizes the
 * window and shows it, while leaving or pressing the widget hides it. Painting uses the text
 * stored at the last showing, so the lookup has to come first.
 */
#include "controls/hints/tool_tip.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "controls/hints/hint_window.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

// Sizing in ShowTip and painting must use the same margin; otherwise the text would wrap at
// another width than the one measured.
constexpr int kMargin = 4;

QString ShownText(const std::string &gbkText) {
  return gbk::ToQString(gbkText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

THintWindow::THintWindow()
    : TWindow(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      textColor_(QPalette().color(QPalette::ToolTipText)),
      backColor_(QPalette().color(QPalette::ToolTipBase)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Builds font_ from the default spec; measuring before this would use the toolkit's default
  // font.
  ApplyFont();
}

void THintWindow::AddTool(QWidget *window, std::string_view text) {
  if (!window)
    return;
  // A repeated call only replaces the text. Installing the filter and the connection once per
  // widget avoids piling up a connection with each change of text.
  if (!tools_.contains(window)) {
    window->installEventFilter(this);
    // The pointer serves only as a key here. Dropping it keeps a new widget at the same address
    // from inheriting the old tip.
    connect(window, &QObject::destroyed, this, [this, window] { tools_.remove(window); });
  }
  tools_.insert(window, std::string(text));
  // The tip shows even while the tool's window is not the active one.
  window->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
}

int THintWindow::MaxTipWidth(QWidget *window, std::string_view text) const {
  int widest = 0;
  for (std::string_view line : gui::SplitCrLfLines(text))
    widest = std::max(widest, gui::TextWidth(font_, line));
  const int screenWidth = ScreenAround(window->mapToGlobal(QPoint(0, 0))).width();
  // The screen limit is applied last and wins over the floor of 50. On a screen 1920 wide, a
  // widest line of 20 gives 50, one of 80 gives 80 and one of 3000 gives 1910.
  return std::min(std::max(widest, 50), screenWidth - 10);
}

void THintWindow::SetTextColor(const QColor &color) {
  if (color == textColor_)
    return;
  textColor_ = color;
  // Colours do not affect the font; the call is made for the repaint it requests.
  ApplyFont();
}

void THintWindow::SetBackColor(const QColor &color) {
  if (color == backColor_)
    return;
  backColor_ = color;
  ApplyFont();
}

void THintWindow::SetFontName(std::string_view name) {
  if (name == spec_.Name)
    return;
  spec_.Name = name;
  ApplyFont();
}

void THintWindow::SetFontSize(int size) {
  if (size == spec_.Size)
    return;
  spec_.Size = size;
  ApplyFont();
}

void THintWindow::SetFontStyle(std::uint8_t style) {
  if (style == spec_.Style)
    return;
  spec_.Style = style;
  ApplyFont();
}

// Repaints but does not measure: the window's size is worked out in ShowTip, so a new font changes
// it at the next showing.
void THintWindow::ApplyFont() {
  font_ = gui::MakeFont(spec_);
  update();
}

void THintWindow::ShowTip(QWidget *window, QPoint globalPos) {
  const auto it = tools_.constFind(window);
  if (it == tools_.constEnd())
    return;
  shownText_ = it->empty() ? gbk::FromQString(window->toolTip()) : *it;
  // With neither a registered text nor one of the widget's own, a tip left from another tool is
  // taken down.
  if (shownText_.empty()) {
    hide();
    return;
  }
  // Measures the text actually chosen, so a tip taken from the widget itself gets a fitting width
  // too. A text of 80 x 16 makes a window of 88 x 24.
  const int maxWidth = MaxTipWidth(window, shownText_);
  const gui::TTextSize size = gui::WrappedTextExtent(font_, shownText_, maxWidth);
  resize(size.Width + 2 * kMargin, size.Height + 2 * kMargin);
  // A window under the pointer would take it from the tool, whose Leave event hides the tip again.
  move(globalPos + QPoint(0, 20));
  show();
  // show() does nothing on a window already visible, so a change of text at the same size and
  // place needs its own repaint.
  update();
}

bool THintWindow::eventFilter(QObject *watched, QEvent *event) {
  auto *window = qobject_cast<QWidget *>(watched);
  if (window && tools_.contains(window)) {
    if (event->type() == QEvent::ToolTip) {
      ShowTip(window, static_cast<QHelpEvent *>(event)->globalPos());
      // Ends the event here, which keeps the toolkit from showing its own tip as well. Leave and
      // press events are passed on, so a button still gets its click.
      return true;
    }
    if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress)
      hide();
  }
  return QWidget::eventFilter(watched, event);
}

void THintWindow::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
    hide();
}

void THintWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), backColor_);
  painter.setPen(textColor_);
  // The outline is drawn one pixel beyond a rectangle's width and height, hence the reduction that
  // keeps it inside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setFont(font_);
  painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, ShownText(shownText_));
}

THintWindow &GetToolTipWindow() {
  // Becomes null once the window is deleted at quitting, so a later call makes a new one rather
  // than returning a dead reference.
  static QPointer<THintWindow> tip;
  if (!tip) {
    tip = new THintWindow;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, tip, &QObject::deleteLater);
  }
  return *tip;
}

} // namespace controls
