/*
 * Keeps the labels that stand outside a report's grid. The cells are owned by the report's
 * HeadCells list and this class works on it by reference, so the pointers it hands out last only
 * as long as their entries there. New titles are measured, placed against the grid's stored sizes,
 * named and then filed through AddHeadCell.
 */
#include "taskmodel/reports/report_labels.h"

#include <algorithm>

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

int TReportLabels::HeadCellCount() const {
  return static_cast<int>(r_.HeadCells.size());
}

THeadCell *TReportLabels::HeadCellAt(int index) const {
  // at() throws for an index out of range; a negative one turns into a huge unsigned value and
  // throws as well.
  return r_.HeadCells.at(static_cast<std::size_t>(index)).get();
}

void TReportLabels::ClearNamedCells() {
  r_.HeadCells.clear();
}

// Names compare without regard to case; with duplicates the first one filed wins.
THeadCell *TReportLabels::HeadCellByName(std::string_view name) const {
  for (const auto &cell : r_.HeadCells)
    if (gbk::SameText(static_cast<THeadMainCell *>(cell->MainCell())->Name, name))
      return cell.get();
  return nullptr;
}

THeadCell *TReportLabels::AddHeadCell(std::unique_ptr<THeadCell> cell) {
  r_.HeadCells.push_back(std::move(cell));
  return r_.HeadCells.back().get();
}

std::string TReportLabels::NewHeadCellName() const {
  // Takes the lowest free number: with HH1 and HH3 filed the next name is HH2.
  for (int n = 1;; ++n) {
    std::string name = "HH" + std::to_string(n);
    if (!HeadCellByName(name))
      return name;
  }
}

void TReportLabels::AlignHeadCells() {
  for (const auto &cell : r_.HeadCells)
    cell->HeadMainCell()->AlignToGrid();
}

THeadCell *TReportLabels::AddTitleCell(const std::string &text, int alignment,
                                       const TCellFont *font, bool above,
                                       const ITextMeasure &measure) {
  TCellFont titleFont{24, fsBold, 0, DefaultTitleFontName};
  if (font)
    titleFont = *font;
  TCellFont measureFont = font ? *font : TCellFont{24, 0, 0, DefaultCellFontName};
  const int width = measure.TextWidth(measureFont, text);
  const int height = measure.TextHeight(measureFont, text);
  const int gridWidth = r_.Geometry().StoredColWidthSum();
  int gridHeight = 0;
  for (int h : r_.RowHeights)
    gridHeight += h;
  // With origin 10, grid width 400 and text width 100, left gives 10, right 405 - 100 = 305 and
  // centre 10 + 150 = 160. A centred title wider than the grid is stopped at 0.
  int left = r_.GridOriginX;
  if (alignment == 1)
    left = gridWidth + r_.GridOriginX - width - 5;
  else if (alignment == 2)
    left = std::max(0, r_.GridOriginX + (gridWidth - width) / 2);
  const int top = above ? r_.GridOriginY - height - 30 : gridHeight + r_.GridOriginY + 10;

  auto cell = std::make_unique<THeadCell>(&r_);
  THeadMainCell *main = cell->HeadMainCell();
  main->Kind = ckText;
  main->Text = text;
  main->Name = NewHeadCellName();
  main->Rect = {left, top, left + width, top + height};
  main->SavedRect = main->Rect;
  main->Visible = true;
  main->Flags = 169;
  main->Font = titleFont;
  return AddHeadCell(std::move(cell));
}

void TReportLabels::FitLabelWidths(const ITextMeasure &measure) {
  for (const auto &cell : r_.HeadCells) {
    THeadMainCell *main = cell->HeadMainCell();
    if (main->IsPicture() || main->Text.empty())
      continue;
    const int width =
        static_cast<int>(common::RoundHalfAwayInt(measure.TextWidth(main->Font, main->Text) * 1.1));
    main->Rect.Right = main->Rect.Left + width;
    // The new width moves only the right edge, so a right-aligned or centred label has to be
    // placed again.
    main->AlignToGrid();
  }
}

} // namespace taskmodel
