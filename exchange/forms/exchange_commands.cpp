/*
 * Fills the main window's command registry with the task and data exchange commands and installs
 * hooks that other modules call. InstallExchangeCommands takes effect once and registers
 * InstallMainWindowCommands, which receives a registry with its host window and adds the handlers.
 * A handler typically checks for an open task, posts pending changes, builds a host object of
 * callbacks from the window and starts a wizard or dialog with it. The wizards thus reach the
 * session, the task registry and the message boxes through those callbacks. Handlers and callbacks
 * keep a plain pointer to the host window, which must outlive them.
 */
#include "exchange/forms/exchange_commands.h"

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/widgets/message_boxes.h"
#include "controls/codeedit/code_group_editor_form.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/task_wait.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/forms/load_data_commands.h"
#include "exchange/forms/net_dialogs.h"
#include "exchange/forms/resource_groups.h"
#include "exchange/maintenance/backup_form.h"
#include "exchange/maintenance/co_investigation_form.h"
#include "exchange/maintenance/related_task_form.h"
#include "exchange/maintenance/reorganise_form.h"
#include "exchange/maintenance/resource_manager_form.h"
#include "exchange/maintenance/resource_tree.h"
#include "exchange/maintenance/returned_data_form.h"
#include "exchange/maintenance/task_export_form.h"
#include "exchange/net/http_client.h"
#include "exchange/net/server_connections.h"
#include "exchange/tasks/download_task_wizard.h"
#include "exchange/tasks/load_task_wizard.h"
#include "exchange/tasks/send_task_form.h"
#include "exchange/tasks/task_confirm_form.h"
#include "exchange/tasks/task_pickers.h"
#include "exchange/tasks/task_send_package.h"
#include "exchange/tasks/task_server_package.h"
#include "exchange/tasks/task_unregister.h"
#include "exchange/tasks/unregister_form.h"
#include "exchange/transports/mail_settings.h"
#include "exchange/transports/mail_settings_dialog.h"
#include "exchange/transports/package_transport.h"
#include "exchange/wizards/submit_wizard.h"
#include "exchange/wizards/upload_resume.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/task_tool_commands.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/excel_file_rules.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/session/start_options.h"
#include "runtime/users/task_user_dialogs.h"
#include "runtime/users/task_users.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "units/registry/rp_task_reg_mgr.h"
#include "units/registry/work_folders.h"

