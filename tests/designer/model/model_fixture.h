// Task folders for the model's tests: the builder's demo task and a wide
// builder-made task, each built once per test program and copied for each
// test; the shell seams recorded instead of shown.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace designer::model::testing {

// A task of `sheets` reports of `rows` numeric cells each (the first the
// unit list).
inline samples::builder::BuiltTask WideTask(int sheets, int rows,
                                            const std::string &name = "WIDE") {
  samples::builder::BuiltTask task;
  task.name = name;
  task.caption = "多表任务";
  for (int s = 0; s < sheets; ++s) {
    samples::builder::BuiltReport report;
    report.name = s == 0 ? "XXB" : "B" + std::to_string(s);
    report.caption = "报表" + std::to_string(s);
    for (int r = 0; r < rows; ++r)
      report.rows.push_back({"项目" + std::to_string(r)});
    task.reports.push_back(report);
  }
  return task;
}

// Merges rows top..bottom, columns left..right of the grid into one block
// (edge bits only) and links the report's blocks again.
inline void MergeCells(TRPdatagrid &grid, int top, int bottom, int left, int right) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      grid.Cell(r, c)->SetEdges(
          static_cast<std::uint8_t>((c == left ? edLeft : 0) | (c == right ? edRight : 0) |
                                    (r == top ? edTop : 0) | (r == bottom ? edBottom : 0)));
  grid.Sheet().Report().AfterLoad();
}

// Whether `cmp` finds the file holding these bytes (written beside it).
inline bool CmpSame(const std::string &nativeFile, const std::string &bytes) {
  const std::string copy = nativeFile + ".orig";
  testsupport::WriteFileBytes(copy, bytes);
  return testsupport::RunCommandOutput("cmp '" + nativeFile + "' '" + copy + "' && echo same") ==
         "same\n";
}

// Built once, copied for each test.
inline std::filesystem::path BuiltOnce(const std::string &key,
                                       const samples::builder::BuiltTask &task) {
  static testsupport::TempDir store;
  const std::filesystem::path parent = store.path() / key;
  if (!std::filesystem::exists(parent / (task.name + ".QRP")))
    return samples::builder::BuildTask(parent, task);
  return parent / (task.name + ".QRP");
}

class ModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &caption) {
      boxes.push_back(caption + "|" + text);
    };
    seams.AskYesNo = [this](const std::string &text) {
      boxes.push_back("?|" + text);
      return true;
    };
    SetShellSeams(seams);
  }
  void TearDown() override { SetShellSeams({}); }

  // A private copy of a built task; returns its folder as the model takes
  // it (ending with a separator).
  std::string CopyOf(const std::filesystem::path &built) {
    const std::filesystem::path target =
        dir.path() / ("c" + std::to_string(++copies)) / built.filename();
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(built, target, std::filesystem::copy_options::recursive);
    return fs::FromNative(target.string()) + "\\";
  }
  std::string DemoCopy() { return CopyOf(BuiltOnce("demo", samples::builder::DemoTask())); }
  std::string WideCopy() { return CopyOf(BuiltOnce("wide", WideTask(6, 12))); }

  testsupport::TempDir dir;
  int copies = 0;
  std::vector<std::string> boxes;
};

} // namespace designer::model::testing
