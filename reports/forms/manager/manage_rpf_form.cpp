/*
 * Builds a modal tree of the task's reports by group, where the user opens, prints, exports,
 * refreshes, deletes and regroups them, and with a refresh target a smaller form that only
 * refreshes analysis tables. The tree is a picture of manager_: each change goes to manager_ first
 * and Rebuild then draws the nodes anew, so no node pointer may be kept across a command. Ticks
 * flow back through ItemChanged, and filling_ silences that path while code itself fills the tree.
 * What a tick means depends on the mode: chosen for a command, shown in the task, or chosen from
 * the history. Closing the manager form runs done, which writes the shown states back and rebuilds
 * the book's tabs.
 */
#include "reports/forms/manager/manage_rpf_form.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analysis/areas/sort_areas.h"
#include "analysis/filters/filter_option.h"
#include "analysis/floating/float_report.h"
#include "analysis/forms/float_commands.h"
#include "analysis/forms/range_forms.h"
#include "analysis/olap/olap_definition.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "exchange/access/net_task.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "reports/export/report_html.h"
#include "reports/export/save_excel.h"
#include "reports/forms/publish_forms.h"
#include "reports/forms/report_commands.h"
#include "runtime/commands/command_registry.h"
#include "runtime/dialogs/batch_print.h"
#include "runtime/dialogs/excel_file_chooser.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel.h"
#include "sheet/model/book/book_model.h"
#include "sheet/properties/rp_property_form.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/report_index.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

QString ManagerQ(const std::string &text) {
  return gbk::ToQString(text);
}

// The code below tells a report node from a group node by which role holds data, so a role must be
// set only on its own kind of node. An unset role reads as an invalid QVariant, which the
// isValid() tests rely on.
constexpr int kGroupRole = Qt::UserRole;      // the group's name on group nodes
constexpr int kReportRole = Qt::UserRole + 1; // the report's name on report nodes
// History nodes: the opening's time text on every node below the root,
// the group's caption on group nodes.
constexpr int kTimeRole = Qt::UserRole + 2;
constexpr int kHistoryGroupRole = Qt::UserRole + 3;

const QColor HiddenColour(0xC0, 0xC0, 0xC0); // silver

// A report node's icon: a mark of its kind, filled when the report is
// open, outlined when it is shown but not open, grey when hidden.
enum class TNodeLook { Open, Closed, Hidden };

// Paints an icon once per pair of kind and look and keeps it in a static map, since each Rebuild
// asks for one per report node. The map has no lock and QPixmap belongs to the GUI thread, so call
// it only from there.
QIcon ReportIcon(int kind, TNodeLook look) {
  static std::map<std::pair<int, TNodeLook>, QIcon> made;
  const auto key = std::make_pair(kind, look);
  if (auto found = made.find(key); found != made.end())
    return found->second;
  struct TKindMark {
    const char *glyph;
    QColor colour;
  };
  static const TKindMark marks[] = {
      {"基", QColor(0x1F, 0x5F, 0xBF)}, {"变", QColor(0x1F, 0x8F, 0x8F)},
      {"固", QColor(0xBF, 0x6F, 0x1F)}, {"清", QColor(0x2F, 0x8F, 0x2F)},
      {"横", QColor(0x5F, 0x8F, 0x1F)}, {"浮", QColor(0x8F, 0x3F, 0xAF)},
      {"视", QColor(0x6F, 0x6F, 0x6F)}, {"多", QColor(0xBF, 0x2F, 0x4F)}};
  // The kind is the index into marks, checked at both ends before use: kind 2 gives "固", while -1
  // or 8 falls outside the eight entries and gives a grey "?". A new kind needs its entry at the
  // matching position.
  const TKindMark mark = kind >= 0 && kind < static_cast<int>(std::size(marks))
                             ? marks[kind]
                             : TKindMark{"?", QColor(0x6F, 0x6F, 0x6F)};
  const QColor colour = look == TNodeLook::Hidden ? HiddenColour : mark.colour;
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.5));
  painter.setBrush(look == TNodeLook::Open ? QBrush(colour) : QBrush(Qt::white));
  // The pen is 1.5 wide and straddles the edge, so the rectangle is inset by half of that: 0.75 to
  // 15.25, drawn from 0 to 16, just fills the picture without clipping.
  painter.drawRoundedRect(QRectF(0.75, 0.75, 14.5, 14.5), 3, 3);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(look == TNodeLook::Open ? QColor(Qt::white) : colour);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, gbk::ToQString(mark.glyph));
  // The painter must let go of the pixmap before the icon takes its copy.
  painter.end();
  return made.emplace(key, QIcon(picture)).first->second;
}

// Hidden is tested first, so a report that is open but hidden still gets the grey mark. setIcon
// raises itemChanged, so callers keep filling_ set around this call.
void ShowReportLook(QTreeWidgetItem &item, const TReportManager &manager, const std::string &name) {
  const TNodeLook look = !manager.IsShown(name) ? TNodeLook::Hidden
                         : manager.IsOpen(name) ? TNodeLook::Open
                                                : TNodeLook::Closed;
  item.setIcon(0, ReportIcon(manager.KindOf(name), look));
}

