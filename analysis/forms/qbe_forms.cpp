/*
 * Drives query by example in two stages: a floating settings window that gathers one condition
 * with its options, and a confirmation list shown before the query runs. The settings window is a
 * single instance held by QbeWindow(), and the functions handed to the runtime at the bottom
 * create, hide, toggle and drop it. Execute only announces that query input has finished.
 * ConfirmQueryOfWindow then stores the boxes into the task's CheckQbe, turns that condition into
 * one more query item and opens the confirmation over all items. Idle decides whether the window's
 * condition counts at all, so it must be right before the announcement goes out.
 */
#include "analysis/forms/qbe_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/forms/filter_forms.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

namespace {

QString QbeText(const std::string &text) {
  return gbk::ToQString(text);
}

// The one slot for the settings window, shared by the functions below. A QPointer turns null by
// itself when the main window deletes the dialog as its child, so a test for null is enough before
// use.
QPointer<TfrmQBEOption> &QbeWindow() {
  static QPointer<TfrmQBEOption> window;
  return window;
}

constexpr const char *QbeCheckMark = "√";

void ShowQbeError(const std::string &message, QWidget *owner) {
  common::widgets::ShowMessageBox(message, "错误", lib::MB_OK | lib::MB_ICONERROR, owner);
}

// The settings' condition joins the items collected from the cells, last,
// so that it holds with them (与) or instead of them (或).
void AddConditionItem(taskmodel::TTask &task, calc::TTaskCalc &calc) {
  // Reads CheckQbe, so the boxes must already be stored there. A blank formula or a task without
  // its unit report adds nothing, and the query then runs on the cell items alone.
  taskmodel::TTaskContext &c = task.Context();
  const taskmodel::TCheckQbe &settings = c.CheckQbe;
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  if (rtl::Trim(settings.Formula).empty() || !units)
    return;
  // Without a report of its own the item is tested on the unit report.
  taskmodel::TQBEItem &item = c.QbeItems.Add();
  // The formula is compiled against the unit report, the same report EditCondition offers for
  // writing it, so names resolve alike in both places.
  item.Condition = calc.CompileQuiet(*units, settings.Formula, QbeConditionTitle);
  item.SourceText = settings.Caption;
  item.Title = settings.Caption;
  item.CellName = QbeFormulaIndicator;
  item.JoinByte = settings.JoinByte;
}

// The order matters: CheckQbe is brought up to date first, then the condition item is made from
// it, and the confirmation comes last so that it lists that item too. False from either step means
// the query does not run.
bool ConfirmQueryOfWindow(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  TfrmQBEOption *window = QbeWindow();
  // Idle is cleared only by Execute. A window that is merely open, with text typed but never
  // executed, therefore counts like no window.
  if (window && !window->Idle) {
    if (!window->StoreSettings())
      return false;
  } else {
    // Left or never run: no condition of the window takes part.
    task.Context().CheckQbe.Caption.clear();
    // An empty formula makes AddConditionItem below return without adding an item.
    task.Context().CheckQbe.Formula.clear();
  }
  AddConditionItem(task, host.Session().Calc());
  return ConfirmQbeQuery(task, host.Owner());
}

// The window lives while query input lasts: closed by its title bar it is
// only hidden (the workbook's button brings it back); it goes when query
// input ends.
void ShowQbeOption(runtime::ICommandHost &host) {
  // Made once; later calls only put the same window back at its place and show it, with the typed
  // text still in its boxes.
  if (!QbeWindow())
    QbeWindow() = new TfrmQBEOption(host, host.Owner());
  QbeWindow()->move(20, 70);
  QbeWindow()->show();
}

// May run while one of the window's own handlers is still on the stack, for example during
// Execute, so the object is deleted later from the event loop. The slot is emptied at once, which
// lets Execute see that its window has been given up although the object still exists.
void CloseQbeOption() {
  if (TfrmQBEOption *window = QbeWindow()) {
    window->hide();
    window->deleteLater();
    QbeWindow() = nullptr;
  }
}

void ToggleQbeOption() {
  if (TfrmQBEOption *window = QbeWindow())
    window->setVisible(!window->isVisible());
}

} // namespace

