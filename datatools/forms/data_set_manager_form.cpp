/*
 * Shows the manager's nodes as a tree, turns clicks, in-place edits and drops into manager calls,
 * and acts on the result once the dialog has closed. Each tree item carries only an index into the
 * manager's node list, so the form must be filled again after the manager's list changes in order
 * or length. Work that would rebuild the tree from inside one of its own signals or a drag is put
 * off with a zero timer. Selecting and refreshing merely record names and close the dialog;
 * ManageDatasets then does the switching or rebuilding.
 */
#include "datatools/forms/data_set_manager_form.h"

#include "datatools/forms/overwrite_option_form.h"
#include "datatools/forms/same_unit_filter_form.h"
#include "datatools/forms/shown_failures.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "units/forms/dialog_layout.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/list/unit_list_transfer.h"

namespace datatools {

namespace {

// Holds the item's index in TDataSetManager::Nodes(), which NodeOf turns back into a node.
constexpr int kManagerNodeRole = Qt::UserRole + 1;

// The manager's tree: dragging a node onto another asks the form to copy
// the set; the tree itself never moves its items.
class TDataSetTree : public QTreeWidget {
public:
  using TDropRule = std::function<bool(QTreeWidgetItem *dragged, QTreeWidgetItem *target)>;
  // `rule` is asked on every drag move and again at the drop, so it must be quick and change
  // nothing; `drop` does the work, and its result is ignored.
  TDataSetTree(QWidget *parent, TDropRule rule, TDropRule drop)
      : QTreeWidget(parent), rule_(std::move(rule)), drop_(std::move(drop)) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // With a copy action Qt leaves the source item alone; after a move action the view would
    // remove it from the tree.
    setDefaultDropAction(Qt::CopyAction);
  }

protected:
  // Only drags begun in this tree are let in. The target is not judged yet, since the pointer may
  // still reach a valid one.
  void dragEnterEvent(QDragEnterEvent *event) override {
    if (event->source() == this)
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent *event) override {
    if (Allowed(event))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  // The base class is not called, because it would insert a copy of the item into the tree.
  void dropEvent(QDropEvent *event) override {
    if (!Allowed(event)) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    drop_(currentItem(), itemAt(event->position().toPoint()));
  }

private:
  // Serves both moves and drops, as a drag move event is a drop event too. The current item is
  // taken as the dragged one, and the target is null over empty space.
  bool Allowed(QDropEvent *event) {
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    return event->source() == this && currentItem() && target && rule_(currentItem(), target);
  }

  TDropRule rule_, drop_;
};

} // namespace

TfrmManageDataset::TfrmManageDataset(TDataSetManager &manager, QWidget *parent)
    : QDialog(parent), manager_(manager) {
  setWindowTitle(gbk::ToQString(ManageDataSetCaption));
  auto *layout = new QHBoxLayout(this);
  Tree = new TDataSetTree(
      this,
      [this](QTreeWidgetItem *dragged, QTreeWidgetItem *target) {
        const TDataSetNode *from = NodeOf(dragged), *to = NodeOf(target);
        return from && to && manager_.CanDrop(*from, *to);
      },
      [this](QTreeWidgetItem *dragged, QTreeWidgetItem *target) {
        // Asked once the drag has ended, not inside its event loop.
        const QString from = dragged->text(0), to = target->text(0);
        // The captions are carried instead of the items, since a refill before the timer fires
        // would delete the items. Passing `this` as context drops the call if the dialog is gone
        // by then.
        QTimer::singleShot(
            0, this, [this, from, to] { DropSet(gbk::FromQString(from), gbk::FromQString(to)); });
        return true;
      });
  Tree->setHeaderHidden(true);
  // The second column holds the link combos of same-unit sets.
  Tree->setColumnCount(2);
  layout->addWidget(Tree, 1);
  auto *buttons = new QVBoxLayout;
  auto button = [this, buttons](const char *caption) {
    auto *b = new QPushButton(gbk::ToQString(caption), this);
    buttons->addWidget(b);
    return b;
  };
  AddButton = button("添加");
  DeleteButton = button("删除");
  RenameButton = button("重命名");
  EmptyButton = button("清空");
  SelectButton = button("选中");
  RefreshButton = button("刷新");
  QPushButton *close = button("关闭");
  buttons->addStretch();
  layout->addLayout(buttons);

  connect(AddButton, &QPushButton::clicked, this, [this] { AddSet(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteSet(); });
  // Renaming is done in place: the button opens the node's editor.
  connect(RenameButton, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem *item = Tree->currentItem();
    // Fill sets the editable flag only where the manager allows renaming, so this test follows the
    // same rule as the button.
    if (item && (item->flags() & Qt::ItemIsEditable))
      Tree->editItem(item, 0);
  });
  // Qt sends this for every change of an item, not just for edits. Fill blocks the tree's signals,
  // so what arrives here is a finished in-place edit.
  connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
    const TDataSetNode *node = column == 0 ? NodeOf(item) : nullptr;
    if (!node || node->IsCategory)
      return;
    // The item already shows the new text while the manager's node still has the old name, which
    // is how both are known here.
    const std::string oldName = node->Name;
    const std::string newName = rtl::Trim(gbk::FromQString(item->text(0)));
    // The tree is filled again afterwards, which must not happen inside
    // the item's own signal.
    QTimer::singleShot(0, this, [this, oldName, newName] { RenameSet(oldName, newName); });
  });
  connect(EmptyButton, &QPushButton::clicked, this, [this] { EmptySet(); });
  connect(SelectButton, &QPushButton::clicked, this, [this] { Choose(); });
  connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
  connect(RefreshButton, &QPushButton::clicked, this, [this] {
    // Nothing is rebuilt while the dialog is open: the set and its source are stored, and the
    // dialog closes as accepted. Without a usable source it stays open.
    const TDataSetNode *node = SelectedNode();
    if (!node || node->IsCategory || node->Kind != SameUnitSet)
      return;
    const std::string source = manager_.RebuildSourceOf(node->Name);
    if (source.empty())
      return;
    rebuildTarget_ = node->Name;
    rebuildSource_ = source;
    accept();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  resize(420, 360);
  // Comes last because Fill ends in UpdateButtons, which needs all six buttons to exist.
  Fill();
}

void TfrmManageDataset::Fill() {
  // Without this, setting texts, fonts and flags would fire itemChanged and be taken for renames.
  // It also silences currentItemChanged, so the buttons are updated by hand at the end.
  const QSignalBlocker quiet(Tree);
  Tree->clear();
  // The category last seen, parent of the sets that follow. It may start as null because the
  // manager's list begins with a category whenever it holds anything.
  QTreeWidgetItem *category = nullptr;
  const std::vector<TDataSetNode> &nodes = manager_.Nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TDataSetNode &node = nodes[i];
    QTreeWidgetItem *item =
        node.IsCategory ? new QTreeWidgetItem(Tree) : new QTreeWidgetItem(category);
    item->setText(0, gbk::ToQString(node.Name));
    item->setData(0, kManagerNodeRole, static_cast<int>(i));
    // A fixed node's Name is its caption, so use is checked by folder: 主数据集 is bold when the task
    // reads "main".
    const std::string folder = node.Kind == FixedSet ? node.Folder : node.Name;
    if ((node.Kind == FixedSet || !node.IsCategory) && manager_.InUse(folder)) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
    }
    if (!node.IsCategory && manager_.ActionsFor(&node).Rename)
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (node.IsCategory)
      category = item;
    else if (node.Kind == SameUnitSet)
      PlaceLinkCombo(item, node);
  }
  Tree->expandAll();
  Tree->resizeColumnToContents(0);
  UpdateButtons();
}

