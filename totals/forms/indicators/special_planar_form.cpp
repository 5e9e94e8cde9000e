/*
 * Opens a temporary pivot sheet over the chosen units, lets its values be edited, and writes them
 * back to the task's reports on request. ShowSpecialPlanar gathers the units and the query,
 * TSpecialPlanarReport computes them into a private table, and TfrmSpecialPlanar shows that table
 * docked under the workbook. A click on a row makes the main window follow to the same unit and
 * cell. The report's RecordChanged flag ties the steps together: it is cleared after filling and
 * after writing back, and read on closing to decide whether to ask. One such form is open at a
 * time, found through openForm.
 */
#include "totals/forms/indicators/special_planar_form.h"

#include <QAction>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_option.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "analysis/lists/list_calc.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/files/file_paths.h"
#include "common/files/temp_folders.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/forms/hosted_sheet.h"
#include "totals/indicators/special_planar.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

// Set by the form's constructor and cleared by its destructor. ShowSpecialPlanar uses it to refuse
// a second pivot, and the write-back command to find the open one.
TfrmSpecialPlanar *openForm = nullptr;

void ShowPivotError(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR, owner);
}

} // namespace

TSpecialPlanarReport::TSpecialPlanarReport(calc::TTaskCalc &calc,
                                           std::unique_ptr<taskmodel::TListQuery> query,
                                           analysis::TQueryListDefinition definition,
                                           const std::vector<long> &unitRecords)
    : calc_(calc) {
  taskmodel::TTask &task = calc.Task();
  query->Title.clear();
  query->NeedTotalRow = false;
  // The wizard's columns are replaced by the pivot's own set before the report is made from them.
  definition.Columns = PivotColumns(std::move(definition.Columns));
  const sheet::model::TSheetTextMeasure measure;
  calc::TCalcReport &report =
      analysis::MakeQueryListReport(calc, nullptr, std::move(query), definition, measure);
  // Never listed with the task, never saved with it.
  const std::string name = report.Name;
  // The new report is found in the task's list by its name, which was copied first so that it can
  // also be used to clear the index.
  const int index = task.OtherReports.IndexOf(name);
  // Ownership moves to owned_ before the list entry is deleted, as the reference report is still
  // used below. The name index and the calculation are then made to drop it too.
  owned_ = task.OtherReports.Extract(index);
  task.OtherReports.Delete(index);
  task.Reports().ReportIndex().Remove(name);
  calc.ForgetReport(report);
  report.IsPivotReport = true;
  // Only the units chosen in the main window.
  if (report.AnalyseObj)
    if (auto *option = dynamic_cast<analysis::TFilterOption *>(report.AnalyseObj->FilterOption()))
      option->BBhRange = analysis::brSelected;
  auto *loader = dynamic_cast<taskmodel::TReportFileLoader *>(task.Reports().ReportLoader());
  // The table below needs the loader's engine, so without a loader of this type the pivot cannot
  // be built.
  if (!loader)
    throw rtl::Exception(PivotToolCaption);
  // A table of its own in the private temporary folder: the data set
  // folder is shared by the clerks.
  path_ = common::ChangeFileExt(common::NewTempFileName(".tmp"), ".DBF");
  // Clears whatever stands under the new name. The overload with an error code reports failure
  // through it instead of throwing, and a missing file is not an error.
  std::error_code ignored;
  std::filesystem::remove(fs::ToNative(path_), ignored);
  table_ =
      std::make_unique<taskmodel::TReportTable>(report, loader->Engine(), calc.Tables().Options());
  // Declared before the scope so that it is destroyed after it. The wait display covers both
  // opening the table and computing the list.
  controls::THZWaitObj wait;
  controls::THZWaitScope scope(wait, analysis::ListProgressText);
  table_->Open(path_, true);
  // The lambda holds its own copy of the chosen records and returns them as the units to compute.
  // With records 3 and 7 chosen, the calculation is handed just these two.
  analysis::CalcListAnalysis(
      calc, report, *table_, [unitRecords] { return unitRecords; }, &wait);
  // Filling the table is not an edit by the user. With the flag left set, closing an untouched
  // pivot would ask about writing back.
  report.RecordChanged = false;
}

TSpecialPlanarReport::~TSpecialPlanarReport() {
  // Report() reaches through owned_, so this comes before the resets. The table was built on the
  // report and goes before it, and the file is removed last, when the table no longer has it open.
  calc_.ForgetReport(Report());
  table_.reset();
  owned_.reset();
  std::error_code ignored;
  std::filesystem::remove(fs::ToNative(path_), ignored);
}

// The casts are not checked at run time: they rely on owned_ being the list report that the
// constructor took out of the task.
calc::TCalcReport &TSpecialPlanarReport::Report() const {
  return static_cast<calc::TCalcReport &>(
      static_cast<taskmodel::TFileTaskReport &>(*owned_).Report());
}

