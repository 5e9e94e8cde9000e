/*
 * Shows the task's reports as a tree of groups for choosing, hiding, locating, refreshing, saving
 * and deleting them. manager_ holds the state and the tree is a picture of it: ticks and renames
 * go to manager_, and Rebuild draws the tree again from there. Names sit in item roles, so
 * captions can change without losing the key. filling_ mutes the change handlers while the code
 * itself writes to items. With a refresh target of 0 or more the same dialog becomes a batch
 * refresh form, and closing it writes no visibility back.
 */
#include "reports/manager/manage_rpf_form.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analysis/filter_option.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "exchange/access/net_task.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "reports/publish_forms.h"
#include "reports/report_html.h"
#include "reports/save_excel.h"
#include "runtime/dialogs/excel_file_chooser.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

QString ManagerQ(const std::string &text) {
  return gbk::ToQString(text);
}

constexpr int kGroupRole = Qt::UserRole;      // the group's name on group nodes
constexpr int kReportRole = Qt::UserRole + 1; // the report's name on report nodes

} // namespace

TFormManageRpf::TFormManageRpf(sheet::model::TBookModel &book, taskmodel::TTask &task,
                               QWidget *parent, int refreshTarget)
    : QDialog(parent), book_(book), task_(task), manager_(task), refreshTarget_(refreshTarget) {
  // Set before the Rebuild at the end of the constructor, so the first fill of the tree already
  // follows it.
  manager_.AnalysisOnly = refreshTarget >= 0;
  setObjectName(QStringLiteral("TFormManageRpf"));
  setWindowTitle(ManagerQ("报表管理"));
  resize(460, 520);
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  // Button finds these widgets again by object name, and UpdateButtons uses the result without a
  // null test, so tbShowHide and tbDelete must keep their names.
  const auto button = [&](const char *name, const char *caption) {
    auto *b = new QPushButton(ManagerQ(caption), this);
    b->setObjectName(QLatin1String(name));
    bar->addWidget(b);
    return b;
  };
  QPushButton *showHide = button("tbShowHide", "显示/隐藏");
  showHide->setCheckable(true);
  connect(showHide, &QPushButton::toggled, this, [this](bool on) { SetShowHideMode(on); });
  auto *naming = new QMenu(this);
  const char *namings[] = {"代号", "简称", "详细名称"};
  for (int mode = 0; mode < 3; ++mode)
    naming->addAction(ManagerQ(namings[mode]), this, [this, mode] { SetNamingMode(mode); });
  button("tbNaming", "显示方式")->setMenu(naming);
  connect(button("tbLocate", "定位"), &QPushButton::clicked, this, &TFormManageRpf::Locate);
  connect(button("tbRefresh", "刷新"), &QPushButton::clicked, this, &TFormManageRpf::RefreshChosen);
  connect(button("tbDelete", "删除"), &QPushButton::clicked, this, &TFormManageRpf::DeleteChosen);
  auto *saveMenu = new QMenu(this);
  saveMenu->addAction(ManagerQ("另存为HTML"), this, &TFormManageRpf::SaveHtml);
  saveMenu->addAction(ManagerQ("另存为EXCEL"), this, &TFormManageRpf::SaveExcel);
  saveMenu->addAction(ManagerQ("发布报表"), this, &TFormManageRpf::Publish);
  saveMenu->addAction(ManagerQ("另存为新版excel"), this, &TFormManageRpf::SaveExcel);
  button("tbSave", "另存")->setMenu(saveMenu);
  connect(button("tbClose", "关闭"), &QPushButton::clicked, this, &QDialog::accept);
  bar->addStretch();
  layout->addLayout(bar);
  // Runs before 确定 and 取消 are created, since findChildren would hide them too. The hidden tool
  // buttons still exist, which UpdateButtons relies on.
  if (refreshTarget >= 0) {
    // The refresh form: no tool bar, "确定" and "取消" below the tree.
    for (QPushButton *b : findChildren<QPushButton *>())
      b->hide();
    setWindowTitle(ManagerQ("成批刷新分析表"));
  }

  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tree_);
  // Two handlers listen to itemChanged: this one acts on report nodes, the one further down on
  // editable group nodes.
  connect(tree_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem *item) { ItemChanged(item); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (!item->data(0, kReportRole).isValid())
      return;
    // In show/hide mode a double click flips the tick, and the change signal carries it to
    // manager_; otherwise it goes to the report.
    if (manager_.ShowHideMode)
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    else
      Locate();
  });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QMenu menu;
    menu.addAction(ManagerQ("选择本组报表"), this, [this] { CheckGroup(true); });
    menu.addAction(ManagerQ("取消选择"), this, [this] { CheckGroup(false); });
    menu.addSeparator();
    menu.addAction(ManagerQ("新建组"), this, &TFormManageRpf::NewGroup);
    QAction *rename = menu.addAction(ManagerQ("重命名组"), this, [this] {
      // Only opens the in-place editor. The new text arrives through itemChanged, and that handler
      // calls RenameSelectedGroup.
      if (QTreeWidgetItem *item = tree_->currentItem())
        tree_->editItem(item);
    });
    QAction *remove =
        menu.addAction(ManagerQ("删除分组"), this, &TFormManageRpf::DeleteSelectedGroup);
    // SelectedGroup is empty for a report and for a group that isn't the user's own, so neither
    // can be renamed or deleted from here.
    const bool userGroup = !SelectedGroup().empty();
    rename->setEnabled(userGroup);
    remove->setEnabled(userGroup);
    QMenu *send = menu.addMenu(ManagerQ("发送到"));
    // Each action keeps its own copy of the group's name for SendTo.
    for (const auto &group : task_.ReportGroups)
      send->addAction(ManagerQ(group->Name), this, [this, name = group->Name] { SendTo(name); });
    send->setEnabled(!SelectedReport().empty() && task_.ReportGroups.size() > 1);
    menu.exec(tree_->viewport()->mapToGlobal(at));
  });
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    // Without the filling_ test, Rebuild's own writes to group nodes would be taken for renames.
    if (!filling_ && item->data(0, kGroupRole).isValid() && item->flags() & Qt::ItemIsEditable)
      RenameSelectedGroup(gbk::FromQString(item->text(0)));
  });
  if (refreshTarget >= 0) {
    auto *panel = new QHBoxLayout;
    panel->addStretch();
    auto *ok = new QPushButton(ManagerQ("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = new QPushButton(ManagerQ("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    panel->addWidget(ok);
    panel->addWidget(cancel);
    layout->addLayout(panel);
    connect(ok, &QPushButton::clicked, this, &TFormManageRpf::RefreshChosen);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  // Comes last because it needs tree_ and the named buttons.
  Rebuild();
}

QPushButton *TFormManageRpf::Button(const char *objectName) const {
  return findChild<QPushButton *>(QLatin1String(objectName));
}

void TFormManageRpf::Rebuild() {
  filling_ = true;
  // Read before clear removes the items, so the selection survives the redraw. With no report
  // selected, the workbook's current report is selected instead.
  const std::string selected = SelectedReport();
  tree_->clear();
  const std::string current = book_.CurrentReport() ? book_.CurrentReport()->Name : std::string();
  for (const TManagerGroup &group : manager_.Tree()) {
    auto *node = new QTreeWidgetItem(tree_, QStringList{ManagerQ(group.Caption)});
    // The role keeps the name separately from the visible text. After an in-place edit it still
    // holds the old name, which is how RenameSelectedGroup knows which group to rename.
    node->setData(0, kGroupRole, ManagerQ(group.Caption));
    if (group.Kind == mgUser)
      node->setFlags(node->flags() | Qt::ItemIsEditable);
    for (const std::string &name : group.Reports) {
      auto *item = new QTreeWidgetItem(node, QStringList{ManagerQ(manager_.Caption(name))});
      item->setData(0, kReportRole, ManagerQ(name));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // The tick means shown in show/hide mode and chosen otherwise; the grey text marks hidden
      // reports in both modes.
      const bool on = manager_.ShowHideMode ? manager_.IsShown(name) : manager_.IsChosen(name);
      item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
      if (!manager_.IsShown(name))
        item->setForeground(0, QColor(0xC0, 0xC0, 0xC0)); // silver: hidden
      if (gbk::SameText(name, selected.empty() ? current : selected))
        tree_->setCurrentItem(item);
    }
  }
  tree_->expandAll();
  filling_ = false;
  UpdateButtons();
}

void TFormManageRpf::UpdateButtons() {
  // Both buttons are off for a read-only login. Deleting also depends on manager_'s verdict on the
  // selected report, whose name is empty when a group or nothing is selected.
  const bool readOnly = task_.IsReadonlyLogin();
  Button("tbShowHide")->setEnabled(!readOnly);
  Button("tbDelete")->setEnabled(!readOnly && manager_.MayDeleteOrRefresh(SelectedReport()));
}

std::string TFormManageRpf::SelectedReport() const {
  const QTreeWidgetItem *item = tree_->currentItem();
  return item && item->data(0, kReportRole).isValid()
             ? gbk::FromQString(item->data(0, kReportRole).toString())
             : std::string();
}

// Rebuild gives the editable flag to user groups alone, so the flag serves here as the test for
// one. The stored name is returned, not the text on screen.
std::string TFormManageRpf::SelectedGroup() const {
  const QTreeWidgetItem *item = tree_->currentItem();
  return item && item->data(0, kGroupRole).isValid() && item->flags() & Qt::ItemIsEditable
             ? gbk::FromQString(item->data(0, kGroupRole).toString())
             : std::string();
}

// Group names must match exactly, report names by SameText. The search doesn't stop at a hit, so
// the last match ends up current.
void TFormManageRpf::Select(const std::string &name) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem *group = tree_->topLevelItem(i);
    if (gbk::FromQString(group->data(0, kGroupRole).toString()) == name)
      tree_->setCurrentItem(group);
    for (int j = 0; j < group->childCount(); ++j)
      if (gbk::SameText(gbk::FromQString(group->child(j)->data(0, kReportRole).toString()), name))
        tree_->setCurrentItem(group->child(j));
  }
}

