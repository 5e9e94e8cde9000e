/*
 * Holds the dialogs for task groups, for moving tasks from the old list and for choosing an active
 * task. The group editor works on the shared TaskGroups() object: its tree nodes carry group and
 * item indexes into that object, an action changes the object first, and the tree is then rebuilt
 * or adjusted to match. Nothing reaches the task registry until the editor closes. The other
 * dialogs are built inside their functions and use row numbers as indexes into the list they show,
 * so rows must stay in the order in which they were added.
 */
#include "runtime/users/task_group_forms.h"

#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/gbk.h"
#include "runtime/dialogs/checked_dialog.h"
#include "runtime/users/task_groups.h"

namespace runtime {

using dialogs::NewButton;
using dialogs::Q;

namespace {

// NodeBefore sorts by these numbers in falling order, so new values can change the order of the
// tree.
constexpr int kGroupNodeKind = 0;
constexpr int kTaskNodeKind = 2;
constexpr int kNodeKindRole = Qt::UserRole;
// In the editor this role holds a list of group index and item index; in ChooseTaskGroup it holds
// the group index alone.
constexpr int kNodeIndexRole = Qt::UserRole + 1;

std::string GroupCaption(const std::string &name) {
  return name.empty() ? EmptyGroupCaption : name;
}

std::string TaskGroupNodeText(const QTreeWidgetItem *item) {
  return gbk::FromQString(item->text(0));
}

// The folder of a task file without its trailing backslash.
std::string TaskFolderText(const std::string &file) {
  // The second byte of a GBK character can have the value of a backslash, so a plain byte search
  // could cut a character in half.
  const std::size_t at = gbk::FindLast(file, '\\');
  return at == std::string::npos ? std::string() : file.substr(0, at);
}

// The editor's tree: a task node may be dropped on a group node, nothing
// else; the editor moves the task and rebuilds the tree itself.
class TTaskGroupTree : public QTreeWidget {
public:
  explicit TTaskGroupTree(QWidget *parent) : QTreeWidget(parent) {
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
  }
  std::function<void(QTreeWidgetItem *task, QTreeWidgetItem *group)> OnDropTask;

protected:
  // Runs the same test as dropEvent, so the pointer shows a drop as possible just where it will be
  // carried out.
  void dragMoveEvent(QDragMoveEvent *event) override {
    if (DropTarget(event->position().toPoint()))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent *event) override {
    QTreeWidgetItem *group = DropTarget(event->position().toPoint());
    if (!group) {
      event->ignore();
      return;
    }
    // Qt's item views remove the dragged rows themselves when a drag ends as a move. Reporting no
    // action prevents that, and the base dropEvent is not called either, so the tree changes only
    // through OnDropTask.
    event->setDropAction(Qt::IgnoreAction); // the editor rebuilds the tree
    event->accept();
    // The handler rebuilds the tree and so frees both nodes; neither may be touched after this
    // call.
    if (OnDropTask)
      OnDropTask(currentItem(), group);
  }

private:
  // The current item stands for the dragged one. The result is null over empty space, over another
  // task or when a group is being dragged.
  QTreeWidgetItem *DropTarget(const QPoint &pos) const {
    QTreeWidgetItem *dragged = currentItem();
    QTreeWidgetItem *target = itemAt(pos);
    const bool ok = dragged && target && dragged->data(0, kNodeKindRole).toInt() == kTaskNodeKind &&
                    target->data(0, kNodeKindRole).toInt() == kGroupNodeKind;
    return ok ? target : nullptr;
  }
};

class TfrmManageActiveTask : public QDialog {
public:
  explicit TfrmManageActiveTask(QWidget *parent) : QDialog(parent) {
    setObjectName("TfrmManageActiveTask");
    setWindowTitle(Q("整理活动任务"));
    auto *layout = new QVBoxLayout(this);
    auto *hint =
        new QLabel(Q("要新建任务组，请单击\"创建新任务组\"按纽,要删除或重命名项目，请先选定项目，"
                     "然后单击\"删除\"或\"重命名\"按纽。"),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *row = new QHBoxLayout;
    tree_ = new TTaskGroupTree(this);
    tree_->setObjectName("groupTree");
    // Drops and the move button both end in MoveTaskTo, so the two ways of moving a task follow
    // the same rules.
    tree_->OnDropTask = [this](QTreeWidgetItem *task, QTreeWidgetItem *group) {
      MoveTaskTo(task, groups_.GroupAt(NodeGroup(group)).Name);
    };
    tree_->setHeaderHidden(true);
    row->addWidget(tree_, 2);
    auto *side = new QVBoxLayout;
    add_ = NewButton(this, "addButton", "创建新任务组");
    rename_ = NewButton(this, "renameButton", "重命名");
    move_ = NewButton(this, "moveButton", "移至任务组...");
    delete_ = NewButton(this, "deleteButton", "删除");
    for (QPushButton *b : {add_, rename_, move_, delete_})
      side->addWidget(b);
    info_ = new QLabel(this);
    info_->setObjectName("infoPanel");
    info_->setWordWrap(true);
    info_->setMinimumWidth(180);
    side->addWidget(info_, 1);
    auto *close = NewButton(this, "closeButton", "关闭");
    side->addWidget(close);
    row->addLayout(side, 1);
    layout->addLayout(row);
    resize(520, 360);

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateState(); });
    connect(tree_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { RenameEnded(item); });
    connect(add_, &QPushButton::clicked, this, [this] { AddGroup(); });
    connect(rename_, &QPushButton::clicked, this, [this] { StartRename(); });
    connect(move_, &QPushButton::clicked, this, [this] { MoveTask(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteGroup(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because filling the tree ends in UpdateState, which uses the buttons and the info
    // label created above.
    Load();
  }

  // Both accept and reject end in done, so changes are saved however the dialog is closed; there
  // is no way to cancel them. Groups without tasks leave no trace in the registry.
  void done(int result) override {
    SaveTaskGroups(groups_, units::GetTaskRegMgr());
    QDialog::done(result);
  }

private:
  // A reference to the shared object, not a copy: ChooseTaskGroup, opened from MoveTask, therefore
  // also lists groups added here and not yet saved.
  TTaskGroups &groups_ = TaskGroups();
  TTaskGroupTree *tree_;
  QPushButton *add_, *rename_, *move_, *delete_;
  QLabel *info_;
  // True while code changes nodes. Setting a node's text, data, icon or flags emits itemChanged,
  // which RenameEnded would otherwise take for a rename by the user.
  bool loading_ = false;

  // A null parent puts the node at the top level. Group nodes pass -1 as item. The node is in the
  // tree before its text is set, so callers must hold loading_ during the call.
  QTreeWidgetItem *NewNode(QTreeWidgetItem *parent, int kind, const std::string &text, int group,
                           int item) {
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    node->setText(0, Q(text));
    node->setData(0, kNodeKindRole, kind);
    node->setData(0, kNodeIndexRole, QList<QVariant>{group, item});
    node->setIcon(0, style()->standardIcon(kind == kGroupNodeKind ? QStyle::SP_DirIcon
                                                                  : QStyle::SP_FileIcon));
    // Groups can be renamed and take drops but cannot be dragged; tasks are the reverse and get no
    // edit flag.
    if (kind == kGroupNodeKind)
      node->setFlags((node->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled) &
                     ~Qt::ItemIsDragEnabled);
    else
      node->setFlags((node->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    return node;
  }

  // Tasks before groups, each kind by text without regard to case.
  static bool NodeBefore(QTreeWidgetItem *a, QTreeWidgetItem *b) {
    const int ka = a->data(0, kNodeKindRole).toInt(), kb = b->data(0, kNodeKindRole).toInt();
    if (ka != kb)
      return ka > kb;
    return gbk::CompareText(TaskGroupNodeText(a), TaskGroupNodeText(b)) < 0;
  }
  void SortChildren(QTreeWidgetItem *root) {
    // takeChildren detaches the nodes without freeing them, so the same objects go back in sorted
    // order. The order on screen thus differs from the order in groups_, and a node's position
    // must not be used as an index.
    QList<QTreeWidgetItem *> nodes = root->takeChildren();
    std::stable_sort(nodes.begin(), nodes.end(), NodeBefore);
    root->addChildren(nodes);
    for (QTreeWidgetItem *node : nodes)
      SortChildren(node);
  }

  void Load() {
    // Drops whatever the shared object held before, including groups without tasks, and reads the
    // groups from the registry again. The -1 values below match no task, so none is selected.
    groups_.Reload(units::GetTaskRegMgr());
    RebuildKeeping(-1, -1, std::string());
  }

  // The stored index is valid only while groups_ keeps its order: deleting a group or moving a
  // task shifts later numbers, and the tree must then be rebuilt.
  static int NodeGroup(const QTreeWidgetItem *node) {
    return node->data(0, kNodeIndexRole).toList().at(0).toInt();
  }
  static int NodeItem(const QTreeWidgetItem *node) {
    return node->data(0, kNodeIndexRole).toList().at(1).toInt();
  }
  // Null both when nothing is selected and when the selected node is of the other kind, so one
  // test covers both cases.
  QTreeWidgetItem *Selected(int kind) const {
    QTreeWidgetItem *node = tree_->currentItem();
    return node && node->data(0, kNodeKindRole).toInt() == kind ? node : nullptr;
  }

  void UpdateState() {
    QTreeWidgetItem *group = Selected(kGroupNodeKind);
    QTreeWidgetItem *task = Selected(kTaskNodeKind);
    rename_->setEnabled(group != nullptr);
    delete_->setEnabled(group != nullptr);
    move_->setEnabled(task != nullptr);
    if (group)
      info_->setText(Q("分组:") + "<b>" + group->text(0).toHtmlEscaped() + "</b>");
    else if (task) {
      // The tree holds only the caption, so the file name is looked up through the node's two
      // indexes; at() throws if they no longer match groups_.
      const units::TTaskEntry &entry =
          groups_.GroupAt(NodeGroup(task)).Items.at(static_cast<std::size_t>(NodeItem(task)));
      info_->setText("<b>" + task->text(0).toHtmlEscaped() + "</b><br>" +
                     Q(entry.FileName).toHtmlEscaped());
    } else
      info_->clear();
  }

  void AddGroup() {
    const std::string name = NewTaskGroupName(groups_);
    // The name is not yet in use, so the group is appended and the indexes stored in the other
    // nodes stay valid without a rebuild.
    const int g = groups_.FindOrAddGroup(name);
    loading_ = true;
    QTreeWidgetItem *node = NewNode(nullptr, kGroupNodeKind, name, g, -1);
    loading_ = false;
    tree_->setCurrentItem(node);
    // Opens the name for editing in place; a changed name arrives in RenameEnded. If the user
    // cancels, the group stays under its proposed name.
    tree_->editItem(node);
  }

  void StartRename() {
    if (QTreeWidgetItem *node = Selected(kGroupNodeKind))
      tree_->editItem(node);
    else
      controls::ShowError("请先选择要重命名的项目!", this);
  }

  // Runs after the node's text has already changed. An accepted name is copied to the group; a
  // refused one is replaced in the node by the group's old name, so the two agree again.
  void RenameEnded(QTreeWidgetItem *node) {
    if (loading_ || node->data(0, kNodeKindRole).toInt() != kGroupNodeKind)
      return;
    TTaskGroup &group = groups_.GroupAt(NodeGroup(node));
    const std::string name = TaskGroupNodeText(node);
    const std::string error = CheckTaskGroupName(groups_, NodeGroup(node), name);
    // Putting the old text back emits itemChanged once more; without the flag the handler would
    // call itself.
    loading_ = true;
    if (error.empty())
      group.Name = name;
    else
      node->setText(0, Q(group.Name));
    loading_ = false;
    if (!error.empty())
      controls::ShowError(error, this);
    // A rename does not change the current item, so the info label has to be refreshed here.
    UpdateState();
  }

  void MoveTask() {
    QTreeWidgetItem *task = Selected(kTaskNodeKind);
    if (!task) {
      controls::ShowError("请先选择要移动的任务!", this);
      return;
    }
    std::string name;
    if (ChooseTaskGroup("移至任务组...", name, this))
      MoveTaskTo(task, name);
  }

  void MoveTaskTo(QTreeWidgetItem *task, const std::string &name) {
    // May append a group, which leaves the index in `from` valid. An empty name leads to the group
    // of ungrouped tasks.
    const int to = groups_.FindOrAddGroup(name);
    const int from = NodeGroup(task);
    groups_.MoveItem(from, NodeItem(task), to);
    // Item numbers of the old group shifted: rebuild the view and select
    // the moved task.
    const std::string caption = TaskGroupNodeText(task);
    // MoveItem puts the task last in its new group: with three items there after the move, its
    // index is 2. This also holds when both groups are the same.
    const int movedAt = static_cast<int>(groups_.GroupAt(to).Items.size()) - 1;
    RebuildKeeping(to, movedAt, caption);
  }

  // Frees all nodes and builds them again from groups_, so callers must copy what they need from a
  // node first, as MoveTaskTo does with the caption. The caller names the task to make current by
  // its group, item and caption.
  void RebuildKeeping(int group, int item, const std::string &caption) {
    loading_ = true;
    tree_->clear();
    for (int g = 0; g < groups_.Count(); ++g) {
      const TTaskGroup &grp = groups_.GroupAt(g);
      // Tasks without a group have no group node and stand at the top level beside the groups.
      QTreeWidgetItem *parent =
          grp.Name.empty() ? nullptr : NewNode(nullptr, kGroupNodeKind, grp.Name, g, -1);
      if (parent)
        parent->setExpanded(true);
      for (std::size_t j = 0; j < grp.Items.size(); ++j) {
        QTreeWidgetItem *node =
            NewNode(parent, kTaskNodeKind, grp.Items[j].Caption, g, static_cast<int>(j));
        if (g == group && static_cast<int>(j) == item && grp.Items[j].Caption == caption)
          tree_->setCurrentItem(node);
      }
    }
    SortChildren(tree_->invisibleRootItem());
    loading_ = false;
    UpdateState();
  }

  void DeleteGroup() {
    QTreeWidgetItem *node = Selected(kGroupNodeKind);
    if (!node) {
      controls::ShowError("请先选择要删除的项目!", this);
      return;
    }
    const int g = NodeGroup(node);
    // Only an empty group can go, so deleting one never takes tasks with it.
    if (!groups_.GroupAt(g).Items.empty()) {
      controls::ShowError("任务组不为空，不能删除!", this);
      return;
    }
    if (!controls::AskYesNo("确定要删除\"" + TaskGroupNodeText(node) + "\"吗?", this))
      return;
    // Later groups move down by one: after group 1 is deleted, the former group 2 is group 1. The
    // rebuild gives the nodes their new indexes.
    groups_.DeleteGroup(g);
    RebuildKeeping(-1, -1, std::string());
  }
};

} // namespace

// On entry `name` is the group to preselect, with an empty one selecting nothing; on acceptance it
// receives the chosen name. When the dialog is cancelled it is left unchanged.
bool ChooseTaskGroup(const std::string &prompt, std::string &name, QWidget *parent) {
  dialogs::TCheckedDialog dialog(parent, "选择任务组");
  dialog.setObjectName("TfrmListTaskGroup");
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(Q(prompt), &dialog));
  auto *tree = new QTreeWidget(&dialog);
  tree->setObjectName("groupTree");
  tree->setHeaderHidden(true);
  const TTaskGroups &groups = TaskGroups();
  for (int g = 0; g < groups.Count(); ++g) {
    auto *node = new QTreeWidgetItem(tree);
    node->setText(0, Q(GroupCaption(groups.GroupAt(g).Name)));
    node->setData(0, kNodeIndexRole, g);
    node->setIcon(0, dialog.style()->standardIcon(QStyle::SP_DirIcon));
    if (!name.empty() && gbk::SameText(groups.GroupAt(g).Name, name))
      tree->setCurrentItem(node);
  }
  layout->addWidget(tree);
  dialog.AddOkCancel(layout);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  QTreeWidgetItem *chosen = tree->currentItem();
  // Accepting with nothing selected gives an empty name, the same result as choosing the ungrouped
  // entry.
  name = chosen ? groups.GroupAt(chosen->data(0, kNodeIndexRole).toInt()).Name : std::string();
  return true;
}

void ManageTaskGroups(QWidget *parent) {
  TfrmManageActiveTask editor(parent);
  common::widgets::RunDialog(editor);
}

void RunMoveTaskDialog(bool onlyIfTasks, QWidget *parent) {
  TMoveTaskList list;
  list.Load(OldTaskListKey(), ProbeTaskFile);
  // The automatic call passes true, so no empty dialog appears at start; otherwise the dialog
  // opens with its other buttons disabled.
  if (onlyIfTasks && list.Tasks().empty())
    return;
  QDialog dialog(parent);
  dialog.setObjectName("TFormMoveTask");
  dialog.setWindowTitle(Q("任务迁移维护"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *tasks = new QListWidget(&dialog);
  tasks->setObjectName("taskList");
  // Row i of the widget is entry i of list.Tasks(), and the checked rows are passed to Move as
  // such indexes, so the widget must not be sorted.
  for (const TOldTaskInfo &task : list.Tasks()) {
    auto *item = new QListWidgetItem(Q(task.Caption), tasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(TMoveTaskList::StartsChecked(task) ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(tasks);
  auto *row = new QHBoxLayout;
  auto *all = NewButton(&dialog, "allButton", "全选");
  auto *none = NewButton(&dialog, "noneButton", "全不选");
  auto *move = NewButton(&dialog, "moveButton", "永久迁移");
  auto *cancel = NewButton(&dialog, "cancelButton", "取消");
  for (QPushButton *b : {all, none, move, cancel})
    row->addWidget(b);
  layout->addLayout(row);
  const bool any = !list.Tasks().empty();
  all->setEnabled(any);
  none->setEnabled(any);
  move->setEnabled(any);
  const auto checkAll = [tasks](Qt::CheckState state) {
    for (int i = 0; i < tasks->count(); ++i)
      tasks->item(i)->setCheckState(state);
  };
  QObject::connect(all, &QPushButton::clicked, &dialog, [=] { checkAll(Qt::Checked); });
  QObject::connect(none, &QPushButton::clicked, &dialog, [=] { checkAll(Qt::Unchecked); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Captures by reference, which works because the dialog runs inside this function while list and
  // tasks exist.
  QObject::connect(move, &QPushButton::clicked, &dialog, [&] {
    if (!controls::AskYesNo("您确定要永久性的将被勾选的任务迁移至Qorv下吗？", &dialog))
      return;
    std::vector<int> checked;
    for (int i = 0; i < tasks->count(); ++i)
      if (tasks->item(i)->checkState() == Qt::Checked)
        checked.push_back(i);
    const std::vector<std::string> failed = list.Move(checked, units::GetTaskRegMgr());
    if (failed.empty()) {
      controls::ShowInfo(TaskMovedText, &dialog);
    } else {
      std::string text = TaskNotMovedText;
      for (const std::string &caption : failed)
        text += "\r\n" + caption;
      controls::ShowError(text, &dialog);
    }
    dialog.accept();
  });
  dialog.resize(420, 300);
  common::widgets::RunDialog(dialog);
}

void AutoRunMoveTask(QWidget *parent) {
  static bool done = false;
  if (done)
    return;
  // Set before the dialog opens, so a call made while it is open returns at once. The start
  // counter is lowered at most once per run, even if there turn out to be no tasks to show.
  done = true;
  if (TakeMoveTaskAutoRun(common::system::GetSystemConfig()))
    RunMoveTaskDialog(true, parent);
}

std::string ChooseActiveTask(const std::function<void(const std::string &)> &check,
                             QWidget *parent) {
  dialogs::TCheckedDialog dialog(parent, "活动任务");
  dialog.setObjectName("TfmOpenActiveTaskDlg");
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(Q("活动任务："), &dialog));
  auto *combo = new QComboBox(&dialog);
  combo->setObjectName("taskCombo");
  const units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  // An entry is added for each registered task, even if two share a folder, so the combo index is
  // also the registry index used below.
  for (int i = 0; i < registry.Count(); ++i)
    combo->addItem(Q(TaskFolderText(registry.GetItem(i).FileName)));
  // A combo box selects its first entry by itself when it is filled; clearing that makes the user
  // choose, and OK stays disabled until then.
  combo->setCurrentIndex(-1);
  combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) +
                                 4 * combo->fontMetrics().horizontalAdvance(' '));
  layout->addWidget(combo);
  dialog.AddOkCancel(layout);
  // The button is found by object name, so this must follow AddOkCancel, which creates it.
  QPushButton *ok = dialog.findChild<QPushButton *>("okButton");
  ok->setEnabled(false);
  QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog,
                   [=](int i) { ok->setEnabled(i >= 0); });
  dialog.OnCheck = [&] {
    if (combo->currentIndex() < 0)
      throw rtl::Exception("请先选择任务！");
    // The caller's check gets the same full file name that is returned on acceptance, not the
    // folder shown in the list.
    if (check)
      check(registry.GetItem(combo->currentIndex()).FileName);
  };
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return std::string();
  return registry.GetItem(combo->currentIndex()).FileName;
}

} // namespace runtime
