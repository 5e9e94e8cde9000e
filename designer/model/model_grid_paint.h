// Painting a designer sheet: the grid cells as the sheet's display mode
// shows them, the header and footer objects, then the marks (block
// selection, current-cell frame, highlight, analysis areas). The runtime's
// sheet painter walks the cells meeting the clip, paints each merged block
// once and draws the borders; the designer paints each cell's background
// and content through its hooks, so the two programs share one painter.
//
// On paper (and on the screen while the task shows print colours) cells
// take their print colour and black text; grey marks of the screen (empty
// data-item boxes, prompts, handles) are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPainter>

#include "designer/model/model_grid.h"

namespace taskmodel {
class TFXQ;
class THeadMainCell;
} // namespace taskmodel

namespace designer::model {

class TRPDataHead;

// What data cells show (TRPForm::DisplayMode), in the order of the view
// commands "正常" to "分析区指标公式".
enum : std::uint8_t {
  dmNormal = 1,
  dmType = 2,
  dmName = 3,
  dmNullable = 4,
  dmAutoSum = 5,
  dmUnitAdjust = 6,
  dmCellId = 7,
  dmFieldName = 8,
  dmFormula = 9,
  dmDefaultValue = 10,
  dmNote = 11,
  dmCondition = 12,
  dmAreaCondition = 13,
  dmAreaIndicator = 14
};
inline constexpr std::uint8_t DisplayModeCount = 14;
inline constexpr const char *NotSetText = "未设置";
inline constexpr const char *ChartCellText = "统计图";
// A floating statistics report's floating rows or columns (screen only).
inline constexpr const char *FloatingMarkText = "浮动";

// Colours of the designer's painting (0xBBGGRR).
inline constexpr std::int32_t ButtonFaceColor = 0xF0F0F0;
inline constexpr std::int32_t InfoTipColor = 0xE1FFFF;
inline constexpr std::int32_t MarkedCellColor = 0x00FFFF; // yellow
inline constexpr std::int32_t ModeTextColor = 0x808080;

// What a data cell shows in the mode, without cell-id tags; empty when it
// shows nothing.
std::string DataCellModeText(const TRPCell &cell, int mode);
// The condition and the indicator an analysis area gives the cell; empty
// outside it or past the end of its lists.
std::string FxqCondition(const TRPCell &cell, const taskmodel::TFXQ &area);
std::string FxqIndicator(const TRPCell &cell, const taskmodel::TFXQ &area);

// The task shows print colours on the screen.
bool InPrintColorState(const TRPForm &sheet);

// Fills a cell's background (printing: its print colour), with the
// drop-down mark of code and enumeration input cells and the pick image
// of the cell the formula dialog pointed at last.
void PaintCellBackground(QPainter &painter, const TRPCell &cell, const taskmodel::TRect &cellRect,
                         bool printing, bool marked = false, bool pointed = false);

struct TGridPaintOptions {
  // The sheet's objects with their selection marks; a head or tail cell
  // none of them wraps is painted unselected.
  std::vector<TRPDataHead *> Objects;
};

// Screen painting: the cells and objects meeting the clip (sheet pixels),
// then the marks.
void PaintGrid(QPainter &painter, TRPdatagrid &grid, const taskmodel::TRect &clip,
               const TGridPaintOptions &options = {});
// Paper: the whole grid and its objects, every coordinate multiplied by
// the scales (x by hScale, y by vScale), no marks.
void PrintPaintGrid(QPainter &painter, TRPdatagrid &grid, double hScale, double vScale,
                    const TGridPaintOptions &options = {});

// The marks over the cells, drawn so that drawing them again removes them.
void DrawBlockSelection(QPainter &painter, const TRPdatagrid &grid);
void DrawFocus(QPainter &painter, const TRPdatagrid &grid);
void DrawHighlight(QPainter &painter, const TRPdatagrid &grid);
void DrawAnalysisAreas(QPainter &painter, const TRPdatagrid &grid);

} // namespace designer::model
