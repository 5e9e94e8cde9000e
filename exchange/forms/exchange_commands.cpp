#include "exchange/forms/exchange_commands.h"

#include "controls/codeedit/code_group_editor_form.h"
#include "controls/progress/task_wait.h"
#include "exchange/forms/net_dialogs.h"
#include "exchange/net/server_connections.h"
#include "exchange/tasks/task_pickers.h"
#include "exchange/tasks/task_send_package.h"
#include "exchange/tasks/unregister_form.h"
#include "exchange/transports/mail_settings.h"
#include "exchange/transports/mail_settings_dialog.h"
#include "runtime/main_form.h"
#include "runtime/start_options.h"
#include "share/api/task/task.h"
#include "units/task_registry.h"

namespace exchange::forms {

namespace {

void WireMainForm(runtime::TMainForm &form) {
  runtime::TMainForm *f = &form;
  f->SetCommandHandler("aUnreg", [f] {
    tasks::RunUnregisterTask(units::GetTaskRegMgr(), tasks::MessageBoxUnregisterSteps(f), f);
  });
  f->SetCommandHandler("aTaskMailParam", [f] {
    if (!f->IsTaskOpen())
      return;
    const std::string ini = f->Session().Task().Paths().LocalIniPath();
    transports::TMailParam param;
    param.LoadFromFile(ini);
    if (transports::EditMailParam(param, f))
      param.SaveToFile(ini);
  });
  f->SetCommandHandler("aSystemMailParam", [f] {
    transports::TMailParam param;
    param.LoadFromRegistry();
    if (transports::EditMailParam(param, f))
      param.SaveToRegistry();
  });
  f->SetCommandHandler("aProxySetting", [] { RunProxySetting(); });
}

} // namespace

void InstallExchangeCommands() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  // A package named on the command line was chosen by the user: nothing
  // more is asked before it is unpacked.
  runtime::SetTaskPackageExtractor([](const std::string &package, const std::string &folder) {
    tasks::ExtractTaskPackageFile(package, nullptr, folder, nullptr);
  });
  controls::codeedit::SetCodeTaskPicker([](QWidget *owner, std::string &taskFolder) {
    taskFolder = tasks::PickTaskFile(owner, "", "title=选择任务");
    return !taskFolder.empty();
  });
  net::SetConnectionManagerRunner([] { RunConnectionManager(); });
  net::SetConnectionWaitWindow(
      [](const std::string &text) {
        controls::TfmWait *wait = controls::GetWaitForm();
        wait->SetTitle(text);
        wait->show();
        wait->repaint();
      },
      [] { controls::GetWaitForm()->hide(); });
  runtime::AddMainFormWiring(WireMainForm);
}

} // namespace exchange::forms
