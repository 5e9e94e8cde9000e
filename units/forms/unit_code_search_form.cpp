/*
 * Lets the user type a unit code while a list under the edit offers the matching codes of the
 * current period. Each text change rebuilds the list; Down moves into it, and a click or Enter
 * copies a row back into the edit. The edit's text is the only result, so a code that isn't in the
 * list can be returned as well. The codes are loaded once, before the dialog opens.
 */
#include "units/forms/codes/find_user_id_view_grid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/codes/unit_code_search.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace unit_code_search_form_detail {

constexpr int kClientWidth = 310;
constexpr int kClientHeight = 88;
// Most rows shown at once; further matches are reached by scrolling.
constexpr int kListRows = 8;

} // namespace unit_code_search_form_detail

using namespace unit_code_search_form_detail;

TFindUserIdViewGrid::TFindUserIdViewGrid(std::vector<std::string> codes,
                                         const std::string &unitCodeCaption, QWidget *parent)
    : QDialog(parent), codes_(std::move(codes)) {
  setWindowTitle(ToQString("用户代码查询"));
  auto *layout = new QVBoxLayout(this);
  Label1 = new QLabel(ToQString("请输入" + unitCodeCaption + "："), this);
  Find_id = new QLineEdit(this);
  layout->addWidget(Label1);
  layout->addWidget(Find_id);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  BitBtn2 = new QPushButton(ToQString("确定"), this);
  BitBtn1 = new QPushButton(ToQString("取消"), this);
  BitBtn2->setEnabled(false);
  // As the default button it answers Enter in the edit, but only while it is enabled, that is with
  // a non-blank text.
  BitBtn2->setDefault(true);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  layout->addLayout(buttons);
  // Over the other controls, out of the layout, until it is needed.
  Lst_Info = new QListWidget(this);
  Lst_Info->hide();
  resize(kClientWidth, kClientHeight);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(Find_id, &QLineEdit::textChanged, this, [this] { FindIdChanged(); });
  // Once Down has led into the list, clicks no longer take a row; Enter does, and it clears the
  // flag again.
  connect(Lst_Info, &QListWidget::itemClicked, this, [this] {
    if (!navigating_)
      TakeListText();
  });
  Find_id->installEventFilter(this);
  Lst_Info->installEventFilter(this);
  Find_id->setFocus();
}

std::string TFindUserIdViewGrid::Code() const {
  return rtl::Trim(FromQString(Find_id->text()));
}

// Runs on each text change, including the one TakeListText causes. Blanks alone count as no text,
// because Code trims.
void TFindUserIdViewGrid::FindIdChanged() {
  const std::string text = Code();
  Lst_Info->clear();
  BitBtn2->setEnabled(!text.empty());
  if (text.empty()) {
    Lst_Info->hide();
    return;
  }
  for (const std::string &code : MatchUnitCodes(codes_, text))
    Lst_Info->addItem(ToQString(code));
  if (Lst_Info->count() == 0) {
    Lst_Info->hide();
    return;
  }
  // Asked only after the empty case has returned, since row 0 must exist to give a height.
  const int rowHeight = Lst_Info->sizeHintForRow(0);
  // 3 matches give 3 rows, 20 give 8. With rows 16 high and a frame of 1, 8 rows make a list 8 *
  // 16 + 2 = 130 high.
  const int rows = std::min(Lst_Info->count(), kListRows);
  const QRect edit = Find_id->geometry();
  // Dropped down from the code edit, as a combo box's list.
  Lst_Info->setGeometry(edit.left(), edit.bottom() + 1, edit.width(),
                        rows * rowHeight + 2 * Lst_Info->frameWidth());
  // The list is a child and would be cut off at the dialog's edge, so the dialog grows to fit. It
  // doesn't shrink again when the list hides.
  if (height() < Lst_Info->geometry().bottom() + 4)
    resize(width(), Lst_Info->geometry().bottom() + 4);
  // With a current row, Enter right after Down takes the first match.
  Lst_Info->setCurrentRow(0);
  Lst_Info->show();
  Lst_Info->raise();
}

void TFindUserIdViewGrid::TakeListText() {
  QListWidgetItem *item = Lst_Info->currentItem();
  // Copied before setText, which runs FindIdChanged; that clears the list and destroys the item.
  const QString text = item ? item->text() : QString();
  Lst_Info->hide();
  Find_id->setText(text);
  // Hidden again because the text just set matches codes itself and FindIdChanged has reopened the
  // list. The first hide covers an unchanged text, which sends no signal.
  Lst_Info->hide();
  Find_id->setFocus();
}

bool TFindUserIdViewGrid::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == Find_id && key == Qt::Key_Down && Lst_Info->isVisible()) {
      navigating_ = true;
      Lst_Info->setFocus();
      return true;
    }
    // Swallowed so that Enter only takes the row and doesn't also press the default button; a
    // second Enter, now in the edit, confirms.
    if (watched == Lst_Info && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      TakeListText();
      navigating_ = false;
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Without an open unit table the dialog still runs, just with no matches to offer. Cancelling
// gives a blank string.
std::string RunFindUnitCode(QWidget *parent, calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  std::vector<std::string> codes;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  if (taskmodel::TReportTable *table = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
      table && table->IsOpen())
    codes = LoadUnitCodes(table->Table(), task.Context().CurrentBbq);
  TFindUserIdViewGrid dialog(std::move(codes), task.Options().Option.UserIdTitle, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return std::string();
  return dialog.Code();
}

} // namespace units::forms
