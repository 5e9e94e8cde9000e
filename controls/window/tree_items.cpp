/*
 * Gives any QTreeWidget items with GBK text, image indexes, a data pointer and a state image. Both
 * insert routines go through one helper, which also stores the data and state image with the
 * setters that callers use later. The state image decides the box: its setter derives the drawn
 * check state from it. Hit tests rebuild the layout the delegate draws, while the search and the
 * walk recurse through the children.
 */
#include "controls/window/tree_items.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

constexpr char kCheckBoxStyle[] = "treeCheckBoxes";

// The item's own hit regions, computed as the default delegate lays the
// item out.
class TLayoutDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::initStyleOption;
};

// A new item after insertAfter, or last for nullptr. A tree with check
// boxes gives it an unchecked box.
QTreeWidgetItem *NewItem(QTreeWidget *tree, QTreeWidgetItem *parent, QTreeWidgetItem *insertAfter,
                         std::string_view text, int image, int selectedImage, void *data) {
  if (!tree)
    return nullptr;
  // Qt puts a new item first when its predecessor is null, so appending needs the last sibling:
  // with three children that is child(2). With no siblings null is right, as first and last are
  // then the same place.
  if (!insertAfter) {
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    insertAfter =
        count > 0 ? (parent ? parent->child(count - 1) : tree->topLevelItem(count - 1)) : nullptr;
  }
  auto *item =
      parent ? new QTreeWidgetItem(parent, insertAfter) : new QTreeWidgetItem(tree, insertAfter);
  item->setText(0, gbk::ToQString(text));
  item->setData(0, common::widgets::kTreeImageIndexRole, image);
  item->setData(0, common::widgets::kTreeSelectedIndexRole, selectedImage);
  SetTreeItemData(item, data);
  SetTreeItemStateImage(item, TreeHasCheckBoxStyle(tree) ? 1 : 0);
  return item;
}

} // namespace

bool TreeHasCheckBoxStyle(const QTreeWidget *tree) {
  return tree && tree->property(kCheckBoxStyle).toBool();
}

// Only records the style. Items already in the tree keep their state image, so a caller who
// changes a filled tree must update them too, as TTreeview::SetCheckBoxes does.
void SetTreeCheckBoxStyle(QTreeWidget *tree, bool on) {
  tree->setProperty(kCheckBoxStyle, on);
}

QTreeWidgetItem *InsertTreeItem(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                                QTreeWidgetItem *insertAfter) {
  return NewItem(tree, parent, insertAfter, text, 0, 0, nullptr);
}

QTreeWidgetItem *InsertTreeItemEx(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                                  int image, int selectedImage, void *data) {
  return NewItem(tree, parent, nullptr, text, image, selectedImage, data);
}

std::string GetTreeItemText(const QTreeWidgetItem *item) {
  if (!item)
    return {};
  const std::string text = gbk::FromQString(item->text(0));
  return std::string(gbk::Cut(text, 511));
}

// The pointer is stored as a plain integer, so the item neither owns nor frees what it points to.
void SetTreeItemData(QTreeWidgetItem *item, void *data) {
  if (item)
    item->setData(0, common::widgets::kTreeNodeDataRole,
                  QVariant::fromValue(reinterpret_cast<quintptr>(data)));
}

void *GetTreeItemData(const QTreeWidgetItem *item) {
  return common::widgets::TreeNodeData(item);
}

bool TreeItemHasChildren(const QTreeWidgetItem *item) {
  if (!item)
    return false;
  switch (item->childIndicatorPolicy()) {
  case QTreeWidgetItem::ShowIndicator:
    return true;
  case QTreeWidgetItem::DontShowIndicator:
    return false;
  default:
    return item->childCount() > 0;
  }
}

// Fixes the flag either way, and the real child count no longer matters: an item with five
// children set to false reports none, and ForEachTreeItem does not descend into it.
void SetTreeItemHasChildren(QTreeWidgetItem *item, bool hasChildren) {
  if (item)
    item->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicator);
}

int GetTreeItemStateImage(const QTreeWidgetItem *item) {
  return item ? item->data(0, common::widgets::kTreeStateIndexRole).toInt() : 0;
}

