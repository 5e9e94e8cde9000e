// The mouse on the sheet's window: presses, moves, releases and double
// clicks go to designer/surface's TSurfaceMouse in viewport pixels, and
// its answers are carried out here (repaints, cursors, scrolling, the
// header text editor, popup menu, cell editor, the formula dialog and the
// dialogs of later parts).
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_shell_seams.h"
#include "designer/surface/mouse_editing.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"

namespace designer::editor {

namespace {

surface::TMousePress PressOf(const QMouseEvent &event) {
  surface::TMousePress press;
  press.Client = {event.position().toPoint().x(), event.position().toPoint().y()};
  // Move events carry no button of their own, so the held buttons are read for them. Releasing the
  // left button while the right is held still counts as left.
  press.Right = event.button() == Qt::RightButton ||
                (event.button() == Qt::NoButton && (event.buttons() & Qt::RightButton));
  press.Shift = event.modifiers() & Qt::ShiftModifier;
  press.Ctrl = event.modifiers() & Qt::ControlModifier;
  press.Alt = event.modifiers() & Qt::AltModifier;
  return press;
}

Qt::CursorShape ShapeOf(surface::TCursor cursor) {
  using surface::TCursor;
  // Cross and line drawing share one shape, and a cursor without a case here falls back to the
  // arrow.
  switch (cursor) {
  case TCursor::SizeNESW:
    return Qt::SizeBDiagCursor;
  case TCursor::SizeWE:
    return Qt::SizeHorCursor;
  case TCursor::SizeNS:
    return Qt::SizeVerCursor;
  case TCursor::SizeNWSE:
    return Qt::SizeFDiagCursor;
  case TCursor::IBeam:
    return Qt::IBeamCursor;
  case TCursor::SizeAll:
    return Qt::SizeAllCursor;
  case TCursor::Drag:
    return Qt::DragMoveCursor;
  case TCursor::Cross:
  case TCursor::DrawLine:
    return Qt::CrossCursor;
  case TCursor::EraseLine:
    return Qt::PointingHandCursor;
  default:
    return Qt::ArrowCursor;
  }
}

} // namespace

// Made on first use and owned by the viewport as its parent. Code that uses labelEdit_ directly
// relies on this having run before.
QLineEdit &TRPForm::LabelEditor() {
  if (labelEdit_)
    return *labelEdit_;
  labelEdit_ = new QLineEdit(viewport());
  labelEdit_->setObjectName(QStringLiteral("LabelEdit"));
  labelEdit_->setFrame(false);
  labelEdit_->hide();
  // textEdited fires for the user's typing but not for setText, so filling the editor when it
  // opens does not count as a change to the object.
  connect(labelEdit_, &QLineEdit::textEdited, this, [this](const QString &text) {
    mouse_->LabelTextChanged(gbk::FromQString(text));
    PlaceLabelEdit();
  });
  // Comes on Return as well as on loss of focus, so either one closes the editor.
  connect(labelEdit_, &QLineEdit::editingFinished, this, [this] { CloseLabelEdit(); });
  return *labelEdit_;
}

void TRPForm::PlaceLabelEdit() {
  const QFontMetrics metrics(labelEdit_->font());
  const int width = metrics.horizontalAdvance(labelEdit_->text());
  const int height = metrics.height();
  // The mouse places the editor from the width and height of its current text, so this must run
  // again after each change of text or font.
  const taskmodel::TRect r = mouse_->LabelEditorPlace(width, height);
  labelEdit_->setGeometry(r.Left, r.Top, std::max(1, r.Right - r.Left),
                          std::max(1, r.Bottom - r.Top));
}

void TRPForm::OpenLabelEdit(bool empty, bool passPress, QPoint at) {
  surface::THeadObject *object = mouse_->SelectedObject();
  // With no selected object, or one without data, nothing opens.
  if (!object || !object->Data())
    return;
  const taskmodel::THeadMainCell &head = object->Data()->Head();
  LabelEditor().setText(empty ? QString() : gbk::ToQString(head.Text));
  QFont font = labelEdit_->font();
  font.setFamily(gbk::ToQString(head.Font.Name));
  // Qt rejects point sizes of zero or less, so 1 is the floor.
  font.setPointSize(std::max(1, static_cast<int>(head.Font.Size)));
  labelEdit_->setFont(font);
  PlaceLabelEdit();
  labelEdit_->show();
  labelEdit_->setFocus();
  // An editor opened by a click puts the caret under the mouse; the point is in viewport
  // coordinates and is mapped into the editor first.
  if (empty)
    labelEdit_->setCursorPosition(0);
  else if (passPress)
    labelEdit_->setCursorPosition(
        labelEdit_->cursorPositionAt(labelEdit_->mapFrom(viewport(), at)));
}

void TRPForm::TypeIntoObject(const QString &text) {
  OpenLabelEdit(false, false, {});
  // Goes through LabelEditor because the call above may have returned before making the widget.
  // setText gives no textEdited, so the mouse is told of the new text explicitly below.
  LabelEditor().setText(text);
  // Moves the caret behind the typed text without selecting it, so the next key adds to it instead
  // of replacing it.
  labelEdit_->end(false);
  mouse_->LabelTextChanged(gbk::FromQString(text));
  PlaceLabelEdit();
  viewport()->update();
}

void TRPForm::CloseLabelEdit() {
  // Hiding the editor can take its focus away and raise editingFinished again. By then it is no
  // longer visible, so the repeated call stops here and the mouse hears of the closing once.
  if (!labelEdit_ || !labelEdit_->isVisible())
    return;
  labelEdit_->hide();
  mouse_->LabelEditorClosed();
  viewport()->update();
}

void TRPForm::FollowMouse(const surface::TMouseAnswer &answer, QPoint at) {
  // An open text editor is closed before the rest of the answer is carried out, so its text is
  // finished before another object's editor can open in the same widget.
  if (answer.CommitLabelEditor)
    CloseLabelEdit();
  if (answer.SetCursor)
    viewport()->setCursor(ShapeOf(answer.Cursor));
  if (answer.ScrollBy.X != 0 || answer.ScrollBy.Y != 0) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + answer.ScrollBy.X);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + answer.ScrollBy.Y);
    // Scroll bars clamp to their range, so the mouse is given the values read back: at 95 of at
    // most 100, a step of 20 ends at 100, not 115.
    mouse_->Scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  }
  // A full repaint is queued, while a single rectangle is painted at once, before the editors and
  // dialogs below can open.
  if (answer.RepaintAll)
    viewport()->update();
  else if (!surface::IsEmptyRect(answer.Repaint))
    RepaintArea(answer.Repaint);
  if (answer.OpenLabelEditor || answer.OpenLabelEditorEmpty)
    OpenLabelEdit(answer.OpenLabelEditorEmpty, answer.PassPressToLabelEditor, at);
  if (answer.PopupMenu)
    emit PopupMenuRequested(viewport()->mapToGlobal(at));
  if (answer.CellEditRequested)
    emit CellEditRequested(answer.EditRow, answer.EditCol);
  if (answer.DefineFormula) {
    // The frame's "定义公式(D)" command opens the dialog on the cell.
    if (QWidget *frame = window())
      if (QAction *define = frame->findChild<QAction *>(QStringLiteral("DefineExp")))
        define->trigger();
  }
  // A negative index means no dialog. For a newly placed picture the index serves only as this
  // signal, as PlaceNewPicture takes no argument.
  if (answer.ObjectDialog >= 0) {
    if (answer.NewPicture)
      PlaceNewPicture();
    else
      EditObjectProperties(answer.ObjectDialog);
  }
  if (!answer.MissingPart.empty())
    designer::common::ShowInfoTopmost(answer.MissingPart, "提示");
}

