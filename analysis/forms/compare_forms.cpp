/*
 * Shows and edits a comparison analysis: a dialog with a list of indicators and a page of options,
 * and a small dialog for one indicator. The edit models hold the values and the widgets only
 * mirror them. An action first calls StoreModel, so that typed text is not lost, then changes the
 * model and calls ShowModel to redraw. On confirmation the model's Confirm decides whether the
 * dialog may close. EditCompareAnalysis ties this together and writes the analysis out after
 * acceptance.
 */
#include "analysis/forms/compare_forms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/forms/olap_forms.h"
#include "analysis/olap/compare_edit.h"
#include "analysis/olap/olap_definition.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

namespace {

QString CompareText(std::string_view text) {
  return gbk::ToQString(text);
}

QToolButton *CompareTool(QToolBar *bar, const char *caption) {
  auto *button = new QToolButton(bar);
  button->setText(CompareText(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(button);
  return button;
}

// Hands the edit and the row back through its reference parameters. The row has no parent yet, so
// the caller must add it to a layout, which then takes ownership; the edit and the button already
// belong to parent.
QToolButton *FormulaRow(QWidget *parent, QLineEdit *&edit, QHBoxLayout *&row) {
  edit = new QLineEdit(parent);
  auto *button = new QToolButton(parent);
  button->setText(QStringLiteral("..."));
  row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(button);
  return button;
}

} // namespace

// --- Tfrmeditzb ------------------------------------------------------------------------

Tfrmeditzb::Tfrmeditzb(TCompareIndicatorEdit &model, taskmodel::TReport &report, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), model_(model), report_(report) {
  // The indicator window is a tool window that stays on top, so it remains in view while the user
  // clicks cells on a sheet behind it.
  setWindowTitle(CompareText(CompareIndicatorCaption));
  setObjectName("Tfrmeditzb");
  QHBoxLayout *formulaRow = nullptr;
  FormulaButton = FormulaRow(this, nameedit, formulaRow);
  captionedit = new QLineEdit(this);
  auto *form = new QFormLayout;
  form->addRow(CompareText("指标公式:"), formulaRow);
  form->addRow(CompareText("指标名称:"), captionedit);
  Button1 = new QPushButton(CompareText("确定"), this);
  Button2 = new QPushButton(CompareText("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &Tfrmeditzb::accept);
  connect(Button2, &QPushButton::clicked, this, &Tfrmeditzb::reject);
  // The typed texts go into the model first, because ShowModel overwrites both boxes from it. The
  // editor works on a copy of the formula, so cancelling leaves the model's formula as typed. The
  // sheet offered is the task's unit report, not report_.
  connect(FormulaButton, &QToolButton::clicked, this, [this] {
    StoreModel();
    taskmodel::TTask &task = model_.Calc().Task();
    calc::forms::TFormulaEditRequest request;
    request.Report = taskmodel::FileReportOf(task, task.UnitReportName);
    request.Caption = model_.Caption;
    std::string formula = model_.Formula;
    if (EditFormulaOnSheet(*this, request, formula)) {
      model_.Formula = formula;
      ShowModel();
    }
  });
  // Only the width is wanted here; the layout's minimum size sets the real height.
  resize(400, 0);
  ShowModel();

  // Picking starts last because its callback reads and writes the two edits, which must exist and
  // show the model by then. The scope is a member, so it ends with the dialog.
  picking_ = std::make_unique<TSheetPickScope>(
      [this](taskmodel::TReport &sheetReport, taskmodel::TCellRange block) {
        // Saves the typed texts before Pick changes the model. When Pick answers false the boxes
        // are left alone.
        StoreModel();
        if (model_.Pick(sheetReport, block))
          ShowModel();
      });
}

// Defined here and not in the header, where TSheetPickScope is only declared: destroying the
// unique_ptr needs the complete type.
Tfrmeditzb::~Tfrmeditzb() = default;

void Tfrmeditzb::ShowModel() {
  nameedit->setText(CompareText(model_.Formula));
  captionedit->setText(CompareText(model_.Caption));
}

void Tfrmeditzb::StoreModel() {
  model_.Formula = gbk::FromQString(nameedit->text());
  model_.Caption = gbk::FromQString(captionedit->text());
}

// A refusal that was shown keeps the dialog open with the entered texts, so the user can correct
// them.
void Tfrmeditzb::accept() {
  StoreModel();
  if (!ShowRefusal(model_.Confirm(), this))
    QDialog::accept();
}

// --- TfrmCompareAna --------------------------------------------------------------------

TfrmCompareAna::TfrmCompareAna(TCompareAnalysisEdit &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(CompareText(CompareDialogCaption));
  setObjectName("TfrmCompareAna");
  Pages = new QTabWidget(this);

  auto *zbsheet = new QWidget(Pages);
  auto *tools = new QToolBar(zbsheet);
  connect(CompareTool(tools, "新增 "), &QToolButton::clicked, this, &TfrmCompareAna::NewIndicator);
  connect(CompareTool(tools, "删除"), &QToolButton::clicked, this,
          &TfrmCompareAna::DeleteIndicator);
  connect(CompareTool(tools, "编辑"), &QToolButton::clicked, this, &TfrmCompareAna::EditIndicator);
  zbListview = new TOlapDragList(zbsheet);
  zbListview->setHeaderLabels({CompareText("指标名称"), CompareText("指标公式")});
  zbListview->setColumnWidth(0, 160);
  // Only moves within this list count; a drop coming from another list is ignored. A negative
  // target means the last place: with 4 indicators, to = -1 becomes 3. The option boxes are stored
  // first since ShowModel rewrites them too.
  zbListview->OnDrop = [this](TOlapDragList *source, int from, int to) {
    if (source != zbListview)
      return;
    StoreModel();
    model_.MoveIndicator(from, to < 0 ? static_cast<int>(model_.Indicators.size()) - 1 : to);
    ShowModel();
  };
  connect(zbListview, &QTreeWidget::itemDoubleClicked, this, &TfrmCompareAna::EditIndicator);
  auto *zbLayout = new QVBoxLayout(zbsheet);
  zbLayout->addWidget(tools);
  zbLayout->addWidget(zbListview, 1);
  Pages->addTab(zbsheet, CompareText("分析指标"));

  auto *advancedsheet = new QWidget(Pages);
  // The boxes are created on the page and move to their group boxes when the layouts below take
  // them. Their index is the kind used in model_.Checks, so both arrays must keep the same order.
  // A toggle is stored before ShowStates, which asks the model and not the boxes what to enable.
  for (std::size_t kind = 0; kind < TypeBoxes.size(); ++kind) {
    TypeBoxes[kind] = new QCheckBox(CompareText(CompareCheckCaptions[kind]), advancedsheet);
    connect(TypeBoxes[kind], &QCheckBox::toggled, this, [this] {
      StoreModel();
      ShowStates();
    });
  }
  auto *structBox = new QGroupBox(CompareText("结构比"), advancedsheet);
  QHBoxLayout *hjRow = nullptr;
  HjButton = FormulaRow(structBox, hjexpedit, hjRow);
  Label1 = new QLabel(CompareText(CompareTotalLabel), structBox);
  auto *structLayout = new QGridLayout(structBox);
  structLayout->addWidget(TypeBoxes[caStruct], 0, 0, 1, 2);
  structLayout->addWidget(Label1, 1, 0);
  structLayout->addLayout(hjRow, 1, 1);
  auto *increaseBox = new QGroupBox(CompareText("增减"), advancedsheet);
  auto *increaseLayout = new QHBoxLayout(increaseBox);
  increaseLayout->addWidget(TypeBoxes[caIncrement]);
  increaseLayout->addWidget(TypeBoxes[caIncrerate]);
  auto *baseBox = new QGroupBox(CompareText("定基比较"), advancedsheet);
  QHBoxLayout *baseRow = nullptr;
  BaseButton = FormulaRow(baseBox, baseexpedit, baseRow);
  Label2 = new QLabel(CompareText(CompareBaseLabel), baseBox);
  auto *baseLayout = new QGridLayout(baseBox);
  baseLayout->addWidget(TypeBoxes[caBaseIncrement], 0, 0);
  baseLayout->addWidget(TypeBoxes[caBaseIncrerate], 0, 1);
  baseLayout->addWidget(Label2, 1, 0);
  baseLayout->addLayout(baseRow, 1, 1);
  auto *titleBox = new QGroupBox(CompareText("标题"), advancedsheet);
  CaptionEdit = new QLineEdit(titleBox);
  (new QVBoxLayout(titleBox))->addWidget(CaptionEdit);
  auto *advancedLayout = new QVBoxLayout(advancedsheet);
  advancedLayout->addWidget(structBox);
  advancedLayout->addWidget(increaseBox);
  advancedLayout->addWidget(baseBox);
  advancedLayout->addWidget(titleBox);
  advancedLayout->addStretch(1);
  Pages->addTab(advancedsheet, CompareText("高级选项"));
  connect(HjButton, &QToolButton::clicked, this,
          [this] { EditFormula(hjexpedit, "结构比合计指标"); });
  connect(BaseButton, &QToolButton::clicked, this,
          [this] { EditFormula(baseexpedit, "基准指标"); });

  Button1 = new QPushButton(CompareText("确定"), this);
  Button2 = new QPushButton(CompareText("取消"), this);
  connect(Button1, &QPushButton::clicked, this, &TfrmCompareAna::accept);
  connect(Button2, &QPushButton::clicked, this, &TfrmCompareAna::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Pages, 1);
  layout->addLayout(buttons);
  resize(480, 420);
  ShowModel();
}

// Redraws the whole dialog from the model. Text not yet passed through StoreModel is lost, so
// callers store first.
void TfrmCompareAna::ShowModel() {
  // The row number is kept because clear() deletes the items themselves.
  const int current = zbListview->indexOfTopLevelItem(zbListview->currentItem());
  zbListview->clear();
  for (const TCompareZb &zb : model_.Indicators)
    zbListview->addTopLevelItem(
        new QTreeWidgetItem({CompareText(zb.ZbCaption), CompareText(zb.ZbName)}));
  // Keeps the selection near its old place. After deleting the last of 3 rows, current is 2 and
  // count is 2, so row 1 is chosen; with no earlier selection, -1 becomes row 0. An empty list is
  // skipped, as the clamp would have no valid range.
  if (const int count = zbListview->topLevelItemCount())
    zbListview->setCurrentItem(zbListview->topLevelItem(std::clamp(current, 0, count - 1)));
  for (std::size_t kind = 0; kind < TypeBoxes.size(); ++kind) {
    // Without the blocker, setChecked would fire toggled and run StoreModel halfway through the
    // refresh. Ticking box 0 would then copy the still unticked box 2 over Checks[2] before the
    // loop reached it, and the old edit texts over the model's formulas.
    const QSignalBlocker hold(TypeBoxes[kind]);
    TypeBoxes[kind]->setChecked(model_.Checks[kind]);
  }
  hjexpedit->setText(CompareText(model_.TotalFormula));
  baseexpedit->setText(CompareText(model_.BaseFormula));
  CaptionEdit->setText(CompareText(model_.Title));
  ShowStates();
}

void TfrmCompareAna::ShowStates() {
  for (QWidget *widget : std::initializer_list<QWidget *>{hjexpedit, HjButton, Label1})
    widget->setEnabled(model_.TotalEnabled());
  for (QWidget *widget : std::initializer_list<QWidget *>{baseexpedit, BaseButton, Label2})
    widget->setEnabled(model_.BaseEnabled());
}

// Takes over the options page only. The indicators have no counterpart here, because the list
// commands change model_.Indicators directly.
void TfrmCompareAna::StoreModel() {
  for (std::size_t kind = 0; kind < TypeBoxes.size(); ++kind)
    model_.Checks[kind] = TypeBoxes[kind]->isChecked();
  model_.TotalFormula = gbk::FromQString(hjexpedit->text());
  model_.BaseFormula = gbk::FromQString(baseexpedit->text());
  model_.Title = gbk::FromQString(CaptionEdit->text());
}

// Builds a fresh edit model for one run and hides this dialog meanwhile. The indicator dialog runs
// modeless so that sheets can still be clicked. accepted stays false unless that dialog was
// confirmed.
bool TfrmCompareAna::RunIndicatorDialog(taskmodel::TReport &report, TCompareZb &indicator,
                                        const char *rules) {
  TCompareIndicatorEdit edit(model_.Calc(), report, indicator, MakeRuleSet(rules));
  bool accepted = false;
  common::widgets::RunWithWindowHidden(*this, [&] {
    Tfrmeditzb form(edit, report, this);
    accepted = common::widgets::RunModelessDialog(form) == QDialog::Accepted;
  });
  return accepted;
}

// The indicator is a local value that joins the list only after confirmation, so cancelling leaves
// the list as it was. Without a unit report there is no sheet to work on and nothing happens.
void TfrmCompareAna::NewIndicator() {
  StoreModel();
  taskmodel::TTask &task = model_.Calc().Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  TCompareZb indicator;
  if (!units || !RunIndicatorDialog(*units, indicator, "IN"))
    return;
  model_.Indicators.push_back(indicator);
  ShowModel();
  // ShowModel restores the former row, so the new last row has to be selected after it.
  zbListview->setCurrentItem(zbListview->topLevelItem(zbListview->topLevelItemCount() - 1));
  zbListview->setFocus();
}

// The indicator is passed as a reference into the vector, so Indicators must not grow or shrink
// while the dialog runs. Unlike a new indicator, this one is edited on the model's source report.
void TfrmCompareAna::EditIndicator() {
  const int at = zbListview->indexOfTopLevelItem(zbListview->currentItem());
  taskmodel::TReport *source = model_.SourceReport();
  if (at < 0 || at >= static_cast<int>(model_.Indicators.size()) || !source)
    return;
  StoreModel();
  if (RunIndicatorDialog(*source, model_.Indicators[static_cast<std::size_t>(at)], "HINZ"))
    ShowModel();
}

void TfrmCompareAna::DeleteIndicator() {
  const int at = zbListview->indexOfTopLevelItem(zbListview->currentItem());
  if (at < 0 || at >= static_cast<int>(model_.Indicators.size()))
    return;
  // The row number serves as the index into Indicators, which holds because ShowModel fills the
  // list in vector order.
  const std::string caption = model_.Indicators[static_cast<std::size_t>(at)].ZbCaption;
  if (!controls::AskYesNo("确定要删除\"" + caption + "\"吗?", this))
    return;
  StoreModel();
  model_.Indicators.erase(model_.Indicators.begin() + at);
  ShowModel();
}

// The result goes into the box only. The model receives it at the next StoreModel, at the latest
// in accept.
void TfrmCompareAna::EditFormula(QLineEdit *box, const char *caption) {
  StoreModel();
  calc::forms::TFormulaEditRequest request;
  request.Report = model_.SourceReport();
  request.Caption = caption;
  std::string formula = gbk::FromQString(box->text());
  if (EditFormulaOnSheet(*this, request, formula))
    box->setText(CompareText(formula));
}

void TfrmCompareAna::accept() {
  StoreModel();
  if (!ShowRefusal(model_.Confirm(), this))
    QDialog::accept();
}

// The model is declared before the form because the form keeps a reference to it and must be
// destroyed first. Accepted means that accept() got past Confirm, so the file is written only
// after the model agreed.
bool EditCompareAnalysis(calc::TTaskCalc &calc, TCompareAnalyse &analysis, QWidget *parent) {
  TCompareAnalysisEdit model(calc, analysis);
  TfrmCompareAna form(model, parent);
  if (common::widgets::RunModelessDialog(form) != QDialog::Accepted)
    return false;
  SaveAnalyseObj(analysis);
  return true;
}

} // namespace analysis::forms
