// The base of the builders that generate calculated analysis sheets: a
// fresh sheet of framed numeric cells, merged blocks, titles, data and
// text cells, formulas, range texts for SUM and RANK, and slanted-line
// header cells.
//
// Protocol: the caller makes the builder, calls NewReport (a derived one
// checks its model first and sets RowCount and ColCount), then BuildCells
// (which sizes the grid, makes every position a single numeric cell and
// calls SetReportProperties); the derived builder then fills the cells and
// calls the report's AfterLoad. The caller takes the report (TakeReport);
// the builder never frees a report it handed over.
//
// Text is measured through the measure given (the font service in the
// program, fixed metrics in tests); without one, widths stay as they are.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace taskmodel {
class ITextMeasure;
class TCell;
class THeadCell;
class TMainCell;
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

// Left column, top row, right column, bottom row; 0-based, inclusive.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

inline constexpr int GeneratedRowHeight = 24;
inline constexpr int GeneratedColWidth = 100;
inline constexpr int GeneratedOriginX = 3;
inline constexpr int GeneratedOriginY = 60;

class TRpfFactory {
public:
  TRpfFactory(taskmodel::TTask &task, calc::TTaskCalc *calc) : Task(task), Calc(calc) {}
  virtual ~TRpfFactory();
  TRpfFactory(const TRpfFactory &) = delete;
  TRpfFactory &operator=(const TRpfFactory &) = delete;

  // The column's width from its main cell's text: the width of "啊" times
  // the text's bytes, kept within 100..240; an empty text changes nothing.
  virtual void FitColumnWidth(taskmodel::TCell &cell);
  // A new, empty calculated report with the evaluation order "||".
  virtual void NewReport();
  virtual void BuildCells();
  virtual void SetReportProperties() = 0;

  void SetColCount(int count) { ColCount = count; }
  void SetRowCount(int count) { RowCount = count; }
  // A title label (0 left, 1 right, 2 centred) in the default title font.
  taskmodel::THeadCell *AddHeadCell(const std::string &text, int alignment, bool above);
  bool RectInGrid(const TGridRect &rect) const;
  // Inside the grid, not cutting a merged block, and holding a main
  // position besides its top-left one.
  bool CanMerge(const TGridRect &rect) const;
  bool MergeCells(const TGridRect &rect);
  void MarkBlockEdges(int top, int bottom, int right, int left);
  // A reference naming no cell does nothing; a formula that does not
  // compile keeps an empty compiled form.
  void SetCellFormula(const std::string &reference, const std::string &formula);
  void SetCellType(taskmodel::TCell &cell, char letter);
  void SetDefaultBorders(taskmodel::TCell &cell);
  // "A1:C3" of the rectangle's corner main cells; empty outside the grid.
  std::string RangeText(const TGridRect &rect) const;
  // The accepted main cells as names and runs "A1:C1", comma-separated;
  // along rows when the block is wider than high, else along columns.
  std::string CellListText(const TGridRect &rect,
                           const std::function<bool(taskmodel::TMainCell &)> &accept = {}) const;
  // Labels separated by the byte 2; `count` lines (1 to 3), `flag` picks
  // the preset's orientation.
  void MakeSlantHeader(taskmodel::TCell &cell, const std::string &labels, bool flag, int count);

  std::unique_ptr<calc::TCalcReport> TakeReport();

  int ColCount = 0;
  int RowCount = 0;
  std::unique_ptr<calc::TCalcReport> Report;
  taskmodel::TTask &Task;
  calc::TTaskCalc *Calc;
  const taskmodel::ITextMeasure *Measure = nullptr;
};

// The properties of a dynamic analysis's temporary sheet: kind 2 at 100%,
// visible, its caption and alias, name and group.
void SetDynamicSheetProperties(taskmodel::TReport &report, const std::string &caption,
                               const std::string &name, const std::string &group);
// As SetCellType, then the width and decimals given.
void PutDataCell(TRpfFactory &factory, taskmodel::TCell &cell, char letter, int decimals,
                 int width);
// A text cell holding the text, aligned 0 left, 1 right, else centred;
// nothing for a null cell.
void PutTitleCell(TRpfFactory &factory, taskmodel::TCell *cell, const std::string &text,
                  int alignment);
// A ";" key=value preset: BiasCnt lines "Bias<n>", LabelCnt labels with
// "Label<n>HorzRate" and "Label<n>VertRate", appended to the cell's.
void ApplySlantPreset(const std::string &preset, taskmodel::TMainCell &cell);
// The adjust-data head cell's text of the task's first data report that
// has one (not the unit list), without its bytes of code 32 and below.
std::string AnalysisUnitLine(const taskmodel::TTask &task);
// Up to three lines above the grid: the title (楷体_GB2312 24 bold,
// centred), the period text (宋体 13, centred) and the unit line (宋体 13,
// right-aligned), each left out when empty.
void AddAnalysisTitles(const taskmodel::TTask &task, calc::TCalcReport &report,
                       const std::string &title, const std::string &periodText,
                       const taskmodel::ITextMeasure &measure);

} // namespace analysis
