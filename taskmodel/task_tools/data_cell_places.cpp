/*
 * Finds where a report's data begins and checks texts of the form report=cells, the cells being a
 * comma-separated list of references or ranges. CheckCellMapping looks up the report, expands
 * ranges and throws on the first piece that does not hold. CheckCellMappingText runs it and turns
 * the exception into a returned message.
 */
#include "taskmodel/task_tools/data_cell_places.h"

#include <vector>

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/report_file_loader.h"

namespace taskmodel {

// The two results are found apart: row is the first row holding a data cell, col the leftmost
// column over all rows. Data cells at (2,3) and (4,1) give row 2 and col 1, a position that need
// not be a data cell. Without data cells both arguments keep the caller's values.
void FirstDataCellRowCol(const TReport &report, int &row, int &col) {
  int firstRow = -1, firstCol = -1;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c) || report.CellAt(r, c)->MainCell()->IsLabel())
        continue;
      if (firstRow < 0)
        firstRow = r;
      if (firstCol < 0 || c < firstCol)
        firstCol = c;
    }
  if (firstRow >= 0) {
    row = firstRow;
    col = firstCol;
  }
}

namespace {

// The reference names a data cell of the report (numeric when asked).
bool MappingCellIsData(const TReport &report, const std::string &ref, bool numeric) {
  const std::size_t arrow = ref.find("->");
  if (arrow != std::string::npos && !gbk::SameText(rtl::Trim(ref.substr(0, arrow)), report.Name))
    return false;
  TCell *cell = report.CellByRef(ref);
  if (!cell || !cell->IsMaincell() || cell->MainCell()->IsLabel())
    return false;
  const char letter = cell->MainCell()->DataCell()->TypeLetter();
  return !numeric || letter == 'I' || letter == 'N';
}

} // namespace

void CheckCellMapping(const TTask &task, std::string_view text, bool numeric) {
  const std::size_t eq = text.find('=');
  const std::string name = rtl::Trim(text.substr(0, eq));
  const TReport *report = name.empty() ? nullptr : FileReportOf(task, name);
  if (!report)
    throw rtl::Exception(MappingReportMissingText);
  const std::string items =
      eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
  for (const std::string &piece : common::SplitToArray(items, ",")) {
    const std::string item = rtl::Trim(piece);
    std::vector<std::string> refs;
    // A piece with a colon is a range, which must expand to at least one reference; any other
    // piece is taken as one reference.
    if (item.find(':') == std::string::npos) {
      refs.push_back(item);
    } else {
      bool blank = false;
      refs = ExpandCellArrayItems(*report, item, blank);
      if (refs.empty())
        throw rtl::Exception(MappingLeadText + items + item + MappingInvalidText);
    }
    for (const std::string &ref : refs)
      if (!MappingCellIsData(*report, ref, numeric))
        throw rtl::Exception(std::string(text) + MappingCellInvalidText + ref);
  }
}

std::string CheckCellMappingText(const TTask &task, std::string_view text, bool numeric,
                                 const std::function<void(const std::string &)> &showError) {
  try {
    CheckCellMapping(task, text, numeric);
  } catch (const rtl::Exception &e) {
    // The callback may be empty; the message is returned either way.
    if (showError)
      showError(e.Message);
    return e.Message;
  }
  return std::string();
}

} // namespace taskmodel
