/*
 * Turns Qt events into calls on the grid model and brings the widgets back in line with it. Keys,
 * clicks and menu requests reach the model first; Sync then fits the visible row count, opens,
 * moves or hides the cell's editor and asks for a repaint. A cell is edited either in the line
 * editor, whose typing is copied into the model at once, or in the pick editor, whose text the
 * model fetches through OnReadEditor. pickEditing_ tells whether the pick editor is in use, and
 * syncing_ keeps model changes made during Sync from starting another.
 */
#include "sheet/windows/row_grid_view.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "common/widgets/message_boxes.h"
#include "controls/codeedit/rp_editor.h"
#include "controls/hints/hint_window.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task_tools/code_cell_editing.h"
#include "sheet/model/sheet/sheet_paint.h"

namespace sheet {

sheet::model::TGridKey GridKeyOf(int qtKey) {
  switch (qtKey) {
  case Qt::Key_Tab:
    return sheet::model::TGridKey::Tab;
  // Shift+Tab steps back a column instead of leaving the grid.
  case Qt::Key_Backtab:
    return sheet::model::TGridKey::Left;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return sheet::model::TGridKey::Enter;
  case Qt::Key_Right:
    return sheet::model::TGridKey::Right;
  case Qt::Key_Left:
    return sheet::model::TGridKey::Left;
  case Qt::Key_Up:
    return sheet::model::TGridKey::Up;
  case Qt::Key_Down:
    return sheet::model::TGridKey::Down;
  case Qt::Key_Escape:
    return sheet::model::TGridKey::Escape;
  case Qt::Key_PageUp:
    return sheet::model::TGridKey::PageUp;
  case Qt::Key_PageDown:
    return sheet::model::TGridKey::PageDown;
  case Qt::Key_Home:
    return sheet::model::TGridKey::Home;
  case Qt::Key_End:
    return sheet::model::TGridKey::End;
  case Qt::Key_Insert:
    return sheet::model::TGridKey::Insert;
  case Qt::Key_Delete:
    return sheet::model::TGridKey::Delete;
  case Qt::Key_F2:
    return sheet::model::TGridKey::F2;
  default:
    return sheet::model::TGridKey::Other;
  }
}

TRowGridView::TRowGridView(model::TMyDBGrid &grid, QWidget *parent)
    : QWidget(parent), grid_(grid), editor_(new QLineEdit(this)) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background before painting, so paintEvent has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  editor_->hide();
  editor_->setFrame(false);
  editor_->installEventFilter(this);
  // textEdited fires for the user's typing but not for setText or clear, so text that Sync puts
  // into the line is not sent back to the model.
  connect(editor_, &QLineEdit::textEdited, this,
          [this](const QString &text) { grid_.SetEditText(gbk::FromQString(text)); });
  grid_.SetPrompts(this);
  grid_.OnReadEditor = [this] {
    return pickEditing_ && pickEditor_ ? pickEditor_->GetText() : grid_.EditText();
  };
  grid_.OnChanged = [this] {
    if (!syncing_)
      Sync();
  };
}

TRowGridView::~TRowGridView() {
  controls::HideBalloonHint();
  // The hooks capture this view, and the grid is only referenced, so they are taken back here; a
  // later change would otherwise call into a destroyed object.
  grid_.OnChanged = nullptr;
  grid_.OnReadEditor = nullptr;
  grid_.SetPrompts(nullptr);
}

int TRowGridView::ColumnLeft(int column) {
  return column * 80;
}

QRect TRowGridView::CellRect(int row, int column) {
  const int left = ColumnLeft(column);
  return QRect(left, row * RowHeight(), ColumnLeft(column + 1) - left, RowHeight());
}

bool TRowGridView::CellAt(const QPoint &point, int &row, int &column) {
  // With 30-pixel rows, y = 65 gives row 2. Division rounds toward zero, so y = -5 would give row
  // 0 as well; the sign tests in the return catch that.
  row = RowHeight() > 0 ? point.y() / RowHeight() : 0;
  column = 0;
  while (column < grid_.ColumnCount() && point.x() >= ColumnLeft(column + 1))
    ++column;
  return point.x() >= 0 && point.y() >= 0 && row < grid_.RowCount() && column < grid_.ColumnCount();
}

