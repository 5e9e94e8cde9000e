// The dialog "注销任务": the installed tasks (caption, folder), "注销"
// unregisters the selected one through RunUnregisterSteps and "关闭"
// closes. Ctrl+Shift+F12 opens the selected task's folder on the desktop.
#pragma once

#include <QDialog>

#include "exchange/tasks/task_unregister.h"

class QPushButton;
class QTreeWidget;

namespace units {
class TRpTaskRegMgr;
}

namespace exchange::tasks {

// The steps' questions and boxes as message boxes owned by the window,
// the clear-data question as the warning "警告---清空数据", and this
// computer's name.
TUnregisterSteps MessageBoxUnregisterSteps(QWidget *owner);

class TFormUnReg : public QDialog {
public:
  TFormUnReg(units::TRpTaskRegMgr &registry, TUnregisterSteps steps, QWidget *parent = nullptr);

  // "注销" on the selected row; a failure is shown and the list shows the
  // registrations as they are then.
  void UnregisterSelected();
  void FillList();
  QTreeWidget *List() const { return ListView1; }

private:
  void OpenSelectedFolder();

  units::TRpTaskRegMgr &registry_;
  TUnregisterSteps steps_;
  QTreeWidget *ListView1 = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QPushButton *BitBtn2 = nullptr;
};

// Shows the dialog modally over the registry.
void RunUnregisterTask(units::TRpTaskRegMgr &registry, TUnregisterSteps steps,
                       QWidget *owner = nullptr);

} // namespace exchange::tasks
