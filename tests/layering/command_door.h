// The command door: command modules give the main window's commands their
// work through runtime/commands/command_registry.h (TCommandRegistry and
// ICommandHost), never through the window itself. A file under
// runtime/commands/, or a command file of exchange/forms (its name holds
// "_commands"), that includes the main window's header breaks the rule.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layering {

// One line per file that reaches the main window past the door.
std::vector<std::string> CheckCommandDoor(const std::filesystem::path &root);

} // namespace layering
