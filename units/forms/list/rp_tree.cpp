/*
 * Shows the units of one period as a tree that reads its nodes from the unit table when they are
 * needed. A node of type "9" starts with an expand mark and no children; expanding, selecting
 * below it or searching through it reads the records whose parent is its code. LoadChildren reads
 * for one node and LoadSubtree reads the whole period once, and both hand their records to
 * AddChildren, which finds loops through SummaryCodes. A selection is held both as check marks and
 * as record numbers in SelectedRecNos. The data set, period and root fields must be set before
 * Rebuild.
 */
#include "units/forms/list/rp_tree.h"

#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "units/records/prefix_records.h"
#include "units/records/record_keys.h"

namespace units::forms {

namespace unit_tree_detail {

// Kept on column 0 of each node, so code, name and type need not be parsed back out of the shown
// text.
enum TUnitTreeRole { CodeRole = Qt::UserRole, NameRole, TypeRole, RecNoRole };

// Hourglass for the time the table is read.
struct TTreeWaitCursor {
  // Qt stacks override cursors, so each one set must be restored once; the destructor does it even
  // when a loop exception ends the reading.
  TTreeWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TTreeWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Code 1001, name ABC and suffix 【5户】 give 1001(ABC)【5户】.
std::string TreeNodeText(const std::string &code, const std::string &name,
                         const std::string &suffix) {
  return code + "(" + name + ")" + suffix;
}

// Visits the nodes below the given one, not the node itself, parents first and siblings in shown
// order. Children are stacked in reverse so that the first is popped first, and before the call,
// so nodes the call adds under the item are not visited.
void ForEachTreeNode(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *)> &call) {
  std::vector<QTreeWidgetItem *> stack{node};
  while (!stack.empty()) {
    QTreeWidgetItem *item = stack.back();
    stack.pop_back();
    for (int i = item->childCount() - 1; i >= 0; --i)
      stack.push_back(item->child(i));
    if (item != node)
      call(item);
  }
}

} // namespace unit_tree_detail

using namespace unit_tree_detail;

TRpTree::TRpTree(QWidget *parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(this, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem *node) { Expanded(node); });
  // itemChanged also fires for changes made by the code; ticking_ is raised around those, so only
  // the user's clicks get through to the selection.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node, int) {
    if (!ticking_)
      SetNodeSelected(node, node->checkState(0) == Qt::Checked);
  });
}

QTreeWidgetItem *TRpTree::MakeTreeNode(const std::string &code, long recNo,
                                       const std::string &suffix, const std::string &type,
                                       const std::string &name) {
  auto *node = new QTreeWidgetItem();
  node->setText(0, gbk::ToQString(TreeNodeText(code, name, type == "9" ? suffix : "")));
  node->setData(0, CodeRole, gbk::ToQString(code));
  node->setData(0, NameRole, gbk::ToQString(name));
  node->setData(0, TypeRole, gbk::ToQString(type));
  node->setData(0, RecNoRole, static_cast<qlonglong>(recNo));
  // The forced mark makes a node without children expandable, and Unloaded reads it as the sign
  // that the children have not been fetched.
  node->setChildIndicatorPolicy(type == "9" ? QTreeWidgetItem::ShowIndicator
                                            : QTreeWidgetItem::DontShowIndicator);
  // A negative number means there is no record behind the node: it gets no check box and cannot be
  // selected.
  if (recNo >= 0) {
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
  } else {
    node->setForeground(0, QColor(Qt::lightGray));
  }
  return node;
}

// Reads the record the table stands on, so the caller must have found the unit first. A count of
// 12 gives 【12户】; units not of type "9" get nothing.
std::string TRpTree::CountSuffix() {
  if (CountField.empty() || !DataSet || !DataSet->FieldByName(CountField) ||
      rtl::Trim(DataSet->GetFieldText(taskmodel::BtypeField)) != "9")
    return {};
  return "【" + rtl::Trim(DataSet->GetFieldText(CountField)) + "户】";
}

void TRpTree::Rebuild() {
  // Both sets go together with the nodes. A code left in SummaryCodes would be taken for a loop
  // when its node is read again.
  SelectedRecNos.clear();
  SummaryCodes.clear();
  clear();
  RootNode();
}

QTreeWidgetItem *TRpTree::RootNode() {
  if (topLevelItemCount() > 0)
    return topLevelItem(0);
  // Stays -1 when the root has no record; the root is then grey and without a box but can still be
  // expanded.
  long recNo = -1;
  std::string suffix;
  if (DataSet) {
    taskmodel::TRpPositionScope keep(*DataSet, taskmodel::MainIndexTag);
    if (taskmodel::SeekUnitKeyInTable(*DataSet, Bbq, RootCode, "9", UnitCodeWidth)) {
      recNo = DataSet->RecNo();
      suffix = CountSuffix();
    }
  }
  return AddUnitNode(nullptr, RootCode, recNo, suffix, "9", RootName);
}

