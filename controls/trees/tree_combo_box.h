// TTreeCombobox: the combo box whose drop-down is a tree, as code cells
// use it (the codes of a code group, optionally with check boxes to pick
// several). The tree is made on first use as a pop-up beside the box and
// filled through TreeTarget(); it keeps its items and size while hidden.
// The box knows nothing of code groups: whoever binds one sets the leaf
// test and the loader of an expandable item's children.
//
// Rules: a picked item gives the box its text; with leaf only an item
// with children is not taken (Enter expands it instead) and cannot be
// checked; the excluded item is never taken or checked; with check boxes
// the text is the codes (item texts up to their first blank) of every
// checked item, each once unless duplicates are allowed. Check boxes here
// do not pass their state to parents or children.
#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "controls/entry/lookup_combo_box.h"
#include "controls/trees/check_tree_view.h"
#include "lib/class/tree_target.h"

namespace controls {

// Where the drop-down tree opens for a box at `box` (screen coordinates)
// on a desktop `desk`: at least 300 high and as wide as the larger of 250
// and the box; below the box unless the room there is smaller than the
// height and than the room above; cut to the room on its side and to the
// desktop's right edge.
QRect PlaceDropDownTree(const QRect &box, const QRect &desk, QSize current);

class TTreeCombobox : public TMyCombobox {
public:
  using TBeforeAcceptEvent = std::function<void(TTreeCombobox *sender, bool &accept)>;

  explicit TTreeCombobox(QWidget *parent, bool dropDownList = false);
  ~TTreeCombobox() override;

  // The drop-down tree, made on first use.
  TCheckTreeView *Tree();
  // Fills and walks Tree().
  lib::ITreeTarget &TreeTarget();
  bool TreeShown() const;
  // Opens or closes the drop-down; failures to place it are ignored.
  void ShowTree(bool show);
  // Takes the tree's choice into the box; false when nothing was taken.
  bool Accept();
  std::string CheckedCodes() const;
  // Whether a typed text may stand: with leaf only, only leaf codes.
  bool AcceptsText(std::string_view text) const;
  // The text becomes the box's only item.
  void SetText(std::string_view text) override;

  bool CheckBoxes = false; // set before the tree is filled
  bool AllowDuplicates = false;
  bool LeafOnly = false;
  TCheckTreeNode *ExcludedItem = nullptr;
  TBeforeAcceptEvent OnBeforeAccept;
  TNotifyEvent OnAfterAccept;
  TNotifyEvent OnTreeDropDown;
  // Bound with a code group: the leaf test, and what expanding an item
  // marked expandable that has no child items yet adds under it.
  std::function<bool(std::string_view code)> IsLeafCode;
  std::function<void(lib::ITreeTarget &target, lib::ITreeTarget::TItem item)> OnLoadChildren;

protected:
  bool AcceptLookupCode(std::string_view code) override { return AcceptsText(code); }
  bool WndProc(QEvent *event, const TPrevious &previous) override;

private:
  class TTarget;
  class TPopup;
  friend class TPopup;

  bool ItemHasChildren(const TCheckTreeNode *node) const;
  bool CanCheck(const TCheckTreeNode *node) const;
  void LoadChildren(TCheckTreeNode *node);
  void TreeKey(int key);
  void ChecksChanged();

  TPopup *tree_ = nullptr; // owned by Qt through its parent
  std::unique_ptr<TTarget> target_;
};

} // namespace controls
