/*
 * Shows a sheet model in a scrolling view and feeds it the user's keys, clicks and scrolling.
 * Events are translated into the model's keys, scroll codes and coordinates; the model reports
 * changes through OnChanged, which runs Sync to bring scroll bars, editor, audit button, note hint
 * and painting in line with it. An edit takes place in the line edit or in the pick editor, told
 * apart by pickEditing_. Guarded turns a refusal into a message, and HandleRequest carries out
 * what the model asks of the window after keys and clicks.
 */
#include "sheet/windows/rp_sheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "common/widgets/message_boxes.h"
#include "controls/codeedit/rp_editor.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/document/document_opener.h"
#include "controls/hints/hint_window.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/cell_paint.h"
#include "sheet/model/sheet/document_cell.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/hub/messenger.h"

namespace sheet {

namespace {

taskmodel::TPoint ToPoint(const QPoint &p) {
  return {p.x(), p.y()};
}

// Return and the keypad's Enter are one key to the model. A key not listed becomes Other, which
// keyPressEvent then tries as typed text.
sheet::model::TSheetKey SheetKeyOf(int key) {
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return sheet::model::TSheetKey::Enter;
  case Qt::Key_Tab:
    return sheet::model::TSheetKey::Tab;
  case Qt::Key_Backtab:
    return sheet::model::TSheetKey::BackTab;
  case Qt::Key_Left:
    return sheet::model::TSheetKey::Left;
  case Qt::Key_Right:
    return sheet::model::TSheetKey::Right;
  case Qt::Key_Up:
    return sheet::model::TSheetKey::Up;
  case Qt::Key_Down:
    return sheet::model::TSheetKey::Down;
  case Qt::Key_PageUp:
    return sheet::model::TSheetKey::PageUp;
  case Qt::Key_PageDown:
    return sheet::model::TSheetKey::PageDown;
  case Qt::Key_Escape:
    return sheet::model::TSheetKey::Escape;
  case Qt::Key_F2:
    return sheet::model::TSheetKey::F2;
  case Qt::Key_Delete:
    return sheet::model::TSheetKey::Delete;
  default:
    return sheet::model::TSheetKey::Other;
  }
}

// Translates a scroll bar's action for the model, with the same line and page codes for both
// orientations. Other actions, such as dragging the thumb, become scThumbTrack, which ScrollAction
// ignores; the drag's end comes through ThumbReleased.
int ScrollCodeOf(int action) {
  switch (action) {
  case QAbstractSlider::SliderSingleStepSub:
    return sheet::model::scLineUp;
  case QAbstractSlider::SliderSingleStepAdd:
    return sheet::model::scLineDown;
  case QAbstractSlider::SliderPageStepSub:
    return sheet::model::scPageUp;
  case QAbstractSlider::SliderPageStepAdd:
    return sheet::model::scPageDown;
  case QAbstractSlider::SliderToMinimum:
    return sheet::model::scTop;
  case QAbstractSlider::SliderToMaximum:
    return sheet::model::scBottom;
  default:
    return sheet::model::scThumbTrack;
  }
}

inline constexpr const char *AuditMarkHintText = "双击修改合理性审核标记";
// The caption of the box in which the program shows a refusal.
inline constexpr const char *RefusalCaption = "提示";
// How long a check-box button keeps its focus shown after a click.
inline constexpr int kCheckFocusHoldMs = 200;

} // namespace

TAuditMarkButton::TAuditMarkButton(QWidget *parent) : QWidget(parent) {
  setFixedSize(17, 17);
  setToolTip(gbk::ToQString(AuditMarkHintText));
}

// Red when On, blue otherwise. The inset of 3 leaves a disc 11 pixels across in the 17-pixel
// square.
void TAuditMarkButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().button());
  painter.setPen(Qt::NoPen);
  painter.setBrush(On ? QColor(0xE0, 0x20, 0x20) : QColor(0x20, 0x40, 0xE0));
  painter.drawEllipse(rect().adjusted(3, 3, -3, -3));
}

// On is not changed here: the callback toggles the mark in the model, and Sync copies the model's
// state back to the button.
void TAuditMarkButton::mouseDoubleClickEvent(QMouseEvent *) {
  if (isEnabled() && OnToggle)
    OnToggle();
}

