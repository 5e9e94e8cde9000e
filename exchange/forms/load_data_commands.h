// The main window's commands that load data: "读入Ostrel数据" opens the
// load-data wizard, "导入数据集" unpacks a data-set package, makes its data
// set current and loads its packages through the wizard.
#pragma once

#include <string>
#include <vector>

namespace runtime {
class ICommandHost;
class TCommandRegistry;
} // namespace runtime

namespace exchange::forms {

void InstallLoadDataCommands(runtime::TCommandRegistry &registry);

// With an open task, the refusals of a command that loads data (a login
// that may only read, a read-only data set), then the sheet's edits are
// posted. Without a task nothing is checked.
void CheckMayLoad(runtime::ICommandHost &form);

// The import's preparation after the package was chosen: unpacks it, and
// when its data set exists asks whether to append to it (else asks for
// another name), then makes the set current. False (after the error box
// and "数据集导入终止") when the import goes no further; `files` then may
// still name the unpacked packages, whose folder the caller removes.
bool PrepareDataSetImport(runtime::ICommandHost &form, const std::string &package,
                          std::vector<std::string> &files);

} // namespace exchange::forms
