/*
 * Builds the SDMS option dialogs and the script editor in code and carries their values between
 * the widgets and the settings functions. An option form's constructor fills the widgets from the
 * option, connects the signals, then sets once by hand what is enabled. "确定" leads to the form's
 * Confirm, which hands the widget values to an Apply or Save function through SdmsFormStep and
 * accepts only when nothing was raised. The script editor also holds the hub's cell-pick handler
 * for as long as it lives. The free functions at the end put each form on the stack and return
 * once it has closed.
 */
#include "import/forms/sdms/sdms_option_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "import/import_text.h"
#include "import/sdms/sdms_settings.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"

namespace import {

namespace {

// Text outside Qt is std::string; it enters a widget through here and leaves it through
// gbk::FromQString, so both directions have to keep to the same codec.
QString SdmsFormText(const std::string &text) {
  return gbk::ToQString(text);
}

// "确定" and "取消" under the form; "确定" runs `confirm`.
void AddSdmsFormButtons(QDialog &form, QVBoxLayout &layout, const std::function<void()> &confirm) {
  auto *ok = new QPushButton(SdmsFormText("确定"));
  auto *cancel = new QPushButton(SdmsFormText("取消"));
  // Not wired to accept(): `confirm` has to call that itself once its check passes, or a refused
  // input would close the form. With &form as the context, the connection ends with the form.
  QObject::connect(ok, &QPushButton::clicked, &form, confirm);
  QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  layout.addLayout(row);
}

// Runs a check that raises; its message is shown and the form stays.
bool SdmsFormStep(QWidget *form, const std::function<void()> &step) {
  try {
    step();
    return true;
  } catch (const rtl::Exception &e) {
    // Only rtl::Exception becomes a message here; other exception types pass through to the
    // caller.
    controls::ShowError(e.Message, form);
    return false;
  }
}

std::vector<std::string> SdmsMemoLines(const QPlainTextEdit &memo) {
  // Every line of the memo counts, a last empty one too.
  const QStringList lines = memo.toPlainText().split(QLatin1Char('\n'));
  // An empty memo gives one empty string, not an empty list; "a\nb\n" gives "a", "b" and "".
  std::vector<std::string> result;
  for (const QString &line : lines)
    result.push_back(gbk::FromQString(line));
  return result;
}

} // namespace

// ---- TfrmOption_HYDM

TfrmOption_HYDM::TfrmOption_HYDM(taskmodel::TTask &task, THYDMOption &option, QWidget *owner)
    : QDialog(owner), option_(option) {
  setWindowTitle(SdmsFormText("行业代码设置"));
  cbNeedTrans = new QCheckBox(SdmsFormText("需要转换行业代码,例如1610转化为B1610"));
  cbNeedTrans->setChecked(option.NeedTrans);
  cellLabel_ = new QLabel(SdmsFormText("行业代码表元:"));
  cbCell = new QComboBox;
  const std::string selected = SdmsDefaultHydmCell(task, option);
  for (const auto &[name, shown] : SdmsCharacterCells(task)) {
    // The item shows `shown` but carries `name` as its data. Confirm reads the data, so the
    // visible caption never ends up in the option.
    cbCell->addItem(SdmsFormText(shown), SdmsFormText(name));
    if (name == selected)
      cbCell->setCurrentIndex(cbCell->count() - 1);
  }
  // Adding the first item to an empty combo box makes it current, so "no cell chosen" needs an
  // explicit -1. Confirm turns that index into an empty name.
  if (selected.empty())
    cbCell->setCurrentIndex(-1);
  linesLabel_ = new QLabel(SdmsFormText("设置:"));
  mmLines = new QPlainTextEdit;
  std::string lines;
  for (const std::string &line : option.Lines)
    lines += (lines.empty() ? "" : "\n") + line;
  mmLines->setPlainText(SdmsFormText(lines));
  auto *layout = new QVBoxLayout(this);
  for (QWidget *widget :
       std::initializer_list<QWidget *>{cbNeedTrans, cellLabel_, cbCell, linesLabel_, mmLines})
    layout->addWidget(widget);
  AddSdmsFormButtons(*this, *layout, [this] { Confirm(); });
  connect(cbNeedTrans, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  UpdateStates();
}

// Greys the cell and line widgets while no conversion is wanted. Their contents stay, and Confirm
// still passes them on beside the flag.
void TfrmOption_HYDM::UpdateStates() {
  const bool on = cbNeedTrans->isChecked();
  for (QWidget *widget : std::initializer_list<QWidget *>{cellLabel_, cbCell, linesLabel_, mmLines})
    widget->setEnabled(on);
}

void TfrmOption_HYDM::Confirm() {
  const std::string cell = cbCell->currentIndex() < 0
                               ? std::string()
                               : gbk::FromQString(cbCell->currentData().toString());
  if (SdmsFormStep(this, [&] {
        ApplyHydmForm(option_, cbNeedTrans->isChecked(), cell, SdmsMemoLines(*mmLines));
      }))
    accept();
}

// ---- TfrmBBHOption

TfrmBBHOption::TfrmBBHOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                             QWidget *owner)
    : QDialog(owner), task_(task), calc_(calc), option_(option) {
  setWindowTitle(SdmsFormText("单位代码设置"));
  rbLegalCode = new QRadioButton(SdmsFormText("采用企业法人码"));
  rbFormula = new QRadioButton(SdmsFormText("采用代码公式"));
  (option.UnitCodeNeedTrans ? rbFormula : rbLegalCode)->setChecked(true);
  edFormula = new QLineEdit(SdmsFormText(option.UnitCodeExp));
  auto *hint1 = new QLabel(SdmsFormText("例如:XXB->C3^ID()"));
  auto *hint2 = new QLabel(SdmsFormText("表示采用行政区划+法人码作为新代码"));
  auto *layout = new QVBoxLayout(this);
  for (QWidget *widget :
       std::initializer_list<QWidget *>{rbLegalCode, rbFormula, edFormula, hint1, hint2})
    layout->addWidget(widget);
  AddSdmsFormButtons(*this, *layout, [this] { Confirm(); });
  // Holds the hint labels by pointer, which works because the layout has made them children of
  // this form, so they live as long as it does.
  const auto states = [this, hint1, hint2] {
    for (QWidget *widget : std::initializer_list<QWidget *>{edFormula, hint1, hint2})
      widget->setEnabled(rbFormula->isChecked());
  };
  // Watching one button is enough: the two radio buttons share a parent and exclude each other, so
  // choosing rbLegalCode unticks rbFormula and raises its toggled as well.
  connect(rbFormula, &QRadioButton::toggled, this, states);
  states();
}

// The formula text goes along even when rbLegalCode is chosen; the flag in front of it tells
// ApplyUnitCodeForm which of the two was picked.
void TfrmBBHOption::Confirm() {
  if (SdmsFormStep(this, [this] {
        ApplyUnitCodeForm(option_, calc_, task_, rbFormula->isChecked(),
                          gbk::FromQString(edFormula->text()));
      }))
    accept();
}

// ---- TfrmupidOption

TfrmupidOption::TfrmupidOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                               QWidget *owner)
    : QDialog(owner), task_(task), calc_(calc), option_(option) {
  setWindowTitle(SdmsFormText("树型结构设置"));
  rbByFile = new QRadioButton(SdmsFormText("根据文件名产生上级代码"));
  rbFormula = new QRadioButton(SdmsFormText("根据下列公式计算产生上级代码"));
  (option.GenByFile ? rbByFile : rbFormula)->setChecked(true);
  edFormula = new QLineEdit(SdmsFormText(option.UpperCodeExp));
  auto *hint1 = new QLabel(SdmsFormText("例如:XXB->B9"));
  auto *hint2 = new QLabel(SdmsFormText("表示采用行政区划作为上级代码"));
  cbSumToTop = new QCheckBox(SdmsFormText("根据代码组:                         层层汇总"));
  cbSumToTop->setChecked(option.SumToTop);
  cbGroup = new QComboBox;
  const std::string selected = SdmsSelectedSumCode(option);
  for (const std::string &name : SdmsCodeGroupNames(task)) {
    cbGroup->addItem(SdmsFormText(name));
    if (name == selected)
      cbGroup->setCurrentIndex(cbGroup->count() - 1);
  }
  auto *layout = new QVBoxLayout(this);
  for (QWidget *widget : std::initializer_list<QWidget *>{rbByFile, rbFormula, edFormula, hint1,
                                                          hint2, cbSumToTop, cbGroup})
    layout->addWidget(widget);
  AddSdmsFormButtons(*this, *layout, [this] { Confirm(); });
  // Two independent switches share this routine: rbFormula governs the formula line with its
  // hints, cbSumToTop governs the group list. With rbByFile chosen and cbSumToTop ticked, the
  // formula is grey while the group list stays open.
  const auto states = [this, hint1, hint2] {
    for (QWidget *widget : std::initializer_list<QWidget *>{edFormula, hint1, hint2})
      widget->setEnabled(rbFormula->isChecked());
    cbGroup->setEnabled(cbSumToTop->isChecked());
  };
  connect(rbFormula, &QRadioButton::toggled, this, states);
  connect(cbSumToTop, &QCheckBox::toggled, this, states);
  states();
}

