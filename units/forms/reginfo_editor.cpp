/*
 * Puts the form held by a TRegEditor on the screen and carries the user's edits back to it. Most
 * edits take one round: TakeForm copies the controls into the form, a rule runs, and ShowForm
 * writes the form back. The flag showing_ is set while controls are written, so that the change
 * handlers do not start another round. EditTaskRegInfo loads the rules before the dialog is built
 * and stores them only after it was accepted. The host methods answer the rules' questions and
 * gather the open tables for a change of the own unit.
 */
#include "units/forms/tasks/reginfo_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/codes/pick_edit.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"
#include "units/forms/dialog_layout.h"
#include "units/forms/codes/unit_code_editors.h"
#include "units/registry/own_unit_change.h"
#include "units/codes/unit_codes.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace {

// The pattern also matches an empty text, so an empty password gets past the validator and is left
// to CheckTaskAdmin. The edit is the validator's parent and frees it.
QLineEdit *PasswordEdit(QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Za-z]*"), edit));
  return edit;
}

} // namespace

// True means Yes or OK, whichever the box offers; closing a two-button box any other way gives
// false. Error leaves the switch and uses the last return, as would a value without a case.
bool TRegEditorBoxes::Ask(const std::string &text, const std::string &caption, TRegBox box) {
  switch (box) {
  case TRegBox::YesNo:
    return common::widgets::ShowMessageBox(text, caption, lib::MB_YESNO | lib::MB_ICONQUESTION) ==
           lib::IDYES;
  case TRegBox::OkCancel:
    return common::widgets::ShowMessageBox(text, caption,
                                           lib::MB_OKCANCEL | lib::MB_ICONQUESTION) == lib::IDOK;
  case TRegBox::Notice:
    return common::widgets::ShowMessageBox(text, caption, lib::MB_OK | lib::MB_ICONINFORMATION) ==
           lib::IDOK;
  case TRegBox::TopError:
    return common::widgets::ShowMessageBox(
               text, caption, lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST) == lib::IDOK;
  case TRegBox::Error:
    break;
  }
  return common::widgets::ShowMessageBox(text, caption, lib::MB_OK | lib::MB_ICONERROR) ==
         lib::IDOK;
}

// Replaces the base class's answer, which accepts every code. The audit object lives for this one
// call.
bool TTaskRegEditorHost::CheckUnitCodeRule(const std::string &rule, const std::string &code,
                                           const std::string &parent) {
  calc::TTaskAudit audit(calc_);
  return audit.CheckUnitCodeRule(rule, code, parent);
}

bool TTaskRegEditorHost::HasOtherUnits(const std::string &unitId) {
  return taskmodel::UnitListHasOtherUnits(calc_.Task(), engine_, unitId);
}

std::string TTaskRegEditorHost::AreaCodeOf(const std::string &code) {
  return tUserIdFunc::AreaCodeOf(code);
}

bool TTaskRegEditorHost::IsUscc(const std::string &code) {
  return tUserIdFunc::IsUscc(code);
}

bool TTaskRegEditorHost::UsccCheckCharOk(const std::string &code) {
  return tUserIdFunc::UsccCheckCharOk(code);
}

bool TTaskRegEditorHost::IsProvinceLevelOrgan(const std::string &code) {
  return units::IsProvinceLevelOrgan(code);
}

// Gathers what the propagation needs into a local TOwnUnitTables and hands it on. The table and
// report pointers in it are borrowed from the task and the calculator.
void TTaskRegEditorHost::PropagateOwnUnitChange(const TOwnUnitChange &change) {
  taskmodel::TTask &task = calc_.Task();
  TOwnUnitTables tables;
  tables.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  tables.BbqKind = task.BbqKind;
  const rtl::TStringList &periods = task.Context().BbqList();
  for (int i = 0; i < periods.Count(); ++i)
    tables.Periods.push_back(periods[i]);
  tables.CreditCode = task.RegInfo.TYSHXYDM;
  tables.TaxpayerCode = task.RegInfo.NSRSBH;
  tables.UserListPath = task.Paths().UserListPath();
  tables.JournalFolder = task.Paths().TaskFolder();
  for (taskmodel::TTaskReport *taskReport : task.Reports().LoadedDataReports()) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, taskReport->Name());
    taskmodel::TReportTable *table = report ? calc_.Tables().TableOf(*report) : nullptr;
    // A report without a file report or an open table is passed over, so its table is not handed
    // to the propagation.
    if (!table || !table->IsOpen())
      continue;
    tables.ReportTables.push_back(&table->Table());
    // The unit report's table is in ReportTables as well as in UnitTable; were there several unit
    // reports, the last one would be kept.
    if (report->IsUnitReportName()) {
      tables.UnitReport = report;
      tables.UnitTable = &table->Table();
    }
  }
  // The qualifier is needed: inside this method the plain name would find the method itself.
  units::PropagateOwnUnitChange(tables, change);
}

