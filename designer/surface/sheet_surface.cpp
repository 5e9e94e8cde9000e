/*
 * Ties a sheet to its file and display state, and makes sheets either from a file or from given
 * measures. Both constructors take over the current display mode and derive the structure lock
 * from the project and the sheet file. Loading and building each create a report for the task and
 * move it into a new form, which is handed to the caller. A scope object raises one flag, shared
 * by the whole program, while a task is being opened.
 */
#include "designer/surface/sheet_surface.h"

#include "designer/common/design_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/report_files/stream_blocks.h"

namespace designer::surface {

namespace {
bool &OpeningFlag() {
  static bool opening = false;
  return opening;
}
} // namespace

bool TaskOpening() {
  return OpeningFlag();
}

// The flag is a bool and not a count, so one scope at a time is the rule.
TTaskOpeningScope::TTaskOpeningScope() {
  OpeningFlag() = true;
}

TTaskOpeningScope::~TTaskOpeningScope() {
  OpeningFlag() = false;
}

// The edges are inclusive: Left and Right both 3 is one column wide and not empty, while Left 3
// and Right 2 is empty.
bool IsEmptyRect(const taskmodel::TRect &rect) {
  return rect.Right < rect.Left || rect.Bottom < rect.Top;
}

// The sheet is only borrowed here, so it must outlive the surface.
TSheetSurface::TSheetSurface(model::TRPForm &sheet, std::string sheetFile)
    : SheetFile(std::move(sheetFile)), sheet_(&sheet) {
  // What the data cells show and the in-place editor edits (the sheet's
  // display mode, cell_edit_rules.h): a sheet opened later takes the one
  // the view commands chose last.
  sheet_->DisplayMode = CurrentCellDisplayMode();
  ComputeStructureLock();
}

// This form owns the sheet. sheet_ is read from owned_, so owned_ must stay declared before sheet_
// in the class.
TSheetSurface::TSheetSurface(std::unique_ptr<model::TRPForm> sheet, std::string sheetFile)
    : SheetFile(std::move(sheetFile)), owned_(std::move(sheet)), sheet_(owned_.get()) {
  sheet_->DisplayMode = CurrentCellDisplayMode();
  ComputeStructureLock();
}

TSheetSurface::~TSheetSurface() = default;

// The project is marked only when the sheet goes from unmodified to modified; clearing the sheet's
// flag leaves the project's alone.
void TSheetSurface::SetModified(bool modified) {
  const bool was = sheet_->Modified();
  sheet_->SetModified(modified);
  if (modified && !was && Project())
    Project()->Modified = true;
}

void TSheetSurface::ComputeStructureLock() {
  StructureLock = 1;
  model::TRpProject *task = Project();
  // A sheet whose file is not yet on disk keeps lock 1, even when the task's database structure
  // may not change.
  if (task && !task->CanChangeDbStructure(false) && !IsAnalysisTable() && !SheetFile.empty() &&
      fs::FileExists(SheetFile))
    StructureLock = 2;
}

// With a task the lowest free number is taken: if B1 and B3 exist, the result is "B2". The counter
// is raised only for sheets without a task, where 0 gives "B1".
std::string NewSheetCode(const model::TRpProject *task, int kind, int &counter) {
  if (kind == model::skInfoTable)
    return InfoSheetCode;
  if (!task)
    return "B" + std::to_string(++counter);
  for (int n = 1;; ++n)
    if (!task->HasSheet("B" + std::to_string(n)))
      return "B" + std::to_string(n);
}

void SetKindFlags(taskmodel::TReport &report, int kind) {
  switch (kind) {
  case model::skBasic:
  case model::skVarLength:
  case model::skInfoTable:
    report.NeedSubmit = true;
    report.NeedHandRound = true;
    break;
  case model::skStandardStat:
  case model::skFloatStat:
    report.NeedSubmit = false;
    report.NeedHandRound = true;
    break;
  default:
    break;
  }
}

std::string NewObjectName(const taskmodel::TReport &report) {
  return report.Labels().NewHeadCellName();
}

std::unique_ptr<model::TRPForm> LoadSheetFile(model::TRpProject *task, const std::string &path) {
  // A missing file gives null without a message, while a file that fails to load gives null after
  // an error box.
  if (!fs::FileExists(path))
    return nullptr;
  try {
    std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(task);
    taskmodel::LoadReportFromFile(*report, path);
    auto sheet = std::make_unique<model::TRPForm>(task, std::move(report));
    sheet->SetModified(false);
    return sheet;
  } catch (const rtl::Exception &) {
    designer::common::ShowDesignerBox(SheetLoadFailedText, SheetLoadFailedCaption,
                                      designer::common::BoxError);
    return nullptr;
  }
}

std::unique_ptr<model::TRPForm> BuildNewSheet(model::TRpProject *task, const std::string &code,
                                              int kind, int rows, int cols, int rowHeight,
                                              int colWidth) {
  std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(task);
  report->Name = code;
  report->Kind =
      static_cast<std::uint8_t>(taskmodel::ReportKindOfCode(static_cast<std::uint8_t>(kind)));
  report->StoredKindCode = kind;
  auto sheet =
      std::make_unique<model::TRPForm>(task, std::move(report), rows, cols, rowHeight, colWidth);
  // `report` was moved into the form, so the flags are set through sheet->Report(). The three
  // kinds named here keep the flags the report was created with; the others end with NeedHandRound
  // on, even those SetKindFlags does not list.
  if (kind != model::skListQuery && kind != model::skHoriList && kind != model::skFloatStat) {
    SetKindFlags(sheet->Report(), kind);
    sheet->Report().NeedHandRound = true;
  }
  return sheet;
}

} // namespace designer::surface
