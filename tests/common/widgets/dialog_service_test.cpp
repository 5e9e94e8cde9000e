// The door of dialogs: a dialog that leaves the other windows usable is
// shown without a modal loop and waits until it is closed.
#include "common/widgets/dialog_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "tests/support/qt_application.h"

namespace {

TEST(DialogService, AModelessDialogWaitsForItsCloseWhileOtherWindowsStayUsable) {
  testsupport::EnsureApplication("widget_helpers_test");
  QWidget other;
  other.show();
  QDialog dialog;
  bool otherUsable = false;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    otherUsable = other.isEnabled() && !dialog.isModal();
    dialog.accept();
  });
  EXPECT_EQ(common::widgets::RunModelessDialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(otherUsable);
  EXPECT_FALSE(dialog.isVisible());

  // A runner in force answers it as any dialog.
  struct Rejecting : common::widgets::TDialogRunner {
    int Run(QDialog &shown) override {
      ++runs;
      shown.reject();
      return shown.result();
    }
    int runs = 0;
  } runner;
  common::widgets::TDialogRunnerScope scope(runner);
  EXPECT_EQ(common::widgets::RunModelessDialog(dialog), QDialog::Rejected);
  EXPECT_EQ(runner.runs, 1);
}

} // namespace