// --- The settings window ------------------------------------------------------------

// A tool window above the main window, not one kept on top of every
// window: that would hold the main window's commands while it is shown.
TfrmQBEOption::TfrmQBEOption(runtime::ICommandHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool), host_(host),
      model_(std::make_unique<TQbeSettings>(host.Session().Task(), host.Session().Calc())) {
  setWindowTitle(QbeText(QbeOptionCaption));
  setObjectName("TfrmQBEOption");
  setModal(false);
  auto *label = new QLabel(QbeText("条件表达式："), this);
  ExpEdit = new QLineEdit(this);
  ExpEdit->setToolTip(QbeText("条件表达式与各表元中输入的示例一起决定查询结果"));
  FormulaButton = new QToolButton(this);
  FormulaButton->setText(QStringLiteral("..."));
  AndRadioButton = new QRadioButton(QbeText("与"), this);
  AndRadioButton->setToolTip(QbeText("条件表达式与示例都要满足"));
  OrRadioButton = new QRadioButton(QbeText("或"), this);
  OrRadioButton->setToolTip(QbeText("条件表达式与示例满足其一即可"));
  uncliedHzCheckBox = new QCheckBox(QbeText("包含汇总表"), this);
  uncliedHzCheckBox->setToolTip(QbeText("打√则执行实例查询时包括汇总报表"));
  const auto tool = [this](const char *text, const char *hint) {
    auto *button = new QToolButton(this);
    button->setText(QbeText(text));
    button->setToolTip(QbeText(hint));
    return button;
  };
  SpeedButton1 = tool("执行", "执行查询");
  SpeedButton2 = tool("退出", "退出查询状态");
  // Named as what it does: it picks a named filter into the condition, it
  // runs nothing ("执行" does).
  sBtnFilter = tool("插入过滤条件", "插入过滤条件");

  auto *condition = new QHBoxLayout;
  condition->addWidget(label);
  condition->addWidget(ExpEdit, 1);
  condition->addWidget(FormulaButton);
  condition->addWidget(sBtnFilter);
  auto *options = new QHBoxLayout;
  options->addWidget(AndRadioButton);
  options->addWidget(OrRadioButton);
  options->addWidget(uncliedHzCheckBox);
  options->addStretch(1);
  options->addWidget(SpeedButton1);
  options->addWidget(SpeedButton2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(condition);
  layout->addLayout(options);
  resize(460, 90);
  ShowModel();

  connect(FormulaButton, &QToolButton::clicked, this, &TfrmQBEOption::EditCondition);
  connect(sBtnFilter, &QToolButton::clicked, this, &TfrmQBEOption::InsertFilter);
  connect(SpeedButton1, &QToolButton::clicked, this, &TfrmQBEOption::Execute);
  connect(SpeedButton2, &QToolButton::clicked, this, &TfrmQBEOption::Leave);
}

// Both radio buttons are set, so exactly one is on whichever way AndMode stands.
void TfrmQBEOption::ShowModel() {
  ExpEdit->setText(QbeText(model_->Condition));
  AndRadioButton->setChecked(model_->AndMode);
  OrRadioButton->setChecked(!model_->AndMode);
  uncliedHzCheckBox->setChecked(model_->IncludeSummary);
}

TQbeSettings &TfrmQBEOption::Model() {
  // Made on the task open now: the window may outlive the task it was
  // shown for.
  model_ = std::make_unique<TQbeSettings>(host_.Session().Task(), host_.Session().Calc());
  // Must follow the rebuild: the new model starts from the task, and the boxes are then laid over
  // it so that unsaved typing is kept.
  TakeBoxes();
  return *model_;
}

void TfrmQBEOption::TakeBoxes() {
  model_->Condition = gbk::FromQString(ExpEdit->text());
  model_->AndMode = AndRadioButton->isChecked();
  model_->IncludeSummary = uncliedHzCheckBox->isChecked();
}

// Works on a fresh model from Model(), so what is checked is the text on screen at this moment. On
// refusal the error box is shown here, and callers need only stop.
bool TfrmQBEOption::StoreSettings() {
  std::string refusal;
  if (Model().Store(refusal))
    return true;
  ShowQbeError(refusal, this);
  return false;
}

void TfrmQBEOption::Execute() {
  if (!host_.IsTaskOpen()) {
    hide();
    return;
  }
  // Cleared before the notification: if ConfirmQueryOfWindow runs during it, it has to store the
  // boxes instead of wiping the condition.
  Idle = false;
  hide();
  // A refused condition keeps the query input, and the window with it;
  // a query that ran ended the input, and the window goes with it.
  const QPointer<TfrmQBEOption> self(this);
  taskmodel::Messenger().NotifyQueryFinished(this);
  // Two tests for two endings: self is null when the window was deleted outright, and QbeWindow()
  // differs when CloseQbeOption gave it up but its deletion is still pending. Only a window still
  // in use comes back.
  if (self && QbeWindow() == this)
    show();
}

// The model takes the leave while the boxes still hold their text, since Model() reads them. After
// that the edit is cleared and Idle set, so the actions triggered below find no condition to
// apply.
void TfrmQBEOption::Leave() {
  hide();
  if (host_.IsTaskOpen())
    Model().Leave();
  ExpEdit->clear();
  Idle = true;
  // Query input ends (what was typed is dropped), then every record shows.
  if (host_.IsTaskOpen() && host_.Session().Task().Context().IsQueryInputMode())
    if (QAction *query = host_.Action("aQuery"))
      query->trigger();
  host_.UpdateActionStates();
  // Looked at only after UpdateActionStates, so that the enabled state reflects the ended query
  // input.
  if (QAction *all = host_.Action("aDisplayAll"); all && all->isEnabled())
    all->trigger();
}

void TfrmQBEOption::EditCondition() {
  if (!host_.IsTaskOpen())
    return;
  taskmodel::TTask &task = host_.Session().Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!units) {
    ShowQbeError(NoUnitReportText, this);
    return;
  }
  // The editor works on a copy of the text. Cancelling leaves the box as it was, and the window is
  // hidden meanwhile and shown again on both outcomes.
  calc::forms::TFormulaEditRequest request;
  request.Report = units;
  request.Caption = "查询条件";
  request.WindowText = "定义查询条件";
  std::string formula = gbk::FromQString(ExpEdit->text());
  hide();
  if (calc::forms::ShowFormulaEditor(request, formula))
    ExpEdit->setText(QbeText(formula));
  show();
}