TfmTaskAdmin::TfmTaskAdmin(QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString(TaskAdminCaption));
  auto *form = new QFormLayout;
  Edit1 = new QLineEdit(this);
  Edit2 = PasswordEdit(this);
  Edit3 = PasswordEdit(this);
  form->addRow(ToQString("用户帐号："), Edit1);
  form->addRow(ToQString("密码："), Edit2);
  form->addRow(ToQString("密码确认："), Edit3);
  LayOutFormDialog(*this, form);
}

// An empty refusal means the entries are accepted. Otherwise the base accept is not reached, so
// the dialog stays open with what was typed.
void TfmTaskAdmin::accept() {
  const std::string refusal = CheckTaskAdmin(FromQString(Edit1->text()), FromQString(Edit2->text()),
                                             FromQString(Edit3->text()));
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, TaskAdminCaption, lib::MB_OK | lib::MB_ICONERROR);
    return;
  }
  QDialog::accept();
}

namespace {

QPushButton *RegIdcButton(QWidget *parent, bool shown) {
  auto *button = new QPushButton("IDC", parent);
  // Pressing it leaves the focus, and the selection, in the editor.
  button->setFocusPolicy(Qt::NoFocus);
  // A widget hidden explicitly stays hidden when its parent is shown, so a task with UseridIsIdc 0
  // never displays the button.
  button->setVisible(shown);
  return button;
}

// Puts an editor and its button on one line; the stretch at the end keeps both at the left. The
// editor's width at the time of the call becomes its minimum, and the height is the font's plus 8:
// a font 16 high gives 24.
QWidget *EditorRow(QWidget *parent, controls::TIPEdit *editor, QPushButton *idc) {
  auto *row = new QWidget(parent);
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  editor->setParent(row);
  editor->setMinimumSize(editor->width(), editor->fontMetrics().height() + 8);
  line->addWidget(editor);
  line->addSpacing(5);
  line->addWidget(idc);
  line->addStretch();
  return row;
}

} // namespace

