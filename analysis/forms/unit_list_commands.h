// The main window's two unit-list exports ("示例查询结果导出",
// "导出指定企业名单") over the main window's dialogs.
#pragma once

namespace runtime {
class TCommandRegistry;
}

namespace analysis {
class IUnitListPrompts;
}

namespace analysis::forms {

// Installs aQueryexport and aImportSelectIdName.
void InstallUnitListCommands(runtime::TCommandRegistry &registry);

// Puts the prompts in force for the exports (nullptr: the main window's
// dialogs again); tests answer from a script.
void SetUnitListPrompts(IUnitListPrompts *prompts);

} // namespace analysis::forms
