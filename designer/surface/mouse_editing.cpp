/*
 * Turns mouse presses, moves, releases and double clicks on a design sheet into edits of its grid
 * and header objects. The surface's EditState drives it: MouseDown chooses a gesture, MouseMove
 * tracks offsets and end points without editing the sheet, and MouseUp applies the result and
 * returns most gestures to idle. Undo operations are opened and the old state recorded before an
 * edit, then kept or discarded by its outcome. Drag points are client pixels while objects and
 * grid use sheet pixels, so the scroll position at the press is remembered. Repaints, cursors and
 * editor requests go back to the caller in a TMouseAnswer.
 */
#include "designer/surface/mouse_editing.h"

#include <algorithm>
#include <cstdlib>

#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/surface/table_line_edits.h"
#include "designer/surface/undo_kinds.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

using taskmodel::TPoint;
using taskmodel::TRect;

namespace {

// What a drag outline needs to know of the moving end of a line.
bool IsLineObject(const THeadObject *object) {
  return object && object->Line();
}

TRect Moved(const TRect &r, TPoint by) {
  return {r.Left + by.X, r.Top + by.Y, r.Right + by.X, r.Bottom + by.Y};
}

// A moved line is outlined as a line, other objects by their rectangle.
TOutline MovedOutline(const THeadObject &object, TPoint by) {
  if (const model::TRPLine *line = object.Line())
    return {TOutline::Line, {line->X1 + by.X, line->Y1 + by.Y, line->X2 + by.X, line->Y2 + by.Y}};
  return {TOutline::Rect, Moved(object.DragRect(), by)};
}

// One set of counters serves all surfaces, because a dialog opened from one sheet may take its
// picks from another.
TOpenPickDialogs &PickDialogs() {
  static TOpenPickDialogs open;
  return open;
}

} // namespace

const TOpenPickDialogs &OpenPickDialogs() {
  return PickDialogs();
}

// Counts rather than flags, so scopes may nest: with two formula scopes alive the count is 2, and
// ending one leaves 1. The kind is stored so that the destructor lowers the counter that was
// raised here.
TPickDialogScope::TPickDialogScope(TKind kind) : kind_(kind) {
  ++(kind_ == Formula ? PickDialogs().Formula : PickDialogs().CheckFormula);
}

TPickDialogScope::~TPickDialogScope() {
  --(kind_ == Formula ? PickDialogs().Formula : PickDialogs().CheckFormula);
}

TSurfaceMouse::TSurfaceMouse(TSheetSurface &surface)
    : surface_(surface), objects_(surface.Sheet()) {
  RegisterDesignUndoKinds();
}

TSurfaceMouse::~TSurfaceMouse() = default;

// A measure set by the owner wins; otherwise one shared sheet measure is used.
const taskmodel::ITextMeasure &TSurfaceMouse::TextMeasure() const {
  static const sheet::model::TSheetTextMeasure sheetMeasure;
  return Measure ? *Measure : sheetMeasure;
}

// Client pixels plus the scroll position: client x 50 on a surface scrolled by 200 is sheet x 250.
// ToClient is the inverse.
TPoint TSurfaceMouse::ToSheet(TPoint client) const {
  return {client.X + surface_.ScrollX, client.Y + surface_.ScrollY};
}

TPoint TSurfaceMouse::ToClient(TPoint sheet) const {
  return {sheet.X - surface_.ScrollX, sheet.Y - surface_.ScrollY};
}

void TSurfaceMouse::Scrolled(int scrollX, int scrollY) {
  surface_.ScrollX = scrollX;
  surface_.ScrollY = scrollY;
  // While a band is drawn the offset holds the distance scrolled since the press. In the move
  // states it holds the pointer's travel instead, so it must not be touched there.
  if (surface_.EditState == esBandGrid || surface_.EditState == esBandObjects)
    offset_ = {scrollX - surface_.ScrollAtDown.X, scrollY - surface_.ScrollAtDown.Y};
}

bool TSurfaceMouse::Picking() const {
  const std::uint8_t s = surface_.EditState;
  return Frame.FormulaDefining || Frame.CheckFormulaOpen || Frame.DialogPicking ||
         s == esFormulaPick || s == esCheckFormulaPick || s == esCellPick;
}

// On a sheet of kinds 1 to 3 the formula and check-formula dialogs take
// picks only from the sheet they define: elsewhere a release is a plain
// click.
bool TSurfaceMouse::PickRefusedHere() const {
  const int kind = surface_.Sheet().SheetKind();
  if (kind < model::skVarLength || kind > model::skGeneralStat)
    return false;
  // The formula dialog is asked first, so with both dialogs open its pick state alone decides.
  if (Frame.FormulaDefining)
    return surface_.EditState != esFormulaPick;
  if (Frame.CheckFormulaOpen)
    return surface_.EditState != esCheckFormulaPick;
  return false;
}

// A point in a merged block gives the block's main cell. Off the grid row and col are left as they
// were, so callers must test the result.
bool TSurfaceMouse::MainCellAt(TPoint p, int &row, int &col) const {
  const model::TRPdatagrid &grid = surface_.Sheet().Grid();
  int r = 0, c = 0;
  if (!grid.CellAtPixel(p.X, p.Y, r, c))
    return false;
  grid.MainCellOf(r, c, row, col);
  return true;
}

bool TSurfaceMouse::InsideGrid(TPoint p) const {
  const TRect g = surface_.Sheet().Grid().GridRect();
  return p.X >= g.Left && p.X < g.Right && p.Y >= g.Top && p.Y < g.Bottom;
}

// The stored index is checked against the list because Sync may have shortened or rebuilt it. An
// object being typed in counts as selected too; a caller that needs the border selection has to
// test Selected() itself.
THeadObject *TSurfaceMouse::SelectedObject() {
  // The selected object carries its mark: one unmarked since (the list
  // changed, the selection was cleared) is no longer selected.
  if (selected_ < 0 || selected_ >= objects_.Count())
    return nullptr;
  THeadObject &object = objects_.At(selected_);
  return object.Selected() || object.TextMarked() ? &object : nullptr;
}

