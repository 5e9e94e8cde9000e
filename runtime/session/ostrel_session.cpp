#include "runtime/session/ostrel_session.h"

#include "calc/audits/audit_note_rules.h"
#include "calc/forms/formula_side_install.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/widgets/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/session/installed_tasks.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/opening_notes.h"
#include "runtime/users/task_users.h"
#include "sheet/audits/audit_book_view.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/task_tax_office_sets.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "units/codes/unit_codes.h"
#include "units/forms/codes/modify_user_info_form.h"
#include "units/forms/engine_error_box.h"
#include "units/forms/tasks/reginfo_editor.h"
#include "units/logs/unit_logs.h"
#include "units/registry/rp_task_reg_mgr.h"
#include "units/registry/task_registration_files.h"

#include <QCursor>
#include <QTabBar>

#include <optional>

namespace runtime {

std::string AuditNoteFolder() {
  const std::string data = common::system::UserDataDir();
  const std::string program = common::system::GetProgramDir();
  if (!fs::FileExists(common::system::AdoptProgramFile(program + calc::AuditNoteRpfRelPath,
                                                       data + calc::AuditNoteRpfRelPath)))
    common::system::AdoptProgramFile(program + calc::OldAuditNoteRpfRelPath,
                                     data + calc::OldAuditNoteRpfRelPath);
  return data;
}

void InstallProgramHooks() {
  // Every session's reports calculate: the factory is set again for each
  // one, as a task opened by another part of the program in between may
  // have left the plain one.
  calc::InstallCalcReportFactory();
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  calc::forms::InstallFormulaSide(AuditNoteFolder());
  sheet::InstallBookVarGrid();
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  hub.OnGetTaskRegistry = [] { return &units::GetTaskRegMgr(); };
  taskmodel::RegisterAreaCodeRule(
      [](std::string_view unitCode) { return units::tUserIdFunc::AreaCodeOf(unitCode); });
  SetInstalledTasks(&RegistryInstalledTasks());
  ApplyPasswordKeySetting();
  InstallPackageRequestStandIns();
  // The hooks of further parts go here, one installation each, as the
  // parts arrive (CONTRIBUTING.md lists the hooks and their parts).
}

void InstallPackageRequestStandIns() {
  // The task search hands packages on to the load wizards, which come with
  // the package exchange; until then a pick says so.
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  hub.OnLoadTaskPackage = [](const std::string &, int, int) {
    ShowOstrelMessage(MissingPartText(LoadTaskPackageFeature, ExchangePart));
  };
  hub.OnLoadDataPackage = [](const std::string &, int, int) {
    ShowOstrelMessage(MissingPartText(LoadDataPackageFeature, ExchangePart));
  };
}

void ShowOstrelMessage(const std::string &text) {
  common::widgets::ShowMessageBox(text, OstrelCaption,
                                  lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST);
}

void TOstrelSession::TFormulaMessages::ShowFormulaMessage(const std::string &caption,
                                                          const std::string &text) {
  common::widgets::ShowMessageBox(text, caption, lib::MB_OK | lib::MB_ICONINFORMATION);
}

bool TOstrelSession::TMissingInitPlans::HasPlans(taskmodel::TReport &report) {
  return !taskmodel::ParseInitData(report.InitData).empty();
}

std::vector<sheet::model::TInitPlan>
TOstrelSession::TMissingInitPlans::Plans(taskmodel::TReport &report, int) {
  if (told_.insert(report.Name).second)
    ShowOstrelMessage(report.Name + ": " + MissingPartText(InitPlansFeature, AnalysisPart));
  return {};
}

TOstrelSession::TOstrelSession() {
  InstallProgramHooks();
  QObject::connect(&autoSave_, &QTimer::timeout, [this] { AutoSave(); });
  // Opening a task opens many tables: their findings wait for the event
  // loop, so the clerk gets one box, not one per table.
  recoveredReport_.setSingleShot(true);
  QObject::connect(&recoveredReport_, &QTimer::timeout, [this] { ReportRecoveredTables(); });
  for (xbase::Code4 *engine : {&engine_, &loader_.Engine()})
    engine->OnRecovered = [this] { recoveredReport_.start(0); };
}

void TOstrelSession::ReportRecoveredTables() {
  const std::string text = xbase::TakeRecoveredText({&engine_, &loader_.Engine()});
  if (!text.empty())
    ShowOstrelMessage(text);
}

sheet::TTaskBook &TOstrelSession::Window() const {
  return *window_;
}

TOstrelSession::~TOstrelSession() {
  Close();
}

namespace {

// A task folder or its task file; the task is opened whole.
void OpenSessionTask(taskmodel::TTask &task, const std::string &path) {
  if (fs::DirectoryExists(path))
    task.OpenFolder(path, true);
  else
    task.Open(path, true);
  task.DataSets().SelectDataSet(task.DataSetName);
}

} // namespace

void TOstrelSession::Open(std::string_view commandLineArg, QWidget *parent) {
  std::optional<std::string> path = fs::FromCommandLine(commandLineArg);
  if (!path) {
    Close();
    throw rtl::Exception(std::string(taskmodel::TaskFileMissingText) + std::string(commandLineArg));
  }
  OpenPath(*path, parent);
}

void TOstrelSession::OpenPath(const std::string &path, QWidget *parent) {
  Close();
  try {
    task_ = std::make_unique<taskmodel::TTask>(&loader_);
    OpenSessionTask(*task_, path);
    // Before the tables: they take the log when they are made.
    changeLog_ = std::make_unique<units::TTaskChangeLog>(*task_, engine_);
    task_->ChangeLog = changeLog_.get();
    tables_ = std::make_unique<calc::TTaskReportTables>(*task_, engine_);
    calc_ = std::make_unique<calc::TTaskCalc>(*task_, *tables_, compiler_);
    // A cycle among a report's formulas leaves its cells as they were; the
    // clerk is told which cells.
    calc_->OnMessage = ShowOstrelMessage;
    // The registration editor checks unit codes through the calculation.
    if (BeforeBuild)
      BeforeBuild(*task_);
    units::CompleteRegistration(*task_);
    // The book opens the tax-office sets of its sheets as it builds them.
    taxOffices_ = std::make_unique<sheet::model::TTaskTaxOfficeSets>(*calc_);
    sheet::model::SetTaxOfficeSets(taxOffices_.get());
    task_->AskYesNo = [](const std::string &text) {
      return common::widgets::ShowMessageBox(text, sheet::model::SureCaption,
                                             lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES;
    };
    ChooseStartUnit();
    book_ = std::make_unique<sheet::model::TBookModel>(*task_, *calc_);
    audits_ = std::make_unique<sheet::model::TAuditBook>(*book_);
    window_ = new sheet::TTaskBook(*book_, parent);
    window_->ShowMessage = ShowOstrelMessage;
    window_->ToggleQueryWindow = ToggleQueryByExampleSettings;
    auditView_ = std::make_unique<sheet::TAuditBookView>(*window_, *audits_);
    InstallTaskHooks();
    window_->ShowTask();
  } catch (...) {
    Close();
    throw;
  }
  ApplyAutoSaveInterval();
  // Side files found damaged cost only their own contents; the clerk is
  // told once, in one message.
  std::string damage;
  for (const std::string &note : OpeningNotes(*task_))
    damage += (damage.empty() ? "" : "\r\n") + note;
  if (!damage.empty())
    ShowOstrelMessage(damage);
}

void TOstrelSession::ApplyAutoSaveInterval() {
  const int minutes = task_ ? task_->Options().AutoSaveMinutes() : 0;
  if (minutes > 0)
    autoSave_.start(minutes * 60 * 1000);
  else
    autoSave_.stop();
}

void TOstrelSession::Close() {
  autoSave_.stop();
  RemoveTaskHooks();
  // The window's sheets go before the reports they show, the calculation
  // before the tables it works on, they before the task.
  auditView_.reset();
  delete window_.data();
  audits_.reset();
  book_.reset();
  if (sheet::model::TaxOfficeSets() == taxOffices_.get())
    sheet::model::SetTaxOfficeSets(nullptr);
  taxOffices_.reset();
  calc_.reset();
  tables_.reset();
  task_.reset();
  changeLog_.reset();
}

void TOstrelSession::InstallTaskHooks() {
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  hub.OnGetTaskBook = [this]() -> taskmodel::ITaskBook * { return book_.get(); };
  missingInitPlans_.Forget();
  // The queries part installs the real plans at start-up.
  if (!sheet::model::InitPlanSource())
    sheet::model::SetInitPlanSource(&missingInitPlans_);
  if (WindowHandlers)
    return;
  // Without the main window, its buttons on the workbook say so.
  hub.OnButtonClick = [this](void *button, int) {
    if (window_ && button == window_->UnitPaneButton())
      ShowOstrelMessage(MissingPartText(UnitPaneFeature, UnitsPart));
  };
  hub.OnReportManage = [](taskmodel::ITaskBook *) {
    ShowOstrelMessage(MissingPartText(ReportManageFeature, MainWindowPart));
  };
  hub.OnPopupMenu = [this](void *window) { ShowPopupMenu(window); };
  task_->SetTaskRegistry(&units::InstalledTasks());
  // Hooks of further parts that hold the open task go here, each taken
  // back in RemoveTaskHooks.
}

void TOstrelSession::RemoveTaskHooks() {
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  hub.OnGetTaskBook = nullptr;
  if (!WindowHandlers) {
    hub.OnButtonClick = nullptr;
    hub.OnReportManage = nullptr;
    hub.OnPopupMenu = nullptr;
  }
  delete popup_.data();
  if (sheet::model::InitPlanSource() == &missingInitPlans_)
    sheet::model::SetInitPlanSource(nullptr);
}

void TOstrelSession::ShowPopupMenu(void *window) {
  if (!window_)
    return;
  delete popup_.data();
  popup_ = new QMenu(window_);
  if (window == window_->Tabs()) {
    popup_->addActions(window_->TabMenu()->actions());
  } else if (window == window_->CurrentView()) {
    const sheet::model::TBookSheet *sheet = book_->CurrentSheet();
    if (sheet && sheet->Report->IsPlanar() && sheet->Grid && sheet->Grid->CurrentRecord() > 0)
      QObject::connect(popup_->addAction(gbk::ToQString(AuditRowCaption)), &QAction::triggered,
                       window_, [this] { AuditCurrentRow(); });
  }
  if (!popup_->isEmpty())
    popup_->popup(QCursor::pos());
}

// The row's checks within and between reports at levels 1 to 5; the
// pane's re-run repeats them.
void TOstrelSession::AuditCurrentRow() {
  window_->Guarded([this] {
    sheet::model::TAuditRunOptions &options = audits_->Options;
    options.OnlyCurrentReport = true;
    options.InnerAudits = true;
    options.InterAudits = true;
    options.Levels.reset();
    for (std::size_t level = 1; level <= 5; ++level)
      options.Levels.set(level);
    audits_->AuditCurrentRow();
  });
}

// The latest period of the task and its first unit in the unit list.
void TOstrelSession::ChooseStartUnit() {
  taskmodel::TTaskContext &context = task_->Context();
  if (context.BbqList().Count() == 0)
    context.LoadBbqListFromUnitTable();
  if (context.BbqList().Count() == 0)
    return;
  context.SetBbq(context.BbqList()[context.BbqList().Count() - 1]);
  taskmodel::TReport *units = taskmodel::FileReportOf(*task_, task_->UnitReportName);
  taskmodel::TReportTable *table = units ? tables_->TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return;
  taskmodel::TRpDataset &t = table->Table();
  t.SetTag(taskmodel::MainIndexTag);
  if (!t.Seek(context.CurrentBbq))
    return;
  context.CurrentUnitId = t.GetFieldText(taskmodel::UnitIdField);
  context.CurrentBtype = t.GetFieldText(taskmodel::BtypeField);
  context.CurrentUpid = t.GetFieldText(taskmodel::UpidField);
}

bool TOstrelSession::LocateUnit(const std::string &bbq, const std::string &unitId,
                                const std::string &btype) {
  taskmodel::TReport *units = taskmodel::FileReportOf(*task_, task_->UnitReportName);
  taskmodel::TReportTable *table = units ? tables_->TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return false;
  taskmodel::TRpDataset &t = table->Table();
  std::string type;
  std::string upid;
  {
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    // Without a type the first of the code in key order: base before
    // summary.
    bool found = false;
    for (const char *type : {"0", "9"})
      if (!found && (btype.empty() || btype == type))
        found = taskmodel::SeekUnitKeyInTable(t, bbq, unitId, btype.empty() ? type : btype,
                                              tables_->Options().UnitCodeWidth);
    if (!found && !btype.empty() && btype != "0" && btype != "9")
      found =
          taskmodel::SeekUnitKeyInTable(t, bbq, unitId, btype, tables_->Options().UnitCodeWidth);
    if (!found)
      return false;
    type = t.GetFieldText(taskmodel::BtypeField);
    upid = t.GetFieldText(taskmodel::UpidField);
  }
  book_->GoToUnit(bbq, unitId, type, upid);
  return true;
}

bool TOstrelSession::EditRegistration(QWidget *parent) {
  // Also while the task is being opened (BeforeBuild), before its workbook.
  if (!task_ || !calc_)
    return false;
  units::forms::TTaskRegEditorHost host(*calc_, engine_);
  const bool stored = units::forms::EditTaskRegInfo(*task_, host, parent);
  units::forms::ShowCodeBaseError(engine_);
  return stored;
}

bool TOstrelSession::ModifyUnitCode(QWidget *parent) {
  if (!IsOpen() || !window_->Guarded([this] { book_->PostChanges(false, false); }))
    return false;
  bool applied = false;
  window_->Guarded([&] {
    units::forms::TTaskRegEditorHost host(*calc_, engine_);
    applied = units::forms::RunModifyUnitCode(*calc_, host, parent);
  });
  if (applied) {
    const taskmodel::TTaskContext &context = task_->Context();
    book_->GoToUnit(context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype,
                    context.CurrentUpid);
  }
  units::forms::ShowCodeBaseError(engine_);
  return applied;
}

bool TOstrelSession::MayClose() {
  if (!IsOpen() || window_->Guarded([this] { book_->PostChanges(false, false); }))
    return true;
  return common::widgets::ShowMessageBox(CloseUnsavedQuestion, OstrelCaption,
                                         lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES;
}

void TOstrelSession::AutoSave() {
  if (IsOpen())
    window_->Guarded([this] { book_->AutoSave(); });
}

} // namespace runtime
