// The calendar a date cell's drop-down button opens below the cell's date
// picker, on the sheet and in the row grid: a popup of its own, made on
// first need, whose picked day goes into the picker, where the edit goes
// on (Enter stores it, Esc drops it). Beside it, what both hosts do with
// their pick editors.
#pragma once

#include <QPointer>

class QCalendarWidget;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace controls::codeedit {
class TRpEditor;
}
namespace controls {
class TDatePick;
}
namespace taskmodel {
class ICodeCellTask;
class TMainCell;
} // namespace taskmodel

namespace sheet {

class TDateCalendar {
public:
  explicit TDateCalendar(QWidget *owner) : owner_(owner) {}
  void Show(controls::TDatePick &picker);
  void Hide();
  // nullptr until the first Show.
  QCalendarWidget *Widget() const { return calendar_; }

private:
  QWidget *owner_;
  QCalendarWidget *calendar_ = nullptr;
  QPointer<controls::TDatePick> picker_;
};

// Drops the list or the tree of a pick editor's control down, or opens
// the calendar over its date picker; false when its control has none.
bool DropPickEditorList(controls::codeedit::TRpEditor &editor, TDateCalendar &calendar);

// The key that opened an edit goes to the editor, emptied first: the pick
// editor's control when one is editing (pick is not nullptr), else the
// line editor. Its own checks and its look-up list then see every key.
void HandKeyToEmptiedEditor(const QKeyEvent &event, controls::codeedit::TRpEditor *pick,
                            QLineEdit &line);

// Whether the line editor of a single-line cell refuses a typed or pasted
// key: the text it would make is no value the cell takes (a letter in a
// number, a digit past the decimals). Deleting is never refused.
bool RefusesTypedKey(const QLineEdit &line, const QKeyEvent &event, taskmodel::TMainCell *cell,
                     taskmodel::ICodeCellTask *task);

} // namespace sheet
