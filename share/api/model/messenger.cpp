/*
 * Passes each notification, request or query straight to the handler in its slot and, for queries,
 * hands the handler's answer back. Every call tests its slot first, because calling an empty
 * std::function throws std::bad_function_call. The slots are plain members with no lock, so
 * replacing a handler while another thread raises the same event is a data race. Sheet changes
 * alone are also held back by the Busy flag.
 */
#include "taskmodel/hub/messenger.h"

namespace taskmodel {

TMessenger &Messenger() {
  // Built on the first call, so code running during static initialisation in other source files
  // can already use the hub.
  static TMessenger hub;
  return hub;
}

void TMessenger::NotifyCellsPicked(TRpSheet *sheet, TCellRange range) {
  if (OnCellsPicked)
    OnCellsPicked(sheet, range);
}

void TMessenger::NotifySheetChanged(TRpSheet *sheet) {
  // A change told while Busy is set is dropped, not kept: clearing Busy raises nothing by itself.
  if (!Busy && OnSheetChanged)
    OnSheetChanged(sheet);
}

void TMessenger::NotifyCellChanged(TMainCell *cell) {
  if (OnCellChanged)
    OnCellChanged(cell);
}

void TMessenger::RequestPopupMenu(void *window) {
  if (OnPopupMenu)
    OnPopupMenu(window);
}

void TMessenger::RequestReportManage(ITaskBook *book) {
  if (OnReportManage)
    OnReportManage(book);
}

void TMessenger::NotifyButtonClick(void *button, int value) {
  if (OnButtonClick)
    OnButtonClick(button, value);
}

void TMessenger::NotifyQueryFinished(void *sender) {
  if (OnQueryFinished)
    OnQueryFinished(sender);
}

void TMessenger::NotifyReportChanged(TReport *report) {
  if (OnReportChanged)
    OnReportChanged(report);
}

std::string TMessenger::GetPlanarCellValue(TReport &report, TDataCell &cell) {
  std::string value;
  // The handler answers through the reference, so one that leaves value alone gives the same empty
  // text as no handler.
  if (OnGetPlanarCellValue)
    OnGetPlanarCellValue(report, cell, value);
  return value;
}

void TMessenger::SetPlanarCellValue(TReport &report, TDataCell &cell, const std::string &text) {
  if (OnSetPlanarCellValue)
    OnSetPlanarCellValue(report, cell, text);
}

void TMessenger::GetSelectedUnits(std::vector<int> &units) {
  if (OnGetSelectedUnits)
    OnGetSelectedUnits(units);
}

ITaskBook *TMessenger::GetTaskBook() {
  // An installed handler may return nullptr too, so callers test the result in either case.
  return OnGetTaskBook ? OnGetTaskBook() : nullptr;
}

units::TRpTaskRegMgr *TMessenger::GetTaskRegistry() {
  return OnGetTaskRegistry ? OnGetTaskRegistry() : nullptr;
}

void TMessenger::NotifyUnitsChanged(TReport *report, bool newUnit) {
  if (OnUnitsChanged)
    OnUnitsChanged(report, newUnit);
}

void TMessenger::RequestOpenTask(const std::string &path, bool flag) {
  if (OnOpenTask)
    OnOpenTask(path, flag);
}

void TMessenger::RequestLoadTaskPackage(const std::string &file, int a, int b) {
  if (OnLoadTaskPackage)
    OnLoadTaskPackage(file, a, b);
}

void TMessenger::RequestLoadDataPackage(const std::string &file, int a, int b) {
  if (OnLoadDataPackage)
    OnLoadDataPackage(file, a, b);
}

void TMessenger::SetModified(void *sender, bool modified) {
  if (OnModified)
    OnModified(sender, modified);
}

void TMessenger::NotifyAnalysisSheetShowing(int a, int b) {
  if (OnAnalysisSheetShowing)
    OnAnalysisSheetShowing(a, b);
}

} // namespace taskmodel