// Stores the index and sets no mark on the object; the caller does that, or SelectedObject will
// not find it. An index of -1 leaves the multiple selection as it is.
void TSurfaceMouse::SetSelected(int index) {
  selected_ = index;
  if (index >= 0)
    multi_ = false;
}

void TSurfaceMouse::ClearSelected(TMouseAnswer &answer) {
  answer.Repaint = UnionRect(answer.Repaint, objects_.ClearObjectSelection());
  selected_ = -1;
  multi_ = false;
}

// Closes the operation of a press gesture and does nothing when none is open, so a release may
// call it freely. With keep false the step is discarded. A tool's operation has its own flag,
// toolUndoOpen_, and is not closed here.
void TSurfaceMouse::Commit(bool keep) {
  if (!undoOpen_)
    return;
  undoOpen_ = false;
  taskmodel::EndUndoOperation(keep);
}

// The object list is recorded when the tool is picked, before the user has drawn anything, and the
// operation stays open over the following press and release. The rubber band remains off until a
// press starts it.
void TSurfaceMouse::StartTool(std::uint8_t state, const std::string &toolName) {
  surface_.EditState = state;
  surface_.RubberBandActive = false;
  taskmodel::BeginUndoOperation(UndoAddObjectPrefix + toolName);
  RecordSheetObjects(surface_.Sheet());
  toolUndoOpen_ = true;
}

// Leaves the tool without placing anything: its undo operation is discarded. Calling it when no
// tool is active just puts the surface back to idle.
void TSurfaceMouse::StopTool() {
  surface_.EditState = esIdle;
  surface_.RubberBandActive = false;
  if (toolUndoOpen_) {
    toolUndoOpen_ = false;
    taskmodel::EndUndoOperation(false);
  }
}

// --- Press -----------------------------------------------------------------------------

TMouseAnswer TSurfaceMouse::MouseDown(const TMousePress &press) {
  // The checks run in a fixed order: leave the current cell, serve a picker, change the group with
  // Shift, start the active tool, and last grab an object or start a band. An earlier match
  // returns and hides the later ones.
  TMouseAnswer answer;
  // Must come before any index is used, since an undo may have given the report new head cells.
  objects_.Sync();
  model::TRPdatagrid &grid = surface_.Sheet().Grid();
  const TPoint p = ToSheet(press.Client);
  // DoubleClick works on this point, and PickAt uses pressSheet_ as the first corner of a picked
  // block.
  lastClick_ = p;
  pressSheet_ = p;
  if (!press.Right) {
    int row = 0, col = 0;
    const bool onCell = MainCellAt(p, row, col);
    // A left press anywhere but on the current cell takes the focus from that cell. If its editor
    // is open, the press ends here with a request to the caller and starts no drag or tool.
    if (!onCell || row != grid.CurRow() || col != grid.CurCol()) {
      if (model::TRPCell *current = grid.Cell(grid.CurRow(), grid.CurCol())) {
        current->Focused = 0;
        current->TextActive = 0;
        answer.Repaint = grid.CellRect(grid.CurRow(), grid.CurCol());
      }
      if (Frame.CellEditorOpen) {
        answer.PostCellEdit = true;
        return answer;
      }
    }
  }
  // While a dialog is picking, the press changes no selection; the cell or item is taken on
  // release by PickAt.
  if (Picking()) {
    surface_.DragPoint = press.Client;
    return answer;
  }
  const std::uint8_t state = surface_.EditState;
  // A right press during a tool or drag enters this block but matches neither inner branch, and
  // the idle test further down fails too, so it has no effect.
  if (!press.Right || state != esIdle) {
    // With A selected, a Shift press on B puts both into the group; a second one on B takes B out
    // again and leaves A. A Shift press on the selected object turns its selection mark into the
    // group mark. On empty ground nothing is changed.
    if (!press.Right && press.Shift && !press.Ctrl && !press.Alt) {
      answer.CommitLabelEditor = LabelEditorOpen();
      const int index = objects_.ObjectAt(p.X, p.Y);
      if (index >= 0) {
        if (index == selected_) {
          answer.Repaint = UnionRect(answer.Repaint, objects_.DeselectObject(index));
          objects_.AddToGroup(index);
        } else {
          if (selected_ >= 0) {
            answer.Repaint = UnionRect(answer.Repaint, objects_.DeselectObject(selected_));
            objects_.AddToGroup(selected_);
          }
          answer.Repaint = UnionRect(answer.Repaint, objects_.ToggleGroup(index));
          if (objects_.IsInGroup(index))
            multi_ = true;
        }
        // The group marks now carry the selection, so no single object may stay current.
        selected_ = -1;
      }
      return answer;
    }
    if (!press.Right) {
      offset_ = {0, 0};
      // Later steps subtract this position from the current scroll, so a sheet that scrolls under
      // the drag keeps its starting point.
      surface_.ScrollAtDown = {surface_.ScrollX, surface_.ScrollY};
      // The old block has to go here: MouseUp skips the drag handling while a block is selected.
      // Its pixels are fetched first, because collapsing loses them.
      if (grid.HasBlockSelection()) {
        answer.Repaint = UnionRect(answer.Repaint, grid.SelectionPixelRect());
        grid.CollapseSelection();
      }
      const bool outside = !InsideGrid(p);
      if (state == esPlaceLine || state == esPlaceText || state == esPlacePicture ||
          state == esPlaceChart) {
        // Header objects are placed beside the grid, so a press inside it starts no band and
        // leaves the tool armed for another try.
        if (outside) {
          ClearSelected(answer);
          surface_.RubberBandActive = true;
          axis_ = axNone;
          surface_.DragOrigin = surface_.DragPoint = press.Client;
        }
        return answer;
      }
      // A data item has a fixed starting size, so the press places it at once without a band.
      if (state == esPlaceDataItem) {
        if (outside)
          PlaceDataItem(p, answer);
        return answer;
      }
      if (state == esDrawTableLines) {
        ClearSelected(answer);
        surface_.RubberBandActive = true;
        axis_ = axNone;
        const TRect g = grid.GridRect();
        // The start is pulled onto the grid, so a press 4 pixels left of it begins on its left
        // edge. The clamped point goes back to client pixels because DragOrigin is kept in them.
        const TPoint start{std::clamp(p.X, g.Left, g.Right), std::clamp(p.Y, g.Top, g.Bottom)};
        surface_.DragOrigin = surface_.DragPoint = ToClient(start);
        return answer;
      }
      if (state == esEraseTableLines) {
        ClearSelected(answer);
        int r = 0, c = 0;
        TRect segment;
        if (grid.CellAtPixel(p.X, p.Y, r, c)) {
          const int side = SideNearPoint(grid, r, c, p, segment);
          // Side 0 means that the point is not near a cell side, and no undo operation is opened
          // for it.
          if (side != 0) {
            // Erasing is a structure edit like drawing: one undo step, and
            // the sheet is changed.
            taskmodel::BeginUndoOperation(UndoEraseTableLine);
            undoOpen_ = true;
            model::RecordSheetUndo(surface_.Sheet());
            RecordSheetObjects(surface_.Sheet());
            const bool erased = grid.JoinNeighbour(r, c, side);
            // When the neighbour could not be joined the operation is discarded, so a failed
            // attempt leaves no empty undo step.
            Commit(erased);
            if (erased) {
              // A left edge of -100 stands for no highlight, which Outlines tests. It is reset
              // because the side it marked has just been erased.
              highlight_ = {-100, -100, -100, -100};
              surface_.SetModified(true);
              answer.RepaintAll = true;
            }
          }
        }
        return answer;
      }
      BeginObjectPress(press, answer);
      return answer;
    }
  }
  // The object under a right press becomes the selected one, unless it is already selected or
  // belongs to the group. Leaving a group alone lets the popup menu act on all of its members.
  // Empty ground clears the selection.
  if (press.Right && state == esIdle) {
    answer.CommitLabelEditor = LabelEditorOpen();
    answer.PostCellEdit = Frame.CellEditorOpen;
    context_ = objects_.ObjectAt(p.X, p.Y);
    if (context_ < 0) {
      ClearSelected(answer);
    } else if (!objects_.IsInGroup(context_) && context_ != selected_) {
      if (selected_ >= 0)
        answer.Repaint = UnionRect(answer.Repaint, objects_.DeselectObject(selected_));
      answer.Repaint = UnionRect(answer.Repaint, objects_.SelectObject(context_));
      SetSelected(context_);
    }
    surface_.DragOrigin = press.Client;
  }
  return answer;
}