QTreeWidgetItem *TRpTree::AddUnitNode(QTreeWidgetItem *parent, const std::string &code, long recNo,
                                      const std::string &suffix, const std::string &type,
                                      const std::string &name) {
  QTreeWidgetItem *node = MakeTreeNode(code, recNo, suffix, type, name);
  // The earlier value is put back instead of false, so a caller that has already raised the flag
  // keeps it raised.
  const bool ticking = ticking_;
  ticking_ = true;
  if (parent)
    parent->addChild(node);
  else
    addTopLevelItem(node);
  ticking_ = ticking;
  return node;
}

// Called from a Qt signal, where an exception must not escape. Callers that use LoadChildren
// directly get the exception themselves.
void TRpTree::Expanded(QTreeWidgetItem *node) {
  // An expansion by the user: a loop is shown, its node left in view.
  try {
    LoadChildren(node);
  } catch (const rtl::Exception &e) {
    common::widgets::ShowMessageBox(e.Message, "提示", lib::MB_OK | lib::MB_ICONERROR);
  }
}

// A node found to be without children loses its mark in AddChildren, so it is not read again each
// time.
bool TRpTree::Unloaded(const QTreeWidgetItem *node) const {
  return node && DataSet && NodeBtype(node) == "9" && node->childCount() == 0 &&
         node->childIndicatorPolicy() != QTreeWidgetItem::DontShowIndicator;
}

// The period fills 8 characters and the code the width of the parent field: with a field of 10 the
// key has 18. The padding matters, since a bare 100 would also match the children of 1001.
std::string TRpTree::ChildKey(const QTreeWidgetItem *node) const {
  const xbase::Field4 *upid = DataSet->FieldByName(taskmodel::UpidField);
  return PadToWidth(Bbq, 8) + PadToWidth(NodeCode(node), upid ? upid->len : UnitCodeWidth);
}