// Creates the child controls, hooks them to the model and ends with a Sync, so that a state the
// model already has is shown. The destructor touches the model again, so the model must outlive
// the view.
TRpSheet::TRpSheet(model::TSheetModel &model, QWidget *parent)
    : QAbstractScrollArea(parent), model_(model), editor_(new QLineEdit(viewport())),
      calendar_(this), auditButton_(new TAuditMarkButton(viewport())),
      checkHold_(new QTimer(this)) {
  // Starting the running timer again restarts it, so the hold counts from the latest click.
  checkHold_->setSingleShot(true);
  checkHold_->setInterval(kCheckFocusHoldMs);
  connect(checkHold_, &QTimer::timeout, this, [this] {
    // The group takes the keys again, unless the user moved on.
    if (isVisible() && !model_.IsEditing() && model_.CurrentCell())
      setFocus();
    // Needed even when the focus was not taken: PaintTo treats the running timer as focus, and
    // that has just ended.
    viewport()->update();
  });
  auditButton_->move(3, 3);
  auditButton_->hide();
  auditButton_->OnToggle = [this] { model_.ToggleAuditMark(); };
  setFocusPolicy(Qt::StrongFocus);
  // Lets mouseMoveEvent follow the cell under the mouse while no button is held.
  viewport()->setMouseTracking(true);
  editor_->hide();
  editor_->setFrame(false);
  // The line edit has the focus during an edit, so the keys that end the edit are caught by the
  // filter.
  editor_->installEventFilter(this);
  // textEdited comes from the user's changes and not from setText, so the text PlaceEditor writes
  // into the field is not sent back to the model.
  connect(editor_, &QLineEdit::textEdited, this,
          [this](const QString &text) { model_.SetEditText(gbk::FromQString(text)); });
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    QScrollBar *bar = o == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // The sheet moves when the thumb is released, never while it is dragged.
    bar->setTracking(false);
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, o](int action) { ScrollAction(o, action); });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, o] { ThumbReleased(o); });
  }
  model_.OnChanged = [this] { Sync(); };
  // Gives the model the text of the editor that is open: the pick editor, else the visible line
  // edit, else the text the model holds itself.
  model_.OnReadEditor = [this] {
    if (pickEditing_ && pickEditor_)
      return pickEditor_->GetText();
    return editor_->isVisible() ? gbk::FromQString(editor_->text()) : model_.EditText();
  };
  Sync();
}

// The callbacks capture this view, so they are cleared before it goes; the model may live on. The
// balloon is not a member and has to be hidden explicitly.
TRpSheet::~TRpSheet() {
  model_.OnChanged = nullptr;
  model_.OnReadEditor = nullptr;
  controls::HideBalloonHint();
}

// Runs a model call and returns false if it threw an rtl::Exception; other exceptions pass
// through. The Sync on failure shows whatever state the call left behind when it broke off.
template <class Call> bool TRpSheet::Guarded(Call call) {
  try {
    call();
    return true;
  } catch (const rtl::Exception &e) {
    // Shown as the program shows every refusal; a user's stop ends quietly.
    if (!lib::IsCancelException(e) && !e.Message.empty())
      common::widgets::ShowMessageBox(e.Message, RefusalCaption,
                                      lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST, this);
    Sync();
    return false;
  }
}

QPoint TRpSheet::FrozenSize() const {
  const taskmodel::TPoint frozen = model_.Geometry().FrozenOffset();
  return {frozen.X, frozen.Y};
}

// Device coordinates start after the frozen rows and columns. With a frozen size of (60, 20) the
// widget point (100, 50) becomes (40, 30), and points over the frozen part get negative
// coordinates.
taskmodel::TPoint TRpSheet::ToModel(const QPoint &widgetPoint) const {
  return ToPoint(widgetPoint - FrozenSize());
}

