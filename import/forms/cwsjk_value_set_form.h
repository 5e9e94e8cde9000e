// "财务软件接口数据参数设置": the parameter lines of the financial-software
// interface, checked before they are written.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace taskmodel {
class TTask;
}

namespace import {

class TCWSJKValueSet : public QDialog {
  Q_OBJECT
public:
  TCWSJKValueSet(taskmodel::TTask &task, QWidget *owner);

  QPlainTextEdit *Memo() const { return memo_; }
  // "语法检查": the check's answer in the information or error box.
  void CheckSyntax();
  // "确定": a fault is shown and the dialog stays; else the lines are
  // written and the dialog closes.
  void Confirm();

private:
  taskmodel::TTask &task_;
  QPlainTextEdit *memo_ = nullptr;
};

// True when the dialog was closed with "确定".
bool EditCwsjkSettings(taskmodel::TTask &task, QWidget *owner);

} // namespace import