// Tries four things in turn: a handle of the selected object, a member of the group, any object
// under the pointer, and last a selection band. Handles come first, as they may lie over another
// object.
void TSurfaceMouse::BeginObjectPress(const TMousePress &press, TMouseAnswer &answer) {
  const TPoint p = ToSheet(press.Client);
  std::uint8_t &state = surface_.EditState;
  THeadObject *selected = SelectedObject();
  // The zone was found by the last MouseMove, not here. Zones 1 to 8 are taken as handles; any
  // other value goes on to the tests below.
  if (zone_ >= 1 && zone_ <= 8 && state == esIdle && selected) {
    answer.Grab = true;
    taskmodel::BeginUndoOperation(UndoResizeObject);
    undoOpen_ = true;
    RecordHeadObject(surface_.Sheet(), *selected);
    state = esResizeObject;
    dragRect_ = selected->DragRect();
    // The handle splits the rectangle into a fixed point and a moving one; the release builds the
    // new rectangle from these two.
    ResizePoints(zone_, dragRect_, resizeOrigin_, resizePoint_);
    return;
  }
  const int at = objects_.ObjectAt(p.X, p.Y);
  // Tested before the marks are cleared, otherwise pressing a member would dissolve the group
  // instead of dragging it.
  if (at >= 0 && objects_.IsInGroup(at)) {
    state = esMoveGroup;
    surface_.DragOrigin = press.Client;
    answer.Grab = true;
    answer.SetCursor = true;
    answer.Cursor = TCursor::Drag;
    taskmodel::BeginUndoOperation(UndoMoveObjects);
    undoOpen_ = true;
    // The members are recorded before anything moves, so one undo step puts the whole group back.
    for (int member : objects_.GroupMembers())
      RecordHeadObject(surface_.Sheet(), objects_.At(member));
    return;
  }
  answer.Repaint = UnionRect(answer.Repaint, objects_.ClearObjectSelection());
  TRect hitRect = NoRect;
  // HitObject adds marks without removing others, hence the clearing just before. A miss returns
  // -1, which SetSelected stores as no selection.
  const int hit = objects_.HitObject(p.X, p.Y, hitRect);
  answer.CommitLabelEditor = LabelEditorOpen();
  SetSelected(hit);
  answer.Repaint = UnionRect(answer.Repaint, hitRect);
  // A press in the text area of a text object starts typing instead of a drag. No undo operation
  // is opened here, since LabelTextChanged makes its own for a change of text.
  if (hit >= 0 && objects_.At(hit).IsTextObject() && objects_.At(hit).TextMarked()) {
    labelObject_ = hit;
    answer.OpenLabelEditor = true;
    answer.PassPressToLabelEditor = true;
    return;
  }
  // A data item hit in its text area also gets here: SelectedObject accepts the text mark, so such
  // an item can be dragged by its middle.
  if (THeadObject *object = SelectedObject()) {
    answer.Grab = true;
    answer.SetCursor = true;
    answer.Cursor = TCursor::Drag;
    taskmodel::BeginUndoOperation(UndoMoveObject);
    undoOpen_ = true;
    RecordHeadObject(surface_.Sheet(), *object);
    state = esMoveObject;
    dragRect_ = object->DragRect();
    surface_.DragOrigin = press.Client;
    return;
  }
  if (state == esIdle && zone_ == 0) {
    surface_.DragOrigin = surface_.DragPoint = press.Client;
    // The place of the press decides what the band selects, cells or objects, even if the pointer
    // later crosses the grid's edge.
    state = InsideGrid(p) ? esBandGrid : esBandObjects;
  }
}

