#include "common/widgets/dialog_service.h"

#include <QDialog>

namespace common::widgets {

namespace {

TDialogRunner *runnerInForce = nullptr;

} // namespace

int RunDialog(QDialog &dialog) {
  if (runnerInForce)
    return runnerInForce->Run(dialog);
  return dialog.exec();
}

TDialogRunnerScope::TDialogRunnerScope(TDialogRunner &runner) : previous_(runnerInForce) {
  runnerInForce = &runner;
}

TDialogRunnerScope::~TDialogRunnerScope() {
  runnerInForce = previous_;
}

} // namespace common::widgets
