// The main window's unit-package commands: "数据分割" and "分单位上报"
// (one package per child of the own unit) and "按下级单位导出" (one per
// top-level group of the current list query's units).
#pragma once

namespace runtime {
class ICommandHost;
class TCommandRegistry;
} // namespace runtime

namespace datatools {

void SplitDataByUnitCommand(runtime::ICommandHost &host);
void SplitDataByQueryCommand(runtime::ICommandHost &host);
void InstallUnitPackageCommands(runtime::TCommandRegistry &registry);

} // namespace datatools
