// The members of a sheet's cells that read their report: the store their
// parts live in, the block a cell spans, pixels, names and conditions. They
// live with the report because a cell comes before its report in the task
// model's order; the cell's own header only names the report.

#include "taskmodel/cells/sheet_cell.h"

#include "common/text/numeral_text.h"
#include "platform/rtl/text_case.h"

#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_links.h"

namespace taskmodel {

TMainCell::TMainCell(TCell *position) : Position(position) {}

std::unique_ptr<TMainCell> TCell::NewMainCell() {
  // The main cell is allocated from its report's cell store; a position without a report passes a
  // null store.
  return std::unique_ptr<TMainCell>(new (Report ? Report->CellStore() : nullptr) TMainCell(this));
}

std::unique_ptr<TMainCell> THeadCell::NewMainCell() {
  // A head cell's main cell has to be a THeadMainCell: TReportLabels::HeadCellByName casts it to
  // that type without a check.
  return std::unique_ptr<TMainCell>(new (Report ? Report->CellStore() : nullptr)
                                        THeadMainCell(this));
}

TMainCell::~TMainCell() {
  // Runs before the members are destroyed, so the report is given a pointer to a data cell that
  // still exists.
  if (Data && OwnerReport())
    OwnerReport()->ForgetDataCell(Data.get());
}

IDataCellReport *TMainCell::CellReport() const {
  return OwnerReport();
}

TDataCell *TMainCell::DataCell() {
  // The data part is made on first use, from the report's store when there is one. Other kinds of
  // cell get nullptr, so callers check the kind or the result.
  if (Kind != ckData)
    return nullptr;
  if (!Data) {
    TReport *report = OwnerReport();
    Data.reset(new (report ? report->CellStore() : nullptr) TDataCell(this));
  }
  return Data.get();
}

std::string TMainCell::FullName() const {
  std::string name = GetName();
  // A cell without a name yields an empty text rather than a bare "REPORT->".
  if (name.empty())
    return name;
  const TReport *report = OwnerReport();
  return (report ? report->Name : std::string()) + "->" + name;
}

int TMainCell::EndRow() const {
  int endRow = 0, endCol = 0;
  // The cell must belong to a report, and that report works out the block's end anew on each call.
  OwnerReport()->BlockEnd(Position->Row, Position->Col, endRow, endCol);
  return endRow;
}

int TMainCell::EndCol() const {
  int endRow = 0, endCol = 0;
  OwnerReport()->BlockEnd(Position->Row, Position->Col, endRow, endCol);
  return endCol;
}

TCellRange TMainCell::CellRange() const {
  int endRow = 0, endCol = 0;
  OwnerReport()->BlockEnd(Position->Row, Position->Col, endRow, endCol);
  // Column, row, then the rows and columns beyond the first: a block from row 2, column 1 to row
  // 4, column 2 gives {1, 2, 2, 1}.
  return {Position->Col, Position->Row, endRow - Position->Row, endCol - Position->Col};
}

TRect TMainCell::PixelRect() const {
  return OwnerReport()->Geometry().RangePixelRect(CellRange());
}

void TMainCell::SetLabelText(const std::string &text) {
  // A cell that is already a text label is left as it is, its text included.
  if (Kind == ckText)
    return;
  Kind = ckText;
  Text = text;
  if (Data) {
    // The report has to drop its reference before the data cell is freed.
    if (TReport *report = OwnerReport())
      report->ForgetDataCell(Data.get());
    Data.reset();
  }
}

bool TMainCell::CanCarryLink() const {
  const TReport *report = OwnerReport();
  // The comparison of Kind relies on the order of the report kinds: those from rkMultiDim on take
  // no links.
  return Kind != ckData && rtl::Trim(Text).empty() && report && !report->IsUnitReportName() &&
         report->Kind < rkMultiDim;
}

TRect THeadMainCell::PixelRect() const {
  const TReport *report = OwnerReport();
  const double zx = report ? report->ZoomX : 1.0;
  const double zy = report ? report->ZoomY : 1.0;
  // Each edge is scaled and rounded by itself, so two labels sharing an edge still share it when
  // zoomed. At zoom 1.5 edges 5 and 10 become 8 and 15.
  return {static_cast<int>(common::RoundHalfAwayInt(Rect.Left * zx)),
          static_cast<int>(common::RoundHalfAwayInt(Rect.Top * zy)),
          static_cast<int>(common::RoundHalfAwayInt(Rect.Right * zx)),
          static_cast<int>(common::RoundHalfAwayInt(Rect.Bottom * zy))};
}

bool THeadMainCell::IsVisible() const {
  if (!Visible)
    return false;
  if (DisplayCondition.hzexp.empty())
    return true;
  TReport *report = OwnerReport();
  // The label shows only when the result is exactly "TRUE"; any other result, or having a
  // condition but no report, hides it.
  return report && report->EvaluateFormula(DisplayCondition.hzexp) == "TRUE";
}

void THeadMainCell::AlignToGrid() {
  const TReport *report = OwnerReport();
  // Options 1, 2 and 3 mean left, right and centre; the others keep the label where it is.
  if (!report || HoriAlignOption == 0 || HoriAlignOption > 3)
    return;
  const int width = Rect.Right - Rect.Left;
  // Negative for a label wider than the grid: width 451 on a grid of 400 gives -51, and centring
  // starts it 25 left of the origin.
  const int spare = report->Geometry().StoredColWidthSum() - width;
  int left = report->GridOriginX;
  if (HoriAlignOption == 2)
    left += spare;
  else if (HoriAlignOption == 3)
    left += spare / 2; // truncated toward zero
  Rect.Left = left;
  Rect.Right = left + width;
}

bool THeadMainCell::IsAboveGridEnd() const {
  const TReport *report = OwnerReport();
  // The question matters only for planar reports; elsewhere a label counts as above the grid's
  // end.
  if (!report || !report->IsPlanar())
    return true;
  return report->Geometry().GridExtent().Y + report->Geometry().GridOffsetPixels().Y >
         PixelRect().Bottom;
}

TRect THeadMainCell::RowOrderRect() const {
  TRect r = PixelRect();
  const TReport *report = OwnerReport();
  if (!report)
    return r;
  const int top = report->Geometry().GridOffsetPixels().Y;
  // Labels that start above the grid keep their place.
  if (r.Top < top)
    return r;
  // Used when the label starts below the last row.
  int shift = report->RowCount + 1;
  int sum = top;
  for (int row = 0; row < report->RowCount; ++row) {
    sum += report->Geometry().RowHeightPixels(row);
    // Moves the label down one pixel for each row up to the one it starts in. With the grid at 20
    // and rows of 10, a label at 35 lies in the second row and moves to 37; one exactly on a
    // border counts to the upper row.
    if (sum >= r.Top) {
      shift = row + 1;
      break;
    }
  }
  r.Top += shift;
  r.Bottom += shift;
  return r;
}

} // namespace taskmodel
