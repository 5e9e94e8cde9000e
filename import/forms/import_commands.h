// The main window's import commands, given to the runtime through its
// command door: "读入其他数据参数设置" edits the mapping files of a task
// that is not an SDMS task. The data tools' module gives the other import
// commands their "missing part" text until their parts arrive.
#pragma once

namespace runtime {
class TCommandRegistry;
}

namespace import {

// The start-up entry: every main window made afterwards gets the commands.
// Once per program.
void InstallImportCommands();
// The module itself.
void InstallImportCommandModule(runtime::TCommandRegistry &registry);

} // namespace import
