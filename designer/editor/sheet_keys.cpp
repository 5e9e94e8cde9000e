// TRPForm's keys and its in-place cell editor.
#include "designer/editor/cell_view_edit.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_shell_seams.h"
#include "designer/surface/cell_edit_rules.h"
#include "designer/surface/mouse_editing.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/sheet/sheet_paint.h"

#include "designer/formula/cell_formula_hooks.h"
#include "designer/model/model_project.h"

#include <QAction>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace designer::editor {

namespace sf = designer::surface;

namespace {

// The gate shared by StartCellEdit, EditCurrentCellF2 and OpenCellEditor: a cell of another kind
// does not get the in-place editor.
bool EditableInPlace(const model::TRPCell &cell) {
  return cell.Kind() == model::ckFixed || cell.Kind() == model::ckDataCell;
}

// An empty result tells the callers that the key does not move the current cell. Page Up and Page
// Down are left out because they scroll the view instead.
std::optional<sf::TMoveKey> MoveKeyOf(int key) {
  switch (key) {
  case Qt::Key_Tab:
    return sf::TMoveKey::Tab;
  case Qt::Key_Right:
    return sf::TMoveKey::Right;
  case Qt::Key_Left:
    return sf::TMoveKey::Left;
  case Qt::Key_Down:
    return sf::TMoveKey::Down;
  case Qt::Key_Up:
    return sf::TMoveKey::Up;
  case Qt::Key_Home:
    return sf::TMoveKey::Home;
  case Qt::Key_End:
    return sf::TMoveKey::End;
  default:
    return std::nullopt;
  }
}

} // namespace

// Looks the action up by object name in the top-level window. False means missing or disabled,
// which lets a caller fall back: KeyPress then treats "=" as ordinary typed text.
bool TRPForm::TriggerFrameCommand(const char *name) {
  QWidget *frame = window();
  QAction *action = frame ? frame->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
  if (!action || !action->isEnabled())
    return false;
  action->trigger();
  return true;
}

// A request made while scrolling is locked is dropped, not kept for later. Opening an edit by
// typing or F2 sets the lock; MoveCurrentCell (except for Home and End) and SelectCellAndReveal
// lift it.
void TRPForm::ScrollTo(int horizontal, int vertical) {
  if (!sf::ScrollChangeAllowed())
    return;
  horizontalScrollBar()->setValue(horizontal);
  verticalScrollBar()->setValue(vertical);
}

void TRPForm::showEvent(QShowEvent *event) {
  QAbstractScrollArea::showEvent(event);
  EnsureCellEditor();
}

// Hiding the sheet accepts an open edit: its text is stored, not dropped.
void TRPForm::hideEvent(QHideEvent *event) {
  CloseCellEditor();
  QAbstractScrollArea::hideEvent(event);
}

// Scrolls one single step for each event, whatever the size of the delta, and works on the scroll
// bar directly, so the lock checked in ScrollTo does not apply.
void TRPForm::wheelEvent(QWheelEvent *event) {
  const int delta = event->angleDelta().y();
  verticalScrollBar()->triggerAction(delta <= 0 ? QAbstractSlider::SliderSingleStepAdd
                                                : QAbstractSlider::SliderSingleStepSub);
  event->accept();
}

