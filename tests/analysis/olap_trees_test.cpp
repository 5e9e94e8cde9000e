// The value tree of the nested list layout and the heading tree of the
// cross table.
#include "analysis/olap/olap_trees.h"

#include <gtest/gtest.h>

#include "analysis/olap/olap_definition.h"

namespace {

using analysis::TmemTreeNode;
using analysis::TolapValue;
using analysis::TTreeNode;

// Keeps the order of the nodes it is given, so the comparisons below check sorting as well as
// content.
std::vector<std::string> Keys(const std::vector<TTreeNode *> &nodes) {
  std::vector<std::string> keys;
  for (const TTreeNode *node : nodes)
    keys.push_back(node->Key());
  return keys;
}

TEST(OlapTreesTest, ValueTreeFindsByKeySortsAndCountsLeaves) {
  // The nodes take addresses of these elements, so the vector gets its full size at once and is
  // declared before the root.
  std::vector<TolapValue> values(6);
  const char *keys[] = {"b", "A", "a", "2", "1", "x"};
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i].Value = keys[i];
  TTreeNode root;
  EXPECT_EQ(root.LeafCount(), 0);
  TTreeNode &b = root.FindOrAddChild(&values[0]);
  TTreeNode &upperA = root.FindOrAddChild(&values[1]);
  EXPECT_EQ(&root.FindOrAddChild(&values[2]), &upperA); // letter case ignored
  // Two leaves, since "a" returned the node of "A" and added none.
  EXPECT_EQ(root.LeafCount(), 2);
  b.AddChild(&values[3]);
  b.AddChild(&values[4], true);
  upperA.InsertChild(&values[5], -1);
  // The leaves are now "2" and "1" under "b" and "x" under "A"; a node with children no longer
  // counts itself.
  EXPECT_EQ(root.LeafCount(), 3);
  EXPECT_EQ(b.Child(0)->Level(), 2);
  EXPECT_EQ(b.Child(2), nullptr);

  // Sorts both levels: "A" moves before "b", and "1" before "2". The level 2 list follows the
  // parents' order, so "x" under "A" leads.
  root.SortAll();
  EXPECT_EQ(root.Child(0), &upperA);
  std::vector<TTreeNode *> level2;
  root.NodesAtLevel(2, level2);
  EXPECT_EQ(Keys(level2), (std::vector<std::string>{"x", "1", "2"}));
  std::vector<TTreeNode *> level1;
  root.NodesAtLevel(1, level1);
  EXPECT_EQ(Keys(level1), (std::vector<std::string>{"A", "b"}));
}

TEST(OlapTreesTest, HeadingNodesMoveBetweenParents) {
  TmemTreeNode root;
  // Unlike the value tree's root, which counts 0 when empty, a childless heading node counts as
  // one leaf.
  EXPECT_EQ(root.LeafCount(), 1);
  TmemTreeNode &left = root.AddChild("左");
  TmemTreeNode &right = root.AddChild("右");
  TmemTreeNode &leaf = left.AddChild("叶");
  left.AddChild("叶2");
  EXPECT_EQ(root.LeafCount(), 3);
  EXPECT_EQ(right.Index(), 1);

  leaf.SetParent(&left); // the same parent: nothing changes
  EXPECT_EQ(left.ChildCount(), 2);
  EXPECT_EQ(leaf.Index(), 0);
  leaf.SetParent(&right);
  EXPECT_EQ(leaf.Parent(), &right);
  EXPECT_EQ(left.ChildCount(), 1);
  EXPECT_EQ(right.Child(0), &leaf);
  EXPECT_EQ(left.Child(0)->Text, "叶2");
  // Never below itself.
  right.SetParent(&leaf);
  // The leaf is a child of "右" by now, so the move would close a loop; the parent stays the root.
  EXPECT_EQ(right.Parent(), &root);
}

} // namespace
