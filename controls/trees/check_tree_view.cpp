/*
 * Shows a TCheckTree as a Qt tree widget and keeps the two in step. Every node added here gets one
 * widget item: items_ leads from node to item, and the item holds the node's address for the way
 * back. Input handlers call Toggle or SetHotNode on the rules; the rules report new image indexes
 * through OnImageChanged, ShowImage copies the index into the item's data, and the delegate paints
 * from there. Adding and deleting must touch both trees, in an order that leaves no item pointing
 * to a freed node.
 */
#include "controls/trees/check_tree_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <array>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

constexpr int kImageSize = 16;
// Holds the node's address as an integer; it must differ from kTreeStateIndexRole, which is set on
// the same item.
constexpr int kNodeRole = Qt::UserRole + 0x40;

enum class TLook { Flat, Raised3d, Inactive };

// A check box or radio button in (2, 2)-(15, 15), as the system draws its
// button frames: flat with a thin shadow edge, 3D with a sunken two-tone
// edge, inactive on the face colour with gray marks.
QPixmap DrawStateImage(bool radio, std::uint8_t state, TLook look) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QColor shadow(0x80, 0x80, 0x80), dark(0x40, 0x40, 0x40), light(0xD4, 0xD0, 0xC8);
  // Inactive and grayed share the light face and gray mark, so an inactive checked box looks the
  // same as an inactive grayed one.
  const QColor face = look == TLook::Inactive || state == kGrayed ? light : QColor(Qt::white);
  const QColor mark = look == TLook::Inactive || state == kGrayed ? shadow : QColor(Qt::black);
  const QRectF box(2, 2, 13, 13);
  if (radio) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(face);
    painter.setPen(QPen(shadow, 1));
    // The half-pixel inset centres the one-pixel pen on whole pixels.
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    if (look == TLook::Raised3d) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(dark, 1));
      // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: 45 to
      // 225 degrees is the upper left half.
      painter.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), 45 * 16, 180 * 16);
    }
    if (state == kChecked) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(mark);
      painter.drawEllipse(QRectF(6.5, 6.5, 5, 5));
    }
    return pixmap;
  }
  painter.fillRect(box, face);
  painter.setPen(shadow);
  // A one-pixel outline reaches one pixel past the given size, so 12 here covers the same 13
  // pixels as the fill.
  painter.drawRect(QRect(2, 2, 12, 12));
  if (look == TLook::Raised3d) {
    painter.setPen(dark);
    painter.drawLine(3, 3, 13, 3);
    painter.drawLine(3, 3, 3, 13);
    // Drawn after the shadow frame, because these lines replace its bottom and right edges.
    painter.setPen(Qt::white);
    painter.drawLine(2, 14, 14, 14);
    painter.drawLine(14, 2, 14, 14);
  }
  if (state != kUnchecked) {
    QPainterPath tick;
    tick.moveTo(5, 8);
    tick.lineTo(7, 10);
    tick.lineTo(11, 5);
    // Switched on only now, so that the straight frame lines stay sharp.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(mark, 2));
    painter.drawPath(tick);
  }
  return pixmap;
}

std::array<QPixmap, 16> MakeStateImages() {
  std::array<QPixmap, 16> images;
  images[0] = QPixmap(kImageSize, kImageSize);
  images[0].fill(Qt::transparent);
  // The order must match ImageIndexFor: the sets start at 1, 6 and 11, so a checked box is 2, 7 or
  // 12, that is base, base + 5 and base + 10.
  const TLook looks[] = {TLook::Flat, TLook::Raised3d, TLook::Inactive};
  for (int set = 0; set < 3; ++set) {
    const int first = 1 + 5 * set;
    images[first] = DrawStateImage(false, kUnchecked, looks[set]);
    images[first + 1] = DrawStateImage(false, kChecked, looks[set]);
    images[first + 2] = DrawStateImage(false, kGrayed, looks[set]);
    images[first + 3] = DrawStateImage(true, kUnchecked, looks[set]);
    images[first + 4] = DrawStateImage(true, kChecked, looks[set]);
  }
  return images;
}

bool HasImage(int index) {
  return index >= 0 && index < 16;
}

// Draws the state image of column 0 before the item's own content.
class TStateImageDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const QVariant state = index.data(common::widgets::kTreeStateIndexRole);
    // An item without state data yields an invalid QVariant, which toInt() would turn into 0, a
    // blank image; isValid() keeps such items from being indented.
    if (index.column() != 0 || !state.isValid() || !HasImage(state.toInt())) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QRect &r = option.rect;
    // Centred in the row: a 20-pixel row puts the image 2 pixels down.
    painter->drawPixmap(r.left(), r.top() + (r.height() - kImageSize) / 2,
                        TCheckTreeView::StateImage(state.toInt()));
    QStyleOptionViewItem rest(option);
    rest.rect.setLeft(r.left() + kImageSize);
    QStyledItemDelegate::paint(painter, rest, index);
  }

  // Adds the same 16 pixels that paint takes from the left; without them the text would be short
  // of room.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariant state = index.data(common::widgets::kTreeStateIndexRole);
    if (index.column() == 0 && state.isValid() && HasImage(state.toInt()))
      size = QSize(size.width() + kImageSize, std::max(size.height(), kImageSize));
    return size;
  }
};

} // namespace

