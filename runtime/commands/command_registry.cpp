#include "runtime/commands/command_registry.h"

#include "platform/gbk/gbk.h"
#include "runtime/commands/balance_commands.h"
#include "runtime/commands/calc_commands.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/task_tool_commands.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/commands/view_commands.h"
#include "runtime/unitpanel/unit_marks.h"

#include <utility>

namespace runtime {

namespace {

std::vector<TCommandModule> &RegisteredModules() {
  static std::vector<TCommandModule> modules;
  return modules;
}

} // namespace

void TCommandRegistry::Install(std::string_view action, std::function<void()> handler) {
  handlers_[gbk::UpperCase(action)] = std::move(handler);
}

const std::function<void()> *TCommandRegistry::Find(std::string_view action) const {
  const auto found = handlers_.find(gbk::UpperCase(action));
  return found == handlers_.end() ? nullptr : &found->second;
}

void RegisterCommandModule(TCommandModule module) {
  RegisteredModules().push_back(std::move(module));
}

void InstallCommandModules(TCommandRegistry &registry) {
  for (const auto install : {InstallTaskToolCommands, InstallBalanceCommands,
                             InstallUnitListCommands, InstallSheetCommands, InstallCalcCommands,
                             InstallViewCommands, InstallUnitFilters, InstallUnitMarks})
    install(registry);
  for (const TCommandModule &module : RegisteredModules())
    module(registry);
}

} // namespace runtime
