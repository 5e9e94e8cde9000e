/*
 * Checks how check states move through a tree of nodes that needs no widget: up from children to
 * parent, down from parent to children, and sideways among radio buttons. A node is added, given a
 * check kind and then changed through itself or through the tree; the tests read back its state
 * and the index of the image that shows it. Kind, enabling, flatness and the hot node together
 * decide that index. The last two tests follow the image-change event and the bytes that store the
 * nodes' settings.
 */
#include "controls/trees/check_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace controls;

// A parent check box with check-box children, all unchecked.
struct Family {
  // The tree stands before the parent because members are built in this order, and the parent's
  // initializer already adds a node to the tree.
  TCheckTree tree;
  TCheckTreeNode *parent;
  std::vector<TCheckTreeNode *> children;

  explicit Family(int count) : parent(tree.Add(nullptr, "父")) {
    tree.SetNodeCheckKind(parent, kCheckBox);
    for (int i = 0; i < count; ++i) {
      children.push_back(tree.Add(parent, "子" + std::to_string(i)));
      tree.SetNodeCheckKind(children.back(), kCheckBox);
    }
  }
  // Writes the parent's state, a colon and the children's states in order, one digit each: 0
  // unchecked, 1 checked, 2 grayed. With only the first of three children checked this gives
  // 2:100.
  std::string States() const {
    std::string s(1, static_cast<char>('0' + parent->State()));
    s += ':';
    for (const TCheckTreeNode *c : children)
      s += static_cast<char>('0' + c->State());
    return s;
  }
};

TEST(CheckTreeRules, StateReadFromAnImageIndex) {
  // Indexes -2 to 17.
  const std::string expected = "g"
                               "uuuc"
                               "gucucgu"
                               "cucgucg"
                               "g";
  // A character's place in the expected text is its index plus 2. Images 1 to 3 are the unchecked,
  // checked and grayed box, 4 and 5 the two radio states, and the same five follow from 6 and from
  // 11. Indexes -1 and 0 read as unchecked; -2, 16 and 17 read as grayed.
  std::string got;
  for (int index = -2; index <= 17; ++index)
    got += "ucg"[StateOfImageIndex(index)];
  EXPECT_EQ(got, expected);
}

TEST(CheckTreeRules, ChildrenGrayCheckAndFollowTheirParent) {
  Family f(3);
  f.children[0]->SetChecked(true);
  EXPECT_EQ(f.States(), "2:100");
  f.children[1]->SetChecked(true);
  f.children[2]->SetChecked(true);
  EXPECT_EQ(f.States(), "1:111");
  f.children[1]->SetChecked(false);
  EXPECT_EQ(f.States(), "2:101");
  // Checking the parent goes down to its children, so the mixed 2:101 becomes 1:111. Toggling the
  // now checked parent clears them again.
  f.tree.SetNodeChecked(f.parent, true);
  EXPECT_EQ(f.States(), "1:111");
  f.tree.Toggle(f.parent);
  EXPECT_EQ(f.States(), "0:000");
}

TEST(CheckTreeRules, PassingStopsWhereTheNodeSaysSo) {
  Family down(2);
  down.parent->CheckChildren = false;
  down.tree.SetNodeChecked(down.parent, true);
  EXPECT_EQ(down.States(), "1:00");

  Family up(2);
  // The flag is read on the child that changes, so this child is checked without its parent being
  // worked out anew. The other child still passes its change up, and the parent then counts both.
  up.children[0]->CheckParent = false;
  up.children[0]->SetChecked(true);
  EXPECT_EQ(up.States(), "0:10");
  up.children[1]->SetChecked(true); // the parent looks at every child
  EXPECT_EQ(up.States(), "1:11");
}