void TSurfaceMouse::PlaceDataItem(TPoint p, TMouseAnswer &answer) {
  ClearSelected(answer);
  model::TRPForm &sheet = surface_.Sheet();
  const taskmodel::TCellFont canvasFont{9, 0, 0, "宋体"};
  const taskmodel::ITextMeasure &measure = TextMeasure();
  // Twelve letters wide and one line high plus 4: with a W of 8 pixels and a line of 12 the item
  // measures 96 by 16, its top left corner at the press.
  const TRect rect{p.X, p.Y, p.X + 12 * measure.TextWidth(canvasFont, "W"),
                   p.Y + measure.TextHeight(canvasFont, "啊Ag") + 4};
  const std::string name = NewObjectName(sheet.Report());
  auto data = model::TRPDataHead::Create(name, model::hkDataItem, rect, sheet);
  data->SetDataKind('C', false);
  data->Data().Def()->Len = 20;
  data->Head().Font = Frame.LayoutFont;
  const taskmodel::TLineRecord none{};
  // All borders are emptied first; the bottom line of an ordinary item is set afterwards and would
  // be lost in the other order.
  data->Head().Borders.fill(none);
  // A virtual item gets another data kind and its upper-cased name between @ signs as prefix, so
  // the name d1 gives @D1@. An ordinary item gets a solid line below it instead.
  if (Frame.VirtualDataItem) {
    data->SetDataKind('N', true);
    std::string upper = name;
    // The character goes through unsigned char because toupper is undefined for negative values,
    // which bytes of non-ASCII names can have.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    data->Data().Def()->SetExtraText(&taskmodel::TDataCellExtras::Prefix, "@" + upper + "@");
  } else {
    data->BottomLine() = model::SolidLine;
  }
  surface_.EditState = esIdle;
  // The virtual setting holds for one placement and is used up here.
  Frame.VirtualDataItem = false;
  if (ToolSwitchedOff)
    ToolSwitchedOff();
  answer.SetCursor = true;
  answer.Cursor = TCursor::Default;
  data->ApplyScheme();
  data->TextActive = 0;
  data->Focused = 0;
  THeadObject &placed = objects_.Insert(THeadObject(name, std::move(data)));
  answer.Repaint = UnionRect(answer.Repaint, placed.Bounds());
  // Keeps the operation that StartTool opened. The list recorded there does not contain the new
  // item, so undoing takes the item away.
  if (toolUndoOpen_) {
    toolUndoOpen_ = false;
    taskmodel::EndUndoOperation(true);
  }
  answer.RepaintAll = true;
  surface_.SetModified(true);
}

// --- Move ------------------------------------------------------------------------------

TMouseAnswer TSurfaceMouse::MouseMove(const TMousePress &at) {
  // Objects and cells stay where they are during a drag: this stores the travel or the moving
  // point, Outlines draws from it, and the release applies it.
  TMouseAnswer answer;
  objects_.Sync();
  const TPoint p = ToSheet(at.Client);
  const std::uint8_t state = surface_.EditState;
  // Measured in client pixels from the press. The move states use it as it is, while bands and
  // lines add the distance scrolled.
  const TPoint fromPress{at.Client.X - surface_.DragOrigin.X, at.Client.Y - surface_.DragOrigin.Y};
  switch (state) {
  case esResizeObject: {
    const THeadObject *object = SelectedObject();
    // The handle and the rectangle from the press limit how the moving point may follow. A line
    // also passes its direction, as its handles differ from those of a box.
    resizePoint_ = ResizeFollow(zone_, dragRect_, IsLineObject(object),
                                object && object->Line() && object->Line()->IsVertical(), p);
    answer.RepaintAll = true;
    return answer;
  }
  case esMoveObject:
  case esMoveGroup:
    offset_ = fromPress;
    answer.RepaintAll = true;
    return answer;
  default:
    break;
  }
  // Found afresh for an idle surface with a selected object. A resize returns above this line,
  // because it needs the zone from its press until the release.
  zone_ = 0;
  // The tools show the cross, the table-line tools their own cursors.
  if (state == esDrawTableLines || state == esEraseTableLines) {
    answer.SetCursor = true;
    answer.Cursor = state == esDrawTableLines ? TCursor::DrawLine : TCursor::EraseLine;
  } else if (state == esPlaceText || state == esPlaceLine || state == esPlacePicture ||
             state == esPlaceChart || state == esPlaceDataItem) {
    answer.SetCursor = true;
    answer.Cursor = TCursor::Cross;
  }
  if (state == esIdle) {
    if (THeadObject *object = SelectedObject()) {
      if (object->Selected() || object->TextMarked()) {
        zone_ = object->ZoneAt(p.X, p.Y);
        answer.SetCursor = true;
        answer.Cursor = CursorForZone(zone_, object->IsTextObject());
      }
    }
  }
  // Travel since the press in sheet pixels. Pressed at client x 100, scrolled from 0 to 40 and now
  // at 110, the pointer has moved 110 + 40 - 0 - 100 = 50.
  const TPoint moved{
      at.Client.X + surface_.ScrollX - surface_.ScrollAtDown.X - surface_.DragOrigin.X,
      at.Client.Y + surface_.ScrollY - surface_.ScrollAtDown.Y - surface_.DragOrigin.Y};
  if (state == esBandGrid || state == esBandObjects) {
    surface_.DragPoint = at.Client;
    // The step is handed to the caller, which does the scrolling; Scrolled then brings the new
    // position back.
    answer.ScrollBy = AutoScrollStep(at.Client, ClientWidth, ClientHeight);
    answer.RepaintAll = true;
  } else if ((state == esDrawTableLines || state == esPlaceLine) && surface_.RubberBandActive) {
    // The direction is settled once and held until the release, so a line does not flip between
    // horizontal and vertical while it is drawn.
    if (axis_ == axNone)
      axis_ = DecideAxis(moved.X, moved.Y);
    if (axis_ != axNone) {
      // The place of the press in today's client pixels: pressed at 100 and scrolled by 40 since,
      // it now lies at 60. DragPoint needs this because it is a client point.
      const TPoint origin{surface_.DragOrigin.X - (surface_.ScrollX - surface_.ScrollAtDown.X),
                          surface_.DragOrigin.Y - (surface_.ScrollY - surface_.ScrollAtDown.Y)};
      surface_.DragPoint = OnAxis(axis_, origin, at.Client);
      if (state == esDrawTableLines)
        answer.ScrollBy = AutoScrollStep(at.Client, ClientWidth, ClientHeight, axis_);
    }
    answer.RepaintAll = true;
  } else if (state == esEraseTableLines) {
    const TRect old = highlight_;
    highlight_ = {-100, -100, -100, -100};
    int r = 0, c = 0;
    TRect segment;
    if (surface_.Sheet().Grid().CellAtPixel(p.X, p.Y, r, c) &&
        SideNearPoint(surface_.Sheet().Grid(), r, c, p, segment) != 0)
      highlight_ = segment;
    // A repaint is asked for only when another side is marked, so moving along the same side does
    // not redraw the sheet.
    if (!(old == highlight_))
      answer.RepaintAll = true;
  } else if ((state == esPlaceText || state == esPlacePicture || state == esPlaceChart) &&
             surface_.RubberBandActive) {
    surface_.DragPoint = at.Client;
    answer.RepaintAll = true;
  }
  return answer;
}

