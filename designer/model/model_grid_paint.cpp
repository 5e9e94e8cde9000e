/*
 * Paints the designer's grid on screen or for print and works out the text each data cell shows in
 * the current display mode. PaintGrid and PrintPaintGrid each build a TGridPainter, whose Paint
 * hands PaintCell and PaintObject to PaintReport as callbacks. PaintCell lays the background first
 * and then draws the content by cell kind, asking DataCellModeText for data cells. On screen the
 * selection, focus, highlight and analysis frames go on top afterwards, since they combine with
 * the pixels already there; the print path leaves them out. The sheet's print colour state gives
 * the screen the printed colours as well.
 */
#include "designer/model/model_grid_paint.h"

#include <algorithm>
#include <set>
#include <utility>

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_head_paint.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/gbk.h"
#include "platform/gui/color_values.h"
#include "sheet/model/sheet/cell_paint.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// These values keep red in the low byte, so 0x0000FF is red; ToQColor turns them into Qt colours.
constexpr std::int32_t kGridPaintBlack = 0x000000;
constexpr std::int32_t kGridPaintWhite = 0xFFFFFF;
constexpr std::int32_t kGridPaintSilver = 0xC0C0C0;
constexpr std::int32_t kGridPaintRed = 0x0000FF;
constexpr std::uint8_t kNoLineStyle = 5;

std::string OrNotSet(const std::string &text) {
  return text.empty() ? std::string(NotSetText) : text;
}

// Takes the cell ids out of a formula, so that the user sees only its readable form.
std::string Untagged(const std::string &text) {
  return calc::StripFormulaCellIds(text);
}

bool IsNumericLetter(char letter) {
  return letter == 'I' || letter == 'N';
}

// Mode 1: what list and floating sheets bind to a cell, else the picture
// and document kinds.
std::string NormalModeText(const TRPCell &cell, const taskmodel::TDataCell &def) {
  const int kind = cell.Sheet().SheetKind();
  // Relies on the sheet kinds from skListQuery to skFloatStat being consecutive values.
  if (kind >= skListQuery && kind <= skFloatStat) {
    const taskmodel::TLinkObj *link = def.LinkedObject.get();
    // A cell without a linked object gives a null pointer, on which each of these casts fails, so
    // the code goes on to the kinds below.
    if (const auto *zb = dynamic_cast<const taskmodel::TZb *>(link)) {
      std::string text = Untagged(zb->Name);
      // The range check guards the index into ZbMethodNames; a method outside 1 to 8, or a cell
      // that is not numeric, shows the bare name.
      if (IsNumericLetter(cell.Data().DataKind()) && zb->Method >= 1 && zb->Method <= 8)
        text += "(" + std::string(ZbMethodNames[zb->Method]) + ")";
      return text;
    }
    if (dynamic_cast<const taskmodel::TFloatZb *>(link))
      return "浮动表元";
    if (dynamic_cast<const taskmodel::TGroupDefCell *>(link))
      return "分组依据表元";
    // Only reached when no link decided the text; an empty mark falls through to the data kind.
    if (kind == skFloatStat && cell.Main())
      if (std::string mark = sheet::model::FloatMarkText(*cell.Main()); !mark.empty())
        return mark;
  }
  switch (cell.Data().DataKind()) {
  case 'G':
    return "图象";
  case 'X':
    return "OLE文档";
  default:
    return std::string();
  }
}

} // namespace

// The area's conditions run along one direction and its indicators along the other. For an area at
// row 3, column 2 with conditions by row, the cell at row 5, column 2 takes condition 2 here and
// indicator 0 in FxqIndicator, both counted from 0.
std::string FxqCondition(const TRPCell &cell, const taskmodel::TFXQ &area) {
  const int r = cell.Row() - area.FxqRect.Top, c = cell.Col() - area.FxqRect.Left;
  if (r < 0 || c < 0)
    return std::string();
  const int index = area.RowisCondition ? r : c;
  // The area may be larger than its list; cells past the end give an empty text, which
  // DataCellModeText shows as not set.
  return index < area.CalcConditions.Count() ? area.CalcConditions[index] : std::string();
}

std::string FxqIndicator(const TRPCell &cell, const taskmodel::TFXQ &area) {
  const int r = cell.Row() - area.FxqRect.Top, c = cell.Col() - area.FxqRect.Left;
  if (r < 0 || c < 0)
    return std::string();
  // Uses the opposite offset to FxqCondition. The cast to an unsigned type is sound because
  // negative offsets have returned above.
  const std::size_t index = static_cast<std::size_t>(area.RowisCondition ? c : r);
  return index < area.Zbs.size() ? area.Zbs[index]->zbname : std::string();
}

