// TSheetSurface: one sheet as the design surface holds it, without its
// window. The sheet itself (grid, report, modified flag) is the document
// model's TRPForm, owned by its task, or by the surface when it shows a
// sheet without a task. The surface adds where the sheet lives on disk,
// whether it was read from or written to it, its last validity, the
// database lock, the edit state that routes the mouse, the drag points
// and the scroll positions the painting needs.
//
// Life cycle: OpenSheet reads a file or builds a new sheet of a kind
// (NewSheetCode names it), the window shows it, SaveSheet (sheet_save.h)
// writes it; a sheet that fails to read leaves no surface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

// Edit states: what a mouse press on the surface does.
enum : std::uint8_t {
  esIdle = 0,
  esPlaceText = 1,
  esPlaceLine = 2,
  esPlacePicture = 4,
  esPlaceChart = 5,
  esPlaceDataItem = 6,
  esDrawTableLines = 9,
  esBandGrid = 10,
  esBandObjects = 11,
  esEraseTableLines = 12,
  esResizeObject = 14,
  esMoveObject = 15,
  esMoveGroup = 16,
  esFormulaPick = 17,
  esTableLineTool = 18,
  esCheckFormulaPick = 24,
  esCellPick = 26
};

inline constexpr const char *SheetFileExt = ".RPF";
inline constexpr const char *InfoSheetCode = "XXB";
inline constexpr const char *SheetLoadFailedText = "文件装入失败";
inline constexpr const char *SheetLoadFailedCaption = "文件错误";

// The empty rectangle of a pending repaint.
inline constexpr taskmodel::TRect NoRect{0, 0, -1, -1};
bool IsEmptyRect(const taskmodel::TRect &rect);

// The display mode the view commands chose last (1 at start).
std::uint8_t CurrentCellDisplayMode();
void SetCurrentCellDisplayMode(std::uint8_t mode);

// Set while a task folder is being opened: only information tables are
// shown and painted then, and the task window ignores tab changes.
bool TaskOpening();
// Sets the flag for its life and clears it on every way out.
class TTaskOpeningScope {
public:
  TTaskOpeningScope();
  ~TTaskOpeningScope();
  TTaskOpeningScope(const TTaskOpeningScope &) = delete;
  TTaskOpeningScope &operator=(const TTaskOpeningScope &) = delete;
};

class TSheetSurface {
public:
  // A sheet of a task, owned by the task.
  TSheetSurface(model::TRPForm &sheet, std::string sheetFile);
  // A sheet without a task, owned by the surface.
  TSheetSurface(std::unique_ptr<model::TRPForm> sheet, std::string sheetFile);
  ~TSheetSurface();
  TSheetSurface(const TSheetSurface &) = delete;
  TSheetSurface &operator=(const TSheetSurface &) = delete;

  model::TRPForm &Sheet() const { return *sheet_; }
  taskmodel::TReport &Report() const { return sheet_->Report(); }
  model::TRpProject *Project() const { return sheet_->Project(); }
  const std::string &SheetCode() const { return sheet_->SheetCode(); }
  int SheetKind() const { return sheet_->SheetKind(); }
  bool IsAnalysisTable() const { return sheet_->IsAnalysisTable(); }
  bool Modified() const { return sheet_->Modified(); }
  // From false to true the task is marked modified too.
  void SetModified(bool modified);
  // 2 when the task's database exists and the sheet is a data sheet with
  // a file: edits that would break its table are refused then.
  void ComputeStructureLock();

  std::string SheetFile;
  bool SavedToFile = false;
  bool ValidFlag = true;
  std::uint8_t StructureLock = 1;
  std::uint8_t EditState = esIdle;
  bool RubberBandActive = false;
  taskmodel::TPoint DragOrigin;
  taskmodel::TPoint DragPoint;
  // Scroll positions when the mouse went down, and now.
  taskmodel::TPoint ScrollAtDown;
  int ScrollX = 0;
  int ScrollY = 0;
  taskmodel::TRect PendingRepaint = NoRect;

private:
  std::unique_ptr<model::TRPForm> owned_;
  model::TRPForm *sheet_;
};

// The code of a new sheet: "XXB" for an information table (kind 4), else
// "B" and the smallest number from 1 that no sheet of the task bears;
// without a task the counter, raised by one for each such sheet.
std::string NewSheetCode(const model::TRpProject *task, int kind, int &counter);
// Bits 6 and 7 of the sheet's flag byte by kind: kinds 0, 1 and 4 set
// both, kinds 2 and 7 clear the first and set the second, others keep
// them.
void SetKindFlags(taskmodel::TReport &report, int kind);
// "HH" and the smallest number from 1 no header or footer object bears.
std::string NewObjectName(const taskmodel::TReport &report);

// Reads a sheet file. nullptr without a message when the file does not
// exist; nullptr after the box "文件装入失败" ("文件错误") when it cannot be
// read or designed.
std::unique_ptr<model::TRPForm> LoadSheetFile(model::TRpProject *task, const std::string &path);
// A new sheet of the kind with the frame's default size, its kind flags
// set and, for the kinds built from a plain grid, rounding balance on.
std::unique_ptr<model::TRPForm> BuildNewSheet(model::TRpProject *task, const std::string &code,
                                              int kind, int rows, int cols, int rowHeight,
                                              int colWidth);

} // namespace designer::surface
