// Where the design program reads and writes a report file otherwise than
// the runtime. Both go through the one reader and writer of
// report_file.h; the design program passes DesignReportFileRules (with its
// text measure), which adds:
//   reading  - a data cell whose id another cell of the report had already
//              (head/tail cells first, then the grid row by row) takes the
//              next id above every id of the report, in reading order, so
//              that ids are unique;
//            - text and data head/tail cells are refitted (below);
//   writing  - the report is marked visible;
//            - the dependent reports keep the form they were read in;
//            - the rightmost block of a row stores its right border and
//              the lowest block of a column its bottom one (position
//              flags 64 and 16) when it has a line there, whatever the
//              flags were before the grid was edited; other flags stay as
//              read, so that a file keeps its bytes; a merged block is
//              written once, at its main position;
//            - text and data head/tail cells are refitted.
// Refitting a head/tail cell: its bottom becomes its top plus the height
// of "啊Ag外y" plus 4, and it widens to its text followed by "但是" when
// that is wider. Refitting a refitted cell changes nothing, so an
// unchanged sheet keeps its bytes once it was saved by the designer.
//
// The dependent-report text keeps the form it was read in (a tab part,
// the list repeated as a last text); the runtime writes its own (the tab,
// no repetition). Under both rules the font table lists
// the head/tail cells' fonts and then the grid's row by row, and a stream
// that ends early is refused.
//
// What a designer save may change in a sheet file read unchanged:
// DesignReportFileChanges.
#pragma once

#include <string>
#include <vector>

namespace taskmodel {

class ITextMeasure;
class THeadMainCell;
class TReport;
struct TRect;

struct TReportFileRules {
  bool Designer = false;
  // Measures head/tail texts for refitting; none leaves rectangles.
  const ITextMeasure *Measure = nullptr;
};
inline constexpr TReportFileRules RuntimeReportFileRules{};

inline TReportFileRules DesignReportFileRules(const ITextMeasure *measure) {
  return {true, measure};
}

// The fields of a sheet file that a designer save may give other bytes
// than the file had, each with where it stands.
const std::vector<std::string> &DesignReportFileChanges();

// The steps of the rules above, applied by the reader and the writer.
void MakeCellIdsUnique(TReport &report);
void RefitHeadCells(TReport &report, const ITextMeasure &measure);
// The rectangle one head/tail cell takes by that rule: refitted for text
// and data cells, as it stands for the others.
TRect FittedHeadRect(const THeadMainCell &cell, const ITextMeasure &measure);
void KeepOuterBorders(TReport &report);

} // namespace taskmodel
