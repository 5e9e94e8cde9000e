/*
 * Adds tree nodes that carry two image indexes in their data, and repaints a window on demand.
 */
#include "designer/formula/forms/tree_nodes.h"

#include <QTreeWidgetItem>
#include <QWidget>

#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

QTreeWidgetItem *AddTreeNode(QTreeWidgetItem *parent, const std::string &text, int image,
                             int selectedImage) {
  if (!parent)
    return nullptr;
  auto *node = new QTreeWidgetItem(parent);
  // The cut comes after the conversion, so the limit counts QString units and cannot split a
  // two-byte GBK character.
  node->setText(0, gbk::ToQString(text).left(TreeNodeTextLimit));
  node->setData(0, TreeImageRole, image);
  node->setData(0, TreeSelectedImageRole, selectedImage);
  return node;
}

void AddTreeNodes(QTreeWidgetItem *parent, const std::vector<std::string> &texts, int image,
                  int selectedImage) {
  for (const std::string &text : texts)
    AddTreeNode(parent, text, image, selectedImage);
}

void UpdateWindowNow(QWidget *window) {
  if (window)
    window->repaint();
}

} // namespace designer::formula::forms