// The tree hands a drop to the window, which moves the table itself.
class TManagerTree : public QTreeWidget {
public:
  // InternalMove is needed to let nodes be dragged at all; the move it would make by itself is
  // suppressed in dropEvent.
  TManagerTree(TFormManageRpf &form, QWidget *parent) : QTreeWidget(parent), form_(form) {
    setDragDropMode(QAbstractItemView::InternalMove);
  }

protected:
  // Does not call the base class, which would move the node in the widget without the task's
  // groups knowing. The node under the pointer goes to DropSelectedOn, which may rebuild the tree
  // and so delete that node; nothing may use target after the call.
  void dropEvent(QDropEvent *event) override {
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // After a drag that ends as a move, the view removes the dragged rows itself. Reporting
    // IgnoreAction prevents this, while accept() still marks the event as handled.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (target)
      form_.DropSelectedOn(target);
  }

private:
  TFormManageRpf &form_;
};

} // namespace

// Builds either form from one set of widgets: with refreshTarget below 0 the full manager,
// otherwise the refresh form, which hides what it does not use. Signals are connected before the
// tree has nodes, and Rebuild comes last because it needs every button, the grid and the tree in
// place.
TFormManageRpf::TFormManageRpf(runtime::ICommandHost &host, int refreshTarget)
    : QDialog(host.Owner()), host_(host), book_(host.Session().Book()),
      task_(host.Session().Task()), manager_(task_), refreshTarget_(refreshTarget) {
  // Set before the Rebuild at the end, so that the first reading of the tree already follows it.
  manager_.AnalysisOnly = refreshTarget >= 0;
  setObjectName(QStringLiteral("TFormManageRpf"));
  setWindowTitle(ManagerQ("报表管理"));
  resize(820, 520);
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  // The object name is the key by which Button() finds the widget later, so a name changed here
  // must be changed in UpdateButtons and UpdateProperties too.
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
  // The position in namings is the mode handed to SetNamingMode: 0 for "代号", 1 for "简称", 2 for
  // "详细名称". The captions cannot be reordered alone.
  for (int mode = 0; mode < 3; ++mode)
    naming->addAction(ManagerQ(namings[mode]), this, [this, mode] { SetNamingMode(mode); });
  button("tbNaming", "显示方式")->setMenu(naming);
  QPushButton *history = button("tbHistory", "历史");
  history->setCheckable(true);
  connect(history, &QPushButton::toggled, this, [this](bool on) { SetHistoryMode(on); });
  // Each command runs as the main window's do: refusals shown, a stop silent.
  const auto guarded = [this](void (TFormManageRpf::*command)()) {
    // The closure holds the member pointer by value, so it stays valid after the constructor has
    // returned. Print takes an argument and does not fit this pointer type, which is why its two
    // buttons have lambdas of their own.
    return [this, command] { host_.Guarded([this, command] { (this->*command)(); }); };
  };
  connect(button("tbLocate", "定位"), &QPushButton::clicked, this, &TFormManageRpf::Locate);
  connect(button("tbPrint", "打印"), &QPushButton::clicked, this,
          [this] { host_.Guarded([this] { Print(false); }); });
  connect(button("tbPrintCopies", "自定义份数打印"), &QPushButton::clicked, this,
          [this] { host_.Guarded([this] { Print(true); }); });
  connect(button("tbRefresh", "刷新"), &QPushButton::clicked, this, &TFormManageRpf::RefreshChosen);
  connect(button("tbDelete", "删除"), &QPushButton::clicked, this,
          guarded(&TFormManageRpf::DeleteChosen));
  connect(button("tbSort", "排序"), &QPushButton::clicked, this,
          guarded(&TFormManageRpf::SortChosen));
  // "编辑" has no command of its own.
  button("tbEdit", "编辑")->setEnabled(false);
  connect(button("tbRestoreFloat", "恢复成浮动分析表"), &QPushButton::clicked, this,
          guarded(&TFormManageRpf::RestoreFloatChosen));
  auto *saveMenu = new QMenu(this);
  saveMenu->addAction(ManagerQ("另存为HTML"), this, guarded(&TFormManageRpf::SaveHtml));
  saveMenu->addAction(ManagerQ("另存为EXCEL"), this, guarded(&TFormManageRpf::SaveExcel));
  saveMenu->addAction(ManagerQ("发布报表"), this, guarded(&TFormManageRpf::Publish));
  saveMenu->addAction(ManagerQ("另存为新版excel"), this, guarded(&TFormManageRpf::SaveExcel));
  button("tbSave", "另存")->setMenu(saveMenu);
  connect(button("tbClose", "关闭"), &QPushButton::clicked, this, &QDialog::accept);
  bar->addStretch();
  layout->addLayout(bar);
  // The tool bar's buttons are hidden and not left out, because UpdateButtons still looks them up
  // by name and uses the result without a null test. This must run before the buttons further down
  // are made: findChildren would otherwise hide "确定" and "取消" as well.
  if (refreshTarget >= 0) {
    // The refresh form: no tool bar, "确定" and "取消" below the tree.
    for (QPushButton *b : findChildren<QPushButton *>())
      b->hide();
    setWindowTitle(ManagerQ("成批刷新分析表"));
  }

  auto *middle = new QHBoxLayout;
  tree_ = new TManagerTree(*this, this);
  tree_->setHeaderHidden(true);
  // Without mouse tracking itemEntered comes only while a mouse button is held, and the status
  // text would not follow the pointer.
  tree_->setMouseTracking(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  middle->addWidget(tree_, 1);
  // The property grid of the selected analysis table, read only.
  auto *side = new QVBoxLayout;
  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName(QStringLiteral("PropertyGrid"));
  grid_->setHorizontalHeaderLabels({ManagerQ("属性"), ManagerQ("值")});
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setMinimumWidth(260);
  side->addWidget(grid_, 1);
  auto *range = new QPushButton(ManagerQ("分析范围设定"), this);
  range->setObjectName(QStringLiteral("tbRange"));
  connect(range, &QPushButton::clicked, this, guarded(&TFormManageRpf::EditSelectedRange));
  auto *properties = new QPushButton(ManagerQ("报表属性"), this);
  properties->setObjectName(QStringLiteral("tbProperties"));
  connect(properties, &QPushButton::clicked, this,
          guarded(&TFormManageRpf::EditSelectedProperties));
  side->addWidget(range);
  side->addWidget(properties);
  middle->addLayout(side);
  layout->addLayout(middle, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("StatusPanel"));
  layout->addWidget(status_);
  // Only entering a node sets the text, so it stays when the pointer leaves the tree; a group node
  // gives an empty text and clears it.
  connect(tree_, &QTreeWidget::itemEntered, this,
          [this](QTreeWidgetItem *item) { status_->setText(ManagerQ(HoverText(item))); });
  // UpdateProperties returns at once for a refresh form, otherwise its setVisible calls would
  // bring these widgets back.
  if (refreshTarget >= 0) {
    status_->hide();
    grid_->hide();
    range->hide();
    properties->hide();
  }
  connect(tree_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem *item) { ItemChanged(item); });
  // Runs for selections made by code as well: filling_ does not hold this signal back, so both
  // updates must cope with a tree that is half filled.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    UpdateButtons();
    UpdateProperties();
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (!item->data(0, kReportRole).isValid())
      return;
    // Changing the box raises itemChanged, and ItemChanged then does the real work; the double
    // click needs no call into manager_ of its own. In the history a double click locates the
    // report even if the show/hide mode was left on.
    if (manager_.ShowHideMode && !history_)
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    else
      Locate();
  });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, &TFormManageRpf::ShowMenu);
  // The second listener on this signal handles group nodes, the first one report nodes. At this
  // moment the node's text is the new name and its kGroupRole still the old one, which is how
  // RenameSelectedGroup learns both.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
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
    // RefreshChosen closes the form itself, and leaves it open when no analysis table is chosen,
    // so the button is not tied to accept as well.
    connect(ok, &QPushButton::clicked, this, &TFormManageRpf::RefreshChosen);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  Rebuild();
}