// An empty result means nothing is drawn; modes where a missing value should be visible return
// NotSetText through OrNotSet instead.
std::string DataCellModeText(const TRPCell &cell, int mode) {
  const TRPData data = cell.Data();
  const taskmodel::TDataCell *def = data.Def();
  if (!def)
    return std::string();
  const char letter = data.DataKind();
  switch (mode) {
  case dmNormal:
    return NormalModeText(cell, *def);
  case dmType:
    return data.TypeText();
  case dmName:
    return def->DetailName.empty() ? std::string("未命名") : def->DetailName;
  case dmNullable:
    return def->AllowNull ? "可空" : "非空";
  case dmAutoSum:
    // Cells that are not numeric read as not summed, whatever their AutoSum flag holds.
    return IsNumericLetter(letter) && def->AutoSum ? "汇总" : "不汇总";
  case dmUnitAdjust:
    return IsNumericLetter(letter) && def->IsUnitAdjust ? "调整" : std::string();
  case dmCellId:
    return (cell.IsParentTaskCell() ? "父任务 id=" : "") + std::to_string(def->Id);
  case dmFieldName:
    return DataFieldName(data, cell);
  case dmFormula:
    // A cell that is not calculated shows as not set here, while the condition mode below leaves
    // it blank.
    return data.Calculated() ? OrNotSet(Untagged(data.Formula().zzexp)) : NotSetText;
  case dmDefaultValue:
    return OrNotSet(Untagged(data.DefaultValue().zzexp));
  case dmNote: {
    // Exts is tested before Extras is used, so a cell without extras counts as having an empty
    // note.
    std::string note = def->Exts ? def->Extras().Note.Text() : std::string();
    // Trailing line breaks would push the centred text off the middle, and a note made only of
    // them should read as not set.
    while (!note.empty() && (note.back() == '\n' || note.back() == '\r'))
      note.pop_back();
    return OrNotSet(note);
  }
  case dmCondition:
    return data.Calculated() ? OrNotSet(Untagged(data.CalcCondition().zzexp)) : std::string();
  case dmAreaCondition:
  case dmAreaIndicator: {
    const taskmodel::TFXQ *area = cell.AnalysisArea();
    if (!area)
      return std::string();
    return OrNotSet(
        Untagged(mode == dmAreaCondition ? FxqCondition(cell, *area) : FxqIndicator(cell, *area)));
  }
  default:
    return std::string();
  }
}

bool InPrintColorState(const TRPForm &sheet) {
  // A sheet may have no project; it then counts as not being in this state.
  const TRpProject *project = sheet.Project();
  return project && project->Options().PrintColorState;
}

namespace {

void FillRect(QPainter &painter, const taskmodel::TRect &rect, std::int32_t color) {
  // Right and Bottom are exclusive, and an empty or inverted rectangle paints nothing.
  if (rect.Right > rect.Left && rect.Bottom > rect.Top)
    painter.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                     gui::ToQColor(static_cast<gui::TColor>(color)));
}

bool LineShows(const taskmodel::TLineRecord &line) {
  return line.Width > 0 && line.Style != kNoLineStyle;
}

// A fixed cell that looks raised: button face, white lines just inside
// its top and left edges where those lines show.
void Draw3DCell(QPainter &painter, const taskmodel::TRect &rect,
                const std::array<taskmodel::TLineRecord, 4> &borders) {
  // One pixel is added at the right and bottom because FillRect leaves those two edges out.
  FillRect(painter, {rect.Left, rect.Top, rect.Right + 1, rect.Bottom + 1}, ButtonFaceColor);
  painter.save();
  painter.setPen(QPen(Qt::white, 1));
  // The white lines sit one pixel inside the cell, so they do not cover the border itself.
  if (LineShows(borders[taskmodel::bdTop]))
    painter.drawLine(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Top + 1);
  if (LineShows(borders[taskmodel::bdLeft]))
    painter.drawLine(rect.Left + 1, rect.Top + 1, rect.Left + 1, rect.Bottom - 1);
  painter.restore();
}

std::int32_t SchemeColorOf(const TColorScheme &scheme, char letter) {
  switch (letter) {
  case 'C':
    return scheme.CharColor;
  case 'D':
    return scheme.DateColor;
  case 'I':
  case 'N':
    return scheme.NumberColor;
  case 'L':
    return scheme.LogicalColor;
  // Kinds without a scheme colour of their own, such as pictures and documents, get white.
  default:
    return kGridPaintWhite;
  }
}

