// The adjustment tool's window: the listed units with their tick column
// and the tool bar "执行删除", "刷新数据", "退  出".
#pragma once

#include <QDialog>

class QTableWidget;
class QAction;

namespace runtime {
class ICommandHost;
}

namespace datatools {

class TSameUnitTool;

class TSameUnitToolForm : public QDialog {
public:
  TSameUnitToolForm(TSameUnitTool &tool, QWidget *parent = nullptr);

  // Asks, then removes the ticked units (the wait window shows the way).
  void DeleteTicked();
  // Asks, then reads the list again, every unit ticked.
  void Refill();
  // The list as the tool holds it.
  void Reload();

  QTableWidget *Grid() const { return grid_; }
  QAction *DeleteAction() const { return delete_; }
  QAction *RefillAction() const { return refill_; }

private:
  void OnItemChanged(int row, int column);
  void PaintRow(int row);

  TSameUnitTool &tool_;
  QTableWidget *grid_ = nullptr;
  QAction *delete_ = nullptr;
  QAction *refill_ = nullptr;
  bool loading_ = false;
};

// "同户集工具": for the current list query of a same-unit set; does
// nothing when the tool does not apply.
void RunSameUnitToolCommand(runtime::ICommandHost &host);

} // namespace datatools