// Gives null for an unknown name, and the callers do not test for it: each name they pass must be
// one set in the constructor.
QPushButton *TFormManageRpf::Button(const char *objectName) const {
  return findChild<QPushButton *>(QLatin1String(objectName));
}

// Builds the menu afresh each time from the mode and the current node, so the enabled states need
// no upkeep. exec blocks until the menu closes, which lets the menu live on the stack.
void TFormManageRpf::ShowMenu(const QPoint &at) {
  QMenu menu;
  const auto add = [&](const char *caption, void (TFormManageRpf::*command)(), bool enabled) {
    QAction *action = menu.addAction(ManagerQ(caption), this, [this, command] {
      host_.Guarded([this, command] { (this->*command)(); });
    });
    action->setEnabled(enabled);
  };
  const QTreeWidgetItem *item = tree_->currentItem();
  if (history_) {
    // True only on the second level: the node has a parent, the root, and that parent has none.
    // Root, group and report nodes fail the test.
    const bool entry = item && item->parent() && !item->parent()->parent();
    add("删除历史记录", &TFormManageRpf::DeleteHistoryEntry, entry);
    add("清空历史记录", &TFormManageRpf::ClearHistory, tree_->topLevelItemCount() > 0);
    add("删除该组", &TFormManageRpf::DeleteHistoryGroup,
        item && item->data(0, kHistoryGroupRole).isValid());
    add("删除该项", &TFormManageRpf::DeleteHistoryReport, !SelectedReport().empty());
  } else {
    menu.addAction(ManagerQ("选择本组报表"), this, [this] { CheckGroup(true); });
    menu.addAction(ManagerQ("取消选择"), this, [this] { CheckGroup(false); });
    menu.addSeparator();
    menu.addAction(ManagerQ("新建组"), this, &TFormManageRpf::NewGroup);
    // Only starts the editing in place. The rename itself follows from itemChanged when the edit
    // is committed.
    QAction *rename = menu.addAction(ManagerQ("重命名组"), this, [this] {
      if (QTreeWidgetItem *current = tree_->currentItem())
        tree_->editItem(current);
    });
    QAction *remove =
        menu.addAction(ManagerQ("删除分组"), this, &TFormManageRpf::DeleteSelectedGroup);
    const bool userGroup = !SelectedGroup().empty();
    rename->setEnabled(userGroup);
    remove->setEnabled(userGroup);
    QMenu *send = menu.addMenu(ManagerQ("发送到"));
    // The name is copied into the action, so the action does not depend on the group object.
    for (const auto &group : task_.ReportGroups)
      send->addAction(ManagerQ(group->Name), this, [this, name = group->Name] { SendTo(name); });
    // With a single group there is no other group to send to.
    send->setEnabled(!SelectedReport().empty() && task_.ReportGroups.size() > 1);
    menu.addSeparator();
    add("排序", &TFormManageRpf::SortChosen, !Chosen().empty());
    add("报表属性", &TFormManageRpf::EditSelectedProperties, !SelectedReport().empty());
  }
  menu.addSeparator();
  menu.addAction(ManagerQ("刷新节点"), this, &TFormManageRpf::Rebuild);
  // The request's point is in the viewport's coordinates, not the tree widget's or the dialog's.
  menu.exec(tree_->viewport()->mapToGlobal(at));
}