void SetTreeItemStateImage(QTreeWidgetItem *item, int stateImage) {
  if (!item)
    return;
  item->setData(0, common::widgets::kTreeStateIndexRole, stateImage);
  // Boxes change only through here, never by the toolkit's own clicks.
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  switch (stateImage) {
  case 1:
    item->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    break;
  case 2:
    item->setData(0, Qt::CheckStateRole, Qt::Checked);
    break;
  // An invalid variant removes the check state, so no box is drawn. A number above 2 also lands
  // here, yet GetTreeItemStateImage still returns it.
  default:
    item->setData(0, Qt::CheckStateRole, QVariant());
    break;
  }
}

TTreeHit HitTestTree(const QTreeWidget *tree, QPoint pos) {
  const QModelIndex index = tree->indexAt(pos);
  QTreeWidgetItem *item = tree->itemFromIndex(index.siblingAtColumn(0));
  if (!item)
    return {};
  const QRect rect = tree->visualRect(index.siblingAtColumn(0));
  if (pos.x() < rect.left()) {
    // The expand button stands in the last step of the indentation.
    const bool decorated = tree->rootIsDecorated() || item->parent();
    // With an indentation of 20 and a rect starting at 40, x from 20 to 39 is the button and
    // anything further left is plain indent.
    const bool button =
        decorated && TreeItemHasChildren(item) && pos.x() >= rect.left() - tree->indentation();
    return {item, button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT};
  }
  QStyleOptionViewItem option;
  option.initFrom(tree->viewport());
  option.rect = rect;
  const int iconSize = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
  // The size must be set before initStyleOption, which fits the item's icon into it. A tree
  // without an icon size of its own uses the style's small icon.
  option.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(iconSize, iconSize);
  TLayoutDelegate().initStyleOption(&option, index.siblingAtColumn(0));
  const QStyle *style = tree->style();
  if (option.features.testFlag(QStyleOptionViewItem::HasCheckIndicator) &&
      style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).contains(pos))
    return {item, TVHT_ONITEMSTATEICON};
  if (option.features.testFlag(QStyleOptionViewItem::HasDecoration) &&
      style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, tree).contains(pos))
    return {item, TVHT_ONITEMICON};
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
  // The style's text rectangle can reach past the words, so the label's end is measured. With
  // text.left() 60, a text 50 wide and margin 3, the label covers x from 60 to 115; beyond that is
  // TVHT_ONITEMRIGHT.
  const int labelRight =
      text.left() + option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
  if (pos.x() >= text.left() && pos.x() < labelRight)
    return {item, TVHT_ONITEMLABEL};
  return {item, TVHT_ONITEMRIGHT};
}

QTreeWidgetItem *TreeItemAtPoint(const QTreeWidget *tree, int x, int y) {
  const TTreeHit hit = HitTestTree(tree, tree->viewport()->mapFromGlobal(QPoint(x, y)));
  return (hit.Flags & TVHT_ONITEM) ? hit.Item : nullptr;
}

QTreeWidgetItem *SearchTreeItemByPrefix(QTreeWidgetItem *item, std::string_view text) {
  if (!item || text.empty())
    return nullptr;
  if (GetTreeItemText(item).starts_with(text))
    return item;
  // Goes by the real children, not the has-children flag, so items whose flag is off are searched
  // as well.
  for (int i = 0; i < item->childCount(); ++i)
    if (QTreeWidgetItem *found = SearchTreeItemByPrefix(item->child(i), text))
      return found;
  return nullptr;
}

void ForEachTreeItem(QTreeWidget *tree, QTreeWidgetItem *parent, bool recursive,
                     const std::function<void(QTreeWidgetItem *)> &routine) {
  const int count = parent ? parent->childCount() : tree->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem *item = parent ? parent->child(i) : tree->topLevelItem(i);
    routine(item);
    // The item is used again after routine, so routine must not delete it. Children that routine
    // adds to it are still visited, because their count is read only in the nested call; this
    // level's count is already fixed.
    if (recursive && TreeItemHasChildren(item))
      ForEachTreeItem(tree, item, true, routine);
  }
}

} // namespace controls
