/*
 * Three dialogs around scaling a task's figures: the balance settings of a task, the head label a
 * report uses for its adjusted unit, and a one-off divisor. The rules sit in free functions that
 * need no widgets; the forms fill their fields from them and call them again when "确定" is pressed.
 * The first two forms write into the task or report they hold by reference, so that object must
 * outlive the form. The scale form changes no data and only hands its number back through
 * AskScaleFactor.
 */
#include "sheet/properties/prop_balance_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/codeedit/code_dialogs.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/text/number_text.h"

namespace sheet {

using controls::codeedit::AddDialogButtons;
using gbk::FromQString;
using gbk::ToQString;

TBalanceSettings LoadBalanceSettings(const taskmodel::TTask &task) {
  return {rtl::FloatToStr(task.AdjustRate), task.ReservedDec, task.Options().AdjustStr};
}

std::string StoreBalanceSettings(taskmodel::TTask &task, const TBalanceSettings &values) {
  // A blank or exponent factor used to store the other fields and still
  // refuse; the whole dialog is now refused before anything changes.
  double factor = 0;
  if (!rtl::TryStrToFloat(values.FactorText, factor, rtl::TFloatSyntax::Plain))
    return BalanceFactorNotNumberText;
  task.AdjustRate = factor;
  // The cast keeps only the low eight bits, so 256 would become 0. The form's spin box stays
  // within 0 to 8; another caller has to keep the range itself.
  task.ReservedDec = static_cast<std::uint8_t>(values.Decimals);
  task.Options().AdjustStr = values.UnitText;
  // Set on every successful store, even when the values equal the old ones.
  task.HeaderChanged = true;
  return {};
}

// Cells and Texts grow together, so one index serves both and is also the row in the form's list.
// The lookup by name runs last and overrides a match by text.
TBalanceHeaderChoice BalanceHeaderChoice(const taskmodel::TReport &report) {
  TBalanceHeaderChoice choice;
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
    if (!cell || !cell->IsLabel())
      continue;
    // The size before the push is the index this cell is about to get: with two labels already
    // collected, a match sets 2. Among labels with equal text the last one wins.
    if (cell->Text == report.AdjustDatahead)
      choice.Selected = static_cast<int>(choice.Cells.size());
    choice.Cells.push_back(cell);
    choice.Texts.push_back(cell->Text);
  }
  // The stored value is a cell's name; older files may hold its text,
  // which the match above keeps.
  if (!report.AdjustDatahead.empty())
    if (taskmodel::TCell *named = report.CellByRef(report.AdjustDatahead))
      for (std::size_t i = 0; i < choice.Cells.size(); ++i)
        if (choice.Cells[i]->HeadCell() == named)
          choice.Selected = static_cast<int>(i);
  return choice;
}

// An index outside the list clears the setting: with three cells, 0 to 2 store a name, while -1
// and 3 store an empty string. The cells are plain pointers, so they must still exist when this
// runs.
void StoreBalanceHeader(taskmodel::TReport &report, const TBalanceHeaderChoice &choice, int index) {
  report.AdjustDatahead = index >= 0 && index < static_cast<int>(choice.Cells.size())
                              ? choice.Cells[static_cast<std::size_t>(index)]->Name
                              : std::string();
}

const std::vector<std::string> &ScaleFactorItems() {
  static const std::vector<std::string> items{"10000", "1000", "100",   "10",
                                              "0.1",   "0.01", "0.001", "0.0001"};
  return items;
}

// An empty result means the text can be used. Zero is refused because the number becomes a
// divisor.
std::string CheckScaleText(std::string_view text) {
  double value = 0;
  if (!rtl::TryStrToFloat(text, value, rtl::TFloatSyntax::Plain))
    return ScaleNotNumberText;
  if (value == 0)
    return ScaleZeroText;
  return {};
}

std::string ScaleQuestion(std::string_view text) {
  return "全套任务中的报表数据将除以" + std::string(text) + "，并保存到数据库中，您确定要继续吗？";
}