// The main window's pick image: a small red cross-hair in a white box.
void DrawPickImage(QPainter &painter, const taskmodel::TRect &rect) {
  // The image is centred on the cell and has a fixed size: the box reaches 7 pixels from the
  // centre and the arms of the cross 5.
  const int cx = (rect.Left + rect.Right) / 2, cy = (rect.Top + rect.Bottom) / 2;
  painter.save();
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(cx - 7, cy - 7, 14, 14);
  painter.setPen(QPen(QColor(0xE0, 0, 0), 2));
  painter.drawLine(cx - 5, cy, cx + 5, cy);
  painter.drawLine(cx, cy - 5, cx, cy + 5);
  painter.restore();
}

bool IsFixedKind(std::uint8_t kind) {
  // Charts, pictures, bias cells and variable tables count as fixed too, so they share the fixed
  // cells' background.
  return kind != ckDataCell;
}

} // namespace

void PaintCellBackground(QPainter &painter, const TRPCell &cell, const taskmodel::TRect &cellRect,
                         bool printing, bool marked, bool pointed) {
  const taskmodel::TMainCell *main = cell.Main();
  if (!main)
    return;
  const TColorScheme scheme = cell.Sheet().Scheme();
  const bool printColors = printing || InPrintColorState(cell.Sheet());
  // Comes first so that marks, the raised look and the scheme's modes have no effect once print
  // colours are on.
  if (printColors) {
    FillRect(painter, cellRect, cell.DisplayBkColor(true));
  } else if (IsFixedKind(cell.Kind())) {
    if (marked)
      FillRect(painter, cellRect, MarkedCellColor);
    else if (scheme.FixedMode == 0)
      Draw3DCell(painter, cellRect, main->Borders);
    else
      FillRect(painter, cellRect, scheme.FixedMode == 3 ? main->BkColor : scheme.FixedColor);
  } else if (cell.Data().Calculated()) {
    // Leaves the leftmost pixel column unfilled; the stripes below start at the same inner edge.
    const taskmodel::TRect inner{cellRect.Left + 1, cellRect.Top, cellRect.Right, cellRect.Bottom};
    FillRect(painter, inner,
             marked                 ? MarkedCellColor
             : scheme.DataMode == 1 ? InfoTipColor
                                    : main->BkColor);
    if (scheme.DataMode != 1) {
      painter.save();
      painter.setPen(QPen(gui::ToQColor(kGridPaintSilver), 1));
      // Stripes sit at multiples of 5 in sheet coordinates, not counted from the cell's top, so
      // they line up across neighbouring cells. A top of 12 gives the first stripe at 15.
      for (int y = (cellRect.Top + 4) / 5 * 5; y < cellRect.Bottom; y += 5)
        painter.drawLine(inner.Left, y, inner.Right - 1, y);
      painter.restore();
    }
  } else {
    FillRect(painter, cellRect,
             marked                 ? MarkedCellColor
             : scheme.DataMode == 3 ? main->BkColor
                                    : SchemeColorOf(scheme, cell.Data().DataKind()));
  }
  if (const taskmodel::TDataCell *def = cell.Data().Def();
      def && !IsFixedKind(cell.Kind()) && (def->CodeBound || def->EnumInput)) {
    // A small triangle pointing down marks cells with a code table or a list to choose from. It
    // keeps 6 pixels clear of the right edge and is drawn with print colours as well.
    const int middle = (cellRect.Top + cellRect.Bottom) / 2;
    const QPoint triangle[] = {{cellRect.Right - 12, middle - 2},
                               {cellRect.Right - 6, middle - 2},
                               {cellRect.Right - 9, middle + 1}};
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle, 3);
    painter.restore();
  }
  // Drawn last so that it lies over the background and the triangle.
  if (pointed && !printColors)
    DrawPickImage(painter, cellRect);
}

