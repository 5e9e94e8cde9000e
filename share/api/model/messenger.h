// TMessenger: the one hub through which the workbook, its sheets, the
// evaluator, the undo items and the dialogs reach the main window without
// knowing it, and through which the main window hears of the workbook.
//
// Each event is one handler slot; raising an event calls the installed
// handler, or does nothing (events with a result give an empty one) when
// none is installed. Nothing is queued: every call runs at once on the
// calling thread. The main window installs its handlers once and they stay
// across tasks; ClearHandlers, called when a task closes, leaves them.
//
// The workbook and its sheets belong to later subsystems: the hub knows
// them only as the narrow ITaskBook interface and opaque sheet pointers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/cells/sheet_cell.h"

// The installed-task registry of the reporting-units side (opaque here).
namespace units {
class TRpTaskRegMgr;
}

namespace taskmodel {

class TReport;
class TDataCell;
class TMainCell;
// A sheet of the workbook (opaque here).
class TRpSheet;

// What task-model code asks of the open workbook.
class ITaskBook {
public:
  virtual ~ITaskBook() = default;
  // Repaints a cell of the report's sheet when the workbook shows one.
  virtual void RepaintCell(TReport &report, TMainCell &cell) = 0;
  virtual void InvalidateCurrentSheet() = 0;
  // The report of the sheet the workbook shows; nullptr when none.
  virtual TReport *ShownReport() { return nullptr; }
};

class TMessenger {
public:
  // --- Raising --------------------------------------------------------------------
  void NotifyCellsPicked(TRpSheet *sheet, TCellRange range);
  void NotifySheetChanged(TRpSheet *sheet);
  void NotifyCellChanged(TMainCell *cell);
  void RequestPopupMenu(void *window);
  void RequestReportManage(ITaskBook *book);
  void NotifyButtonClick(void *button, int value);
  void NotifyQueryFinished(void *sender);
  void NotifyReportChanged(TReport *report);
  // Empty without a handler.
  std::string GetPlanarCellValue(TReport &report, TDataCell &cell);
  void SetPlanarCellValue(TReport &report, TDataCell &cell, const std::string &text);
  // Leaves the list as given without a handler.
  void GetSelectedUnits(std::vector<int> &units);
  // nullptr without a handler (no task open yet).
  ITaskBook *GetTaskBook();
  units::TRpTaskRegMgr *GetTaskRegistry();
  void NotifyUnitsChanged(TReport *report, bool newUnit);
  void RequestOpenTask(const std::string &path, bool flag);
  void RequestLoadTaskPackage(const std::string &file, int a, int b);
  void RequestLoadDataPackage(const std::string &file, int a, int b);
  void SetModified(void *sender, bool modified);
  void NotifyAnalysisSheetShowing(int a, int b);

  // A cell-pick dialog saves the handler it finds, installs its own and
  // puts the saved one back when it closes, so pick dialogs nest.
  using TCellsPicked = std::function<void(TRpSheet *, TCellRange)>;
  void SetCellPickHandler(TCellsPicked handler) { OnCellsPicked = std::move(handler); }
  // Called when the open task closes: the handlers stay installed.
  void ClearHandlers() {}

  // --- Handler slots ----------------------------------------------------------------
  TCellsPicked OnCellsPicked;
  std::function<void(TRpSheet *)> OnSheetChanged;
  std::function<void(TMainCell *)> OnCellChanged;
  std::function<void(const std::string &)> OnStatusText;
  std::function<void(void *)> OnPopupMenu;
  std::function<void(ITaskBook *)> OnReportManage;
  std::function<void(void *, int)> OnButtonClick;
  std::function<void(void *)> OnQueryFinished;
  std::function<void(TReport *)> OnReportChanged;
  std::function<void(TReport &, TDataCell &, std::string &)> OnGetPlanarCellValue;
  std::function<void(TReport &, TDataCell &, const std::string &)> OnSetPlanarCellValue;
  std::function<bool(const std::string &)> OnIsTaskOpen;
  std::function<void(std::vector<int> &)> OnGetSelectedUnits;
  std::function<ITaskBook *()> OnGetTaskBook;
  std::function<units::TRpTaskRegMgr *()> OnGetTaskRegistry;
  std::function<void(TReport *, bool)> OnUnitsChanged;
  std::function<void(const std::string &, bool)> OnOpenTask;
  std::function<void(const std::string &, int, int)> OnLoadTaskPackage;
  std::function<void(const std::string &, int, int)> OnLoadDataPackage;
  std::function<void(void *, bool)> OnModified;
  std::function<void(int, int)> OnAnalysisSheetShowing;
  // Sender, period, unit code, unit type, parent code, unit name; raised
  // by the main window directly.
  std::function<void(void *, const std::string &, const std::string &, const std::string &,
                     const std::string &, const std::string &)>
      OnUnitSelected;
  // Set while the main window builds or rebuilds the workbook: sheet
  // changes are then not told, so the window hears of the sheet once.
  bool Busy = false;
};

// The program's one hub.
TMessenger &Messenger();

} // namespace taskmodel
