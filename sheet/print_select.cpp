/*
 * Builds the print dialogs and keeps the tick rules behind the report tree. TFormList stores each
 * report's address in its list item and reads it back for the ticked lines, so the reports must
 * outlive the dialog. In the tree dialog TReportTreeChoice holds the real state: a click reaches
 * ItemChanged, which updates the choice and copies the ticks back to the nodes, while showing_
 * holds off the signals this raises. The choice has to be filled before ShowChoice, because nodes
 * refer to groups and reports by index. Functions that run a dialog write their results only after
 * it is accepted.
 */
#include "sheet/print/print_select.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/print/printer_list.h"

namespace sheet {

namespace {

// Holds the report's address as an integer; used by the flat list, while the two roles below
// belong to the tree.
constexpr int kReportRole = Qt::UserRole + 1;
constexpr int kGroupRole = Qt::UserRole + 2;
// Position within the group's Reports, or -1 on the group node itself, which is how ItemChanged
// tells the two apart.
constexpr int kIndexRole = Qt::UserRole + 3;

QString SelectQ(const std::string &gbk) {
  return gbk::ToQString(gbk);
}

QSpinBox *NewSpin(int low, int high, int value) {
  auto *spin = new QSpinBox;
  // The range goes first: a new QSpinBox allows 0 to 99 and would cut a larger value down.
  spin->setRange(low, high);
  spin->setValue(value);
  return spin;
}

QLabel *HeadingLabel(const std::string &text) {
  auto *heading = new QLabel(SelectQ(text));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  return heading;
}

QDialogButtonBox *OkCancel(QDialog *dialog) {
  auto *buttons = new QDialogButtonBox;
  buttons->addButton(SelectQ("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(SelectQ("取消"), QDialogButtonBox::RejectRole);
  // accept is virtual, so for TfmPrintselect this reaches its override, which can refuse to close.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

Qt::CheckState CheckStateOf(TReportTreeChoice::TTick tick) {
  switch (tick) {
  case TReportTreeChoice::tkTicked:
    return Qt::Checked;
  case TReportTreeChoice::tkMixed:
    return Qt::PartiallyChecked;
  default:
    return Qt::Unchecked;
  }
}

} // namespace

std::string PrintListLine(const taskmodel::TReport &report) {
  return report.Name + "(" + ReportJobTitle(report) + ")";
}

TFormList::TFormList(QWidget *parent) : QDialog(parent) {
  setWindowTitle(SelectQ("打印全部"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(HeadingLabel("打印基本报表"));
  layout->addWidget(new QLabel(SelectQ("请选择你要打印的报表;打印分析表请用[报表管理]")));
  layout->addWidget(new QLabel(SelectQ("报表列表：")));
  list_ = new QListWidget;
  layout->addWidget(list_);
  auto *row = new QHBoxLayout;
  auto *all = new QPushButton(SelectQ("全选"));
  auto *none = new QPushButton(SelectQ("全不选"));
  connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch();
  row->addWidget(new QLabel(SelectQ("打印份数：")));
  copies_ = NewSpin(1, 10, 1);
  row->addWidget(copies_);
  layout->addLayout(row);
  layout->addWidget(OkCancel(this));
}

std::vector<taskmodel::TReport *> TFormList::TickedReports() const {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked)
      reports.push_back(reinterpret_cast<taskmodel::TReport *>(
          list_->item(i)->data(kReportRole).value<quintptr>()));
  return reports;
}

void TFormList::TickAll(bool ticked) {
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Appends without clearing, so a second call on the same dialog adds its lines after the first
// ones. Giving the list as parent is what inserts the item.
void FillPrintList(TFormList &dialog, const std::vector<taskmodel::TReport *> &reports) {
  for (taskmodel::TReport *report : reports) {
    auto *item = new QListWidgetItem(SelectQ(PrintListLine(*report)), dialog.List());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(kReportRole, QVariant::fromValue(reinterpret_cast<quintptr>(report)));
  }
}

// Equal numbers are a valid range of one page; 5 to 4 is not. The page count is not looked at
// here, only the spin boxes limit it.
bool IsValidPrintRange(int first, int last) {
  return first <= last;
}

TfmPrintselect::TfmPrintselect(QWidget *parent) : QDialog(parent) {
  setWindowTitle(SelectQ("选择打印"));
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  from_ = NewSpin(1, 100, 1);
  to_ = NewSpin(1, 100, 1);
  // At most three digits each.
  from_->setMaximumWidth(from_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 40);
  to_->setMaximumWidth(from_->maximumWidth());
  row->addWidget(new QLabel(SelectQ("从第")));
  row->addWidget(from_);
  row->addWidget(new QLabel(SelectQ("页到第")));
  row->addWidget(to_);
  row->addWidget(new QLabel(SelectQ("页")));
  layout->addLayout(row);
  layout->addWidget(OkCancel(this));
}

void TfmPrintselect::OfferPages(int pageCount) {
  // The count is held to 1 to 999: 0 offers page 1 only, and 1500 offers 1 to 999.
  const int high = std::clamp(pageCount, 1, 999);
  // The maximum is raised before the value is set. The boxes start with a limit of 100, so setting
  // 250 first would leave 100.
  from_->setMaximum(high);
  to_->setMaximum(high);
  from_->setValue(1);
  to_->setValue(high);
}

void TfmPrintselect::accept() {
  if (!IsValidPrintRange(from_->value(), to_->value())) {
    common::widgets::ShowMessageBox(PrintRangeInvalidText, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION, this);
    // Returning without QDialog::accept leaves the dialog open with the numbers as entered.
    return;
  }
  QDialog::accept();
}

// Groups stand in the order their first report is added. The data reports go in first, so their
// groups lead the tree, and a group holding both kinds lists its data reports before the others.
void TReportTreeChoice::Fill(const std::vector<taskmodel::TReport *> &reports, bool otherOnly) {
  groups_.clear();
  auto add = [&](taskmodel::TReport *report) {
    const std::string group = report->GroupName();
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const TGroup &g) { return g.Name == group; });
    if (it == groups_.end())
      it = groups_.insert(groups_.end(), TGroup{group, tkTicked, {}, {}});
    // Inserting can move the groups in memory, so the iterator returned by insert is the one used
    // here. Reports and Ticks grow together: the same index means the same report in both.
    it->Reports.push_back(report);
    it->Ticks.push_back(true);
  };
  if (!otherOnly)
    for (taskmodel::TReport *report : reports)
      if (report->IsDataReport())
        add(report);
  for (taskmodel::TReport *report : reports)
    if (!report->IsDataReport())
      add(report);
}

std::string TReportTreeChoice::Label(const taskmodel::TReport &report) const {
  return report.TitleByMode(mode_);
}

void TReportTreeChoice::TickGroup(std::size_t group, bool ticked) {
  TGroup &g = groups_.at(group);
  // Example: one of three reports is ticked and the group is clicked on. The group turns ticked
  // but still only that one report is chosen; the next click finds the group no longer mixed and
  // sets all three.
  if (g.Tick == tkMixed) {
    // A mixed group takes the click itself; its reports keep their ticks.
    g.Tick = ticked ? tkTicked : tkUnticked;
    return;
  }
  g.Tick = ticked ? tkTicked : tkUnticked;
  g.Ticks.assign(g.Ticks.size(), ticked);
}

void TReportTreeChoice::TickReport(std::size_t group, std::size_t report, bool ticked) {
  TGroup &g = groups_.at(group);
  g.Ticks.at(report) = ticked;
  // Two ticks among three reports give tkMixed, three give tkTicked and none gives tkUnticked.
  // Fill creates a group only together with a report, so the size is not zero here.
  const auto count = std::count(g.Ticks.begin(), g.Ticks.end(), true);
  g.Tick = count == static_cast<long>(g.Ticks.size()) ? tkTicked
           : count == 0                               ? tkUnticked
                                                      : tkMixed;
}

void TReportTreeChoice::TickAll(bool ticked) {
  for (TGroup &g : groups_) {
    g.Tick = ticked ? tkTicked : tkUnticked;
    g.Ticks.assign(g.Ticks.size(), ticked);
  }
}

std::vector<taskmodel::TReport *> TReportTreeChoice::Chosen() const {
  std::vector<taskmodel::TReport *> chosen;
  // Only the reports' own ticks count. The group's mark is not consulted, as after a click on a
  // mixed group it can differ from them.
  for (const TGroup &g : groups_)
    for (std::size_t i = 0; i < g.Reports.size(); ++i)
      if (g.Ticks[i])
        chosen.push_back(g.Reports[i]);
  return chosen;
}

TfrmMultiSelectRpf::TfrmMultiSelectRpf(const std::string &purpose, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(SelectQ(purpose));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(HeadingLabel(purpose + "设置"));
  layout->addWidget(new QLabel(SelectQ("请选择你要应用" + purpose + "的报表")));
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tree_);
  // Connected before the tree has any nodes, so filling it raises this signal too; showing_ makes
  // ItemChanged ignore those calls.
  connect(tree_, &QTreeWidget::itemChanged, this, &TfrmMultiSelectRpf::ItemChanged);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QMenu menu;
    const char *items[] = {"报表代号", "报表简称", "详细名称"};
    // The position in the menu is cast to TLabelMode, so the texts above must keep the order of
    // that enum.
    for (int mode = 0; mode < 3; ++mode) {
      QAction *action = menu.addAction(SelectQ(items[mode]));
      action->setCheckable(true);
      action->setChecked(choice_.LabelMode() == mode);
      // mode is captured by value because the loop variable is gone by the time an action is
      // triggered.
      connect(action, &QAction::triggered, this,
              [this, mode] { ChooseLabelMode(static_cast<TReportTreeChoice::TLabelMode>(mode)); });
    }
    // exec blocks until the menu closes, so the menu can live on the stack.
    menu.exec(tree_->viewport()->mapToGlobal(at));
  });
  auto *row = new QHBoxLayout;
  auto *all = new QPushButton(SelectQ("全选"));
  auto *none = new QPushButton(SelectQ("全不选"));
  connect(all, &QPushButton::clicked, this, [this] {
    choice_.TickAll(true);
    ShowChoice();
  });
  connect(none, &QPushButton::clicked, this, [this] {
    choice_.TickAll(false);
    ShowChoice();
  });
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch();
  row->addWidget(OkCancel(this));
  layout->addLayout(row);
}

void TfrmMultiSelectRpf::ShowChoice() {
  showing_ = true;
  // Deletes the existing nodes and builds them anew from the choice, so pointers to tree items do
  // not survive this call.
  tree_->clear();
  const auto &groups = choice_.Groups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    auto *top = new QTreeWidgetItem(tree_, QStringList(SelectQ(groups[g].Name)));
    top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
    top->setData(0, kGroupRole, static_cast<int>(g));
    // Set before the check state is. Without showing_, a node still lacking this value would read
    // as 0, the first report of its group.
    top->setData(0, kIndexRole, -1);
    top->setCheckState(0, CheckStateOf(groups[g].Tick));
    for (std::size_t i = 0; i < groups[g].Reports.size(); ++i) {
      auto *node =
          new QTreeWidgetItem(top, QStringList(SelectQ(choice_.Label(*groups[g].Reports[i]))));
      node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
      node->setData(0, kGroupRole, static_cast<int>(g));
      node->setData(0, kIndexRole, static_cast<int>(i));
      node->setCheckState(0, groups[g].Ticks[i] ? Qt::Checked : Qt::Unchecked);
    }
    top->setExpanded(true);
  }
  showing_ = false;
}