// Fills the levels root, opening time, group and report; Rebuild calls it with filling_ set. The
// time text is repeated on each node below the root, so SelectedTime works at any depth without
// climbing the tree.
void TFormManageRpf::BuildHistory() {
  auto *root = new QTreeWidgetItem(tree_, QStringList{ManagerQ(HistoryRootCaption)});
  for (const THistoryEntry &entry : manager_.HistoryTree()) {
    auto *time = new QTreeWidgetItem(root, QStringList{ManagerQ(entry.TimeText)});
    time->setData(0, kTimeRole, ManagerQ(entry.TimeText));
    for (const THistoryGroup &group : entry.Groups) {
      auto *node = new QTreeWidgetItem(time, QStringList{ManagerQ(group.Caption)});
      node->setData(0, kTimeRole, ManagerQ(entry.TimeText));
      node->setData(0, kHistoryGroupRole, ManagerQ(group.Caption));
      for (const std::string &name : group.Reports) {
        auto *item = new QTreeWidgetItem(node, QStringList{ManagerQ(manager_.Caption(name))});
        item->setData(0, kTimeRole, ManagerQ(entry.TimeText));
        item->setData(0, kReportRole, ManagerQ(name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only once a check state has been set, so the empty state must be
        // given too. History ticks live in the nodes alone, and a Rebuild drops them.
        item->setCheckState(0, Qt::Unchecked);
        ShowReportLook(*item, manager_, name);
        if (!manager_.IsShown(name))
          item->setForeground(0, HiddenColour);
      }
    }
  }
  tree_->expandAll();
  // With the root current and no box ticked, Chosen() is empty, so the commands that need reports
  // start out disabled.
  tree_->setCurrentItem(root);
}

// Redraws the whole tree from manager_, in the mode now set. Each way out must clear filling_
// again, or later ticks and renames by the user would be ignored.
void TFormManageRpf::Rebuild() {
  filling_ = true;
  // Read before clear() deletes the current node; afterwards the name is all that is left to find
  // it by.
  const std::string selected = SelectedReport();
  tree_->clear();
  if (history_) {
    BuildHistory();
    filling_ = false;
    UpdateButtons();
    UpdateProperties();
    return;
  }
  // The fallback when no report node was selected, for instance at the first opening or with a
  // group selected: then the book's current report becomes the current node. Callers that want a
  // group selected must call Select after Rebuild.
  const std::string current = book_.CurrentReport() ? book_.CurrentReport()->Name : std::string();
  for (const TManagerGroup &group : manager_.Tree()) {
    auto *node = new QTreeWidgetItem(tree_, QStringList{ManagerQ(group.Caption)});
    node->setData(0, kGroupRole, ManagerQ(group.Caption));
    // This flag does more than allow the inline rename: SelectedGroup and DropSelectedOn take it
    // as the mark of a user group.
    if (group.Kind == mgUser)
      node->setFlags(node->flags() | Qt::ItemIsEditable);
    for (const std::string &name : group.Reports) {
      auto *item = new QTreeWidgetItem(node, QStringList{ManagerQ(manager_.Caption(name))});
      item->setData(0, kReportRole, ManagerQ(name));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // One box serves two meanings, so a change of mode must be followed by a Rebuild, or old
      // ticks would be read in the new sense.
      const bool on = manager_.ShowHideMode ? manager_.IsShown(name) : manager_.IsChosen(name);
      item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
      ShowReportLook(*item, manager_, name);
      if (!manager_.IsShown(name))
        item->setForeground(0, HiddenColour);
      if (gbk::SameText(name, selected.empty() ? current : selected))
        tree_->setCurrentItem(item);
    }
  }
  tree_->expandAll();
  filling_ = false;
  UpdateButtons();
  UpdateProperties();
}

// Sets the enabled states from the mode, the login, the ticks and the selected report. The history
// branch returns early, so a button added to the bar has to be handled in both halves.
void TFormManageRpf::UpdateButtons() {
  const bool chosen = !Chosen().empty();
  if (history_) {
    Button("tbShowHide")->setEnabled(false);
    Button("tbDelete")->setEnabled(false);
    for (const char *name : {"tbRefresh", "tbPrint", "tbPrintCopies", "tbSave"})
      Button(name)->setEnabled(chosen);
    Button("tbSort")->setEnabled(false);
    Button("tbRestoreFloat")->setEnabled(false);
    return;
  }
  const std::string selected = SelectedReport();
  const taskmodel::TReport *report =
      selected.empty() ? nullptr : taskmodel::FileReportOf(task_, selected);
  // A float table qualifies by its kind alone. Another one needs a backup, which can be looked up
  // only on a report object, so a null report leaves just the kind to decide.
  Button("tbRestoreFloat")
      ->setEnabled(!manager_.ShowHideMode &&
                   (manager_.KindOf(selected) == taskmodel::rkFloatCalc ||
                    (report && analysis::HasFloatBackup(task_, *report))));
  // A read-only login loses hiding and deleting, but may still refresh, print and save.
  const bool readOnly = task_.IsReadonlyLogin();
  const bool tables = manager_.MayDeleteOrRefresh(SelectedReport());
  Button("tbShowHide")->setEnabled(!readOnly);
  Button("tbDelete")->setEnabled(!readOnly && tables);
  Button("tbRefresh")->setEnabled(tables);
  // In show/hide mode the ticks say which reports are visible and not which are chosen, so the
  // commands on chosen reports are off.
  for (const char *name : {"tbPrint", "tbPrintCopies", "tbSave", "tbSort"})
    Button(name)->setEnabled(chosen && !manager_.ShowHideMode);
}

// Fills the grid for the selected report. The history passes no rows, which hides the grid
// together with its two buttons.
void TFormManageRpf::UpdateProperties() {
  if (refreshTarget_ >= 0)
    return;
  const std::vector<TManagerProperty> rows =
      history_ ? std::vector<TManagerProperty>{} : manager_.Properties(SelectedReport());
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < grid_->rowCount(); ++i) {
    // The table owns the new item and deletes the one it replaces, so refilling does not leak.
    grid_->setItem(i, 0, new QTableWidgetItem(ManagerQ(rows[static_cast<std::size_t>(i)].Name)));
    grid_->setItem(i, 1, new QTableWidgetItem(ManagerQ(rows[static_cast<std::size_t>(i)].Value)));
  }
  grid_->setVisible(!rows.empty());
  // Rows past name, kind and "是否装载" come from an analysis option.
  Button("tbRange")->setVisible(!rows.empty());
  Button("tbRange")->setEnabled(rows.size() > 3);
  Button("tbProperties")->setVisible(!rows.empty());
}

// The name of the current node if that is a report, otherwise an empty string, which the callers
// take as "no report selected".
std::string TFormManageRpf::SelectedReport() const {
  const QTreeWidgetItem *item = tree_->currentItem();
  return item && item->data(0, kReportRole).isValid()
             ? gbk::FromQString(item->data(0, kReportRole).toString())
             : std::string();
}

// Answers only for user groups: a group without the editable flag gives an empty string, like no
// group at all, so rename and delete do nothing on it.
std::string TFormManageRpf::SelectedGroup() const {
  const QTreeWidgetItem *item = tree_->currentItem();
  return item && item->data(0, kGroupRole).isValid() && item->flags() & Qt::ItemIsEditable
             ? gbk::FromQString(item->data(0, kGroupRole).toString())
             : std::string();
}

// Looks at groups and their direct children, which fits the normal tree but not the deeper
// history. The search does not stop at a hit, so the last match wins: a report with the same name
// as its group is selected in place of the group. Without a match the selection stays.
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

// Carries a tick by the user into manager_. The signal also comes for changes of icon, colour or
// text, so the code compares states and does not assume that the box was what changed.
void TFormManageRpf::ItemChanged(QTreeWidgetItem *item) {
  if (filling_ || !item->data(0, kReportRole).isValid())
    return;
  // Tested before ShowHideMode, which may still be on underneath: a tick in the history only
  // chooses and must not hide a report.
  if (history_) {
    UpdateButtons();
    return;
  }
  const std::string name = gbk::FromQString(item->data(0, kReportRole).toString());
  const bool on = item->checkState(0) == Qt::Checked;
  if (manager_.ShowHideMode) {
    // ToggleShown flips the state, so it may be called only when box and state differ; otherwise a
    // mere change of icon would hide the report.
    if (on != manager_.IsShown(name))
      manager_.ToggleShown(name);
    // Asks again after the toggle. Unticking a report that must stay shown gives on = false while
    // IsShown is still true, so the box is ticked again to match.
    if (manager_.IsShown(name) != on) { // the unit-list report stays shown
      filling_ = true;
      item->setCheckState(0, Qt::Checked);
      filling_ = false;
    }
    // Colour and icon raise itemChanged themselves; filling_ keeps those signals from coming back
    // in here.
    filling_ = true;
    item->setForeground(0, manager_.IsShown(name) ? tree_->palette().text().color() : HiddenColour);
    ShowReportLook(*item, manager_, name);
    filling_ = false;
  } else {
    manager_.SetChosen(name, on);
  }
  UpdateButtons();
}

void TFormManageRpf::SetShowHideMode(bool on) {
  manager_.ShowHideMode = on;
  Rebuild();
}

void TFormManageRpf::SetHistoryMode(bool on) {
  history_ = on;
  Rebuild();
}

// The reports a command works on. The normal tree leaves the answer to manager_, with the selected
// report handed over; the history collects the ticked nodes and falls back to the selected report
// when none is ticked.
std::vector<std::string> TFormManageRpf::Chosen() const {
  if (!history_)
    return manager_.ChosenNames(SelectedReport());
  std::vector<std::string> names;
  // A std::function, because the lambda calls itself by name to go down through the levels.
  const std::function<void(const QTreeWidgetItem *)> walk = [&](const QTreeWidgetItem *item) {
    if (item->data(0, kReportRole).isValid() && item->checkState(0) == Qt::Checked) {
      const std::string name = gbk::FromQString(item->data(0, kReportRole).toString());
      // A report may stand under several openings. Ticked under two of them it still enters the
      // list once, so it is not printed or exported twice.
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string &n) { return gbk::SameText(n, name); }))
        names.push_back(name);
    }
    for (int i = 0; i < item->childCount(); ++i)
      walk(item->child(i));
  };
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    walk(tree_->topLevelItem(i));
  if (names.empty() && !SelectedReport().empty())
    names.push_back(SelectedReport());
  return names;
}

