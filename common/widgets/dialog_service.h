// The one door through which every modal dialog of the system runs. By
// default a dialog runs its own modal loop; a test installs a runner that
// answers each dialog by script instead, so that no test ever waits for a
// person. The runner in force is process-wide and set only by a scope.
#pragma once

class QDialog;

namespace common::widgets {

class TDialogRunner {
public:
  virtual ~TDialogRunner() = default;
  // Runs the dialog to its end and returns its result code.
  virtual int Run(QDialog &dialog) = 0;
};

// Runs a modal dialog through the runner in force; returns its result code.
int RunDialog(QDialog &dialog);
// Runs a dialog that leaves the other windows usable while it is open (the
// user picks cells on the sheets meanwhile): shown without a modal loop,
// it returns its result code once it is closed. A runner in force answers
// it as any other dialog.
int RunModelessDialog(QDialog &dialog);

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