TCheckTreeView::TCheckTreeView(QWidget *parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setItemDelegate(new TStateImageDelegate(this));
  // Without tracking, Qt sends move events only while a button is held, and hot tracking would not
  // follow the mouse.
  setMouseTracking(true);
  tree_.OnImageChanged = [this](TCheckTreeNode &node) { ShowImage(node); };
}

TCheckTreeView::~TCheckTreeView() {
  // Members are destroyed in reverse order, items_ before tree_, so the callback is cut before it
  // could look into a destroyed map.
  tree_.OnImageChanged = nullptr;
}

const QPixmap &TCheckTreeView::StateImage(int index) {
  // Built on first use, since a QPixmap needs a running GUI application. An index outside 0..15
  // gives the blank image.
  static const std::array<QPixmap, 16> images = MakeStateImages();
  return images[static_cast<std::size_t>(HasImage(index) ? index : 0)];
}

TCheckTreeNode *TCheckTreeView::AddNode(TCheckTreeNode *parent, std::string_view text) {
  QTreeWidgetItem *parentItem = ItemOf(parent);
  // A parent this view does not know is refused before either tree is touched.
  if (parent && !parentItem)
    return nullptr;
  TCheckTreeNode *node = tree_.Add(parent, text);
  auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
  item->setText(0, gbk::ToQString(text));
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  // Must be in place before the node gets a kind, because ShowImage drops changes of nodes without
  // an entry.
  items_[node] = item;
  return node;
}

void TCheckTreeView::DeleteNode(TCheckTreeNode *node) {
  QTreeWidgetItem *item = ItemOf(node);
  if (!item)
    return;
  std::vector<TCheckTreeNode *> gone{node};
  // The list grows while it is walked, level by level; indexes stay valid when push_back
  // reallocates, iterators would not.
  for (std::size_t i = 0; i < gone.size(); ++i)
    for (int c = 0; c < gone[i]->Count(); ++c)
      gone.push_back(gone[i]->Item(c));
  for (TCheckTreeNode *n : gone)
    items_.erase(n);
  // Deletes the child items as well. The nodes are freed afterwards, so signals sent while the
  // item goes can still follow its stored address.
  delete item;
  tree_.Delete(node);
}

void TCheckTreeView::ClearNodes() {
  items_.clear();
  clear();
  tree_.Clear();
}

QTreeWidgetItem *TCheckTreeView::ItemOf(const TCheckTreeNode *node) const {
  const auto found = items_.find(node);
  return found == items_.end() ? nullptr : found->second;
}

TCheckTreeNode *TCheckTreeView::NodeOf(const QTreeWidgetItem *item) const {
  if (!item)
    return nullptr;
  // An item without a stored address gives 0, hence nullptr.
  return reinterpret_cast<TCheckTreeNode *>(item->data(0, kNodeRole).value<quintptr>());
}

void TCheckTreeView::ShowImage(const TCheckTreeNode &node) {
  if (QTreeWidgetItem *item = ItemOf(&node))
    item->setData(0, common::widgets::kTreeStateIndexRole, node.StateIndex());
}

void TCheckTreeView::SetHotTrack(bool on) {
  hotTrack_ = on;
  if (!on)
    tree_.SetHotNode(nullptr);
}

QRect TCheckTreeView::StateImageRect(const TCheckTreeNode *node) const {
  QTreeWidgetItem *item = ItemOf(node);
  if (!item || !HasImage(node->StateIndex()))
    return {};
  const QRect r = visualItemRect(item);
  // As tall as the row, not the image, so a click just above or below the picture still counts.
  return r.isEmpty() ? QRect() : QRect(r.left(), r.top(), kImageSize, r.height());
}

TCheckTreeNode *TCheckTreeView::StateImageAt(const QPoint &pos) const {
  TCheckTreeNode *node = NodeOf(itemAt(pos));
  return node && StateImageRect(node).contains(pos) ? node : nullptr;
}

void TCheckTreeView::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // Space ends here even when nothing toggles, so QTreeWidget does not act on it too.
    tree_.Toggle(NodeOf(currentItem()));
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void TCheckTreeView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    if (TCheckTreeNode *node = StateImageAt(event->position().toPoint())) {
      // The base handler is skipped for this click, so focus is taken here; the current item stays
      // as it was.
      setFocus(Qt::MouseFocusReason);
      tree_.Toggle(node);
      event->accept();
      return;
    }
  }
  QTreeWidget::mousePressEvent(event);
}

void TCheckTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
  // The press already toggled; the node neither expands nor collapses.
  if (event->button() == Qt::LeftButton && StateImageAt(event->position().toPoint())) {
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void TCheckTreeView::mouseMoveEvent(QMouseEvent *event) {
  if (hotTrack_ && tree_.Flatness() == TCheckFlatness::cfHotTrack)
    tree_.SetHotNode(NodeOf(itemAt(event->position().toPoint())));
  QTreeWidget::mouseMoveEvent(event);
}

bool TCheckTreeView::viewportEvent(QEvent *event) {
  // The mouse leaves the viewport, not the outer widget, so the event is caught here; otherwise
  // the last node would keep its 3D image.
  if (event->type() == QEvent::Leave)
    tree_.SetHotNode(nullptr);
  return QTreeWidget::viewportEvent(event);
}

} // namespace controls