// The time text that names a history entry for manager_; empty on the root, which carries none.
std::string TFormManageRpf::SelectedTime() const {
  const QTreeWidgetItem *item = tree_->currentItem();
  return item && item->data(0, kTimeRole).isValid()
             ? gbk::FromQString(item->data(0, kTimeRole).toString())
             : std::string();
}

void TFormManageRpf::SetNamingMode(int mode) {
  manager_.NamingMode = mode;
  Rebuild();
}

// Ticks or clears the whole group of the current node, going up from a report to its group first.
// Each changed box passes through ItemChanged and so reaches manager_. In show/hide mode it does
// nothing, as it would show or hide the whole group.
void TFormManageRpf::CheckGroup(bool chosen) {
  QTreeWidgetItem *item = tree_->currentItem();
  if (item && item->parent())
    item = item->parent();
  if (!item || manager_.ShowHideMode)
    return;
  for (int i = 0; i < item->childCount(); ++i)
    item->child(i)->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
}

// Opens the chosen reports so that the commands find their objects. The list is returned whole,
// even if a report could not be found afterwards, so users of it must still test FileReportOf for
// null.
std::vector<std::string> TFormManageRpf::OpenChosen() {
  std::vector<std::string> names = Chosen();
  for (const std::string &name : names)
    task_.Reports().OpenIndexedReport(name);
  return names;
}