// Qt hands Tab to keyPressEvent only when this returns false.
bool TRPForm::focusNextPrevChild(bool next) {
  // Tab moves the current cell (on release), not the focus.
  if (!IsCellEditorActive())
    return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// KeyDown gets the key first; what it leaves ignored is offered to KeyPress as text. The event is
// accepted in the end even if no text was used, so the parent widget does not see it.
void TRPForm::keyPressEvent(QKeyEvent *event) {
  // A tool or drag in progress keeps the keys from the cells.
  if (surface_->EditState != sf::esIdle) {
    event->ignore();
    return;
  }
  KeyDown(event);
  if (event->isAccepted())
    return;
  KeyPress(event->text());
  event->accept();
}

// The accepted flag is the return value here: it starts as ignored, and each branch that uses up
// the key accepts it, which keeps keyPressEvent from calling KeyPress.
void TRPForm::KeyDown(QKeyEvent *event) {
  event->ignore();
  if (model::InCellPickingMode())
    return;
  // The mask removes the keypad flag, so keypad arrows and Delete compare equal to the main ones.
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  const int key = event->key();
  if (mods == Qt::ControlModifier) {
    const char *command = key == Qt::Key_C   ? "RPCopy"
                          : key == Qt::Key_X ? "RPCut"
                          : key == Qt::Key_V ? "RPPaste"
                                             : nullptr;
    // Accepted even when the command is disabled, so the key's control character does not go on to
    // KeyPress.
    if (command) {
      TriggerFrameCommand(command);
      event->accept();
      return;
    }
  }
  if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
    if (sf::DeleteIndicatorBindings(Sheet()))
      viewport()->update();
    // Then the selected header and footer objects, or their group.
    taskmodel::TRect deleted = sf::NoRect;
    if (mouse_->HasObjectSelection() && mouse_->DeleteSelection(deleted))
      viewport()->update();
    event->accept();
    return;
  }
  // Ctrl moves, Shift resizes the selected objects by a pixel.
  if ((mods == Qt::ControlModifier || mods == Qt::ShiftModifier) && mouse_->HasObjectSelection()) {
    // Ctrl+Left gives dx -1 and dy 0, a move; Shift+Down gives dx 0 and dy 1, a resize. A key that
    // is no arrow gives 0 and 0 and falls through to the tests below.
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    taskmodel::TRect repaint = sf::NoRect;
    if ((dx != 0 || dy != 0) && mouse_->NudgeSelected(dx, dy, mods == Qt::ShiftModifier, repaint)) {
      viewport()->update();
      event->accept();
      return;
    }
  }
  if (key == Qt::Key_F2) {
    EditCurrentCellF2();
    event->accept();
    return;
  }
  // Moving keys act on release; their presses end here.
  if (MoveKeyOf(key) || key == Qt::Key_PageUp || key == Qt::Key_PageDown)
    event->accept();
}

// The order decides who gets the text: a selected text object, then "=" as the formula command,
// then the marked cell. With a block selected, other text is discarded.
void TRPForm::KeyPress(const QString &text) {
  if (text.isEmpty() || IsCellEditorActive())
    return;
  // A selected text object takes the typed text in its header editor.
  if (text[0].unicode() >= 32 && mouse_->StartTypingIntoObject()) {
    TypeIntoObject(text);
    return;
  }
  model::TRPdatagrid &grid = Sheet().Grid();
  model::TRPCell *current = grid.Cell(grid.CurRow(), grid.CurCol());
  const bool marked = current && current->Focused;
  if (text == QStringLiteral("=")) {
    if ((marked || grid.HasBlockSelection()) && TriggerFrameCommand("DefineExp"))
      return;
  }
  if (grid.HasBlockSelection())
    return;
  if (text[0].unicode() < 32)
    return;
  // Holds the text only while the edit is being opened and is cleared even if no edit starts.
  PendingKeyText = gbk::FromQString(text);
  if (marked && EditableInPlace(*current)) {
    StartCellEdit(grid.CurRow(), grid.CurCol(), text);
  }
  PendingKeyText.clear();
}

// Edits a merged area through its main cell: any row and col inside the area lead to the same
// edit. The typed text, if there is any, goes into the editor once it is open.
void TRPForm::StartCellEdit(int row, int col, const QString &typed) {
  model::TRPdatagrid &grid = Sheet().Grid();
  int mainRow = row, mainCol = col;
  grid.MainCellOf(row, col, mainRow, mainCol);
  model::TRPCell *cell = grid.Cell(mainRow, mainCol);
  if (!cell || !EditableInPlace(*cell))
    return;
  // Must precede SetCurrent, since CloseCellEditor stores the text and resets the flags for the
  // cell that is current at that moment.
  if (IsCellEditorActive())
    CloseCellEditor();
  // OpenCellEditor takes the current cell and no position, so the main cell has to become current
  // first.
  if (grid.CurRow() != mainRow || grid.CurCol() != mainCol) {
    if (model::TRPCell *old = grid.Cell(grid.CurRow(), grid.CurCol()))
      old->Focused = 0;
    grid.SetCurrent(mainRow, mainCol);
  }
  // The editor is placed by the scroll position at opening (see CellEditorRect); a later ScrollTo
  // would move the sheet away under it.
  sf::SetScrollChangeAllowed(false);
  SavedCellText = cell->Text();
  // The two flags exclude each other: Focused 1 with TextActive 0 is a marked cell, 0 with 1 is a
  // cell under edit. Closing and cancelling swap them back.
  cell->Focused = 0;
  cell->TextActive = 1;
  grid.CollapseSelection();
  RepaintArea(grid.CellRect(mainRow, mainCol));
  OpenCellEditor(true, std::string());
  AlignCellEditor(mainRow, mainCol);
  // Tested again because OpenCellEditor may have refused the cell, and only the text box style
  // takes the typed text.
  if (!typed.isEmpty() && cellEditor_ && cellEditor_->IsShowing() &&
      cellEditor_->Style() == sf::esTextBox) {
    cellEditor_->TypeText(gbk::FromQString(typed));
    cellEditor_->FocusEditor();
  }
}

