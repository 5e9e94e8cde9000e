// A frame with the task and structure commands and a builder-made task
// open in it (tasks pass their checks), for tests that drive sheet
// structure commands ("新建报表", "报表属性", …) through the frame.
#pragma once

#include <memory>

#include "designer/shell/structure_commands.h"
#include "tests/designer/shell/task_frame_fixture.h"

namespace designer::shell {

class StructureFrameFixture : public TaskFrameFixture {
protected:
  // The task the test opens.
  virtual samples::builder::BuiltTask Built() const = 0;

  void InstallCommands() override {
    structure = InstallStructureCommands(*form, *commands);
    SetTaskCheck([](model::TRpProject &) { return true; });
  }
  void ReleaseCommands() override {
    SetTaskCheck(nullptr);
    structure.reset();
  }
  void SetUp() override {
    TaskFrameFixture::SetUp();
    folder = samples::builder::BuildTask(dir.path() / "tasks", Built());
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
  }
  model::TRpProject &Task() { return commands->Window()->Task(); }

  std::unique_ptr<TStructureCommands> structure;
};

} // namespace designer::shell
