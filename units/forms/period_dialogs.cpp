/*
 * Runs two modal dialogs over period codes: one where the user unticks codes to drop from a list,
 * and one that steps a proposed code forward or back from a starting period. RunSelectBbqs gives
 * its form a copy of the codes and rewrites the caller's list from the ticked rows after
 * acceptance. InputNewBbq instead shares one TAddBbqInf with its form by reference: arrow buttons
 * and keys change it through SetAddBbqPosition, AddBbqRefusal judges it on acceptance, and the
 * code left in it is the result.
 */
#include "units/forms/periods/period_dialogs.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"

namespace units::forms {

namespace {

// The button is made without a parent; it gets the dialog as its owner once the row is added to
// the dialog's layout.
QPushButton *PeriodDialogButton(const char *text, QBoxLayout *row) {
  auto *button = new QPushButton(gbk::ToQString(text));
  row->addWidget(button);
  return button;
}

} // namespace

// Each shift is computed from StartBbq, not from the last CurBbq, so stepping onto an empty code
// and back again recovers. Position -3 asks BbqAfter for 3 periods later. At -10000 a further step
// up gives -10001, which is clamped back, and the code stays the same.
void SetAddBbqPosition(TAddBbqInf &inf, int position) {
  inf.Position = std::clamp(position, -kAddBbqReach, kAddBbqReach);
  inf.CurBbq = taskmodel::BbqAfter(inf.StartBbq, inf.Kind, -inf.Position);
}

// The code is trimmed before both tests, and accept stores the same trimmed form, so the code
// tested is the code returned. A null BbqList skips the duplicate test.
std::string AddBbqRefusal(const TAddBbqInf &inf) {
  const std::string code = rtl::Trim(inf.CurBbq);
  if (code.empty())
    return EmptyBbqText;
  if (inf.BbqList && inf.BbqList->IndexOf(code) >= 0)
    return BbqExistsText;
  return std::string();
}

// --- The period choice ---------------------------------------------------------------

TSelectBbqsForm::TSelectBbqsForm(const rtl::TStringList &codes, int kind, QWidget *parent)
    : QDialog(parent), codes_(codes) {
  setWindowTitle(gbk::ToQString(SelectBbqsCaption));
  list_ = new QListWidget;
  // Row i must stay the row of codes_[i]: the item shows only a caption, and CheckedCodes finds
  // the code again by row index.
  for (const std::string &code : codes_) {
    auto *item = new QListWidgetItem(gbk::ToQString(taskmodel::BbqCaption(code, kind)), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  auto *buttons = new QHBoxLayout;
  QPushButton *all = PeriodDialogButton("全选", buttons);
  QPushButton *none = PeriodDialogButton("全不选", buttons);
  buttons->addStretch(1);
  QPushButton *ok = PeriodDialogButton("确定", buttons);
  QPushButton *cancel = PeriodDialogButton("取消", buttons);
  ok->setDefault(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  // accept is virtual, so this connection reaches the override that refuses an empty choice.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(260, 320);
}

void TSelectBbqsForm::CheckAll(bool checked) {
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

rtl::TStringList TSelectBbqsForm::CheckedCodes() const {
  rtl::TStringList checked;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked)
      checked.Add(codes_[i]);
  return checked;
}

void TSelectBbqsForm::accept() {
  if (CheckedCodes().Count() == 0) {
    common::widgets::ShowMessageBox(NoBbqCheckedText, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

bool RunSelectBbqs(const taskmodel::TTask &task, rtl::TStringList &codes, QWidget *owner) {
  TSelectBbqsForm form(codes, task.BbqKind, owner ? owner : common::widgets::GetOwnerWindow());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // CheckedCodes reads the form's own copy, so the caller's list can be emptied first. On cancel
  // this point is not reached.
  codes.Clear();
  codes.AddStrings(form.CheckedCodes());
  return true;
}

// --- The add-period dialog -----------------------------------------------------------

TAddBbqForm::TAddBbqForm(TAddBbqInf &inf, QWidget *parent) : QDialog(parent), inf_(inf) {
  setWindowTitle(gbk::ToQString(AddBbqCaption));
  setFont(QFont(gbk::ToQString("宋体"), 9));
  edit_ = new QLineEdit;
  edit_->setReadOnly(true);
  QPalette palette = edit_->palette();
  // The read-only field takes the window's background colour so that it does not look like a place
  // to type.
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit_->setPalette(palette);
  // Key presses in the field pass through eventFilter, which turns the up and down keys into
  // steps.
  edit_->installEventFilter(this);
  up_ = new QToolButton;
  down_ = new QToolButton;
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {up_, down_}) {
    // Auto-repeat emits clicked again and again while the button is held, which gives the fast
    // paging the hint text promises.
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    // Without focus of their own, the arrow buttons leave it in the field, and the up and down
    // keys keep working after a click.
    b->setFocusPolicy(Qt::NoFocus);
  }
  kindLabel_ = new QLabel;
  // The explicit hide keeps the label out of sight when the dialog is shown; its text is still set
  // below and can be read through KindLabel.
  kindLabel_->hide();
  auto *arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(gbk::ToQString("报表期:")), 0, 0);
  grid->addWidget(edit_, 0, 1);
  grid->addLayout(arrows, 0, 2);
  grid->addWidget(new QLabel(gbk::ToQString(AddBbqHint)), 1, 0, 1, 3);
  grid->addWidget(kindLabel_, 2, 0, 1, 3);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton *ok = PeriodDialogButton("确定", buttons);
  QPushButton *cancel = PeriodDialogButton("取消", buttons);
  ok->setDefault(true);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(up_, &QToolButton::clicked, this, [this] { StepUp(); });
  connect(down_, &QToolButton::clicked, this, [this] { StepDown(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  try {
    // Whatever the caller had in CurBbq and Position is overwritten, so the dialog opens on
    // StartBbq.
    inf_.CurBbq = inf_.StartBbq;
    inf_.Position = 0;
    ShowCurrent();
    kindLabel_->setText(gbk::ToQString(taskmodel::BbqKindName(inf_.Kind)));
  } catch (const std::exception &e) {
    // The dialog opens all the same.
    controls::ShowError(e.what(), this);
  }
  edit_->setFocus();
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    // The size must be settled before centring, because rect() is used for the offset. With
    // 1920x1040 available and a 300x120 dialog, the centres (959,519) and (149,59) give the corner
    // (810,460).
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TAddBbqForm::ShowCurrent() {
  edit_->setText(gbk::ToQString(taskmodel::BbqCaption(inf_.CurBbq, inf_.Kind)));
}

// Up lowers the position: from 0 it goes to -1, a shift of +1, the next period.
void TAddBbqForm::StepUp() {
  SetAddBbqPosition(inf_, inf_.Position - 1);
  ShowCurrent();
}

void TAddBbqForm::StepDown() {
  SetAddBbqPosition(inf_, inf_.Position + 1);
  ShowCurrent();
}

bool TAddBbqForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      key == Qt::Key_Up ? StepUp() : StepDown();
      // Returning true swallows the key, so the field does not handle it as well; other keys go on
      // to it.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TAddBbqForm::accept() {
  const std::string refusal = AddBbqRefusal(inf_);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  inf_.CurBbq = rtl::Trim(inf_.CurBbq);
  QDialog::accept();
}

void TAddBbqForm::reject() {
  // Anyone reading the shared record after a cancel finds an empty code instead of the last one
  // stepped to.
  inf_.CurBbq.clear();
  QDialog::reject();
}

std::string InputNewBbq(QWidget *owner, const taskmodel::TTask &task, const std::string &startBbq,
                        int kind) {
  // The record is declared before the form, so it outlives the reference the form keeps. The
  // task's period list is only pointed to, not copied.
  TAddBbqInf inf;
  inf.BbqList = &task.BbqList;
  inf.StartBbq = startBbq;
  inf.Kind = kind;
  TAddBbqForm form(inf, owner ? owner : common::widgets::GetOwnerWindow());
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::string();
  return inf.CurBbq;
}

} // namespace units::forms
