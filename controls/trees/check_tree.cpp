/*
 * Keeps check states for a tree of nodes and spreads each change through it. SetState, Toggle and
 * SetNodeChecked lead to SetCheckState, which stores the state, unchecks sibling radio buttons,
 * recurses into enabled children and then lets PassUp recompute the parent, from where the upward
 * step repeats. A box or radio button has no state field: its image index is the store, so code
 * that redraws it reads State() before writing a new index. SetStateIndex is the one place that
 * assigns the index, and it reports the change through OnImageChanged.
 */
#include "controls/trees/check_tree.h"

#include <algorithm>

namespace controls {

namespace {

// The first image of each kind for unchecked, checked and grayed; a grayed
// radio button shows unchecked.
int BaseImage(std::uint8_t kind, std::uint8_t state) {
  static constexpr int kBox[] = {1, 2, 3};
  static constexpr int kRadio[] = {4, 5, 4};
  // Larger states are clamped to grayed, which keeps the index inside the three-entry arrays.
  const int s = state > kGrayed ? kGrayed : state;
  if (kind == kCheckBox)
    return kBox[s];
  if (kind == kCheckRadio)
    return kRadio[s];
  return -1;
}

bool PassesStates(std::uint8_t kind) {
  return kind == kCheckBox || kind == kCheckHidden;
}

// Depth-first, a parent before its children. The stored bytes are matched to nodes by position in
// this order, so another order would give them to the wrong nodes.
void CollectNodes(const TCheckTreeNode &parent, std::vector<TCheckTreeNode *> &out) {
  for (int i = 0; i < parent.Count(); ++i) {
    out.push_back(parent.Item(i));
    CollectNodes(*parent.Item(i), out);
  }
}

// Climbs from node towards the top; a node counts as inside itself, and a null node is inside
// nothing.
bool Contains(const TCheckTreeNode *outer, const TCheckTreeNode *node) {
  for (const TCheckTreeNode *n = node; n; n = n->Parent())
    if (n == outer)
      return true;
  return false;
}

} // namespace

std::uint8_t StateOfImageIndex(int index) {
  switch (index) {
  case 2:
  case 5:
  case 7:
  case 10:
  case 12:
  case 15:
    return kChecked;
  case 3:
  case 8:
  case 13:
    return kGrayed;
  default:
    // Index -1 reads as unchecked, so a node without a mark has a defined state.
    return index >= -1 && index <= 15 ? kUnchecked : kGrayed;
  }
}

// ---- node

std::uint8_t TCheckTreeNode::State() const {
  return kind_ == kCheckHidden ? customState_ : StateOfImageIndex(stateIndex_);
}

void TCheckTreeNode::SetState(std::uint8_t state) {
  if (state != State())
    SetCheckState(state, true, true);
}

void TCheckTreeNode::SetEnabled(bool enabled) {
  if (enabled == enabled_)
    return;
  // Set before the image is recomputed, because ImageIndexFor looks at it. State() still decodes
  // the old index: a checked flat box goes from 2 to 12 and stays checked.
  enabled_ = enabled;
  if (kind_ == kCheckBox || kind_ == kCheckRadio)
    SetCheckState(State(), false, false);
}

int TCheckTreeNode::ImageIndexFor(std::uint8_t state) const {
  const int base = BaseImage(kind_, state);
  if (base < 0)
    return -1;
  // Disabled wins over 3D: a checked box, base 2, gives 12 when disabled and 7 in 3D. Under
  // cfHotTrack the flat index is returned, and UpdateHotImage adds the 5.
  if (!enabled_)
    return base + 10;
  return tree_.flatness_ == TCheckFlatness::cfAlways3d ? base + 5 : base;
}

void TCheckTreeNode::SetStateIndex(int index) {
  if (index == stateIndex_)
    return;
  stateIndex_ = index;
  if (tree_.OnImageChanged)
    tree_.OnImageChanged(*this);
}

void TCheckTreeNode::UpdateHotImage(bool hot) {
  if ((kind_ != kCheckBox && kind_ != kCheckRadio) || !enabled_ ||
      tree_.flatness_ == TCheckFlatness::cfAlways3d)
    return;
  // Flat and 3D indexes decode to the same state, so switching between 2 and 7 loses nothing.
  const int base = BaseImage(kind_, State());
  SetStateIndex(hot ? base + 5 : base);
}

const std::vector<std::unique_ptr<TCheckTreeNode>> &TCheckTreeNode::Siblings() const {
  return parent_->children_;
}

// The index is written before UpdateHotImage, which reads the state back from it. Checking a hot
// flat box therefore goes from 6 to 2 to 7, and the listener hears of both steps.
void TCheckTreeNode::SetCheckState(std::uint8_t state, bool passDown, bool passUp) {
  if (kind_ == kCheckBox || kind_ == kCheckRadio)
    SetStateIndex(ImageIndexFor(state));
  UpdateHotImage(tree_.hot_ == this);
  if (kind_ == kCheckHidden)
    customState_ = state;
  // Radio buttons are exclusive among their siblings; top-level nodes are
  // siblings under the tree itself.
  if (kind_ == kCheckRadio && state == kChecked)
    for (const auto &sibling : Siblings())
      if (sibling.get() != this && sibling->kind_ == kCheckRadio)
        sibling->SetCheckState(kUnchecked, false, false);
  // Grayed is not passed down, since it describes differing children and is no value for them to
  // take.
  if (passDown && PassesStates(kind_) && CheckChildren && state != kGrayed) {
    // PassUp looks at all the siblings, so one call from one disabled child is enough. With an
    // enabled child now checked and a disabled one still unchecked, this node turns grayed.
    TCheckTreeNode *lastDisabled = nullptr;
    for (const auto &child : children_) {
      if (child->enabled_)
        child->SetCheckState(state, true, false);
      else
        lastDisabled = child.get();
    }
    // A disabled child keeps its state, so this node may be mixed after all.
    if (lastDisabled)
      lastDisabled->PassUp();
  }
  if (passUp)
    PassUp();
}

void TCheckTreeNode::PassUp() {
  TCheckTreeNode *parent = Parent();
  // The CheckParent flag tested is the child's own. The climb ends at a top-level node, whose
  // Parent() is null.
  if (!PassesStates(kind_) || !CheckParent || !parent)
    return;
  bool any = false;
  bool allChecked = true;
  bool allUnchecked = true;
  for (const auto &child : parent->children_) {
    if (!PassesStates(child->kind_))
      continue;
    any = true;
    const std::uint8_t s = child->State();
    // One grayed child settles the result, whatever the others hold.
    if (s == kGrayed) {
      allChecked = allUnchecked = false;
      break;
    }
    (s == kChecked ? allUnchecked : allChecked) = false;
    if (!allChecked && !allUnchecked)
      break;
  }
  const std::uint8_t state = !any || allChecked ? kChecked : allUnchecked ? kUnchecked : kGrayed;
  // Not passed down, or the result would overwrite the children it was computed from; passed up,
  // so the grandparent is recomputed too.
  parent->SetCheckState(state, false, true);
}

void TCheckTreeNode::Assign(const TCheckTreeNode &source) {
  kind_ = source.kind_;
  CheckChildren = source.CheckChildren;
  CheckParent = source.CheckParent;
  SetStateIndex(source.stateIndex_);
}

TCheckTreeNode *TCheckTreeNode::Parent() const {
  // The tree's root is hidden from callers: a node whose owner has no owner itself is top-level.
  return parent_ && parent_->parent_ ? parent_ : nullptr;
}

// ---- tree

TCheckTree::TCheckTree() : root_(new TCheckTreeNode(*this, nullptr)) {}

TCheckTree::~TCheckTree() = default;

TCheckTreeNode *TCheckTree::Add(TCheckTreeNode *parent, std::string_view text) {
  TCheckTreeNode *owner = parent ? parent : root_.get();
  // Plain new, because the constructor is private and std::make_unique could not call it.
  owner->children_.emplace_back(new TCheckTreeNode(*this, owner));
  TCheckTreeNode *node = owner->children_.back().get();
  node->Text = std::string(text);
  return node;
}

void TCheckTree::Delete(TCheckTreeNode *node) {
  if (!node || node == root_.get())
    return;
  // Also covers a hot node further down in the deleted branch, which would otherwise leave hot_
  // dangling.
  if (Contains(node, hot_))
    hot_ = nullptr;
  auto &siblings = node->parent_->children_;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [node](const auto &sibling) { return sibling.get() == node; }));
}

