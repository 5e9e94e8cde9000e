// Filling tree widgets: nodes with image indexes and a data pointer kept
// in item roles. Texts are GBK and converted at this edge.
#pragma once

#include <string_view>

class QTreeWidget;
class QTreeWidgetItem;

namespace rtl {
class TStringList;
} // namespace rtl

namespace common::widgets {

// Item data roles of tree nodes: the image, selected-image and state-image
// indexes and the node's data pointer.
constexpr int kTreeImageIndexRole = 0x0100 + 1;
constexpr int kTreeSelectedIndexRole = 0x0100 + 2;
constexpr int kTreeStateIndexRole = 0x0100 + 3;
constexpr int kTreeNodeDataRole = 0x0100 + 4;

// Adds a child of the parent (a top-level node without one); a text longer
// than 255 bytes is cut to its first 254 (never inside a character).
QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                             int imageIndex, int selectedIndex, int stateIndex);
QTreeWidgetItem *AddTreeNodeWithData(QTreeWidget *tree, QTreeWidgetItem *parent,
                                     std::string_view text, void *data, int imageIndex,
                                     int selectedIndex, int stateIndex);
// One node per item; the second form stores each item's object as data.
void AddTreeNodes(QTreeWidget *tree, QTreeWidgetItem *parent, const rtl::TStringList &items,
                  int imageIndex, int selectedIndex, int stateIndex);
void AddTreeNodesWithData(QTreeWidget *tree, QTreeWidgetItem *parent, const rtl::TStringList &items,
                          int imageIndex, int selectedIndex, int stateIndex);
// The data pointer of a node (nullptr when none).
void *TreeNodeData(const QTreeWidgetItem *node);

} // namespace common::widgets
