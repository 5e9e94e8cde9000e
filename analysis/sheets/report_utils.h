// Small report and cell routines the analysis builders and tools share:
// report kinds and their words, file-name cleaning, rectangles, periods of
// the same season across years and conditions evaluated on a report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/model/model_stream.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class ITextMeasure;
class THeadMainCell;
class TReport;
} // namespace taskmodel

namespace analysis {

struct TPeriodEnv;

// Kinds 0 and 1; kinds 2 and above.
bool IsDataReportKind(int kind);
bool IsStatReportKind(int kind);
// The position of the word among the stored report-type words, compared
// exactly; 0 for any other word.
int ReportTypeOfName(std::string_view word);
// The kind stored in a report file's head; false when the file is missing
// or its head is short or its type code unknown.
bool PeekRpfKind(const std::string &path, int &kind);
// "/", "\", blank, ":", "*", "?", "|", double quote, "<" and ">" become
// "_" (second bytes of double-byte characters are left alone).
std::string SafeFileName(std::string_view text);
bool IsSafeFileName(std::string_view text);
inline std::string CleanReportName(std::string_view name) {
  return SafeFileName(name);
}
bool PointInCellRect(int x, int y, const taskmodel::TRect &rect);
bool CellInRange(int row, int col, const taskmodel::TRect &rect);
// The task's periods ending with characters 5 to 8 of the current period;
// none for a yearly task.
std::vector<std::string> SamePeriodEachYear(const TPeriodEnv &env);
// A text cell's text without its characters of code 32 and below; a data
// cell's detail name, or the reference itself when that is empty or the
// reference names no cell.
std::string NamedCellCaption(const std::string &reference, const taskmodel::TReport &report);
// An expression (source text) on the report's current record: its text,
// empty for an empty expression; and whether it holds (true when empty).
std::string EvalReportText(calc::TTaskCalc &calc, taskmodel::TReport &report,
                           const std::string &expression);
bool EvalReportCondition(calc::TTaskCalc &calc, taskmodel::TReport &report,
                         const std::string &expression);
// Same name (exact), size and style.
bool SameFont(const taskmodel::TCellFont &a, const taskmodel::TCellFont &b);
// The text's width in the font plus 4.
int TextWidthPadded(const taskmodel::ITextMeasure &measure, const taskmodel::TCellFont &font,
                    std::string_view text);
// Lines the text needs at the width (the padded width divided, rounded
// up); 1 for a width below 1.
int LineCount(const taskmodel::ITextMeasure &measure, const taskmodel::TCellFont &font,
              std::string_view text, int width);
// The first named head or tail cell with the largest font; nullptr when
// the report has none.
taskmodel::THeadMainCell *LargestFontCell(taskmodel::TReport &report);
// 0 left, 1 right, 2 centred: stored as the head alignment option, then
// the cell moved to it against the grid; other values only move it.
void SetCellHorzAlign(taskmodel::THeadMainCell &cell, int alignment);
// The period text of the report's filter option ("从" first "到" last for
// several periods) written into the "ABBQ" item of every head or tail cell
// and every grid label whose text shows "%ABBQ%", where the label's
// macros read it. Nothing for a report without analysis object or filter.
void StampPeriodText(taskmodel::TReport &report, const TPeriodEnv &env);
// Sets the record-changed mark of every report to the flag.
void MarkReportsChanged(bool changed, const std::vector<taskmodel::TReport *> &reports);

} // namespace analysis
