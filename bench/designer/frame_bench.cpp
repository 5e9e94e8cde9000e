// UpdateCommandStates on a task with a selected block, 10,000 times, beside
// a plain loop that sets Enabled on the same actions and tool-bar controls.
// Offscreen.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/designer/qt_ratio_main.h"
#include "designer/shell/main_form.h"
#include "platform/win/settings_store.h"

namespace {

using designer::shell::IDesignTask;
using designer::shell::TMainForm;
using designer::shell::TSheetState;

// Times 10,000 rounds of invalidating and updating a main form's command states against a plain
// loop calling setEnabled on the controls that carry a "group" property. Both benchmarks go
// through Frame, which builds one form on first use and returns that same form afterwards. The
// open task is a stub with a fixed folder and one sheet, whose block selection and bold layout are
// set once in its constructor.
class TBlockTask : public IDesignTask {
public:
  TBlockTask() {
    sheet.HasBlockSelection = true;
    sheet.CellLayout.Bold = true;
  }
  std::string TaskFolder() const override { return "C:\\t\\A.QRP\\"; }
  bool HasChanges() const override { return false; }
  bool CanChangeDbStructure() const override { return true; }
  const TSheetState *CurrentSheet() const override { return &sheet; }
  void SaveWholeTask() override {}
  void EnsureRegistrationIds() override {}
  bool CloseTask() override { return true; }
  TSheetState sheet;
};

constexpr int kRuns = 10000;

// The process id in the name keeps runs going on at the same time in separate folders. The lambda
// runs once, so later calls return the same path.
std::filesystem::path &Scratch() {
  static std::filesystem::path dir = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("designer-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// Made on first use, freed by main before the application object.
std::unique_ptr<TMainForm> &FrameHolder() {
  static std::unique_ptr<TMainForm> form;
  return form;
}

// The task argument counts only on the call that builds the form; a later caller's task is
// ignored.
TMainForm &Frame(TBlockTask &task) {
  std::unique_ptr<TMainForm> &form = FrameHolder();
  if (!form) {
    // Set before the form is constructed, so that settings used during construction already
    // resolve to the scratch folder.
    win::SetSettingsFolder((Scratch() / "corvane").string());
    form = std::make_unique<TMainForm>();
    form->SetOpenTask(&task);
    form->show();
    QApplication::processEvents();
  }
  return *form;
}

void BM_UpdateCommandStates(benchmark::State &state) {
  // Static because the form is handed its address and outlives this function.
  static TBlockTask task;
  TMainForm &form = Frame(task);
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) {
      // Marks the states stale before each update, so that a round does not rest on the previous
      // one's result.
      form.InvalidateStates();
      form.UpdateCommandStates();
    }
}
BENCHMARK(BM_UpdateCommandStates)->Unit(benchmark::kMillisecond);

void BM_PlainSetEnabled(benchmark::State &state) {
  static TBlockTask task;
  TMainForm &form = Frame(task);
  std::vector<QAction *> actions;
  std::vector<QWidget *> widgets;
  // Both lists are gathered before the timed loop, so the search through the form's children is
  // not measured. Actions need a group of 0 or more; for widgets a valid property is enough.
  for (QAction *action : form.findChildren<QAction *>())
    if (action->property("group").isValid() && action->property("group").toInt() >= 0)
      actions.push_back(action);
  for (QWidget *widget : form.findChildren<QWidget *>())
    if (widget->property("group").isValid())
      widgets.push_back(widget);
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) {
      for (QAction *action : actions)
        action->setEnabled(true);
      for (QWidget *widget : widgets)
        widget->setEnabled(true);
    }
}
BENCHMARK(BM_PlainSetEnabled)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return RunQtRatioBenches(argc, argv, "BM_UpdateCommandStates", "BM_PlainSetEnabled",
                           "10,000 UpdateCommandStates on a selected block / plain setEnabled "
                           "loop: %.2f (aim 2)\n",
                           [] {
                             // The form goes before the folder that holds its settings. The
                             // error_code overload keeps a failed removal from throwing at exit.
                             FrameHolder().reset();
                             std::error_code error;
                             std::filesystem::remove_all(Scratch(), error);
                           });
}