void TFormManageRpf::ItemChanged(QTreeWidgetItem *item) {
  if (filling_ || !item->data(0, kReportRole).isValid())
    return;
  const std::string name = gbk::FromQString(item->data(0, kReportRole).toString());
  const bool on = item->checkState(0) == Qt::Checked;
  if (manager_.ShowHideMode) {
    // Toggles only on a real difference. Setting the colour below can emit itemChanged again; the
    // nested call then finds tick and state equal and flips nothing.
    if (on != manager_.IsShown(name))
      manager_.ToggleShown(name);
    if (manager_.IsShown(name) != on) { // the unit-list report stays shown
      // The tick is put back under filling_, so the correction isn't handled as another click.
      filling_ = true;
      item->setCheckState(0, Qt::Checked);
      filling_ = false;
    }
    item->setForeground(0, manager_.IsShown(name) ? tree_->palette().text().color()
                                                  : QColor(0xC0, 0xC0, 0xC0));
  } else {
    manager_.SetChosen(name, on);
  }
  UpdateButtons();
}

void TFormManageRpf::SetShowHideMode(bool on) {
  manager_.ShowHideMode = on;
  Rebuild();
}

void TFormManageRpf::SetNamingMode(int mode) {
  manager_.NamingMode = mode;
  Rebuild();
}