TEST(CheckTreeRules, ADisabledChildKeepsItsParentMixed) {
  Family f(3);
  f.children[2]->SetEnabled(false);
  EXPECT_FALSE(f.tree.Toggle(f.children[2]));
  // The toggle reports success although the parent ends grayed: the disabled child keeps its 0,
  // and the parent's state is worked out from 1, 1 and 0.
  EXPECT_TRUE(f.tree.Toggle(f.parent));
  EXPECT_EQ(f.States(), "2:110");
  EXPECT_TRUE(f.tree.Toggle(f.parent)); // grayed again after checking: cleared
  EXPECT_EQ(f.States(), "0:000");
  // Disabled boxes use images 11 to 13, so 11 is the unchecked one.
  EXPECT_EQ(f.children[2]->StateIndex(), 11);
}

TEST(CheckTreeRules, GrandchildrenPassBothWays) {
  Family f(2);
  TCheckTreeNode *grandchild = f.tree.Add(f.children[0], "孙");
  f.tree.SetNodeCheckKind(grandchild, kCheckBox);
  // The change climbs two levels. The grandchild is an only child, so children[0] becomes fully
  // checked, while the top parent has one of two checked and turns gray.
  grandchild->SetChecked(true);
  EXPECT_EQ(f.children[0]->State(), kChecked);
  EXPECT_EQ(f.States(), "2:10");
  f.tree.SetNodeChecked(f.parent, false);
  EXPECT_EQ(grandchild->State(), kUnchecked);
}

TEST(CheckTreeRules, RadioButtonsAreExclusiveAmongSiblings) {
  TCheckTree tree;
  TCheckTreeNode *parent = tree.Add(nullptr, "期");
  std::vector<TCheckTreeNode *> radios;
  for (const char *name : {"一月", "二月", "三月"}) {
    radios.push_back(tree.Add(parent, name));
    tree.SetNodeCheckKind(radios.back(), kCheckRadio);
  }
  TCheckTreeNode *box = tree.Add(parent, "全部");
  tree.SetNodeCheckKind(box, kCheckBox);
  // The box is checked before the radios are toggled, so that a group clearing every sibling,
  // whatever its kind, would show up here.
  box->SetChecked(true);
  EXPECT_TRUE(tree.Toggle(radios[0]));
  EXPECT_TRUE(tree.Toggle(radios[1]));
  EXPECT_EQ(radios[0]->State(), kUnchecked);
  EXPECT_EQ(radios[1]->State(), kChecked);
  EXPECT_EQ(box->State(), kChecked); // other kinds are left alone
  // Toggling a radio that is already checked succeeds but does not clear it; only choosing a
  // sibling does.
  EXPECT_TRUE(tree.Toggle(radios[1]));
  EXPECT_EQ(radios[1]->State(), kChecked);
  EXPECT_EQ(radios[1]->StateIndex(), 5);
  radios[1]->SetCheckState(kGrayed, false, false); // a grayed radio shows unchecked
  EXPECT_EQ(radios[1]->StateIndex(), 4);

  // Nodes without a parent form a group too: the top-level radios exclude each other just as
  // children of one node do.
  TCheckTreeNode *top1 = tree.Add(nullptr, "甲");
  TCheckTreeNode *top2 = tree.Add(nullptr, "乙");
  tree.SetNodeCheckKind(top1, kCheckRadio);
  tree.SetNodeCheckKind(top2, kCheckRadio);
  tree.Toggle(top1);
  tree.Toggle(top2);
  EXPECT_EQ(top1->State(), kUnchecked);
  EXPECT_EQ(top2->State(), kChecked);
}

TEST(CheckTreeRules, GrayedCountsAsCheckedOnlyWhenAsked) {
  Family f(2);
  TCheckTreeNode *radio = f.tree.Add(nullptr, "单");
  f.tree.SetNodeCheckKind(radio, kCheckRadio);
  f.children[0]->SetChecked(true);
  ASSERT_EQ(f.parent->State(), kGrayed);
  EXPECT_FALSE(f.tree.IsNodeChecked(f.parent));
  // The option changes only the answer of IsNodeChecked for a grayed node. The states stay the
  // same, and unchecked nodes are still reported as unchecked.
  f.tree.GrayedIsChecked = true;
  EXPECT_TRUE(f.tree.IsNodeChecked(f.parent));
  EXPECT_TRUE(f.tree.IsNodeChecked(f.children[0]));
  EXPECT_FALSE(f.tree.IsNodeChecked(f.children[1]));
  EXPECT_FALSE(f.tree.IsNodeChecked(radio));
}

