/*
 * Keeps a strip of picture buttons in step with the set its owner asks for. SetVisibleButtons
 * stores the set and calls Arrange, which creates missing buttons and lays them out, or starts a
 * timer that tries again while the strip is hidden. A click passes from the push button to
 * TNavButton's OnClick, on to ButtonClick, and out through OnButtonClick.
 */
#include "controls/navigator/navigator.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QToolButton>

#include "controls/hints/tool_tip.h"
#include "controls/navigator/nav_images.h"

namespace controls {

namespace {

constexpr int kArrangeDelayMs = 50;

const char *const kHints[] = {"第一页", "前一行", "下一行", "最后一页",
                              "插 入",  "删除",   "录入",   "保存"};

} // namespace

std::string NavButtonHint(int index) {
  return index >= 0 && index < TNavImages::kCount ? kHints[index] : "";
}

TNavButton::TNavButton(TNavigator *navigator, std::uint8_t index)
    : TWindow(navigator), Index(index), Navigator(navigator),
      button_(new TControlOf<QToolButton>(this)) {
  button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button_->setIconSize(QSize(TNavImages::kSide, TNavImages::kSide));
  AttachControl(button_);
  QObject::connect(button_, &QToolButton::clicked, this, [this] {
    Guarded([this] {
      if (OnClick)
        OnClick(this);
    });
  });
}

void TNavButton::SetImage(const QImage &bitmap) {
  button_->setIcon(QIcon(QPixmap::fromImage(bitmap)));
}

// With OnDrawItem set, a paint of the push button ends here and never reaches TWindow::WndProc, so
// the callback has to draw the whole face, including the pressed look told by its last argument.
bool TNavButton::WndProc(QEvent *event, const TPrevious &previous) {
  if (event->type() == QEvent::Paint && Receiver() == button_ && OnDrawItem) {
    QPainter painter(button_);
    OnDrawItem(this, painter, button_->rect(), button_->isDown());
    return true;
  }
  return TWindow::WndProc(event, previous);
}

TNavigator::TNavigator(QWidget *parent) : TWindow(parent) {
  show();
}

TNavButton *TNavigator::Button(int index) const {
  return index >= 0 && index < TNavImages::kCount ? buttons_[static_cast<std::size_t>(index)]
                                                  : nullptr;
}

void TNavigator::SetVisibleButtons(TNavButtonSet buttons) {
  // The stored set starts empty, so asking for an empty set first returns here and creates no
  // buttons.
  if (buttons == visible_)
    return;
  visible_ = buttons;
  Arrange();
}

void TNavigator::ButtonClick(TNavButton *button) {
  if (OnButtonClick)
    OnButtonClick(this, button->Index);
}

void TNavigator::timerEvent(QTimerEvent *event) {
  if (event->timerId() != arrangeTimer_.timerId()) {
    TWindow::timerEvent(event);
    return;
  }
  // Returning without stopping the timer is what makes it look again after the next interval.
  if (!isVisible())
    return;
  arrangeTimer_.stop();
  Guarded([this] { Arrange(); });
}

void TNavigator::Arrange() {
  if (!isVisible()) {
    // Starting a QBasicTimer that already runs replaces it, so repeated calls while hidden leave
    // one timer pending.
    arrangeTimer_.start(kArrangeDelayMs, this);
    return;
  }
  ButtonWidth = 20;
  ButtonHeight = 18;
  int x = 0;
  for (int i = 0; i < TNavImages::kCount; ++i) {
    // A reference to the slot, so that the new button is stored in the array and later passes
    // reuse it.
    TNavButton *&button = buttons_[static_cast<std::size_t>(i)];
    if (!button) {
      button = new TNavButton(this, static_cast<std::uint8_t>(i));
      button->SetImage(NavImages().GetImage(i));
      button->OnClick = [this](TNavButton *sender) { ButtonClick(sender); };
      // The tip is asked of the widget under the mouse: the push button.
      GetToolTipWindow().AddTool(button->Button(), NavButtonHint(i));
    }
    button->setVisible(visible_.test(static_cast<std::size_t>(i)));
    // Hidden buttons take no room: with first and insert shown, they sit at x 0 and 20 and the
    // strip becomes 40 wide.
    if (visible_.test(static_cast<std::size_t>(i))) {
      button->setGeometry(x, 0, ButtonWidth, ButtonHeight);
      x += ButtonWidth;
    }
  }
  resize(x, height());
}

} // namespace controls