QRect TRowGridView::DropDownRect(int row, int column) {
  const QRect cell = CellRect(row, column);
  taskmodel::TMainCell *main = EditorCell(column);
  if (main) {
    // QRect's right() and bottom() are the last pixels inside, while the TRect edges lie one past
    // them, hence the + 1 here and the plain differences on the way back.
    const taskmodel::TRect r = sheet::model::DropDownButtonRectIn(
        *main, {cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1});
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  }
  // The side is 1.2 times the font height, cut to the cell: a 15-pixel font in an 80 by 30 cell
  // gives 18, placed 62 pixels from the cell's left and 6 from its top.
  const int side = std::min(
      {static_cast<int>(std::lround(fontMetrics().height() * 1.2)), cell.width(), cell.height()});
  return QRect(cell.right() + 1 - side, cell.top() + (cell.height() - side) / 2, side, side);
}

bool TRowGridView::PlacePickEditor(const QRect &rect) {
  taskmodel::TMainCell *cell = EditorCell(grid_.CurrentColumn());
  if (!cell || cell->IsLabel())
    return false;
  taskmodel::TDataCell &data = *cell->DataCell();
  taskmodel::ICodeCellTask *task = CodeCellTask();
  // Without the task's code groups a code cell is typed into the line.
  if (data.IsCodeCell() && !task)
    return false;
  const lib::TEditorKind kind =
      taskmodel::EditorKindForCell(data, task ? task->CodeDictionary() : nullptr);
  if (!taskmodel::UsesPickEditor(kind, true, data))
    return false;
  // Binding and filling happen once, when the edit begins. Later Syncs only move the control, so
  // what the user typed or picked is not overwritten with the model's text.
  if (!pickEditing_) {
    if (!pickEditor_)
      // Keys the control does not use come back to the grid.
      pickEditor_ = std::make_unique<controls::codeedit::TRpEditor>(this, task);
    try {
      pickEditor_->BindCell(cell);
    } catch (const rtl::Exception &e) {
      // A missing code group leaves the list empty; the value can still be
      // typed.
      ShowMessage(e.Message, sheet::model::GridMessageCaption);
    }
    pickEditor_->SetText(grid_.EditText());
  }
  pickEditor_->PlaceEditor(rect, taskmodel::TLayout(cell->Flags).VAlign);
  if (!pickEditing_) {
    pickEditor_->ShowEditor(true);
    if (controls::TWindow *control = pickEditor_->ActiveControl())
      control->setFocus();
    pickEditing_ = true;
  }
  return true;
}

QRect TRowGridView::InsertButtonRect() {
  const QRect cell = CellRect(grid_.CurrentRow(), 0);
  const int middle = cell.center().y();
  return QRect(cell.left() + 1, middle - 5, 10, 10);
}

void TRowGridView::Sync() {
  syncing_ = true;
  if (RowHeight() > 0 && height() > 0) {
    // A row cut off at the bottom does not count: 200 pixels hold 6 rows of 30. A widget lower
    // than one row still asks for one.
    const int rows = std::max(1, height() / RowHeight());
    if (rows != grid_.Dataview().Capacity())
      grid_.SetVisibleRows(rows);
  }
  const bool pickShown = pickEditing_;
  // PlacePickEditor does its work inside the condition: true means the pick editor is in place,
  // false leaves the cell to the line editor below. The rectangle spares the cell's top and left
  // border pixels.
  if (grid_.Editing() && grid_.HasCurrentCell() &&
      PlacePickEditor(CellRect(grid_.CurrentRow(), grid_.CurrentColumn()).adjusted(1, 1, 0, 0))) {
    editor_->hide();
  } else if (grid_.Editing() && grid_.HasCurrentCell()) {
    const QRect rect = CellRect(grid_.CurrentRow(), grid_.CurrentColumn()).adjusted(1, 1, 0, 0);
    const QString text = gbk::ToQString(grid_.EditText());
    // setText moves the cursor to the end, so the line is left alone while the texts agree.
    if (editor_->text() != text)
      editor_->setText(text);
    editor_->setGeometry(rect);
    if (editor_->isHidden()) {
      editor_->show();
      editor_->setFocus();
    }
  } else {
    calendar_.Hide();
    if (pickEditing_) {
      pickEditor_->ShowEditor(false);
      pickEditing_ = false;
    }
    // The grid takes the focus back only when an editor was open; pickShown remembers that, since
    // pickEditing_ is already cleared here. A Sync without an edit must not pull the focus from
    // another widget.
    if (!editor_->isHidden() || pickShown) {
      editor_->hide();
      setFocus();
    }
  }
  syncing_ = false;
  update();
  if (OnSynced)
    OnSynced();
}