namespace {

// The cells named by the formula dialog's marks on this sheet: "C3" or
// "<this sheet>->C3".
std::set<std::pair<int, int>> NamedCells(const TRPForm &sheet,
                                         const std::vector<std::string> &names) {
  std::set<std::pair<int, int>> cells;
  for (const std::string &name : names) {
    const std::size_t arrow = name.find("->");
    // A name that carries another sheet's code belongs to that sheet and is left out; the
    // comparison is made by SameText.
    if (arrow != std::string::npos && !gbk::SameText(name.substr(0, arrow), sheet.SheetCode()))
      continue;
    int row = -1, col = -1;
    if (sheet::model::ParseCellAddress(name, row, col)) {
      // The parsed address counts from 0 and the grid from 1. MainCellOf then moves it to the
      // block's main cell, the key PaintCell looks up, so naming a covered cell marks its whole
      // block.
      int mainRow = row + 1, mainCol = col + 1;
      sheet.Grid().MainCellOf(row + 1, col + 1, mainRow, mainCol);
      cells.insert({mainRow, mainCol});
    }
  }
  return cells;
}

struct TGridPainter {
  // The grid and options are held by reference, so both must outlive the painter; the callers here
  // build it and paint in one statement.
  TRPdatagrid &Grid;
  bool Printing;
  const TGridPaintOptions &Options;
  std::set<std::pair<int, int>> Marked;
  std::set<std::pair<int, int>> Pointed;
  int Mode = dmNormal;

  TGridPainter(TRPdatagrid &grid, bool printing, const TGridPaintOptions &options)
      : Grid(grid), Printing(printing), Options(options) {
    const TRPForm &sheet = grid.Sheet();
    Mode = sheet.DisplayMode;
    // The marks stay empty when printing or without a project, so PaintCell needs no check of its
    // own for them.
    if (const TRpProject *project = sheet.Project(); project && !printing) {
      Marked = NamedCells(sheet, project->MarkedCells);
      if (!project->PointedCell.empty())
        Pointed = NamedCells(sheet, {project->PointedCell});
    }
  }

  bool PaintCell(QPainter &painter, taskmodel::TMainCell &main, const taskmodel::TRect &rect) {
    // Returning false tells the caller that this method painted nothing; true means the cell is
    // finished.
    if (main.IsHeadTailCell())
      return false;
    const taskmodel::TCellRange block = main.CellRange();
    // The block's range counts from 0, the grid's cells from 1.
    TRPCell *cell = Grid.Cell(block.Row + 1, block.Col + 1);
    if (!cell)
      return false;
    const std::pair<int, int> at{block.Row + 1, block.Col + 1};
    const bool printColors = Printing || InPrintColorState(Grid.Sheet());
    PaintCellBackground(painter, *cell, rect, Printing, Marked.count(at) > 0,
                        Pointed.count(at) > 0);
    const taskmodel::TRect textRect = BlockTextRect(rect, &main);
    const QFont font = sheet::model::CellFont(main);
    switch (cell->Kind()) {
    case ckFixed:
    case ckVarTable: {
      // The screen shows the text as it was entered, print shows the display text made from it.
      const std::string text = Printing ? sheet::model::CellDisplayText(main) : main.Text;
      sheet::model::DrawCellText(painter, textRect, text, taskmodel::TLayout(main.Flags), font,
                                 printColors ? kGridPaintBlack
                                             : static_cast<gui::TColor>(main.Font.Color));
      break;
    }
    case ckChart:
      DrawModeText(painter, main, textRect, ChartCellText, font, ModeTextColor);
      break;
    case ckBias:
    case ckPictureCell:
      // Gets the full cell rectangle and not the text rectangle, unlike the text cases.
      sheet::model::PaintCellContent(painter, main, rect, std::string());
      break;
    // Data cells land here. Their text depends on the mode read from the sheet when the painter
    // was built.
    default: {
      const std::string text = DataCellModeText(*cell, Mode);
      // The floating mark is for the screen only.
      if (text.empty() || (Printing && Mode == dmNormal && text == FloatingMarkText))
        break;
      QFont shown = font;
      std::int32_t color = ModeTextColor;
      // With print colours, texts from modes other than the normal one are black and italic, which
      // sets them apart without relying on colour.
      if (printColors && Mode != dmNormal) {
        shown.setItalic(true);
        color = kGridPaintBlack;
      }
      DrawModeText(painter, main, textRect, text, shown, color);
      break;
    }
    }
    return true;
  }

  // Centred both ways, with the cell's wrap choice.
  static void DrawModeText(QPainter &painter, const taskmodel::TMainCell &main,
                           const taskmodel::TRect &rect, const std::string &text, const QFont &font,
                           std::int32_t color) {
    // Starts from the cell's own flags, so whatever is not overridden below, wrapping included, is
    // kept.
    taskmodel::TLayout layout(main.Flags);
    layout.HorizontalText = true;
    layout.HAlign = taskmodel::TLayout::haCenter;
    layout.VAlign = taskmodel::TLayout::vaCenter;
    sheet::model::DrawCellText(painter, rect, text, layout, font, static_cast<gui::TColor>(color));
  }

