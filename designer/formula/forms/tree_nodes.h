// Nodes of the designer's tree views (the indicator and formula dialogs'
// lists): each node keeps the image indexes of the tree's image list in
// its data, shown as the tree's own icons choose.
#pragma once

#include <string>
#include <vector>

#include <Qt>

class QTreeWidgetItem;
class QWidget;

namespace designer::formula::forms {

inline constexpr int TreeImageRole = Qt::UserRole + 1;
inline constexpr int TreeSelectedImageRole = Qt::UserRole + 2;
// A node's text is cut to this many characters.
inline constexpr int TreeNodeTextLimit = 250;

// A child node of `parent` with the (GBK) text; nullptr without a parent.
QTreeWidgetItem *AddTreeNode(QTreeWidgetItem *parent, const std::string &text, int image,
                             int selectedImage);
// One such node per text, in order.
void AddTreeNodes(QTreeWidgetItem *parent, const std::vector<std::string> &texts, int image,
                  int selectedImage);
// Paints what is waiting to be painted at once.
void UpdateWindowNow(QWidget *window);

} // namespace designer::formula::forms