TEST(CheckTreeRules, KindChangesKeepTheStateAndSetTheImage) {
  TCheckTree tree;
  TCheckTreeNode *node = tree.Add(nullptr, "表");
  EXPECT_EQ(node->CheckKind(), kCheckNone);
  EXPECT_EQ(node->StateIndex(), -1);
  EXPECT_FALSE(tree.Toggle(node));
  tree.SetNodeCheckKind(node, kCheckBox);
  EXPECT_EQ(node->StateIndex(), 1);
  node->SetChecked(true);
  // A hidden kind shows no image and refuses Toggle, yet the checked state lives on and comes back
  // as image 2 when the node is a check box again. With kCheckNone the node no longer counts as
  // checked.
  tree.SetNodeCheckKind(node, kCheckHidden);
  EXPECT_EQ(node->StateIndex(), -1);
  EXPECT_EQ(node->CustomState(), kChecked);
  EXPECT_TRUE(tree.IsNodeChecked(node));
  EXPECT_FALSE(tree.Toggle(node));
  tree.SetNodeCheckKind(node, kCheckBox);
  EXPECT_EQ(node->StateIndex(), 2);
  tree.SetNodeCheckKind(node, kCheckNone);
  EXPECT_EQ(node->StateIndex(), -1);
  EXPECT_FALSE(tree.IsNodeChecked(node));
}

TEST(CheckTreeRules, HiddenStateNodesPassLikeCheckBoxes) {
  Family f(2);
  f.tree.SetNodeCheckKind(f.parent, kCheckHidden);
  f.children[0]->SetChecked(true);
  EXPECT_EQ(f.parent->CustomState(), kGrayed);
  // Setting the state of a hidden parent passes down to its children as a checked box would, which
  // turns 2:10 into 1:11.
  f.parent->SetState(kChecked);
  EXPECT_EQ(f.States(), "1:11");
  f.tree.SetAllChecked(false);
  EXPECT_EQ(f.States(), "0:00");
}

TEST(CheckTreeRules, ImageFollowsFlatnessEnablingAndTheHotNode) {
  struct Case {
    std::uint8_t kind;
    std::uint8_t state;
    bool enabled;
    TCheckFlatness flatness;
    bool hot;
    int image;
  };
  using F = TCheckFlatness;
  // The image is a base plus the state: 1 for a box or 4 for a radio, plus 5 when drawn 3d, or
  // plus 10 when disabled, whatever the flatness. A grayed hot box under cfHotTrack gives 1 + 5 +
  // 2 = 8; a checked disabled radio gives 4 + 10 + 1 = 15. Being hot matters only under
  // cfHotTrack.
  const Case cases[] = {
      {kCheckBox, kUnchecked, true, F::cfAlwaysFlat, false, 1},
      {kCheckBox, kChecked, true, F::cfAlwaysFlat, false, 2},
      {kCheckBox, kGrayed, true, F::cfHotTrack, false, 3},
      {kCheckBox, kGrayed, true, F::cfHotTrack, true, 8},
      {kCheckBox, kChecked, true, F::cfAlways3d, false, 7},
      {kCheckBox, kChecked, true, F::cfAlways3d, true, 7},
      {kCheckBox, kChecked, false, F::cfHotTrack, true, 12},
      {kCheckBox, kGrayed, false, F::cfAlways3d, false, 13},
      {kCheckRadio, kChecked, true, F::cfAlwaysFlat, false, 5},
      {kCheckRadio, kUnchecked, true, F::cfHotTrack, true, 9},
      {kCheckRadio, kChecked, true, F::cfAlways3d, false, 10},
      {kCheckRadio, kChecked, false, F::cfAlwaysFlat, false, 15},
      {kCheckHidden, kChecked, true, F::cfAlways3d, true, -1},
  };
  for (const Case &c : cases) {
    TCheckTree tree;
    TCheckTreeNode *node = tree.Add(nullptr, "项");
    tree.SetNodeCheckKind(node, c.kind);
    node->SetEnabled(c.enabled);
    tree.SetFlatness(c.flatness);
    node->SetCheckState(c.state, false, false);
    if (c.hot)
      tree.SetHotNode(node);
    // Kind and state are bytes, so they are cast to int to be printed as numbers and not as
    // characters.
    EXPECT_EQ(node->StateIndex(), c.image)
        << int(c.kind) << " state " << int(c.state) << " enabled " << c.enabled << " flatness "
        << int(c.flatness) << " hot " << c.hot;
    EXPECT_EQ(node->State(), c.state == kGrayed && c.kind == kCheckRadio ? kUnchecked : c.state);
  }
}