void TFormManageRpf::CheckGroup(bool chosen) {
  // Works on the whole group even when one of its reports is current, by climbing to the parent.
  // The ticks are set on the items, and ItemChanged passes each change on to manager_. In
  // show/hide mode a tick means visibility, so nothing is done.
  QTreeWidgetItem *item = tree_->currentItem();
  if (item && item->parent())
    item = item->parent();
  if (!item || manager_.ShowHideMode)
    return;
  for (int i = 0; i < item->childCount(); ++i)
    item->child(i)->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
}

std::vector<std::string> TFormManageRpf::OpenChosen() {
  // The chosen reports are opened by name first, so the HTML, Excel and publish commands work on
  // reports that have been opened.
  std::vector<std::string> names = manager_.ChosenNames(SelectedReport());
  for (const std::string &name : names)
    task_.Reports().OpenIndexedReport(name);
  return names;
}

void TFormManageRpf::Locate() {
  const std::string name = SelectedReport();
  if (name.empty())
    return;
  // Opening comes before the lookup. The report may still be null afterwards, or hidden, and
  // either case ends in the warning with the dialog left open.
  task_.Reports().OpenIndexedReport(name);
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
  if (!report || !manager_.IsShown(name)) {
    controls::ShowWarning("该报表:不可见或者不存在!", this);
    return;
  }
  // accept leads to done, which in the manager writes the visibility back and rebuilds the tabs,
  // so it must come before the report is shown.
  accept();
  book_.ShowReport(report);
}

