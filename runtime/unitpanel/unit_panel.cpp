/*
 * Keeps one period's units as grid rows and as a tree, and turns moves in either into calls to the
 * window. Range reads the records through ReadPeriodUnits into the list model, makes the first row
 * current and rebuilds a visible tree that stands on another period or table. Selection signals
 * end in GridRowChanged or TreeNodeChanged, which ask BeforeMove and then report the move. Both
 * share the flag quiet_: a move that must stay silent runs under a UnitPanelQuiet, so the same
 * signals pass unreported. The list's place is current_, which is -1 when no row is current.
 */
#include "runtime/unitpanel/unit_panel.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <unordered_set>

#include <algorithm>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_read.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/forms/list/rp_tree.h"
#include "units/records/prefix_records.h"

namespace runtime {

namespace {

// The field of that name, nullptr when the table has none.
xbase::Field4 *UnitPanelField(taskmodel::TRpDataset &table, const std::string &name) {
  // The empty name is caught before the lookup because the returned-data fields of TUnitListFields
  // are optional and stay empty when there are none.
  return name.empty() ? nullptr : static_cast<xbase::TCBTable &>(table).FieldByName(name);
}

// The scroll switch off for a programmatic move, back on every way out.
class UnitPanelQuiet {
public:
  // The old value is saved instead of assuming false, because guards nest: Refresh holds one while
  // Range and SetCurrentQuietly open their own, and the inner ones must hand back true.
  explicit UnitPanelQuiet(bool &quiet) : quiet_(quiet), was_(quiet) { quiet_ = true; }
  ~UnitPanelQuiet() { quiet_ = was_; }
  UnitPanelQuiet(const UnitPanelQuiet &) = delete;
  UnitPanelQuiet &operator=(const UnitPanelQuiet &) = delete;

private:
  bool &quiet_;
  bool was_;
};

// Draws the tree's nodes of suspect units in red.
class UnitPanelTreeColours : public QStyledItemDelegate {
public:
  UnitPanelTreeColours(QObject *parent, std::function<bool(const std::string &)> isSuspect)
      : QStyledItemDelegate(parent), isSuspect_(std::move(isSuspect)) {}

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    // The base call fills the option from the model, palette included, so the red has to be set
    // after it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (isSuspect_ && isSuspect_(gbk::FromQString(index.data(Qt::UserRole).toString())))
      option->palette.setColor(QPalette::Text, Qt::red);
  }

private:
  std::function<bool(const std::string &)> isSuspect_;
};

} // namespace

std::vector<TUnitListEntry> ReadPeriodUnits(taskmodel::TRpDataset &table, const std::string &period,
                                            int codeWidth, const TUnitListFields &fields) {
  std::vector<TUnitListEntry> rows;
  if (period.empty())
    return rows;
  taskmodel::TRpPositionScope keep(table, taskmodel::MainIndexTag);
  // The key is built with an empty code and type and cut to its first eight characters, which
  // leaves the prefix that selects the period's records.
  const std::string key = taskmodel::MakeUnitKey(period, "", "", codeWidth).substr(0, 8);
  // Fields looked up once: the list reads many records.
  xbase::Field4 *unitId = UnitPanelField(table, taskmodel::UnitIdField);
  xbase::Field4 *btype = UnitPanelField(table, taskmodel::BtypeField);
  xbase::Field4 *upid = UnitPanelField(table, taskmodel::UpidField);
  xbase::Field4 *name = UnitPanelField(table, fields.Name);
  xbase::Field4 *returned = UnitPanelField(table, fields.ReturnedUser);
  xbase::Field4 *updated = UnitPanelField(table, fields.ReturnedUpdated);
  const units::TPrefixRecords records(table, taskmodel::MainIndexTag, key);
  rows.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    TUnitListEntry &row = rows.emplace_back();
    row.RecNo = records.RecNo(i);
    row.UnitId = records.Text(i, unitId);
    row.Btype = records.Text(i, btype);
    row.Upid = records.Text(i, upid);
    row.UnitName = records.Text(i, name);
    row.ReturnedUser = records.Text(i, returned);
    row.ReturnedUpdated = records.Text(i, updated);
    // RowOfKey compares whole strings, so a key to be sought must be built with the same code
    // width as here; one padded differently finds no row.
    row.Key = taskmodel::MakeUnitKey(period, row.UnitId, row.Btype, codeWidth);
  }
  return rows;
}

