/*
 * Turns what happens in a wrapped QTreeWidget into overridable operations and their events.
 * Changes of the current item are asked about beforehand by a selection model of its own, and
 * reported afterwards through the tree's signal. Removals are heard from the item model while the
 * items still exist. Mouse events on the viewport pass through WndProc, which hit-tests them and
 * handles check boxes, label double clicks and right clicks. Check marks live in the items' state
 * images, and the code lists read and write nothing else.
 */
#include "controls/window/tree_view.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

#include <utility>
#include <vector>

namespace controls {

namespace {

void ForAllItems(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *)> &routine) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    routine(*it);
}

// Children before their parent, as items are taken out of a tree.
void ForSubtreeChildrenFirst(QTreeWidgetItem *item,
                             const std::function<void(QTreeWidgetItem *)> &routine) {
  // For A with children B and D, where B holds C, the order is C, B, D, A.
  for (int i = 0; i < item->childCount(); ++i)
    ForSubtreeChildrenFirst(item->child(i), routine);
  routine(item);
}

// The code of an item: its text up to the first blank.
std::string CodeOf(const std::string &text) {
  // Without a blank, find gives npos and the whole text is the code. Searching bytes is sound here
  // because the second byte of a GBK character is never a blank.
  return text.substr(0, text.find(' '));
}

std::vector<std::string> SplitAtComma(std::string_view codes) {
  std::vector<std::string> list;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = codes.find(',', start);
    // Without a further comma the count is npos minus start, which substr cuts to what remains.
    // Empty parts are kept and blanks are not trimmed: "1,,2" gives three parts, and "1, 2" gives
    // " 2", which equals no item's code.
    list.emplace_back(codes.substr(start, comma - start));
    if (comma == std::string_view::npos)
      return list;
    start = comma + 1;
  }
}

} // namespace

// Every change of the current item, by the mouse, the keyboard or the
// program, passes here first, so Changing can refuse it.
class TTreeview::TSelectionGuard : public QItemSelectionModel {
public:
  TSelectionGuard(TTreeview *view, QAbstractItemModel *model, QObject *parent)
      : QItemSelectionModel(model, parent), view_(view) {}

  void setCurrentIndex(const QModelIndex &index,
                       QItemSelectionModel::SelectionFlags command) override {
    // Setting the same item again is not asked about. Clearing the current item is, with a null
    // new item.
    if (view_ && index.siblingAtColumn(0) != currentIndex().siblingAtColumn(0) &&
        !view_->AskChanging(index))
      return;
    QItemSelectionModel::setCurrentIndex(index, command);
  }
  // A click selects after making the item current: a refused change must
  // not move the selection either.
  void select(const QItemSelection &selection,
              QItemSelectionModel::SelectionFlags command) override {
    // If A is current and a move to B was refused, the selection of B that follows lacks A and is
    // dropped. An allowed move passes, since Qt updates the current index before it selects. An
    // empty selection passes too, so clearing works.
    if (view_ && !selection.isEmpty() && !selection.contains(currentIndex()))
      return;
    QItemSelectionModel::select(selection, command);
  }
  using QItemSelectionModel::select;

  TTreeview *view_;
};

TTreeview::TTreeview(QWidget *parent, unsigned treeStyle, Qt::WindowFlags flags)
    : TWindow(parent, flags) {
  tree_ = new TScrolledControlOf<QTreeWidget>(this);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setRootIsDecorated((treeStyle & TVS_LINESATROOT) != 0);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setUniformRowHeights(true);
  // The view does not take ownership of a selection model, so the tree is made its parent and
  // deletes it.
  guard_ = new TSelectionGuard(this, tree_->model(), tree_);
  tree_->setSelectionModel(guard_);
  AttachControl(tree_);
  // The tree announces current-item changes only through its first
  // selection model.
  connect(guard_, &QItemSelectionModel::currentChanged, tree_,
          [tree = tree_](const QModelIndex &current, const QModelIndex &previous) {
            emit tree->currentItemChanged(tree->itemFromIndex(current.siblingAtColumn(0)),
                                          tree->itemFromIndex(previous.siblingAtColumn(0)));
          });
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
            Guarded([&] { Change(current, previous); });
          });
  connect(tree_, &QTreeWidget::itemExpanded, this, &TTreeview::ItemExpanded);
  connect(tree_->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          &TTreeview::ItemsRemoved);
  connect(tree_->model(), &QAbstractItemModel::modelAboutToBeReset, this,
          &TTreeview::AllItemsRemoved);
  if (treeStyle & TVS_CHECKBOXES)
    SetCheckBoxes(true);
}

TTreeview::~TTreeview() {
  // The tree goes while this object is whole, and tells it nothing.
  tree_->model()->disconnect(this);
  tree_->disconnect(this);
  // Deleting the items can move the current index; without a view the guard lets that through and
  // asks nobody.
  guard_->view_ = nullptr;
  delete std::exchange(tree_, nullptr);
}

// Passes the guard like a click does, so a refusal leaves the old item current.
void TTreeview::Select(QTreeWidgetItem *item) {
  tree_->setCurrentItem(item);
}

void TTreeview::Expand(QTreeWidgetItem *item) {
  if (item)
    tree_->expandItem(item);
}

void TTreeview::SetCheckBoxes(bool on) {
  if (on == HasCheckBoxes())
    return;
  SetTreeCheckBoxStyle(tree_, on);
  ForAllItems(tree_, [on](QTreeWidgetItem *item) {
    // Off forgets the marks: a checked item goes from 2 to 0 and comes back as 1 when boxes are
    // turned on again. On leaves existing boxes alone.
    if (!on)
      SetTreeItemStateImage(item, 0);
    else if (GetTreeItemStateImage(item) == 0)
      SetTreeItemStateImage(item, 1);
  });
}