// The form must be loaded already, because the last step shows it. The rules are kept by reference
// and the handlers capture the task by reference, so both must outlive the dialog.
TReginfoEditor::TReginfoEditor(TRegEditor &rules, taskmodel::TTask &task, QWidget *parent)
    : QDialog(parent), rules_(rules) {
  setWindowTitle(ToQString(RegEditorCaption));
  auto *groupBox1 = new QGroupBox(ToQString("用户信息"), this);
  auto *codes = new QFormLayout(groupBox1);
  UpId = new QLineEdit(groupBox1);
  const bool idc = task.UseridIsIdc != 0;
  UnitCodeEditor = new controls::TIPEdit(groupBox1);
  SetupCodeEditor(*UnitCodeEditor, UnitCodeEditorSegments(task, false));
  ConnectCodeChoices(*UnitCodeEditor, task);
  SpeedButton1 = RegIdcButton(groupBox1, idc);
  username = new QLineEdit(groupBox1);
  Label1 = new QLabel(groupBox1);
  Label3 = new QLabel(groupBox1);
  codes->addRow(ToQString("上级代码："), UpId);
  codes->addRow(Label1, EditorRow(groupBox1, UnitCodeEditor, SpeedButton1));
  codes->addRow(Label3, username);
  PanelTYSHXYM = new QWidget(groupBox1);
  auto *credit = new QFormLayout(PanelTYSHXYM);
  credit->setContentsMargins(0, 0, 0, 0);
  CreditEditor = new controls::TIPEdit(PanelTYSHXYM);
  SetupCodeEditor(*CreditEditor, UsccEditorSegments(task));
  ConnectCodeChoices(*CreditEditor, task);
  SpeedButton2 = RegIdcButton(PanelTYSHXYM, idc);
  credit->addRow(ToQString("统一社会信用代码："),
                 EditorRow(PanelTYSHXYM, CreditEditor, SpeedButton2));
  codes->addRow(PanelTYSHXYM);

  RadioGroup1 = new QGroupBox(ToQString("报表户类别"), this);
  auto *kinds = new QHBoxLayout(RadioGroup1);
  auto *kindGroup = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    KindButtons[i] = new QRadioButton(RadioGroup1);
    kinds->addWidget(KindButtons[i]);
    kindGroup->addButton(KindButtons[i], i);
  }
  GDTYPE_RadioGroup = new QGroupBox(ToQString("税务局类型"), this);
  auto *offices = new QGridLayout(GDTYPE_RadioGroup);
  auto *officeGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    TaxOfficeButtons[i] = new QRadioButton(ToQString(TaxOfficeKindTexts[i]), GDTYPE_RadioGroup);
    // Two buttons to a row: index 1 goes to row 0, column 1 and index 2 to row 1, column 0.
    offices->addWidget(TaxOfficeButtons[i], i / 2, i % 2);
    officeGroup->addButton(TaxOfficeButtons[i], i);
  }
  Label5 = new QLabel(this);
  Label5->setWordWrap(true);
  Edit5 = new QLineEdit(this);
  Edit5->setReadOnly(true);
  auto *users = new QFormLayout;
  users->addRow(ToQString("已注册用户："), Edit5);
  CheckBox1 = new QCheckBox(ToQString("需要口令保护"), this);
  OKBtn = new QPushButton(ToQString("确定"), this);
  CancelBtn = new QPushButton(ToQString("取消"), this);
  OKBtn->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(CheckBox1);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(groupBox1);
  layout->addWidget(RadioGroup1);
  layout->addWidget(GDTYPE_RadioGroup);
  layout->addWidget(Label5);
  layout->addLayout(users);
  layout->addLayout(buttons);
  resize(440, sizeHint().height());

  // textEdited, like clicked and idClicked below, comes from the user's input and not from setText
  // or setChecked, so ShowForm does not set these handlers off. The OnChange handlers of the two
  // code editors test showing_ instead.
  connect(UpId, &QLineEdit::textEdited, this, [this] { Changed(&TRegEditor::UpIdChanged); });
  UnitCodeEditor->OnChange = [this](controls::TWindow *) { UnitCodeEdited(); };
  // A changed credit code is only taken into the form; no rule runs and nothing is shown again.
  CreditEditor->OnChange = [this](controls::TWindow *) {
    if (!showing_)
      TakeForm();
  };
  // A handler set earlier is kept and runs first, so the rule sees the text it leaves; a plain
  // assignment would drop it.
  auto picked = UnitCodeEditor->OnPicked;
  UnitCodeEditor->OnPicked = [this, picked](controls::TIPEdit *sender, int number) {
    if (picked)
      picked(sender, number);
    Changed(&TRegEditor::UnitCodePicked);
  };
  // The rule runs whatever the outcome of the IDC dialog; when nothing was changed, it gets the
  // same code again.
  connect(SpeedButton1, &QPushButton::clicked, this, [this, &task] {
    CompleteCodeByIdcDialog(task, *UnitCodeEditor, false, this);
    Changed(&TRegEditor::UnitCodeChanged);
  });
  // No rule follows here; accept reads the credit editor again before the close check.
  connect(SpeedButton2, &QPushButton::clicked, this,
          [this, &task] { CompleteCodeByIdcDialog(task, *CreditEditor, true, this); });
  connect(username, &QLineEdit::textEdited, this,
          [this] { Changed(&TRegEditor::UserNameChanged); });
  connect(kindGroup, &QButtonGroup::idClicked, this, [this] { Changed(&TRegEditor::KindChanged); });
  connect(officeGroup, &QButtonGroup::idClicked, this,
          [this] { Changed(&TRegEditor::TaxOfficeClicked); });
  connect(CheckBox1, &QCheckBox::clicked, this, &TReginfoEditor::PasswordBoxClicked);
  connect(OKBtn, &QPushButton::clicked, this, &TReginfoEditor::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  ShowForm();
}

// Every change goes through the rules, which may change other fields.
void TReginfoEditor::Changed(void (TRegEditor::*rule)()) {
  if (showing_)
    return;
  // The controls are read first: otherwise the rule would work on old values, and ShowForm would
  // write them over what the user just typed.
  TakeForm();
  (rules_.*rule)();
  ShowForm();
}

// A part with a code and a name keeps the code; the rules may name the
// unit. Changes made here are not looked at again.
void TReginfoEditor::UnitCodeEdited() {
  if (showing_)
    return;
  TakeForm();
  // Set only after TakeForm and held during the loop, since setting a part's text may call this
  // handler again.
  showing_ = true;
  // Segments are numbered from 1. Each is checked by itself, and its text is replaced only when
  // the rule returns something different, so an unchanged part keeps its cursor.
  for (int n = 1; n <= UnitCodeEditor->SegmentCount(); ++n) {
    QLineEdit *part = UnitCodeEditor->Segment(n)->Edit();
    const std::string text = FromQString(part->text());
    const std::string kept = rules_.UnitCodePartChanged(text);
    if (kept != text)
      part->setText(ToQString(kept));
  }
  showing_ = false;
  // Only the code: the rules may have named the unit.
  rules_.Form.UnitCode = UnitCodeEditor->GetText();
  // Runs after all parts are settled and the joined code is in the form, so the rule never sees a
  // half-replaced code.
  rules_.UnitCodeChanged();
  ShowForm();
}