// The branches are tried in order and at most one data set note is added. Program A, task B and
// set Main_SS give "A——B [选择汇总数据集]" even when SameUnitSet is true, while the set Main gets a note
// only when SameUnitSet is true.
std::string MainWindowTitle(const TTitleFacts &facts) {
  std::string title = facts.Program + "——" + facts.Task;
  const std::string &set = facts.DataSet;
  if (gbk::SameText(set, "Main_PH"))
    title += " [舍位平衡数据集]";
  else if (gbk::SameText(set, "Main_SS"))
    title += " [选择汇总数据集]";
  else if (facts.SameUnitSet)
    title += " [同户数据集:" + set + " 关联数据集=" +
             (gbk::SameText(facts.LinkedSet, "Main") ? std::string("主数据集") : facts.LinkedSet) +
             "]";
  else if (!set.empty() && !gbk::SameText(set, "Main"))
    title += " [数据集:" + set + "]";
  if (facts.Protected)
    title += " [保护中]";
  return title;
}

// --- The list's model ------------------------------------------------------------------------

void TUnitListModel::SetRows(std::vector<TUnitListEntry> rows) {
  // The reset drops the grid's selection and current index, so Range and Close set current_
  // themselves. It also emits modelReset, on which the panel refits the code column.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// A linear scan over the rows; if two rows carry the same key, the first one wins.
int TUnitListModel::RowOfKey(const std::string &key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Key == key)
      return static_cast<int>(i);
  return -1;
}

int TUnitListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TUnitListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColCount;
}

QVariant TUnitListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
    return {};
  const TUnitListEntry &row = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
    case ColUpid:
      return gbk::ToQString(row.Upid);
    case ColUnitId:
      // The star is added for display only: a unit 0101 of type 9 shows as *0101, while UnitId and
      // Key stay without it, so lookups are not affected.
      return gbk::ToQString((row.Btype == "9" ? "*" : "") + row.UnitId);
    case ColUnitName:
      return gbk::ToQString(row.UnitName);
    default:
      return gbk::ToQString(row.Btype);
    }
  }
  if (role == Qt::ForegroundRole) {
    // The later rule wins, as the rules are drawn in turn.
    QVariant colour;
    if (IsSuspect && IsSuspect(row.UnitId))
      colour = QBrush(Qt::red);
    // A suspect unit with a ReturnedUser and ReturnedUpdated "1" ends up blue, because this test
    // overwrites the red set above; with another ReturnedUpdated value it is red.
    if (!row.ReturnedUser.empty())
      colour = QBrush(row.ReturnedUpdated == "1" ? Qt::blue : Qt::red);
    return colour;
  }
  return {};
}

QVariant TUnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return role == Qt::DisplayRole ? QVariant()
                                   : QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::TextAlignmentRole)
    return static_cast<int>(Qt::AlignCenter);
  if (role != Qt::DisplayRole)
    return {};
  // The section number indexes this array directly, so the titles must stand in the order of
  // TColumn, and a new column needs an entry here as well.
  const std::string titles[] = {"上级代码", codeTitle_, nameTitle_, "BTYPE"};
  return section >= 0 && section < ColCount ? gbk::ToQString(titles[section]) : QVariant();
}

void TUnitListModel::SetColumnTitles(const std::string &code, const std::string &name) {
  codeTitle_ = code;
  nameTitle_ = name;
  emit headerDataChanged(Qt::Horizontal, ColUnitId, ColUnitName);
}

// --- The panel ---------------------------------------------------------------------------------

