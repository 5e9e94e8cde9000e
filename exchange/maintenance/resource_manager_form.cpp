/*
 * Shows the resource tree, with tasks under one root and documents under the other, and turns the
 * user's commands into changes of the data manager's objects. Each tree item carries its kind and,
 * except for periods, the address of the object it stands for. Commands act on the current item,
 * change the object and then bring the tree into line; renaming runs the other way, from the
 * edited text to the object. The filling_ flag keeps the window's own tree changes from being
 * taken for renames. Questions, node dialogs and opening go through the host's callbacks, of which
 * only openTask may be left unset.
 */
#include "exchange/maintenance/resource_manager_form.h"

#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "exchange/maintenance/resource_tree.h"
#include "exchange/tasks/task_pickers.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"

namespace exchange::maintenance {

namespace {

// Every item has the kind role. Roots, groups and nodes add the object role; period items have no
// object and carry their raw period code in the period role instead.
constexpr int kKindRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;
constexpr int kPeriodRole = Qt::UserRole + 2;

// Program text is held as GBK in std::string and converted only where it meets Qt. ResQ goes in
// and ResS comes back, so captions and paths read from widgets must pass through ResS.
QString ResQ(std::string_view text) {
  return gbk::ToQString(text);
}

std::string ResS(const QString &text) {
  return gbk::FromQString(text);
}

// Nothing checks that T fits the stored address, so callers must know the item's kind first. The
// item does not own the object: once the object is removed, the item must go as well.
template <typename T> T *ObjectOf(const QTreeWidgetItem *item) {
  return reinterpret_cast<T *>(item->data(0, kObjectRole).value<quintptr>());
}

// The dialog "节点信息" on one of its two pages: two labelled fields, the
// second with a browse button.
class TNodeInfoDialog : public QDialog {
public:
  TNodeInfoDialog(QWidget *owner, const char *first, const char *second) : QDialog(owner) {
    setWindowTitle(ResQ("节点信息"));
    auto *form = new QFormLayout;
    Second = new QComboBox(this);
    Second->setEditable(true);
    Second->setMinimumWidth(320);
    Browse = new QPushButton(ResQ("..."), this);
    auto *row = new QHBoxLayout;
    row->addWidget(Second, 1);
    row->addWidget(Browse);
    // Left empty for the caller, because the first field is a spin box for tasks and a line edit
    // for documents.
    FirstHolder = new QHBoxLayout;
    form->addRow(ResQ(first), FirstHolder);
    form->addRow(ResQ(second), row);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(ResQ("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(ResQ("取消"), QDialogButtonBox::RejectRole);
    // OK closes the dialog only when Check is unset or returns true. A failed check has already
    // shown its message and set the focus, so the user can correct the field and try again.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
      if (Check && !Check())
        return;
      accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
  }
  std::string SecondText() const { return ResS(Second->currentText().trimmed()); }
  void Refuse(const char *text, QWidget *focus) {
    common::widgets::ShowMessageBox(text, "提示", lib::MB_ICONINFORMATION, this);
    focus->setFocus();
  }

  QHBoxLayout *FirstHolder;
  QComboBox *Second;
  QPushButton *Browse;
  std::function<bool()> Check;
};

// Takes drops of document items on groups through the window's rules.
class TResourceTree : public QTreeWidget {
public:
  explicit TResourceTree(TfrmDatamanage *form) : QTreeWidget(form), form_(form) {}

protected:
  // The base handler is not called, so Qt moves nothing by itself; MoveItem alone decides and
  // changes both object and tree. IgnoreAction matters too: after a completed move action the view
  // would delete the dragged rows, including the item MoveItem has just placed.
  void dropEvent(QDropEvent *event) override {
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    QTreeWidgetItem *item = currentItem();
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (item && target)
      form_->MoveItem(item, target);
  }

private:
  TfrmDatamanage *form_;
};

} // namespace

// The folder's ending decides the file name, in any letter case and with or without a trailing
// backslash: "D:\a.qrp\" gives "D:\a.qrp\TASK.PRJ", while "D:\a" gives "D:\a\TASK.TSK".
std::string ResourceTaskFile(const std::string &folder) {
  const std::string name = gbk::UpperCase(common::ExcludeTrailingBackslash(folder));
  const bool qrp = name.size() >= 4 && name.compare(name.size() - 4, 4, ".QRP") == 0;
  return common::IncludeTrailingBackslash(folder) + (qrp ? "TASK.PRJ" : "TASK.TSK");
}

// Fills a short code up to eight characters with dashes, so the year "2023" becomes "2023----". A
// code of eight or more characters is returned as it is.
std::string ResourcePeriodCode(const std::string &yearOrPeriod) {
  std::string code = yearOrPeriod;
  if (code.size() < 8)
    code.append(8 - code.size(), '-');
  return code;
}

// Opens the task anew on every call, which costs a file read and may throw. The form calls it only
// inside try blocks and treats 0 as a yearly task.
int ResourceTaskPeriodKind(const std::string &folder) {
  taskmodel::TTask task;
  task.Open(ResourceTaskFile(folder), false);
  return task.BbqKind;
}

// Collects the periods from the unit report's table in the "Main" data set. A missing table gives
// an empty list, while a task or table that cannot be opened throws to the caller.
std::vector<std::string> ResourceYearPeriods(const std::string &folder, const std::string &year) {
  taskmodel::TTask task;
  task.Open(ResourceTaskFile(folder), false);
  const std::string table = task.Paths().DataRootPath() + "Main\\" + task.UnitReportName + ".dbf";
  std::vector<std::string> periods;
  if (!fs::FileExists(table))
    return periods;
  xbase::Code4 engine;
  taskmodel::TRpDataset data(engine);
  data.OpenFile(table);
  rtl::TStringList codes;
  taskmodel::CollectTablePeriods(data, task.BbqKind, codes);
  for (int i = 0; i < codes.Count(); ++i) {
    const std::string code = rtl::Trim(codes[i]);
    // The year is matched as a prefix: "2023" keeps "202301--" and drops "202212--". A code
    // shorter than the year compares unequal, and an empty year would keep every code.
    if (code.compare(0, year.size(), year) == 0)
      periods.push_back(code);
  }
  return periods;
}

// Both references are inputs and outputs: they fill the fields at the start and are written only
// after OK, so a cancel leaves the caller's values alone.
bool EditTaskNodeInfo(int &year, std::string &taskFolder,
                      const std::vector<std::string> &taskFolders, QWidget *owner) {
  TNodeInfoDialog dialog(owner, "年份：", "任务：");
  auto *spin = new QSpinBox(&dialog);
  // The range has to be set before the value, which the spin box clamps to it: a year of 0 would
  // be shown as 1900.
  spin->setRange(1900, 9999);
  spin->setValue(year);
  dialog.FirstHolder->addWidget(spin);
  for (const std::string &folder : taskFolders)
    dialog.Second->addItem(ResQ(folder));
  dialog.Second->setEditText(ResQ(taskFolder));
  QObject::connect(dialog.Browse, &QPushButton::clicked, &dialog, [&dialog] {
    const std::string picked = tasks::PickTaskFile(
        &dialog, common::system::ReadSystemSetting("Taskdir"), "title=选择任务");
    // An empty answer means nothing was picked, and the folder already typed stays.
    if (!picked.empty())
      dialog.Second->setEditText(ResQ(picked));
  });
  dialog.Check = [&dialog] {
    if (!dialog.SecondText().empty())
      return true;
    dialog.Refuse("请先选择关联的任务！", dialog.Second);
    return false;
  };
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  year = spin->value();
  taskFolder = dialog.SecondText();
  return true;
}

// Works like the task dialog: caption and file change only after OK, and both are stored trimmed.
bool EditDocumentNodeInfo(std::string &caption, std::string &file, QWidget *owner) {
  TNodeInfoDialog dialog(owner, "描述：", "文件：");
  auto *description = new QLineEdit(ResQ(caption), &dialog);
  description->setObjectName(QStringLiteral("description"));
  dialog.FirstHolder->addWidget(description);
  dialog.Second->setEditText(ResQ(file));
  QObject::connect(dialog.Browse, &QPushButton::clicked, &dialog, [&dialog, description] {
    std::string picked;
    if (!controls::AskOpenFileName(&dialog, "", "所有文件(*.*)|*.*", picked, ""))
      return;
    dialog.Second->setEditText(ResQ(picked));
    // Picking a file replaces the description with the file's name, even one already typed; the
    // user can still change it afterwards.
    description->setText(ResQ(common::ExtractFileName(picked)));
  });
  dialog.Check = [&dialog, description] {
    // Trimmed before the test, so a description of blanks is refused. The description is checked
    // first, so with both fields empty the message and the focus go there.
    if (description->text().trimmed().isEmpty()) {
      dialog.Refuse("描述不能为空！", description);
      return false;
    }
    if (dialog.SecondText().empty()) {
      dialog.Refuse("文件不能为空！", dialog.Second);
      return false;
    }
    return true;
  };
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  caption = ResS(description->text().trimmed());
  file = dialog.SecondText();
  return true;
}

// Builds the callbacks that show real dialogs. The owner is kept as a bare pointer and must
// outlive the host, while the folder list is copied into the callback. openTask is not filled in
// here; a caller that wants tasks opened has to set it.
TResourceHost ResourceDialogs(QWidget *owner, std::vector<std::string> taskFolders) {
  TResourceHost host;
  host.ask = [owner](const std::string &question) {
    return common::widgets::ShowMessageBox(question, "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           owner) == lib::IDYES;
  };
  host.inform = [owner](const std::string &text) {
    common::widgets::ShowMessageBox(text, "提示", lib::MB_ICONINFORMATION, owner);
  };
  host.editTaskNode = [owner, taskFolders](int &year, std::string &folder) {
    return EditTaskNodeInfo(year, folder, taskFolders, owner);
  };
  host.editDocumentNode = [owner](std::string &caption, std::string &file) {
    return EditDocumentNodeInfo(caption, file, owner);
  };
  host.openDocument = [](const std::string &file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(file).c_str())));
  };
  return host;
}

TfrmDatamanage::TfrmDatamanage(TDataManager &manager, TResourceHost host, QWidget *parent)
    : QDialog(parent), manager_(manager), host_(std::move(host)) {
  setWindowTitle(ResQ("资源管理"));
  resize(560, 420);
  TreeView1 = new TResourceTree(this);
  TreeView1->setHeaderHidden(true);
  TreeView1->setDragDropMode(QAbstractItemView::InternalMove);
  // Turns off editing by click or key. Names are edited only when NewGroup or RenameGroup calls
  // editItem.
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  auto *bar = new QToolBar(this);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Each action forwards to a member function without arguments, which then finds its item through
  // Current().
  const auto add = [this, bar](const char *caption, void (TfrmDatamanage::*slot)()) {
    QAction *action = bar->addAction(ResQ(caption));
    connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return action;
  };
  aNewGroup = add("新建组", &TfrmDatamanage::NewGroup);
  aDeleteGroup = add("删除组", &TfrmDatamanage::DeleteGroup);
  aRename = add("重命名", &TfrmDatamanage::RenameGroup);
  aNewNode = add("新建节点", &TfrmDatamanage::NewNode);
  aDeleteNode = add("删除节点", &TfrmDatamanage::DeleteNode);
  aEditNode = add("修改节点信息", &TfrmDatamanage::EditNode);
  aOpen = add("打开", &TfrmDatamanage::OpenItem);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(bar);
  layout->addWidget(TreeView1);

  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
  connect(TreeView1, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem *item) { ExpandItem(item); });
  // A double-click makes the item current first, so OpenItem, which reads the current item, acts
  // on the item tested here.
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (CanOpen(item))
      OpenItem();
  });
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    // A finished edit of a group's name arrives here and is stored in the object. Node texts are
    // ignored, since they are built from the node and not edited in the tree.
    if (!filling_ && KindOf(item) == kGroupItem) {
      filling_ = true;
      ObjectOf<TGroups>(item)->SetName(ResS(item->text(0)));
      filling_ = false;
    }
  });
  connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The menu shares its actions with the toolbar, so captions and enabled states are brought up
    // to date before it is shown.
    UpdateActions();
    QMenu menu(this);
    menu.addActions({aNewGroup, aDeleteGroup, aRename, aNewNode, aDeleteNode, aEditNode, aOpen});
    menu.exec(TreeView1->viewport()->mapToGlobal(at));
  });
  FillTree();
}