TfrmSpecialPlanar::TfrmSpecialPlanar(sheet::model::TBookModel &book,
                                     std::unique_ptr<TSpecialPlanarReport> pivot, QWidget *parent)
    : QDialog(parent), book_(book), pivot_(std::move(pivot)) {
  setWindowTitle(gbk::ToQString(PivotToolCaption));
  // A size set while the dialog is hidden is only stored; the resize event follows when it is
  // shown. By then hosted_ exists, which resizeEvent needs.
  resize(760, 360);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QToolBar(this);
  aWriteBack = bar->addAction(gbk::ToQString("回写基本表"));
  aQuit = bar->addAction(gbk::ToQString("关闭"));
  layout->addWidget(bar);
  mainpanel = new QWidget(this);
  layout->addWidget(mainpanel, 1);
  connect(aWriteBack, &QAction::triggered, this, [this] {
    try {
      WriteBack();
      // Reached only when WriteBack did not throw, so the success message never follows a failed
      // write.
      common::widgets::ShowMessageBox(PivotWrittenBackText, PivotHintCaption,
                                      lib::MB_OK | lib::MB_ICONINFORMATION, this);
    } catch (const rtl::Exception &e) {
      if (!lib::IsCancelException(e))
        ShowPivotError(e.Message, this);
    }
  });
  connect(aQuit, &QAction::triggered, this, &QDialog::reject);
  // The hosted sheet works directly on the pivot's report and table, so pivot_ has to outlive it.
  hosted_ =
      std::make_unique<THostedReportSheet>(book_, pivot_->Report(), pivot_->Table(), mainpanel);
  hosted_->OnRowClicked = [this] {
    try {
      FollowCurrentCell();
    } catch (const rtl::Exception &e) {
      if (!lib::IsCancelException(e))
        ShowPivotError(e.Message, this);
    }
  };
  openForm = this;
}

TfrmSpecialPlanar::~TfrmSpecialPlanar() {
  if (openForm == this)
    openForm = nullptr;
  // Released by hand while pivot_ and mainpanel, on which it was built, are still there.
  hosted_.reset();
}

sheet::model::TBookSheet &TfrmSpecialPlanar::HostedSheet() const {
  return hosted_->Sheet();
}

void TfrmSpecialPlanar::PostSheet() {
  hosted_->Post();
}

// Called from the toolbar, from the closing question and from the main window's command. Errors
// are left to the caller.
void TfrmSpecialPlanar::WriteBack() {
  // The sheet is posted first so that the table read below includes the edit in progress.
  PostSheet();
  calc::TTaskCalc &calc = book_.Calc();
  WritePivotBack(calc, pivot_->Report(), pivot_->Table().Table());
  // Cleared only after the write has returned. If it throws, the flag stays as it was and closing
  // still asks about the changes.
  pivot_->Report().RecordChanged = false;
  // The workbook's sheets may show cells that were just written, so they are reloaded.
  book_.ReloadSheets(true);
}

void TfrmSpecialPlanar::FollowCurrentCell() {
  sheet::model::IPlanarGrid *grid = hosted_->Sheet().Grid.get();
  // Without a grid the record is 0 and the method returns below, which is why grid can be used
  // further down without another test.
  const long record = grid ? grid->CurrentRecord() : 0;
  taskmodel::TRpDataset &rows = pivot_->Table().Table();
  const taskmodel::TDataCell *codeCell = taskmodel::FindUserIdCell(pivot_->Report());
  // Moves the table to the clicked record, so the unit code is read from that row.
  if (record <= 0 || !codeCell || !rows.GotoRecNo(record))
    return;
  taskmodel::TTask &task = book_.Task();
  const std::string code = rtl::Trim(rows.GetFieldText(codeCell->FieldName()));
  // The jump is skipped when the unit is already current, so moving between cells of one row does
  // not switch units again.
  if (!code.empty() && code != task.Context().CurrentUnitId && GotoUnit)
    GotoUnit(code);
  // The indicator's cell in its sheet, when the workbook shows that report.
  taskmodel::TMainCell *current = grid->CurrentCell();
  // A label or an empty place has no data cell, and a data cell counts only if its linked object
  // is a TZb. When zb is set, current is therefore set as well.
  taskmodel::TDataCell *data = current && !current->IsLabel() ? current->DataCell() : nullptr;
  const auto *zb = data ? dynamic_cast<const taskmodel::TZb *>(data->LinkedObject.get()) : nullptr;
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  // Cells that cannot be edited in the pivot are not followed to a sheet.
  if (!zb || !units || !taskmodel::CanEditCell(pivot_->Report(), *current))
    return;
  // The name of the linked object serves as a cell reference in the unit report. The cell found
  // leads to its main cell, and that one to the report owning it, which need not be the unit
  // report.
  taskmodel::TCell *place = units->CellByRef(rtl::Trim(zb->Name));
  taskmodel::TMainCell *main = place ? place->LinkedMaincell() : nullptr;
  taskmodel::TReport *report = main ? main->OwnerReport() : nullptr;
  if (!report)
    return;
  if (sheet::model::TBookSheet *sheet = book_.FindSheet(report, false)) {
    book_.ActivateSheet(sheet);
    sheet->Model->SetCurrentCellByName(main->CellName());
  }
  // Docked, the pivot shares the main window: the rows take the keys back
  // from the sheet just shown.
  activateWindow();
  hosted_->FocusGrid();
}

