// TRpTree: the reporting units of one period as a tree, read from the unit
// report's table (tags "TreeIndex" BBQ+UPID+USERID and "MainIndex"): the
// own summary unit at the root, below each summary unit the units whose
// parent code is its code. Children are read when a node is first
// expanded. Users tick units; the ticked record numbers are the selection
// batch commands work on.
//
// Invariants. Each node keeps its code, name, type and record number in
// its data (never read back from its caption, so names with brackets stay
// whole). Parent codes may form loops: a summary code met a second time
// while expanding raises DeadLockText, and locating a unit keeps the
// records it has walked and raises the loop message instead of following
// one. A unit without a record of the period (record -1) cannot be ticked
// and shows in silver.
#pragma once

#include <QTreeWidget>

#include <set>
#include <string>

#include "taskmodel/tables/rp_dataset.h"

namespace units {
class TPrefixRecords;
}

namespace units::forms {

inline constexpr const char *TreeDeadLockText = "dead lock detected!";
inline constexpr const char *TreeLoopText = "报表户:%s (%s)发生上下级关系循环!";

class TRpTree : public QTreeWidget {
public:
  explicit TRpTree(QWidget *parent = nullptr);

  taskmodel::TRpDataset *DataSet = nullptr;
  int UnitCodeWidth = 18;
  std::string Bbq, RootCode, RootUpid, RootName;
  // The unit report's "户数" field; empty: no count suffix.
  std::string CountField;
  std::set<long> SelectedRecNos;
  std::set<std::string> SummaryCodes;

  // Clears ticks and nodes and adds the root.
  void Rebuild();
  QTreeWidgetItem *RootNode();
  QTreeWidgetItem *AddUnitNode(QTreeWidgetItem *parent, const std::string &code, long recNo,
                               const std::string &suffix, const std::string &type,
                               const std::string &name);
  void LoadChildren(QTreeWidgetItem *node);
  void LoadSubtree(QTreeWidgetItem *node);

  static std::string NodeCode(const QTreeWidgetItem *node);
  static std::string NodeName(const QTreeWidgetItem *node);
  static std::string NodeBtype(const QTreeWidgetItem *node);
  static long NodeRecNo(const QTreeWidgetItem *node);
  std::string NodeParentCode(const QTreeWidgetItem *node) const;
  bool IsRootUnit(const std::string &code, const std::string &type) const {
    return type == "9" && code == RootCode;
  }

  void SetNodeSelected(QTreeWidgetItem *node, bool on);
  bool IsNodeSelected(const QTreeWidgetItem *node) const;
  void SelectChildren(QTreeWidgetItem *node);
  void SelectDescendants(QTreeWidgetItem *node);
  void SelectAll();
  void DeselectAll();

  // The first loaded node of the code and type below start (the whole tree
  // for none).
  QTreeWidgetItem *FindNode(QTreeWidgetItem *start, bool recurse, const std::string &code,
                            const std::string &type);
  // Opens the path from the root to the unit and selects its node; nullptr
  // when the unit or one of its parents has no record of the period.
  QTreeWidgetItem *FindUnitNode(const std::string &parentCode, const std::string &type,
                                const std::string &code);

private:
  std::string CountSuffix();
  // A node not in the tree yet: what it shows and keeps.
  static QTreeWidgetItem *MakeTreeNode(const std::string &code, long recNo,
                                       const std::string &suffix, const std::string &type,
                                       const std::string &name);
  // A summary node whose children were not read yet.
  bool Unloaded(const QTreeWidgetItem *node) const;
  // The "TreeIndex" key of the node's children: period and parent code.
  std::string ChildKey(const QTreeWidgetItem *node) const;
  // Adds the records [from, to) as the node's children, at once; a summary
  // code met a second time raises DeadLockText once its node is in.
  void AddChildren(QTreeWidgetItem *node, const TPrefixRecords &records, size_t from, size_t to);
  void Expanded(QTreeWidgetItem *node);
  bool ticking_ = false;
};

} // namespace units::forms
