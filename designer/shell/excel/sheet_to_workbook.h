// Report sheets written as worksheets of an .xlsx workbook for people to
// read: the grid's sizes, merged blocks, borders, alignments and fonts,
// the fixed texts, a description of each data cell in the sheet's display
// mode and a title row from the largest header text. Each page starts as
// thin lines around every cell in 宋体 10, right-aligned and centred; the
// cells then write what differs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xls/cell_format.h"
#include "taskmodel/model/model_stream.h"

namespace xls {
class TXlsxBook;
}

namespace designer::model {
class TRPCell;
class TRPForm;
} // namespace designer::model

namespace designer::shell::excel {

// "B1(简称)": the code and the short name, else the full name; the code
// alone when both are empty.
std::string PageSheetName(const model::TRPForm &sheet);
// Every CR LF a single LF.
std::string ToExcelLineBreaks(std::string text);
// What a data cell shows in the display mode, untagged; empty in mode 1
// and outside 2..14.
std::string CellDescription(const model::TRPCell &cell, int mode);
// The header or footer text of the largest font (the first of equals),
// empty when there is none or its text is empty.
bool TitleOf(const model::TRPForm &sheet, std::string &text, taskmodel::TCellFont &font);
// A border line as the page writes it (its colour is not written).
xls::TXlsBorder PageSideOf(const taskmodel::TLineRecord &line);

// Hears (cell, cells) of the page being written; false stops the write.
using TPageProgress = std::function<bool(int cell, int cells)>;

// Writes the sheet as the next worksheet of the book; false when stopped.
bool WritePage(xls::TXlsxBook &book, model::TRPForm &sheet, const TPageProgress &progress = {});

// Hears (page, pages) before each page and (cell, cells) within it.
struct TWriteProgress {
  std::function<bool(int page, int pages)> Page;
  TPageProgress Cell;
};
// The sheets as one workbook at the system path; raises rtl::Exception
// when it cannot be written (nothing is left behind then) and returns
// false, writing nothing, when stopped.
bool WriteWorkbook(const std::vector<model::TRPForm *> &sheets, std::string_view path,
                   const TWriteProgress &progress = {});

} // namespace designer::shell::excel