// The values go over in one call, those of greyed widgets too. The group name is empty when the
// task has no code groups, since the list then has no current item.
void TfrmupidOption::Confirm() {
  if (SdmsFormStep(this, [this] {
        ApplyUpperCodeForm(option_, calc_, task_, rbByFile->isChecked(),
                           gbk::FromQString(edFormula->text()), cbSumToTop->isChecked(),
                           gbk::FromQString(cbGroup->currentText()));
      }))
    accept();
}

// ---- TfrmEditSDMSScript

TfrmEditSDMSScript::TfrmEditSDMSScript(taskmodel::TTask &task, QWidget *owner)
    : QDialog(owner), task_(task) {
  setWindowTitle(SdmsFormText("SDMS----导数据脚本"));
  mmScript = new QPlainTextEdit;
  std::string text;
  for (const std::string &line : ReadSdmsScript(task))
    text += (text.empty() ? "" : "\n") + line;
  mmScript->setPlainText(SdmsFormText(text));
  auto *check = new QPushButton(SdmsFormText("语法检查"));
  connect(check, &QPushButton::clicked, this, [this] {
    if (Check())
      controls::ShowInfo("语法检查无误!", this);
  });
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(mmScript);
  layout->addWidget(check);
  AddSdmsFormButtons(*this, *layout, [this] { Confirm(); });
  resize(520, 360);
  // Keeps the editor above the sheets while cells are clicked there. Changing a window flag hides
  // a window that is already shown, so this has to come before show().
  setWindowFlag(Qt::WindowStaysOnTopHint);
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // Has to be read before the next call replaces it. Editors opened one over another must close in
  // reverse order, or the handler of one already destroyed would be put back.
  previousPick_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange range) {
    // A picked sheet may have no book sheet or no report behind it; such a pick is dropped.
    if (sheet::model::TBookSheet *shown = sheet::model::BookSheetOf(sheet))
      if (shown->Report)
        InsertPickedCell(*shown->Report, range);
  });
}