// Opens the editor on the current cell with its text kept. A marked data cell that is calculated
// goes to the formula command instead, and a cell that is not marked skips these checks and relies
// on the kind test in OpenCellEditor.
void TRPForm::EditCurrentCellF2() {
  model::TRPdatagrid &grid = Sheet().Grid();
  model::TRPCell *cell = grid.Cell(grid.CurRow(), grid.CurCol());
  if (!cell)
    return;
  if (cell->Focused && !cell->TextActive) {
    if (!cell->IsFixed() && cell->Data().Calculated()) {
      TriggerFrameCommand("DefineExp");
      return;
    }
    if (!EditableInPlace(*cell))
      return;
    cell->Focused = 0;
    cell->TextActive = 1;
  }
  grid.CollapseSelection();
  RepaintArea(grid.CellRect(grid.CurRow(), grid.CurCol()));
  sf::SetScrollChangeAllowed(false);
  surface_->SetModified(true);
  OpenCellEditor(true, std::string());
  AlignCellEditor(grid.CurRow(), grid.CurCol());
}

// Releases marked as auto-repeat are passed on, so an arrow held down moves the cell once, when it
// is let go.
void TRPForm::keyReleaseEvent(QKeyEvent *event) {
  if (IsCellEditorActive() || event->isAutoRepeat()) {
    QAbstractScrollArea::keyReleaseEvent(event);
    return;
  }
  const int key = event->key();
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    // A page is the height of the viewport: at 600 pixels, Page Down takes the scroll value from
    // 200 to 800, and the scroll bar limits the result to its range.
    const int step = viewport()->height();
    ScrollTo(horizontalScrollBar()->value(),
             verticalScrollBar()->value() + (key == Qt::Key_PageUp ? -step : step));
    event->accept();
    return;
  }
  const std::optional<sf::TMoveKey> move = MoveKeyOf(key);
  // Ctrl and Shift with an arrow belong to the object moves in KeyDown; their release must not
  // move the cell too.
  if (!move || (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
    QAbstractScrollArea::keyReleaseEvent(event);
    return;
  }
  model::TRPdatagrid &grid = Sheet().Grid();
  int row = 0, col = 0;
  // The current cell stays while objects are selected.
  if (mouse_->HasObjectSelection()) {
    event->accept();
    return;
  }
  // With no target, for which CellMoveTarget returns false, the current cell stays, but the key
  // still counts as used.
  if (sf::CellMoveTarget(grid, *move, grid.CurRow(), grid.CurCol(), row, col))
    MoveCurrentCell(*move, row, col);
  event->accept();
}

void TRPForm::MoveCurrentCell(sf::TMoveKey key, int row, int col) {
  model::TRPdatagrid &grid = Sheet().Grid();
  // Both cells are painted again in one pass (a key held down asks for many).
  const auto invalidate = [this, &grid](int r, int c) {
    // Five pixels are added on each side. A cell from 100 to 180 with the view scrolled by 40 is
    // seen at 60 to 140; the update starts at 55 and is 90 wide, up to 145.
    const taskmodel::TRect rect = grid.CellRect(r, c);
    viewport()->update(rect.Left - 5 - horizontalScrollBar()->value(),
                       rect.Top - 5 - verticalScrollBar()->value(), rect.Right - rect.Left + 10,
                       rect.Bottom - rect.Top + 10);
  };
  // The old cell is reached through the current position, so its flags are cleared before
  // SetCurrent changes that.
  if (model::TRPCell *old = grid.Cell(grid.CurRow(), grid.CurCol())) {
    old->Focused = 0;
    old->TextActive = 0;
    invalidate(grid.CurRow(), grid.CurCol());
  }
  grid.SetCurrent(row, col);
  if (model::TRPCell *cell = grid.Cell(row, col)) {
    cell->Focused = 1;
    invalidate(row, col);
  }
  // Home and End mark the new cell but neither lift the scroll lock nor bring the cell into view.
  if (key != sf::TMoveKey::Home && key != sf::TMoveKey::End) {
    sf::SetScrollChangeAllowed(true);
    RevealCell(row, col, 2);
  }
}

