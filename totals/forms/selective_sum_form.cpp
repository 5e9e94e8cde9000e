/*
 * The option dialog of selective totals edits a private copy of a TSelectiveSumChoice, and a
 * smaller dialog asks for the code and name to save a result under. The constructor fills the
 * widgets from the copy, ShowOnlySelected keeps captions and enabled states in step with the check
 * box, and Choice merges the widgets back into a fresh copy. On accept the filter is compiled
 * first, then the choice's own Refusal is asked; either can keep the window open.
 * EditSelectiveSumOption runs the dialog and turns the accepted choice into an option.
 */
#include "totals/forms/selective_sum_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "units/forms/dialog_layout.h"

namespace totals {

namespace {

QString SelectiveText(const std::string &text) {
  return gbk::ToQString(text);
}

std::string SelectiveString(const QString &text) {
  return gbk::FromQString(text);
}

// Used both by the editor and by the check in accept, so a filter is edited and tested against the
// same report and the same result type.
calc::forms::TFormulaEditRequest SelectiveFilterRequest(taskmodel::TReport *unitReport) {
  calc::forms::TFormulaEditRequest request;
  request.Report = unitReport;
  request.Caption = "过滤条件";
  request.ResultType = 'L';
  return request;
}

} // namespace

// The parameter is moved into choice_, so everything below must read choice_ and not the emptied
// argument.
TFmSelectiveSumOption::TFmSelectiveSumOption(TSelectiveSumChoice choice,
                                             taskmodel::TReport *unitReport, QWidget *parent)
    : QDialog(parent), choice_(std::move(choice)), unitReport_(unitReport) {
  setWindowTitle(SelectiveText(SelectiveSumCaption));
  const TSelectiveSumStart &start = choice_.Start();

  PeriodGroup = new QGroupBox(SelectiveText("选择报表期"), this);
  ComboBox1 = new QComboBox(PeriodGroup);
  ComboBox2 = new QComboBox(PeriodGroup);
  for (const std::string &caption : start.PeriodCaptions) {
    ComboBox1->addItem(SelectiveText(caption));
    ComboBox2->addItem(SelectiveText(caption));
  }
  // The stored periods are positions in PeriodCaptions, so they can be selected only after both
  // boxes have been filled in that order.
  ComboBox1->setCurrentIndex(choice_.StartPeriod);
  ComboBox2->setCurrentIndex(choice_.EndPeriod);
  auto *periods = new QFormLayout(PeriodGroup);
  periods->addRow(SelectiveText("起始报表期："), ComboBox1);
  periods->addRow(SelectiveText("终止报表期："), ComboBox2);

  CheckListBox1 = new QListWidget(this);
  for (std::size_t i = 0; i < start.ReportLabels.size(); ++i) {
    auto *item = new QListWidgetItem(SelectiveText(start.ReportLabels[i]), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Checked runs parallel to ReportLabels, and row i of the list stands for entry i of both.
    // Sorting or filtering the list would break the way back in Choice.
    item->setCheckState(choice_.Checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  auto *all = new QPushButton(SelectiveText("全选"), this);
  auto *none = new QPushButton(SelectiveText("全不选"), this);
  auto checkAll = [this](bool on) {
    for (int i = 0; i < CheckListBox1->count(); ++i)
      CheckListBox1->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
  connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
  auto *listButtons = new QHBoxLayout;
  listButtons->addWidget(all);
  listButtons->addWidget(none);
  listButtons->addStretch();

  UnitsGroup = new QGroupBox(this);
  CheckBox1 = new QCheckBox(SelectiveText("只作用于选择的报表户"), UnitsGroup);
  // The state is set before toggled is connected. Connected earlier, a ticked box would call
  // ShowOnlySelected while the filter widgets are still null.
  CheckBox1->setChecked(choice_.OnlySelected);
  CheckBox1->setEnabled(choice_.OnlySelectedEnabled());
  FilterLabel = new QLabel(SelectiveText("过滤条件："), UnitsGroup);
  Edit1 = new QLineEdit(SelectiveText(choice_.Filter), UnitsGroup);
  FilterButton = new QPushButton(SelectiveText("..."), UnitsGroup);
  FilterButton->setFixedWidth(28);
  connect(FilterButton, &QPushButton::clicked, this, [this] { EditFilter(); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { ShowOnlySelected(); });
  auto *filterRow = new QHBoxLayout;
  filterRow->addWidget(FilterLabel);
  filterRow->addWidget(Edit1, 1);
  filterRow->addWidget(FilterButton);
  auto *unitsLayout = new QVBoxLayout(UnitsGroup);
  unitsLayout->addWidget(CheckBox1);
  unitsLayout->addLayout(filterRow);

  Edit2 = new QLineEdit(SelectiveText(choice_.UnitName), this);

  auto *form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(UnitsGroup);
  form->addRow(PeriodGroup);
  form->addRow(new QLabel(SelectiveText("选择需要汇总的报表："), this));
  form->addRow(CheckListBox1);
  // An empty list says why, before the clerk presses "确定".
  if (start.ReportLabels.empty()) {
    // The label is created only for an empty list; its object name lets it be found among the
    // dialog's children.
    auto *none = new QLabel(SelectiveText(SelectiveNoSumReportText), this);
    none->setObjectName(QStringLiteral("NoSumReportLabel"));
    none->setWordWrap(true);
    form->addRow(none);
  }
  form->addRow(listButtons);
  form->addRow(SelectiveText("汇总后单位名称："), Edit2);
  units::forms::LayOutFormDialog(*this, form);
  // No toggled signal was delivered for the initial state, so this call sets the first group title
  // and enables or disables the range widgets.
  ShowOnlySelected();
  resize(460, 480);
}

// The box is copied into choice_ first because UnitsCaption and RangeEnabled are then asked of
// choice_; asked earlier, they would answer for the previous state. The filter row and the period
// group are enabled together.
void TFmSelectiveSumOption::ShowOnlySelected() {
  choice_.OnlySelected = CheckBox1->isChecked();
  UnitsGroup->setTitle(SelectiveText(choice_.UnitsCaption()));
  const bool range = choice_.RangeEnabled();
  for (QWidget *widget :
       {static_cast<QWidget *>(FilterLabel), static_cast<QWidget *>(Edit1),
        static_cast<QWidget *>(FilterButton), static_cast<QWidget *>(PeriodGroup)})
    widget->setEnabled(range);
}

// The editor works on a local string, so the field keeps its text unless the editor returns true.
void TFmSelectiveSumOption::EditFilter() {
  std::string filter = SelectiveString(Edit1->text());
  if (calc::forms::ShowFormulaEditor(SelectiveFilterRequest(unitReport_), filter))
    Edit1->setText(SelectiveText(filter));
}

// Starts from choice_ so that whatever the widgets don't show, such as the start data, is carried
// along. Among the members set here, only OnlySelected is also kept current in choice_ while the
// dialog is open; the others are taken from the widgets at each call.
TSelectiveSumChoice TFmSelectiveSumOption::Choice() const {
  TSelectiveSumChoice choice = choice_;
  choice.OnlySelected = CheckBox1->isChecked();
  choice.Filter = SelectiveString(Edit1->text());
  choice.StartPeriod = ComboBox1->currentIndex();
  choice.EndPeriod = ComboBox2->currentIndex();
  // Rows were created one per report label and none are added or removed later, so the row number
  // is a valid index into Checked.
  for (int i = 0; i < CheckListBox1->count(); ++i)
    choice.Checked[static_cast<std::size_t>(i)] =
        CheckListBox1->item(i)->checkState() == Qt::Checked;
  choice.UnitName = SelectiveString(Edit2->text());
  return choice;
}

// A filter is compiled only while the range applies, so text left in the disabled field cannot
// block the dialog. It is tested trimmed, while the choice keeps it as typed: " A " is checked as
// "A" but stored with its blanks.
void TFmSelectiveSumOption::accept() {
  const TSelectiveSumChoice choice = Choice();
  // The compiler tells what is wrong with a filter that does not compile.
  if (choice.RangeEnabled() && !calc::forms::FormulaAcceptable(SelectiveFilterRequest(unitReport_),
                                                               rtl::Trim(choice.Filter)))
    return;
  // Asked after the filter check, so a clerk with both kinds of mistake sees the filter message
  // first.
  const std::string refusal = choice.Refusal();
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "提示", lib::MB_OK | lib::MB_ICONINFORMATION, this);
    return;
  }
  QDialog::accept();
}

std::optional<TSelectiveSumOption> EditSelectiveSumOption(const TSelectiveSumChoice &choice,
                                                          taskmodel::TReport *unitReport,
                                                          QWidget *parent) {
  TFmSelectiveSumOption form(choice, unitReport, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::nullopt;
  // Choice is read again after the dialog closes; the widgets still hold what accept tested.
  return form.Choice().Option();
}

TFmSaveSelectiveSum::TFmSaveSelectiveSum(const std::string &code, const std::string &name,
                                         QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(SelectiveText(SaveSelectiveSumCaption));
  Edit1 = new QLineEdit(SelectiveText(code), this);
  Edit2 = new QLineEdit(SelectiveText(name), this);
  auto *form = new QFormLayout;
  form->addRow(SelectiveText("单位代码："), Edit1);
  form->addRow(SelectiveText("单位名称："), Edit2);
  units::forms::LayOutFormDialog(*this, form);
  resize(320, 120);
}

// Both fields are tested together as typed, without trimming here. Once accepted, the code and
// name are read from Edit1 and Edit2, as the dialog keeps no other copy.
void TFmSaveSelectiveSum::accept() {
  const std::string refusal =
      SaveSelectiveRefusal(SelectiveString(Edit1->text()), SelectiveString(Edit2->text()));
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

} // namespace totals
