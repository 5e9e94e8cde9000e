// What the view's tests share: a grid drawn as people see it (black
// borders, 9-point text, grey labels) and the view painted into an image.
#pragma once

#include <QImage>
#include <QPainter>

#include "sheet/windows/rp_sheet.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace sheettest {

inline void FormatSheetGrid(TReport &report, std::uint32_t labelColor) {
  for (int row = 0; row < report.RowCount; ++row)
    for (int c = 0; c < report.ColCount; ++c) {
      TMainCell *main = report.CellAt(row, c)->MainCell();
      for (auto &border : main->Borders)
        border = {0, 1, 0};
      main->Font.Size = 9;
      if (main->IsLabel())
        main->BkColor = static_cast<std::int32_t>(labelColor);
    }
  report.LabelsButtonFace = false;
}

inline QImage SheetPicture(sheet::TRpSheet &view) {
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  view.PaintTo(painter, image.rect());
  return image;
}

} // namespace sheettest