void TRpSheet::Sync() {
  // Setting a range can show or hide a scroll bar, which resizes the viewport and leads back here
  // through resizeEvent; the nested call returns at once.
  if (syncing_)
    return;
  syncing_ = true;
  sheet::model::TSheetGeometry &g = model_.Geometry();
  const QPoint frozen = FrozenSize();
  // The client size covers the scrolled part alone, without the frozen rows and columns. It is set
  // before the scroll limits and page steps are read from the geometry.
  g.SetClientSize(viewport()->width() - frozen.x(), viewport()->height() - frozen.y());
  QScrollBar *h = horizontalScrollBar();
  QScrollBar *v = verticalScrollBar();
  // The range goes before the value, because setValue clips to the range in force and would cut a
  // position beyond the old maximum.
  h->setRange(0, g.MaxScroll(sheet::model::TScrollBar::Horizontal));
  h->setPageStep(std::max(1, g.ClientWidth()));
  h->setValue(g.ScrollPos(sheet::model::TScrollBar::Horizontal));
  v->setRange(0, g.MaxScroll(sheet::model::TScrollBar::Vertical));
  v->setPageStep(std::max(1, g.ClientHeight()));
  v->setValue(g.ScrollPos(sheet::model::TScrollBar::Vertical));
  PlaceEditor();
  const sheet::model::TAuditMarkState mark = model_.AuditMark();
  auditButton_->setVisible(mark.Shown);
  auditButton_->setEnabled(mark.Enabled);
  // On is a plain field, so the button repaints only when told to.
  if (auditButton_->On != mark.On) {
    auditButton_->On = mark.On;
    auditButton_->update();
  }
  // The note is looked up once for a new serial, so a Sync from scrolling or typing under the same
  // serial does not bring the hint back.
  if (noteSerial_ != model_.SelectionSerial()) {
    noteSerial_ = model_.SelectionSerial();
    ShowNoteHint();
  }
  // The status bar describes the cell that became current, as it does the
  // cell under the mouse.
  if (model_.CurrentCell() != notedCell_ && isVisible()) {
    notedCell_ = model_.CurrentCell();
    taskmodel::Messenger().NotifyCellChanged(notedCell_);
  }
  viewport()->update();
  // Cleared before the callback, so that a Sync made from OnSynced is not swallowed.
  syncing_ = false;
  if (OnSynced)
    OnSynced();
}

// The model returns the note's text and, through the pointer, its cell; the cell is used only once
// the text is known not to be empty. An empty text hides a balloon left from before.
void TRpSheet::ShowNoteHint() {
  taskmodel::TMainCell *cell = nullptr;
  const std::string note = model_.NoteHintText(&cell);
  if (note.empty()) {
    controls::HideBalloonHint();
    return;
  }
  // At the cell's top-right corner.
  const taskmodel::TRect r = model_.Geometry().ToDevice(cell->PixelRect());
  const QPoint at = viewport()->mapToGlobal(QPoint(r.Right, r.Top) + FrozenSize());
  controls::TCustomHintWindow &balloon = controls::GetBalloonHint();
  balloon.SetKeep(false);
  balloon.ShowHint(at.x(), at.y(), note);
}

// Returns false when the cell belongs to the line edit. Otherwise the first call of an edit binds,
// fills and shows the pick editor, and later calls just move it, which leaves the typed text
// alone.
bool TRpSheet::PlacePickEditor(taskmodel::TMainCell &cell, const QRect &rect) {
  const lib::TEditorKind kind = model_.EditorKindOf(cell);
  // Memo text wants several lines; the rest of the plain cells take the
  // line edit.
  if (kind != lib::ekMemo && !taskmodel::UsesPickEditor(kind, true, *cell.DataCell()))
    return false;
  if (pickEditing_) {
    // Scrolling moves the open editor with its cell.
    pickEditor_->PlaceEditor(rect.translated(viewport()->pos()),
                             taskmodel::TLayout(cell.Flags).VAlign);
    return true;
  }
  if (!pickEditor_)
    // Keys the control does not use come back to the sheet.
    pickEditor_ =
        std::make_unique<controls::codeedit::TRpEditor>(this, model_.Host().CodeCellTask());
  try {
    pickEditor_->BindCell(&cell);
  } catch (const rtl::Exception &e) {
    // A missing code group leaves the list empty; the value can still be
    // typed.
    common::widgets::ShowPlainMessage(e.Message);
  }
  // Set after the binding, and also when the binding was refused, so the value can be edited
  // either way.
  pickEditor_->SetText(model_.EditText());
  // The rectangle counts from the viewport, but the editor's parent is the sheet itself, so the
  // viewport's offset is added.
  pickEditor_->PlaceEditor(rect.translated(viewport()->pos()),
                           taskmodel::TLayout(cell.Flags).VAlign);
  pickEditor_->ShowEditor(true);
  if (controls::TWindow *control = pickEditor_->ActiveControl())
    control->setFocus();
  // From here on OnReadEditor reads this editor and PlaceEditor only moves it.
  pickEditing_ = true;
  return true;
}

