// Report sheets made from worksheets read with their layout
// (xls::TReadBook::ReadWithLayout). Two fillings: the workbook one, used
// by the new-task wizard, takes the worksheet from A1 with Excel's sizes
// plus two pixels and a neighbour rule for sides without a line; the .xls
// import takes the used area only, sizes as the file keeps them and its own
// line table, and for a variable-length table the header rows with two
// data rows below. Neither shows a window; the shell's commands
// (excel_commands.h) ask and tell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "taskmodel/model/model_stream.h"

namespace taskmodel {
class ITextMeasure;
}
namespace xls {
class TReadSheet;
struct TXlsBorder;
} // namespace xls

namespace designer::model {
class TRPForm;
class TRpProject;
} // namespace designer::model

namespace designer::shell::excel {

// A grid holds one cell object per place: a worksheet whose area needs
// more than this many is refused with the grid bounds.
inline constexpr std::int64_t MaxImportCells = 1000000;

// Why the worksheet cannot become a grid of `rows` by `cols` (its name
// and size in the text), empty when it can.
std::string AreaFault(const xls::TReadSheet &sheet, int rows, int cols);

// Rounded to the nearest integer, halves to the even neighbour.
int RoundEven(double value);
// A worksheet row of `points` and a column of `width` characters as the
// workbook filling sizes them.
int RowPixelsOfPoints(double points);
int ColumnPixelsOfWidth(double width);
// 0xRRGGBB as the system's colour value 0x00BBGGRR.
std::int32_t SystemColorOf(std::uint32_t rgb);
// One side as the workbook filling takes it (no line: a thin solid line).
taskmodel::TLineRecord WorkbookSideLine(const xls::TXlsBorder &side);
// One side as the .xls import takes it over the grid's own line.
taskmodel::TLineRecord ImportSideLine(const xls::TXlsBorder &side, taskmodel::TLineRecord line);

// The workbook filling: a grid from A1 to the last used cell of the
// worksheet (AreaFault must have passed) on a sheet of the task. Texts are
// trimmed at the front; long texts spread over the empty cells beside
// them when a measure is given.
std::unique_ptr<model::TRPForm> SheetFromWorksheet(model::TRpProject *task, const std::string &code,
                                                   int kind, const xls::TReadSheet &sheet,
                                                   const taskmodel::ITextMeasure *measure);

// The .xls import: rows and columns its grid takes for the kind (the
// header rows of a variable-length table, without the two added rows).
void ImportArea(const xls::TReadSheet &sheet, int kind, int &rows, int &cols);
// The sheet of the kind the worksheet becomes (AreaFault must have
// passed for ImportArea's size); the digit "8" of a column record's font
// measures its width.
std::unique_ptr<model::TRPForm> ImportWorksheet(model::TRpProject *task, const std::string &code,
                                                int kind, const xls::TReadSheet &sheet,
                                                const taskmodel::ITextMeasure &measure);

} // namespace designer::shell::excel
