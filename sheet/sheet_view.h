// TRpSheet: the Qt view of a report sheet. It paints the model's report at
// its scroll position (frozen rows and columns stay in place at the top
// and left), keeps the scroll bars and the in-place editor in step with the
// model, and forwards keys, typing, the mouse and the wheel. Every rule
// lives in TSheetModel; refusals raised there are shown here.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <memory>

#include "sheet/windows/date_calendar.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/model/sheet/sheet_paint.h"

class QCalendarWidget;
class QLineEdit;
class QTimer;

namespace controls::codeedit {
class TRpEditor;
}

namespace sheet {

// The audit-mark button of the unit-list report: a blue dot while the
// unit's mark is off, a red one while it is on; a double-click flips it.
class TAuditMarkButton : public QWidget {
  Q_OBJECT
public:
  explicit TAuditMarkButton(QWidget *parent);
  bool On = false;
  std::function<void()> OnToggle;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

class TRpSheet : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TRpSheet(sheet::model::TSheetModel &model, QWidget *parent = nullptr);
  ~TRpSheet() override;

  sheet::model::TSheetModel &Model() { return model_; }
  // The in-place editor of plain cells (hidden while no edit is open).
  QLineEdit *Editor() const { return editor_; }
  // The editor of cells with a list, a code tree or a date; nullptr until
  // the first such edit.
  controls::codeedit::TRpEditor *PickEditor() const { return pickEditor_.get(); }
  TAuditMarkButton *AuditMarkButton() const { return auditButton_; }
  // The calendar a date cell's drop-down button opens over its picker;
  // nullptr until the first one.
  QCalendarWidget *Calendar() const { return calendar_.Widget(); }
  // The main window's select-all: the open editor's text, else the cells.
  void SelectAll();
  // After a dialog: the open editor, else the sheet, takes the keys.
  void FocusActiveControl();
  // Paints the whole client area onto any device: the screen, a picture.
  void PaintTo(QPainter &painter, const QRect &area);
  // Brings scroll bars, editor and picture up to date with the model.
  void Sync();
  // Told after every Sync (rulers follow the scroll position).
  std::function<void()> OnSynced;
  // Draws a linked report's rows into a cell (page painting sets it).
  sheet::model::TPaintLinkedRows OnPaintLinkedRows;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Tab moves between cells: it never takes the focus out of the sheet.
  bool focusNextPrevChild(bool next) override;

private:
  QPoint FrozenSize() const;
  taskmodel::TPoint ToModel(const QPoint &widgetPoint) const;
  void ScrollAction(Qt::Orientation orientation, int action);
  void ThumbReleased(Qt::Orientation orientation);
  // Runs a model call; a refusal is shown and answers false.
  template <class Call> bool Guarded(Call call);
  void PlaceEditor();
  bool PlacePickEditor(taskmodel::TMainCell &cell, const QRect &rect);
  // The open editor's text goes to the model, the edit ends as the key
  // asks and the key then moves.
  void EndEditByKey(sheet::model::TSheetKey key);
  // What the last input asked of the view: a list to open, a document to
  // insert or open.
  void HandleRequest();
  void ShowNoteHint();
  // A click on a check-box button keeps the button's focus shown for a
  // moment whatever takes the focus meanwhile, then the sheet takes it.
  void HoldCheckFocus();

  sheet::model::TSheetModel &model_;
  QLineEdit *editor_;
  std::unique_ptr<controls::codeedit::TRpEditor> pickEditor_;
  bool pickEditing_ = false;
  TDateCalendar calendar_;
  TAuditMarkButton *auditButton_;
  QTimer *checkHold_;
  // The selection change the note balloon was last shown for.
  int noteSerial_ = -1;
  // The current cell last told to the status bar.
  taskmodel::TMainCell *notedCell_ = nullptr;
  bool syncing_ = false;
};

} // namespace sheet