// --- Release ---------------------------------------------------------------------------

void TSurfaceMouse::PickAt(TPoint p, bool shift) {
  // Sends one pick, an item or a range of cells, to the messenger and keeps it in lastPick_. Where
  // neither is found nothing is sent.
  taskmodel::TReport &report = surface_.Report();
  int row = 0, col = 0;
  const bool onCell = MainCellAt(p, row, col);
  // A data item gives its name: to the formula dialogs where no cell is, to
  // the other pick dialogs before the cells. Another copy's picker takes
  // cells only.
  const bool formulas = Frame.FormulaDefining || Frame.CheckFormulaOpen;
  if ((!onCell || !formulas) && !Frame.CellPickingMode) {
    const int index = objects_.ObjectAt(p.X, p.Y);
    if (index >= 0 && objects_.At(index).IsDataItem()) {
      lastPick_ = formula::HeadItemPick(report, objects_.At(index).Data()->Head());
      // A pick without rows is no usable item, so the search goes on with the cell below the
      // point.
      if (lastPick_.RowSpan > 0) {
        taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&report), lastPick_);
        return;
      }
    }
  }
  if (!onCell)
    return;
  model::TRPdatagrid &grid = surface_.Sheet().Grid();
  int top = row, left = col, bottom = 0, right = 0;
  // A merged cell counts with its whole block, so the far corner is asked for rather than taken
  // from the main cell.
  grid.BlockFarCorner(row, col, bottom, right);
  // A dialog picking a block takes the cells from the press to the
  // release; the formula dialogs take the cell released on.
  // A picker started by another copy sends a block only with Shift held.
  const bool block = (Frame.DialogPicking || surface_.EditState == esCellPick) &&
                     (!Frame.CellPickingMode || shift);
  int pr = 0, pc = 0;
  // The range grows to cover both the pressed and the released cell, whichever way the pointer was
  // dragged. If the press was off the grid, the cell under the release is sent alone.
  if (block && MainCellAt(pressSheet_, pr, pc)) {
    int pb = 0, pRight = 0;
    grid.BlockFarCorner(pr, pc, pb, pRight);
    top = std::min(top, pr);
    left = std::min(left, pc);
    bottom = std::max(bottom, pb);
    right = std::max(right, pRight);
  }
  // Grid indexes are lowered by one and the corners turned into counts. Rows 2 to 4 in column 3
  // become {2, 1, 3, 1}: column, row, number of rows, number of columns.
  lastPick_ = {left - 1, top - 1, bottom - top + 1, right - left + 1};
  taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&report), lastPick_);
}

TMouseAnswer TSurfaceMouse::MouseUp(const TMousePress &release) {
  TMouseAnswer answer;
  objects_.Sync();
  // The press that met the open editor started nothing, so there is no drag to finish and no
  // capture release is asked for.
  if (Frame.CellEditorOpen)
    return answer;
  answer.Release = true;
  const TPoint p = ToSheet(release.Client);
  // On a sheet where the pick is refused the release falls through and is handled as an ordinary
  // click.
  if (Picking() && !PickRefusedHere()) {
    PickAt(p, release.Shift);
    return answer;
  }
  if (release.Right && surface_.EditState == esIdle) {
    answer.PopupMenu = !Frame.CellPickingMode;
    return answer;
  }
  // A block still selected here was not made by this gesture, since a left press collapses the old
  // one and a band is turned into cells further below.
  if (surface_.Sheet().Grid().HasBlockSelection())
    return answer;
  ReleaseDrag(release, answer);
  return answer;
}

