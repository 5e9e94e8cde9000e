// An in-memory tree control for the routines that fill and search trees
// (lib/class/tree_target.h): items in plain nodes, a dump of the tree as
// indented lines, and a hook for what expanding an item does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/class/tree_target.h"

namespace testsupport {

class MemoryTree : public lib::ITreeTarget {
public:
  struct Node {
    std::string text;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool mark = false, expanded = false;
  };

  void Clear() override { root_.children.clear(); }
  TItem AddItem(TItem parent, std::string_view text) override {
    Node *owner = parent ? static_cast<Node *>(parent) : &root_;
    owner->children.push_back(std::make_unique<Node>());
    Node *node = owner->children.back().get();
    node->text = std::string(text);
    node->parent = owner;
    return node;
  }
  void SetHasChildren(TItem item, bool has) override { static_cast<Node *>(item)->mark = has; }
  bool HasChildren(TItem item) const override {
    const Node *node = static_cast<const Node *>(item);
    return node->mark || !node->children.empty();
  }
  TItem FirstChild(TItem parent) const override {
    const Node *owner = parent ? static_cast<const Node *>(parent) : &root_;
    return owner->children.empty() ? nullptr : owner->children.front().get();
  }
  TItem NextSibling(TItem item) const override {
    const Node *node = static_cast<const Node *>(item);
    const auto &siblings = node->parent->children;
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
      if (siblings[i].get() == node)
        return siblings[i + 1].get();
    return nullptr;
  }
  TItem Parent(TItem item) const override {
    Node *parent = static_cast<Node *>(item)->parent;
    return parent == &root_ ? nullptr : parent;
  }
  std::string ItemText(TItem item) const override { return static_cast<Node *>(item)->text; }
  void Expand(TItem item) override {
    static_cast<Node *>(item)->expanded = true;
    if (OnExpand)
      OnExpand(item);
  }
  void Select(TItem item) override { selected = static_cast<Node *>(item); }

  // One line per item: indentation, text, "+" when marked expandable.
  std::vector<std::string> Dump() const {
    std::vector<std::string> lines;
    std::function<void(const Node &, int)> walk = [&](const Node &node, int depth) {
      for (const auto &child : node.children) {
        lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + child->text +
                        (child->mark && child->children.empty() ? " +" : ""));
        walk(*child, depth + 1);
      }
    };
    walk(root_, 0);
    return lines;
  }

  std::function<void(TItem)> OnExpand;
  Node *selected = nullptr;

private:
  Node root_;
};

} // namespace testsupport