// Brings the editors in line with the model's editing state. Without an open edit both are put
// away, and the sheet takes the focus only if one of them was showing; otherwise a plain Sync
// would pull the focus away from other controls.
void TRpSheet::PlaceEditor() {
  taskmodel::TMainCell *cell = model_.CurrentCell();
  if (!model_.IsEditing() || !cell) {
    calendar_.Hide();
    // Kept before the flag is cleared, as the focus test below still needs it.
    const bool pickShown = pickEditing_;
    if (pickEditing_) {
      pickEditor_->ShowEditor(false);
      pickEditing_ = false;
    }
    if (editor_->isVisible() || pickShown) {
      editor_->hide();
      setFocus();
    }
    return;
  }
  const taskmodel::TRect r = model_.Geometry().ToDevice(cell->PixelRect());
  const QPoint frozen = FrozenSize();
  // QRect includes both corner points: a cell from 10 to 50 gives an editor over pixels 11 to 49.
  const QRect rect(QPoint(r.Left + 1, r.Top + 1) + frozen,
                   QPoint(r.Right - 1, r.Bottom - 1) + frozen);
  if (PlacePickEditor(*cell, rect))
    return;
  editor_->setGeometry(rect);
  editor_->setFont(sheet::model::CellFont(*cell));
  const QString text = gbk::ToQString(model_.EditText());
  // setText moves the caret to the end, so writing an equal text on a Sync would disturb the
  // user's typing.
  if (editor_->text() != text)
    editor_->setText(text);
  // Focus is taken when the field first appears; later Syncs leave it where it is.
  if (!editor_->isVisible()) {
    editor_->show();
    editor_->setFocus();
  }
}

// Paints the ground, then the panes, then the feedback of a drag, so that the feedback lies on
// top. Without a report nothing is painted.
void TRpSheet::PaintTo(QPainter &painter, const QRect &area) {
  taskmodel::TReport *report = model_.Report();
  if (!report)
    return;
  // A balanced report or the balanced data set shows a grey hatch round
  // its cells.
  if (report->IsBalancing() ||
      gbk::SameText(model_.Host().EditState().DataSetName, taskmodel::BalancedDataSetName)) {
    painter.fillRect(area, Qt::white);
    painter.fillRect(area, QBrush(QColor(0x80, 0x80, 0x80), Qt::HorPattern));
  } else {
    painter.fillRect(area, gui::ToQColor(static_cast<gui::TColor>(report->Color)));
  }
  const taskmodel::TPoint origin = model_.Geometry().Origin();
  const QPoint frozen = FrozenSize();
  taskmodel::TMainCell *current = model_.CurrentCell();
  // The focused check-box button shows while the sheet takes the keys.
  const bool keys = hasFocus() || checkHold_->isActive();
  sheet::model::TSheetMarks marks{current, model_.IsEditing(), keys ? model_.CheckGroupFocus() : -1,
                                  current && !model_.IsEditing() && model_.ShowsDropDown(*current)};
  marks.PaintLinkedRows = OnPaintLinkedRows;
  // Answers false for a cell without a document and leaves the face untouched then.
  marks.DocumentFace = [this](taskmodel::TDataCell &cell, sheet::model::TDocumentFace &face) {
    const sheet::model::TDocumentCell *document = model_.Host().DocumentOf(cell);
    if (document)
      face = document->Face();
    return document != nullptr;
  };
  // Scrolled part, frozen rows, frozen columns, frozen corner: each pane
  // shows its part of the report at its own offset.
  struct Pane {
    QRect area;
    QPoint shift;
  };
  const int w = area.width(), h = area.height();
  // With a frozen size of (60, 20), an origin of (100, 50) and an area of 400 x 300, the scrolled
  // pane covers 340 x 280 pixels from (60, 20) and is shifted by (-40, -30), which puts report
  // pixel (100, 50) at its corner. The frozen rows follow the horizontal scroll alone, the frozen
  // columns the vertical one, and the corner neither.
  const Pane panes[] = {
      {QRect(frozen.x(), frozen.y(), w - frozen.x(), h - frozen.y()),
       QPoint(frozen.x() - origin.X, frozen.y() - origin.Y)},
      {QRect(frozen.x(), 0, w - frozen.x(), frozen.y()), QPoint(frozen.x() - origin.X, 0)},
      {QRect(0, frozen.y(), frozen.x(), h - frozen.y()), QPoint(0, frozen.y() - origin.Y)},
      {QRect(0, 0, frozen.x(), frozen.y()), QPoint(0, 0)},
  };
  for (const Pane &pane : panes) {
    // Without frozen rows and columns the other three panes have no size and are skipped.
    if (pane.area.isEmpty())
      continue;
    painter.save();
    painter.setClipRect(pane.area);
    painter.translate(pane.shift);
    // The painter is shifted now, so the pane's rectangle is taken back to report coordinates.
    const QRect logical = pane.area.translated(-pane.shift);
    // The rectangle passed ends one past its last pixel, while QRect's right() and bottom() name
    // the last pixel itself, hence the + 1.
    sheet::model::PaintReport(
        painter, *report,
        {logical.left(), logical.top(), logical.right() + 1, logical.bottom() + 1}, marks);
    painter.restore();
  }
  if (!model_.IsCapturing())
    return;
  // The drag's feedback over the scrolled part.
  painter.save();
  // The clip keeps the feedback off the frozen rows and columns, and the shift lets it be drawn in
  // report coordinates.
  painter.setClipRect(panes[0].area);
  painter.translate(panes[0].shift);
  // Dragged head cells are outlined where they would land, each selected one moved by the drag's
  // offset; another kind of drag shows the model's band.
  if (model_.IsDraggingHeadCells()) {
    const taskmodel::TPoint offset = model_.DragOffset();
    for (int i = 0; i < report->Labels().HeadCellCount(); ++i) {
      taskmodel::THeadMainCell *head = report->Labels().HeadCellAt(i)->HeadMainCell();
      if (!head->Selected)
        continue;
      const taskmodel::TRect r = head->PixelRect();
      sheet::model::DrawHeadCellOutline(
          painter, {r.Left + offset.X, r.Top + offset.Y, r.Right + offset.X, r.Bottom + offset.Y});
    }
  } else {
    sheet::model::DrawDragBand(painter, model_.DragBand());
  }
  painter.restore();
}