TfrmDatamanage::TItemKind TfrmDatamanage::KindOf(const QTreeWidgetItem *item) {
  return static_cast<TItemKind>(item->data(0, kKindRole).toInt());
}

QTreeWidgetItem *TfrmDatamanage::Current() const {
  return TreeView1->currentItem();
}

// Climbs to the top item, so the item must already be in the tree. Root kind 0 is treated as tasks
// and 1 as documents throughout the form.
int TfrmDatamanage::RootKindOf(const QTreeWidgetItem *item) const {
  while (item->parent())
    item = item->parent();
  return ObjectOf<TRoot>(item)->Kind;
}

// Gives the node a period item belongs to, or the item itself if it is a node. Above a node there
// is none, so a group or root gives null.
QTreeWidgetItem *TfrmDatamanage::YearItemOf(QTreeWidgetItem *item) const {
  while (item && KindOf(item) != kNodeItem)
    item = item->parent();
  return item;
}

// Adds the group with everything below it, sub-groups first and then nodes. Callers set filling_
// around it: setting the kind role already signals a change, and at that point the item has no
// object address for the rename handler to use.
QTreeWidgetItem *TfrmDatamanage::AddGroupItem(QTreeWidgetItem *parent, TGroups &group, int kind) {
  auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
  item->setText(0, ResQ(group.Name()));
  item->setData(0, kKindRole, kind);
  item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(&group)));
  item->setIcon(
      0, style()->standardIcon(kind == kRootItem ? QStyle::SP_DriveHDIcon : QStyle::SP_DirIcon));
  if (kind == kGroupItem)
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  for (int i = 0; i < group.Count(); ++i)
    AddGroupItem(item, *group.GroupAt(i), kGroupItem);
  // Nodes are reached through TGroup only; for an object that is not one the cast gives null and
  // just the sub-groups are added.
  if (auto *g = dynamic_cast<TGroup *>(&group))
    for (int i = 0; i < g->NodeCount(); ++i)
      AddNodeItem(item, *g->NodeAt(i));
  return item;
}