namespace exchange::forms {

namespace {

// A restored task whose GUID and major version another entry holds
// replaces that entry only when the user says so; the open task of that
// identity is closed first. False when the user keeps the old entry.
bool ReplaceRegisteredCopy(runtime::ICommandHost &form, const std::string &folder,
                           const maintenance::TBackupHost &host) {
  taskmodel::TRegisterInfo info;
  // The file names are appended directly, so folder must end in a backslash; registerRestored sees
  // to that before calling.
  info.LoadFromFiles(folder + "task.ini", folder + "Userinfo.ini");
  units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  registry.Reload();
  units::TTaskEntry entry;
  // No entry with this GUID and major version means there is nothing to replace, and the restore
  // goes on without a question.
  if (!registry.FindTask(info.Guid, info.MainVersion, entry))
    return true;
  if (!host.ask("任务 \"" + entry.Caption +
                "\" 已经注册，\n您是否要注销该任务并注册当前恢复的任务？"))
    return false;
  if (form.IsTaskOpen()) {
    const taskmodel::TTask &open = form.Session().Task();
    // Only an open task of the same identity is closed here; another open task stays until
    // registerRestored closes it. reg refers into the task, so it is not used after CloseTask.
    const taskmodel::TRegisterInfo &reg = open.RegInfo;
    if (reg.Guid == info.Guid && reg.MainVersion == info.MainVersion)
      form.CloseTask();
  }
  registry.Unregister(entry);
  return true;
}

// The wizard's view of the main window: the open task, the installed
// tasks, the window's boxes.
maintenance::TBackupHost MainFormBackupHost(runtime::ICommandHost &form) {
  // Static, because the host keeps only a pointer to the loader and is copied into a callback that
  // runs after this function returns.
  static taskmodel::TReportFileLoader loader;
  runtime::ICommandHost *f = &form;
  maintenance::TBackupHost host;
  host.registry = &units::GetTaskRegMgr();
  host.loader = &loader;
  // The boxes must be set before registerRestored is assigned below, because that lambda captures
  // a copy of host as it stands then, and ReplaceRegisteredCopy asks its question through the
  // copy.
  maintenance::UseMessageBoxes(host, f->Owner());
  host.openTaskFile = [f] { return f->ActiveTaskFile(); };
  host.closeOpenTask = [f] { f->CloseTask(); };
  // The wizard has hidden itself by then: failures and a kept open task
  // end here, shown by the main window.
  host.registerRestored = [f, host](const std::string &restored) {
    const std::string folder = common::IncludeTrailingBackslash(restored);
    bool replace = false;
    // replace starts as false and is set only when the check returns normally, so both a failure
    // and the user's refusal stop here.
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

// "注销任务" as the main window runs it: the open task is refused, a
// protected task is unregistered only by its administrator after the
// task's own login.
tasks::TUnregisterSteps UnregisterSteps(runtime::ICommandHost &form) {
  runtime::ICommandHost *f = &form;
  tasks::TUnregisterSteps steps = tasks::MessageBoxUnregisterSteps(f->Owner());
  steps.openTaskFile = [f] { return f->ActiveTaskFile(); };
  steps.requireAdmin = [f](taskmodel::TTask &task) {
    // The login comes first, so that the administrator check applies to the user who has just
    // logged in.
    runtime::LoginToTask(task, f->Owner());
    runtime::RequireTaskAdmin(task, tasks::NotTaskAdminText);
  };
  return steps;
}

// The submit wizard's view of the main window: the units selected in its
// list or tree.
wizards::TSubmitEnvironment SubmitEnvironment(runtime::ICommandHost &form) {
  wizards::TSubmitEnvironment environment;
  runtime::ICommandHost *f = &form;
  environment.SelectedUnitRecords = [f](bool all) {
    return f->Session().Book().SelectedUnitRecords(all, false);
  };
  environment.MenuPath = [f] { return runtime::MainMenuPathOf(*f, "aUserVariation", "｜"); };
  // Counted once while the environment is built, whereas SelectedUnitRecords asks the book anew at
  // each call. Both need an open task, which the submit and export commands check first.
  environment.SelectedCount =
      static_cast<int>(form.Session().Book().SelectedUnitRecords(false, false).size());
  return environment;
}

// The task folder's name without its extension.
std::string TaskFolderName(const taskmodel::TTask &task) {
  // The backslash goes first, or no file name would be left: "D:\tasks\abc.x\" gives "abc.x" and
  // then "abc". A folder such as "plan.2" likewise loses its ".2".
  const std::string folder = common::ExcludeTrailingBackslash(task.Paths().TaskFolder());
  return common::ChangeFileExt(common::ExtractFileName(folder), "");
}

// Shows the shared wait window for the time of the work, also on failure.
void WithWaitWindow(const std::string &caption, const std::string &text,
                    const std::function<void()> &work) {
  controls::TfmWait *wait = controls::GetWaitForm();
  wait->setWindowTitle(gbk::ToQString(caption));
  wait->SetTitle(text);
  wait->show();
  // The work runs on this thread without returning to the event loop first, so show alone could
  // leave the window unpainted; repaint draws it at once.
  wait->repaint();
  // The destructor hides the window when work throws as well as when it returns; the exception
  // passes on to the caller.
  struct Hide {
    controls::TfmWait *wait;
    ~Hide() { wait->hide(); }
  } hide{wait};
  work();
}

// "发布成Cadwick任务": the task as a server task package where the user says.
void PublishServerTask(runtime::ICommandHost &form) {
  taskmodel::TTask &task = form.Session().Task();
  std::string file;
  if (!controls::AskSaveFileName(form.Owner(), "", "wsk|*.wsk", file, "", TaskFolderName(task),
                                 "wsk"))
    return;
  WithWaitWindow("", "正在导出,稍候...",
                 [&] { tasks::BuildTaskPackage(task, controls::GetWaitForm(), 9, file); });
  common::widgets::ShowPlainMessage("done!");
}

// "另存为Sombrin任务": "<task folder name>.WSK" in a chosen folder.
void SaveAsNetworkTask(runtime::ICommandHost &form) {
  // Pending edits are posted before IsChanged is asked, so that they count in the question below.
  form.PostChanges();
  taskmodel::TTask &task = form.Session().Task();
  // A read-only login is not asked. Cancel stops the command, Yes saves first, and No goes on to
  // the packing without saving the changes.
  if (task.IsChanged() && !task.IsReadonlyLogin()) {
    const int answer = common::widgets::ShowMessageBox(
        "报表任务参数（表样、系统设置、打印参数等）已经改变，要保存后再另存为吗？", "确认",
        lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, form.Owner());
    if (answer == lib::IDCANCEL)
      return;
    if (answer == lib::IDYES)
      task.SaveChanges();
  }
  std::string folder;
  if (!controls::AskFolder(form.Owner(), "请选择任务的保存路径", "", "", folder))
    return;
  // A folder that does not exist yet is created; only when that fails does the command end with
  // the exception.
  if (!common::ForceDirectoryPath(folder))
    throw rtl::Exception("任务路径:" + fs::ShownPath(folder) + "不存在！");
  const std::string file = common::IncludeTrailingBackslash(folder) + TaskFolderName(task) + ".WSK";
  WithWaitWindow("另存为Sombrin", "任务正在另存为...",
                 [&] { tasks::BuildTaskPackageFile(task, controls::GetWaitForm(), file); });
  controls::ShowInfo("任务已另存为:" + fs::ShownPath(file), form.Owner());
}

// The load-task wizard and the download-from-server wizard it hands the
// server way to: every package is shown for confirmation before it is
// unpacked; registering opens the task in the main window.
taskmodel::TReportFileLoader &WizardLoader() {
  // One loader serves the wizard's host and the quiet registration; it is static because its
  // address is handed out beyond this call.
  static taskmodel::TReportFileLoader loader;
  return loader;
}

tasks::TTaskFromServerHost TaskFromServerHost(runtime::ICommandHost &form) {
  runtime::ICommandHost *f = &form;
  tasks::TTaskFromServerHost host;
  host.registry = &units::GetTaskRegMgr();
  host.options = &common::system::GetOptionConfig();
  host.defaultTaskFolder = units::SystemSetting().Taskdir;
  // Read when the wizard asks, not now, because closeOpenTask may have closed the task in between;
  // without a task the code is empty.
  host.openTaskUnitCode = [f] {
    return f->IsTaskOpen() ? f->Session().Task().RegInfo.UserId : std::string();
  };
  host.closeOpenTask = [f] { f->CloseTask(); };
  host.ask = [f](const std::string &q) { return controls::AskYesNo(q, f->Owner()); };
  host.inform = [f](const std::string &text) { controls::ShowInfo(text, f->Owner()); };
  host.error = [f](const std::string &text) { controls::ShowError(text, f->Owner()); };
  host.confirm = [f](const tasks::TTaskPackageContents &c) {
    return tasks::ConfirmTaskPackage(c, f->Owner());
  };
  host.openTask = [f](const std::string &taskFile, bool registerIt) {
    f->OpenTaskFile(taskFile);
    if (!f->IsTaskOpen())
      return false;
    // The result does not depend on how editing the registration ends, because the task is already
    // open by then.
    if (registerIt)
      f->Guarded([f] { f->EditRegistration(); });
    return true;
  };
  return host;
}

tasks::TLoadTaskWizardHost LoadTaskHost(runtime::ICommandHost &form) {
  runtime::ICommandHost *f = &form;
  tasks::TLoadTaskWizardHost host;
  tasks::UseLoadTaskMessageBoxes(host, f->Owner());
  host.registry = &units::GetTaskRegMgr();
  host.loader = &WizardLoader();
  host.defaultTaskFolder = units::SystemSetting().Taskdir;
  host.openTaskFile = [f] { return f->ActiveTaskFile(); };
  host.closeOpenTask = [f] { f->CloseTask(); };
  host.registerTask = [f](const std::string &taskFile, bool open) {
    // Without opening, the task is registered from its file and the main window is left alone; a
    // failure can show only as an exception, since true is returned otherwise.
    if (!open) {
      tasks::RegisterTaskFileQuietly(taskFile, &WizardLoader());
      return true;
    }
    f->OpenTaskFile(taskFile);
    // An open task alone proves nothing, as an earlier one may still be there when opening fails;
    // the path has to match too.
    return f->IsTaskOpen() && common::SamePath(f->ActiveTaskFile(), taskFile);
  };
  host.unregister.computerName = common::system::GetComputerNameShort();
  host.settingsFile = common::system::UserSettingsFile("submit.ini");
  host.mailSettings = [f](transports::TMailParam &settings, std::string &message) {
    transports::TMailParam defaults, task;
    defaults.LoadFromRegistry();
    if (f->IsTaskOpen())
      task.LoadFromFile(f->Session().Task().Paths().LocalIniPath());
    // The null pointer tells CheckMailSettings that no task is open, so that the unfilled task
    // settings are not taken for real ones.
    return transports::CheckMailSettings(f->IsTaskOpen() ? &task : nullptr, defaults, false,
                                         settings, message);
  };
  host.runServerWizard = [f] {
    return tasks::RunTaskFromServerWizard(TaskFromServerHost(*f), f->Owner());
  };
  host.openTask = [f](const std::string &taskFile) { f->OpenTaskFile(taskFile); };
  return host;
}

void InstallLoadTask(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &form = registry.Host();
  runtime::ICommandHost *f = &form;
  // Lets the window start the wizard with a given package and target. The host is built anew for
  // each run, so it takes the default task folder of that moment.
  f->TaskPackageLoader = [f](const std::string &package, const std::string &target) {
    tasks::RunLoadTaskWizard(f->Owner(), package, target, LoadTaskHost(*f));
  };
  registry.Install("aloadtask", [f] {
    f->PostChanges();
    f->RunLoadTaskWizard("", "");
  });
}

// --- The resource manager ----------------------------------------------------

// A task item of the resource manager: its task opened when it is not the
// open one, then its period chosen when the task has it.
void OpenResourceTask(runtime::ICommandHost &f, const std::string &taskFile,
                      const std::string &bbq) {
  // A task that is already open is kept, so choosing another of its periods does not reload it.
  if (!f.IsTaskOpen() || !gbk::SameText(f.ActiveTaskFile(), taskFile))
    f.OpenTaskFile(taskFile);
  if (!f.IsTaskOpen())
    return;
  const int index = f.Session().Task().BbqList.IndexOf(bbq);
  if (index < 0)
    return;
  f.Guarded([&] {
    // Items are numbered from 1 while the list starts at 0, so a period at index 2 is item 3. Both
    // calls sit in one Guarded, so an exception in the first skips the second.
    f.SelectPeriodItem(index + 1);
    f.ChoosePeriod(index + 1);
  });
}

void RunMainFormResourceManager(runtime::ICommandHost &form) {
  form.PostChanges();
  std::vector<std::string> folders;
  units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  for (int i = 0; i < registry.Count(); ++i)
    folders.push_back(common::ExtractFilePath(registry.GetItem(i).FileName));
  maintenance::TResourceHost host = maintenance::ResourceDialogs(form.Owner(), folders);
  runtime::ICommandHost *f = &form;
  host.openTask = [f](const std::string &taskFile, const std::string &bbq) {
    OpenResourceTask(*f, taskFile, bbq);
  };
  maintenance::RunResourceManager(host, form.Owner());
}

// --- Returned and co-investigation data ----------------------------------------

// The data wizards' view of the main window: the open task's access
// object and the window's boxes.
maintenance::TLoadWizardHost DataWizardHost(runtime::ICommandHost &f) {
  maintenance::TLoadWizardHost host;
  // The access object is set only for an open task, and the host holds just its address, so the
  // task must stay open while the wizard uses it.
  if (f.IsTaskOpen())
    host.task = &TaskAccessOf(f.Session().Task());
  maintenance::UseLoadWizardBoxes(host, f.Owner());
  return host;
}

// After a wizard that loaded data: the periods, the unit list, the sheet
// and its tabs again.
void RefreshAfterLoad(runtime::ICommandHost &f) {
  if (!f.IsTaskOpen())
    return;
  // The period list is reloaded first, since the combo is filled and the period applied further
  // down and both should see newly loaded periods.
  f.Session().Task().Context().LoadBbqListFromUnitTable();
  f.RefreshUnitList();
  f.DataSets().FillPeriodCombo();
  f.DataSets().ApplyPeriod(false, true);
  f.Session().Book().RebuildTabs();
}

void InstallDataWizards(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &form = registry.Host();
  runtime::ICommandHost *f = &form;
  registry.Install("aLoadBackData", [f] {
    // Its result is not used, so a refusal can stop the command only by an exception.
    CheckMayLoad(*f);
    maintenance::RunLoadBackData(DataWizardHost(*f), f->Owner());
    RefreshAfterLoad(*f);
  });
  registry.Install("aImportXCBbhsData", [f] {
    if (!f->IsTaskOpen())
      return;
    // No open task ends the command silently, but a read-only login gets a message, since the
    // import would change the data.
    if (f->Session().Task().IsReadonlyLogin())
      throw rtl::Exception("只读用户,不能接受数据!");
    f->PostChanges();
    maintenance::RunLoadXcData(DataWizardHost(*f), f->Owner());
    RefreshAfterLoad(*f);
    // The marked units are the task's co-investigation units from now on.
    f->Session().Task().Context().RebuildNewUnitIds();
    // RefreshAfterLoad has already refreshed the list, but before the unit ids were rebuilt; the
    // second refresh takes in the new ones.
    f->RefreshUnitList();
  });
}

// The task wizards the main window opens: sending the open task.
void InstallTaskWizards(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &form = registry.Host();
  runtime::ICommandHost *f = &form;
  registry.Install("aSendTask", [f] {
    if (!f->IsTaskOpen())
      return;
    taskmodel::TTask &task = f->Session().Task();
    if (task.IsReadonlyLogin())
      throw rtl::Exception("只读用户,不能发布任务");
    f->PostChanges();
    transports::TMailParam programMail;
    programMail.LoadFromRegistry();
    tasks::RunPublishTaskWizard(&task, programMail, f->Owner());
  });
}

// The handlers run after this function has returned, so they capture the pointer f by value and
// nothing by reference.
void InstallMainWindowCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &form = registry.Host();
  InstallLoadTask(registry);
  InstallDataWizards(registry);
  registry.Install("aOstrelDataManager", [f = &form] { RunMainFormResourceManager(*f); });
  runtime::ICommandHost *f = &form;
  registry.Install("aUnreg", [f] {
    f->PostChanges();
    tasks::RunUnregisterTask(units::GetTaskRegMgr(), UnregisterSteps(*f), f->Owner());
  });
  registry.Install("aTaskMailParam", [f] {
    if (!f->IsTaskOpen())
      return;
    const std::string ini = f->Session().Task().Paths().LocalIniPath();
    transports::TMailParam param;
    param.LoadFromFile(ini);
    // The file is written only when the dialog is accepted; a cancelled edit leaves the stored
    // settings as they were.
    if (transports::EditMailParam(param, f->Owner()))
      param.SaveToFile(ini);
  });
  registry.Install("aSystemMailParam", [f] {
    transports::TMailParam param;
    // Program-wide counterpart of aTaskMailParam: the same dialog, but on the registry, so no open
    // task is needed.
    param.LoadFromRegistry();
    if (transports::EditMailParam(param, f->Owner()))
      param.SaveToRegistry();
  });
  registry.Install("aProxySetting", [] { RunProxySetting(); });
  registry.Install("adatasubmit", [f] {
    if (!f->IsTaskOpen())
      return;
    f->PostChanges();
    wizards::RunSubmitWizard(f->Session().Task(), SubmitEnvironment(*f), f->Owner());
  });
  registry.Install("aPublishWrp", [f] {
    if (f->IsTaskOpen())
      PublishServerTask(*f);
  });
  registry.Install("aSaveAsWsk", [f] {
    if (f->IsTaskOpen())
      SaveAsNetworkTask(*f);
  });
  registry.Install("AContinuUploadData", [f] {
    if (f->IsTaskOpen())
      wizards::ResumeUpload(wizards::TaskServerId(TaskAccessOf(f->Session().Task())), f->Owner());
  });
  registry.Install("adataGroupExport", [f] {
    if (!f->IsTaskOpen())
      return;
    f->PostChanges();
    wizards::RunExportDatasetWizard(f->Session().Task(), SubmitEnvironment(*f), f->Owner());
  });
  // Kept in a variable because aBackup and the pack command's host both run it.
  const auto backup = [f] {
    f->PostChanges();
    maintenance::RunTaskBackup("", MainFormBackupHost(*f), f->Owner());
  };
  registry.Install("aBackup", backup);
  registry.Install("aPackDb", [f, backup] {
    f->PostChanges();
    maintenance::TPackTaskHost host;
    // Only the base part of host is assigned, so the fields that TPackTaskHost adds keep their
    // defaults, and backup is set separately afterwards.
    static_cast<maintenance::TBackupHost &>(host) = MainFormBackupHost(*f);
    host.backup = backup;
    maintenance::RunPackTask("", std::move(host), f->Owner());
  });
  registry.Install("aExportTask", [f] {
    if (!f->IsTaskOpen())
      return;
    f->PostChanges();
    maintenance::RunTaskExport(f->Session().Task(), f->Owner());
  });
  registry.Install("aRelateTask", [f] {
    if (!f->IsTaskOpen())
      return;
    taskmodel::TTask &task = f->Session().Task();
    maintenance::TRelatedTaskHost host;
    host.registry = &units::GetTaskRegMgr();
    host.ownGuid = task.RegInfo.Guid;
    host.ownMainVersion = task.RegInfo.MainVersion;
    // The list lives in the task file, written with the task's next save.
    if (maintenance::EditRelatedTasks(task.RelatedTasks, std::move(host), f->Owner()))
      task.HeaderChanged = true;
  });
  registry.Install("aRestore",
                   [f] { maintenance::RunTaskRestore("", MainFormBackupHost(*f), f->Owner()); });
  // Restores a backup that the caller names, through the same kind of host as aRestore.
  f->BackupRestorer = [f](const std::string &backup) {
    maintenance::RunTaskRestore(backup, MainFormBackupHost(*f), f->Owner());
  };
  InstallTaskWizards(registry);
  // Loading data packages and importing data-set packages.
  InstallLoadDataCommands(registry);
}

} // namespace

void InstallExchangeCommands() {
  // The hooks below are process-wide and the command module should be registered only once, so the
  // flag lets just the first call through.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  // A package named on the command line was chosen by the user: nothing
  // more is asked before it is unpacked.
  runtime::SetTaskPackageExtractor([](const std::string &package, const std::string &folder) {
    tasks::ExtractTaskPackageFile(package, nullptr, folder);
  });
  controls::codeedit::SetCodeTaskPicker([](QWidget *owner, std::string &taskFolder) {
    taskFolder = tasks::PickTaskFile(owner, "", "title=选择任务");
    return !taskFolder.empty();
  });
  net::SetConnectionManagerRunner([] { RunConnectionManager(); });
  net::SetHttpCredentialsAsk(AskHttpCredentials);
  // The first function shows the shared wait form and the second hides it; nothing here ties the
  // two together, so the hiding depends on the caller.
  net::SetConnectionWaitWindow(
      [](const std::string &text) {
        controls::TfmWait *wait = controls::GetWaitForm();
        wait->SetTitle(text);
        wait->show();
        wait->repaint();
      },
      [] { controls::GetWaitForm()->hide(); });
  runtime::SetResourceRootSource(
      [] { return ResourceGroupOf(maintenance::GetDataManager().Documents()); });
  // Only hands the function over; it needs a registry and its host window, which are passed when
  // it is called.
  runtime::RegisterCommandModule(InstallMainWindowCommands);
}

} // namespace exchange::forms
