/*
 * Keeps the handlers by upper-case action name and works out which actions are enabled. Modules
 * write into the registry through Install, the window reads it through Find and ComputeStates, and
 * a later Install under the same name wins. InstallCommandModules therefore fixes precedence by
 * its order, with registered modules last.
 */
#include "runtime/commands/command_registry.h"

#include "platform/gbk/gbk.h"
#include "runtime/commands/balance_commands.h"
#include "runtime/commands/calc_commands.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/task_tool_commands.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/commands/view_commands.h"
#include "runtime/unitpanel/unit_commands.h"
#include "runtime/unitpanel/unit_marks.h"
#include "runtime/window/action_catalogue.h"

#include <utility>

namespace runtime {

namespace {

// A function-local static exists from its first use, so a module can be registered even during
// static initialisation of another source file.
std::vector<TCommandModule> &RegisteredModules() {
  static std::vector<TCommandModule> modules;
  return modules;
}

} // namespace

void TCommandRegistry::Install(std::string_view action, std::function<void()> handler,
                               TEnabledPredicate enabled) {
  commands_[gbk::UpperCase(action)] = {std::move(handler), std::move(enabled)};
}

const std::function<void()> *TCommandRegistry::Find(std::string_view action) const {
  const auto found = commands_.find(gbk::UpperCase(action));
  // The pointer leads into the map entry; a later Install for the same name changes the handler
  // behind it.
  return found == commands_.end() ? nullptr : &found->second.Handler;
}

std::vector<TActionState> TCommandRegistry::ComputeStates(const TActionStateInput &in) const {
  std::vector<TActionState> states = ComputeActionStates(in);
  for (const auto &[name, command] : commands_) {
    if (!command.Enabled)
      continue;
    const int index = ActionIndexOf(name);
    if (index < 0)
      continue; // work for an action this window does not have
    TActionState &state = states[static_cast<std::size_t>(index)];
    // The predicate can only narrow: an action the common rule disables stays disabled whatever
    // the predicate says.
    state.Enabled = state.Enabled && command.Enabled(in);
  }
  return states;
}

void RegisterCommandModule(TCommandModule module) {
  RegisteredModules().push_back(std::move(module));
}

void InstallCommandModules(TCommandRegistry &registry) {
  for (const auto install : {InstallUnitCommands, InstallTaskToolCommands, InstallBalanceCommands,
                             InstallUnitListCommands, InstallSheetCommands, InstallCalcCommands,
                             InstallViewCommands, InstallUnitFilters, InstallUnitMarks})
    install(registry);
  // A module must not call RegisterCommandModule while it is being installed, since growing the
  // vector would invalidate this loop.
  for (const TCommandModule &module : RegisteredModules())
    module(registry);
}

} // namespace runtime
