// The head/tail cells of a report (TReport::Labels()): the labels above,
// beside and below the grid, filed under the names of their main cells
// ("HH1", "HH2", ...). The cells stay in the report's HeadCells, which its
// file reads and writes; their pixels are the geometry's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "taskmodel/cells/sheet_cell.h"

namespace taskmodel {

class TReport;

// Text widths in the fonts of cells. The program measures through the font
// service; tests give fixed metrics.
class ITextMeasure {
public:
  virtual ~ITextMeasure() = default;
  virtual int TextWidth(const TCellFont &font, std::string_view text) const = 0;
  virtual int TextHeight(const TCellFont &font, std::string_view text) const = 0;
};

class TReportLabels {
public:
  explicit TReportLabels(TReport &report) : r_(report) {}
  TReportLabels(const TReportLabels &) = delete;
  TReportLabels &operator=(const TReportLabels &) = delete;

  int HeadCellCount() const;
  THeadCell *HeadCellAt(int index) const;
  THeadCell *HeadCellByName(std::string_view name) const;
  // Files a head/tail cell under the name of its main cell.
  THeadCell *AddHeadCell(std::unique_ptr<THeadCell> cell);
  std::string NewHeadCellName() const;
  void AlignHeadCells();
  void ClearNamedCells();
  // A title label above or below the grid (alignment 0 left, 1 right, 2
  // centre), measured at zoom 1.
  THeadCell *AddTitleCell(const std::string &text, int alignment, const TCellFont *font, bool above,
                          const ITextMeasure &measure);
  // Head/tail labels with text become 1.1 times as wide as their text.
  void FitLabelWidths(const ITextMeasure &measure);

private:
  TReport &r_;
};

} // namespace taskmodel
