// The window that shows what a task package would install before anything
// of it is written: where it came from, the task it holds, its files, and
// apart from them the scripts and formula files that will run in this
// installation. Only "安装" installs.
#pragma once

#include <QDialog>

#include "exchange/tasks/task_send_package.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace exchange::tasks {

inline constexpr const char *TaskConfirmCaption = "确认安装任务包";

class TFormTaskConfirm : public QDialog {
public:
  explicit TFormTaskConfirm(const TTaskPackageContents &contents, QWidget *parent = nullptr);

  QLabel *SenderLabel = nullptr;
  QLabel *TaskLabel = nullptr;
  QListWidget *ScriptList = nullptr;
  QListWidget *EntryList = nullptr;
  QPushButton *BtnInstall = nullptr;
  QPushButton *BtnCancel = nullptr;
};

// Runs the window (through the dialog service); true for "安装".
bool ConfirmTaskPackage(const TTaskPackageContents &contents, QWidget *owner = nullptr);

} // namespace exchange::tasks
