// The hook check over small made-up trees: what only tests fill is named,
// what the program fills, what waits for its part, a control's callback and
// an allowed seam pass.
#include "tests/layering/hook_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Writes a small source tree to a temporary folder, runs the hook check on it and compares the
// whole list of problems. Both tests go through CheckHookTree, which adds the same folder order
// and table of waiting hooks, and both use kHookHeader as base/h.h. They differ in which files
// fill the hooks and in the allowed set.
std::vector<std::string> CheckHookTree(const std::map<std::string, std::string> &files,
                                       const std::set<std::string> &allowed = {}) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.path() / "CMakeLists.txt",
                              "set(SYS_SOURCE_FOLDERS\n  controls base upper)\n");
  // SetLater is listed as still waiting, which excuses it. The row for Done says "filled: upper",
  // and that excuses nothing: the first test still expects Done to be named.
  testsupport::WriteFileBytes(
      dir.path() / "CONTRIBUTING.md",
      "## Hooks waiting for their parts\n\n| Hook | Declared in | Filled by "
      "| Meanwhile |\n|---|---|---|---|\n| `SetLater` | `base/h.h` | totals "
      "| says so |\n| `TBase::Done` | `base/h.h` | filled: upper | - |\n\n"
      "## Names\n");
  for (const auto &[path, text] : files)
    testsupport::WriteFileBytes(dir.path() / path, text);
  // The check reads from disk, so it has to run while dir is alive; the returned strings own their
  // text.
  return layering::CheckHooks(dir.path(), allowed);
}

// Steps spells out std::function while Ask and the setters go through the alias TAsk, so both
// spellings are covered. SetWidth takes a plain int and must not count as a hook.
const char *const kHookHeader =
    "#pragma once\n#include <functional>\nusing TAsk = std::function<bool(int)>;\n"
    "struct TBase {\n  std::function<void(int, int)> Steps;\n  TAsk Ask = nullptr;\n"
    "  std::function<void()> Done;\n};\nvoid SetAsker(TAsk ask);\nvoid SetLater(TAsk ask);\n"
    "void SetWidth(int width);\n";

TEST(HookCheck, HooksOnlyTestsFillAreNamed) {
  const std::vector<std::string> problems = CheckHookTree({
      {"base/h.h", kHookHeader},
      // Comparisons, comments, texts and the setter's own definition fill nothing.
      {"base/h.cpp", "// b.Done = x;\nvoid SetAsker(TAsk ask) { (void)ask; }\n"
                     "const char *s = \"b.Steps = 1\";\n"
                     "bool Empty(TBase &b) { return b.Ask == nullptr; }\n"},
      {"tests/base/t.cpp",
       "void T(TBase &b) {\n  b.Steps = [](int, int) {};\n  b.Ask = [](int) { return true; };\n"
       "  b.Done = [] {};\n  SetAsker(nullptr);\n  SetLater(nullptr);\n"
       "  SetWidth(3);\n}\n"},
  });
  // The comparison is order-sensitive: the fields come first, by name, then the setter.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "Ask (base/h.h) is filled only under tests/",
                          "Done (base/h.h) is filled only under tests/",
                          "Steps (base/h.h) is filled only under tests/",
                          "SetAsker (base/h.h) is filled only under tests/",
                      }));
}

// Steps passes through a designated initialiser, Done through an assignment and SetAsker through a
// call on host. Ask is filled only under tests/ and passes by the allowed set, OnChange because it
// is declared in controls.
TEST(HookCheck, WhatTheProgramFillsWaitsOrIsAllowedPasses) {
  const std::vector<std::string> problems = CheckHookTree(
      {
          {"base/h.h", kHookHeader},
          {"upper/u.cpp", "TBase Make(THost *host) {\n  TBase b{.Steps = [](int, int) {}};\n"
                          "  b.Done = [] {};\n  host->SetAsker(nullptr);\n  return b;\n}\n"},
          {"controls/c.h", "#pragma once\n#include <functional>\nstruct TEdit {\n"
                           "  std::function<void()> OnChange;\n};\n"},
          {"tests/base/t.cpp",
           "void T(TBase &b, TEdit &e) {\n  b.Steps = [](int, int) {};\n"
           "  b.Ask = [](int) { return true; };\n  b.Done = [] {};\n  SetAsker(nullptr);\n"
           "  e.OnChange = [] {};\n}\n"},
      },
      {"Ask"});
  EXPECT_EQ(problems, std::vector<std::string>{});
}

} // namespace