TUnitPanel::TUnitPanel(TOstrelSession &session, QStackedWidget &pages)
    : QObject(&pages), session_(session), pages_(pages) {
  grid_ = new QTableView(&pages);
  grid_->setObjectName(QStringLiteral("DBGrid1"));
  // The model goes in first: hiding columns and setting widths need its sections to exist, and the
  // selection model connected further down is the one that setModel creates.
  grid_->setModel(&model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setShowGrid(true);
  grid_->verticalHeader()->setDefaultSectionSize(18);
  grid_->verticalHeader()->setFixedWidth(12);
  QFont title(gbk::ToQString("宋体"));
  title.setPixelSize(12);
  grid_->horizontalHeader()->setFont(title);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->setColumnHidden(TUnitListModel::ColUpid, true);
  grid_->setColumnHidden(TUnitListModel::ColBtype, true);
  grid_->setColumnWidth(TUnitListModel::ColUnitId, 74);
  grid_->setColumnWidth(TUnitListModel::ColUnitName, 147);
  // The codes are shown whole: a font wider than the one the widths were
  // made for widens the code column instead of cutting every code.
  connect(&model_, &QAbstractItemModel::modelReset, grid_, [this] {
    // The refit can widen the column but not narrow it. From 74 pixels, codes needing 60 leave it
    // at 74; codes needing 90 make it 90, which is then the lower limit at the next reset, as is a
    // width the user has dragged.
    const int width = grid_->columnWidth(TUnitListModel::ColUnitId);
    grid_->resizeColumnToContents(TUnitListModel::ColUnitId);
    if (grid_->columnWidth(TUnitListModel::ColUnitId) < width)
      grid_->setColumnWidth(TUnitListModel::ColUnitId, width);
  });
  model_.IsSuspect = [this](const std::string &unitId) {
    return session_.IsOpen() && session_.Task().Context().IsSuspectUnit(unitId);
  };
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &now, const QModelIndex &before) {
            GridRowChanged(now.isValid() ? now.row() : -1, before.isValid() ? before.row() : -1);
          });
  tree_ = new units::forms::TRpTree(&pages);
  tree_->setObjectName(QStringLiteral("RpTree"));
  // The delegate keeps its own copy of IsSuspect, so it is created after the assignment above; a
  // function given to the model later would not reach the tree.
  tree_->setItemDelegate(new UnitPanelTreeColours(tree_, model_.IsSuspect));
  // Counted once the tree has taken the tick in.
  connect(
      tree_, &QTreeWidget::itemChanged, this,
      [this] {
        if (TicksChanged)
          TicksChanged(static_cast<int>(tree_->SelectedRecNos.size()));
      },
      Qt::QueuedConnection);
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *now, QTreeWidgetItem *before) { TreeNodeChanged(now, before); });
  // The pages keep their names, so menus and tests find them.
  auto *listPage = new QWidget(&pages);
  listPage->setObjectName(QStringLiteral("List"));
  auto *treePage = new QWidget(&pages);
  treePage->setObjectName(QStringLiteral("Tree"));
  // The order of this list fixes the page numbers that IsTreeShown and ShowPage rely on: the list
  // is 0 and the tree 1, provided the notebook comes in without pages.
  for (auto [page, child] : {std::pair<QWidget *, QWidget *>{listPage, grid_}, {treePage, tree_}}) {
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    pages.addWidget(page);
  }
}

TUnitPanel::~TUnitPanel() = default;

bool TUnitPanel::IsTreeShown() const {
  return pages_.currentIndex() == 1;
}

// Flips the page and nothing else. Range leaves a hidden tree as it is, so RebuildTree has to run
// if the period or the table has changed in the meantime.
void TUnitPanel::ShowPage(bool tree) {
  pages_.setCurrentIndex(tree ? 1 : 0);
}

