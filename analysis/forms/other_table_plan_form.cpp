/*
 * Builds the dialog that edits a plan taking data from another task's report, and registers it
 * with the plan editors. The constructor lays out two pages and fills them from the edit model.
 * Choosing another task writes to the model at once and reloads the report list, while the other
 * inputs stay in the widgets until OK. OK stores them all in the model, has the model check them,
 * and closes only if the checks pass.
 */
#include "analysis/forms/other_table_plan_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"

namespace analysis::forms {

namespace {

// Captions and model strings go through here to reach Qt; gbk::FromQString is the way back when
// the model is stored.
QString Text(const std::string &text) {
  return gbk::ToQString(text);
}

} // namespace

Tfrmeditinitpla_othertable::Tfrmeditinitpla_othertable(TOtherTableEditModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Text(OtherTableEditorCaption));
  resize(560, 540);
  Pages = new QTabWidget(this);

  auto *optionPage = new QWidget(Pages);
  auto *source = new QGroupBox(Text("选项1"), optionPage);
  TaskAliasComboBox = new QComboBox(source);
  for (const TOtherTableEditModel::TEntry &entry : model_.Tasks)
    TaskAliasComboBox->addItem(Text(entry.Text));
  RpfCombobox = new QComboBox(source);
  // Editable, so that a report name missing from the list can still be shown and typed.
  RpfCombobox->setEditable(true);
  bbqedit = new QLineEdit(source);
  BbqButton = new QToolButton(source);
  BbqButton->setText("...");
  auto *period = new QHBoxLayout;
  period->addWidget(bbqedit);
  period->addWidget(BbqButton);
  filteredit = new QLineEdit(source);
  useridEdit = new QLineEdit(source);
  auto *sourceLayout = new QFormLayout(source);
  sourceLayout->addRow(Text("*取数任务:"), TaskAliasComboBox);
  sourceLayout->addRow(Text("*取数报表:"), RpfCombobox);
  sourceLayout->addRow(Text("从报表期:"), period);
  sourceLayout->addRow(Text("过滤条件:"), filteredit);
  sourceLayout->addRow(Text("从报表户:"), useridEdit);
  auto *note = new QLabel(Text("从选定的\"取数任务\"中的\"取数报表\"来取指定报表期的数据。"
                               "报表期可以为-1,-2等,也可以为\"200401--\"等公式。"),
                          source);
  note->setWordWrap(true);
  sourceLayout->addRow(note);
  Options = std::make_unique<TPlanOptionControls>(optionPage, "选项3");
  Options->OccasionBox->setTitle(Text("选项2"));
  auto *optionLayout = new QVBoxLayout(optionPage);
  for (QGroupBox *box : {source, Options->OccasionBox, Options->UnitBox})
    optionLayout->addWidget(box);
  Pages->addTab(optionPage, Text("选项"));

  auto *pairPage = new QWidget(Pages);
  Memo1 = new QPlainTextEdit(pairPage);
  auto *pairNote = new QLabel(
      Text("对应关系表示取数时“取数报表”和本表的表元对应关系。*C3>A3表示从取数报表的C3拷贝到A3,"
           "并且C3作为关键字,D3>C3表示从取数报表D3拷贝到C3."),
      pairPage);
  pairNote->setWordWrap(true);
  auto *pairLayout = new QVBoxLayout(pairPage);
  pairLayout->addWidget(Memo1);
  pairLayout->addWidget(pairNote);
  Pages->addTab(pairPage, Text("对应关系"));

  PlacePlanEditorButtons(*this, Pages, OkButton, CancelButton);

  // The stored task is selected before the change handler is connected. Connected earlier, the
  // handler would clear the stored SourceReport before LoadReports could select it.
  TaskAliasComboBox->setCurrentIndex(model_.Task);
  LoadReports();
  bbqedit->setText(Text(model_.FromBbq));
  filteredit->setText(Text(model_.SltExp));
  useridEdit->setText(Text(model_.SrcId));
  Memo1->setPlainText(Text(model_.Pairs));
  Options->Show(model_.Occasions);

  connect(TaskAliasComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    model_.Task = index;
    // The old report name belonged to the previous task. Task is set first and the name cleared
    // before the reload, so the new list starts with no report chosen.
    model_.SourceReport.clear();
    LoadReports();
  });
  connect(BbqButton, &QToolButton::clicked, this, &Tfrmeditinitpla_othertable::EditPeriod);
}

// Refills the list from the model and selects the entry whose Name equals SourceReport exactly. If
// several match, the last one wins.
void Tfrmeditinitpla_othertable::LoadReports() {
  RpfCombobox->clear();
  int current = -1;
  const std::vector<TOtherTableEditModel::TEntry> reports = model_.Reports();
  for (std::size_t i = 0; i < reports.size(); ++i) {
    RpfCombobox->addItem(Text(reports[i].Text), Text(reports[i].Name));
    if (reports[i].Name == model_.SourceReport)
      current = static_cast<int>(i);
  }
  // Needed even when nothing matched: Qt selects the first item added to an empty combo box, and
  // -1 undoes that.
  RpfCombobox->setCurrentIndex(current);
  // A stored name the task no longer lists stays as typed text.
  if (current < 0)
    RpfCombobox->setEditText(Text(model_.SourceReport));
}

// Copies every input into the model without checking it; accept relies on this running first.
void Tfrmeditinitpla_othertable::StoreModel() {
  model_.Task = TaskAliasComboBox->currentIndex();
  // An entry's report name is its text up to the first blank.
  const std::string typed = gbk::FromQString(RpfCombobox->currentText());
  // "R01 Balance" gives "R01"; with no blank, find returns npos and substr keeps the whole text.
  model_.SourceReport = typed.substr(0, typed.find(' '));
  model_.FromBbq = gbk::FromQString(bbqedit->text());
  model_.SltExp = gbk::FromQString(filteredit->text());
  model_.SrcId = gbk::FromQString(useridEdit->text());
  model_.Pairs = gbk::FromQString(Memo1->toPlainText());
  Options->Store(model_.Occasions);
}

// Works on the edit field itself, so the model sees the period only at the next StoreModel.
void Tfrmeditinitpla_othertable::EditPeriod() {
  EditPlanFormula(*bbqedit, model_.Report(), "报表期:可为整型或者数值型", '*');
}

// The checks read the model, hence the store first. After a refusal the dialog stays open and the
// model keeps the refused values.
void Tfrmeditinitpla_othertable::accept() {
  StoreModel();
  if (PlanChecksPass(model_.CheckInput(), this))
    QDialog::accept();
}

// Ties the "outtable" key to this plan, model and dialog; the factory makes a new model on each
// call.
void InstallOtherTablePlanEditor() {
  RegisterPlanEditor<TinitplaDataPlan_othertable, TOtherTableEditModel, Tfrmeditinitpla_othertable>(
      "outtable", [](taskmodel::TReport &report, const TinitplaDataPlan_othertable *plan) {
        return std::make_unique<TOtherTableEditModel>(PlanEditTaskOf(report), report, plan);
      });
}

} // namespace analysis::forms