void TFormManageRpf::RefreshChosen() {
  std::vector<std::string> names;
  // Reports of a kind below 2 are left out. If nothing remains, the dialog stays open.
  for (const std::string &name : manager_.ChosenNames(SelectedReport()))
    if (manager_.KindOf(name) >= 2)
      names.push_back(name);
  if (names.empty())
    return;
  // Hidden but not yet closed: the loop still works with the members, and accept follows at the
  // end.
  hide();
  sheet::model::TBookSheet *last = nullptr;
  std::string failure;
  for (const std::string &name : names) {
    task_.Reports().OpenIndexedReport(name);
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
    if (!report)
      continue;
    // For the current unit the table's unit range is the units selected in
    // the main window while it is refreshed, and its own afterwards.
    auto *option = report->AnalyseObj
                       ? dynamic_cast<analysis::TFilterOption *>(report->AnalyseObj->FilterOption())
                       : nullptr;
    // Puts the range back whenever the loop body is left, also by the break after a failure.
    // keep.option is set for target 1 only; with another target it is null, so nothing is changed
    // or restored. The old range is copied here, before brSelected replaces it.
    struct KeepRange {
      analysis::TFilterOption *option;
      std::uint8_t range;
      ~KeepRange() {
        if (option)
          option->BBhRange = range;
      }
    } keep{refreshTarget_ == 1 ? option : nullptr, option ? option->BBhRange : std::uint8_t(0)};
    if (keep.option)
      keep.option->BBhRange = analysis::brSelected;
    try {
      last = book_.FindSheet(report, true);
      book_.RefreshAnalysis(*last);
    } catch (const rtl::Exception &e) {
      // The first failure ends the batch. Its text is kept until the dialog has closed and is then
      // shown over the parent, as this window is gone by that time.
      failure = e.Message;
      break;
    }
  }
  // last is the sheet found most recently, even if its refresh failed, so the user lands on the
  // table the message is about.
  if (last)
    book_.ActivateSheet(last);
  accept();
  if (!failure.empty())
    controls::ShowError(failure, parentWidget());
}

void TFormManageRpf::DeleteChosen() {
  const std::vector<std::string> names = manager_.ChosenNames(SelectedReport());
  // With no report chosen, the delete button applies to the selected group instead.
  if (names.empty()) {
    DeleteSelectedGroup();
    return;
  }
  if (task_.IsReadonlyLogin()) {
    controls::ShowWarning(ReadOnlyDeleteText, this);
    return;
  }
  if (!controls::AskYesNo(DeleteTablesQuestion, this))
    return;
  // The callback takes each deleted report out of the workbook. A non-empty return is a refusal to
  // show, and the tree is redrawn in either case.
  const std::string refusal = manager_.DeleteTables(
      names, [this](taskmodel::TReport &report) { book_.DeleteRpt(&report); });
  if (!refusal.empty())
    controls::ShowWarning(refusal, this);
  Rebuild();
}

