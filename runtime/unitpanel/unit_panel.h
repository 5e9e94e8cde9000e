// The main window's unit panel: the units of the chosen period of the
// open task as a list (a read-only grid over the unit report's records of
// that period, in "MainIndex" order) and as the unit tree, on the pages
// "List" and "Tree" of the panel's notebook.
//
// The panel's current unit is the workbook's: a move the user makes in
// the list or the tree first asks the window (BeforeMove, which posts the
// sheets; false keeps the list or the tree where it was), then tells it
// (ListMoved, TreeMoved). Programmatic moves (ranging, seeking, showing
// the current unit, the scroll switch off) tell nobody.
//
// The list is a snapshot of the table's records of the period, read again
// by Range and Refresh; the tree reads its children on expansion (a cycle
// of parent codes gives the tree's message, never a hang).
#pragma once

#include <QAbstractTableModel>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "runtime/unitpanel/unit_locate.h"

class QStackedWidget;
class QTableView;
class QTreeWidgetItem;

namespace taskmodel {
class TRpDataset;
}
namespace units::forms {
class TRpTree;
}

namespace runtime {

class TOstrelSession;

// One unit of the list: its record of the period in the unit report's
// table.
struct TUnitListEntry {
  long RecNo = -1;
  std::string Key; // "MainIndex" key: period, code and type padded
  std::string Upid, UnitId, UnitName, Btype;
  std::string ReturnedUser, ReturnedUpdated;
};

// Which fields of the unit report's table the list reads besides the key.
struct TUnitListFields {
  std::string Name = "USERNAME";
  std::string ReturnedUser, ReturnedUpdated; // empty: none
};

// The records of the period, in "MainIndex" order; the table's position
// and tag stay as they were.
std::vector<TUnitListEntry> ReadPeriodUnits(taskmodel::TRpDataset &table, const std::string &period,
                                            int codeWidth, const TUnitListFields &fields);

// The grid's columns: the parent code and the type are hidden; a summary
// unit's code shows with a leading "*". Text colours: red for a suspect
// unit or a unit with returned data, blue when that data was updated.
class TUnitListModel : public QAbstractTableModel {
public:
  enum TColumn { ColUpid, ColUnitId, ColUnitName, ColBtype, ColCount };
  using QAbstractTableModel::QAbstractTableModel;

  void SetRows(std::vector<TUnitListEntry> rows);
  // The code and name columns' titles (the task's words for them).
  void SetColumnTitles(const std::string &code, const std::string &name);
  const std::vector<TUnitListEntry> &Rows() const { return rows_; }
  // The row of the key; -1 when the list has none.
  int RowOfKey(const std::string &key) const;
  // Whether the unit is in the task's suspect list (drawn red).
  std::function<bool(const std::string &unitId)> IsSuspect;

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  std::vector<TUnitListEntry> rows_;
  std::string codeTitle_ = "单位代码", nameTitle_ = "单位名称";
};

// What the main window's title tells of the open task.
struct TTitleFacts {
  std::string Program, Task, DataSet, LinkedSet;
  bool SameUnitSet = false;
  bool Protected = false;
};

// Program "——" task, then the data set unless it is the main one
// (" [舍位平衡数据集]", " [选择汇总数据集]", " [同户数据集:<set> 关联数据集=<linked>]"
// with "主数据集" for the main set, else " [数据集:<set>]"), " [保护中]" for
// a protected task.
std::string MainWindowTitle(const TTitleFacts &facts);

class TUnitPanel : public QObject {
public:
  // Puts the grid and the tree on the notebook's pages "List" (index 0)
  // and "Tree" (index 1).
  TUnitPanel(TOstrelSession &session, QStackedWidget &pages);
  ~TUnitPanel() override;
  TUnitPanel(const TUnitPanel &) = delete;
  TUnitPanel &operator=(const TUnitPanel &) = delete;

  QTableView &Grid() const { return *grid_; }
  units::forms::TRpTree &Tree() const { return *tree_; }
  TUnitListModel &Model() { return model_; }
  bool IsTreeShown() const;
  void ShowPage(bool tree);

  // --- The list ------------------------------------------------------------
  // Forgets the rows; Range reads them again.
  void Close();
  // The records of the period that FilterRecordNumbers lets through; the
  // first becomes current.
  void Range(const std::string &period);
  // The unit records the unit filters and queries let through (the
  // window's filter result), asked once per Range; empty, or -1 first:
  // every record.
  std::function<std::vector<long>()> FilterRecordNumbers;
  const std::string &Period() const { return period_; }
  // Reads the period again, staying on the current unit while it is there.
  void Refresh();
  // The row of the "MainIndex" key becomes current; false (nothing moves)
  // when the list has none.
  bool Seek(const std::string &key);
  // Seek with the scroll switch off: nobody is told.
  bool SeekQuietly(const std::string &key);
  // All empty when the list is.
  TUnitRow CurrentRow() const;
  int CurrentIndex() const { return current_; }
  // The grid's selected records, else the tree's ticked ones, in the
  // order of the list.
  std::vector<int> SelectedRecords() const;
  void ClearSelection();
  // While off, the list's moves tell nobody.
  void SetScrollHandling(bool on) { scrollHandling_ = on; }
  bool ScrollHandling() const { return scrollHandling_; }

  // --- The tree ------------------------------------------------------------
  // The tree of the period below the installation's own unit.
  void RebuildTree(const std::string &period);
  // Opens the path to the unit and selects it without telling anybody;
  // nullptr when the unit or a parent has no record of the period.
  QTreeWidgetItem *ShowInTree(const std::string &upid, const std::string &btype,
                              const std::string &unitId);
  // Reads the node's children again (their ticks go).
  void RefreshNode(QTreeWidgetItem *node);

  // --- Walking -------------------------------------------------------------
  // The unit before (after) the current one: in the tree in its full order
  // (the previous sibling's last loaded descendant, else the parent; the
  // first child, else the next sibling of the nearest node that has one),
  // in the list the row before (after). False at the ends.
  bool StepUnit(bool forward);

  // --- What the window answers ---------------------------------------------
  // Before a move the user makes; false keeps the list or the tree.
  std::function<bool()> BeforeMove;
  // After the user moved in the list.
  std::function<void()> ListMoved;
  // After the user selected a node.
  std::function<void(QTreeWidgetItem *node)> TreeMoved;
  // After a tick in the tree changed: the number of ticked units.
  std::function<void(int ticked)> TicksChanged;

private:
  void GridRowChanged(int row, int previous);
  void TreeNodeChanged(QTreeWidgetItem *node, QTreeWidgetItem *previous);
  void SetCurrentQuietly(int row);
  void SetTreeNodeQuietly(QTreeWidgetItem *node);
  taskmodel::TRpDataset *UnitTable() const;

  TOstrelSession &session_;
  TUnitListModel model_;
  QTableView *grid_ = nullptr;
  units::forms::TRpTree *tree_ = nullptr;
  QStackedWidget &pages_;
  std::string period_;
  int current_ = -1;
  bool scrollHandling_ = true;
  bool quiet_ = false;
};

} // namespace runtime
