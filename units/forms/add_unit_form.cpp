/*
 * Builds and runs the dialog that adds a unit. The constructor sets up one segmented editor for
 * the unit code, as a unit list or from the task's code structure, and one for the credit code. OK
 * leads to accept, which passes the texts of both editors to ValidateAddUnit and closes the dialog
 * only when that succeeds; result_ then holds what RunAddUnitDialog returns as lines.
 * TTaskAddUnitHost supplies the messages, questions, rule checks and directory look-ups on top of
 * the calculation object.
 */
#include "units/forms/list/add_unit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_code_changes.h"
#include "taskmodel/units/unit_directory.h"
#include "units/forms/codes/unit_code_editors.h"
#include "units/registry/reg_editor.h"

namespace units::forms {

using gbk::ToQString;

void TTaskAddUnitHost::ShowError(const std::string &text, const std::string &caption) {
  common::widgets::ShowMessageBox(text, caption, lib::MB_OK | lib::MB_ICONERROR);
}

bool TTaskAddUnitHost::AskYesNo(const std::string &text) {
  // Only IDYES counts as consent; whatever else the box returns is a no.
  return common::widgets::ShowMessageBox(text, HintCaption, lib::MB_YESNO | lib::MB_ICONQUESTION) ==
         lib::IDYES;
}

bool TTaskAddUnitHost::CheckUnitCodeRule(const std::string &rule, const std::string &code,
                                         const std::string &parent) {
  calc::TTaskAudit audit(calc_);
  return audit.CheckUnitCodeRule(rule, code, parent);
}

bool TTaskAddUnitHost::UnitInDirectory(const std::string &code, const std::string &btype) {
  taskmodel::TTask &task = calc_.Task();
  return taskmodel::UnitInDirectory(task, task.Context().CurrentBbq, code, btype);
}

namespace {

QPushButton *IdcButtonOf(QWidget *parent) {
  auto *button = new QPushButton("IDC", parent);
  // Pressing it leaves the focus, and the selection, in the editor.
  button->setFocusPolicy(Qt::NoFocus);
  // Hidden from the start; the constructor shows it only outside list mode, when UseridIsIdc is
  // not 0.
  button->hide();
  return button;
}

} // namespace

TAddUnitDialog::TAddUnitDialog(taskmodel::TTask &task, IAddUnitHost &host,
                               const std::string &btype, QWidget *parent)
    : QDialog(parent), task_(task), host_(host), btype_(btype) {
  setWindowTitle(ToQString(AddUnitCaption));
  const std::string caption = task.Options().Option.UserIdTitle;
  Label10002 = new QLabel(ToQString(caption + "："), this);
  UnitCodeEditor = new controls::TIPEdit(this);
  IdcButton = IdcButtonOf(this);
  CreditLabel = new QLabel(ToQString("统一社会信用代码:"), this);
  CreditEditor = new controls::TIPEdit(this);
  CreditIdcButton = IdcButtonOf(this);
  Label10001 = new QLabel(ToQString(caption + "说明："), this);
  HelpEdit = new QPlainTextEdit(this);
  HelpEdit->setReadOnly(true);
  OKBtn = new QPushButton(ToQString("确定"), this);
  CancelBtn = new QPushButton(ToQString("取消"), this);
  OKBtn->setDefault(true);

  // Stays empty in list mode, or when an error comes before CodeStructureHelp has answered; the
  // help label and box are then hidden below.
  std::string help;
  try {
    unitListMode_ = AddUnitListMode(task);
    if (unitListMode_) {
      TCodeSegment units;
      units.Width = 60;
      units.Picker = TSegmentPicker::List;
      SetupCodeEditor(*UnitCodeEditor, {units});
    } else {
      IdcButton->setVisible(task.UseridIsIdc != 0);
      CreditIdcButton->setVisible(task.UseridIsIdc != 0);
      SetupCodeEditor(*UnitCodeEditor, UnitCodeEditorSegments(task, true));
      help = CodeStructureHelp(task);
    }
    SetupCodeEditor(*CreditEditor, UsccEditorSegments(task));
  } catch (const std::exception &e) {
    // The dialog still opens; the error is told.
    host.ShowError(e.what(), HintCaption);
  }
  // Comes after the try because unitListMode_ is decided there.
  ConnectCodeChoices(*UnitCodeEditor, task, unitListMode_);
  ConnectCodeChoices(*CreditEditor, task);
  HelpEdit->setPlainText(ToQString(help));
  Label10001->setVisible(!help.empty());
  HelpEdit->setVisible(!help.empty());

  auto *layout = new QVBoxLayout(this);
  auto row = [&](QLabel *label, controls::TIPEdit *editor, QPushButton *idc) {
    layout->addWidget(label);
    auto *line = new QHBoxLayout;
    line->addWidget(editor);
    line->addWidget(idc);
    line->addStretch();
    layout->addLayout(line);
    // Takes the width the editor has now, so set-up has to come before the rows are made. The
    // height falls back to the font's height plus 8 when the size hint gives none: a font height
    // of 16 gives 24.
    editor->setMinimumSize(editor->width(), editor->sizeHint().height() > 0
                                                ? editor->sizeHint().height()
                                                : fontMetrics().height() + 8);
  };
  row(Label10002, UnitCodeEditor, IdcButton);
  row(CreditLabel, CreditEditor, CreditIdcButton);
  layout->addWidget(Label10001);
  layout->addWidget(HelpEdit);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, &TAddUnitDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(IdcButton, &QPushButton::clicked, this,
          [this] { CompleteCodeByIdcDialog(task_, *UnitCodeEditor, false, this); });
  connect(CreditIdcButton, &QPushButton::clicked, this,
          [this] { CompleteCodeByIdcDialog(task_, *CreditEditor, true, this); });
}

// The zero timer lets the list drop down from the event loop, after this handler has returned, and
// with the dialog as its context it does not fire once the dialog is gone.
void TAddUnitDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Set-up may have failed and left no segments, so the count is tested first. Segments are
  // numbered from 1.
  if (UnitCodeEditor->SegmentCount() > 0)
    UnitCodeEditor->Segment(1)->SetFocus();
  // The listed units open at once.
  if (unitListMode_ && UnitCodeEditor->SegmentCount() > 0)
    QTimer::singleShot(0, this, [this] { UnitCodeEditor->Segment(1)->ShowDropDown(true); });
}

// A refusal leaves the dialog open with the typed texts. The qualified call reaches the base
// class; a plain accept() would call this method again.
void TAddUnitDialog::accept() {
  if (ValidateAddUnit(task_, host_, SegmentTexts(*UnitCodeEditor), SegmentTexts(*CreditEditor),
                      unitListMode_, btype_, result_))
    QDialog::accept();
}

// Cancelling gives an empty string. The lines are returned by value, as the dialog ends with this
// call.
std::string RunAddUnitDialog(taskmodel::TTask &task, IAddUnitHost &host, const std::string &btype,
                             QWidget *parent) {
  TAddUnitDialog dialog(task, host, btype, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return {};
  return dialog.Result().Lines();
}

} // namespace units::forms