// The table is looked up afresh at each call, and nullptr covers a closed session, a missing unit
// report and a table that is absent or not open. Range compares the result with the tree's DataSet
// to notice that the table has changed.
taskmodel::TRpDataset *TUnitPanel::UnitTable() const {
  if (!session_.IsOpen())
    return nullptr;
  taskmodel::TTask &task = session_.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? session_.Calc().Tables().TableOf(*units) : nullptr;
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

void TUnitPanel::Close() {
  UnitPanelQuiet quiet(quiet_);
  period_.clear();
  current_ = -1;
  model_.SetRows({});
  // A null DataSet marks the tree as having nothing to search: ShowInTree then returns nullptr at
  // once.
  tree_->DataSet = nullptr;
  tree_->clear();
}

void TUnitPanel::Range(const std::string &period) {
  UnitPanelQuiet quiet(quiet_);
  period_ = period;
  std::vector<TUnitListEntry> rows;
  if (taskmodel::TRpDataset *table = UnitTable()) {
    taskmodel::TTask &task = session_.Task();
    TUnitListFields fields;
    // A table without a USERNAME field is read through the field named by the task's UnitNameCell
    // instead.
    if (!table->FieldByName(fields.Name))
      fields.Name = task.UnitNameCell;
    fields.ReturnedUser = task.Context().BackUserField;
    fields.ReturnedUpdated = task.Context().BackUpdateField;
    rows =
        ReadPeriodUnits(*table, period, session_.Calc().Tables().Options().UnitCodeWidth, fields);
    if (FilterRecordNumbers) {
      const std::vector<long> numbers = FilterRecordNumbers();
      // An empty answer, or one starting with -1, keeps all rows. An answer of 7, 3 keeps records
      // 3 and 7 in their "MainIndex" order, since the rows are thinned out and not rearranged.
      if (!numbers.empty() && numbers.front() != -1) {
        const std::unordered_set<long> passing(numbers.begin(), numbers.end());
        std::erase_if(
            rows, [&passing](const TUnitListEntry &row) { return !passing.contains(row.RecNo); });
      }
    }
  }
  // Without a table the code arrives here with no rows, which clears what the previous period left
  // in the grid.
  model_.SetRows(std::move(rows));
  current_ = -1;
  SetCurrentQuietly(model_.Rows().empty() ? -1 : 0);
  // A tree in view follows the list's period and table.
  if (IsTreeShown() && (tree_->DataSet != UnitTable() || tree_->Bbq != period))
    RebuildTree(period);
}

void TUnitPanel::Refresh() {
  const std::string key =
      current_ >= 0 ? model_.Rows()[static_cast<std::size_t>(current_)].Key : std::string();
  UnitPanelQuiet quiet(quiet_);
  // The index is saved because Range resets current_. With rows A, B, C and B current at 1, losing
  // B leaves A, C and index 1 selects C; losing C while it is current at 2 is clamped to 1, which
  // is B. Index 0 needs no step, as Range has already selected the first row.
  const int index = current_;
  Range(period_);
  // A unit gone leaves the list on the row that followed it.
  if (!key.empty() && !Seek(key) && index > 0 && !model_.Rows().empty())
    SetCurrentQuietly(std::min(index, static_cast<int>(model_.Rows().size()) - 1));
}

bool TUnitPanel::Seek(const std::string &key) {
  const int row = model_.RowOfKey(key);
  if (row < 0)
    return false;
  // Outside quiet mode the move goes through the selection model, so GridRowChanged asks
  // BeforeMove and reports it. The quiet branch records the row directly and scrolls to it.
  if (quiet_ || !scrollHandling_)
    SetCurrentQuietly(row);
  else
    grid_->selectionModel()->setCurrentIndex(model_.index(row, TUnitListModel::ColUnitId),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
  return true;
}

bool TUnitPanel::SeekQuietly(const std::string &key) {
  UnitPanelQuiet quiet(quiet_);
  return Seek(key);
}

TUnitRow TUnitPanel::CurrentRow() const {
  if (current_ < 0 || current_ >= static_cast<int>(model_.Rows().size()))
    return {};
  const TUnitListEntry &row = model_.Rows()[static_cast<std::size_t>(current_)];
  // The order is that of TUnitRow, code before parent code, whereas TUnitListEntry declares Upid
  // first. All three are strings, so the compiler would not notice a swap.
  return {row.UnitId, row.Upid, row.Btype};
}

std::vector<int> TUnitPanel::SelectedRecords() const {
  std::vector<int> records;
  if (!IsTreeShown()) {
    for (const QModelIndex &index : grid_->selectionModel()->selectedRows())
      records.push_back(
          static_cast<int>(model_.Rows()[static_cast<std::size_t>(index.row())].RecNo));
    // selectedRows promises no particular order, so the record numbers are sorted ascending.
    std::sort(records.begin(), records.end());
    return records;
  }
  for (long recNo : tree_->SelectedRecNos)
    records.push_back(static_cast<int>(recNo));
  return records;
}

void TUnitPanel::ClearSelection() {
  UnitPanelQuiet quiet(quiet_);
  // Unlike clear, clearSelection leaves the current index alone, so current_ stays valid while the
  // highlighted rows go.
  grid_->selectionModel()->clearSelection();
}

void TUnitPanel::SetCurrentQuietly(int row) {
  UnitPanelQuiet quiet(quiet_);
  // The change below re-enters GridRowChanged, which in quiet mode writes the same row. Setting it
  // here as well covers a grid that already stands on the row and emits no signal.
  current_ = row;
  if (row < 0) {
    grid_->selectionModel()->clear();
    return;
  }
  const QModelIndex index = model_.index(row, TUnitListModel::ColUnitId);
  grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
  grid_->scrollTo(index);
}

void TUnitPanel::GridRowChanged(int row, int previous) {
  if (quiet_ || !scrollHandling_ || row == current_) {
    // A silent move must still be recorded, or CurrentRow would describe the row just left. When
    // the row equals current_ there is nothing to record or to ask.
    if (quiet_ || !scrollHandling_)
      current_ = row;
    return;
  }
  // A refused post keeps the list where it stood.
  if (BeforeMove && !BeforeMove()) {
    // The grid has already moved when this signal arrives, so refusing means moving back. If it
    // had no current row before, previous is -1 and current_, not yet changed, gives the place to
    // return to.
    SetCurrentQuietly(previous >= 0 ? previous : current_);
    return;
  }
  // Set before the callback, so that ListMoved finds the new unit in CurrentRow.
  current_ = row;
  if (ListMoved)
    ListMoved();
}

// --- The tree ----------------------------------------------------------------------------------

void TUnitPanel::RebuildTree(const std::string &period) {
  UnitPanelQuiet quiet(quiet_);
  units::forms::TRpTree &tree = *tree_;
  tree.DataSet = UnitTable();
  if (!tree.DataSet) {
    tree.clear();
    return;
  }
  taskmodel::TTask &task = session_.Task();
  // These fields are the tree's input and are filled from the open task at each call, before
  // Rebuild uses them. The root's code, parent code and name come from the task's RegInfo.
  tree.UnitCodeWidth = session_.Calc().Tables().Options().UnitCodeWidth;
  tree.Bbq = period;
  tree.RootCode = task.RegInfo.UserId;
  tree.RootUpid = task.RegInfo.UpId;
  tree.RootName = task.RegInfo.UserName;
  tree.CountField = task.UnitCountCell ? task.UnitCountCell->FieldName() : std::string();
  tree.Rebuild();
}

QTreeWidgetItem *TUnitPanel::ShowInTree(const std::string &upid, const std::string &btype,
                                        const std::string &unitId) {
  UnitPanelQuiet quiet(quiet_);
  if (!tree_->DataSet)
    return nullptr;
  return tree_->FindUnitNode(upid, btype, unitId);
}

void TUnitPanel::RefreshNode(QTreeWidgetItem *node) {
  if (!node)
    return;
  UnitPanelQuiet quiet(quiet_);
  units::forms::TRpTree &tree = *tree_;
  // The codes below the node are read afresh, so they are not yet seen.
  std::vector<QTreeWidgetItem *> stack;
  // The walk starts from the children, so the code and the tick of the node itself are kept while
  // those of its loaded descendants are dropped.
  for (int i = 0; i < node->childCount(); ++i)
    stack.push_back(node->child(i));
  while (!stack.empty()) {
    QTreeWidgetItem *item = stack.back();
    stack.pop_back();
    tree.SummaryCodes.erase(units::forms::TRpTree::NodeCode(item));
    // Ticks are held by record number, apart from the items; one left behind would keep
    // SelectedRecords returning a unit whose node is gone.
    tree.SelectedRecNos.erase(units::forms::TRpTree::NodeRecNo(item));
    for (int i = 0; i < item->childCount(); ++i)
      stack.push_back(item->child(i));
  }
  // A current item below the node is about to be deleted. Climbing through its parents detects
  // this, and the selection moves to the node itself before the children go.
  if (tree.currentItem() && tree.currentItem() != node) {
    for (QTreeWidgetItem *up = tree.currentItem()->parent(); up; up = up->parent())
      if (up == node)
        tree.setCurrentItem(node);
  }
  qDeleteAll(node->takeChildren());
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  tree.LoadChildren(node);
}

void TUnitPanel::SetTreeNodeQuietly(QTreeWidgetItem *node) {
  UnitPanelQuiet quiet(quiet_);
  tree_->setCurrentItem(node);
}

void TUnitPanel::TreeNodeChanged(QTreeWidgetItem *node, QTreeWidgetItem *previous) {
  if (quiet_ || !node)
    return;
  // A node without a record of the period cannot become current.
  if (units::forms::TRpTree::NodeRecNo(node) < 0 || (BeforeMove && !BeforeMove())) {
    // The quiet move back keeps the second signal from asking BeforeMove again. If there was no
    // previous node, nullptr leaves the tree without a current item.
    SetTreeNodeQuietly(previous);
    return;
  }
  if (TreeMoved)
    TreeMoved(node);
}

// --- Walking -----------------------------------------------------------------------------------

namespace {

// Top-level nodes have no parent item, so their siblings are counted on the tree widget. A step
// past either end gives nullptr: of three siblings, index 2 plus 1 is 3 and out of range.
QTreeWidgetItem *UnitPanelSibling(QTreeWidgetItem *node, int step) {
  QTreeWidgetItem *parent = node->parent();
  QTreeWidget *tree = node->treeWidget();
  const int index = parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
  const int count = parent ? parent->childCount() : tree->topLevelItemCount();
  const int at = index + step;
  if (at < 0 || at >= count)
    return nullptr;
  return parent ? parent->child(at) : tree->topLevelItem(at);
}

} // namespace

bool TUnitPanel::StepUnit(bool forward) {
  if (!IsTreeShown()) {
    const int row = current_ + (forward ? 1 : -1);
    if (current_ < 0 || row < 0 || row >= static_cast<int>(model_.Rows().size()))
      return false;
    // Made without a guard, so with scroll handling on the step passes through GridRowChanged like
    // a click, with BeforeMove and ListMoved.
    grid_->selectionModel()->setCurrentIndex(model_.index(row, TUnitListModel::ColUnitId),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    return true;
  }
  QTreeWidgetItem *node = tree_->currentItem();
  if (!node)
    return false;
  QTreeWidgetItem *target = nullptr;
  if (forward) {
    // Children are read on demand, so without this call a node not yet opened would count none and
    // the walk would skip its whole branch.
    tree_->LoadChildren(node);
    if (node->childCount() > 0) {
      target = node->child(0);
    } else {
      // Climbs until some level has a next sibling. With A holding A1 and A2, followed by B, the
      // step from A2 finds none beside it, goes up to A and lands on B; from the last node of the
      // tree it ends with no target.
      for (QTreeWidgetItem *up = node; up && !target; up = up->parent())
        target = UnitPanelSibling(up, 1);
    }
  } else if ((target = UnitPanelSibling(node, -1)) != nullptr) {
    // Going back from B enters A and descends to its last child A2. Only loaded children count
    // here, so if A was never opened the step stops on A itself.
    while (target->childCount() > 0)
      target = target->child(target->childCount() - 1);
  } else {
    target = node->parent();
  }
  if (!target)
    return false;
  if (target->parent())
    target->parent()->setExpanded(true);
  // No guard here either: TreeNodeChanged treats the step like a click and turns back from a node
  // that has no record.
  tree_->setCurrentItem(target);
  tree_->scrollToItem(target);
  return true;
}

} // namespace runtime