TEST(CheckTreeRules, HotNodeMovesAndFlatnessReappliesImages) {
  std::vector<std::string> changed;
  TCheckTree tree;
  // The event comes only when an index really changes. Switching to cfHotTrack with no hot node
  // reports nothing, moving the heat from a to b reports a=1 and b=6, and cfAlways3d then reports
  // only a=6 because b already shows 6.
  tree.OnImageChanged = [&](TCheckTreeNode &n) {
    changed.push_back(n.Text + "=" + std::to_string(n.StateIndex()));
  };
  TCheckTreeNode *a = tree.Add(nullptr, "a");
  TCheckTreeNode *b = tree.Add(nullptr, "b");
  tree.SetNodeCheckKind(a, kCheckBox);
  tree.SetNodeCheckKind(b, kCheckBox);
  tree.SetFlatness(TCheckFlatness::cfHotTrack);
  tree.SetHotNode(a);
  tree.SetHotNode(b);
  tree.SetFlatness(TCheckFlatness::cfAlways3d);
  // Deleting the hot node must also clear the tree's pointer to it, or HotNode would return a node
  // that is gone.
  tree.Delete(b);
  EXPECT_EQ(tree.HotNode(), nullptr);
  EXPECT_EQ(changed, (std::vector<std::string>{"a=1", "b=1", "a=6", "a=1", "b=6", "a=6"}));
}

TEST(CheckTreeRules, NodesDataHoldsKindAndEnabledInListOrder) {
  TCheckTree tree;
  TCheckTreeNode *first = tree.Add(nullptr, "一");
  TCheckTreeNode *child = tree.Add(first, "一之一");
  TCheckTreeNode *second = tree.Add(nullptr, "二");
  tree.SetNodeCheckKind(first, kCheckBox);
  tree.SetNodeCheckKind(second, kCheckRadio);
  child->SetEnabled(false);
  const std::string bytes = tree.CheckNodesData();
  // Each node takes two bytes, kind and then enabled, so the disabled child without a kind gives
  // 00 00. The length 6 is passed because a plain C string would end at the first zero byte.
  EXPECT_EQ(bytes, std::string("\x01\x01\x00\x00\x02\x01", 6));

  TCheckTree copy;
  TCheckTreeNode *c1 = copy.Add(nullptr, "一");
  TCheckTreeNode *c2 = copy.Add(c1, "一之一");
  TCheckTreeNode *c3 = copy.Add(nullptr, "二");
  // Five bytes hold two whole pairs and the kind byte of the third node. Without its second byte
  // that pair is not applied, so c3 keeps kCheckNone.
  copy.ReadCheckNodesData(bytes.substr(0, 5)); // a short tail is left alone
  EXPECT_EQ(c1->CheckKind(), kCheckBox);
  EXPECT_FALSE(c2->Enabled());
  EXPECT_EQ(c3->CheckKind(), kCheckNone);
  EXPECT_EQ(c1->StateIndex(), -1); // images stay as they were
  EXPECT_EQ(copy.Nodes(), (std::vector<TCheckTreeNode *>{c1, c2, c3}));
}

} // namespace
