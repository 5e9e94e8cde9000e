/*
 * Shows the cell changes recorded in a task's change log, filtered by period, code, amount and
 * report tab. Init fills the period list and the tabs and opens the log reader, and must run
 * before the first query. Queries started from the controls go through QueryChosen to Query, which
 * builds a filter from the current control states and refills the grid. Two lists run parallel to
 * the widgets, periods_ to the combo entries and reports_ to the tabs, so an index in one is an
 * index in the other. ShowChangeLog runs the whole sequence and holds its caller until the window
 * closes.
 */
#include "runtime/dialogs/change_log_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTableWidget>

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/checked_dialog.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/text/period_codes.h"
#include "units/logs/unit_logs.h"

namespace runtime {

namespace {

using dialogs::Q;

struct TChangeLogColumn {
  const char *Field;
  const char *Title;
};
// The order must match the texts array in Query, which fills the grid by position.
constexpr TChangeLogColumn kChangeLogColumns[] = {
    {"USERID", "企业代码"},    {"USERNAME", "企业名称"},     {"REGID", "修改人代码"},
    {"CELLNAME", "表元名称"},  {"CODE", "变长表代码"},       {"OLDVALUE", "原值"},
    {"VALUE", "修改后的值"},   {"COMPUTER", "修改机器名称"}, {"RPF", "报表名称"},
    {"UPDATETIME", "修改日期"}};
// Position of the CODE entry in the table above, counted from 0; it has to follow when columns are
// moved.
constexpr int kCodeColumn = 4;

// Follows the report's AdjustDatahead reference to a cell and returns the text of the main cell
// linked to it. The result is empty when the reference, the cell or the link is missing.
std::string MoneyCellText(const taskmodel::TReport &report) {
  if (report.AdjustDatahead.empty())
    return {};
  taskmodel::TCell *cell = report.CellByRef(report.AdjustDatahead);
  const taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  return main ? main->Text : std::string();
}

} // namespace

TfrmDatachangelog::TfrmDatachangelog(taskmodel::TTask &task, int titleMode, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint), task_(task), titleMode_(titleMode) {
  setObjectName("Tfrmdatachangelog");
  setWindowTitle(Q("数据修改日志"));
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  bar->addWidget(new QLabel(Q("报表期:"), this));
  PeriodCombo = new QComboBox(this);
  PeriodCombo->setObjectName("periodCombo");
  bar->addWidget(PeriodCombo);
  bar->addWidget(new QLabel(Q("条 件:"), this));
  ConditionCombo = new QComboBox(this);
  ConditionCombo->setObjectName("conditionCombo");
  ConditionCombo->addItems({Q("企业代码"), Q("修改人代码")});
  bar->addWidget(ConditionCombo);
  CodeEdit = dialogs::NewTextEdit(this, "codeEdit");
  bar->addWidget(CodeEdit);
  ValueCheck = new QCheckBox(Q("数值差额超过"), this);
  ValueCheck->setObjectName("valueCheck");
  bar->addWidget(ValueCheck);
  ValueEdit = dialogs::NewTextEdit(this, "valueEdit");
  bar->addWidget(ValueEdit);
  UnitLabel = new QLabel(Q("万元"), this);
  UnitLabel->setObjectName("unitLabel");
  bar->addWidget(UnitLabel);
  QueryButton = dialogs::NewButton(this, "queryButton", "查询");
  QueryButton->setDefault(true);
  bar->addWidget(QueryButton);
  bar->addStretch();
  layout->addLayout(bar);
  Grid = new QTableWidget(0, static_cast<int>(std::size(kChangeLogColumns)), this);
  Grid->setObjectName("grid");
  for (int i = 0; i < Grid->columnCount(); ++i)
    Grid->setHorizontalHeaderItem(i, new QTableWidgetItem(Q(kChangeLogColumns[i].Title)));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->verticalHeader()->hide();
  layout->addWidget(Grid, 1);
  Tabs = new QTabBar(this);
  Tabs->setObjectName("tabs");
  Tabs->setShape(QTabBar::RoundedSouth);
  layout->addWidget(Tabs);
  // Only digits and "." are typed into the edits.
  const QRegularExpression digits(QStringLiteral("[0-9.]*"));
  CodeEdit->setValidator(new QRegularExpressionValidator(digits, CodeEdit));
  ValueEdit->setValidator(new QRegularExpressionValidator(digits, ValueEdit));
  resize(900, 480);

  // The handlers are connected last on purpose: filling ConditionCombo has already moved its index
  // from -1 to 0, and its handler reaches Tabs through UpdateControls.
  connect(QueryButton, &QPushButton::clicked, this, [this] { QueryChosen(); });
  connect(PeriodCombo, &QComboBox::currentIndexChanged, this, [this] {
    // Changes made before the window is shown start no query; ShowChangeLog runs the first one
    // itself.
    if (isVisible())
      QueryChosen();
  });
  connect(ConditionCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    UpdateControls();
    CodeEdit->clear();
    if (index != 0)
      CodeEdit->setFocus();
  });
  // The clicked signal comes from the user only, so the setChecked call in Init does not run this.
  connect(ValueCheck, &QCheckBox::clicked, this, [this](bool checked) {
    UpdateControls();
    ValueEdit->clear();
    if (checked)
      ValueEdit->setFocus();
  });
  connect(Tabs, &QTabBar::currentChanged, this, [this](int index) { TabChanged(index); });
}

