/*
 * Drops a tree window down from a tool button and takes it away again. Left presses, double clicks
 * in the tree and the events caught by eventFilter lead to ShowDropDown, which keeps dropped_ in
 * step with the window. A double click asks onTreeSelect_ before it closes the drop-down; losing
 * the focus, Enter and Escape close it through CloseWithoutPick without asking.
 */
#include "controls/trees/tree_drop_button.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "platform/gui/font_service.h"

namespace controls {

QPoint DropDownPosition(const QRect &buttonOnScreen, int formHeight, int screenBottom) {
  const int x = buttonOnScreen.left();
  const int y = buttonOnScreen.top() + buttonOnScreen.height();
  if (screenBottom - y >= formHeight)
    return {x, y};
  // With a form 208 high, a button at top 700 and 24 high and a screen bottom of 900, y is 724 and
  // only 176 remain, so the top becomes 724 - 24 - 208 = 492.
  return {x, std::max(0, y - buttonOnScreen.height() - formHeight)};
}

TFormTreeView::TFormTreeView()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      TreeView(new QTreeWidget(this)) {
  setFont(gui::DefaultGuiFont());
  resize(224, 208);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(TreeView);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setFrameShape(QFrame::NoFrame);
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(19);
}

void TFormTreeView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are cut by
  // one to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TToolButton2::TToolButton2(QWidget *toolBar) : QToolButton(toolBar), form_(new TFormTreeView) {
  Tree()->installEventFilter(this);
  connect(Tree(), &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClicked(); });
}

TToolButton2::~TToolButton2() {
  // form_ is freed after this body, so the filter goes first: events sent while the tree is torn
  // down must not reach a half-destroyed button.
  Tree()->removeEventFilter(this);
}

void TToolButton2::PlaceLast() {
  auto *bar = qobject_cast<QToolBar *>(parentWidget());
  if (!bar)
    return;
  // A widget is moved on a tool bar by moving its action.
  if (QAction *action = bar->actionAt(geometry().center());
      action && bar->widgetForAction(action) == this) {
    // Adding the removed action again appends it behind the others.
    bar->removeAction(action);
    bar->addAction(action);
    return;
  }
  bar->addWidget(this);
}

void TToolButton2::ShowDropDown(bool show) {
  if (show == dropped_)
    return;
  // Set before the window hides: the tree may lose the focus during hide, and eventFilter ignores
  // that once dropped_ is false.
  dropped_ = show;
  if (!show) {
    form_->hide();
    return;
  }
  const QRect button(mapToGlobal(QPoint(0, 0)), size());
  const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
  const int screenBottom = where ? where->geometry().top() + where->geometry().height() : 0;
  form_->move(DropDownPosition(button, form_->height(), screenBottom));
  form_->show();
  form_->activateWindow();
  Tree()->setFocus(Qt::PopupFocusReason);
}

void TToolButton2::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QToolButton::mousePressEvent(event);
    return;
  }
  ShowDropDown(!dropped_);
  event->accept();
}

void TToolButton2::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    QToolButton::mouseReleaseEvent(event);
  else
    event->accept();
}

void TToolButton2::TreeDoubleClicked() {
  bool accept = true;
  if (onTreeSelect_)
    onTreeSelect_(Tree(), Tree()->currentItem(), accept);
  if (accept) {
    ShowDropDown(false);
    setDown(false);
  }
}

void TToolButton2::CloseWithoutPick() {
  ShowDropDown(false);
  if (QWidget *bar = parentWidget())
    if (QWidget *owner = bar->parentWidget())
      owner->setFocus(Qt::OtherFocusReason);
  setDown(false);
}

bool TToolButton2::eventFilter(QObject *watched, QEvent *event) {
  if (watched != Tree() || !dropped_)
    return QToolButton::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    CloseWithoutPick();
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
      CloseWithoutPick();
  }
  // The tree still gets the event.
  return false;
}

} // namespace controls
