/*
 * Gives a combo box a pop-up tree and turns what is picked there into the box's text. Tree()
 * creates the pop-up on first use, TTarget fills and walks it, and OnLoadChildren supplies a
 * branch marked as having children once it is expanded. Enter and double clicks go to Accept,
 * which writes the current node's text or, with check boxes, the codes of the checked nodes; a
 * toggled check writes the codes at once through ChecksChanged. TTarget and TPopup hold references
 * to the box, which owns them.
 */
#include "controls/trees/tree_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "common/text/text_routines.h"

namespace controls {

namespace {

constexpr int kMinTreeHeight = 300;
constexpr int kMinTreeWidth = 250;
constexpr int kCloseAfterPickMs = 200;
constexpr std::uint16_t kEscapeKey = 0x1B;

// The added space guarantees a separator to cut at: "101 Cash" and plain "101" both give "101".
std::string CodeOfItemText(std::string_view text) {
  return common::TextBeforeFirst(std::string(text) + " ", " ");
}

} // namespace

// Prefers the room under the box and goes above only when the tree does not fit below and there is
// more room above.
QRect PlaceDropDownTree(const QRect &box, const QRect &desk, QSize current) {
  const int height = std::max(current.height(), kMinTreeHeight);
  const int width = std::max({current.width(), kMinTreeWidth, box.width()});
  // Computed from y and height because QRect::bottom() is one pixel less; the same goes for
  // right().
  const int deskBottom = desk.y() + desk.height();
  const int deskRight = desk.x() + desk.width();
  const int boxBottom = box.y() + box.height();
  const int below = deskBottom - boxBottom;
  const int above = box.y() - desk.y();
  QRect place(box.x(), boxBottom, width, std::min(height, std::max(below, 0)));
  // With a desk 768 high and a box at 600, 20 high, a 300-high tree has 148 below and 600 above,
  // so it is placed at 300 and ends at the box's top edge.
  if (below < height && below < above) {
    const int up = std::min(above, height);
    place = QRect(box.x(), box.y() - up, width, up);
  }
  // Narrows the tree instead of moving it left: at x 900 on a desk 1024 wide, 250 shrinks to 124.
  if (place.x() + place.width() > deskRight)
    place.setWidth(std::max(deskRight - place.x(), 0));
  return place;
}

// The tree filled and walked through the target interface.
class TTreeCombobox::TTarget : public lib::ITreeTarget {
public:
  explicit TTarget(TTreeCombobox &box) : box_(box) {}