void TCheckTree::Clear() {
  hot_ = nullptr;
  root_->children_.clear();
}

std::vector<TCheckTreeNode *> TCheckTree::Nodes() const {
  std::vector<TCheckTreeNode *> nodes;
  CollectNodes(*root_, nodes);
  return nodes;
}

void TCheckTree::SetFlatness(TCheckFlatness flatness) {
  if (flatness == flatness_)
    return;
  flatness_ = flatness;
  // Each state is decoded from the old image and drawn again for the new flatness: a checked box
  // goes from 7 to 2 when 3D is switched off.
  for (TCheckTreeNode *node : Nodes())
    node->SetCheckState(node->State(), false, false);
}

bool TCheckTree::IsNodeChecked(const TCheckTreeNode *node) const {
  if (!node)
    return false;
  const std::uint8_t state = node->State();
  if (GrayedIsChecked && PassesStates(node->kind_))
    return state == kChecked || state == kGrayed;
  return state == kChecked;
}

void TCheckTree::SetNodeChecked(TCheckTreeNode *node, bool checked) {
  if (node)
    node->SetState(checked ? kChecked : kUnchecked);
}

void TCheckTree::SetNodeCheckKind(TCheckTreeNode *node, std::uint8_t kind) {
  if (!node || node->kind_ == kind)
    return;
  // The state the node shows now, whatever its old kind kept it in.
  const std::uint8_t state = node->State();
  node->kind_ = kind;
  if (kind == kCheckBox || kind == kCheckRadio) {
    // Maps the kept state onto the new kind's images: a checked flat box, 2, becomes radio image
    // 5, and sibling radio buttons are unchecked.
    node->SetCheckState(state, false, false);
    return;
  }
  if (kind == kCheckHidden)
    node->customState_ = state;
  node->SetStateIndex(-1);
}

