// TRPForm, the headless side of a designer sheet: the runtime report it
// edits (read and written by the report file's own reader and writer), its
// grid, its code and kind, its modified flag, the counter of cell ids and
// the index of cells by id. The sheet window of the editor shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "designer/model/model_grid.h"
#include "designer/model/model_options.h"
#include "designer/model/sheet_settings.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

class TRpProject;
class IFormulaService;

// Sheet kinds as the designer names them (the stored kind code).
enum : int {
  skBasic = 0,
  skVarLength = 1,
  skStandardStat = 2,
  skGeneralStat = 3,
  skInfoTable = 4,
  skListQuery = 5,
  skHoriList = 6,
  skFloatStat = 7,
  skAnalysis = 8
};

// The colours a sheet's cells take by kind and type. Mode 3 lets each cell
// keep its own colour.
struct TColorScheme {
  std::uint8_t DataMode = 0;
  std::uint8_t FixedMode = 0;
  std::int32_t FixedColor = 0xFFFFFF;
  std::int32_t CharColor = 0xFFFFFF;
  std::int32_t NumberColor = 0xFFFFFF;
  std::int32_t DateColor = 0xFFFFFF;
  std::int32_t LogicalColor = 0xFFFFFF;
  std::int32_t LineColor = 0;
};

class TRPForm {
public:
  // A sheet over a report read already (its grid checked, see
  // TRPdatagrid). Without `attach` the sheet is not yet known to the undo
  // records (AttachSheetUndo), which only the task's thread may change: a
  // sheet built on a helper thread is attached by the task afterwards.
  TRPForm(TRpProject *project, std::unique_ptr<taskmodel::TReport> report, bool attach = true);
  // A blank sheet of single numeric cells.
  TRPForm(TRpProject *project, std::unique_ptr<taskmodel::TReport> report, int rows, int cols,
          int rowHeight, int colWidth);
  ~TRPForm();
  TRPForm(const TRPForm &) = delete;
  TRPForm &operator=(const TRPForm &) = delete;

  taskmodel::TReport &Report() const { return *report_; }
  TRPdatagrid &Grid() const { return *grid_; }
  TRpProject *Project() const { return project_; }

  const std::string &SheetCode() const { return report_->Name; }
  int SheetKind() const;
  bool IsAnalysisTable() const;
  bool IsRecordTable() const;
  TColorScheme Scheme() const;

  // The settings the sheet keeps among its extended settings beside the
  // report's own (sheet_settings.h).
  TSheetSettings Settings;

  // The sheet's file as the design program writes it (the report file's
  // DesignReportFileRules), without cell-id tags, prepared first
  // (PrepareSheetForSave).
  std::string FileBytes();
  // Writes the file through a temporary file renamed over the old one;
  // nothing in cell-picking mode. Clears the modified flag.
  void SaveToFile(const std::string &path);
  // The picture number a new picture takes: one above the highest picture
  // name that is a whole number when the sheet was read, kept otherwise.
  int NextPictureNumber = 1;
  // Run before the sheet is written: whoever keeps the sheet's pictures
  // beside the report (the design surface's objects) puts them into it.
  std::function<void()> BeforeWrite;

  // The sheet's own check before saving: its block structure, the number
  // and total width of its data cells, its formulas compiled with their
  // calculation order (stored), then its default values, conditions and
  // check formulas. Shows its message; false on a failure.
  bool CheckValidity(IFormulaService &formulas);

  // The next cell id; the counter advances.
  int NextCellId();
  bool Modified() const { return modified_; }
  void SetModified(bool modified);

  // Cells by id, kept only while indexing is on.
  void SetCellIndexing(bool on);
  bool CellIndexing() const { return indexing_; }
  void RebuildCellIdIndex();
  TRPCell *CellById(int id) const;

  // What data cells show, 1 to 14 (dmNormal.. of model_grid_paint.h); the
  // view commands set it for every open sheet.
  std::uint8_t DisplayMode = 1;
  // The amount unit header texts holding "单位" and "元" show (UnitText of
  // model_head_objects.h), while the flag is on.
  bool AmountUnitOn = false;
  std::string AmountUnitText;
  // The data row of a locked list sheet must keep its field numbers.
  bool ListStructureLocked = false;
  // Cells of the parent task: ids up to this keep their structure.
  int InheritedCellIdLimit = 0;
  TCutlines Cutlines;

private:
  TRpProject *project_;
  std::unique_ptr<taskmodel::TReport> report_;
  std::unique_ptr<TRPdatagrid> grid_;
  bool modified_ = false;
  // The size of the file last written: the next write's buffer starts at
  // it, so a sheet of some hundred kilobytes is not copied as it grows.
  std::size_t lastFileSize_ = 0;
  bool indexing_ = false;
  int nextId_ = -1; // -1 until the first id is handed out
  std::map<int, TRPCell *> byId_;
};

} // namespace designer::model
