// The check tree's rules, kept apart from its widget so that they are
// tested without a display: nodes with a check box, a radio button or a
// hidden state, passing states down to children and up to parents (a
// parent is grayed when its children differ), toggling, hot tracking and
// the stored kinds-and-enabled bytes.
//
// The state of a node with a mark lives in its state image index, as the
// widget shows it (16 images: blank; flat check box unchecked, checked,
// grayed; flat radio unchecked, checked; the same five in 3D; the same five
// disabled). A hidden-state node keeps its state in CustomState.
//
// Life cycle: the tree owns its nodes; a node lives until it or its parent
// is deleted or the tree is cleared. Whoever shows the tree hears of every
// image change through OnImageChanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

// Check kinds and check states.
constexpr std::uint8_t kCheckNone = 0, kCheckBox = 1, kCheckRadio = 2, kCheckHidden = 3;
constexpr std::uint8_t kUnchecked = 0, kChecked = 1, kGrayed = 2;
enum class TCheckFlatness { cfAlwaysFlat, cfAlways3d, cfHotTrack };

// The state an image index stands for: 2, 5, 7, 10, 12, 15 checked; 3, 8,
// 13 grayed; the rest of -1..15 unchecked; anything else grayed.
std::uint8_t StateOfImageIndex(int index);

class TCheckTree;

class TCheckTreeNode {
public:
  TCheckTreeNode(const TCheckTreeNode &) = delete;
  TCheckTreeNode &operator=(const TCheckTreeNode &) = delete;

  // nullptr for a top-level node.
  TCheckTreeNode *Parent() const;
  int Count() const { return static_cast<int>(children_.size()); }
  TCheckTreeNode *Item(int index) const { return children_[static_cast<std::size_t>(index)].get(); }
  bool HasChildren() const { return !children_.empty(); }

  std::string Text; // GBK
  void *Data = nullptr;
  // A node's new state goes to its children; a node's change recomputes
  // its parent.
  bool CheckChildren = true;
  bool CheckParent = true;

  std::uint8_t CheckKind() const { return kind_; }
  std::uint8_t CustomState() const { return customState_; }
  bool Enabled() const { return enabled_; }
  // A disabled node does not toggle and shows the disabled images.
  void SetEnabled(bool enabled);
  int StateIndex() const { return stateIndex_; }

  // Unchecked, checked or grayed: CustomState for a hidden-state node, else
  // what the image shows.
  std::uint8_t State() const;
  // Both passes, only when the state differs.
  void SetState(std::uint8_t state);
  void SetChecked(bool checked) { SetState(checked ? kChecked : kUnchecked); }
  void SetCheckState(std::uint8_t state, bool passDown, bool passUp);
  // The hot image (3D) while the mouse is over a flat node.
  void UpdateHotImage(bool hot);
  // Image index, kind and both pass flags of another node.
  void Assign(const TCheckTreeNode &source);

private:
  friend class TCheckTree;
  TCheckTreeNode(TCheckTree &tree, TCheckTreeNode *parent) : tree_(tree), parent_(parent) {}

  // The image of a state: -1 for kinds without a mark; disabled adds 10,
  // 3D adds 5.
  int ImageIndexFor(std::uint8_t state) const;
  void SetStateIndex(int index);
  // The parent recomputed from its children of kinds 1 and 3.
  void PassUp();
  const std::vector<std::unique_ptr<TCheckTreeNode>> &Siblings() const;

  TCheckTree &tree_;
  TCheckTreeNode *parent_;
  std::vector<std::unique_ptr<TCheckTreeNode>> children_;
  std::uint8_t kind_ = kCheckNone; // new nodes show no mark until given a kind
  std::uint8_t customState_ = kUnchecked;
  bool enabled_ = true;
  int stateIndex_ = -1;
};

class TCheckTree {
public:
  TCheckTree();
  ~TCheckTree();
  TCheckTree(const TCheckTree &) = delete;
  TCheckTree &operator=(const TCheckTree &) = delete;

  // Adds a last child (a top-level node when parent is nullptr).
  TCheckTreeNode *Add(TCheckTreeNode *parent, std::string_view text);
  // Frees the node and everything below it.
  void Delete(TCheckTreeNode *node);
  void Clear();
  int TopCount() const { return root_->Count(); }
  TCheckTreeNode *Top(int index) const { return root_->Item(index); }
  // Every node, each before its children (the node list's order).
  std::vector<TCheckTreeNode *> Nodes() const;

  // A grayed node of kinds 1 and 3 counts as checked.
  bool GrayedIsChecked = false;
  TCheckFlatness Flatness() const { return flatness_; }
  // Re-applies every node's image when it changes.
  void SetFlatness(TCheckFlatness flatness);

  bool IsNodeChecked(const TCheckTreeNode *node) const;
  // Checked or unchecked, passing both ways when the state changes.
  void SetNodeChecked(TCheckTreeNode *node, bool checked);
  void SetNodeCheckKind(TCheckTreeNode *node, std::uint8_t kind);
  void SetAllChecked(bool checked);
  // What a click on the state image or Space does; false when the node
  // does not toggle (missing, disabled, kinds 0 and 3).
  bool Toggle(TCheckTreeNode *node);

  // The node under the mouse while hot tracking (nullptr: none).
  TCheckTreeNode *HotNode() const { return hot_; }
  void SetHotNode(TCheckTreeNode *node);

  // Two bytes a node in list order: the kind and the enabled flag.
  std::string CheckNodesData() const;
  // Kinds and enabled flags back, node by node, images left as they are;
  // extra bytes are ignored and nodes past the end keep theirs.
  void ReadCheckNodesData(std::string_view bytes);

  // Told after a node's image index changed.
  std::function<void(TCheckTreeNode &)> OnImageChanged;

private:
  friend class TCheckTreeNode;

  std::unique_ptr<TCheckTreeNode> root_; // holds the top-level nodes
  TCheckFlatness flatness_ = TCheckFlatness::cfAlwaysFlat;
  TCheckTreeNode *hot_ = nullptr;
};

} // namespace controls
