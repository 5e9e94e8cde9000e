// The task's side of the in-cell editors for tests: code files written
// into "<temporary folder>\_Resource" and opened as the task's dictionary.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/path.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/task_tools/code_cell_editing.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class TCodeCellTask : public taskmodel::ICodeCellTask {
public:
  // Each file: its name ("HY.COD") and its bytes.
  explicit TCodeCellTask(const std::vector<std::pair<std::string, std::string>> &files) {
    const auto folder = dir.path() / "_Resource";
    std::filesystem::create_directories(folder);
    for (const auto &[name, bytes] : files)
      WriteFileBytes(folder / name, bytes);
    dictionary.Open(fs::FromNative(folder.string()));
  }
  taskmodel::TCodeDictionary *CodeDictionary() override { return &dictionary; }
  std::string ResourceFolder() const override { return dictionary.Folder(); }
  std::string SubtreeRootExpression(std::string_view) const override { return {}; }
  std::string EvaluateOnReport(const std::string &, const std::string &) override { return {}; }

  TempDir dir;
  taskmodel::TCodeDictionary dictionary;
};

} // namespace testsupport
