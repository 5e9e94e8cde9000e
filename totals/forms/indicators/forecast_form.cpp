/*
 * Collects the inputs of a forecast on three tab pages, runs it when the fourth page is turned to,
 * and shows the computed sheet there. The window edits its own copy of the forecast settings,
 * info_: growth ratios are written into it as they are confirmed, while the indicator and the
 * periods are read from the widgets at the start of a run. A run builds a chain of table, report,
 * model and sheet widget, in which the later links stand on the earlier ones, so ClearResult takes
 * it down from the widget backwards. Saving goes through two functions registered for the whole
 * process.
 */
#include "totals/forms/indicators/forecast_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/small_commands.h"
#include "runtime/session/missing_parts.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/windows/rp_sheet.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/indicators/forecast_report.h"
#include "units/forms/dialog_layout.h"

namespace totals {

namespace {

QString ForecastText(const std::string &text) {
  return gbk::ToQString(text);
}

const char *const GrowthBoxLabels[] = {
    "计划增长比(%):", "权(%):", "权(%):", "预期增长比(%):", "权(%):"};

// Both functions are empty until SetForecastSaves is called; SaveResult tests for that before it
// calls one.
struct TForecastSaves {
  TForecastSave AsExcel;
  TForecastSave AsHtml;
};

// The static is made on first use, so SetForecastSaves can be called at start without depending on
// the order in which globals are built.
TForecastSaves &ForecastSaves() {
  static TForecastSaves saves;
  return saves;
}

} // namespace

void SetForecastSaves(TForecastSave asExcel, TForecastSave asHtml) {
  ForecastSaves() = {std::move(asExcel), std::move(asHtml)};
}

// --- Growth ratios ------------------------------------------------------------------------

Tfrmedtaccelerate::Tfrmedtaccelerate(TForeCastItem &item, QWidget *parent)
    : QDialog(parent), item_(item) {
  setWindowTitle(ForecastText("编辑增长率----" + item.UnitName));
  const TGrowthBoxes shown = GrowthBoxesOf(item);
  // The index is the link between the boxes and TGrowthBoxes: shown[i] fills Boxes[i], and accept
  // reads them back in the same order. Reordering one side alone would swap ratios and weights.
  for (std::size_t i = 0; i < Boxes.size(); ++i)
    Boxes[i] = new QLineEdit(ForecastText(shown[i]), this);
  ActualRate = new QLineEdit(ForecastText("自动计算"), this);
  ActualRate->setReadOnly(true);
  auto *form = new QFormLayout;
  // Lays one line of the form: the ratio's label, the ratio box, then the weight's label and box.
  auto pair = [&](QLineEdit *ratio, const char *label, QLineEdit *weight, const char *weightLabel) {
    auto *row = new QHBoxLayout;
    row->addWidget(ratio);
    row->addWidget(new QLabel(ForecastText(weightLabel), this));
    row->addWidget(weight);
    form->addRow(ForecastText(label), row);
  };
  pair(Boxes[0], GrowthBoxLabels[0], Boxes[1], GrowthBoxLabels[1]);
  // The actual ratio has no entry in Boxes, so this line pairs the read-only box with Boxes[2].
  // The editable boxes therefore run 0 and 1, then 2 alone, then 3 and 4.
  pair(ActualRate, "实际增长比(%):", Boxes[2], GrowthBoxLabels[2]);
  pair(Boxes[3], GrowthBoxLabels[3], Boxes[4], GrowthBoxLabels[4]);
  units::forms::LayOutFormDialog(*this, form);
}

void Tfrmedtaccelerate::accept() {
  TGrowthBoxes boxes;
  for (std::size_t i = 0; i < Boxes.size(); ++i)
    boxes[i] = gbk::FromQString(Boxes[i]->text());
  // An empty refusal means that the five texts are acceptable. Otherwise the return below skips
  // QDialog::accept, which keeps the dialog open with what was typed.
  const std::string refusal = GrowthBoxesRefusal(boxes);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  // The item is written only here, after the check, so a cancelled or refused dialog leaves it as
  // it was.
  TakeGrowthBoxes(item_, boxes);
  QDialog::accept();
}

bool EditGrowthRatios(TForeCastItem &item, QWidget *parent) {
  Tfrmedtaccelerate dialog(item, parent);
  return common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

// --- The window -----------------------------------------------------------------------------

// The result sheet is read-only: it stands for no return.
class Tfrmforecast::TResultHost : public sheet::model::ISheetHost {
public:
  sheet::model::TSheetEditState EditState() const override {
    sheet::model::TSheetEditState state;
    state.ReadonlyState = true;
    return state;
  }
};

// Takes a copy of info, so edits made in the window do not reach the caller's structure. The tree
// is read only while the period page is filled.
Tfrmforecast::Tfrmforecast(calc::TTaskCalc &calc, const TForeCastinfor &info,
                           const TForecastPeriodTree &tree, QWidget *parent)
    : QDialog(parent), calc_(calc), info_(info), host_(std::make_unique<TResultHost>()) {
  setWindowTitle(ForecastText(ForecastCaption));
  PageControl = new QTabWidget(this);

  auto *indicatorPage = new QWidget;
  IndicatorBox = new QLineEdit(ForecastText(info.Indicator), indicatorPage);
  IndicatorButton = new QPushButton(QStringLiteral("..."), indicatorPage);
  CaptionBox = new QLineEdit(ForecastText(info.IndicatorCaption), indicatorPage);
  OnlyYearBox = new QCheckBox(ForecastText("只显示预测年份,不显示历史数据"), indicatorPage);
  auto *indicatorRow = new QHBoxLayout;
  indicatorRow->addWidget(IndicatorBox);
  indicatorRow->addWidget(IndicatorButton);
  auto *indicatorForm = new QFormLayout(indicatorPage);
  indicatorForm->addRow(ForecastText("预测指标:"), indicatorRow);
  indicatorForm->addRow(ForecastText("指标名称:"), CaptionBox);
  indicatorForm->addRow(OnlyYearBox);
  ViewButton = new QPushButton(ForecastText("查  看"), indicatorPage);
  indicatorForm->addRow(ViewButton);
  // Does nothing, and shows no message, when the setting is empty or the file it names does not
  // exist.
  connect(ViewButton, &QPushButton::clicked, this, [] {
    if (common::system::GetSystemConfig().ValueOf("ForcastFile", "").empty())
      return;
    const std::string path = common::system::ReadSystemSetting("ForcastFile");
    if (fs::FileExists(path))
      runtime::OpenOnDesktop(path, true);
  });
  connect(IndicatorButton, &QPushButton::clicked, this, [this] {
    taskmodel::TTask &task = calc_.Task();
    calc::forms::TFormulaEditRequest request;
    request.Report = taskmodel::FileReportOf(task, task.UnitReportName);
    request.Caption = "预测指标";
    request.WindowText = "定义预测指标";
    request.ResultType = 'N';
    // The editor starts from the text in the box and works on a local copy; the box changes only
    // when the editor returns true.
    std::string formula = gbk::FromQString(IndicatorBox->text());
    if (calc::forms::ShowFormulaEditor(request, formula))
      IndicatorBox->setText(ForecastText(formula));
  });
  PageControl->addTab(indicatorPage, ForecastText("预测指标"));

  auto *periodPage = new QWidget;
  PeriodTree = new QTreeWidget(periodPage);
  PeriodTree->setHeaderHidden(true);
  for (const TForecastYearNode &year : tree.Years) {
    auto *node = new QTreeWidgetItem(PeriodTree, {ForecastText(year.Text)});
    node->setCheckState(0, Qt::Checked);
    for (const TForecastMonthNode &month : year.Months) {
      auto *leaf = new QTreeWidgetItem(node, {ForecastText(month.Text)});
      // The period's code travels in the leaf's user data, apart from the text shown. A leaf with
      // an empty code gets no check box, and CheckAllPeriods and ShowResult pass over it by the
      // same test.
      leaf->setData(0, Qt::UserRole, ForecastText(month.Period));
      if (!month.Period.empty())
        leaf->setCheckState(0, Qt::Checked);
    }
  }
  PeriodTree->expandAll();
  auto *all = new QPushButton(ForecastText("全选"), periodPage);
  auto *none = new QPushButton(ForecastText("全不选"), periodPage);
  connect(all, &QPushButton::clicked, this, [this] { CheckAllPeriods(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAllPeriods(false); });
  auto *periodButtons = new QVBoxLayout;
  periodButtons->addWidget(all);
  periodButtons->addWidget(none);
  periodButtons->addStretch();
  auto *periodLayout = new QHBoxLayout(periodPage);
  periodLayout->addWidget(PeriodTree);
  periodLayout->addLayout(periodButtons);
  PageControl->addTab(periodPage, ForecastText("报表期"));

  GrowthList = new QTreeWidget;
  GrowthList->setRootIsDecorated(false);
  GrowthList->setHeaderLabels({ForecastText("报表户"), ForecastText(PlannedRateName),
                               ForecastText(ActualRateName), ForecastText(ExpectedRateName)});
  for (std::size_t i = 0; i < info_.Items.size(); ++i) {
    // The constructor with a parent appends the line to the list, so line i stands for
    // info_.Items[i]. RefreshGrowthLine and EditGrowthLine rely on this match, and sorting the
    // list would break it.
    new QTreeWidgetItem(GrowthList);
    RefreshGrowthLine(static_cast<int>(i));
  }
  connect(GrowthList, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item) { EditGrowthLine(GrowthList->indexOfTopLevelItem(item)); });
  PageControl->addTab(GrowthList, ForecastText("增长率设定"));

  ResultPanel = new QWidget;
  resultLayout_ = new QVBoxLayout(ResultPanel);
  resultLayout_->setContentsMargins(0, 0, 0, 0);
  auto *saves = new QHBoxLayout;
  SaveExcelButton = new QPushButton(ForecastText(ForecastSaveExcelCaption), ResultPanel);
  SaveHtmlButton = new QPushButton(ForecastText(ForecastSaveHtmlCaption), ResultPanel);
  saves->addWidget(SaveExcelButton);
  saves->addWidget(SaveHtmlButton);
  saves->addStretch();
  SaveExcelButton->setEnabled(false);
  SaveHtmlButton->setEnabled(false);
  resultLayout_->addLayout(saves);
  connect(SaveExcelButton, &QPushButton::clicked, this, [this] { SaveResult(true); });
  connect(SaveHtmlButton, &QPushButton::clicked, this, [this] { SaveResult(false); });
  PageControl->addTab(ResultPanel, ForecastText("预测结果报告"));
  // The pages are known by the order of the addTab calls: 0 indicator, 1 periods, 2 growth ratios,
  // 3 result. A page inserted before the result would change this test and the page numbers used
  // in ShowResult.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 3 && !checking_)
      ShowResult();
  });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  resize(720, 480);
}