void TSurfaceMouse::ReleaseDrag(const TMousePress &release, TMouseAnswer &answer) {
  std::uint8_t &state = surface_.EditState;
  // The zone is found again by the next move.
  zone_ = 0;
  model::TRPdatagrid &grid = surface_.Sheet().Grid();
  const TPoint p = ToSheet(release.Client);
  switch (state) {
  case esResizeObject: {
    state = esIdle;
    THeadObject *object = SelectedObject();
    // The object can vanish during the drag when the list is rebuilt. Its undo operation is then
    // discarded so that it does not stay open.
    if (!object) {
      Commit(false);
      break;
    }
    const TRect before = object->Bounds();
    // Dragging a handle past the opposite side swaps the edges, and this puts them in order again.
    TRect placed = NormalRect(resizeOrigin_, resizePoint_);
    if (object->Line())
      placed = {
          std::min(resizeOrigin_.X, resizePoint_.X), std::min(resizeOrigin_.Y, resizePoint_.Y),
          std::max(resizeOrigin_.X, resizePoint_.X), std::max(resizeOrigin_.Y, resizePoint_.Y)};
    object->PlaceOn(placed);
    const bool changed = !(object->Bounds() == before);
    // A resize changes the sheet: it is saved and can be undone.
    Commit(changed);
    if (changed)
      surface_.SetModified(true);
    answer.Repaint = GrowRect(UnionRect(before, object->Bounds()), 5);
    answer.RepaintAll = true;
    break;
  }
  case esMoveObject: {
    answer.SetCursor = true;
    answer.Cursor = TCursor::Default;
    state = esIdle;
    // Up to 3 pixels either way count as a click: (3, -3) moves nothing, (4, 0) does. This keeps a
    // slightly shaky click from shifting the object.
    const bool counts = std::abs(offset_.X) > 3 || std::abs(offset_.Y) > 3;
    Commit(counts);
    THeadObject *object = SelectedObject();
    if (counts && object) {
      const TRect before = object->Bounds();
      object->MoveBy(offset_.X, offset_.Y);
      if (object->Data())
        object->Data()->Head().HoriAlignOption = 0;
      surface_.SetModified(true);
      answer.Repaint = UnionRect(GrowRect(before, 10), GrowRect(object->Bounds(), 10));
    }
    offset_ = {0, 0};
    answer.RepaintAll = true;
    break;
  }
  case esMoveGroup: {
    answer.SetCursor = true;
    answer.Cursor = TCursor::Default;
    state = esIdle;
    // A group has no such tolerance: a travel of a single pixel moves it.
    const bool counts = offset_.X != 0 || offset_.Y != 0;
    Commit(counts);
    if (counts) {
      for (int member : objects_.GroupMembers())
        objects_.At(member).MoveBy(offset_.X, offset_.Y);
      surface_.SetModified(true);
    }
    offset_ = {0, 0};
    answer.RepaintAll = true;
    break;
  }
  case esBandGrid:
  case esBandObjects: {
    // The start uses the scroll position of the press and p the present one, so a band that
    // scrolled the sheet covers everything it passed.
    const TPoint origin{surface_.DragOrigin.X + surface_.ScrollAtDown.X,
                        surface_.DragOrigin.Y + surface_.ScrollAtDown.Y};
    answer.RepaintAll = true;
    // Within 5 pixels both ways the band counts as a click and falls through to the idle case,
    // which makes the cell under the pointer current.
    const bool click = std::abs(p.X - origin.X) <= 5 && std::abs(p.Y - origin.Y) <= 5;
    const std::uint8_t band = state;
    state = esIdle;
    offset_ = {0, 0};
    if (!click) {
      if (band == esBandGrid) {
        if (grid.SelectByPixels(origin, p))
          answer.PostCellEdit = Frame.CellEditorOpen;
      } else {
        int one = -1;
        TRect bounds;
        bool multiple = false;
        if (objects_.SelectObjectsInRect(NormalRect(origin, p), one, multiple, bounds)) {
          // One object caught becomes the selected one. With several the index is -1 and multi_ is
          // set, as the group marks then carry the selection.
          selected_ = one;
          multi_ = multiple;
        }
      }
      break;
    }
    [[fallthrough]];
  }
  case esIdle:
    // A click that selected an object does not move the current cell as well.
    if (!SelectedObject()) {
      int row = 0, col = 0;
      if (MainCellAt(p, row, col)) {
        grid.SetCurrent(row, col);
        model::TRPCell &cell = *grid.Cell(row, col);
        // A cell already being typed in keeps that state rather than getting the focus mark.
        if (!cell.Focused && !cell.TextActive)
          cell.Focused = 1;
        answer.Repaint = UnionRect(answer.Repaint, grid.CellRect(row, col));
      }
    }
    break;
  case esDrawTableLines:
    // Without a band there is nothing to draw. The state is not reset, so further lines can be
    // drawn until the tool is switched off.
    if (surface_.RubberBandActive) {
      surface_.RubberBandActive = false;
      const TPoint from{surface_.DragOrigin.X + surface_.ScrollAtDown.X,
                        surface_.DragOrigin.Y + surface_.ScrollAtDown.Y};
      const TPoint to{surface_.DragPoint.X + surface_.ScrollX,
                      surface_.DragPoint.Y + surface_.ScrollY};
      const std::uint8_t axis = axis_;
      axis_ = axNone;
      taskmodel::BeginUndoOperation(UndoDrawTableLine);
      undoOpen_ = true;
      model::RecordSheetUndo(surface_.Sheet());
      RecordSheetObjects(surface_.Sheet());
      // With no axis decided the pointer hardly moved; the result is then tlNothing, and the
      // operation just opened is discarded.
      const int result = axis == axNone
                             ? tlNothing
                             : DrawTableLine(surface_.Sheet(), from, to, Frame.TableLineStyle);
      Commit(result != tlNothing);
      // Split cells may shift what formulas refer to, so the caller is asked to adjust them,
      // except on an analysis table.
      if (result == tlCellsSplit && !surface_.IsAnalysisTable())
        answer.AdjustFormulas = true;
      if (result != tlNothing)
        surface_.SetModified(true);
      answer.RepaintAll = true;
    }
    break;
  case esPlaceLine:
  case esPlaceText:
  case esPlacePicture:
  case esPlaceChart:
    // After a press inside the grid there is no band, and the tool stays active.
    if (surface_.RubberBandActive)
      ReleaseTool(answer);
    break;
  default:
    break;
  }
}

