#include "exchange/forms/exchange_commands.h"

#include "common/files/file_utils.h"
#include "common/system/settings_files.h"
#include "common/system/system_utils.h"
#include "controls/codeedit/code_group_editor_form.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/task_wait.h"
#include "exchange/forms/load_data_commands.h"
#include "exchange/forms/net_dialogs.h"
#include "exchange/maintenance/backup_form.h"
#include "exchange/maintenance/related_task_form.h"
#include "exchange/maintenance/reorganise_form.h"
#include "exchange/maintenance/task_export_form.h"
#include "exchange/net/server_connections.h"
#include "exchange/tasks/download_task_wizard.h"
#include "exchange/tasks/load_task_wizard.h"
#include "exchange/tasks/task_confirm_form.h"
#include "exchange/tasks/task_pickers.h"
#include "exchange/tasks/task_send_package.h"
#include "exchange/tasks/unregister_form.h"
#include "exchange/transports/mail_settings.h"
#include "exchange/transports/mail_settings_dialog.h"
#include "exchange/transports/package_transport.h"
#include "runtime/main_form.h"
#include "runtime/start_options.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/task/task.h"
#include "share/api/task/task_registration.h"
#include "units/task_registry.h"
#include "units/work_folders.h"

namespace exchange::forms {

namespace {

// A restored task whose GUID and major version another entry holds
// replaces that entry only when the user says so; the open task of that
// identity is closed first. False when the user keeps the old entry.
bool ReplaceRegisteredCopy(runtime::TMainForm &form, const std::string &folder,
                           const maintenance::TBackupHost &host) {
  share::api::TRegisterInfo info;
  info.LoadFromFiles(folder + "task.ini", folder + "Userinfo.ini");
  units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  registry.Reload();
  units::TTaskEntry entry;
  if (!registry.FindTask(info.Guid, info.MainVersion, entry))
    return true;
  if (!host.ask("任务 \"" + entry.Caption +
                "\" 已经注册，\n您是否要注销该任务并注册当前恢复的任务？"))
    return false;
  if (form.IsTaskOpen()) {
    const share::api::TTask &open = form.Session().Task();
    const share::api::TRegisterInfo &reg = open.RegInfo;
    if (reg.Guid == info.Guid && reg.MainVersion == info.MainVersion)
      form.CloseTask();
  }
  registry.Unregister(entry);
  return true;
}

// The wizard's view of the main window: the open task, the installed
// tasks, the window's boxes.
maintenance::TBackupHost MainFormBackupHost(runtime::TMainForm &form) {
  static share::api::TReportFileLoader loader;
  runtime::TMainForm *f = &form;
  maintenance::TBackupHost host;
  host.registry = &units::GetTaskRegMgr();
  host.loader = &loader;
  maintenance::UseMessageBoxes(host, f);
  host.openTaskFile = [f] { return f->ActiveTaskFile(); };
  host.closeOpenTask = [f] { f->CloseTask(); };
  // The wizard has hidden itself by then: failures and a kept open task
  // end here, shown by the main window.
  host.registerRestored = [f, host](const std::string &restored) {
    const std::string folder = common::IncludeTrailingBackslash(restored);
    bool replace = false;
    if (!f->Guarded([&] { replace = ReplaceRegisteredCopy(*f, folder, host); }) || !replace)
      return;
    if (f->IsTaskOpen() && !f->Guarded([f] { f->CloseTask(); }))
      return;
    // Opening builds the task book and puts the task at the top of the
    // installed tasks.
    f->OpenTaskFile(folder + "TASK.PRJ");
    // The user may correct the restored task's registration at once.
    if (f->IsTaskOpen())
      f->Guarded([f] { f->EditRegistration(); });
  };
  return host;
}

// The load-task wizard and the download-from-server wizard it hands the
// server way to: every package is shown for confirmation before it is
// unpacked; registering opens the task in the main window.
share::api::TReportFileLoader &WizardLoader() {
  static share::api::TReportFileLoader loader;
  return loader;
}

tasks::TTaskFromServerHost TaskFromServerHost(runtime::TMainForm &form) {
  runtime::TMainForm *f = &form;
  tasks::TTaskFromServerHost host;
  host.registry = &units::GetTaskRegMgr();
  host.options = &common::system::GetOptionConfig();
  host.defaultTaskFolder = units::SystemSetting().Taskdir;
  host.openTaskUnitCode = [f] {
    return f->IsTaskOpen() ? f->Session().Task().RegInfo.UserId : std::string();
  };
  host.closeOpenTask = [f] { f->CloseTask(); };
  host.ask = [f](const std::string &q) { return controls::AskYesNo(q, f); };
  host.inform = [f](const std::string &text) { controls::ShowInfo(text, f); };
  host.error = [f](const std::string &text) { controls::ShowError(text, f); };
  host.confirm = [f](const tasks::TTaskPackageContents &c) {
    return tasks::ConfirmTaskPackage(c, f);
  };
  host.openTask = [f](const std::string &taskFile, bool registerIt) {
    f->OpenTaskFile(taskFile);
    if (!f->IsTaskOpen())
      return false;
    if (registerIt)
      f->Guarded([f] { f->EditRegistration(); });
    return true;
  };
  return host;
}

tasks::TLoadTaskWizardHost LoadTaskHost(runtime::TMainForm &form) {
  runtime::TMainForm *f = &form;
  tasks::TLoadTaskWizardHost host;
  tasks::UseLoadTaskMessageBoxes(host, f);
  host.registry = &units::GetTaskRegMgr();
  host.loader = &WizardLoader();
  host.defaultTaskFolder = units::SystemSetting().Taskdir;
  host.openTaskFile = [f] { return f->ActiveTaskFile(); };
  host.closeOpenTask = [f] { f->CloseTask(); };
  host.registerTask = [f](const std::string &taskFile, bool open) {
    if (!open) {
      tasks::RegisterTaskFileQuietly(taskFile, &WizardLoader());
      return true;
    }
    f->OpenTaskFile(taskFile);
    return f->IsTaskOpen() && common::SamePath(f->ActiveTaskFile(), taskFile);
  };
  host.unregister.computerName = common::system::GetComputerNameShort();
  host.settingsFile = common::system::GetProgramDir() + "submit.ini";
  host.mailSettings = [f](transports::TMailParam &settings, std::string &message) {
    transports::TMailParam defaults, task;
    defaults.LoadFromRegistry();
    if (f->IsTaskOpen())
      task.LoadFromFile(f->Session().Task().Paths().LocalIniPath());
    return transports::CheckMailSettings(f->IsTaskOpen() ? &task : nullptr, defaults, false,
                                         settings, message);
  };
  host.runServerWizard = [f] { return tasks::RunTaskFromServerWizard(TaskFromServerHost(*f), f); };
  host.openTask = [f](const std::string &taskFile) { f->OpenTaskFile(taskFile); };
  return host;
}

void WireLoadTask(runtime::TMainForm &form) {
  runtime::TMainForm *f = &form;
  f->TaskPackageLoader = [f](const std::string &package, const std::string &target) {
    tasks::RunLoadTaskWizard(f, package, target, LoadTaskHost(*f));
  };
  f->SetCommandHandler("aloadtask", [f] {
    f->PostChanges();
    f->RunLoadTaskWizard("", "");
  });
}

void WireMainForm(runtime::TMainForm &form) {
  WireLoadTask(form);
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
  const auto backup = [f] {
    f->PostChanges();
    maintenance::RunTaskBackup("", MainFormBackupHost(*f), f);
  };
  f->SetCommandHandler("aBackup", backup);
  f->SetCommandHandler("aPackDb", [f, backup] {
    f->PostChanges();
    maintenance::TPackTaskHost host;
    static_cast<maintenance::TBackupHost &>(host) = MainFormBackupHost(*f);
    host.backup = backup;
    maintenance::RunPackTask("", std::move(host), f);
  });
  f->SetCommandHandler("aExportTask", [f] {
    if (!f->IsTaskOpen())
      return;
    f->PostChanges();
    maintenance::RunTaskExport(f->Session().Task(), f);
  });
  f->SetCommandHandler("aRelateTask", [f] {
    if (!f->IsTaskOpen())
      return;
    share::api::TTask &task = f->Session().Task();
    maintenance::TRelatedTaskHost host;
    host.registry = &units::GetTaskRegMgr();
    host.ownGuid = task.RegInfo.Guid;
    host.ownMainVersion = task.RegInfo.MainVersion;
    // The list lives in the task file, written with the task's next save.
    if (maintenance::EditRelatedTasks(task.RelatedTasks, std::move(host), f))
      task.HeaderChanged = true;
  });
  f->SetCommandHandler("aRestore",
                       [f] { maintenance::RunTaskRestore("", MainFormBackupHost(*f), f); });
  f->BackupRestorer = [f](const std::string &backup) {
    maintenance::RunTaskRestore(backup, MainFormBackupHost(*f), f);
  };
  // Loading data packages and importing data-set packages.
  WireLoadDataCommands(form);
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