bool TRowGridView::ShowsInsertButton() {
  return grid_.CanInsert() && !grid_.Editing();
}

void TRowGridView::PaintCell(QPainter &painter, int row, int column, const QRect &rect) {
  painter.fillRect(rect, grid_.IsRowSelected(row) ? palette().highlight() : QBrush(Qt::white));
  painter.setPen(Qt::black);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap,
                   gbk::ToQString(grid_.GetDisplayText(row, column)));
}

void TRowGridView::paintEvent(QPaintEvent *event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  for (int row = 0; row < grid_.RowCount(); ++row)
    for (int column = 0; column < grid_.ColumnCount(); ++column)
      PaintCell(painter, row, column, CellRect(row, column));
  // The frame, the drop-down button and the insert arrow must follow the cell loop, because
  // PaintCell fills the whole cell and would cover them.
  if (grid_.HasCurrentCell() && !grid_.Editing()) {
    // The focus frame of the current cell.
    QPen pen(Qt::black, 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(CellRect(grid_.CurrentRow(), grid_.CurrentColumn()).adjusted(2, 2, -2, -2));
  }
  if (grid_.HasCurrentCell() && !grid_.Editing() &&
      grid_.ShowsDropDown(grid_.CurrentRow(), grid_.CurrentColumn())) {
    const QRect box = DropDownRect(grid_.CurrentRow(), grid_.CurrentColumn());
    sheet::model::PaintDropDownButton(painter,
                                      {box.left(), box.top(), box.right() + 1, box.bottom() + 1});
  }
  if (ShowsInsertButton() && grid_.HasCurrentCell()) {
    const QRect button = InsertButtonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPoint middle = button.center();
    const QPolygon arrow({QPoint(middle.x() - 3, middle.y() - 1),
                          QPoint(middle.x() + 3, middle.y() - 1),
                          QPoint(middle.x(), middle.y() + 2)});
    painter.drawPolygon(arrow);
  }
}

void TRowGridView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Sync();
}

bool TRowGridView::ForwardKey(QKeyEvent *event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const sheet::model::TGridKey key = GridKeyOf(event->key());
  if (key != sheet::model::TGridKey::Other) {
    const bool handled = grid_.KeyDown(key, ctrl);
    Sync();
    return handled;
  }
  const QString text = event->text();
  // Alt and Ctrl with a letter are commands of the windows around.
  const bool command = ctrl || (event->modifiers() & Qt::AltModifier);
  if (!grid_.Editing() && !text.isEmpty() && text.at(0).unicode() >= 32 && !command) {
    // The order matters: TypeText may open the edit, Sync then shows the matching editor and sets
    // pickEditing_, and only after that can the key be handed to the right one. The model's text
    // is emptied separately because clearing the line sends no textEdited.
    grid_.TypeText(gbk::FromQString(text));
    Sync();
    if (grid_.Editing()) {
      // The editor starts empty and takes the typed key itself.
      grid_.SetEditText(std::string());
      HandKeyToEmptiedEditor(*event, pickEditing_ ? pickEditor_.get() : nullptr, *editor_);
    }
    return true;
  }
  return false;
}

void TRowGridView::keyPressEvent(QKeyEvent *event) {
  controls::HideBalloonHint();
  if (!ForwardKey(event))
    QWidget::keyPressEvent(event);
}

