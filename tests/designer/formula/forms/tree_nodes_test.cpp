// Tree nodes of the designer's dialogs: no parent gives no node, long
// texts are cut by characters (never inside a double-byte one), and a
// list of texts becomes children in order with the image indexes kept.
#include <string>
#include <vector>

#include <QTreeWidget>
#include <gtest/gtest.h>

#include "designer/formula/forms/tree_nodes.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/qt_application.h"

namespace {

using namespace designer::formula::forms;

TEST(TreeNodes, NodesAreCutByCharactersAndKeepTheirImages) {
  testsupport::EnsureApplication("designer_formula_forms_tests");
  EXPECT_EQ(AddTreeNode(nullptr, "甲", 1, 2), nullptr);

  QTreeWidget tree;
  auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("root")});
  std::string longText;
  for (int i = 0; i < 300; ++i)
    longText += "税";
  QTreeWidgetItem *node = AddTreeNode(root, longText, 3, 4);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0).size(), TreeNodeTextLimit);
  EXPECT_EQ(node->text(0), gbk::ToQString(longText).left(TreeNodeTextLimit));
  EXPECT_EQ(node->data(0, TreeImageRole).toInt(), 3);
  EXPECT_EQ(node->data(0, TreeSelectedImageRole).toInt(), 4);

  AddTreeNodes(root, {"收入", "成本"}, 5, 6);
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(1)->text(0), gbk::ToQString("收入"));
  EXPECT_EQ(root->child(2)->text(0), gbk::ToQString("成本"));
  EXPECT_EQ(root->child(2)->data(0, TreeSelectedImageRole).toInt(), 6);
}

} // namespace