  void Clear() override { View().ClearNodes(); }
  TItem AddItem(TItem parent, std::string_view text) override {
    TCheckTreeNode *node = View().AddNode(Node(parent), text);
    // With both passes off, checking a branch neither checks its children nor grays its parent, so
    // each code is picked on its own.
    node->CheckChildren = false;
    node->CheckParent = false;
    if (box_.CheckBoxes)
      View().Tree().SetNodeCheckKind(node, kCheckBox);
    return node;
  }
  // The indicator can stand for children that are not loaded yet. ItemHasChildren reads it back,
  // so it also decides what LeafOnly treats as a branch.
  void SetHasChildren(TItem item, bool hasChildren) override {
    View()
        .ItemOf(Node(item))
        ->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  bool HasChildren(TItem item) const override { return box_.ItemHasChildren(Node(item)); }
  TItem FirstChild(TItem parent) const override {
    if (!parent)
      return View().Tree().TopCount() ? View().Tree().Top(0) : nullptr;
    TCheckTreeNode *node = Node(parent);
    return node->Count() ? node->Item(0) : nullptr;
  }
  TItem NextSibling(TItem item) const override {
    QTreeWidgetItem *it = View().ItemOf(Node(item));
    QTreeWidgetItem *parent = it->parent();
    // Siblings are found by position in the widget. Past the last one, child() and topLevelItem()
    // return nullptr, which ends the walk.
    const int index = parent ? parent->indexOfChild(it) : View().indexOfTopLevelItem(it);
    QTreeWidgetItem *next = parent ? parent->child(index + 1) : View().topLevelItem(index + 1);
    return next ? View().NodeOf(next) : nullptr;
  }
  TItem Parent(TItem item) const override { return Node(item)->Parent(); }
  std::string ItemText(TItem item) const override { return Node(item)->Text; }
  void Expand(TItem item) override {
    // Loaded first, so that there are rows to expand. setExpanded then emits itemExpanded, which
    // asks for loading again; once the node has children, that call returns at once.
    box_.LoadChildren(Node(item));
    View().ItemOf(Node(item))->setExpanded(true);
  }
  void Select(TItem item) override {
    QTreeWidgetItem *it = View().ItemOf(Node(item));
    View().setCurrentItem(it);
    View().scrollToItem(it);
  }

private:
  static TCheckTreeNode *Node(TItem item) { return static_cast<TCheckTreeNode *>(item); }
  TCheckTreeView &View() const { return *box_.Tree(); }
  TTreeCombobox &box_;
};

// The drop-down: a pop-up tree whose keys, double clicks and check clicks
// go to the box's rules.
class TTreeCombobox::TPopup : public TCheckTreeView {
public:
  explicit TPopup(TTreeCombobox &box) : TCheckTreeView(&box), box_(box) {
    setWindowFlags(Qt::Popup);
    setHeaderHidden(true);
  }

protected:
  void keyPressEvent(QKeyEvent *event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      box_.Guarded([&] { box_.TreeKey(key); });
      event->accept();
      return;
    }
    // The base class toggles without knowing LeafOnly or ExcludedItem, so a node that may not be
    // checked has to be stopped here.
    if (key == Qt::Key_Space && !box_.CanCheck(NodeOf(currentItem()))) {
      event->accept();
      return;
    }
    TCheckTreeView::keyPressEvent(event);
    if (key == Qt::Key_Space)
      box_.ChecksChanged();
  }
  void mousePressEvent(QMouseEvent *event) override {
    const QPoint pos = event->position().toPoint();
    TCheckTreeNode *node = NodeOf(itemAt(pos));
    // Decided before the base handler runs: a forbidden check is swallowed, and a permitted one
    // updates the text after the toggle, when the new states can be read.
    const bool onImage = node && StateImageRect(node).contains(pos);
    if (onImage && !box_.CanCheck(node)) {
      event->accept();
      return;
    }
    TCheckTreeView::mousePressEvent(event);
    if (onImage)
      box_.ChecksChanged();
  }
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    // Carries Accept's result out of the guarded call; it stays false if Accept does not finish,
    // and the double click then acts as in a plain tree.
    bool taken = false;
    box_.Guarded([&] { taken = box_.Accept(); });
    if (!taken) {
      TCheckTreeView::mouseDoubleClickEvent(event);
      return;
    }
    event->accept();
    // The timer is bound to the pop-up, so it does not fire once the pop-up is destroyed.
    QTimer::singleShot(kCloseAfterPickMs, this, [this] { box_.ShowTree(false); });
  }

private:
  TTreeCombobox &box_;
};

TTreeCombobox::TTreeCombobox(QWidget *parent, bool dropDownList)
    : TMyCombobox(parent, dropDownList), target_(std::make_unique<TTarget>(*this)) {}

TTreeCombobox::~TTreeCombobox() = default;

TCheckTreeView *TTreeCombobox::Tree() {
  if (!tree_) {
    // The box becomes the pop-up's Qt parent and deletes it. Until this first call tree_ is null.
    tree_ = new TPopup(*this);
    // Loads a branch when the user opens it; without this, a branch that shows only an indicator
    // would open empty.
    connect(tree_, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *item) { Guarded([&] { LoadChildren(tree_->NodeOf(item)); }); });
  }
  return tree_;
}

lib::ITreeTarget &TTreeCombobox::TreeTarget() {
  return *target_;
}

bool TTreeCombobox::TreeShown() const {
  return tree_ && tree_->isVisible();
}

void TTreeCombobox::ShowTree(bool show) {
  // Besides saving work, this lets the hiding branch use tree_ unchecked: it is reached only when
  // the tree is visible and so exists. It also ends a repeated close at once.
  if (TreeShown() == show)
    return;
  try {
    if (show) {
      // Runs before the size is read and the tree is shown, so a handler can still fill or resize
      // it.
      if (OnTreeDropDown)
        OnTreeDropDown(this);
      TCheckTreeView *tree = Tree();
      // Global coordinates, because a pop-up is a window of its own and is not placed relative to
      // the box.
      const QRect box(Combo()->mapToGlobal(QPoint(0, 0)), Combo()->size());
      const QScreen *screen = Combo()->screen();
      const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
      tree->setGeometry(PlaceDropDownTree(box, desk, tree->size()));
      tree->show();
      tree->setFocus();
    } else {
      Combo()->setFocus();
      tree_->hide();
    }
  } catch (...) {
    // Best effort: a drop-down that cannot open or close leaves the box as
    // it is and usable.
  }
}