// The installed handler captures `this`, so it must leave the hub before the form is gone.
TfrmEditSDMSScript::~TfrmEditSDMSScript() {
  taskmodel::Messenger().SetCellPickHandler(std::move(previousPick_));
}

// Uses only the cell at range.Row and range.Col, so picking a block inserts a single name. A
// position without a cell, or a cell without a linked main cell, inserts nothing.
void TfrmEditSDMSScript::InsertPickedCell(const taskmodel::TReport &report,
                                          const taskmodel::TCellRange &range) {
  if (report.IsAnalysisReport())
    return;
  taskmodel::TCell *position = report.CellAt(range.Row, range.Col);
  taskmodel::TMainCell *cell = position ? position->LinkedMaincell() : nullptr;
  if (!cell)
    return;
  // Text selected in the memo is replaced by the name.
  mmScript->insertPlainText(SdmsFormText(cell->GetName()));
  // Gives the memo the keyboard again, so that typing goes on right after the inserted name.
  mmScript->setFocus();
}

// Works on the memo's current text, so edits not yet saved are checked as well. An empty fault
// text means that the lines passed.
bool TfrmEditSDMSScript::Check() {
  const std::string fault = CheckSdmsScriptLines(task_, SdmsMemoLines(*mmScript), "");
  if (fault.empty())
    return true;
  controls::ShowError(fault, this);
  return false;
}

// The order of the && matters: nothing is written unless Check passes. A raise while saving is
// shown by SdmsFormStep and leaves the editor open with its text.
void TfrmEditSDMSScript::Confirm() {
  if (Check() && SdmsFormStep(this, [this] { SaveSdmsScript(task_, SdmsMemoLines(*mmScript)); }))
    accept();
}

// The option is changed in place through the reference, so the result only tells how the dialog
// was closed. The task and the option must outlive the call.
bool ShowHydmOption(taskmodel::TTask &task, THYDMOption &option, QWidget *owner) {
  TfrmOption_HYDM form(task, option, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

bool ShowUnitCodeOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                        QWidget *owner) {
  TfrmBBHOption form(task, calc, option, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

bool ShowUpperCodeOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                         QWidget *owner) {
  TfrmupidOption form(task, calc, option, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

void EditSdmsScript(taskmodel::TTask &task, QWidget *owner) {
  TfrmEditSDMSScript form(task, owner);
  form.setWindowModality(Qt::NonModal);
  QEventLoop loop;
  // Connected before show(), so that no closing can be missed. The local loop keeps this function,
  // and with it the form on its stack, alive while other windows go on taking clicks.
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  form.show();
  // A form that has closed again by now has already sent finished, and quit() does nothing to a
  // loop that is not running yet; entering the loop then would wait forever.
  if (form.isVisible())
    loop.exec();
}

} // namespace import
