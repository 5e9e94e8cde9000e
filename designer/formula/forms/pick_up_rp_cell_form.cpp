/*
 * Lets one cell reference be typed or clicked while the sheets stay usable. The constructor puts
 * its own handler into the shared messenger and the destructor hands the former one back, so
 * nested windows of this kind have to close in reverse order of opening. A click becomes a name,
 * passes through CellPicked and SetCheckedText, and reaches the box only when CheckPickedCell
 * finds no fault.
 */
#include "designer/formula/forms/pick_up_rp_cell_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace designer::formula::forms {

TPickUpRpCEllForm::TPickUpRpCEllForm(taskmodel::TReport &sheet, const std::string &caption,
                                     const std::string &typeSet, QWidget *parent)
    : QDialog(parent), sheet_(sheet), typeSet_(typeSet) {
  setObjectName(QStringLiteral("TPickUpRpCEllForm"));
  setWindowTitle(gbk::ToQString(caption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto *layout = new QHBoxLayout(this);
  edit_ = new QLineEdit(this);
  edit_->setMinimumWidth(200);
  button_ = new QToolButton(this);
  button_->setText(QStringLiteral("..."));
  layout->addWidget(edit_, 1);
  layout->addWidget(button_);
  connect(button_, &QToolButton::clicked, this, &TPickUpRpCEllForm::accept);
  connect(edit_, &QLineEdit::returnPressed, this, &TPickUpRpCEllForm::accept);

  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // The current handler is copied before this window's own is installed, because the destructor
  // has to give it back.
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *picked, taskmodel::TCellRange block) {
    if (taskmodel::TReport *clicked = ReportOfHubSheet(picked))
      CellPicked(PickedCellName(sheet_, *clicked, block));
  });
}

TPickUpRpCEllForm::~TPickUpRpCEllForm() {
  // The installed lambda holds this, so it must leave the hub before the window is gone.
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
}

std::string TPickUpRpCEllForm::Text() const {
  return gbk::FromQString(edit_->text());
}

bool TPickUpRpCEllForm::SetCheckedText(const std::string &text) {
  const std::string fault = CheckPickedCell(sheet_, text, typeSet_);
  if (!fault.empty()) {
    designer::common::ShowErrorTopmost(fault);
    return false;
  }
  // Reached only without a fault; a refused text leaves the box as it was.
  edit_->setText(gbk::ToQString(text));
  return true;
}

void TPickUpRpCEllForm::CellPicked(const std::string &name) {
  if (rtl::Trim(name).empty())
    return;
  if (SetCheckedText(name))
    activateWindow();
}

void TPickUpRpCEllForm::accept() {
  // Checked again here because text typed by hand has not been through SetCheckedText.
  const std::string fault = CheckPickedCell(sheet_, Text(), typeSet_);
  if (!fault.empty()) {
    designer::common::ShowErrorTopmost(fault);
    return;
  }
  QDialog::accept();
}

void TPickUpRpCEllForm::closeEvent(QCloseEvent *event) {
  // Closing the window any other way than its button cancels.
  QDialog::closeEvent(event);
  if (event->isAccepted())
    setResult(QDialog::Rejected);
}

bool PickSheetCell(taskmodel::TReport &sheet, QWidget *owner, const std::string &initial,
                   const std::string &purpose, const std::string &typeSet, QPoint &position,
                   std::string &result) {
  const std::string ownerCaption = owner ? gbk::FromQString(owner->windowTitle()) : std::string();
  TPickUpRpCEllForm form(sheet, ownerCaption + "--" + purpose, typeSet, owner);
  // An initial text that fails the check is reported at once, and the box starts empty.
  if (!rtl::Trim(initial).empty())
    form.SetCheckedText(initial);
  // QPoint counts (0, 0) as null, so that position means no remembered place.
  if (!position.isNull())
    form.move(position);
  const bool accepted = ::common::widgets::RunModelessDialog(form) == QDialog::Accepted;
  position = form.pos();
  result = accepted ? form.Text() : initial;
  return accepted;
}

} // namespace designer::formula::forms