// The pointer leads into the manager's vector and dies with its next Fill. Callers copy what they
// need before any call that changes sets.
const TDataSetNode *TfrmManageDataset::NodeOf(const QTreeWidgetItem *item) const {
  if (!item)
    return nullptr;
  const int index = item->data(0, kManagerNodeRole).toInt();
  return &manager_.Nodes().at(static_cast<std::size_t>(index));
}

const TDataSetNode *TfrmManageDataset::SelectedNode() const {
  return NodeOf(Tree->currentItem());
}

// Searches the first column at every depth and takes the first match in the tree, so captions of
// categories are found as well as sets.
QTreeWidgetItem *TfrmManageDataset::ItemNamed(const std::string &name) const {
  const QList<QTreeWidgetItem *> found =
      Tree->findItems(gbk::ToQString(name), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// An unknown name leaves the present selection as it is.
void TfrmManageDataset::SelectName(const std::string &name) {
  if (QTreeWidgetItem *item = ItemNamed(name))
    Tree->setCurrentItem(item);
}

QComboBox *TfrmManageDataset::LinkCombo(const std::string &name) const {
  QTreeWidgetItem *item = ItemNamed(name);
  return item ? qobject_cast<QComboBox *>(Tree->itemWidget(item, 1)) : nullptr;
}

void TfrmManageDataset::PlaceLinkCombo(QTreeWidgetItem *item, const TDataSetNode &node) {
  auto *combo = new QComboBox;
  combo->setToolTip(gbk::ToQString(NewDataSetLinkLabel));
  combo->setFixedWidth(100);
  for (const std::string &candidate : manager_.LinkCandidates())
    combo->addItem(gbk::ToQString(candidate));
  // Picks the matching entry; if the link is not among the candidates, the combo stays on its
  // first one.
  combo->setCurrentText(gbk::ToQString(node.Link));
  // Copied, because SetLink refills the manager's list and the node reference would not outlive
  // that.
  const std::string set = node.Name;
  // `activated` is sent only for a choice by the user, so resetting the text below does not call
  // SetLink again.
  connect(combo, &QComboBox::activated, this, [this, combo, set](int) {
    ShowFailures(this, [&] { manager_.SetLink(set, gbk::FromQString(combo->currentText())); });
    // The combo shows the link the mark file holds, also after a refusal.
    for (const TDataSetNode &n : manager_.Nodes())
      if (!n.IsCategory && n.Name == set)
        combo->setCurrentText(gbk::ToQString(n.Link));
  });
  // The tree takes ownership of the combo and deletes it together with the item.
  Tree->setItemWidget(item, 1, combo);
}

// With no current item the node is null and every button is switched off, as happens right after
// Fill.
void TfrmManageDataset::UpdateButtons() {
  const TManagerActions actions = manager_.ActionsFor(SelectedNode());
  AddButton->setEnabled(actions.Add);
  DeleteButton->setEnabled(actions.Delete);
  RenameButton->setEnabled(actions.Rename);
  EmptyButton->setEnabled(actions.Empty);
  SelectButton->setEnabled(actions.Select);
  RefreshButton->setEnabled(actions.Refresh);
}

void TfrmManageDataset::AddSet() {
  const TDataSetNode *node = SelectedNode();
  if (!node)
    return;
  // Taken from a caption or from a set alike, so selecting an existing set adds another of its
  // kind. It is copied because Add invalidates the node.
  const int kind = node->Kind;
  std::string name = manager_.ProposedName(kind);
  std::string link = "main";
  if (kind == SameUnitSet && !AskNewDataset(manager_, name, link, this))
    return;
  ShowFailures(this, [&] {
    {
      // The inner block ends the wait display before the tree is refilled and an editor opens.
      controls::THZWaitObj wait;
      controls::THZWaitScope scope(wait, "正在创建数据集");
      name = manager_.Add(kind, link, name);
    }
    // The new item exists only after this, so selecting and editing have to follow it.
    Fill();
    SelectName(name);
    // A new ordinary set is named in place.
    if (kind != SameUnitSet && Tree->currentItem())
      Tree->editItem(Tree->currentItem(), 0);
  });
}

void TfrmManageDataset::DeleteSet() {
  const TDataSetNode *node = SelectedNode();
  if (!node || node->IsCategory)
    return;
  // Copied, since a successful Delete rebuilds the list that holds the node.
  const std::string name = node->Name;
  if (!controls::AskYesNo("确定要删除" + name + "吗?", this))
    return;
  ShowFailures(this, [&] { manager_.Delete(name); });
  // Runs after a refusal too; either way the current item is lost and the buttons go off until
  // something is selected.
  Fill();
}

void TfrmManageDataset::RenameSet(const std::string &oldName, const std::string &newName) {
  if (newName == oldName)
    return;
  // ShowFailures keeps the exception to itself, so this flag tells whether Rename got to its end
  // and which name to select.
  bool renamed = false;
  ShowFailures(this, [&] {
    manager_.Rename(oldName, newName);
    renamed = true;
  });
  // A refused name leaves the node with its old text.
  Fill();
  SelectName(renamed ? newName : oldName);
}

void TfrmManageDataset::EmptySet() {
  const TDataSetNode *node = SelectedNode();
  if (!node || node->IsCategory)
    return;
  const std::string name = node->Name;
  if (!controls::AskYesNo("确定要清空" + name + "中的所有数据吗?\r\n清空后\"" + name +
                              "\"下所有报表期,所有报表户都将被删除,并且不可恢复!",
                          this))
    return;
  // Handled here instead of through ShowFailures, because the error text names the set and a
  // cancelled run is passed over without a message.
  try {
    manager_.Empty(name);
    controls::ShowInfo("清空" + name + "成功!", this);
  } catch (const std::exception &e) {
    if (!lib::IsCancelException(e))
      controls::ShowInfo("在清空" + name + "时发现以下错误:\r\n" + e.what(), this);
  }
  SelectName(name);
}

void TfrmManageDataset::DropSet(const std::string &dragged, const std::string &target) {
  // The nodes are looked up and the rule is asked again, since the drop was put off and the sets
  // may have changed since the drag.
  const TDataSetNode *from = NodeOf(ItemNamed(dragged));
  const TDataSetNode *to = NodeOf(ItemNamed(target));
  if (!from || !to || !manager_.CanDrop(*from, *to))
    return;
  // The question shows captions, but the copy needs folders: 主数据集 becomes "main".
  const std::string source = from->Kind == FixedSet ? from->Folder : from->Name;
  if (!controls::AskYesNo("确定要将数据集:\"" + dragged + "\"加到数据集:\"" + target + "\"中?",
                          this))
    return;
  // Lives on the stack through the copy, which gets only its address.
  units::TOverwriteQuestion ask = OverwriteQuestionBox(this);
  ShowFailures(this, [&] { manager_.CopyInto(source, target, &ask); });
  SelectName(target);
}

void TfrmManageDataset::Choose() {
  const TDataSetNode *node = SelectedNode();
  // Repeats the rule of the Select button, because a double click arrives here whatever the
  // button's state.
  if (!node || (node->IsCategory && node->Kind != FixedSet))
    return;
  chosen_ = node->Kind == FixedSet ? node->Folder : node->Name;
  accept();
}

// The outcomes exclude each other and are tried in order: a rebuild, a chosen set, then a reload.
// The last also applies when the dialog was simply closed, since deletions and the like have
// already happened.
void ManageDatasets(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  TDataSetManager manager(task);
  TfrmManageDataset form(manager, host.Owner());
  common::widgets::RunDialog(form);
  const std::string chosen = form.Chosen();
  if (!form.RebuildTarget().empty()) {
    RunSamebbhFilter(host, form.RebuildTarget(), form.RebuildSource());
  } else if (!chosen.empty()) {
    // A set without its unit-list table gets its missing tables first, so that they are there when
    // the task switches to it.
    if (!fs::FileExists(task.Paths().DataRootPath() + chosen + "\\" + task.UnitReportName + ".dbf"))
      manager.CreateDataSet(chosen);
    host.DataSets().ChangeDataset(chosen);
  } else if (manager.NeedsReload()) {
    // Switches to the set that is already current, so that its data is read anew.
    host.DataSets().ChangeDataset(task.DataSetName);
  }
}

TfrmNewDataset::TfrmNewDataset(const TDataSetManager &manager, const std::string &name,
                               const std::string &link, QWidget *parent)
    : QDialog(parent), manager_(manager) {
  setWindowTitle(gbk::ToQString(NewDataSetCaption));
  auto *form = new QFormLayout;
  Name = new QLineEdit(gbk::ToQString(name), this);
  Link = new QComboBox(this);
  for (const std::string &candidate : manager.LinkCandidates())
    Link->addItem(gbk::ToQString(candidate));
  // Preselects the caller's link if it is a candidate; otherwise the first entry stays selected.
  Link->setCurrentText(gbk::ToQString(link));
  form->addRow(gbk::ToQString(NewDataSetNameLabel), Name);
  form->addRow(gbk::ToQString(NewDataSetLinkLabel), Link);
  units::forms::LayOutFormDialog(*this, form);
}

// Every confirmation passes through here, so the dialog can end as accepted only with a name and
// link the manager did not refuse at that moment.
void TfrmNewDataset::accept() {
  const std::string refusal = manager_.NewDataSetRefusal(gbk::FromQString(Name->text()),
                                                         gbk::FromQString(Link->currentText()));
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  QDialog::accept();
}

bool AskNewDataset(const TDataSetManager &manager, std::string &name, std::string &link,
                   QWidget *owner) {
  TfrmNewDataset form(manager, name, link, owner);
  // On cancel both references keep the values they came with.
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // Trimmed because the check judged the trimmed name, so the caller gets exactly what was
  // checked.
  name = rtl::Trim(gbk::FromQString(form.Name->text()));
  link = gbk::FromQString(form.Link->currentText());
  return true;
}

} // namespace datatools