// Leaves the manager and shows the selected report in the book. A missing or hidden report is
// refused before anything closes.
void TFormManageRpf::Locate() {
  const std::string name = SelectedReport();
  if (name.empty())
    return;
  host_.PostChanges();
  task_.Reports().OpenIndexedReport(name);
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
  if (!report || !manager_.IsShown(name)) {
    controls::ShowWarning("该报表:不可见或者不存在!", this);
    return;
  }
  // Closing comes first because done writes the shown states back and rebuilds the tabs, and the
  // report is then shown among the new tabs. The form object outlives accept(), as its owner holds
  // it on the stack, so the members remain usable below.
  accept();
  book_.ShowReport(report);
  // An analysis table not built by a dynamic analysis shows the data of
  // the unit now current.
  const int kind = manager_.KindOf(name);
  // Confirms that the book really is on this report, so that no other sheet's data is reloaded.
  if (kind >= 2 && kind != taskmodel::DynamicAnalysisKind)
    if (sheet::model::TBookSheet *shown = book_.CurrentSheet(); shown && shown->Report == report)
      book_.ReloadSheetData(*shown, false);
}

// Refreshes the chosen reports of kind 2 and above one after another with the form hidden. The
// first exception ends the run: tables already done keep their new data, the rest are left alone,
// and no workbook is written.
void TFormManageRpf::RefreshChosen() {
  std::vector<std::string> names;
  for (const std::string &name : Chosen())
    if (manager_.KindOf(name) >= 2)
      names.push_back(name);
  if (names.empty())
    return;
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
    // Puts the range back when the loop body ends, whether by a normal pass or through the break
    // after an exception. The option pointer is set only for target 1, so for other targets the
    // destructor does nothing.
    struct KeepRange {
      analysis::TFilterOption *option;
      std::uint8_t range;
      ~KeepRange() {
        if (option)
          option->BBhRange = range;
      }
    } keep{refreshTarget_ == 1 ? option : nullptr, option ? option->BBhRange : std::uint8_t(0)};
    // Must follow the creation of keep, which has just stored the range to return to.
    if (keep.option)
      keep.option->BBhRange = analysis::brSelected;
    try {
      // Assigned before the refresh, so after a failure the sheet brought to the front is the one
      // that failed.
      last = book_.FindSheet(report, true);
      book_.RefreshAnalysis(*last);
    } catch (const rtl::Exception &e) {
      failure = e.Message;
      break;
    }
  }
  if (last)
    book_.ActivateSheet(last);
  accept();
  // Shown only after the form has closed, hence over the parent window and not over this one.
  if (!failure.empty()) {
    controls::ShowError(failure, parentWidget());
    return;
  }
  // The current unit's tables, once refreshed, are saved as a workbook
  // named after the unit.
  if (refreshTarget_ == 1)
    host_.Guarded([this, &names] {
      const std::string unit = task_.Context().CurrentUnitName();
      // The unit's name is the proposal; AskExcelFileName puts the chosen path in its place, and
      // false means that nothing is written.
      std::string path = unit;
      if (runtime::AskExcelFileName(task_, path, parentWidget()))
        ReportsToExcel(exchange::TaskAccessOf(task_), names, ExcelTargetPath(path), nullptr,
                       book_.TitleMode);
    });
}

// With no report ticked or selected the button applies to the selected user group instead.
// DeleteTables gives its refusal as text, empty when there is none, and the tree is rebuilt in
// either case.
void TFormManageRpf::DeleteChosen() {
  const std::vector<std::string> names = manager_.ChosenNames(SelectedReport());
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
  // The callback takes each report out of the book as well, so that no sheet is left on a deleted
  // report.
  const std::string refusal = manager_.DeleteTables(
      names, [this](taskmodel::TReport &report) { book_.DeleteRpt(&report); });
  if (!refusal.empty())
    controls::ShowWarning(refusal, this);
  Rebuild();
}