void TfrmMultiSelectRpf::ChooseLabelMode(TReportTreeChoice::TLabelMode mode) {
  // Only the label text depends on the mode; the ticks live in the groups and come back unchanged
  // when the tree is rebuilt.
  choice_.SetLabelMode(mode);
  ShowChoice();
}

void TfrmMultiSelectRpf::ItemChanged(QTreeWidgetItem *item) {
  // Ticks set while the tree is shown do not start the rules again.
  if (showing_)
    return;
  const auto group = static_cast<std::size_t>(item->data(0, kGroupRole).toInt());
  const int index = item->data(0, kIndexRole).toInt();
  // A partly checked node counts as ticked here; only Unchecked clears.
  const bool ticked = item->checkState(0) != Qt::Unchecked;
  if (index < 0)
    choice_.TickGroup(group, ticked);
  else
    choice_.TickReport(group, static_cast<std::size_t>(index), ticked);
  // The item that changed is still in use: the ticks are set in place.
  showing_ = true;
  const auto &groups = choice_.Groups();
  // A report's tick can change its group's mark and a group's tick can change its reports, so the
  // marks are written again for the whole tree. The double limits keep the indexes inside both the
  // nodes and the choice.
  for (int g = 0; g < tree_->topLevelItemCount() && g < static_cast<int>(groups.size()); ++g) {
    QTreeWidgetItem *top = tree_->topLevelItem(g);
    const TReportTreeChoice::TGroup &shown = groups[static_cast<std::size_t>(g)];
    top->setCheckState(0, CheckStateOf(shown.Tick));
    for (int i = 0; i < top->childCount() && i < static_cast<int>(shown.Ticks.size()); ++i)
      top->child(i)->setCheckState(0, shown.Ticks[static_cast<std::size_t>(i)] ? Qt::Checked
                                                                               : Qt::Unchecked);
  }
  showing_ = false;
}