Tfrmforecast::~Tfrmforecast() {
  // The child widgets still exist here, as QDialog's own destructor deletes them later. Left to
  // that, the sheet widget would outlive the model it was built on.
  ClearResult();
}

// Sets the year lines as well as the months, though ShowResult reads only the months.
void Tfrmforecast::CheckAllPeriods(bool on) {
  for (int y = 0; y < PeriodTree->topLevelItemCount(); ++y) {
    QTreeWidgetItem *year = PeriodTree->topLevelItem(y);
    year->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    for (int m = 0; m < year->childCount(); ++m)
      if (!year->child(m)->data(0, Qt::UserRole).toString().isEmpty())
        year->child(m)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
}

void Tfrmforecast::RefreshGrowthLine(int index) {
  // topLevelItem gives null for an index outside the list, which covers negative values; the
  // second test keeps the index inside info_.Items.
  QTreeWidgetItem *line = GrowthList->topLevelItem(index);
  if (!line || index >= static_cast<int>(info_.Items.size()))
    return;
  TForeCastItem &item = info_.Items[static_cast<std::size_t>(index)];
  line->setText(0, ForecastText(GrowthLineCaption(item)));
  int column = 1;
  // The order of the names must follow the header labels, since the columns are simply counted
  // from 1 to 3. A rate that the item lacks leaves its column blank.
  for (const char *name : {PlannedRateName, ActualRateName, ExpectedRateName}) {
    const TaccelerateRateinfo *rate = item.Rate(name);
    line->setText(column++, ForecastText(rate ? GrowthRatioText(*rate) : std::string()));
  }
}

void Tfrmforecast::EditGrowthLine(int index) {
  if (index < 0 || index >= static_cast<int>(info_.Items.size()))
    return;
  // Only a confirmed edit redraws the line, because a cancelled one has changed nothing.
  if (EditGrowthRatios(info_.Items[static_cast<std::size_t>(index)], this))
    RefreshGrowthLine(index);
}

// Null before a successful run and after ClearResult.
calc::TCalcReport *Tfrmforecast::Result() const {
  return report_ ? dynamic_cast<calc::TCalcReport *>(&report_->Report()) : nullptr;
}

// Can be called at any stage, even with nothing built or after a run that broke off halfway: null
// pointers are passed over.
void Tfrmforecast::ClearResult() {
  // The widget goes first because it works on the model, and the model in turn holds a pointer to
  // the report. Deleting the widget also takes it out of resultLayout_.
  delete ResultSheet;
  ResultSheet = nullptr;
  model_.reset();
  if (report_)
    calc_.ForgetReport(report_->Report());
  report_.reset();
  table_.reset();
  SaveExcelButton->setEnabled(false);
  SaveHtmlButton->setEnabled(false);
}

void Tfrmforecast::SaveResult(bool asExcel) {
  if (!report_)
    return;
  const TForecastSave &save = asExcel ? ForecastSaves().AsExcel : ForecastSaves().AsHtml;
  try {
    // Calling an empty std::function would throw std::bad_function_call, which the handler below
    // does not catch. Raising rtl::Exception instead turns the absent part into an ordinary
    // message.
    if (!save)
      throw rtl::Exception(runtime::MissingPartText(
          asExcel ? ForecastSaveExcelCaption : ForecastSaveHtmlCaption, runtime::ReportsPart));
    save(*report_, this);
  } catch (const rtl::Exception &e) {
    // A cancelled save ends quietly; other errors of this type are shown.
    if (!lib::IsCancelException(e))
      controls::ShowError(e.Message, this);
  }
}

bool Tfrmforecast::ShowResult() {
  // The old result goes before the checks, so a refused run leaves the page empty instead of
  // showing figures for earlier settings.
  ClearResult();
  info_.Indicator = gbk::FromQString(IndicatorBox->text());
  info_.IndicatorCaption = gbk::FromQString(CaptionBox->text());
  info_.OnlyForecastYear = OnlyYearBox->isChecked();
  // Rebuilt from the ticks on every run, in tree order. With three leaves coded, ticked and ticked
  // but without a code, only those having both a code and a tick are added.
  info_.Periods.clear();
  for (int y = 0; y < PeriodTree->topLevelItemCount(); ++y) {
    QTreeWidgetItem *year = PeriodTree->topLevelItem(y);
    for (int m = 0; m < year->childCount(); ++m) {
      const QString period = year->child(m)->data(0, Qt::UserRole).toString();
      if (!period.isEmpty() && year->child(m)->checkState(0) == Qt::Checked)
        info_.Periods.push_back(gbk::FromQString(period));
    }
  }
  std::string message;
  // A negative page means that the checks passed; otherwise it is the index of the tab to turn to,
  // and message says why.
  int page = CheckForecastPages(calc_, info_, message);
  if (page < 0) {
    try {
      table_ = std::make_unique<TForeCastTable>(calc_, info_);
      table_->Compute(nullptr);
      sheet::model::TSheetTextMeasure measure;
      std::unique_ptr<calc::TCalcReport> built =
          BuildForecastReport(calc_, info_, *table_, measure);
      if (!built)
        throw rtl::Exception(ForecastNoReportText);
      // The wrapper takes over the built report. From here Result() finds it, and ClearResult has
      // something to withdraw from the calculation.
      report_ = std::make_unique<taskmodel::TFileTaskReport>(calc_.Task(), std::move(built));
      calc::TCalcReport &result = *Result();
      // Both calculation phases run before the model gets the report, so the sheet is first drawn
      // with calculated cells.
      calc_.CalcReportFirstPhase(result, false);
      calc_.CalcReportSecondPhase(result, false, false);
      // The host is made once with the window and serves the model of each run; it is what makes
      // the sheet read-only.
      model_ = std::make_unique<sheet::model::TSheetModel>(*host_);
      model_->SetReport(&result);
      ResultSheet = new sheet::TRpSheet(*model_, ResultPanel);
      resultLayout_->addWidget(ResultSheet, 1);
      SaveExcelButton->setEnabled(true);
      SaveHtmlButton->setEnabled(true);
      return true;
    } catch (const rtl::Exception &e) {
      // The exception may have come after report_ or model_ was set, so the partly built chain is
      // taken down before the message is shown.
      ClearResult();
      message = e.Message;
      // The computation's refusals belong to the periods or the indicator.
      page = message == ForecastPeriodsText               ? 1
             : message.starts_with(ForecastIndicatorText) ? 0
                                                          : 3;
    }
  }
  controls::ShowError(message, this);
  // Changing the tab emits currentChanged. If the target is page 3 and another page is current,
  // the handler would start ShowResult again and repeat the error; the flag holds it back for this
  // one change.
  checking_ = true;
  PageControl->setCurrentIndex(page);
  checking_ = false;
  return false;
}

void Tfrmforecast::done(int result) {
  // Accepting and rejecting both come through done, so the report leaves the calculation as soon
  // as the window closes. The destructor's later call then finds nothing to remove.
  ClearResult();
  QDialog::done(result);
}

} // namespace totals
