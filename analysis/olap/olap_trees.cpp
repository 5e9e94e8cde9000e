/*
 * Implements two ownership trees: a parent holds its children through unique_ptr, and the link
 * back up is a plain pointer. References to nodes therefore survive growth and sorting of the
 * child lists, but end when the owning branch is destroyed. TTreeNode grows through InsertChild
 * and finds children by a linear search on the key, while TmemTreeNode takes in every child
 * through Adopt, which keeps both links in step.
 */
#include "analysis/olap/olap_trees.h"

#include <algorithm>

#include "analysis/olap/olap_definition.h"
#include "platform/rtl/text_case.h"

namespace analysis {

std::string TTreeNode::Key() const {
  return Value ? Value->Value : std::string();
}

TTreeNode &TTreeNode::AddChild(TolapValue *value, bool atFront) {
  return InsertChild(value, atFront ? 0 : -1);
}

TTreeNode &TTreeNode::InsertChild(TolapValue *value, int position) {
  auto node = std::make_unique<TTreeNode>(value, this);
  TTreeNode &made = *node;
  if (position < 0 || position >= ChildCount())
    children_.push_back(std::move(node));
  else
    children_.insert(children_.begin() + position, std::move(node));
  return made;
}

TTreeNode *TTreeNode::FindChild(const std::string &key) const {
  for (const auto &child : children_)
    if (rtl::SameText(child->Key(), key))
      return child.get();
  return nullptr;
}

// An existing child keeps its own value object and its place; atFront matters only when a node is
// created.
TTreeNode &TTreeNode::FindOrAddChild(TolapValue *value, bool atFront) {
  if (TTreeNode *found = FindChild(value ? value->Value : std::string()))
    return *found;
  return AddChild(value, atFront);
}

TTreeNode *TTreeNode::Child(int index) const {
  return index >= 0 && index < ChildCount() ? children_[static_cast<std::size_t>(index)].get()
                                            : nullptr;
}

// A child with two childless children plus a childless sibling gives 2 + 1 = 3. The HasChildren
// test is needed because a childless node itself returns 0.
int TTreeNode::LeafCount() const {
  int count = 0;
  for (const auto &child : children_)
    count += child->HasChildren() ? child->LeafCount() : 1;
  return count;
}

int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode *node = Parent; node; node = node->Parent)
    ++level;
  return level;
}

void TTreeNode::SortAll() {
  // Stable, so siblings whose keys compare equal keep their insertion order.
  std::stable_sort(children_.begin(), children_.end(), [](const auto &a, const auto &b) {
    return rtl::CompareText(a->Key(), b->Key()) < 0;
  });
  for (const auto &child : children_)
    child->SortAll();
}

// The level is absolute, counted from the root and not from this node. Matches are appended
// without clearing the list, and the walk does not descend below a match.
void TTreeNode::NodesAtLevel(int level, std::vector<TTreeNode *> &list) {
  for (const auto &child : children_) {
    if (child->Level() == level)
      list.push_back(child.get());
    else if (child->Level() < level)
      child->NodesAtLevel(level, list);
  }
}

TmemTreeNode *TmemTreeNode::Child(int index) const {
  return index >= 0 && index < ChildCount() ? children_[static_cast<std::size_t>(index)].get()
                                            : nullptr;
}

int TmemTreeNode::Index() const {
  if (!parent_)
    return 0;
  for (int i = 0; i < parent_->ChildCount(); ++i)
    if (parent_->Child(i) == this)
      return i;
  return 0;
}

// Unlike TTreeNode, a childless node counts itself, so the sum needs no special case.
int TmemTreeNode::LeafCount() const {
  if (children_.empty())
    return 1;
  int count = 0;
  for (const auto &child : children_)
    count += child->LeafCount();
  return count;
}

TmemTreeNode &TmemTreeNode::Adopt(std::unique_ptr<TmemTreeNode> node) {
  node->parent_ = this;
  children_.push_back(std::move(node));
  return *children_.back();
}

void TmemTreeNode::SetParent(TmemTreeNode *parent) {
  // Moving to the current parent, moving a root and moving to null all leave the tree unchanged.
  if (parent == parent_ || !parent_ || !parent)
    return;
  // A node cannot go below itself: that would cut the branch off its owner.
  for (const TmemTreeNode *up = parent; up; up = up->parent_)
    if (up == this)
      return;
  auto &siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto &child) { return child.get() == this; });
  // Ownership is taken out before the erase, which would otherwise destroy this node. Moving B out
  // of A, B, C leaves A, C, and B becomes the new parent's last child.
  std::unique_ptr<TmemTreeNode> self = std::move(*it);
  siblings.erase(it);
  parent->Adopt(std::move(self));
}

} // namespace analysis