// The fields stay blank until LoadFields runs, which ShowBalanceSettings does before showing the
// form.
TBalanceSettingsForm::TBalanceSettingsForm(taskmodel::TTask &task, QWidget *owner)
    : QDialog(owner), task_(task), factor_(new QLineEdit(this)), decimals_(new QSpinBox(this)),
      unit_(new QLineEdit(this)) {
  setWindowTitle(ToQString("舍位平衡设置"));
  // The spin box clamps what it is given, so a stored 12 would show as 8.
  decimals_->setRange(0, 8);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  form->addRow(ToQString("数量级系数："), factor_);
  form->addRow(ToQString("保留小数位数："), decimals_);
  form->addRow(ToQString("调整后计量单位："), unit_);
  layout->addLayout(form);
  ok_ = AddDialogButtons(*this, *layout, "确定", "取消");
}

void TBalanceSettingsForm::LoadFields() {
  const TBalanceSettings values = LoadBalanceSettings(task_);
  factor_->setText(ToQString(values.FactorText));
  decimals_->setValue(values.Decimals);
  unit_->setText(ToQString(values.UnitText));
}

bool TBalanceSettingsForm::StoreFields() {
  const std::string refusal = StoreBalanceSettings(
      task_, {FromQString(factor_->text()), decimals_->value(), FromQString(unit_->text())});
  if (refusal.empty())
    return true;
  controls::ShowError(refusal, this);
  raise();
  activateWindow();
  return false;
}

void TBalanceSettingsForm::accept() {
  if (StoreFields())
    QDialog::accept();
}

TBalanceHeaderForm::TBalanceHeaderForm(taskmodel::TReport &report, QWidget *owner)
    : QDialog(owner), report_(report), choice_(BalanceHeaderChoice(report)),
      list_(new QListWidget(this)) {
  setWindowTitle(ToQString("舍位平衡表头设置"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQString("表头名:"), this));
  for (const std::string &text : choice_.Texts)
    list_->addItem(ToQString(text));
  // Comes after the filling, because a row can be made current only once its item exists.
  list_->setCurrentRow(choice_.Selected);
  layout->addWidget(list_);
  ok_ = AddDialogButtons(*this, *layout, "确定", "取消");
}

void TBalanceHeaderForm::accept() {
  // A list can keep a current row whose item is deselected, so both are checked; no selection
  // gives -1, which clears the setting.
  const int row =
      list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
  StoreBalanceHeader(report_, choice_, row);
  QDialog::accept();
}

TScaleForm::TScaleForm(QWidget *owner) : QDialog(owner), factor_(new QComboBox(this)) {
  setWindowTitle(ToQString("数量级调整"));
  factor_->setEditable(true);
  for (const std::string &item : ScaleFactorItems())
    factor_->addItem(ToQString(item));
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  form->addRow(ToQString("除以数量级系数："), factor_);
  layout->addLayout(form);
  ok_ = AddDialogButtons(*this, *layout, "确定", "取消");
}

std::string TScaleForm::FactorText() const {
  return FromQString(factor_->currentText());
}

void TScaleForm::accept() {
  // Checked at closing, not only when "确定" takes the focus: Enter in the
  // list closes without moving the focus.
  const std::string refusal = CheckScaleText(FactorText());
  if (!refusal.empty()) {
    controls::ShowInfo(refusal, this);
    factor_->setFocus();
    return;
  }
  // Answering no leaves the dialog open with the factor as typed.
  if (controls::AskYesNo(ScaleQuestion(FactorText()), this))
    QDialog::accept();
}

bool ShowBalanceSettings(taskmodel::TTask &task, QWidget *owner) {
  TBalanceSettingsForm form(task, owner);
  form.LoadFields();
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

bool ChooseBalanceHeader(taskmodel::TReport &report, QWidget *owner) {
  TBalanceHeaderForm form(report, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

bool AskScaleFactor(double &factor, QWidget *owner) {
  TScaleForm form(owner);
  form.FactorBox()->setCurrentIndex(0);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // Reached only after accept has checked this text as a nonzero number; on cancel the caller's
  // factor is left untouched.
  factor = rtl::StrToFloat(form.FactorText());
  return true;
}

} // namespace sheet
