/*
 * Sends each dialog to the installed runner or, without one, to a Qt event loop; callers get a
 * result code either way.
 */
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
  dialog.setModal(false);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  // A dialog closed while being shown has already sent finished, so entering the loop then would
  // wait for ever.
  if (dialog.isVisible())
    loop.exec();
  return dialog.result();
}

void RunWithWindowHidden(QWidget &window, const std::function<void()> &work) {
  const bool shown = window.isVisible();
  if (shown)
    window.hide();
  try {
    work();
  } catch (...) {
    if (shown)
      window.show();
    throw;
  }
  if (shown)
    window.show();
}

// Nested scopes must end in reverse order, and the runner must outlive its scope, as only its
// address is kept.
TDialogRunnerScope::TDialogRunnerScope(TDialogRunner &runner) : previous_(runnerInForce) {
  runnerInForce = &runner;
}

TDialogRunnerScope::~TDialogRunnerScope() {
  runnerInForce = previous_;
}

} // namespace common::widgets
