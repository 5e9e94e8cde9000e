// A shown frame with its settings inside the test, a task that the test
// drives through the frame's seam, and a clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "platform/win/settings_store.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {

// Provides a task and an auto-save clock whose state tests set by hand, and a fixture that shows a
// new main form for each test. The fixture gives the clock to the form but leaves connecting task_
// to the test. After changing state, a test calls Update and then reads the result with Enabled.
class TFakeTask : public IDesignTask {
public:
  std::string TaskFolder() const override { return "C:\\t\\A.QRP\\"; }
  bool HasChanges() const override { return false; }
  bool CanChangeDbStructure() const override { return canChange; }
  const TSheetState *CurrentSheet() const override { return hasSheet ? &sheet : nullptr; }
  void SaveWholeTask() override { ++saves; }
  void EnsureRegistrationIds() override {}
  bool CloseTask() override { return true; }

  TSheetState sheet;
  bool hasSheet = true;
  bool canChange = true;
  int saves = 0;
};

class TFakeClock : public IAutoSaveClock {
public:
  void Start(int intervalMs) override {
    active = true;
    interval = intervalMs;
  }
  void Stop() override { active = false; }
  bool Active() const override { return active; }
  int IntervalMs() const override { return interval; }
  // Fires at once whatever the interval, but does nothing while the clock is stopped or has no
  // callback.
  void Tick() {
    if (active && OnTick)
      OnTick();
  }
  bool active = false;
  int interval = 0;
};

class TFrameFixture : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    // Both folders are redirected before the form is constructed, so it starts with paths inside
    // the temporary directory.
    win::SetSettingsFolder(dir_.file("corvane"));
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    InstallDesignerBoxes();
    form_ = std::make_unique<TMainForm>();
    auto clock = std::make_unique<TFakeClock>();
    // The form takes ownership on the next line, so clock_ is valid only until TearDown resets the
    // form.
    clock_ = clock.get();
    form_->SetAutoSaveClock(std::move(clock));
    form_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Members are destroyed in reverse order, which would end task_ before form_; resetting here
    // destroys the form while the task still exists.
    form_.reset();
    win::SetSettingsFolder("");
  }
  // The states as the next idle update leaves them.
  void Update() {
    form_->InvalidateStates();
    form_->FileALUpdate();
  }
  bool Enabled(const char *name) const {
    // Actions are looked up before tool widgets. A name found as neither fails the test and counts
    // as disabled.
    if (QAction *action = form_->Action(name))
      return action->isEnabled();
    QWidget *widget = form_->ToolWidget(name);
    EXPECT_TRUE(widget) << name;
    return widget && widget->isEnabled();
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TMainForm> form_;
  TFakeClock *clock_ = nullptr;
  TFakeTask task_;
};

} // namespace designer::shell