bool TTreeCombobox::ItemHasChildren(const TCheckTreeNode *node) const {
  if (!node)
    return false;
  // A node here comes from the tree, so tree_ exists whenever node is not null.
  return node->HasChildren() ||
         tree_->ItemOf(node)->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

bool TTreeCombobox::CanCheck(const TCheckTreeNode *node) const {
  return node && node != ExcludedItem && !(LeafOnly && ItemHasChildren(node));
}

void TTreeCombobox::LoadChildren(TCheckTreeNode *node) {
  // A branch is loaded once: as soon as it has children, later calls stop here. Nodes without an
  // indicator are leaves and are not asked for.
  if (!node || !OnLoadChildren || node->HasChildren() || !ItemHasChildren(node))
    return;
  OnLoadChildren(*target_, node);
}

std::string TTreeCombobox::CheckedCodes() const {
  if (!CheckBoxes || !tree_)
    return std::string();
  std::vector<std::string> codes;
  for (const TCheckTreeNode *node : tree_->Tree().Nodes()) {
    // Grayed nodes do not count as checked here.
    if (node == ExcludedItem || node->State() != kChecked)
      continue;
    std::string code = CodeOfItemText(node->Text);
    // Codes keep tree order and the first of equals wins: checked "101 Cash", "101 Bank" and "205
    // Tax" give "101,205", or "101,101,205" with AllowDuplicates.
    if (AllowDuplicates || std::find(codes.begin(), codes.end(), code) == codes.end())
      codes.push_back(std::move(code));
  }
  return common::JoinStringArray(codes, ",");
}

bool TTreeCombobox::Accept() {
  if (CheckBoxes) {
    // With check boxes the current node does not matter, and no checks at all is a valid choice
    // that writes an empty text.
    SetText(CheckedCodes());
    return true;
  }
  TCheckTreeNode *node = tree_ ? tree_->NodeOf(tree_->currentItem()) : nullptr;
  if (!node || node == ExcludedItem)
    return false;
  // Only a proposal: OnBeforeAccept can refuse a leaf or let a branch through. The excluded node
  // was turned away earlier and does not reach it.
  bool accept = !(LeafOnly && ItemHasChildren(node));
  if (OnBeforeAccept)
    OnBeforeAccept(this, accept);
  if (!accept)
    return false;
  {
    // Holds back the combo's signals while its item is replaced. The block ends before
    // OnAfterAccept, so changes made there are signalled as usual.
    const QSignalBlocker quiet(Combo());
    SetText(node->Text);
  }
  if (OnAfterAccept)
    OnAfterAccept(this);
  return true;
}

bool TTreeCombobox::AcceptsText(std::string_view text) const {
  // Text is restricted only when LeafOnly is on and an IsLeafCode callback is set; otherwise any
  // text passes.
  return !(LeafOnly && IsLeafCode) || IsLeafCode(text);
}

void TTreeCombobox::SetText(std::string_view text) {
  // The box holds a single item, the current text, so index 0 is the one to select.
  ClearItems();
  AddItem(text);
  SetItemIndex(0);
}

void TTreeCombobox::ChecksChanged() {
  if (!CheckBoxes)
    return;
  const QSignalBlocker quiet(Combo());
  SetText(CheckedCodes());
}

void TTreeCombobox::TreeKey(int key) {
  if (key == Qt::Key_Escape) {
    ShowTree(false);
    if (KeyFilter) {
      bool accept = true;
      KeyFilter(KeyFilterData, kEscapeKey, accept);
    }
    return;
  }
  if (Accept()) {
    ShowTree(false);
    return;
  }
  // Enter on a branch that LeafOnly refuses opens it instead, so the user can go on to its leaves.
  if (LeafOnly && tree_->currentItem())
    target_->Expand(tree_->NodeOf(tree_->currentItem()));
}

bool TTreeCombobox::WndProc(QEvent *event, const TPrevious &previous) {
  // Tested before the receiver, so this is not tied to the inner combo; a pop-up left open would
  // otherwise outlast the hidden box.
  if (event->type() == QEvent::Hide)
    ShowTree(false);
  if (Receiver() == Combo()) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ShowTree(!TreeShown());
        // Returning here skips TMyCombobox::WndProc, so the press opens or closes the tree and
        // goes no further.
        return true;
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const std::string text = GetText();
        // Tree() creates the pop-up if needed, which makes tree_ usable in the loop. The first
        // node in tree order whose text starts with the box's text becomes current, so the tree
        // opens at the present value.
        for (TCheckTreeNode *node : Tree()->Tree().Nodes())
          if (common::StartsWith(node->Text, text)) {
            tree_->setCurrentItem(tree_->ItemOf(node));
            break;
          }
        ShowTree(!TreeShown());
        return true;
      }
      break;
    }
    default:
      break;
    }
  }
  return TMyCombobox::WndProc(event, previous);
}

} // namespace controls
