// The print options of one report, and the keys they are stored under.
//
// A report keeps its print options in three stored forms:
//   - the print block of the report file (flags, margins, rates, rows per
//     page: report_files/stream_blocks.h), a fixed layout without keys;
//   - the report file's extended properties ("FloatRowCount=30;..."), read
//     and written through the keys of PrintOptionKeys' ReportKey column;
//   - the layout lines of a report text definition ("PreViewRate=1" CR LF
//     ...), written in the order of PrintOptionKeys (TextKey column).
// The member initialisers below are the defaults of every form: a report
// made new, a file without a key and a text definition all start from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "taskmodel/model/model_stream.h"

namespace taskmodel {

struct TPrintOption {
  TRect Margins{20, 20, 20, 20}; // millimetres
  bool VCenter = true;
  bool HCenter = true;
  bool Landscape = false;
  // AutoFit shrinks the table to the paper, FillScreen stretches it to the
  // page; a linked table prints with both.
  bool AutoFit = true;
  bool FillScreen = true;
  std::int32_t PrintRate = 100; // percent
  std::int32_t PreViewRate = 100;
  std::int32_t PageType = 9;
  std::int32_t PageWidth = 2100; // tenths of a millimetre
  std::int32_t PageHeight = 2970;
  std::string PrinterName;
  std::int32_t RowsPerPage = 0;
  bool AlwaysHead = true;
  bool SumOnPerPage = true;
  // The stored forms, kept so an unchanged print block writes back the
  // bytes it was read from: the SumOnPerPage byte and flag bits 6 and 7.
  std::uint8_t SumOnPerPageByte = 1;
  std::uint8_t SpareFlagBits = 0;
  // A fixed table printed on several pages: rows and columns per page, and
  // the leading rows and columns every page repeats.
  std::int32_t FloatRows = 30;
  std::int32_t FloatCols = 8;
  std::int32_t FixedRows = 0;
  std::int32_t FixedCols = 0;
  bool MultiPage = false;
  // Only the text definition carries these; no report file keeps them.
  bool ColorPrint = false;
  std::int32_t InplacePlanarRowCount = 0;
  double HeaderFontSizeRate = 1;
  bool ZoomHeaderFontByViewRate = false;
  double CellFontSizeRate = 1;
  bool ZoomCellFontByViewRate = false;
  bool NeedPageNum = false;
};

// How one key's value is written.
enum class TPrintKeyKind : std::uint8_t {
  Int,       // the number
  Bool,      // "true"/"false"; read back only from exactly "true"
  Text,      // the text; an empty stored text leaves the option
  Float,     // the number in the shortest form
  Percent,   // a percent field written as a rate (150 as 1.5)
  BoolAsInt, // 1 or 0
  Margins,   // "left=..;top=..;right=..;bottom=.."
  Landscape, // "poLandscape", written only when set
  PrintMode, // "autofit", "fillscreen" or "proportional" from the two flags
  PrintZero, // the report's own PrintZero, given to the writer
};

struct TPrintOptionKey {
  using TField =
      std::variant<std::monostate, std::int32_t TPrintOption::*, bool TPrintOption::*,
                   std::string TPrintOption::*, double TPrintOption::*, TRect TPrintOption::*>;
  std::string_view TextKey;   // in a text definition; empty when not written there
  std::string_view ReportKey; // in the report file's extended properties; empty when none
  TPrintKeyKind Kind;
  TField Field;
  bool PagingOnly = false; // written for variable-length reports only
  // The place among the report file's keys, which a file without them
  // gets appended in this order.
  std::int8_t ReportSlot = -1;
};

// Every stored key, in the order the text definition writes them.
std::span<const TPrintOptionKey> PrintOptionKeys();
// The extended-property keys in the order the report file appends them.
std::span<const TPrintOptionKey *const> ReportPrintOptionKeys();

// 0 proportional, 1 fill screen, 2 fit to paper, as the text form names
// them.
std::uint8_t PrintModeOf(const TPrintOption &option);

} // namespace taskmodel