void TCheckTree::SetAllChecked(bool checked) {
  // Disabled nodes change as well, since SetState does not look at the enabled flag. When
  // checking, each radio button unchecks its siblings, so the last of a group stays checked.
  for (TCheckTreeNode *node : Nodes())
    SetNodeChecked(node, checked);
}

bool TCheckTree::Toggle(TCheckTreeNode *node) {
  if (!node || !node->enabled_)
    return false;
  if (node->kind_ == kCheckRadio) {
    node->SetCheckState(kChecked, true, true);
    return true;
  }
  if (node->kind_ != kCheckBox)
    return false;
  // Kept to notice a check that had no effect. From grayed, a disabled unchecked child brings the
  // node back to grayed, equal to before, so it is cleared; from unchecked the same result differs
  // and stands.
  const std::uint8_t before = node->State();
  if (before == kChecked) {
    node->SetCheckState(kUnchecked, true, true);
    return true;
  }
  node->SetCheckState(kChecked, true, true);
  // A grayed node whose disabled children keep it mixed clears instead.
  if (node->State() == before)
    node->SetCheckState(kUnchecked, true, true);
  return true;
}

void TCheckTree::SetHotNode(TCheckTreeNode *node) {
  if (node == hot_)
    return;
  TCheckTreeNode *old = hot_;
  // Switched before either image changes, so a listener that asks for HotNode() gets the new one.
  hot_ = node;
  if (old)
    old->UpdateHotImage(false);
  if (node)
    node->UpdateHotImage(true);
}

std::string TCheckTree::CheckNodesData() const {
  std::string bytes;
  for (const TCheckTreeNode *node : Nodes()) {
    bytes += static_cast<char>(node->kind_);
    bytes += static_cast<char>(node->enabled_ ? 1 : 0);
  }
  return bytes;
}

void TCheckTree::ReadCheckNodesData(std::string_view bytes) {
  const std::vector<TCheckTreeNode *> nodes = Nodes();
  // Halving drops an odd last byte: 5 bytes fill two nodes.
  const std::size_t count = std::min(nodes.size(), bytes.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    nodes[i]->kind_ = static_cast<std::uint8_t>(bytes[2 * i]);
    nodes[i]->enabled_ = bytes[2 * i + 1] != 0;
  }
}

} // namespace controls