void TFormManageRpf::SaveHtml() {
  const std::vector<std::string> names = OpenChosen();
  std::string folder;
  // The folder is asked for only when there is something to save, since the empty list ends the
  // condition first.
  if (names.empty() || !controls::AskFolder(this, "选择HTML存放目录", "", "", folder))
    return;
  const THtmlBatchResult written =
      ExportReportsHtml(exchange::TaskAccessOf(task_), names, folder, book_.TitleMode);
  // Counts both sides: with 5 chosen and 4 written the text reads "所选5张报表有4张已成功保存到" and the
  // folder. With none written this message is left out.
  if (written.Written > 0)
    controls::ShowInfo("所选" + std::to_string(names.size()) + "张报表有" +
                           std::to_string(written.Written) + "张已成功保存到" + folder +
                           "\r\n目录下",
                       this);
}

void TFormManageRpf::SaveExcel() {
  SaveAsExcel(OpenChosen());
}

// Writes one workbook for the current unit, or hands over to SaveReportsAsExcelFiles from two
// selected units on; that way does not ask for a name here.
void TFormManageRpf::SaveAsExcel(const std::vector<std::string> &names) {
  if (names.empty())
    return;
  // Several units selected in the main window: a workbook per unit or per
  // report, as the options say.
  if (host_.Units().SelectedRecords().size() >= 2) {
    SaveReportsAsExcelFiles(host_, names);
    return;
  }
  taskmodel::TReport *first = taskmodel::FileReportOf(task_, names.front());
  // The proposed name: a single report gives its own title, three reports the current unit's name.
  // A single report whose object is not found also falls back to the unit.
  std::string path = names.size() == 1 && first ? first->TitleByMode(book_.TitleMode)
                                                : task_.Context().CurrentUnitName();
  if (!runtime::AskExcelFileName(task_, path, this))
    return;
  ReportsToExcel(exchange::TaskAccessOf(task_), names, ExcelTargetPath(path), nullptr,
                 book_.TitleMode);
}

void TFormManageRpf::Publish() {
  const std::vector<std::string> names = OpenChosen();
  if (!names.empty())
    PublishReports(task_, names, this);
}

// Builds the print list from the reports whose objects are found, and does nothing if none is
// left. Both print buttons end here and differ only in askCopies.
void TFormManageRpf::Print(bool askCopies) {
  std::vector<runtime::TPrintItem> items;
  for (const std::string &name : OpenChosen())
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, name))
      items.push_back({report->Name, report});
  if (items.empty())
    return;
  runtime::RunPrintCommand(std::move(items), host_.Printer(), host_.Session().Window().PrintTask(),
                           askCopies, this);
}

// Sorts just the chosen tables of the format kind that have sort areas and passes over the others
// in silence. It opens nothing itself, unlike the print and save commands.
void TFormManageRpf::SortChosen() {
  for (const std::string &name : Chosen()) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
    if (report && report->Kind == taskmodel::rkFormatCalc && analysis::HasSortAreas(*report))
      analysis::SortAnalyseTable(*report);
  }
  book_.InvalidateCurrentSheet();
}

// One restored table is enough to rebuild the tree and the host's action states; if none was
// restored, both stay as they are.
void TFormManageRpf::RestoreFloatChosen() {
  bool restored = false;
  for (const std::string &name : Chosen()) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
    if (report && analysis::forms::RestoreFloatTable(host_.Session(), *report))
      restored = true;
  }
  if (!restored)
    return;
  Rebuild();
  host_.UpdateActionStates();
}

void TFormManageRpf::EditSelectedProperties() {
  const std::string name = SelectedReport();
  if (name.empty())
    return;
  task_.Reports().OpenIndexedReport(name);
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
  // A cancelled dialog ends here, before the definition is marked as changed or a sheet is
  // touched.
  if (!report || !sheet::EditReportProperty(*report, &task_, this))
    return;
  report->DefinitionChanged = true;
  // Only a sheet the book already has is brought up to date. Sheet group 0 needs its data
  // reloaded, the other groups are calculated again.
  if (sheet::model::TBookSheet *sheet = book_.FindSheet(report, false)) {
    if (sheet::model::SheetGroupOf(*report) == 0)
      book_.ReloadSheetData(*sheet, false);
    else
      book_.RefreshAnalysis(*sheet);
  }
  UpdateProperties();
}

void TFormManageRpf::EditSelectedRange() {
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, SelectedReport());
  // The cast gives null for an analysis object with another type of option, and such a table has
  // no range to edit here.
  auto *option = report && report->AnalyseObj
                     ? dynamic_cast<analysis::TFilterOption *>(report->AnalyseObj->FilterOption())
                     : nullptr;
  if (!option)
    return;
  hide();
  // Brings the form back on every way out, after OK, Cancel or an exception; without it the modal
  // form would stay hidden.
  struct ShowAgain {
    TFormManageRpf *form;
    ~ShowAgain() {
      form->show();
      form->tree_->setFocus();
    }
  } again{this};
  if (analysis::forms::EditAnalyseRange(task_, host_.Session().Calc(), *option, this)) {
    // Only an accepted range marks the definition. The grid is refilled while the form is still
    // hidden, before again shows it.
    report->DefinitionChanged = true;
    UpdateProperties();
  }
}

// An entry is identified by its time text alone, so the command works from any node below that
// time.
void TFormManageRpf::DeleteHistoryEntry() {
  const std::string time = SelectedTime();
  if (time.empty() || !controls::AskYesNo("确认删除该历史记录吗?", this))
    return;
  manager_.DeleteHistoryEntry(time);
  Rebuild();
}