void TTreeview::SelectByPrefix(std::string_view text) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    if (QTreeWidgetItem *found = SearchTreeItemByPrefix(tree_->topLevelItem(i), text)) {
      Select(found);
      return;
    }
}

void TTreeview::SetCheckedCodes(std::string_view codes, bool check) {
  if (!HasCheckBoxes())
    return;
  const std::vector<std::string> list = SplitAtComma(codes);
  ForAllItems(tree_, [&](QTreeWidgetItem *item) {
    const std::string code = CodeOf(GetTreeItemText(item));
    // Whole codes are compared: for "101,205" the item "101 Cash" gets 2, while "1011 Bank" gets
    // 1. CheckChanging and CheckChanged are not called.
    const bool listed = check && std::find(list.begin(), list.end(), code) != list.end();
    SetTreeItemStateImage(item, listed ? 2 : 1);
  });
}

void TTreeview::Change(QTreeWidgetItem *current, QTreeWidgetItem *previous) {
  if (OnChange)
    OnChange(this, current, previous);
}

bool TTreeview::Changing(QTreeWidgetItem *oldItem, QTreeWidgetItem *newItem) {
  bool allow = true;
  if (OnChanging)
    OnChanging(this, oldItem, newItem, allow);
  return allow;
}

void TTreeview::DeleteItem(QTreeWidgetItem *item) {
  if (OnDeleteItem)
    OnDeleteItem(this, item);
}

bool TTreeview::Expanding(QTreeWidgetItem *item) {
  bool allow = true;
  if (OnExpanding)
    OnExpanding(this, item, allow);
  return allow;
}

bool TTreeview::CheckChanging(QTreeWidgetItem *item) {
  bool allow = true;
  if (OnCheckChanging)
    OnCheckChanging(this, item, allow);
  return allow;
}

void TTreeview::CheckChanged(QTreeWidgetItem *item) {
  if (OnCheckChanged)
    OnCheckChanged(this, item);
}

bool TTreeview::AskChanging(const QModelIndex &index) {
  bool allow = true;
  Guarded([&] {
    allow = Changing(tree_->currentItem(), tree_->itemFromIndex(index.siblingAtColumn(0)));
  });
  return allow;
}

// Qt reports an expansion once it has happened, so a refusal closes the item again, with the
// tree's signals blocked meanwhile. A press on the expand button has already called Expanding from
// WndProc, so handlers must bear being called twice for one expansion.
void TTreeview::ItemExpanded(QTreeWidgetItem *item) {
  bool allow = true;
  Guarded([&] { allow = Expanding(item); });
  if (!allow) {
    const QSignalBlocker quiet(tree_);
    tree_->collapseItem(item);
  }
}

void TTreeview::ItemsRemoved(const QModelIndex &parent, int first, int last) {
  QTreeWidgetItem *parentItem = tree_->itemFromIndex(parent);
  for (int row = first; row <= last; ++row) {
    QTreeWidgetItem *item = parentItem ? parentItem->child(row) : tree_->topLevelItem(row);
    if (item)
      ForSubtreeChildrenFirst(
          item, [this](QTreeWidgetItem *gone) { Guarded([&] { DeleteItem(gone); }); });
  }
}

void TTreeview::AllItemsRemoved() {
  // An empty tree gives a last row of -1, and the loop over the rows does not run.
  ItemsRemoved(QModelIndex(), 0, tree_->topLevelItemCount() - 1);
}

bool TTreeview::WndProc(QEvent *event, const TPrevious &previous) {
  // HitTestTree expects viewport coordinates, so only the viewport's events are examined. The null
  // test covers events that arrive while the destructor deletes the tree.
  if (!tree_ || Receiver() != tree_->viewport())
    return TWindow::WndProc(event, previous);
  switch (event->type()) {
  case QEvent::MouseButtonDblClick: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (OnDblClickItem && mouse->button() == Qt::LeftButton) {
      const TTreeHit hit = HitTestTree(tree_, mouse->position().toPoint());
      if (hit.Flags & TVHT_ONITEMLABEL) {
        bool continueClick = true;
        OnDblClickItem(hit.Item, continueClick);
        if (!continueClick) {
          event->accept();
          return true;
        }
      }
    }
    break;
  }
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
      break;
    const TTreeHit hit = HitTestTree(tree_, mouse->position().toPoint());
    if (hit.Flags & TVHT_ONITEMBUTTON)
      Expanding(hit.Item); // lets the owner fill the item; its answer counts later
    if (hit.Flags & TVHT_ONITEMSTATEICON) {
      if (!CheckChanging(hit.Item)) {
        event->accept();
        return true;
      }
      // The toolkit and the mouse handlers see the press before the box changes, so they still
      // read the old state. They must not delete the item, which is toggled right after.
      const bool result = TWindow::WndProc(event, previous);
      SetTreeItemStateImage(hit.Item, GetTreeItemStateImage(hit.Item) == 2 ? 1 : 2);
      CheckChanged(hit.Item);
      return result;
    }
    break;
  }
  case QEvent::MouseButtonRelease:
    if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
      // The toolkit handles the release first, so RightClick runs after the mouse work is done.
      const bool result = TWindow::WndProc(event, previous);
      RightClick();
      return result;
    }
    break;
  default:
    break;
  }
  return TWindow::WndProc(event, previous);
}

} // namespace controls
