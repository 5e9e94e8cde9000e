#include "common/widgets/dialog_service.h"

#include <QDialog>
#include <QEventLoop>

namespace common::widgets {

namespace {

TDialogRunner *runnerInForce = nullptr;

} // namespace

int RunDialog(QDialog &dialog) {
  if (runnerInForce)
    return runnerInForce->Run(dialog);
  return dialog.exec();
}

int RunModelessDialog(QDialog &dialog) {
  if (runnerInForce)
    return runnerInForce->Run(dialog);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.setModal(false);
  dialog.show();
  if (dialog.isVisible())
    loop.exec();
  return dialog.result();
}

TDialogRunnerScope::TDialogRunnerScope(TDialogRunner &runner) : previous_(runnerInForce) {
  runnerInForce = &runner;
}

TDialogRunnerScope::~TDialogRunnerScope() {
  runnerInForce = previous_;
}

} // namespace common::widgets