void TFormManageRpf::ClearHistory() {
  if (!controls::AskYesNo("确认清空历史记录吗?", this))
    return;
  manager_.ClearHistory();
  Rebuild();
}

void TFormManageRpf::DeleteHistoryGroup() {
  const QTreeWidgetItem *item = tree_->currentItem();
  if (!item || !item->data(0, kHistoryGroupRole).isValid() ||
      !controls::AskYesNo("确认删除该组吗?", this))
    return;
  // Time and caption together name the group, because the same caption may stand under several
  // openings.
  manager_.DeleteHistoryGroup(SelectedTime(),
                              gbk::FromQString(item->data(0, kHistoryGroupRole).toString()));
  Rebuild();
}

void TFormManageRpf::DeleteHistoryReport() {
  const std::string name = SelectedReport();
  if (name.empty() || !controls::AskYesNo("确认删除该项吗?", this))
    return;
  manager_.DeleteHistoryReport(SelectedTime(), name);
  Rebuild();
}

void TFormManageRpf::NewGroup() {
  const std::string name = manager_.NewGroup();
  Rebuild();
  // Rebuild by itself would return to a report, so the new group has to be selected afterwards.
  Select(name);
}

// The old name comes from the current node's role, the new one from its edited text.
void TFormManageRpf::RenameSelectedGroup(const std::string &name) {
  const std::string old = SelectedGroup();
  if (old.empty())
    return;
  const std::string refusal = manager_.RenameGroup(old, name);
  if (!refusal.empty())
    controls::ShowWarning(refusal, this);
  // Needed after a refusal too: it throws away the text typed into the node and shows the group's
  // real name again.
  Rebuild();
}

void TFormManageRpf::DeleteSelectedGroup() {
  const std::string group = SelectedGroup();
  if (group.empty())
    return;
  // An empty refusal means the group is gone; otherwise manager_ gives the reason and the group
  // reappears in the tree.
  const std::string refusal = manager_.DeleteGroup(group);
  if (!refusal.empty())
    controls::ShowInfoBox("提示", refusal, this);
  Rebuild();
}

void TFormManageRpf::SendTo(const std::string &group) {
  std::vector<std::string> names;
  // Kinds below 2 and dynamic analyses do not move. They are dropped from the list without a
  // message, so of a mixed choice only the movable tables go.
  for (const std::string &name : manager_.ChosenNames(SelectedReport()))
    if (manager_.KindOf(name) >= 2 && manager_.KindOf(name) != taskmodel::DynamicAnalysisKind)
      names.push_back(name);
  manager_.MoveTables(names, group);
  Rebuild();
}

// Moves the selected report only, whatever else is ticked, unlike SendTo, which takes all the
// chosen ones.
void TFormManageRpf::DropSelectedOn(QTreeWidgetItem *target) {
  const std::string name = SelectedReport();
  if (history_ || name.empty() || !target)
    return;
  // The user group the node is, or the one it stands in.
  QTreeWidgetItem *group = target->data(0, kGroupRole).isValid() ? target : target->parent();
  // Lacking the editable flag, a built-in group is no target, and neither is a report inside one.
  if (!group || !(group->flags() & Qt::ItemIsEditable))
    return;
  const std::string to = gbk::FromQString(group->data(0, kGroupRole).toString());
  const taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name);
  // Only kinds 2 to 6 can be dragged: a report of kind 1 or 7 stays where it is. A drop on the
  // report's own group is also ignored, which avoids a needless move and Rebuild.
  if (!info || info->Kind < 2 || info->Kind > 6 || gbk::SameText(info->Group, to))
    return;
  manager_.MoveTables({name}, to);
  Rebuild();
  Select(name);
}

// The kind's caption and the report's caption, two spaces apart. A report in the dynamic analysis
// group takes its text from the node and skips the index; any other report that the index does not
// know gives an empty text.
std::string TFormManageRpf::HoverText(QTreeWidgetItem *item) const {
  if (!item || !item->data(0, kReportRole).isValid())
    return {};
  const std::string name = gbk::FromQString(item->data(0, kReportRole).toString());
  const QTreeWidgetItem *parent = item->parent();
  if (parent && parent->text(0) == ManagerQ(analysis::DynamicAnalysisGroupCaption))
    return taskmodel::ReportKindCaption(taskmodel::DynamicAnalysisKind) + "  " +
           gbk::FromQString(item->text(0));
  const taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name);
  return info ? taskmodel::ReportKindCaption(info->Kind) + "  " + info->Caption : std::string();
}

// QDialog leads accept, reject and the window's close button here, so changes of visibility are
// kept however the manager is closed. The refresh form has no show/hide mode and leaves the states
// and tabs alone.
void TFormManageRpf::done(int result) {
  if (refreshTarget_ < 0) {
    manager_.WriteBackShown();
    book_.RebuildTabs();
  }
  QDialog::done(result);
}

// The target must be 0 or more to get the refresh form; 1 stands for the current unit and adds the
// workbook at the end.
void RefreshAnalysisRpfs(runtime::ICommandHost &host, int target) {
  TFormManageRpf form(host, target);
  common::widgets::RunDialog(form);
}

void ShowReportManager(runtime::ICommandHost &host) {
  TFormManageRpf form(host);
  common::widgets::RunDialog(form);
}

} // namespace reports