bool SelectReportsInTree(const std::vector<taskmodel::TReport *> &reports,
                         std::vector<std::pair<std::string, taskmodel::TReport *>> &result,
                         bool otherOnly, const std::string &purpose) {
  TfrmMultiSelectRpf dialog(purpose);
  dialog.Choice().Fill(reports, otherOnly);
  dialog.ShowChoice();
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // Cleared only after acceptance, so a cancelled dialog leaves the caller's list as it was.
  // Accepting with nothing ticked returns true with an empty list.
  result.clear();
  // Labels are taken after the dialog has run and so follow the label mode the user last picked in
  // the context menu.
  for (taskmodel::TReport *report : dialog.Choice().Chosen())
    result.emplace_back(dialog.Choice().Label(*report), report);
  return true;
}

Tfmsetfix::Tfmsetfix(QWidget *parent) : QDialog(parent) {
  setWindowTitle(SelectQ("设置不滚动行列"));
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  rows_ = NewSpin(0, 10000, 0);
  cols_ = NewSpin(0, 10000, 0);
  row->addWidget(new QLabel(SelectQ("固定行：")));
  row->addWidget(rows_);
  row->addWidget(new QLabel(SelectQ("固定列：")));
  row->addWidget(cols_);
  layout->addLayout(row);
  layout->addWidget(OkCancel(this));
}

bool AskFixedRowsCols(int &rows, int &cols) {
  Tfmsetfix dialog;
  // The boxes hold values to 0 to 10000: a caller's 12000 is shown as 10000, and accepting writes
  // 10000 back.
  dialog.Rows()->setValue(rows);
  dialog.Cols()->setValue(cols);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  rows = dialog.Rows()->value();
  cols = dialog.Cols()->value();
  return true;
}

} // namespace sheet
