// A shown frame with the task commands and a builder-made task opened in
// it, for tests that drive sheet commands through the frame. A test adds
// its own commands in InstallCommands and frees them in ReleaseCommands.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "designer/common/command_line.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {

// The name of the sheet's first value cell, row by row; empty when none.
inline std::string FirstValueCell(const model::TRPdatagrid &grid) {
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      if (const model::TRPCell *cell = grid.Cell(r, c); cell && cell->IsValueCell())
        return cell->CellName();
  return std::string();
}

class TaskFrameFixture : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    InstallCommands();
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    ReleaseCommands();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  virtual void InstallCommands() {}
  virtual void ReleaseCommands() {}

  // Builds the task, opens it and shows the sheet; nullptr when it did not
  // open.
  editor::TRPForm *OpenSheet(const samples::builder::BuiltTask &built, const std::string &code) {
    folder = samples::builder::BuildTask(dir.path() / "tasks", built);
    if (!commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"))
      return nullptr;
    TChildForm &window = *commands->Window();
    editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName(code));
    window.ShowSheet(sheet);
    return sheet;
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::filesystem::path folder;
};

} // namespace designer::shell
