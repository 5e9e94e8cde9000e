// Helpers over the widget toolkit: message boxes with the system's box
// types and answers, device rectangles, combo-box drop widths, enabling a
// tree of controls and filling tree widgets. They keep no state; texts are
// GBK and converted at this edge.
#pragma once

#include <string>
#include <string_view>

#include "lib/class/message_box_kinds.h"

class QComboBox;
class QPainter;
class QRect;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace rtl {
class TStringList;
class TObject;
} // namespace rtl

namespace common::widgets {

// The window that owns a box when the caller names none: the window of the
// control with the keyboard focus, else the active window (may be nullptr).
QWidget *GetOwnerWindow();
// A modal message box owned by the given window (GetOwnerWindow when none);
// the control that had the focus gets it back afterwards. Returns the
// answer; closing the box answers Cancel where the box has it, No for a
// yes/no question, else the first button's answer. Runs through RunDialog.
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned type,
                   QWidget *owner = nullptr);
// OK only, no caption.
void ShowPlainMessage(std::string_view text);
// The computer name; when none can be had, the system error number is shown
// in a plain message box and the result is empty.
std::string GetComputerNameText();

// A rectangle in the painter's logical units converted to device pixels,
// and back.
QRect RectToDevice(const QPainter &painter, const QRect &rect);
QRect RectToLogical(const QPainter &painter, const QRect &rect);

// Widens the drop-down list to the widest item (measured with four blanks
// after it) when that is wider than the box.
void FitComboDropWidth(QComboBox *combo);
// Enables or disables the control and its child controls; with recurse the
// whole tree below it.
void EnableControlTree(QWidget *control, bool enabled, bool recurse);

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
