// The trees the multi-dimensional builders keep their dimension values in.
// TTreeNode: the combinations of values that occur, children found by the
// value's key (letter case ignored); the nested list layout walks it.
// TmemTreeNode: a heading tree whose nodes can move to another parent; the
// cross table's heading nodes derive from it. Each node owns its children.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace analysis {

struct TolapValue;

class TTreeNode {
public:
  explicit TTreeNode(TolapValue *value = nullptr, TTreeNode *parent = nullptr)
      : Value(value), Parent(parent) {}

  // Appended, or first when `atFront`.
  TTreeNode &AddChild(TolapValue *value, bool atFront = false);
  // At the position; -1 (or past the end) appends.
  TTreeNode &InsertChild(TolapValue *value, int position);
  TTreeNode &FindOrAddChild(TolapValue *value, bool atFront = false);
  TTreeNode *FindChild(const std::string &key) const;
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TTreeNode *Child(int index) const;
  bool HasChildren() const { return !children_.empty(); }
  // 0 without children; a child without children counts 1.
  int LeafCount() const;
  int Level() const;
  // Every node's children by key, in the system's name order.
  void SortAll();
  // The nodes of that level below this one, depth first.
  void NodesAtLevel(int level, std::vector<TTreeNode *> &list);
  std::string Key() const;

  TolapValue *Value; // not owned; nullptr for the root
  TTreeNode *Parent;

private:
  std::vector<std::unique_ptr<TTreeNode>> children_;
};

class TmemTreeNode {
public:
  TmemTreeNode() = default;
  virtual ~TmemTreeNode() = default;
  TmemTreeNode(const TmemTreeNode &) = delete;
  TmemTreeNode &operator=(const TmemTreeNode &) = delete;

  // A child of the node class given, its text and parent set.
  template <class Node = TmemTreeNode> Node &AddChild(const std::string &text) {
    auto node = std::make_unique<Node>();
    Node &made = *node;
    Adopt(std::move(node)).Text = text;
    return made;
  }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TmemTreeNode *Child(int index) const;
  // Position among the parent's children; 0 for a root.
  int Index() const;
  bool HasChildren() const { return !children_.empty(); }
  // 1 without children.
  int LeafCount() const;
  TmemTreeNode *Parent() const { return parent_; }
  // Moves the node (with its children) under another parent; the node
  // must not be a root, whose owner is its creator.
  void SetParent(TmemTreeNode *parent);
  void SetText(const std::string &text) { Text = text; }

  std::string Text;

private:
  TmemTreeNode &Adopt(std::unique_ptr<TmemTreeNode> node);

  TmemTreeNode *parent_ = nullptr;
  std::vector<std::unique_ptr<TmemTreeNode>> children_;
};

} // namespace analysis