void TRPForm::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
    return;
  // A click elsewhere ends the in-place edit first, storing it.
  CloseCellEditor();
  setFocus();
  surface::TSurfaceMouse &mouse = *mouse_;
  // Viewport size and dialog states are refreshed at the press, since dialogs may have opened or
  // closed since the last one. Moves and releases update the scroll position only and work with
  // the values set here.
  mouse.ClientWidth = viewport()->width();
  mouse.ClientHeight = viewport()->height();
  // A pick dialog open anywhere takes the clicked cells through the hub.
  mouse.Frame.DialogPicking = static_cast<bool>(taskmodel::Messenger().OnCellsPicked);
  mouse.Frame.FormulaDefining = surface::OpenPickDialogs().Formula > 0;
  mouse.Frame.CheckFormulaOpen = surface::OpenPickDialogs().CheckFormula > 0;
  mouse.Frame.CellPickingMode = model::InCellPickingMode();
  // Presses are passed in viewport pixels, so the mouse needs the current scroll position before
  // it handles one.
  mouse.Scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  FollowMouse(mouse.MouseDown(PressOf(*event)), event->position().toPoint());
}

void TRPForm::mouseMoveEvent(QMouseEvent *event) {
  mouse_->Scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  FollowMouse(mouse_->MouseMove(PressOf(*event)), event->position().toPoint());
}

void TRPForm::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
    return;
  // The view may have scrolled during the drag, so the position is passed again before the release
  // is handled.
  mouse_->Scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  FollowMouse(mouse_->MouseUp(PressOf(*event)), event->position().toPoint());
}

void TRPForm::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  // DoubleClick is given neither point nor keys, so it depends on what the press before it left in
  // the mouse; Qt delivers that press first.
  FollowMouse(mouse_->DoubleClick(), event->position().toPoint());
}

} // namespace designer::editor