void TfrmQBEOption::InsertFilter() {
  if (!host_.IsTaskOpen())
    return;
  std::string condition;
  hide();
  // The picked condition replaces the whole text of the box. A cancelled pick or an empty result
  // leaves the old text standing.
  if (PickFilterConditions(host_.Session().Task(), host_.Session().Calc(), condition, this) &&
      !condition.empty())
    ExpEdit->setText(QbeText(condition));
  show();
}

// Both keys are used up here. Passed on to QDialog, Escape would only reject, which hides the
// window but leaves query input running, and Enter would look for a default button.
void TfrmQBEOption::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Execute();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    Leave();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- The confirmation -------------------------------------------------------------------

namespace {

// The values are the column numbers of the table, so their order must match the header labels and
// the texts array in ShowRows.
enum TConfirmColumn { ccSerial, ccExecute, ccIndicator, ccDetail, ccFormula, ccAnd, ccOr };

} // namespace

// The model is held by reference and must outlive the dialog; ConfirmQbeQuery keeps both on its
// stack, model first.
Tfrmconfirmquerry::Tfrmconfirmquerry(TQbeConfirmation &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(QbeText(QbeConfirmCaption));
  setObjectName("Tfrmconfirmquerry");
  ListView1 = new QTableWidget(this);
  ListView1->setColumnCount(7);
  ListView1->setHorizontalHeaderLabels({QbeText("序号"), QbeText("是否执行"), QbeText("指标"),
                                        QbeText("详细名称"), QbeText("公式"), QStringLiteral("AND"),
                                        QStringLiteral("OR")});
  ListView1->verticalHeader()->hide();
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setTextElideMode(Qt::ElideRight);
  ListView1->setColumnWidth(ccSerial, 40);
  ListView1->setColumnWidth(ccExecute, 64);
  ListView1->setColumnWidth(ccIndicator, 110);
  ListView1->setColumnWidth(ccDetail, 110);
  ListView1->setColumnWidth(ccFormula, 150);
  ListView1->setColumnWidth(ccAnd, 44);
  ListView1->setColumnWidth(ccOr, 44);
  auto *hint = new QLabel(QbeText("双击\"是否执行\"、\"AND\"、\"OR\"列可以改变其状态"), this);
  includehzcheckbox = new QCheckBox(QbeText("包含汇总户"), this);
  includehzcheckbox->setChecked(model.IncludeSummary);
  Button1 = new QPushButton(QbeText("开始"), this);
  Button2 = new QPushButton(QbeText("取消"), this);
  Button1->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(includehzcheckbox);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(ListView1, 1);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  resize(600, 300);
  ShowRows();
  connect(ListView1, &QTableWidget::cellDoubleClicked, this, &Tfrmconfirmquerry::CellDoubleClicked);
  connect(Button1, &QPushButton::clicked, this, &Tfrmconfirmquerry::accept);
  connect(Button2, &QPushButton::clicked, this, &Tfrmconfirmquerry::reject);
}