void TRpSheet::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  PaintTo(painter, viewport()->rect());
}

void TRpSheet::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  Sync();
}

// Leaves the step to the geometry, which knows the sheet's rows and columns, and then makes the
// bar follow.
void TRpSheet::ScrollAction(Qt::Orientation orientation, int action) {
  QScrollBar *bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const sheet::model::TScrollBar which = orientation == Qt::Horizontal
                                             ? sheet::model::TScrollBar::Horizontal
                                             : sheet::model::TScrollBar::Vertical;
  const int code = ScrollCodeOf(action);
  if (code == sheet::model::scThumbTrack)
    return;
  controls::HideBalloonHint();
  model_.Geometry().HandleScroll(code, which);
  // Qt sends actionTriggered after moving the slider but before taking over its value, so the
  // position set here replaces the bar's own step.
  bar->setSliderPosition(model_.Geometry().ScrollPos(which));
  Sync();
}

void TRpSheet::ThumbReleased(Qt::Orientation orientation) {
  QScrollBar *bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const sheet::model::TScrollBar which = orientation == Qt::Horizontal
                                             ? sheet::model::TScrollBar::Horizontal
                                             : sheet::model::TScrollBar::Vertical;
  // With tracking off, value() still holds the old place when the thumb is released, so the
  // slider's position is read.
  model_.Geometry().HandleScroll(sheet::model::scThumbPosition, which, bar->sliderPosition());
  Sync();
}

// Escape skips EndEdit and goes straight to the model. Other keys end the edit first; a refusal
// returns before KeyDown, so the key does not move the current cell. A warning is shown but does
// not hold the key back.
void TRpSheet::EndEditByKey(sheet::model::TSheetKey key) {
  if (key != sheet::model::TSheetKey::Escape) {
    std::string warning;
    try {
      warning = model_.EndEdit(false);
    } catch (const rtl::Exception &e) {
      // A value the cell refuses: said in a plain box, the edit stays open.
      if (!e.Message.empty())
        common::widgets::ShowPlainMessage(e.Message);
      Sync();
      return;
    }
    if (!warning.empty())
      controls::ShowInfo(warning, this);
  }
  Guarded([&] { model_.KeyDown(key); });
}

