// The main window's own commands: those that work on the window itself
// (its task, menus, designer start, printing), installed before the
// command modules of runtime/commands.
#include "runtime/window/main_form.h"

#include "common/system/program_runs.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/report_menus.h"
#include "runtime/commands/small_commands.h"
#include "runtime/commands/task_property_command.h"
#include "runtime/dialogs/batch_print.h"
#include "runtime/dialogs/checked_dialog.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/session/missing_parts.h"
#include "runtime/users/task_group_forms.h"
#include "runtime/users/task_user_dialogs.h"
#include "runtime/window/splash_window.h"
#include "sheet/model/book/book_model.h"
#include "sheet/print/print_select.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"
#include "units/forms/tasks/search_form.h"
#include "units/forms/tasks/system_setting_form.h"
#include "units/registry/work_folders.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QSpinBox>

namespace runtime {

void TMainForm::InstallOwnCommands() {
  auto on = [this](const char *name, std::function<void()> handler) {
    commands_.Install(name, std::move(handler));
  };
  // Commands that only lend their state, or that the window leaves as
  // they are.
  // "录入报表" (aAdd) only carries its submenu; GetExps is a key without
  // work.
  for (const char *name : {"aOpenTask", "aWorkdir", "aTaskPreference", "aReopen",
                           "aListRelationTasks", "aExpandMenu", "aAdd", "GetExps"})
    on(name, [] {});
  on("aAbout", [this] {
    PostIfOpen();
    ShowAboutBox(ProgramCaption, this);
  });
  on("aClosetask", [this] { CloseTask(true); });
  on("aClose", [this] {
    if (!IsTaskOpen())
      return;
    sheet::model::TBookModel &book = session_.Book();
    taskmodel::TReport *report = book.CurrentReport();
    if (!report || report->IsDataReport()) {
      CloseTask(true);
      return;
    }
    if (taskmodel::TReport *units =
            taskmodel::FileReportOf(session_.Task(), session_.Task().UnitReportName))
      book.ShowReport(units);
  });
  on("aExit", [this] { close(); });
  on("aEdittask", [this] {
    if (IsTaskOpen())
      StartDesigner(true);
  });
  on("aEditRpf", [this] { StartDesigner(false); });
  on("aAutoSave", [this] { AutoSaveDialog(); });
  on("aEditreginfo", [this] { EditRegistration(); });
  on("aSearchTask", [this] {
    PostIfOpen();
    units::forms::RunSearchTasks(this);
  });
  on("aSystemSetting", [this] { units::forms::RunSystemSetting(units::SystemSetting(), this); });
  // The task's users: the commands are enabled only for a task with
  // passwords.
  on("aManageUserList", [this] {
    PostIfOpen();
    if (IsTaskOpen())
      ManageTaskUsers(session_.Task(), this);
  });
  on("aModifyPassword", [this] {
    PostIfOpen();
    if (IsTaskOpen() && !session_.Task().RegUser().empty())
      ChangePassword(session_.Task(), this);
  });
  on("aLoginLog", [this] {
    PostIfOpen();
    if (!IsTaskOpen())
      return;
    CheckLoginLogRight(session_.Task());
    ShowLoginLog(session_.Task(), this);
  });
  // Help, links and the task's small commands.
  on("aHelp", [] { ShowHelpFile(hkSystem); });
  on("aFunc", [] { ShowHelpFile(hkFunctions); });
  on("amanual", [] { ShowHelpFile(hkManual); });
  on("aHome", [] { OpenConfiguredLink("HomePage", ""); });
  on("aBBS", [] { OpenConfiguredLink("BBS", ""); });
  on("aDownLoad", [] { OpenConfiguredLink("DownloadPage", ""); });
  on("aMail", [] { OpenMailLink(); });
  on("aSurvey", [this] {
    if (IsTaskOpen())
      OpenSurveyText(session_.Task().Paths().IntroFile());
  });
  on("aModifyTaskCaption", [this] {
    PostIfOpen();
    if (IsTaskOpen() && AskTaskCaption(session_.Task()))
      UpdateCaption();
  });
  on("aTaskProp", [this] {
    PostIfOpen();
    if (EditOpenTaskProperties(*this))
      UpdateCaption();
  });
  // Task groups and the move from the older task list.
  on("MangeTaskGroup", [this] { ManageTaskGroups(this); });
  on("aMoveTask", [this] { RunMoveTaskDialog(false, this); });
  on("aprintAll", [this] { PrintAllReports(); });
  on("aPrint", [this] {
    if (!IsTaskOpen())
      return;
    taskmodel::TReport *report = session_.Book().CurrentReport();
    if (!report)
      return;
    RunPrintCommand({{report->Name, report}}, Printer(), session_.Window().PrintTask(), false,
                    this);
  });
  on("aSaveMenus", [this] {
    std::string path;
    if (!controls::AskSaveFileName(this, {}, "文本文件(*.txt)|*.txt", path, "保存菜单", "menu.txt",
                                   "txt"))
      return;
    SaveMenus(path);
    common::widgets::ShowPlainMessage("OK");
  });
  on("aClickFile", [this] {
    FillActiveTasksMenu();
    UpdateActionStates();
  });
  // The sibling program takes over when it is installed.
  on("aSwitchSys", [this] {
    SwitchToSibling(*this, common::system::GetSystemConfig().ValueOf("VerrowEXE"),
                    common::system::UserDataDir(), common::system::ModulePath());
  });
  on("aStyle_simpl", [this] { SetMenuStyle(0); });
  on("aStyle_standard", [this] { SetMenuStyle(1); });
  on("aStyle_Complex", [this] { SetMenuStyle(2); });
  // Menus refresh their commands as they open.
  const auto refreshMenu = [this] {
    UpdateActionStates();
    Action("aQuery")->setChecked(stateInput_.QueryInputMode);
    Action("aBalance")->setChecked(stateInput_.RoundBalance);
    const bool main = gbk::SameText(stateInput_.DataSetName, "Main");
    Action("aChangeDataset")->setText(dialogs::Q(main ? "调出舍位平衡数据集" : "调出主数据集"));
    Action("aViewSelectiveSum")->setText(dialogs::Q(main ? "调出选择汇总数据集" : "调出主数据集"));
  };
  for (const char *name :
       {"aClickEdit", "aClickSend", "aClickAnalysis", "aClickConfig", "aClickHelp"})
    on(name, refreshMenu);
  // Refilling a sub-menu is tried: a failure leaves it as far as it got
  // and the menu opens all the same.
  on("aClickReport", [this, refreshMenu] {
    refreshMenu();
    try {
      FillReportMenus(*this);
    } catch (...) {
    }
  });
  on("aclickTool", [this, refreshMenu] {
    refreshMenu();
    try {
      FillToolMenus(*this);
    } catch (...) {
    }
  });
  // The workbook's own services.
  on("aPost", [this] {
    if (!IsTaskOpen())
      return;
    // A selective total shown is saved as a unit of its own data set; a
    // plain posting would drop it.
    if (ShowsSelectiveTotals() && Action("aSaveSeletiveSumResult")->isEnabled())
      Action("aSaveSeletiveSumResult")->trigger();
    else
      session_.Book().PostChanges(false, false);
  });
  on("aFirstSheet", [this] {
    if (IsTaskOpen() && session_.Book().TabCount() > 0)
      session_.Book().SelectTab(0);
  });
  on("aLastSheet", [this] {
    if (IsTaskOpen() && session_.Book().TabCount() > 0)
      session_.Book().SelectTab(session_.Book().TabCount() - 1);
  });
  on("aCalc", [this] { session_.Book().CalcCurrentSheet(); });
  on("aNoteSaveAsWORD", [this] {
    if (IsTaskOpen())
      session_.Window().SaveNotesAsWord();
  });
  // The shown data set: the rounding-balance set and back, the main set.
  on("aChangeDataset", [this] { dataSets_.SwitchBalanceSet(); });
  on("AChangedirMain", [this] { dataSets_.ReturnToMainSet(); });
  on("aNoteSaveAsTxt", [this] {
    if (IsTaskOpen())
      session_.Window().SaveNotesAsText();
  });
  // Adding a period is the period combo's first item.
  on("aAddBBQ", [this] {
    if (!IsTaskOpen())
      return;
    termComb_->setCurrentIndex(0);
    ChoosePeriod(0);
  });
  // Then the command modules, which may replace what stands before them.
  InstallCommandModules(commands_);
}
// --- Design program and automatic saving -------------------------------------------------------

void TMainForm::StartProgramOrSay(const TProgramStart &start) {
  if (!StartProgram(start))
    ShowOstrelMessage(DesignerMissingText);
}

void TMainForm::StartDesigner(bool unitReport) {
  if (!IsTaskOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyDesignText);
  session_.Book().PostChanges(false, false);
  const TProgramStart start =
      DesignerStart(ProgramDir, fs::ToNative(task.Paths().TaskFolder()), {});
  if (!QFileInfo::exists(QString::fromUtf8(start.Program.c_str()))) {
    common::widgets::ShowMessageBox(DesignerMissingText, PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  if (common::widgets::ShowMessageBox(DesignerQuestion, ConfirmCaption,
                                      lib::MB_YESNO | lib::MB_ICONQUESTION, this) != lib::IDYES)
    return;
  task.SaveChanges();
  std::string report;
  if (unitReport)
    report = task.UnitReportName;
  else if (taskmodel::TReport *current = session_.Book().CurrentReport())
    report = current->Name;
  const std::string folder = fs::ToNative(task.Paths().TaskFolder());
  CloseTask(true);
  StartProgramOrSay(DesignerStart(ProgramDir, folder, report));
  close();
}

void TMainForm::StartDesignerForFolder(const std::string &folder, const std::string &reportName) {
  const TProgramStart start = DesignerStart(ProgramDir, folder, reportName);
  if (!QFileInfo::exists(QString::fromUtf8(start.Program.c_str()))) {
    common::widgets::ShowMessageBox(DesignerMissingText, PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
    return;
  }
  CloseTask(true);
  StartProgramOrSay(start);
  close();
}

void TMainForm::ApplyAutoSaveInterval() {
  session_.ApplyAutoSaveInterval();
}

void TMainForm::AutoSaveDialog() {
  if (!IsTaskOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  session_.Book().PostChanges(false, false);
  int index = task.Options().AutoSaveInterval;
  if (!AskAutoSaveInterval(index, this))
    return;
  task.Options().AutoSaveInterval = index;
  task.HeaderChanged = true;
  ApplyAutoSaveInterval();
}

void TMainForm::PostIfOpen() {
  if (IsTaskOpen())
    session_.Book().PostChanges(false, false);
}

// The registration editor on the open task; afterwards the task shows
// its period again from the start, at the unit it stood on unless the
// installation is a base one.
void TMainForm::EditRegistration() {
  if (!IsTaskOpen())
    return;
  PostIfOpen();
  taskmodel::TTask &task = session_.Task();
  const taskmodel::TTaskContext &c = task.Context();
  const std::string bbq = c.CurrentBbq, unitId = c.CurrentUnitId, btype = c.CurrentBtype;
  if (!session_.EditRegistration(this))
    return;
  if (task.RegInfo.RegisterType == 1)
    ShowUnitPanel(false);
  else if (!unitId.empty())
    session_.LocateUnit(bbq, unitId, btype);
  ShowCurrentUnitInPanel();
  UpdateCaption();
  ApplyInstallationToMenus();
  UpdateActionStates();
}

// "打印全部": the data reports ticked in the list, with the copies chosen
// there, for each selected unit (the current one when none is selected).
void TMainForm::PrintAllReports() {
  if (!IsTaskOpen())
    return;
  PostIfOpen();
  taskmodel::TTask &task = session_.Task();
  sheet::model::TBookModel &book = session_.Book();
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
      reports.push_back(report);
  sheet::TFormList dialog(this);
  sheet::FillPrintList(dialog, reports);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return;
  std::vector<TPrintItem> items;
  for (taskmodel::TReport *report : dialog.TickedReports())
    items.push_back({report->Name, report});
  if (items.empty())
    return;
  sheet::model::IPrintTask &printTask = session_.Window().PrintTask();
  int first = 0;
  if (printTask.DynamicPageNumber() && !AskFirstPageNumber(first, this))
    return;
  QPrinter &printer = Printer();
  const int copies = dialog.Copies()->value();
  const std::vector<long> records = book.SelectedUnitRecords(false, true);
  if (records.size() <= 1) {
    PrintManager().PrintReports(items, first, printer, printTask, copies);
    return;
  }
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? book.TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return;
  const taskmodel::TTaskContext &c = task.Context();
  const std::string bbq = c.CurrentBbq, unitId = c.CurrentUnitId, btype = c.CurrentBtype,
                    upid = c.CurrentUpid;
  struct TUnitKey {
    std::string Bbq, UnitId, Btype, Upid;
  };
  std::vector<TUnitKey> keys;
  {
    taskmodel::TRpDataset &t = table->Table();
    taskmodel::TRpPositionScope keep(t);
    for (long record : records)
      if (t.GotoRecNo(record))
        keys.push_back({t.GetFieldText(taskmodel::BbqField), t.GetFieldText(taskmodel::UnitIdField),
                        t.GetFieldText(taskmodel::BtypeField),
                        t.GetFieldText(taskmodel::UpidField)});
  }
  // Each unit's reports print as the workbook shows them; the workbook
  // comes back to the unit it stood on, also after a failure.
  struct TBackToUnit {
    sheet::model::TBookModel &Book;
    const TUnitKey Key;
    ~TBackToUnit() { Book.GoToUnit(Key.Bbq, Key.UnitId, Key.Btype, Key.Upid); }
  } back{book, {bbq, unitId, btype, upid}};
  for (const TUnitKey &key : keys) {
    book.GoToUnit(key.Bbq, key.UnitId, key.Btype, key.Upid);
    PrintManager().PrintReports(items, first, printer, printTask, copies);
  }
}

QPrinter &TMainForm::Printer() {
  if (!printer_)
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}
} // namespace runtime
