// Routines on any tree widget that the system's trees share: inserting
// items, their GBK text, data, state image (the check box) and has-children
// flag, hit tests and prefix search. They keep no state of their own: what
// they set lives in the items (the roles of common/widgets/tree_nodes.h)
// and in one property of the tree, its check-box style.
//
// State images as the system counts them: 0 no box, 1 an unchecked box, 2 a
// checked box. A box is drawn from Qt::CheckStateRole and only these
// routines change it: the toolkit never toggles one by itself.
#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <string_view>

class QTreeWidget;
class QTreeWidgetItem;

namespace controls {

// Hit-test flags.
enum : unsigned {
  TVHT_NOWHERE = 0x01,
  TVHT_ONITEMICON = 0x02,
  TVHT_ONITEMLABEL = 0x04,
  TVHT_ONITEMINDENT = 0x08,
  TVHT_ONITEMBUTTON = 0x10,
  TVHT_ONITEMRIGHT = 0x20,
  TVHT_ONITEMSTATEICON = 0x40,
  TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON,
};

struct TTreeHit {
  QTreeWidgetItem *Item = nullptr;
  unsigned Flags = TVHT_NOWHERE;
};

// Whether the tree shows check boxes: items inserted into such a tree get
// an unchecked box.
bool TreeHasCheckBoxStyle(const QTreeWidget *tree);
void SetTreeCheckBoxStyle(QTreeWidget *tree, bool on);

// A text item (no images, no data) under parent (the top level for
// nullptr) after insertAfter, or as the last child for nullptr.
QTreeWidgetItem *InsertTreeItem(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                                QTreeWidgetItem *insertAfter);
// The last child of parent with two image indexes and data.
QTreeWidgetItem *InsertTreeItemEx(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                                  int image, int selectedImage, void *data);
// The item's text, at most 511 bytes (never half a character).
std::string GetTreeItemText(const QTreeWidgetItem *item);
void SetTreeItemData(QTreeWidgetItem *item, void *data);
void *GetTreeItemData(const QTreeWidgetItem *item);
// The flag that shows an expand button: set, or left to the item's
// children when never set.
bool TreeItemHasChildren(const QTreeWidgetItem *item);
void SetTreeItemHasChildren(QTreeWidgetItem *item, bool hasChildren);
int GetTreeItemStateImage(const QTreeWidgetItem *item);
void SetTreeItemStateImage(QTreeWidgetItem *item, int stateImage);

// What lies under a point of the tree's viewport.
TTreeHit HitTestTree(const QTreeWidget *tree, QPoint viewportPos);
// The item whose icon, label or state icon lies under a screen point.
QTreeWidgetItem *TreeItemAtPoint(const QTreeWidget *tree, int x, int y);
// Item itself when its text begins with text (an empty text matches
// nothing), else the first match among its descendants, depth first in
// pre-order; nullptr when none.
QTreeWidgetItem *SearchTreeItemByPrefix(QTreeWidgetItem *item, std::string_view text);

// For each child of parent (the top level for nullptr), in order: routine,
// then with recursive the same for its children when it has the
// has-children flag, depth first.
void ForEachTreeItem(QTreeWidget *tree, QTreeWidgetItem *parent, bool recursive,
                     const std::function<void(QTreeWidgetItem *)> &routine);

} // namespace controls