// Writes the whole form to the controls under showing_. The code editors are set only when their
// text differs, which leaves an editor alone while the user types in it.
void TReginfoEditor::ShowForm() {
  showing_ = true;
  const TRegForm &f = rules_.Form;
  UpId->setText(ToQString(f.UpId));
  if (UnitCodeEditor->GetText() != f.UnitCode)
    UnitCodeEditor->SetText(f.UnitCode);
  username->setText(ToQString(f.UserName));
  if (CreditEditor->GetText() != f.CreditCode)
    CreditEditor->SetText(f.CreditCode);
  PanelTYSHXYM->setVisible(f.CreditShown);
  Label1->setText(ToQString(f.UnitCodeLabel));
  Label3->setText(ToQString(f.UnitNameLabel));
  for (int i = 0; i < 2; ++i) {
    KindButtons[i]->setText(ToQString(f.KindItems[i]));
    KindButtons[i]->setAutoExclusive(false);
    KindButtons[i]->setChecked(f.Kind == i);
    KindButtons[i]->setAutoExclusive(true);
  }
  for (int i = 0; i < 4; ++i)
    TaxOfficeButtons[i]->setChecked(f.TaxOfficeKind == i);
  GDTYPE_RadioGroup->setVisible(f.TaxOfficeShown);
  Label5->setText(ToQString(f.KindNote));
  Edit5->setText(ToQString(f.Computers));
  CheckBox1->setChecked(f.PasswordNeeded);
  RadioGroup1->setEnabled(f.KindEnabled);
  UpId->setEnabled(f.UpIdEnabled);
  // In a read-only form OK remains available as a way to close, since accept then skips the check.
  OKBtn->setEnabled(f.OkEnabled || f.ReadOnly);
  // Must follow the setEnabled calls above, which could enable RadioGroup1 or UpId again. The two
  // buttons are children of the dialog itself, so disabling the group boxes does not reach them.
  if (f.ReadOnly)
    for (QWidget *w : findChildren<QWidget *>())
      if (w != OKBtn && w != CancelBtn)
        w->setEnabled(false);
  showing_ = false;
}

// Leaves out the password box: PasswordNeeded is the rules' to change, through SetPasswordNeeded.
void TReginfoEditor::TakeForm() {
  TRegForm &f = rules_.Form;
  f.UpId = FromQString(UpId->text());
  f.UnitCode = UnitCodeEditor->GetText();
  f.UserName = FromQString(username->text());
  f.CreditCode = CreditEditor->GetText();
  // The index of the checked button, or -1 when neither is checked.
  f.Kind = KindButtons[0]->isChecked() ? 0 : KindButtons[1]->isChecked() ? 1 : -1;
  // With no button checked the form keeps its previous TaxOfficeKind, unlike Kind above; with the
  // third one checked it becomes 2.
  for (int i = 0; i < 4; ++i)
    if (TaxOfficeButtons[i]->isChecked())
      f.TaxOfficeKind = i;
}

// The box has already switched when this runs. ShowForm sets it back to PasswordNeeded, so it ends
// up showing the rules' decision and not the click.
void TReginfoEditor::PasswordBoxClicked(bool checked) {
  TakeForm();
  // The callback returns false on a cancel and leaves name and password as they were. Reading
  // Edit2 alone is enough, as the dialog is accepted only after CheckTaskAdmin has seen both
  // entries.
  rules_.SetPasswordNeeded(checked, [this](std::string &name, std::string &password) {
    TfmTaskAdmin admin(this);
    admin.Edit1->setText(ToQString(name));
    if (common::widgets::RunDialog(admin) != QDialog::Accepted)
      return false;
    name = FromQString(admin.Edit1->text());
    password = FromQString(admin.Edit2->text());
    return true;
  });
  ShowForm();
}

// A read-only form closes as accepted without being read or checked, so EditTaskRegInfo goes on to
// Store in that case too.
void TReginfoEditor::accept() {
  if (rules_.Form.ReadOnly) {
    QDialog::accept();
    return;
  }
  TakeForm();
  const bool mayClose = rules_.CloseQuery();
  // Comes before the decision to close, so changes the close check made to the form are visible if
  // the dialog stays open.
  ShowForm();
  if (mayClose)
    QDialog::accept();
}

// The rules are declared before the dialog and so outlive it. False covers both a cancel and a
// Store that returns false.
bool EditTaskRegInfo(taskmodel::TTask &task, IRegEditorHost &host, QWidget *parent) {
  TRegEditor rules(task, host);
  rules.Load();
  TReginfoEditor dialog(rules, task, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  return rules.Store();
}

} // namespace units::forms
