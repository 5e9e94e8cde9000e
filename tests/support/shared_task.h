// A task built once per test program under a name and copied for each test
// that asks for it: the build writes every table through the engine, a copy
// is a few files, and each test writes only into its own copy.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "samples/builder/task_builder.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// The task folder of the layout, made in `parent` as a copy of the one
// built under `sharedAs`; `prepare` runs once on
// the built folder before its first copy. An empty name builds afresh.
inline std::filesystem::path
CopyOfSharedTask(const std::filesystem::path &parent, const samples::builder::BuiltTask &layout,
                 const std::string &sharedAs,
                 const std::function<void(const std::filesystem::path &folder)> &prepare = {}) {
  if (sharedAs.empty()) {
    const std::filesystem::path folder = samples::builder::BuildTask(parent, layout);
    if (prepare)
      prepare(folder);
    return folder;
  }
  static std::map<std::string, std::unique_ptr<TempDir>> built;
  std::unique_ptr<TempDir> &original = built[sharedAs];
  if (!original) {
    original = std::make_unique<TempDir>();
    const std::filesystem::path folder = samples::builder::BuildTask(original->path(), layout);
    if (prepare)
      prepare(folder);
  }
  std::filesystem::copy(original->path(), parent, std::filesystem::copy_options::recursive);
  return parent / (layout.name + ".QRP");
}

} // namespace testsupport
