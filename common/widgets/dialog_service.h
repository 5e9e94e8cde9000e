// The one door through which every modal dialog of the system runs. By
// default a dialog runs its own modal loop; a test installs a runner that
// answers each dialog by script instead, so that no test ever waits for a
// person. The runner in force is process-wide and set only by a scope.
#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace common::widgets {

class TDialogRunner {
public:
  virtual ~TDialogRunner() = default;
  // Runs the dialog to its end and returns its result code.
  virtual int Run(QDialog &dialog) = 0;
};

// Runs a modal dialog through the runner in force; returns its result code.
int RunDialog(QDialog &dialog);
// Runs a dialog that leaves the other windows usable (cells can be picked
// on the sheets while it is open): shown without being modal, the call
// waits, handling events, until it closes. A runner in force answers it
// as it answers a modal dialog.
int RunModelessDialog(QDialog &dialog);
// Runs the work (another dialog, a pick on the sheets) with the window
// hidden; the window shows again on every way out.
void RunWithWindowHidden(QWidget &window, const std::function<void()> &work);

// Puts a runner in force for its lifetime; the one before comes back after.
class TDialogRunnerScope {
public:
  explicit TDialogRunnerScope(TDialogRunner &runner);
  ~TDialogRunnerScope();
  TDialogRunnerScope(const TDialogRunnerScope &) = delete;
  TDialogRunnerScope &operator=(const TDialogRunnerScope &) = delete;

private:
  TDialogRunner *previous_;
};

} // namespace common::widgets
