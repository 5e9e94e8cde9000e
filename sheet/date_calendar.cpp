/*
 * Opens the list, tree or calendar of a pick editor and vets the keys typed into a cell's line
 * editor. One popup calendar serves every date picker: Show points it at a picker, and a chosen
 * day goes to the picker shown last. HandKeyToEmptiedEditor passes on the key that began an edit,
 * while RefusesTypedKey tests a key before the line takes it.
 */
#include "sheet/windows/date_calendar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include "controls/codeedit/rp_editor.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task_tools/code_cell_editing.h"

namespace sheet {

void TDateCalendar::Show(controls::TDatePick &picker) {
  if (!calendar_) {
    calendar_ = new QCalendarWidget(owner_);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setGridVisible(true);
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    auto pick = [this](QDate date) {
      calendar_->hide();
      // The popup can outlive its picker: the QPointer is null once the picker is destroyed, and a
      // hidden picker is no longer being edited, so the day is dropped.
      if (!picker_ || !picker_->isVisible())
        return;
      picker_->Picker()->setDate(date);
      picker_->Picker()->setFocus();
    };
    QObject::connect(calendar_, &QCalendarWidget::clicked, calendar_, pick);
    QObject::connect(calendar_, &QCalendarWidget::activated, calendar_, pick);
  }
  picker_ = &picker;
  calendar_->setSelectedDate(picker.Picker()->date());
  calendar_->adjustSize();
  calendar_->move(picker.mapToGlobal(QPoint(0, picker.height())));
  calendar_->show();
  calendar_->setFocus();
}

void TDateCalendar::Hide() {
  if (calendar_)
    calendar_->hide();
}

bool DropPickEditorList(controls::codeedit::TRpEditor &editor, TDateCalendar &calendar) {
  controls::TWindow *active = editor.ActiveControl();
  if (controls::TTreeCombobox *tree = editor.TreeComboBox(); tree && active == tree) {
    tree->ShowTree(true);
    return true;
  }
  if (controls::TMyCombobox *combo = editor.ComboBox(); combo && active == combo) {
    combo->ShowDropDown(true);
    return true;
  }
  if (controls::TDatePick *picker = editor.DatePicker(); picker && active == picker) {
    calendar.Show(*picker);
    return true;
  }
  return false;
}

void HandKeyToEmptiedEditor(const QKeyEvent &event, controls::codeedit::TRpEditor *pick,
                            QLineEdit &line) {
  QWidget *target = &line;
  if (pick && pick->ActiveControl()) {
    pick->SetText(std::string());
    controls::TWindow *control = pick->ActiveControl();
    target = control->Control() ? control->Control() : control;
  } else {
    line.clear();
  }
  // sendEvent delivers at once and takes no ownership, so a copy on the stack is enough.
  QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text());
  QApplication::sendEvent(target, &copy);
}

bool RefusesTypedKey(const QLineEdit &line, const QKeyEvent &event, taskmodel::TMainCell *cell,
                     taskmodel::ICodeCellTask *task) {
  if (!cell || cell->IsLabel())
    return false;
  QString typed;
  if (event.matches(QKeySequence::Paste))
    typed = QApplication::clipboard()->text();
  else if (!(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
           !event.text().isEmpty() && event.text().at(0).unicode() >= 32)
    typed = event.text();
  else
    return false;
  taskmodel::TRpEditorRules rules(task);
  rules.BindCell(cell);
  // Cells of other editor kinds are not judged here; their keys pass.
  if (rules.Kind() != lib::ekEdit)
    return false;
  // Builds the text the key would leave: in "12.5" with "2" selected, typing 7 gives "17.5"; with
  // nothing selected the key goes in at the cursor.
  QString text = line.text();
  if (line.hasSelectedText())
    text.replace(line.selectionStart(), static_cast<int>(line.selectedText().size()), typed);
  else
    text.insert(line.cursorPosition(), typed);
  return !rules.AcceptsText(gbk::FromQString(text));
}

} // namespace sheet
