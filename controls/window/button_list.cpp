/*
 * Wraps a Qt push button and a Qt list as TWindows and works out how wide a list must be. Each
 * constructor makes its control and hands it to AttachControl; a press of the button then runs
 * through Click to OnClick, while its paint events pass WndProc, where OnDrawItem can take over.
 * List texts come in as GBK, and the width is estimated from their GBK byte counts.
 */
#include "controls/window/button_list.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

TRpButton::TRpButton(QWidget *parent, Qt::WindowFlags flags) : TWindow(parent, flags) {
  button_ = new TControlOf<QPushButton>(this);
  AttachControl(button_);
  connect(button_, &QPushButton::clicked, this, [this] { Guarded([this] { Click(); }); });
}

void TRpButton::SetBitmap(const QPixmap &bitmap) {
  button_->setIcon(QIcon(bitmap));
  button_->setIconSize(bitmap.size());
}

void TRpButton::Click() {
  if (OnClick)
    OnClick(this);
}

bool TRpButton::WndProc(QEvent *event, const TPrevious &previous) {
  if (event->type() == QEvent::Paint && Receiver() == button_ && OnDrawItem) {
    QPainter painter(button_);
    TDrawItem item;
    item.Painter = &painter;
    item.Rect = button_->rect();
    item.Pressed = button_->isDown();
    item.Focused = button_->hasFocus();
    item.Disabled = !button_->isEnabled();
    OnDrawItem(this, item);
    // Returning here skips TWindow::WndProc, so the toolkit does not draw over the owner's
    // picture.
    return true;
  }
  return TWindow::WndProc(event, previous);
}

TRpListBox::TRpListBox(QWidget *parent, Qt::WindowFlags flags) : TWindow(parent, flags) {
  list_ = new TScrolledControlOf<QListWidget>(this);
  AttachControl(list_);
}

int TRpListBox::AddString(std::string_view text) {
  list_->addItem(gbk::ToQString(text));
  return list_->count() - 1;
}

std::intptr_t TRpListBox::GetItemData(int index) const {
  const QListWidgetItem *item = list_->item(index);
  // 0 stands for a missing item as well as for one without data.
  return item ? item->data(Qt::UserRole).value<qintptr>() : 0;
}

void TRpListBox::SetItemData(int index, std::intptr_t data) {
  if (QListWidgetItem *item = list_->item(index))
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<qintptr>(data)));
}

int ListBoxExtentWidth(const QListWidget *list, int minWidth) {
  const double sampleWidth = gui::TextWidth(list->font(), "abcdef你好");
  int widest = minWidth;
  for (int i = 0; i < list->count(); ++i) {
    // With a sample 81 wide, 5 bytes give 40.5, rounded to 40, and 25 bytes give 202.5, rounded to
    // 202; a list of these two returns 302 for minWidth 0.
    const std::size_t bytes = gbk::FromQString(list->item(i)->text()).size();
    // nearbyint rounds half to even in the default rounding mode.
    const int width =
        static_cast<int>(std::nearbyint(static_cast<double>(bytes) / 10.0 * sampleWidth));
    widest = std::max(widest, width);
  }
  return widest + 100;
}

void SetListBoxExtent(QListWidget *list) {
  // A list scrolls sideways over its widest item, so every item is made as
  // wide as the extent.
  const int extent = ListBoxExtentWidth(list, 0);
  // The row keeps its height. Items added later are not widened until the next call.
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setSizeHint(QSize(extent, list->sizeHintForRow(i)));
}

} // namespace controls