void TfrmSpecialPlanar::resizeEvent(QResizeEvent *event) {
  // Only the left and top edges move in. A panel of 760 by 330 gives the sheet an area of 750 by
  // 320 starting at 10, 10.
  QDialog::resizeEvent(event);
  // 10 pixels in from the panel's corner.
  hosted_->Layout(mainpanel->rect().adjusted(10, 10, 0, 0));
}

void TfrmSpecialPlanar::done(int result) {
  try {
    // Posting comes before the flag is read, so an edit still open in the grid counts as a change.
    PostSheet();
    if (pivot_->Report().RecordChanged) {
      const int answer =
          common::widgets::ShowMessageBox(PivotWriteBackQuestion, PivotConfirmCaption,
                                          lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
      // Cancel returns without reaching QDialog::done, so the form stays open. Yes writes back and
      // then closes; No closes and drops the changes with the temporary table.
      if (answer == lib::IDCANCEL)
        return;
      if (answer == lib::IDYES)
        WriteBack();
    }
  } catch (const rtl::Exception &e) {
    if (!lib::IsCancelException(e))
      ShowPivotError(e.Message, this);
    // A failed post or write also keeps the form open, so the edits are not lost with the
    // temporary table.
    return;
  }
  QDialog::done(result);
}

TfrmSpecialPlanar *SpecialPlanarForm() {
  return openForm;
}

void ShowSpecialPlanar(runtime::ICommandHost &host) {
  // A second call while a pivot is open does nothing.
  if (!host.IsTaskOpen() || SpecialPlanarForm())
    return;
  // Edits pending in the main window are posted before the pivot reads the task's data.
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  sheet::model::TBookModel &book = session.Book();
  calc::TTaskCalc &calc = session.Calc();
  taskmodel::TTask &task = book.Task();
  // The units chosen in the unit list; without a choice the current unit.
  const std::vector<long> selected = analysis::SelectedUnitRecords(task, calc);
  if (selected.empty())
    return;
  analysis::TQueryListDefinition definition;
  std::unique_ptr<taskmodel::TListQuery> query = analysis::forms::DefineQueryList(
      calc, taskmodel::FileReportOf(task, task.UnitReportName), definition, true, host.Owner());
  // No query means that the wizard ended without a definition, and nothing has been built or
  // docked yet.
  if (!query)
    return;
  // The pivot is computed completely before the panel is shown; if that throws, the host's state
  // needs no undoing.
  auto pivot = std::make_unique<TSpecialPlanarReport>(calc, std::move(query), std::move(definition),
                                                      selected);
  TfrmSpecialPlanar form(book, std::move(pivot), host.Owner());
  form.GotoUnit = [&host](const std::string &code) {
    runtime::TOstrelSession &session = host.Session();
    // The unit selection is cleared only when the unit was found, while the action states are
    // refreshed in both cases.
    if (session.LocateUnit(session.Task().Context().CurrentBbq, code, taskmodel::TemplateBtype))
      host.ClearUnitSelection();
    host.UpdateActionStates();
  };
  // Docked under the workbook while it is open; the main window's
  // write-back command is offered meanwhile.
  struct TDocked {
    runtime::ICommandHost &host;
    // Undoes the docking on every way out of the function, exceptions included. As docked is
    // declared after form, it is destroyed first, so the panel is hidden while the form still
    // exists.
    ~TDocked() {
      host.PivotOpen = false;
      host.HideBottomPanel();
      host.UpdateActionStates();
    }
  } docked{host};
  host.ShowBottomPanel(form, PivotPanelHeight);
  host.PivotOpen = true;
  host.UpdateActionStates();
  // The form, its pivot and the docking guard live in this function's frame, so the call has to
  // last as long as the dialog is open.
  common::widgets::RunModelessDialog(form);
}

void InstallSpecialPlanarCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aZbModifyTool", [&host] { ShowSpecialPlanar(host); });
  registry.Install("aWriteBack", [&host] {
    // Without an open pivot the command does nothing. Unlike the form's own button, it catches no
    // exception here, so a failed write passes to whoever ran the command.
    if (TfrmSpecialPlanar *form = SpecialPlanarForm()) {
      form->WriteBack();
      common::widgets::ShowMessageBox(PivotWrittenBackText, PivotHintCaption,
                                      lib::MB_OK | lib::MB_ICONINFORMATION, host.Owner());
    }
  });
}

} // namespace totals