// The tool is switched off before the size is looked at, so a band that is too small ends it too
// and places nothing.
void TSurfaceMouse::ReleaseTool(TMouseAnswer &answer) {
  std::uint8_t &state = surface_.EditState;
  const std::uint8_t tool = state;
  surface_.RubberBandActive = false;
  state = esIdle;
  if (ToolSwitchedOff)
    ToolSwitchedOff();
  answer.SetCursor = true;
  answer.Cursor = TCursor::Default;
  answer.RepaintAll = true;
  const TPoint from{surface_.DragOrigin.X + surface_.ScrollAtDown.X,
                    surface_.DragOrigin.Y + surface_.ScrollAtDown.Y};
  const TPoint to{surface_.DragPoint.X + surface_.ScrollX, surface_.DragPoint.Y + surface_.ScrollY};
  // One direction over 10 pixels is enough, as a straight line has no extent in the other: 11 by 0
  // places an object, 10 by 10 does not.
  const bool large = std::abs(to.X - from.X) > 10 || std::abs(to.Y - from.Y) > 10;
  const std::uint8_t axis = axis_;
  axis_ = axNone;
  // The tool's operation stays open when nothing is placed: the next one
  // opened replaces it.
  const auto commitTool = [this] {
    if (toolUndoOpen_) {
      toolUndoOpen_ = false;
      taskmodel::EndUndoOperation(true);
    }
  };
  model::TRPForm &sheet = surface_.Sheet();
  if (!large)
    return;
  if (tool == esPlaceLine) {
    // The end is put on the axis again in sheet pixels, so that a scroll between the last move and
    // the release cannot tilt the line.
    const TPoint end = axis == axNone ? to : OnAxis(axis, from, to);
    auto line = std::make_unique<model::TRPLine>(from.X, from.Y, end.X, end.Y);
    line->Selected = 0;
    objects_.ClearObjectSelection();
    THeadObject &placed = objects_.Insert(THeadObject(LineObjectName, std::move(line)));
    placed.SetSelected(true);
    // Insert puts new objects at index 0, the top of the stack, so 0 is the new line's index.
    SetSelected(0);
    commitTool();
    surface_.SetModified(true);
    return;
  }
  const TRect band = NormalRect(from, to);
  const std::uint8_t kind = tool == esPlaceText      ? model::hkText
                            : tool == esPlacePicture ? model::hkPicture
                                                     : model::hkChart;
  const std::string name = NewObjectName(sheet.Report());
  auto data = model::TRPDataHead::Create(name, kind, band, sheet);
  data->Head().Font = Frame.LayoutFont;
  data->TextActive = 0;
  data->Focused = 0;
  // The operation is deliberately left open here, and the picture must remain at index 0, where
  // PicturePlaced looks for it.
  if (tool == esPlacePicture) {
    // The picture dialog decides whether it stays (PicturePlaced); the
    // tool's undo step waits for it.
    objects_.ClearObjectSelection();
    objects_.Insert(THeadObject(name, std::move(data)));
    selected_ = -1;
    answer.ObjectDialog = 0;
    answer.NewPicture = true;
    return;
  }
  if (tool == esPlaceText) {
    TRect rect = band;
    // The drawn height is replaced by that of one text line plus 17, so a line of 12 gives a box
    // of 29. Left, top and width are kept from the band.
    rect.Bottom = rect.Top + TextMeasure().TextHeight(Frame.LayoutFont, "啊Ag外y") + 17;
    data->SetRect(rect);
  }
  objects_.ClearObjectSelection();
  objects_.Insert(THeadObject(name, std::move(data)));
  commitTool();
  surface_.SetModified(true);
  // A new text is opened for typing at once, with the text mark instead of the selection mark.
  if (tool == esPlaceText) {
    objects_.At(0).SetTextMarked(true);
    SetSelected(0);
    labelObject_ = 0;
    answer.OpenLabelEditorEmpty = true;
  }
}

// --- Double click ----------------------------------------------------------------------

TMouseAnswer TSurfaceMouse::DoubleClick() {
  // Works on the point stored by the press before it. An open picker, an open editor or a busy
  // frame makes it do nothing.
  TMouseAnswer answer;
  objects_.Sync();
  const std::uint8_t state = surface_.EditState;
  if (Frame.CellPickingMode || Frame.FormulaDefining || Frame.CheckFormulaOpen ||
      state == esFormulaPick || state == esCheckFormulaPick || LabelEditorOpen() ||
      Frame.CellEditorOpen || Frame.Busy)
    return answer;
  const int index = objects_.ObjectAt(lastClick_.X, lastClick_.Y);
  if (index >= 0) {
    const THeadObject &object = objects_.At(index);
    answer.PostCellEdit = Frame.CellEditorOpen;
    // Data items, lines, texts and pictures have a dialog here; for a chart or a frame the answer
    // names none. An object takes the double click even when a cell lies below it.
    if (object.IsDataItem() || object.Line() || object.IsTextObject() ||
        (object.Data() && object.Data()->HeadKind() == model::hkPicture))
      answer.ObjectDialog = index;
    return answer;
  }
  if (state != esIdle)
    return answer;
  model::TRPdatagrid &grid = surface_.Sheet().Grid();
  int row = 0, col = 0;
  if (!MainCellAt(lastClick_, row, col))
    return answer;
  grid.SetCurrent(row, col);
  model::TRPCell &cell = *grid.Cell(row, col);
  // The first click has normally focused the cell. One with a formula may open the formula
  // definition; otherwise the focus mark gives way to the text mark and the caller is told which
  // cell to edit.
  if (cell.Focused && !cell.TextActive) {
    const bool formula = cell.Kind() == model::ckDataCell && !cell.Data().Formula().zzexp.empty();
    if (formula && Frame.DoubleClickDefinesFormula) {
      answer.DefineFormula = true;
    } else {
      cell.Focused = 0;
      cell.TextActive = 1;
      answer.CellEditRequested = true;
      answer.EditRow = row;
      answer.EditCol = col;
    }
  }
  grid.CollapseSelection();
  answer.Repaint = grid.CellRect(row, col);
  surface_.SetModified(true);
  return answer;
}

