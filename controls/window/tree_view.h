// The system's tree window: a TWindow wrapping a tree widget, with check
// boxes driven by code lists. An item's text holds a code, a blank and a
// caption, so its code is the text before the first blank.
//
// Selection, expansion, deletion and check-box clicks are offered to the
// overridable operations (Changing, Change, Expanding, DeleteItem,
// CheckChanging, CheckChanged, RightClick), whose defaults fire the events
// of the same meaning. Changing and Expanding may refuse; collapsing is
// never refused. Items deleted while the window is destroyed fire nothing.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <string>
#include <string_view>

#include "controls/window/tree_items.h"
#include "controls/window/window.h"

namespace controls {

// Tree styles a caller chooses.
enum : unsigned {
  TVS_HASBUTTONS = 0x01,
  TVS_HASLINES = 0x02,
  TVS_LINESATROOT = 0x04,
  TVS_SHOWSELALWAYS = 0x20,
  TVS_CHECKBOXES = 0x100,
};

class TTreeview : public TWindow {
  Q_OBJECT
public:
  using TItemEvent = std::function<void(TTreeview *sender, QTreeWidgetItem *item)>;
  using TAllowItemEvent =
      std::function<void(TTreeview *sender, QTreeWidgetItem *item, bool &allow)>;

  explicit TTreeview(QWidget *parent = nullptr,
                     unsigned treeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                     Qt::WindowFlags flags = {});
  ~TTreeview() override;

  // Asked for a double click on an item's label; Continue starts true, false
  // swallows the double click (no expanding, no handlers, no events).
  std::function<void(QTreeWidgetItem *item, bool &continueClick)> OnDblClickItem;
  // The selection has changed.
  std::function<void(TTreeview *sender, QTreeWidgetItem *current, QTreeWidgetItem *previous)>
      OnChange;
  // The selection is about to change; Allow starts true.
  std::function<void(TTreeview *sender, QTreeWidgetItem *oldItem, QTreeWidgetItem *newItem,
                     bool &allow)>
      OnChanging;
  TAllowItemEvent OnExpanding;
  TItemEvent OnDeleteItem;
  // A click on an item's check box; Allow starts true.
  TAllowItemEvent OnCheckChanging;
  // The box of an item has been toggled by a click.
  TItemEvent OnCheckChanged;

  QTreeWidget *Tree() const { return tree_; }

  QTreeWidgetItem *GetRoot() const { return tree_->topLevelItem(0); }
  QTreeWidgetItem *GetSelected() const { return tree_->currentItem(); }
  void Select(QTreeWidgetItem *item);
  void Expand(QTreeWidgetItem *item);
  std::string GetItemText(const QTreeWidgetItem *item) const { return GetTreeItemText(item); }
  bool HasChildren(const QTreeWidgetItem *item) const { return TreeItemHasChildren(item); }

  bool IsChecked(const QTreeWidgetItem *item) const { return GetTreeItemStateImage(item) == 2; }
  void SetChecked(QTreeWidgetItem *item, bool checked) {
    SetTreeItemStateImage(item, checked ? 2 : 1);
  }
  void ClearCheck(QTreeWidgetItem *item) { SetTreeItemStateImage(item, 0); }
  bool HasCheckBoxes() const { return TreeHasCheckBoxStyle(tree_); }
  // On gives every item without a box an unchecked one; off takes every
  // item's box away, at all levels. Nothing when already so.
  void SetCheckBoxes(bool on);

  // Each child of parent (the top level for nullptr), then with recursive
  // its children, depth first.
  void ForEachItem(QTreeWidgetItem *parent, bool recursive,
                   const std::function<void(QTreeWidgetItem *)> &routine) {
    ForEachTreeItem(tree_, parent, recursive, routine);
  }
  // Selects the first item of the whole tree (top-level items in order,
  // each with its descendants in pre-order) whose text begins with text.
  void SelectByPrefix(std::string_view text);
  // With check boxes: check true checks the items whose code is among the
  // comma-separated codes and unchecks the others; false unchecks all.
  void SetCheckedCodes(std::string_view codes, bool check);

protected:
  virtual void Change(QTreeWidgetItem *current, QTreeWidgetItem *previous);
  virtual bool Changing(QTreeWidgetItem *oldItem, QTreeWidgetItem *newItem);
  virtual void DeleteItem(QTreeWidgetItem *item);
  virtual bool Expanding(QTreeWidgetItem *item);
  virtual bool CheckChanging(QTreeWidgetItem *item);
  virtual void CheckChanged(QTreeWidgetItem *item);
  virtual void RightClick() {}

  bool WndProc(QEvent *event, const TPrevious &previous) override;

private:
  class TSelectionGuard;
  friend class TSelectionGuard;
  bool AskChanging(const QModelIndex &index);
  void ItemsRemoved(const QModelIndex &parent, int first, int last);
  void AllItemsRemoved();
  void ItemExpanded(QTreeWidgetItem *item);

  QTreeWidget *tree_ = nullptr;
  TSelectionGuard *guard_ = nullptr;
};

} // namespace controls