// Takes the records from `from` up to but not including `to`; equal bounds add nothing and remove
// the expand mark.
void TRpTree::AddChildren(QTreeWidgetItem *node, const units::TPrefixRecords &records, size_t from,
                          size_t to) {
  xbase::Field4 *codeField = &DataSet->RequireField(taskmodel::UnitIdField);
  xbase::Field4 *typeField = &DataSet->RequireField(taskmodel::BtypeField);
  xbase::Field4 *nameField = &DataSet->RequireField(taskmodel::UnitNameField);
  xbase::Field4 *countField = CountField.empty() ? nullptr : DataSet->FieldByName(CountField);
  // Made apart and added at once: a node added to the tree tells the view
  // of every change made to it afterwards.
  QList<QTreeWidgetItem *> children;
  QTreeWidgetItem *loop = nullptr;
  for (size_t i = from; i < to && !loop; ++i) {
    const std::string code = records.Text(i, codeField);
    const std::string type = records.Text(i, typeField);
    const std::string suffix =
        countField && type == "9" ? "【" + records.Text(i, countField) + "户】" : std::string();
    children.append(MakeTreeNode(code, records.RecNo(i), suffix, type, records.Text(i, nameField)));
    // A summary code may appear once among the nodes read since Rebuild. If A holds B and B holds
    // A, reading the children of B meets A again, and the node is kept as the one to show.
    if (type == "9" && !SummaryCodes.insert(code).second)
      loop = children.back();
  }
  const bool ticking = ticking_;
  ticking_ = true;
  // Done before the throw below, so the tree owns the new nodes and the repeated one can be
  // scrolled into view.
  node->addChildren(children);
  ticking_ = ticking;
  if (loop) {
    scrollToItem(loop);
    horizontalScrollBar()->setValue(0);
    throw rtl::Exception(TreeDeadLockText);
  }
  if (node->childCount() == 0)
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Reads a node's children once; later calls return at the first test.
void TRpTree::LoadChildren(QTreeWidgetItem *node) {
  if (!Unloaded(node))
    return;
  TTreeWaitCursor wait;
  taskmodel::TRpPositionScope keep(*DataSet, taskmodel::TreeIndexTag);
  const units::TPrefixRecords records(*DataSet, taskmodel::TreeIndexTag, ChildKey(node));
  AddChildren(node, records, 0, records.size());
}

void TRpTree::LoadSubtree(QTreeWidgetItem *node) {
  if (!DataSet)
    return;
  // The period's records read once: in the tag's order each node's children
  // are the run of keys that start with its own key.
  TTreeWaitCursor wait;
  taskmodel::TRpPositionScope keep(*DataSet, taskmodel::TreeIndexTag);
  const units::TPrefixRecords records(*DataSet, taskmodel::TreeIndexTag, PadToWidth(Bbq, 8));
  const xbase::Field4 *upid = DataSet->FieldByName(taskmodel::UpidField);
  // An empty period gives length 0 and no runs, so the loop below finds no children for the nodes
  // not yet read.
  const size_t keyLen = records.size() ? records.Key(0).size() : 0;
  const size_t parentLen = std::min(keyLen, size_t(8 + (upid ? upid->len : UnitCodeWidth)));
  // The keys are views, so the text they point to must outlive the map.
  std::unordered_map<std::string_view, std::pair<size_t, size_t>> runs;
  // Equal parents stand next to each other in the tag's order. For parents A, A, B the runs are 0
  // to 2 for A and 2 to 3 for B, the end not included.
  for (size_t i = 0; i < records.size();) {
    const std::string_view parent = records.Key(i).substr(0, parentLen);
    size_t end = i + 1;
    while (end < records.size() && records.Key(end).substr(0, parentLen) == parent)
      ++end;
    runs.emplace(parent, std::make_pair(i, end));
    i = end;
  }
  // Children just added are stacked as well, so the walk reaches the whole subtree. Nodes read
  // earlier are not read again but are still walked through; a loop ends the walk by the exception
  // from AddChildren.
  std::vector<QTreeWidgetItem *> stack{node};
  while (!stack.empty()) {
    QTreeWidgetItem *item = stack.back();
    stack.pop_back();
    if (Unloaded(item)) {
      const std::string key = ChildKey(item).substr(0, parentLen);
      const auto run = runs.find(key);
      // No run means no children, and the empty range takes the expand mark away.
      if (run == runs.end())
        AddChildren(item, records, 0, 0);
      else
        AddChildren(item, records, run->second.first, run->second.second);
    }
    for (int i = 0; i < item->childCount(); ++i)
      stack.push_back(item->child(i));
  }
}

std::string TRpTree::NodeCode(const QTreeWidgetItem *node) {
  return node ? gbk::FromQString(node->data(0, CodeRole).toString()) : std::string();
}
std::string TRpTree::NodeName(const QTreeWidgetItem *node) {
  return node ? gbk::FromQString(node->data(0, NameRole).toString()) : std::string();
}
// Every type other than "9" comes back as "0", so FindNode can match only these two values.
std::string TRpTree::NodeBtype(const QTreeWidgetItem *node) {
  return node && node->data(0, TypeRole).toString() == "9" ? "9" : "0";
}
long TRpTree::NodeRecNo(const QTreeWidgetItem *node) {
  return node ? static_cast<long>(node->data(0, RecNoRole).toLongLong()) : -1;
}
// A top-level node has no parent item and answers with RootUpid.
std::string TRpTree::NodeParentCode(const QTreeWidgetItem *node) const {
  return node && node->parent() ? NodeCode(node->parent()) : RootUpid;
}

// Keeps the check mark and SelectedRecNos equal; a null node or one without a record is ignored.
// It is also the handler for a click, where the mark is already set and only the set of numbers
// changes.
void TRpTree::SetNodeSelected(QTreeWidgetItem *node, bool on) {
  const long recNo = NodeRecNo(node);
  if (!node || recNo < 0)
    return;
  const bool ticking = ticking_;
  ticking_ = true;
  node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  ticking_ = ticking;
  if (on)
    SelectedRecNos.insert(recNo);
  else
    SelectedRecNos.erase(recNo);
}

bool TRpTree::IsNodeSelected(const QTreeWidgetItem *node) const {
  return node && node->checkState(0) == Qt::Checked;
}

// Selects the direct children only. A loop found while reading throws before anything is ticked.
void TRpTree::SelectChildren(QTreeWidgetItem *node) {
  LoadChildren(node);
  for (int i = 0; i < node->childCount(); ++i)
    SetNodeSelected(node->child(i), true);
  // The children are already read, so the expansion this triggers has nothing left to load.
  node->setExpanded(true);
}

void TRpTree::SelectDescendants(QTreeWidgetItem *node) {
  LoadSubtree(node);
  ForEachTreeNode(node, [this](QTreeWidgetItem *item) { SetNodeSelected(item, true); });
  node->setExpanded(true);
}

void TRpTree::SelectAll() {
  QTreeWidgetItem *root = RootNode();
  SelectDescendants(root);
  // SelectDescendants leaves out its start node, so the root is ticked here; without a record it
  // stays unselected.
  SetNodeSelected(root, true);
}

void TRpTree::DeselectAll() {
  SelectedRecNos.clear();
  for (int i = 0; i < topLevelItemCount(); ++i) {
    SetNodeSelected(topLevelItem(i), false);
    ForEachTreeNode(topLevelItem(i),
                    [this](QTreeWidgetItem *item) { SetNodeSelected(item, false); });
  }
}

// Searches below `start`, which is not tested itself, or from the top level when it is null. Only
// nodes already in the tree are seen; nothing is read from the table.
QTreeWidgetItem *TRpTree::FindNode(QTreeWidgetItem *start, bool recurse, const std::string &code,
                                   const std::string &type) {
  std::vector<QTreeWidgetItem *> level;
  if (start)
    for (int i = 0; i < start->childCount(); ++i)
      level.push_back(start->child(i));
  else
    for (int i = 0; i < topLevelItemCount(); ++i)
      level.push_back(topLevelItem(i));
  // Depth first, parent before children, as the nodes stand.
  std::vector<QTreeWidgetItem *> stack(level.rbegin(), level.rend());
  while (!stack.empty()) {
    QTreeWidgetItem *item = stack.back();
    stack.pop_back();
    if (NodeCode(item) == code && NodeBtype(item) == type)
      return item;
    if (recurse)
      for (int i = item->childCount() - 1; i >= 0; --i)
        stack.push_back(item->child(i));
  }
  return nullptr;
}

// Works in two passes: up the table from the unit to the root to collect the path, then down the
// tree along that path. Without a data set, or if the unit or one of its parents has no record, it
// returns null before touching the tree. The caller's parentCode is used for the first step up and
// the records' own parent codes after that.
QTreeWidgetItem *TRpTree::FindUnitNode(const std::string &parentCode, const std::string &type,
                                       const std::string &code) {
  struct TPathEntry {
    std::string code, name, type, suffix;
    long recNo;
  };
  std::vector<TPathEntry> path;
  if (!DataSet)
    return nullptr;
  {
    taskmodel::TRpPositionScope keep(*DataSet, taskmodel::MainIndexTag);
    if (!taskmodel::SeekUnitKeyInTable(*DataSet, Bbq, code, type, UnitCodeWidth))
      return nullptr;
    TPathEntry current{code, rtl::Trim(DataSet->GetFieldText(taskmodel::UnitNameField)), type,
                       CountSuffix(), DataSet->RecNo()};
    std::string parent = parentCode;
    std::set<long> visited;
    while (!IsRootUnit(current.code, current.type)) {
      // Inserted at the front, so the path runs from the root downwards: C, then B C, then A B C.
      // The root itself is left out, and asking for the root gives an empty path.
      path.insert(path.begin(), current);
      if (parent == RootCode)
        break;
      if (!taskmodel::SeekUnitKeyInTable(*DataSet, Bbq, parent, "9", UnitCodeWidth))
        return nullptr;
      current = {rtl::Trim(DataSet->GetFieldText(taskmodel::UnitIdField)),
                 rtl::Trim(DataSet->GetFieldText(taskmodel::UnitNameField)), "9", CountSuffix(),
                 DataSet->RecNo()};
      parent = rtl::Trim(DataSet->GetFieldText(taskmodel::UpidField));
      // Parents that lead back to each other would keep this loop running for ever. With X under
      // A, A under B and B under A, the record of A comes up a second time and the search throws.
      if (!visited.insert(current.recNo).second) {
        char message[512];
        std::snprintf(message, sizeof message, TreeLoopText, current.code.c_str(),
                      current.name.c_str());
        throw rtl::Exception(message);
      }
    }
  }
  QTreeWidgetItem *node = RootNode();
  for (const TPathEntry &entry : path) {
    if (!node->isExpanded())
      node->setExpanded(true);
    // Needed for a node that was already expanded; when the expansion above has just read the
    // children, this does nothing.
    LoadChildren(node);
    QTreeWidgetItem *child = FindNode(node, false, entry.code, entry.type);
    // The records read for this node may not include the next unit, for instance when parentCode
    // differs from the parent in its record; the node is then made from the path entry.
    if (!child)
      child = AddUnitNode(node, entry.code, entry.recNo, entry.suffix, entry.type, entry.name);
    node = child;
  }
  setCurrentItem(node);
  scrollToItem(node);
  return node;
}

} // namespace units::forms
