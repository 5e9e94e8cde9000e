// What the workbook hands its sheets and grids beyond the reports: the
// loaded documents of document cells, the cell-note switch with the task's
// note line width, and the task's code groups for the in-cell editors.
//
// Documents. One TDocumentCell per document cell of a report the workbook
// loaded, made on the first load and kept until the workbook goes (the
// cells belong to the reports, which outlive it). After a record is loaded
// into the cells the documents follow it (an empty one when the unit has
// no record); when a changed record was written, the documents go into the
// same record under its lock.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "taskmodel/task_tools/code_cell_editing.h"
#include "sheet/model/sheet/sheet_paint.h"

namespace taskmodel {
class TDataCell;
class TReport;
class TReportTable;
class TTask;
} // namespace taskmodel

namespace sheet::model {

class TDocumentCell;

class TBookSheetWiring {
public:
  explicit TBookSheetWiring(taskmodel::TTask &task);
  ~TBookSheetWiring();
  TBookSheetWiring(const TBookSheetWiring &) = delete;
  TBookSheetWiring &operator=(const TBookSheetWiring &) = delete;

  // The main window's cell-note switch; on when a task is opened.
  bool CellNotes = true;
  // The main window's cell direction: Enter moves down the column.
  bool MoveDown = false;
  // The main window's audit-mark switch of variable-length rows.
  bool AuditMarks = true;
  // The task option "NoteLinefeedNum"; 0 when it holds no number.
  int NoteLinefeedNum() const;
  taskmodel::ICodeCellTask &CodeCells() { return codeCells_; }

  // nullptr for a cell that is no document cell or was never loaded.
  TDocumentCell *DocumentOf(taskmodel::TDataCell &cell);
  // The report's cells were just loaded from the table (found: the table
  // stands on the unit's record; otherwise the cells were cleared).
  void LoadDocuments(taskmodel::TReport &report, taskmodel::TReportTable &table, bool found);
  // The report's record was just written and the table stands on it.
  void SaveDocuments(taskmodel::TReport &report, taskmodel::TReportTable &table);
  // The faces of the loaded documents as paper shows them (no icon).
  TDocumentFaceOf PrintFaces();

private:
  std::map<const taskmodel::TDataCell *, std::unique_ptr<TDocumentCell>> documents_;
  taskmodel::TTask &task_;
  taskmodel::TTaskCodeCells codeCells_;
};

} // namespace sheet::model