// Right is passed only as a key other than Home and End, and no step is made from row and col. The
// second reveal asks for a margin of 10 where the first used 2.
void TRPForm::SelectCellAndReveal(int row, int col) {
  MoveCurrentCell(sf::TMoveKey::Right, row, col);
  sf::SetScrollChangeAllowed(true);
  RevealCell(row, col, 10);
}

// RevealShift works in viewport pixels, so the scroll values are taken off first: a left edge at
// 900 with a scroll of 300 becomes 600. Its result is relative and is added to the present scroll
// values.
void TRPForm::RevealCell(int row, int col, int margin) {
  const taskmodel::TRect sheetRect = Sheet().Grid().CellRect(row, col);
  const int x = horizontalScrollBar()->value();
  const int y = verticalScrollBar()->value();
  const taskmodel::TRect client{sheetRect.Left - x, sheetRect.Top - y, sheetRect.Right - x,
                                sheetRect.Bottom - y};
  const taskmodel::TPoint shift =
      sf::RevealShift(client, viewport()->width(), viewport()->height(), margin);
  if (shift.X != 0 || shift.Y != 0)
    ScrollTo(x + shift.X, y + shift.Y);
}

// Clears both flags but repaints nothing; the caller has to see to that.
void TRPForm::UnmarkCurrentCell() {
  model::TRPdatagrid &grid = Sheet().Grid();
  if (model::TRPCell *cell = grid.Cell(grid.CurRow(), grid.CurCol())) {
    cell->Focused = 0;
    cell->TextActive = 0;
  }
}

// --- Hover texts ------------------------------------------------------------------

model::TRPCell *TRPForm::HoverCell(const QPoint &at) const {
  // The pointer is in viewport pixels and the grid in sheet pixels, so the scroll is added: y 50
  // with a scroll of 200 asks for 250. Inside a merged area the main cell answers.
  const model::TRPdatagrid &grid = Sheet().Grid();
  int row = 0, col = 0;
  if (!grid.CellAtPixel(at.x() + horizontalScrollBar()->value(),
                        at.y() + verticalScrollBar()->value(), row, col))
    return nullptr;
  int mainRow = row, mainCol = col;
  grid.MainCellOf(row, col, mainRow, mainCol);
  return grid.Cell(mainRow, mainCol);
}

std::string TRPForm::HoverText(const QPoint &at) const {
  const model::TRPCell *cell = HoverCell(at);
  return cell ? cell->CellName() + ":" + cell->DescribeKind() : std::string();
}

// An empty text, as for a fixed cell or a sheet without a project, makes UpdateHoverHint hide the
// tip.
std::string TRPForm::HoverHintText(const QPoint &at) const {
  model::TRPCell *cell = HoverCell(at);
  model::TRpProject *task = Sheet().Project();
  if (!cell || cell->IsFixed() || !task)
    return {};
  const designer::formula::TProjectCellFormulas formulas(*task);
  return model::FormulaDisplayText(*cell, formulas.Hooks());
}

// Shows the tip only when the pointer has come to another cell, so it does not follow each mouse
// move within one. No cell is remembered as 0, 0, which lets the tip show again on return.
void TRPForm::UpdateHoverHint(const QPoint &at) {
  const model::TRPCell *cell = HoverCell(at);
  const std::pair<int, int> place =
      cell ? std::make_pair(cell->Row(), cell->Col()) : std::make_pair(0, 0);
  const std::string hint = HoverHintText(at);
  if (hint.empty()) {
    QToolTip::hideText();
  } else if (place != hovered_) {
    QToolTip::showText(viewport()->mapToGlobal(at), gbk::ToQString(hint), viewport());
  }
  hovered_ = place;
}

// --- The in-place editor ----------------------------------------------------------

void TRPForm::EnsureCellEditor() {
  if (!cellEditor_)
    cellEditor_ = std::make_unique<TRpCellViewEdit>(*this);
}

// Does not call StoreText itself; an edit that is to be kept must go through CloseCellEditor
// first.
void TRPForm::FreeCellEditor() {
  cellEditor_.reset();
}

