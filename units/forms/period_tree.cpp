/*
 * Builds the caption tree below a year node and owns the period objects its nodes point to.
 * AddBbqNodes looks up each caption with FindNodeByText, adds what is missing and stores the
 * address of a registered object in the node as an integer, which NodeBbqInfor turns back into a
 * pointer. The registry alone owns the objects, so deleting a node frees none of them.
 */
#include "units/forms/periods/period_tree.h"

#include <QTreeWidget>

#include <memory>
#include <vector>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/period_relations.h"

namespace units::forms {

namespace {

// Holding the objects by unique_ptr keeps their addresses fixed when the vector grows, which the
// pointers kept in tree nodes depend on.
std::vector<std::unique_ptr<TBBQinfor>> &BbqInforRegistry() {
  static std::vector<std::unique_ptr<TBBQinfor>> registry;
  return registry;
}

void AttachBbqInfor(QTreeWidgetItem *node, const std::string &bbq) {
  node->setData(0, common::widgets::kTreeNodeDataRole,
                QVariant::fromValue(reinterpret_cast<quintptr>(NewBbqInfor(bbq))));
}

} // namespace

TBBQinfor *NewBbqInfor(const std::string &bbq) {
  BbqInforRegistry().push_back(std::make_unique<TBBQinfor>(bbq));
  return BbqInforRegistry().back().get();
}

void FreeBbqInfors() {
  BbqInforRegistry().clear();
}

int BbqInforCount() {
  return static_cast<int>(BbqInforRegistry().size());
}

TBBQinfor *NodeBbqInfor(const QTreeWidgetItem *node) {
  return static_cast<TBBQinfor *>(common::widgets::TreeNodeData(node));
}

QTreeWidgetItem *FindNodeByText(QTreeWidgetItem *node, std::string_view text) {
  if (!node)
    return nullptr;
  if (node->text(0) == gbk::ToQString(text))
    return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QTreeWidgetItem *found = FindNodeByText(node->child(i), text))
      return found;
  return nullptr;
}

// Only the first four bytes of the year text count: with "2023" the code "202301" passes and
// "202401" raises the exception. A year text shorter than four bytes refuses any code.
void AddBbqNodes(std::string_view yearText, const rtl::TStringList &codes, QTreeWidget *tree,
                 int imageIndex, int kind, QTreeWidgetItem *yearNode) {
  // Every code is checked before the first node is added.
  for (const std::string &code : codes)
    if (code.size() < 4 || yearText.size() < 4 || code.compare(0, 4, yearText.substr(0, 4)) != 0)
      throw rtl::Exception(BbqYearMismatchText);
  for (const std::string &code : codes) {
    const std::string first = taskmodel::BbqTreeCaption1(code, kind);
    QTreeWidgetItem *firstNode = FindNodeByText(yearNode, first);
    if (!firstNode)
      firstNode = common::widgets::AddTreeNode(tree, yearNode, first, imageIndex, imageIndex, -1);
    const std::string second = taskmodel::BbqTreeCaption2(code, kind);
    if (rtl::Trim(second).empty()) {
      // A later code with the same first caption replaces the node's pointer; the earlier object
      // stays registered and counted until FreeBbqInfors.
      AttachBbqInfor(firstNode, code);
    } else if (!FindNodeByText(firstNode, second)) {
      QTreeWidgetItem *secondNode =
          common::widgets::AddTreeNode(tree, firstNode, second, imageIndex, imageIndex, -1);
      AttachBbqInfor(secondNode, code);
    }
  }
}

} // namespace units::forms