// The caller reports here after the picture dialog, before any other object is inserted, because
// the new picture is taken to be at index 0.
void TSurfaceMouse::PicturePlaced(bool kept) {
  if (objects_.Count() == 0)
    return;
  if (!kept) {
    objects_.Remove(0);
    selected_ = -1;
    return;
  }
  // Accepting the picture closes the tool's operation, so placing it and choosing its image form
  // one undo step.
  if (toolUndoOpen_) {
    toolUndoOpen_ = false;
    taskmodel::EndUndoOperation(true);
  }
  surface_.SetModified(true);
}

// --- Header text editor ----------------------------------------------------------------

bool TSurfaceMouse::StartTypingIntoObject() {
  // Needs a text object selected by its border. The text mark replaces the selection mark, and
  // true tells the caller to open the editor.
  objects_.Sync();
  THeadObject *object = SelectedObject();
  if (!object || !object->IsTextObject() || !object->Selected() || LabelEditorOpen())
    return false;
  object->SetSelected(false);
  object->SetTextMarked(true);
  labelObject_ = selected_;
  return true;
}

void TSurfaceMouse::LabelTextChanged(const std::string &text) {
  if (labelObject_ < 0 || labelObject_ >= objects_.Count())
    return;
  THeadObject &object = objects_.At(labelObject_);
  // Unchanged text returns early, so the editor may report freely without piling up undo steps.
  if (!object.Data() || object.Data()->Head().Text == text)
    return;
  taskmodel::BeginUndoOperation(UndoTypeHeadText + text);
  // The old text has to be recorded before it is overwritten below.
  RecordHeadObject(surface_.Sheet(), object);
  object.Data()->Head().Text = text;
  taskmodel::EndUndoOperation(true);
  surface_.SetModified(true);
}

void TSurfaceMouse::LabelEditorClosed() {
  labelObject_ = -1;
}

TRect TSurfaceMouse::LabelEditorPlace(int textWidth, int lineHeight) const {
  // Gives the editor's place in client pixels, or NoRect when no text is being edited. The object
  // must have data, which holds for the text objects that labelObject_ is set to.
  if (labelObject_ < 0 || labelObject_ >= objects_.Count())
    return NoRect;
  const THeadObject &object = objects_.At(labelObject_);
  const TRect area = object.TextArea();
  const int align = object.Data()->Layout().Horizontal();
  const TRect placed = LabelEditorRect(area, textWidth, lineHeight, align);
  const TPoint at = ToClient({placed.Left, placed.Top});
  // Only the corner is converted for the scroll position; width and height are carried over from
  // the sheet rectangle.
  return {at.X, at.Y, at.X + placed.Right - placed.Left, at.Y + placed.Bottom - placed.Top};
}

// --- Outlines --------------------------------------------------------------------------

std::vector<TOutline> TSurfaceMouse::Outlines() const {
  // Rebuilt from the present state at each call and given in sheet pixels. Nothing is stored, so
  // ending the gesture is enough to make an outline disappear.
  std::vector<TOutline> out;
  const std::uint8_t state = surface_.EditState;
  switch (state) {
  case esResizeObject:
    if (selected_ >= 0 && selected_ < objects_.Count() && objects_.At(selected_).Line()) {
      // A line's outline is the line between its fixed and moving ends.
      const bool vertical = objects_.At(selected_).Line()->IsVertical();
      // Across the line the middle of both points is taken, as PlaceOn does, so the outline shows
      // where the line will land.
      const int x = (resizeOrigin_.X + resizePoint_.X) / 2,
                y = (resizeOrigin_.Y + resizePoint_.Y) / 2;
      out.push_back({TOutline::Line, vertical ? TRect{x, resizeOrigin_.Y, x, resizePoint_.Y}
                                              : TRect{resizeOrigin_.X, y, resizePoint_.X, y}});
    } else {
      out.push_back({TOutline::Rect, NormalRect(resizeOrigin_, resizePoint_)});
    }
    break;
  case esMoveObject:
    if (selected_ >= 0 && selected_ < objects_.Count())
      out.push_back(MovedOutline(objects_.At(selected_), offset_));
    break;
  case esMoveGroup:
    for (int member : objects_.GroupMembers())
      out.push_back(MovedOutline(objects_.At(member), offset_));
    break;
  case esPlaceText:
  case esPlacePicture:
  case esPlaceChart:
  case esPlaceLine:
    if (surface_.RubberBandActive) {
      // As in ReleaseTool, the start takes the scroll position of the press and the end the
      // present one, so the preview matches what gets placed.
      const TPoint from{surface_.DragOrigin.X + surface_.ScrollAtDown.X,
                        surface_.DragOrigin.Y + surface_.ScrollAtDown.Y};
      const TPoint to{surface_.DragPoint.X + surface_.ScrollX,
                      surface_.DragPoint.Y + surface_.ScrollY};
      if (state == esPlaceLine)
        out.push_back({TOutline::Line, {from.X, from.Y, to.X, to.Y}});
      else
        out.push_back({TOutline::Rect, NormalRect(from, to)});
    }
    break;
  case esEraseTableLines:
    if (highlight_.Left != -100)
      out.push_back({TOutline::Highlight, highlight_});
    break;
  default:
    break;
  }
  return out;
}

} // namespace designer::surface