QTreeWidgetItem *TfrmDatamanage::AddNodeItem(QTreeWidgetItem *parent, TNode &node) {
  auto *item = new QTreeWidgetItem(parent);
  item->setData(0, kKindRole, kNodeItem);
  item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  // Must come last, since ShowNode reads the object role and climbs the parents to learn which
  // root it is under.
  ShowNode(item);
  return item;
}

// Refreshes text, icon and expand arrow from the node. Under the tasks root this opens the node's
// task to learn its period kind, so filling the tree opens each task once. Under documents a
// warning icon marks a file missing at this moment; the icon is not updated until the node is
// shown again.
void TfrmDatamanage::ShowNode(QTreeWidgetItem *item) {
  const TNode *node = ObjectOf<TNode>(item);
  if (RootKindOf(item) == 0) {
    item->setText(0, ResQ(node->Caption + "年"));
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    // A yearly task opens at once; others are expanded into periods (a
    // task that cannot be read is offered for expanding).
    bool yearly = false;
    try {
      yearly = ResourceTaskPeriodKind(node->Path) == 0;
    } catch (const std::exception &) {
    }
    // The arrow is forced on for a task with periods although it has no children yet; they are
    // read when the user expands it. A yearly task has nothing to expand.
    item->setChildIndicatorPolicy(yearly ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                         : QTreeWidgetItem::ShowIndicator);
  } else {
    item->setText(0, ResQ(node->Caption));
    item->setIcon(0,
                  style()->standardIcon(fs::FileExists(node->Path) ? QStyle::SP_FileIcon
                                                                   : QStyle::SP_MessageBoxWarning));
  }
}

