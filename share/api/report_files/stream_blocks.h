// Small record blocks of the report files: the byte that stores a report's
// kind, and the print block.
//
// Print block: one flags byte (bit 0 VCenter, 1 HCenter, 2 landscape,
// 3 FitToPaper, 4 FillPrintArea, 5 AlwaysHead), the margin as four integers
// (left, top, right, bottom), PrintRate and PreViewRate (integers); reports
// of kinds 1 and 3 add RowsPerPage (integer) and SumOnPerPage (byte). So the
// block is 25 bytes, or 30 for those kinds. Flag bits 6 and 7 and the
// SumOnPerPage byte are kept as read, so a block read and written back
// unchanged gives the same bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

inline constexpr std::uint8_t UnitListTypeCode = 4;
// The code a report of the kind is stored with; the unit-list report, a
// fixed table, is stored as UnitListTypeCode.
std::uint8_t ReportTypeCode(int kind, bool isUnitListReport);
// The report kind a stored code means; -1 for the codes no writer produces
// (9, 11 and above), which the file reader refuses as damaged.
int ReportKindOfCode(std::uint8_t code);

// Whether reports of the kind store RowsPerPage and SumOnPerPage.
bool PrintBlockHasPaging(int kind);

void WritePrintBlock(rtl::TStream &stream, int kind, const TPrintOption &options);
// Reads into a copy and assigns only when the whole block was read.
void ReadPrintBlock(rtl::TStream &stream, int kind, TPrintOption &options);

// Appends the names, without extension, of the folder's ".COD" files
// (sub folders are not searched); code definitions are offered from them.
void ListCodeFileNames(std::string_view folder, rtl::TStringList &list);

} // namespace taskmodel
