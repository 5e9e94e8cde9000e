// A builder-made task opened into the designer's model, with the designer's
// boxes answered from a queue and recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/grids/property_view.h"
#include "designer/common/design_boxes.h"
#include "designer/model/model_project.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::editor::testing {

// Types the value into the row's editor and posts it, as Enter does.
inline void SetRow(controls::TPropertyView &grid, const std::string &name,
                   const std::string &value) {
  const int row = grid.FindRow(name);
  ASSERT_GE(row, 0) << name;
  grid.SelectCell(1, row);
  grid.InplaceEditor().setText(gbk::ToQString(value));
  grid.CommitValue();
}

class EditorFixture : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_editor_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned kind, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          if ((kind & 0xF) == lib::MB_OK)
            return int(lib::IDOK);
          const int answer = answers.empty() ? int(lib::IDCANCEL) : answers.front();
          if (!answers.empty())
            answers.erase(answers.begin());
          return answer;
        });
  }
  void TearDown() override { designer::common::SetDesignerBoxFunction(nullptr); }

  // The unit list and B1, each a caption row over a row of cells.
  std::unique_ptr<model::TRpProject> OpenTask() {
    samples::builder::BuiltTask built;
    built.name = "EDIT";
    built.caption = "编辑";
    for (const char *name : {"XXB", "B1"}) {
      samples::builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.rows = {{"项目一"}, {"项目二"}};
      built.reports.push_back(report);
    }
    const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), built);
    auto task = std::make_unique<model::TRpProject>();
    EXPECT_TRUE(task->OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    return task;
  }

  // The texts of the error boxes shown, in order.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string &box : boxes)
      if (box.rfind("错误|", 0) == 0)
        out.push_back(box.substr(std::string("错误|").size()));
    return out;
  }

  testsupport::TempDir dir;
  std::vector<std::string> boxes;
  // lib::ID* answers of the question boxes, in order.
  std::vector<int> answers;
};

} // namespace designer::editor::testing