  void PaintObject(QPainter &painter, taskmodel::THeadMainCell &head) {
    for (TRPDataHead *object : Options.Objects)
      if (&object->Head() == &head) {
        PaintHeadObject(painter, *object, Printing);
        return;
      }
    // A head cell without a listed object gets a temporary one that lasts for this call only.
    TRPDataHead plain(Grid.Sheet(), *static_cast<taskmodel::THeadCell *>(head.Position));
    PaintHeadObject(painter, plain, Printing);
  }

  void Paint(QPainter &painter, const taskmodel::TRect &clip) {
    sheet::model::TSheetMarks marks;
    // Both callbacks capture this, so they may be used only while the painter exists, here during
    // PaintReport.
    marks.CellFace = [this](QPainter &p, taskmodel::TMainCell &main, const taskmodel::TRect &r) {
      return PaintCell(p, main, r);
    };
    marks.HeadCell = [this](QPainter &p, taskmodel::THeadMainCell &head) { PaintObject(p, head); };
    sheet::model::PaintReport(painter, Grid.Sheet().Report(), clip, marks);
  }
};

// Grows a rectangle on all four sides: 10, 10, 50, 30 grown by 2 becomes 8, 8, 52, 32.
taskmodel::TRect GridMarkGrown(const taskmodel::TRect &rect, int by) {
  return {rect.Left - by, rect.Top - by, rect.Right + by, rect.Bottom + by};
}

} // namespace

void PaintGrid(QPainter &painter, TRPdatagrid &grid, const taskmodel::TRect &clip,
               const TGridPaintOptions &options) {
  // The cells must be painted first; backgrounds painted later would cover the marks.
  TGridPainter(grid, false, options).Paint(painter, clip);
  DrawBlockSelection(painter, grid);
  DrawFocus(painter, grid);
  DrawHighlight(painter, grid);
  DrawAnalysisAreas(painter, grid);
}

void PrintPaintGrid(QPainter &painter, TRPdatagrid &grid, double hScale, double vScale,
                    const TGridPaintOptions &options) {
  painter.save();
  // Scaling happens inside save and restore, so the caller's painter keeps its own transform.
  painter.scale(hScale, vScale);
  const taskmodel::TPoint extent = grid.Sheet().Report().Geometry().SheetExtent();
  // The clip takes in the whole sheet, or the grid where it reaches further right, plus one pixel
  // because the right and bottom are exclusive.
  TGridPainter(grid, true, options)
      .Paint(painter, {0, 0, std::max(extent.X, grid.GridRect().Right) + 1, extent.Y + 1});
  painter.restore();
}

void DrawBlockSelection(QPainter &painter, const TRPdatagrid &grid) {
  if (!grid.HasBlockSelection())
    return;
  const taskmodel::TRect r = grid.SelectionPixelRect();
  const QPainter::CompositionMode mode = painter.compositionMode();
  // XOR with white inverts the colours beneath, so drawing the same selection a second time would
  // remove it. The old mode is put back for the painting that follows.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), Qt::white);
  painter.setCompositionMode(mode);
}

void DrawFocus(QPainter &painter, const TRPdatagrid &grid) {
  const TRPCell *current = grid.Cell(grid.CurRow(), grid.CurCol());
  if (!current || !current->Focused)
    return;
  // A 4-pixel pen centred on the frame.
  sheet::model::DrawXorFrame(painter, GridMarkGrown(grid.CellRect(grid.CurRow(), grid.CurCol()), 2),
                             kGridPaintBlack, 4);
}

void DrawHighlight(QPainter &painter, const TRPdatagrid &grid) {
  if (!grid.Highlight)
    return;
  sheet::model::DrawXorFrame(painter, GridMarkGrown(grid.SelectionArea(), 2), kGridPaintRed, 5);
}

void DrawAnalysisAreas(QPainter &painter, const TRPdatagrid &grid) {
  for (const auto &area : grid.Sheet().Report().AnalysisAreas) {
    // The area is held in grid positions; AreaPixelRect takes both rows before both columns, not
    // the order of the rectangle's fields.
    const taskmodel::TRect &a = area->FxqRect;
    sheet::model::DrawXorFrame(
        painter, GridMarkGrown(grid.AreaPixelRect(a.Top, a.Bottom, a.Left, a.Right), 2),
        ModeTextColor, 4);
  }
}

} // namespace designer::model