// Builds the tree anew, which drops the selection, the expanded state and the periods already
// read.
void TfrmDatamanage::FillTree() {
  filling_ = true;
  TreeView1->clear();
  AddGroupItem(nullptr, manager_.Tasks(), kRootItem);
  AddGroupItem(nullptr, manager_.Documents(), kRootItem);
  filling_ = false;
  UpdateActions();
}

// Compares with the text shown, so a task node is found as "2023年" and not as "2023". With several
// equal captions the first match is returned, and with none null.
QTreeWidgetItem *TfrmDatamanage::FindItem(const std::string &caption) const {
  const QList<QTreeWidgetItem *> found =
      TreeView1->findItems(ResQ(caption), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

void TfrmDatamanage::UpdateActions() {
  QTreeWidgetItem *item = Current();
  // With no current item the kind is -1, which matches no item kind, so every action is disabled.
  const int kind = item ? KindOf(item) : -1;
  const bool tasks = item && RootKindOf(item) == 0;
  aNewGroup->setText(ResQ(tasks ? "新建任务" : "新建组"));
  aDeleteGroup->setText(ResQ(tasks ? "删除任务" : "删除组"));
  // Task groups stay one level deep: under the tasks root only the root itself accepts a new
  // group, while document groups may be nested.
  aNewGroup->setEnabled(kind == kRootItem || (kind == kGroupItem && !tasks));
  aDeleteGroup->setEnabled(kind == kGroupItem);
  aRename->setEnabled(kind == kGroupItem);
  aNewNode->setEnabled(kind == kGroupItem);
  aDeleteNode->setEnabled(kind == kNodeItem);
  aEditNode->setEnabled(kind == kNodeItem);
  // CanOpen opens the task file of a selected task node, so each selection of one costs a read and
  // an unreadable task just disables the action.
  aOpen->setEnabled(item && CanOpen(item));
}

void TfrmDatamanage::NewGroup() {
  QTreeWidgetItem *item = Current();
  // The enabled state serves as the permission test here, so the nesting rule is kept in
  // UpdateActions alone.
  if (!item || !aNewGroup->isEnabled())
    return;
  TGroups *parent = ObjectOf<TGroups>(item);
  const std::string base = RootKindOf(item) == 0 ? "任务" : "组";
  TGroup *group = parent->AddGroup(NewGroupName(*parent, base));
  filling_ = true;
  QTreeWidgetItem *added = AddGroupItem(item, *group, kGroupItem);
  // Cleared before editItem below, because the name typed there reaches the group through the
  // change handler, which does nothing while the flag is set.
  filling_ = false;
  item->setExpanded(true);
  TreeView1->setCurrentItem(added);
  TreeView1->editItem(added);
}

void TfrmDatamanage::DeleteGroup() {
  QTreeWidgetItem *item = Current();
  if (!item || KindOf(item) != kGroupItem)
    return;
  TGroup *group = ObjectOf<TGroup>(item);
  if (!host_.ask("确实要删除" + group->Name() + "吗？"))
    return;
  // The object is removed first, while the item still gives access to it. Deleting the item then
  // takes its child items along.
  group->Remove();
  delete item;
  UpdateActions();
}

void TfrmDatamanage::RenameGroup() {
  if (QTreeWidgetItem *item = Current(); item && KindOf(item) == kGroupItem)
    TreeView1->editItem(item);
}

// Serves both a new node, where item is the group, and an edit, where it is the node itself; only
// the root above it matters. For tasks the caption comes back as the bare year, to which ShowNode
// adds "年" and which ExpandItem uses as period prefix.
bool TfrmDatamanage::AskNodeValues(QTreeWidgetItem *item, std::string &caption, std::string &path) {
  if (RootKindOf(item) == 1)
    return host_.editDocumentNode(caption, path);
  // A task node's caption is its year; anything else starts at this year.
  int year = 0;
  if (!rtl::TryStrToInt(caption, year))
    year = QDate::currentDate().year();
  if (!host_.editTaskNode(year, path))
    return false;
  caption = std::to_string(year);
  return true;
}

void TfrmDatamanage::NewNode() {
  QTreeWidgetItem *item = Current();
  if (!item || KindOf(item) != kGroupItem)
    return;
  TGroup *group = ObjectOf<TGroup>(item);
  std::string caption, path;
  // Asked before AddNode, so a cancelled dialog leaves no empty node behind.
  if (!AskNodeValues(item, caption, path))
    return;
  QTreeWidgetItem *added = AddNodeItem(item, *group->AddNode(caption, path));
  item->setExpanded(true);
  TreeView1->setCurrentItem(added);
}

void TfrmDatamanage::DeleteNode() {
  QTreeWidgetItem *item = Current();
  if (!item || KindOf(item) != kNodeItem)
    return;
  if (!host_.ask("确实要删除" + ResS(item->text(0)) + "吗？"))
    return;
  ObjectOf<TNode>(item)->Remove();
  delete item;
  UpdateActions();
}

void TfrmDatamanage::EditNode() {
  QTreeWidgetItem *item = Current();
  if (!item || KindOf(item) != kNodeItem)
    return;
  TNode *node = ObjectOf<TNode>(item);
  // The dialog works on copies; the node is assigned only after OK.
  std::string caption = node->Caption, path = node->Path;
  if (!AskNodeValues(item, caption, path))
    return;
  node->Assign(caption, path);
  // Periods read for the old folder or year no longer hold.
  qDeleteAll(item->takeChildren());
  // Also sets the expand arrow again, which ExpandItem may have switched off when the old folder
  // had no data.
  ShowNode(item);
}

// Reads a task node's periods the first time it is expanded. Existing children mean they are
// already loaded, so later expansions show the same list until EditNode clears it.
void TfrmDatamanage::ExpandItem(QTreeWidgetItem *item) {
  if (KindOf(item) != kNodeItem || RootKindOf(item) != 0 || item->childCount() > 0)
    return;
  const TNode *node = ObjectOf<TNode>(item);
  std::vector<std::string> periods;
  int kind = 0;
  try {
    kind = ResourceTaskPeriodKind(node->Path);
    periods = ResourceYearPeriods(node->Path, node->Caption);
  } catch (const std::exception &) {
    // A task that cannot be read is handled like one without data for the year: the user gets the
    // message below and no exception leaves the handler.
    periods.clear();
  }
  if (periods.empty()) {
    // Removes the arrow, so the user is not led to the same empty result again.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    host_.inform("没有找到\"" + ResS(item->text(0)) + "\"的数据!");
    return;
  }
  for (const std::string &code : periods) {
    auto *period = new QTreeWidgetItem(item);
    period->setText(0, ResQ(taskmodel::BbqCaption(code, kind)));
    period->setData(0, kKindRole, kPeriodItem);
    // The raw code is kept apart from the caption, which is formatted for reading and could not be
    // passed on when the period is opened.
    period->setData(0, kPeriodRole, ResQ(code));
    period->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  }
}

// A document node can always be opened, even if its file is missing, which OpenItem reports. Under
// tasks a period can be opened, and a year node only if its task is yearly; otherwise the user has
// to pick a period first.
bool TfrmDatamanage::CanOpen(QTreeWidgetItem *item) const {
  const int kind = KindOf(item);
  if (RootKindOf(item) == 1)
    return kind == kNodeItem;
  if (kind == kPeriodItem)
    return true;
  if (kind != kNodeItem)
    return false;
  try {
    return ResourceTaskPeriodKind(ObjectOf<TNode>(item)->Path) == 0;
  } catch (const std::exception &) {
    return false;
  }
}

void TfrmDatamanage::OpenItem() {
  QTreeWidgetItem *item = Current();
  if (!item || !CanOpen(item))
    return;
  if (RootKindOf(item) == 1) {
    const std::string file = ObjectOf<TNode>(item)->Path;
    if (fs::FileExists(file))
      host_.openDocument(file);
    else
      host_.inform("文件不存在！");
    return;
  }
  QTreeWidgetItem *year = YearItemOf(item);
  const TNode *node = ObjectOf<TNode>(year);
  // A period item supplies its own code and a yearly node its caption, so the year "2023" is
  // opened as "2023----".
  const std::string bbq = ResourcePeriodCode(
      KindOf(item) == kPeriodItem ? ResS(item->data(0, kPeriodRole).toString()) : node->Caption);
  const std::string taskFile = ResourceTaskFile(node->Path);
  // Period and file name are copied before this call. accept() hides the window and asks its loop
  // to end, so openTask still runs inside this handler, with the window already out of the way.
  // Without openTask the window just closes.
  accept();
  if (host_.openTask)
    host_.openTask(taskFile, bbq);
}

// Moves a document group or node into another document group and returns false, with nothing
// changed, for any other pair. Roots, the tasks side and the item's present parent are refused as
// targets.
bool TfrmDatamanage::MoveItem(QTreeWidgetItem *item, QTreeWidgetItem *target) {
  const int kind = KindOf(item);
  if (RootKindOf(item) != 1 || RootKindOf(target) != 1 || KindOf(target) != kGroupItem ||
      (kind != kGroupItem && kind != kNodeItem) || item->parent() == target)
    return false;
  TGroup *to = ObjectOf<TGroup>(target);
  if (kind == kGroupItem) {
    TGroup *group = ObjectOf<TGroup>(item);
    // A group must not go into a group it holds, or that branch would be cut off from the root and
    // contain itself.
    if (group->Holds(to))
      return false;
    group->MoveTo(*to);
  } else {
    ObjectOf<TNode>(item)->MoveTo(*to);
  }
  // Nodes follow the sub-groups in the tree as in the file.
  item->parent()->removeChild(item);
  int at = 0;
  if (kind == kGroupItem)
    at = to->Count() - 1;
  else
    at = target->childCount();
  target->insertChild(at, item);
  TreeView1->setCurrentItem(item);
  return true;
}

// The form lives only for this call and edits the data manager's own objects, so changes made
// before the window is closed or cancelled are not taken back.
void RunResourceManager(TResourceHost host, QWidget *owner) {
  TfrmDatamanage form(GetDataManager(), std::move(host), owner);
  common::widgets::RunDialog(form);
}

} // namespace exchange::maintenance