// Tries undo and redo first, then keys coming back from the pick editor, then the model's own
// keys, then typed text. What is left, such as Ctrl with a letter, goes to the base class.
void TRpSheet::keyPressEvent(QKeyEvent *event) {
  controls::HideBalloonHint();
  // Ctrl+Y redoes on every desktop, as the system's menus show it.
  const bool redo = event->matches(QKeySequence::Redo) ||
                    (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier);
  if (event->matches(QKeySequence::Undo) || redo) {
    const bool undo = !redo;
    Guarded([&] { undo ? model_.Undo() : model_.Redo(); });
    return;
  }
  const sheet::model::TSheetKey key = SheetKeyOf(event->key());
  // Left and Right end the edit here, unlike in the line edit, where eventFilter leaves them to
  // move the caret.
  if (pickEditing_ && model_.IsEditing() &&
      (key == sheet::model::TSheetKey::Enter || key == sheet::model::TSheetKey::Tab ||
       key == sheet::model::TSheetKey::BackTab || key == sheet::model::TSheetKey::Escape ||
       key == sheet::model::TSheetKey::Up || key == sheet::model::TSheetKey::Down ||
       key == sheet::model::TSheetKey::Left || key == sheet::model::TSheetKey::Right)) {
    // A key the list or tree handed back.
    EndEditByKey(key);
    return;
  }
  if (key != sheet::model::TSheetKey::Other) {
    Guarded([&] { model_.KeyDown(key); });
    HandleRequest();
    // Esc also reaches the main window (it leaves modes of its own).
    if (key == sheet::model::TSheetKey::Escape)
      event->ignore();
    return;
  }
  const std::string text = gbk::FromQString(event->text());
  // Alt and Ctrl with a letter are commands of the windows around.
  const bool command = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
  // Bytes below 32 are control characters. The byte is compared unsigned because the first byte of
  // a Chinese character in GBK is above 127 and could be negative as a plain char.
  if (!command && !text.empty() && static_cast<unsigned char>(text[0]) >= 32) {
    // The second test covers a TypeText that returns without an open edit; there is then no editor
    // to hand the key to.
    if (Guarded([&] { model_.TypeText(text); }) && model_.IsEditing()) {
      model_.SetEditText(std::string());
      // The editor starts empty and takes the typed key itself.
      HandKeyToEmptiedEditor(*event, pickEditing_ ? pickEditor_.get() : nullptr, *editor_);
    }
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// Sees the line edit's keys before the field does. A refused character beeps and is swallowed, a
// key that ends the edit goes to EndEditByKey, and the rest passes on to the field.
bool TRpSheet::eventFilter(QObject *watched, QEvent *event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    if (RefusesTypedKey(*editor_, *static_cast<QKeyEvent *>(event), model_.CurrentCell(),
                        model_.Host().CodeCellTask())) {
      QApplication::beep();
      return true;
    }
    const sheet::model::TSheetKey key = SheetKeyOf(static_cast<QKeyEvent *>(event)->key());
    const bool ends =
        key == sheet::model::TSheetKey::Enter || key == sheet::model::TSheetKey::Tab ||
        key == sheet::model::TSheetKey::BackTab || key == sheet::model::TSheetKey::Escape ||
        key == sheet::model::TSheetKey::Up || key == sheet::model::TSheetKey::Down;
    if (ends) {
      EndEditByKey(key);
      return true;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// Qt asks this about Tab and Backtab before keyPressEvent. Answering false keeps the focus here
// and lets both keys reach the model.
bool TRpSheet::focusNextPrevChild(bool) {
  return false;
}

void TRpSheet::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  controls::HideBalloonHint();
  setFocus();
  model_.MouseDown(ToModel(event->position().toPoint()), event->modifiers() & Qt::ControlModifier);
}

void TRpSheet::mouseMoveEvent(QMouseEvent *event) {
  // While a drag runs, moves go to the model alone, without cell notices or hints.
  if (model_.IsCapturing()) {
    model_.MouseMove(ToModel(event->position().toPoint()));
    return;
  }
  // The main window shows the kind and format of the cell under the mouse;
  // an indicator cell of a list names its indicator in the hint.
  taskmodel::TMainCell *cell = model_.CellAt(ToModel(event->position().toPoint()));
  taskmodel::Messenger().NotifyCellChanged(cell);
  viewport()->setToolTip(cell ? gbk::ToQString(sheet::model::GroupHint(*cell)) : QString());
}

void TRpSheet::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  Guarded([&] {
    model_.MouseUp(ToModel(event->position().toPoint()), event->modifiers() & Qt::ControlModifier,
                   event->modifiers() & Qt::ShiftModifier);
  });
  // Runs after a refused MouseUp as well, since it stands outside the guarded call.
  HandleRequest();
}

void TRpSheet::mouseDoubleClickEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  Guarded([&] { model_.OpenCellAt(ToModel(at)); });
  HandleRequest();
  // The double click may have been refused or may have opened a document, and then there is no
  // caret to place.
  if (!model_.IsEditing())
    return;
  // The caret, or the list, answers where the user clicked.
  const QPoint global = viewport()->mapToGlobal(at);
  // The click went to the viewport, not to the editor that has just opened over it, so its point
  // is mapped into that editor through global coordinates.
  if (pickEditing_ && pickEditor_ && pickEditor_->ActiveControl())
    pickEditor_->ClickAt(pickEditor_->ActiveControl()->mapFromGlobal(global));
  else if (editor_->isVisible())
    editor_->setCursorPosition(editor_->cursorPositionAt(editor_->mapFromGlobal(global)));
}

void TRpSheet::SelectAll() {
  if (!model_.IsEditing()) {
    model_.SelectAll();
    return;
  }
  if (pickEditing_ && pickEditor_) {
    // Text is selected only while the edit field itself is active; with another control of the
    // pick editor active nothing happens.
    if (controls::TMyEdit *field = pickEditor_->EditField();
        field && pickEditor_->ActiveControl() == field)
      field->Edit()->selectAll();
  } else {
    editor_->selectAll();
  }
}

// Gives the focus to whatever takes the keys now: the pick editor's active control, the visible
// line edit, or the sheet when no edit is open.
void TRpSheet::FocusActiveControl() {
  if (model_.IsEditing() && pickEditing_ && pickEditor_ && pickEditor_->ActiveControl())
    pickEditor_->ActiveControl()->setFocus();
  else if (model_.IsEditing() && editor_->isVisible())
    editor_->setFocus();
  else
    setFocus();
}

void TRpSheet::contextMenuEvent(QContextMenuEvent *event) {
  if (model_.IsCapturing())
    return;
  controls::HideBalloonHint();
  // The model handles the point first, so the menu requested below meets the selection it leaves.
  Guarded([&] { model_.ContextMenuAt(ToModel(event->pos())); });
  setFocus();
  // The main window shows the sheet's menu.
  taskmodel::Messenger().RequestPopupMenu(this);
}

void TRpSheet::HoldCheckFocus() {
  checkHold_->start();
  // Shows the focused button at once; the timer's end repaints without it if the focus is
  // elsewhere by then.
  viewport()->update();
}

// Takes the model's request and carries out its parts in turn: the focus hold of a clicked check
// button, the list to drop, the document to insert or open.
void TRpSheet::HandleRequest() {
  const sheet::model::TSheetRequest request = model_.TakeRequest();
  if (request.CheckClicked)
    HoldCheckFocus();
  // The list belongs to the pick editor, so the request counts only when that editor is open.
  if (request.DropDown && pickEditing_ && pickEditor_)
    DropPickEditorList(*pickEditor_, calendar_);
  if (!request.Document)
    return;
  sheet::model::TDocumentCell *document = model_.Host().DocumentOf(*request.Document->DataCell());
  if (!document)
    return;
  Guarded([&] {
    // An empty document has nothing to open, so it asks for a file just like an explicit insert.
    // Cancelling the chooser leaves the document as it was.
    if (request.InsertDocument || document->IsEmpty()) {
      std::string fileName;
      if (controls::AskOpenFileName(this, "", "所有文件|*.*", fileName, "插入文档"))
        document->InsertFile(fileName);
    } else
      controls::OpenDocumentCopy(document->Document(), this);
  });
  viewport()->update();
}

void TRpSheet::wheelEvent(QWheelEvent *event) {
  controls::HideBalloonHint();
  // The base class is not called: the geometry scrolls by the vertical turn of the wheel and Sync
  // makes the bars follow.
  model_.Geometry().Wheel(event->angleDelta().y());
  Sync();
}

} // namespace sheet