// Rebuilds every cell after each change; setItem takes ownership of the new item and deletes the
// one it replaces. AND and OR show one flag, so each row has a mark in exactly one of the two.
void Tfrmconfirmquerry::ShowRows() {
  const std::vector<TQbeConfirmation::TRow> rows = model_.Rows();
  ListView1->setRowCount(static_cast<int>(rows.size()));
  const QString mark = QbeText(QbeCheckMark);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TQbeConfirmation::TRow &row = rows[static_cast<std::size_t>(r)];
    const QString texts[] = {QbeText(row.Serial),       row.Execute ? mark : QString(),
                             QbeText(row.Indicator),    QbeText(row.DetailName),
                             QbeText(row.Formula),      row.And ? mark : QString(),
                             row.And ? QString() : mark};
    for (int c = 0; c < 7; ++c) {
      auto *item = new QTableWidgetItem(texts[c]);
      const bool left = c == ccIndicator || c == ccFormula;
      item->setTextAlignment(left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      if (left)
        item->setText(QStringLiteral(" ") + texts[c]);
      // A row switched off is drawn grey.
      item->setBackground(row.Execute ? QColor(Qt::white) : QColor(Qt::lightGray));
      ListView1->setItem(r, c, item);
    }
  }
}

// AND and OR lead to the same toggle, and the column clicked is not passed on. Double-clicking OR
// on a row marked AND and double-clicking AND on it therefore do the same thing.
void Tfrmconfirmquerry::CellDoubleClicked(int row, int column) {
  if (column == ccExecute)
    model_.ToggleExecute(row);
  else if (column == ccAnd || column == ccOr)
    model_.ToggleJoin(row);
  else
    return;
  ShowRows();
}

// The summary box reaches the model only here, unlike the row toggles, which go to it at each
// double-click.
void Tfrmconfirmquerry::accept() {
  model_.IncludeSummary = includehzcheckbox->isChecked();
  model_.Start();
  QDialog::accept();
}

TfrmQBEOption *QbeOptionForm() {
  return QbeWindow();
}

// Call it once the item list is complete: an empty list skips the dialog and lets the query go on,
// and items added later would not be shown.
bool ConfirmQbeQuery(taskmodel::TTask &task, QWidget *parent) {
  if (task.Context().QbeItems.Count() == 0)
    return true;
  TQbeConfirmation model(task);
  Tfrmconfirmquerry dialog(model, parent);
  return common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

void InstallQueryByExampleWindows() {
  runtime::TQueryByExampleWindows windows;
  windows.ShowSettings = ShowQbeOption;
  windows.CloseSettings = CloseQbeOption;
  windows.ToggleSettings = ToggleQbeOption;
  windows.Confirm = ConfirmQueryOfWindow;
  runtime::SetQueryByExampleWindows(std::move(windows));
}

} // namespace analysis::forms