bool TRowGridView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (RefusesTypedKey(*editor_, *key, EditorCell(grid_.CurrentColumn()), CodeCellTask())) {
      QApplication::beep();
      return true;
    }
    // These keys go to the grid, with the line's text stored first so that a key ending the edit
    // works on what is shown. Left, Right, Home, End and Delete stay with the line, where they
    // move the cursor or delete text.
    switch (GridKeyOf(key->key())) {
    case sheet::model::TGridKey::Tab:
    case sheet::model::TGridKey::Enter:
    case sheet::model::TGridKey::Up:
    case sheet::model::TGridKey::Down:
    case sheet::model::TGridKey::Escape:
    case sheet::model::TGridKey::PageUp:
    case sheet::model::TGridKey::PageDown:
      grid_.SetEditText(gbk::FromQString(editor_->text()));
      ForwardKey(key);
      return true;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TRowGridView::focusNextPrevChild(bool) {
  // On false Qt delivers Tab and Shift+Tab as ordinary key presses, which GridKeyOf then maps to
  // moves between cells.
  return false;
}

void TRowGridView::mousePressEvent(QMouseEvent *event) {
  mouseDownInside_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void TRowGridView::mouseReleaseEvent(QMouseEvent *event) {
  setFocus();
  // A click counts only when the left button went down here. The second release of a double click
  // finds the flag cleared and stops, so that click is left to mouseDoubleClickEvent.
  if (!mouseDownInside_)
    return;
  mouseDownInside_ = false;
  int row = 0, column = 0;
  const QPoint point = event->position().toPoint();
  if (!CellAt(point, row, column))
    return;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // Noted before ClickCell can change the current cell: only a click on a cell that was already
  // current and not being edited may open its list.
  const bool wasCurrent = grid_.HasCurrentCell() && row == grid_.CurrentRow() &&
                          column == grid_.CurrentColumn() && !grid_.Editing();
  const bool onInsertButton = ShowsInsertButton() && row == grid_.CurrentRow() && column == 0 &&
                              InsertButtonRect().adjusted(-2, -2, 2, 2).contains(point);
  bool dropDown = false;
  if (onInsertButton && !ctrl) {
    try {
      grid_.EndEdit(false);
      grid_.InsertRow(false);
    } catch (const rtl::Exception &) {
      // The grid showed why; the click does nothing more.
    }
  } else if (const int button = ctrl ? -1 : CheckButtonAt(row, column, point); button >= 0) {
    // Check boxes take the click themselves, never the editor.
    grid_.ClickCheckButton(row, column, button);
  } else {
    // Ctrl forces the button to -1 above, so a Ctrl click on a check box lands here as well.
    grid_.ClickCell(row, column, ctrl);
    // A second click on the drop-down button opens the cell's list.
    if (wasCurrent && !ctrl && grid_.ShowsDropDown(row, column) &&
        DropDownRect(row, column).contains(point)) {
      try {
        dropDown = grid_.BeginEditCell(row, column);
      } catch (const rtl::Exception &e) {
        // An exception without a message ends the attempt silently, with no empty box.
        if (!e.Message.empty())
          ShowMessage(e.Message, sheet::model::GridMessageCaption);
      }
    }
    ShowNoteHint();
  }
  Sync();
  // Only Sync shows the pick editor and sets pickEditing_, so the list cannot be dropped down
  // right after BeginEditCell.
  if (dropDown && pickEditing_ && pickEditor_)
    DropPickEditorList(*pickEditor_, calendar_);
}

void TRowGridView::ShowNoteHint() {
  const std::string note = grid_.HasCurrentCell()
                               ? grid_.NoteHintText(grid_.CurrentRow(), grid_.CurrentColumn())
                               : std::string();
  if (note.empty()) {
    controls::HideBalloonHint();
    return;
  }
  const QRect cell = CellRect(grid_.CurrentRow(), grid_.CurrentColumn());
  const QPoint at = mapToGlobal(cell.topRight());
  controls::TCustomHintWindow &balloon = controls::GetBalloonHint();
  balloon.SetKeep(false);
  balloon.ShowHint(at.x(), at.y(), note);
}

void TRowGridView::mouseDoubleClickEvent(QMouseEvent *event) {
  int row = 0, column = 0;
  if (CellAt(event->position().toPoint(), row, column))
    grid_.DoubleClickCell(row, column);
  Sync();
}

void TRowGridView::contextMenuEvent(QContextMenuEvent *event) {
  int row = 0, column = 0;
  if (CellAt(event->pos(), row, column))
    grid_.SelectAt(row, column);
  Sync();
  event->ignore();
}

void TRowGridView::ShowMessage(const std::string &text, const std::string &caption) {
  if (caption.empty())
    ::common::widgets::ShowPlainMessage(text);
  else
    ::common::widgets::ShowMessageBox(text, caption, ::lib::MB_OK | ::lib::MB_ICONINFORMATION,
                                      this);
}

bool TRowGridView::AskYesNo(const std::string &text, const std::string &caption) {
  // Any answer other than Yes, such as closing the box, counts as No.
  return ::common::widgets::ShowMessageBox(text, caption, ::lib::MB_YESNO | ::lib::MB_ICONQUESTION,
                                           this) == ::lib::IDYES;
}

} // namespace sheet
