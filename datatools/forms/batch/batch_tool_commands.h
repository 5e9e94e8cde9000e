// The batch data tools given to the main window: unit codes changed in
// every data set (by formulas, from a list, to the credit codes the unit
// list holds) and parent codes set in batches, through the runtime's
// hooks of the unit-list commands.
#pragma once

namespace runtime {
class TCommandRegistry;
}

namespace datatools {

// Fills the unit-list commands' hooks; once per program.
void InstallBatchToolHooks();
// The batch tools' own commands, for the data tools' command module.
void InstallBatchToolCommands(runtime::TCommandRegistry &registry);

} // namespace datatools
