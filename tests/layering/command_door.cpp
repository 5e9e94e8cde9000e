/*
 * Walks a fixed list of folders below the root, reads the headers and sources that count as
 * command modules, and compares their #include lines with the main window's header. Each matching
 * include adds one message, and the result is empty when nothing matched.
 */
#include "tests/layering/command_door.h"

#include "tests/layering/layering.h"

#include <regex>

namespace layering {

namespace fs = std::filesystem;

namespace {

constexpr const char *kMainWindowHeader = "runtime/window/main_form.h";
constexpr const char *kDoorHeader = "runtime/commands/command_registry.h";

// Folders whose files (all, or those with "_commands" in their name) are
// command modules.
struct TDoorFolder {
  const char *folder;
  bool commandFilesOnly;
};
constexpr TDoorFolder kDoorFolders[] = {{"runtime/commands", false}, {"exchange/forms", true},
                                        {"analysis/forms", true},    {"totals/forms", true},
                                        {"reports/forms", true},     {"datatools/forms", true},
                                        {"import/forms", true}};

bool IsCommandSource(const fs::path &path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp";
}

} // namespace

std::vector<std::string> CheckCommandDoor(const fs::path &root) {
  // Group 1 is the included path. A match stops at the closing quote or bracket and leaves the
  // line break after it for the next match, so adjacent #include lines are each found.
  static const std::regex include(R"((?:^|\n)\s*#\s*include\s*[<"]([^">]+)[">])");
  std::vector<std::string> problems;
  for (const TDoorFolder &door : kDoorFolders) {
    const fs::path dir = root / door.folder;
    // The iterator below would throw on a folder that does not exist.
    if (!fs::is_directory(dir))
      continue;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || !IsCommandSource(entry.path()))
        continue;
      // Only the file's own name is tested: exchange/forms/list_commands.cpp is read,
      // exchange/forms/list_commands/view.cpp is not.
      if (door.commandFilesOnly &&
          entry.path().filename().string().find("_commands") == std::string::npos)
        continue;
      const std::string text = ReadText(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
           it != std::sregex_iterator(); ++it)
        if ((*it)[1].str() == kMainWindowHeader)
          problems.push_back(fs::relative(entry.path(), root).generic_string() + ": includes " +
                             kMainWindowHeader + " (command modules install through " +
                             kDoorHeader + ")");
    }
  }
  return problems;
}

} // namespace layering
