// The demo task opened in a shown main window, for the tests that drive
// the window's commands through their actions.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <string>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "runtime/window/main_form.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime::testing {

// A message box answered with the button.
inline testsupport::TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
  return [button](QDialog &dialog) { static_cast<QMessageBox &>(dialog).button(button)->click(); };
}

class TCommandFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    units::FreeTaskRegMgr();
    folder = samples::builder::BuildTask(dir.path(), demo);
    samples::builder::RegisterOwnUnit(folder, demo.units.front());
    form.resize(1200, 800);
    form.show();
    form.OpenTask(fs::FromNative(folder.string()));
    ASSERT_TRUE(form.IsTaskOpen());
  }
  void TearDown() override {
    form.FreeTaskBook(true);
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }

  QAction &Act(const char *name) { return *form.Action(name); }
  taskmodel::TTask &Task() { return form.Session().Task(); }
  sheet::model::TBookModel &Book() { return form.Session().Book(); }
  // Shows the report's sheet with the named cell current.
  sheet::model::TBookSheet &Show(const char *report, const char *cell = nullptr) {
    Book().ShowReport(taskmodel::FileReportOf(Task(), report));
    sheet::model::TBookSheet &sheet = *Book().CurrentSheet();
    if (cell)
      sheet.Model->SetCurrentCellByName(cell);
    form.UpdateActionStates();
    return sheet;
  }
  // Moves to the demo's first firm (the task opens at a district office,
  // a summary unit).
  void GoToFirm() {
    const samples::builder::BuiltUnit &firm = demo.units[1];
    ASSERT_TRUE(form.Session().LocateUnit(Task().Context().CurrentBbq, firm.code, "0"));
    form.UpdateActionStates();
  }
  std::string Value(const char *report, const char *cell) {
    return taskmodel::FileReportOf(Task(), report)
        ->CellByRef(cell)
        ->LinkedMaincell()
        ->DataCell()
        ->Value();
  }

  testsupport::TempDir dir;
  samples::builder::BuiltTask demo = samples::builder::DemoTask();
  std::filesystem::path folder;
  TMainForm form;
};

} // namespace runtime::testing
