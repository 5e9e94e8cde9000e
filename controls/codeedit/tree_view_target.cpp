/*
 * Lets the code-tree routines work on a QTreeWidget by turning their opaque item handles into
 * widget items. A null handle stands for the root or for no item.
 */
#include "controls/codeedit/tree_view_target.h"

#include "controls/window/tree_items.h"

namespace controls::codeedit {

void TTreeviewLoad::Clear() {
  tree_.clear();
}

lib::ITreeTarget::TItem TTreeviewLoad::AddItem(TItem parent, std::string_view text) {
  return controls::InsertTreeItem(&tree_, ItemOf(parent), text, nullptr);
}

void TTreeviewLoad::SetHasChildren(TItem item, bool hasChildren) {
  controls::SetTreeItemHasChildren(ItemOf(item), hasChildren);
}

bool TTreeviewLoad::HasChildren(TItem item) const {
  return controls::TreeItemHasChildren(ItemOf(item));
}

// A null parent asks for the first top-level item, so a walk over the tree can start without a
// handle.
lib::ITreeTarget::TItem TTreeviewLoad::FirstChild(TItem parent) const {
  if (!parent)
    return tree_.topLevelItemCount() ? tree_.topLevelItem(0) : nullptr;
  QTreeWidgetItem *item = ItemOf(parent);
  return item->childCount() ? item->child(0) : nullptr;
}

// Top-level items have no parent and are looked up in the widget itself. Past the last sibling Qt
// returns null, which ends the walk.
lib::ITreeTarget::TItem TTreeviewLoad::NextSibling(TItem item) const {
  QTreeWidgetItem *it = ItemOf(item);
  if (QTreeWidgetItem *parent = it->parent())
    return parent->child(parent->indexOfChild(it) + 1);
  return tree_.topLevelItem(tree_.indexOfTopLevelItem(it) + 1);
}

lib::ITreeTarget::TItem TTreeviewLoad::Parent(TItem item) const {
  return ItemOf(item)->parent();
}

std::string TTreeviewLoad::ItemText(TItem item) const {
  return controls::GetTreeItemText(ItemOf(item));
}

void TTreeviewLoad::Expand(TItem item) {
  ItemOf(item)->setExpanded(true);
}

void TTreeviewLoad::Select(TItem item) {
  tree_.setCurrentItem(ItemOf(item));
  tree_.scrollToItem(ItemOf(item));
}

} // namespace controls::codeedit