bool TRPForm::IsCellEditorActive() const {
  return cellEditor_ && cellEditor_->IsShowing();
}

QRect TRPForm::CellEditorRect(int row, int col) const {
  const taskmodel::TRect r = Sheet().Grid().TextRect(row, col);
  return QRect(r.Left - horizontalScrollBar()->value(), r.Top - verticalScrollBar()->value(),
               r.Right - r.Left, r.Bottom - r.Top);
}

// Opens the editor on the current cell, which the caller must have set. With show false the editor
// is attached but ends the edit at once.
void TRPForm::OpenCellEditor(bool show, const std::string &initialText) {
  surface_->EditState = sf::esIdle;
  EnsureCellEditor();
  model::TRPdatagrid &grid = Sheet().Grid();
  const int row = grid.CurRow(), col = grid.CurCol();
  model::TRPCell *cell = grid.Cell(row, col);
  if (!cell || !EditableInPlace(*cell))
    return;
  cellEditor_->Attach(row, col, CellEditorRect(row, col));
  // The cell's own font, as the sheet paints it.
  cellEditor_->SetFont(cell->Main() ? sheet::model::CellFont(*cell->Main()) : font());
  // Callers have already set TextActive, so a refusal must mark the cell again or it would stay
  // under edit without an editor.
  if (!cellEditor_->CanEdit()) {
    cell->TextActive = 0;
    cell->Focused = 1;
    return;
  }
  if (show) {
    cellEditor_->Show(true);
    // Brings Enter and Escape to eventFilter. Repeating it at each opening adds no second call,
    // since Qt keeps a filter object once per watched object.
    cellEditor_->Editor()->installEventFilter(this);
    cellEditor_->FocusEditor();
  } else {
    cellEditor_->Show(false);
    cellEditor_->EndEdit();
  }
  if (!initialText.empty())
    cellEditor_->TypeText(initialText);
}

// Does nothing without a showing editor, so it can be called again, as hideEvent does. The text is
// stored before the editor is hidden, and the focus returns to the sheet so that its keys work
// again.
void TRPForm::CloseCellEditor() {
  if (!IsCellEditorActive())
    return;
  model::TRPdatagrid &grid = Sheet().Grid();
  const int row = grid.CurRow(), col = grid.CurCol();
  cellEditor_->StoreText();
  cellEditor_->HideEditor();
  if (model::TRPCell *cell = grid.Cell(row, col)) {
    cell->TextActive = 0;
    cell->Focused = 1;
  }
  RepaintArea(grid.CellRect(row, col));
  setFocus(Qt::OtherFocusReason);
}

// Leaves the same flags and focus as CloseCellEditor but skips StoreText.
void TRPForm::CancelCellEditor() {
  if (!IsCellEditorActive())
    return;
  model::TRPdatagrid &grid = Sheet().Grid();
  cellEditor_->HideEditor();
  if (model::TRPCell *cell = grid.Cell(grid.CurRow(), grid.CurCol())) {
    cell->TextActive = 0;
    cell->Focused = 1;
  }
  RepaintArea(grid.CellRect(grid.CurRow(), grid.CurCol()));
  setFocus(Qt::OtherFocusReason);
}

// Call it after OpenCellEditor. An editor without a text box is left alone; cells that are not
// fixed are centred whatever their layout says.
void TRPForm::AlignCellEditor(int row, int col) {
  if (!cellEditor_)
    return;
  QLineEdit *box = cellEditor_->TextBox();
  model::TRPCell *cell = Sheet().Grid().Cell(row, col);
  if (!box || !cell)
    return;
  if (!cell->IsFixed()) {
    box->setAlignment(Qt::AlignCenter);
    return;
  }
  switch (cell->Layout().Horizontal()) {
  case 0:
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    break;
  case 1:
    box->setAlignment(Qt::AlignCenter);
    break;
  case 2:
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    break;
  default:
    break;
  }
}

// Returning true keeps Enter and Escape from the editor widget itself; other keys reach it as
// usual.
bool TRPForm::eventFilter(QObject *watched, QEvent *event) {
  // Enter stores the edit, Escape drops it.
  if (cellEditor_ && watched == cellEditor_->Editor() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      CloseCellEditor();
      return true;
    }
    if (key == Qt::Key_Escape) {
      CancelCellEditor();
      return true;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace designer::editor
