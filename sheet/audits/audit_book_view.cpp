/*
 * Connects a TAuditBook to its windows: it creates the audit pane and the check-all pane, places
 * them in the TTaskBook window and fills the hooks on both sides. Calls from the audits show, hide
 * or query the panes and open the batch dialogs; calls from the panes go back into the audits,
 * wrapped in the window's Guarded. The destructor takes the audits' hooks off again.
 */
#include "sheet/audits/audit_book_view.h"

#include "common/widgets/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "sheet/audits/audit_pane.h"
#include "sheet/audits/audit_results_view.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/reports/report.h"

namespace sheet {

TAuditBookView::TAuditBookView(TTaskBook &window, sheet::model::TAuditBook &audits)
    : window_(window), audits_(audits), wait_(std::make_unique<controls::THZWaitObj>()) {
  pane_ = new TAuditPane(audits.PaneModel());
  window.SetAuditPane(pane_);
  pane_->resize(560, 360);
  pane_->Closed = [this] { audits_.Book().InvalidateCurrentSheet(); };

  // The selected check's cells are marked already: its sheet comes
  // forward, scrolled to the first marked data cell.
  pane_->ShowReport = [this](taskmodel::TReport &report) {
    window_.Guarded([&] {
      sheet::model::TBookModel &book = audits_.Book();
      if (book.CurrentReport() != &report)
        book.ShowReport(&report);
      // Read after the switch above. If the book still does not show this report, nothing is
      // scrolled or repainted.
      sheet::model::TBookSheet *sheet = book.CurrentSheet();
      if (!sheet || sheet->Report != &report)
        return;
      for (taskmodel::TDataCell *cell : report.DataCells)
        if (auto *main = dynamic_cast<taskmodel::TMainCell *>(cell->Owner); main && main->Mark) {
          sheet->Model->Geometry().ScrollRectIntoView(main->PixelRect());
          break;
        }
      book.InvalidateCurrentSheet();
    });
  };
  pane_->Rerun = [this] {
    window_.Guarded([this] {
      // CurrentRowOnly counts only together with OnlyCurrentReport: with the latter off,
      // everything is audited again even if CurrentRowOnly is set.
      if (!audits_.Options.OnlyCurrentReport)
        audits_.AuditAll(false);
      else if (audits_.Options.CurrentRowOnly)
        audits_.AuditCurrentRow();
      else
        audits_.AuditCurrentSheet(false, true, true);
    });
  };

  checkAll_ = new TCheckAllPane;
  window.SetCheckAllPane(checkAll_);
  checkAll_->Rerun = [this] { window_.Guarded([this] { audits_.AuditAll(false); }); };
  checkAll_->Closed = [this] { window_.Relayout(); };
  audits.ShowCheckAll = [this](const std::vector<std::string> &reports) {
    if (!checkAll_)
      return;
    checkAll_->SetReports(reports);
    // An empty list hides the pane.
    window_.ShowCheckAllPane(!reports.empty());
  };
  // isHidden, unlike isVisible, stays false when just a parent window is not shown, so an opened
  // pane still counts then.
  audits.CheckAllVisible = [this] { return checkAll_ && !checkAll_->isHidden(); };

  audits.ShowPane = [this](const std::string &caption, bool details) {
    if (!pane_)
      return;
    pane_->SetResultCaption(caption);
    pane_->ShowOnScreen(&window_);
    // Comes after the caption is set, because showing an entry may replace the caption with the
    // hint about notes. A false `details` leaves the panel as the user had it.
    pane_->RefreshList();
    if (details)
      pane_->SetDetailsShown(true);
  };
  audits.HidePane = [this] {
    if (pane_)
      pane_->CloseResults();
  };
  audits.PaneVisible = [this] { return pane_ && pane_->isVisible(); };
  audits.MessageBox = [](const std::string &text, const std::string &caption, unsigned type) {
    return common::widgets::ShowMessageBox(text, caption, type);
  };
  // A batch that listed every failure asks what to do with the result.
  audits.AskBatchResult = [this](const std::string &summary,
                                 sheet::model::TBatchResultChoice &choice) {
    TAuditResultUse use;
    if (!AskAuditResultUse(summary, use, &window_))
      return false;
    // Filled by position, so the order must match the fields of TBatchResultChoice. On cancel
    // `choice` stays untouched.
    choice = {use.ListFailedUnits, use.ViewNow, use.ItemFirst};
    return true;
  };
  audits.ShowMultiUnitResults = [this](const std::string &summary, bool formulaFirst) {
    ShowMultiUnitResults(audits_.Results(), summary, formulaFirst,
                         MultiUnitResultPath(audits_.Book().Task()), &window_);
  };
  audits.WithProgress = [this](const std::function<void(lib::IProgress *)> &run) {
    // The scope lasts until run returns or throws. The same wait object serves every run.
    controls::THZWaitScope scope(*wait_, sheet::model::AuditOkCaption);
    run(wait_.get());
  };
}

TAuditBookView::~TAuditBookView() {
  // Dropped first, so that a pane closing during the teardown below does not call back into this
  // object.
  if (pane_)
    pane_->Closed = nullptr;
  audits_.ShowPane = nullptr;
  audits_.HidePane = nullptr;
  audits_.PaneVisible = nullptr;
  audits_.ShowCheckAll = nullptr;
  audits_.CheckAllVisible = nullptr;
  audits_.MessageBox = nullptr;
  audits_.WithProgress = nullptr;
  audits_.AskBatchResult = nullptr;
  audits_.ShowMultiUnitResults = nullptr;
  // The window is cleared only if it still holds this view's pane; one set by someone else in the
  // meantime stays.
  if (pane_ && window_.AuditPane() == pane_)
    window_.SetAuditPane(nullptr);
  if (checkAll_ && window_.CheckAllPane() == checkAll_)
    window_.SetCheckAllPane(nullptr);
}

} // namespace sheet