void TFormManageRpf::SaveHtml() {
  const std::vector<std::string> names = OpenChosen();
  std::string folder;
  // With no names the folder question isn't asked at all.
  if (names.empty() || !controls::AskFolder(this, "选择HTML存放目录", "", "", folder))
    return;
  const THtmlBatchResult written =
      ExportReportsHtml(exchange::TaskAccessOf(task_), names, folder, book_.TitleMode);
  // The message gives both counts, for example 5 chosen and 3 saved; when none was written, no
  // message appears.
  if (written.Written > 0)
    controls::ShowInfo("所选" + std::to_string(names.size()) + "张报表有" +
                           std::to_string(written.Written) + "张已成功保存到" + folder +
                           "\r\n目录下",
                       this);
}

void TFormManageRpf::SaveExcel() {
  const std::vector<std::string> names = OpenChosen();
  if (names.empty())
    return;
  taskmodel::TReport *first = taskmodel::FileReportOf(task_, names.front());
  // A single report suggests its own title as the file name; several reports start with an empty
  // one.
  std::string path = names.size() == 1 && first ? first->TitleByMode(book_.TitleMode) : "";
  if (!runtime::AskExcelFileName(task_, path, this))
    return;
  ReportsToExcel(exchange::TaskAccessOf(task_), names, path, nullptr, book_.TitleMode);
}

void TFormManageRpf::Publish() {
  const std::vector<std::string> names = OpenChosen();
  if (!names.empty())
    PublishReports(task_, names, this);
}

void TFormManageRpf::NewGroup() {
  const std::string name = manager_.NewGroup();
  // Rebuild must come first, because until then the new group has no node for Select to find.
  Rebuild();
  Select(name);
}

void TFormManageRpf::RenameSelectedGroup(const std::string &name) {
  const std::string old = SelectedGroup();
  if (old.empty())
    return;
  const std::string refusal = manager_.RenameGroup(old, name);
  if (!refusal.empty())
    controls::ShowWarning(refusal, this);
  // Runs after a refusal too, so the text typed into the node gives way to the name manager_
  // holds.
  Rebuild();
}

void TFormManageRpf::DeleteSelectedGroup() {
  const std::string group = SelectedGroup();
  if (group.empty())
    return;
  const std::string refusal = manager_.DeleteGroup(group);
  if (!refusal.empty())
    controls::ShowInfoBox("提示", refusal, this);
  Rebuild();
}

void TFormManageRpf::SendTo(const std::string &group) {
  std::vector<std::string> names;
  // Reports of a kind below 2 and dynamic analyses stay in their groups, even when they are among
  // the chosen ones.
  for (const std::string &name : manager_.ChosenNames(SelectedReport()))
    if (manager_.KindOf(name) >= 2 && manager_.KindOf(name) != taskmodel::DynamicAnalysisKind)
      names.push_back(name);
  manager_.MoveTables(names, group);
  Rebuild();
}

// QDialog's accept and reject both end here, so the visibility is written back however the manager
// is closed, and only then are the tabs rebuilt from it. The refresh form skips both steps.
void TFormManageRpf::done(int result) {
  if (refreshTarget_ < 0) {
    manager_.WriteBackShown();
    book_.RebuildTabs();
  }
  QDialog::done(result);
}

void RefreshAnalysisRpfs(sheet::model::TBookModel &book, taskmodel::TTask &task, int target,
                         QWidget *parent) {
  TFormManageRpf form(book, task, parent, target);
  common::widgets::RunDialog(form);
}

void ShowReportManager(sheet::model::TBookModel &book, taskmodel::TTask &task, QWidget *parent) {
  TFormManageRpf form(book, task, parent);
  common::widgets::RunDialog(form);
}

} // namespace reports
