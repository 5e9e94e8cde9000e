/*
 * Registers the "aParam" command, which opens the CTAIS mapping editor on the open task, or shows
 * a message instead for tasks whose tag begins with "SD".
 */
#include "import/import_commands.h"

#include "import/edit_user_table_form.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

constexpr const char *kSdmsScriptPart = "SDMS数据导入";

} // namespace

void InstallImportCommandModule(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aParam", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    taskmodel::TTask &task = host.Session().Task();
    // The test is case-sensitive and looks at the start only: "SD01" gets the message, "sd01" or
    // "XSD" the editor.
    if (task.Options().TaskTag.starts_with("SD")) {
      runtime::ShowOstrelMessage(runtime::MissingPartText("读入其他数据参数设置", kSdmsScriptPart));
      return;
    }
    EditCtaisMapping(task, host.Owner());
  });
}

void InstallImportCommands() {
  runtime::RegisterCommandModule(InstallImportCommandModule);
}

} // namespace import