TfrmDatachangelog::~TfrmDatachangelog() = default;

// Gives null for an index outside the list, including the -1 of an empty tab bar, so callers must
// test the result.
taskmodel::TReport *TfrmDatachangelog::TabReport(int index) const {
  return index >= 0 && index < static_cast<int>(reports_.size())
             ? reports_[static_cast<std::size_t>(index)]
             : nullptr;
}

void TfrmDatachangelog::Init() {
  ValueCheck->setChecked(false);
  ValueEdit->clear();
  periods_.clear();
  const std::string current = task_.Context().CurrentBbq;
  // The first period stays selected when the task's current one is not in the list.
  int selected = 0;
  {
    const QSignalBlocker quiet(PeriodCombo);
    PeriodCombo->clear();
    for (int i = 0; i < task_.BbqList.Count(); ++i) {
      periods_.push_back(task_.BbqList[i]);
      if (task_.BbqList[i] == current)
        selected = i;
      PeriodCombo->addItem(Q(taskmodel::BbqCaption(task_.BbqList[i], task_.BbqKind)));
    }
    PeriodCombo->setCurrentIndex(periods_.empty() ? -1 : selected);
  }
  {
    // Without the blocker a second Init, with tableOpen_ already set, would run queries from
    // TabChanged while the tabs and reports_ are out of step.
    const QSignalBlocker quiet(Tabs);
    while (Tabs->count() > 0)
      Tabs->removeTab(0);
    reports_.clear();
    for (int i = 0; i < task_.DataReports.Count(); ++i) {
      taskmodel::TTaskReport *entry = task_.DataReports.Report(i);
      if (!entry || !entry->IsDataReport() || entry->IsSubReport() ||
          gbk::SameText(task_.DataReports.Name(i), taskmodel::AuditNoteReportName))
        continue;
      taskmodel::TReport *report = taskmodel::FileReportOf(task_, task_.DataReports.Name(i));
      if (!report)
        continue;
      // Appended together with its tab. Skipped entries get neither, so a tab index is not an
      // index into DataReports.
      reports_.push_back(report);
      Tabs->addTab(Q(report->TitleByMode(titleMode_)));
    }
  }
  {
    const QSignalBlocker quiet(ConditionCombo);
    ConditionCombo->setCurrentIndex(0);
  }
  reader_.Open(units::ChangeLogFileName(task_.Paths().TaskFolder()),
               task_.Options().Option.UnitCodeWidth());
  // Set only once Open has returned; before the first successful opening, TabChanged does nothing.
  tableOpen_ = true;
  // The second tab is preferred: five reports give 1, a single report gives 0, and none gives -1,
  // for which TabReport returns null.
  const int first = std::min(1, static_cast<int>(reports_.size()) - 1);
  {
    const QSignalBlocker quiet(Tabs);
    Tabs->setCurrentIndex(first);
  }
  // TabChanged was kept from running by the blocker, so the control states, and further down the
  // visibility of the code column, are set here directly.
  UpdateControls();
  // The window keeps the unit of the report it opened on.
  const taskmodel::TReport *report = TabReport(first);
  const std::string unit = report ? MoneyCellText(*report) : std::string();
  labelUnit_ = units::NormalizeMoneyUnit(unit.empty() ? "元" : unit);
  UnitLabel->setText(Q(labelUnit_));
  if (report)
    Grid->setColumnHidden(kCodeColumn, !report->IsPlanar());
}

