/*
 * Fills a QTreeWidget with nodes whose text, image indexes and optional data pointer all sit on
 * column 0. The list forms loop over the single-node forms, and AddTreeNodeWithData builds on
 * AddTreeNode, so the text limit and the index roles are handled in one place. TreeNodeData reads
 * back what AddTreeNodeWithData stored; the nodes do not own the objects pointed to.
 */
#include "common/widgets/tree_nodes.h"

#include <QTreeWidget>

#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"

namespace common::widgets {

namespace {

void SetNodeIndexes(QTreeWidgetItem *node, int imageIndex, int selectedIndex, int stateIndex) {
  node->setData(0, kTreeImageIndexRole, imageIndex);
  node->setData(0, kTreeSelectedIndexRole, selectedIndex);
  node->setData(0, kTreeStateIndexRole, stateIndex);
}

} // namespace

QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                             int imageIndex, int selectedIndex, int stateIndex) {
  if (!tree)
    return nullptr;
  // The limit counts GBK bytes, not characters: 255 bytes pass whole, 256 are cut to 254.
  const std::string_view shown = text.size() > 255 ? gbk::Cut(text, 254) : text;
  // The constructor appends the node and hands it to the parent or the tree, which deletes it with
  // itself.
  auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  node->setText(0, gbk::ToQString(shown));
  SetNodeIndexes(node, imageIndex, selectedIndex, stateIndex);
  return node;
}

QTreeWidgetItem *AddTreeNodeWithData(QTreeWidget *tree, QTreeWidgetItem *parent,
                                     std::string_view text, void *data, int imageIndex,
                                     int selectedIndex, int stateIndex) {
  QTreeWidgetItem *node = AddTreeNode(tree, parent, text, imageIndex, selectedIndex, stateIndex);
  if (node)
    node->setData(0, kTreeNodeDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
  return node;
}

void AddTreeNodes(QTreeWidget *tree, QTreeWidgetItem *parent, const rtl::TStringList &items,
                  int imageIndex, int selectedIndex, int stateIndex) {
  for (int i = 0; i < items.Count(); ++i)
    AddTreeNode(tree, parent, items[i], imageIndex, selectedIndex, stateIndex);
}

void AddTreeNodesWithData(QTreeWidget *tree, QTreeWidgetItem *parent, const rtl::TStringList &items,
                          int imageIndex, int selectedIndex, int stateIndex) {
  for (int i = 0; i < items.Count(); ++i)
    AddTreeNodeWithData(tree, parent, items[i], items.Objects(i), imageIndex, selectedIndex,
                        stateIndex);
}

void *TreeNodeData(const QTreeWidgetItem *node) {
  if (!node)
    return nullptr;
  // A node made without data has no value under this role, so the conversion yields 0 and the
  // result is nullptr.
  return reinterpret_cast<void *>(node->data(0, kTreeNodeDataRole).value<quintptr>());
}

} // namespace common::widgets
