// Laying a report out on paper: the page description (TPrintInfo) built
// for one report and one kind of output, the print scales, the records per
// page of a variable-length table, the page count and the page slices of a
// multi-page fixed table. Painting the pages is page_canvas.h's.
//
// Page geometry is in logical units of 1/96 inch. Report geometry is in
// the report's zoomed pixels; every measuring step sets both zoom factors
// to 1.0 (or to the print scales) and restores them on every way out
// (TReportPrintGuard), so the report looks the same after a layout as
// before it. Three page models:
//   - a fixed table prints on one page;
//   - a fixed table with MultiPage is cut into slices of FloatRowCount rows
//     and FloatColCount columns, the first FixRowCount rows and FixColCount
//     columns repeated on every slice;
//   - a variable-length table prints RowsPerPage records per page in the
//     place of its data row.
// A fixed report holding exactly one linked cell takes its page count from
// the linked table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/text/print_option.h"

namespace sheet::model {

inline constexpr const char *PrinterAccessFailedText = "访问打印机失败！";
// Screen pixels (logical units) per inch.
inline constexpr int kLogicalDpi = 96;

// First column, first row, row count, column count of the grid.
struct TPageSlice {
  int Col = 0;
  int Row = 0;
  int RowCount = 0;
  int ColCount = 0;
  bool operator==(const TPageSlice &) const = default;
};

struct TPrintInfo {
  bool FillBackground = false;
  taskmodel::TRect PageRect{};
  bool FullEmptyRows = true;
  taskmodel::TRect Margins{};
  int RowsPerPage = 0;
  int PageCount = 1;
  double PreviewRate = 1.0;
  bool AlwaysHead = true;
  float ScaleX = 1.0f;
  float ScaleY = 1.0f;
  // 0 totals on the last page only, 1 page subtotals on the others, 2 the
  // total row on every page.
  std::uint8_t SumMode = 1;
  bool VCenter = true;
  bool HCenter = true;
  bool DrawHeadArea = true;
  bool NoOuterFrame = false;
  bool KeepBottomFrame = false;
  bool DrawRowsBelowData = true;
  bool PrintPageNumber = false;
  bool EmptyForm = false;
  // The report's cut into pages (LayoutPages takes them from its options,
  // whose defaults they start from).
  int FloatRowCount = taskmodel::TPrintOption{}.FloatRows;
  int FloatColCount = taskmodel::TPrintOption{}.FloatCols;
  int FixRowCount = taskmodel::TPrintOption{}.FixedRows;
  int FixColCount = taskmodel::TPrintOption{}.FixedCols;
  bool MultiPage = false;
  int FirstPageNumber = 1;
  std::vector<TPageSlice> Pages;
  // The loaded documents of document cells (their names; paper shows no
  // cell icon); unset, document cells print empty.
  TDocumentFaceOf DocumentFace;
};

// The records of a variable-length report's table that print: the current
// unit's rows for the current period, in the table's index order.
class IPrintTable {
public:
  virtual ~IPrintTable() = default;
  virtual void First() = 0;
  // Moves n records forward; how many it moved.
  virtual long SkipBy(long n) = 0;
  virtual bool AtEnd() const = 0;
  // The current record number; -1 when none.
  virtual long RecordNumber() const = 0;
  virtual bool GotoRecNo(long recNo) = 0;
  // Records from the first to the end; the position is kept.
  virtual long CountRecords() = 0;
  virtual std::string FieldText(std::string_view field) = 0;
  virtual std::string TagName() const = 0;
  virtual void SetTag(const std::string &tag) = 0;
};

// A report table as the printer reads it; a field the table lacks reads
// empty.
class TDatasetPrintTable : public IPrintTable {
public:
  explicit TDatasetPrintTable(taskmodel::TRpDataset &table) : table_(table) {}
  void First() override { table_.GoTop(); }
  long SkipBy(long n) override { return table_.SkipBy(n); }
  bool AtEnd() const override { return table_.AtEnd(); }
  long RecordNumber() const override { return table_.RecordNumber(); }
  bool GotoRecNo(long recNo) override { return table_.GotoRecNo(recNo); }
  long CountRecords() override { return table_.CountRecords(); }
  std::string FieldText(std::string_view field) override;
  std::string TagName() const override { return table_.TagName(); }
  void SetTag(const std::string &tag) override { table_.SetTag(tag); }

private:
  taskmodel::TRpDataset &table_;
};

// What printing needs of the open task.
class IPrintTask {
public:
  virtual ~IPrintTask() = default;
  // The open table of a variable-length report, opened when it is not;
  // nullptr when it has none.
  virtual IPrintTable *PlanarTable(taskmodel::TReport &report) = 0;
  // The switch of the command that prints empty forms.
  virtual bool PrintEmptyForms() const { return false; }
  // The task option "dynamicPageNumber" is "true".
  virtual bool DynamicPageNumber() const { return false; }
  // Around a print job: a task in rounding-balance mode shows its adjusted
  // values on paper, and shows what it showed before afterwards.
  virtual void BeginPrintJob() {}
  virtual void EndPrintJob() {}
  // The loaded documents of document cells as paper shows them; unset,
  // document cells print empty.
  virtual TDocumentFaceOf DocumentFaces() { return {}; }
};

// Begins a print job of the task and ends it on every way out.
class TPrintJobScope {
public:
  explicit TPrintJobScope(IPrintTask &task) : task_(task) { task_.BeginPrintJob(); }
  ~TPrintJobScope() { task_.EndPrintJob(); }
  TPrintJobScope(const TPrintJobScope &) = delete;
  TPrintJobScope &operator=(const TPrintJobScope &) = delete;

private:
  IPrintTask &task_;
};

// Puts back what printing changes on a report for one step: zoom, grid
// offset, row heights, column widths and the head/tail cells' rectangles.
class TReportPrintGuard {
public:
  explicit TReportPrintGuard(taskmodel::TReport &report);
  ~TReportPrintGuard();
  TReportPrintGuard(const TReportPrintGuard &) = delete;
  TReportPrintGuard &operator=(const TReportPrintGuard &) = delete;

private:
  taskmodel::TReport &report_;
  float zoomX_, zoomY_;
  std::int32_t originX_, originY_;
  std::vector<std::int32_t> rowHeights_, colWidths_;
  std::vector<taskmodel::TRect> headRects_;
};

// Millimetres to logical units, each axis rounded.
taskmodel::TRect MillimetresToPixels(const taskmodel::TRect &mm);
// The totals mode of the options (the stored byte while it agrees with
// the flag).
std::uint8_t SumModeOf(const taskmodel::TPrintOption &options);
// The variable-length table's data-row height in stored pixels.
int DataRowHeight(const taskmodel::TReport &report);

// Measuring at the report's current zoom. The content of page `page`: the
// grid (or the page's slice with the fixed corner), with DrawHeadArea the
// grid offset and the head/tail cells; a variable-length table without its
// data row (and without the total row when rows below the data are left
// out).
taskmodel::TPoint PageContentExtent(const taskmodel::TReport &report, const TPrintInfo &info,
                                    int page);
// Scales that fit page `page` into the area inside the margins.
void FitPageScales(taskmodel::TReport &report, TPrintInfo &info, int page);
// Records of a variable-length table that fit a page at the print scales.
int RowsThatFit(taskmodel::TReport &report, const TPrintInfo &info);
// The slices of a multi-page table at zoom 1.0, across first, then down.
std::vector<TPageSlice> BuildPageSlices(const taskmodel::TReport &report, const TPrintInfo &info);
// Scales, records per page, page count, centring and slices; `table` is
// the variable-length table's (nullptr: no records).
void LayoutPages(taskmodel::TReport &report, TPrintInfo &info, IPrintTable *table);

// The page description of a report for a page of `pageSize` logical
// units (the printer's settings already applied). Raises
// PrinterAccessFailedText on any failure.
void PreparePrintInfo(taskmodel::TReport &report, TPrintInfo &info, taskmodel::TPoint pageSize,
                      IPrintTask &task);

// The grid's one linked cell naming an existing variable-length report;
// nullptr when it holds none or more than one.
taskmodel::TMainCell *SingleLinkedCell(const taskmodel::TReport &report);
// The page descriptions of a linked table painted into a cell rectangle:
// for paper and for the sheet.
void BuildLinkedPrintInfo(taskmodel::TReport &linked, const taskmodel::TlinkInfor &link,
                          const taskmodel::TRect &cellRect, TPrintInfo &info, IPrintTask &task);
void BuildLinkedSheetInfo(taskmodel::TReport &linked, const taskmodel::TlinkInfor &link,
                          const taskmodel::TRect &cellRect, TPrintInfo &info, IPrintTask &task);

} // namespace sheet::model