// A unit-list report disables the amount box without unchecking it. The typed amount is cleared,
// so on returning to another tab the box is still checked but the edit is empty.
void TfrmDatachangelog::UpdateControls() {
  CodeEdit->setEnabled(ConditionCombo->currentIndex() >= 0);
  const taskmodel::TReport *report = TabReport(Tabs->currentIndex());
  ValueCheck->setEnabled(!report || !report->IsUnitReportName());
  const bool threshold = ValueCheck->isEnabled() && ValueCheck->isChecked();
  ValueEdit->setEnabled(threshold);
  UnitLabel->setEnabled(threshold);
  if (!threshold)
    ValueEdit->clear();
}

void TfrmDatachangelog::TabChanged(int index) {
  if (!tableOpen_)
    return;
  // Comes before the query because it may clear the amount that the query reads.
  UpdateControls();
  QueryChosen();
  if (const taskmodel::TReport *report = TabReport(index))
    Grid->setColumnHidden(kCodeColumn, !report->IsPlanar());
}

void TfrmDatachangelog::QueryChosen() {
  const int at = PeriodCombo->currentIndex();
  const std::string period = at >= 0 && at < static_cast<int>(periods_.size())
                                 ? periods_[static_cast<std::size_t>(at)]
                                 : std::string();
  const std::string code = dialogs::TextOf(CodeEdit);
  // The same text is passed for both codes; Query uses the one the condition combo selects.
  Query(period, code, code);
}

void TfrmDatachangelog::Query(const std::string &period, const std::string &unitCode,
                              const std::string &userCode) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, also when the reader throws. Qt stacks override cursors,
  // so each one set needs its own restore.
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The combo index is compared with the constant directly, so the order of the two entries added
  // in the constructor must agree with it.
  const bool byUser = ConditionCombo->currentIndex() == units::clChangingUser;
  units::TChangeLogFilter filter;
  units::ReadChangeLogThreshold(ValueCheck->isChecked(), dialogs::TextOf(ValueEdit), filter);
  // The label unit stays fixed after Init, while ReportUnit below follows the current tab, so the
  // filter carries both and they may differ.
  filter.LabelUnit = labelUnit_;
  if (const taskmodel::TReport *report = TabReport(Tabs->currentIndex())) {
    filter.ReportName = report->Name;
    filter.UnitListReport = report->IsUnitReportName();
    filter.ReportUnit = MoneyCellText(*report);
  }
  const std::vector<units::TChangeLogRow> rows =
      reader_.Query(period, byUser ? userCode : unitCode,
                    byUser ? units::clChangingUser : units::clUnitCode, filter);
  Grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const units::TChangeLogRow &row = rows[static_cast<std::size_t>(r)];
    // One pointer per grid column; the loop below runs to columnCount(), so a column added to the
    // table needs an entry here too.
    const std::string *texts[] = {&row.UserId, &row.UserName,  &row.RegId, &row.CellName,
                                  &row.Code,   &row.OldValue,  &row.Value, &row.Computer,
                                  &row.Rpf,    &row.UpdateTime};
    for (int c = 0; c < Grid->columnCount(); ++c)
      Grid->setItem(r, c, new QTableWidgetItem(Q(*texts[c])));
  }
}

void TfrmDatachangelog::closeEvent(QCloseEvent *event) {
  closed_ = true;
  QDialog::closeEvent(event);
}

// Ways of ending the dialog that send no close event, such as Escape, arrive here. The flag is set
// before the base call, which emits finished.
void TfrmDatachangelog::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

void ShowChangeLog(taskmodel::TTask &task, int titleMode, QWidget *parent) {
  // Tested before the window is built, so a task without a log raises the message and no window
  // appears.
  if (!fs::FileExists(units::ChangeLogFileName(task.Paths().TaskFolder())))
    throw rtl::Exception(units::NoDataChangesText);
  TfrmDatachangelog form(task, titleMode, parent);
  form.Init();
  form.show();
  form.QueryChosen();
  QEventLoop loop;
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  // If the window has already closed, finished was emitted earlier and quit would not come again,
  // so entering the loop would block forever. The form is a local object and must outlive the
  // loop.
  if (!form.Closed() && form.isVisible())
    loop.exec();
}

} // namespace runtime
