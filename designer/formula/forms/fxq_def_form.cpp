#include "designer/formula/forms/fxq_def_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/areas/fxq_area.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/model/analysis_areas.h"
#include "designer/model/model_sheet.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"

namespace designer::formula::forms {

namespace {

QTableWidget *MakeGrid(const std::vector<const char *> &headers, QWidget *parent) {
  auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  QStringList labels;
  for (const char *header : headers)
    labels << gbk::ToQString(header);
  grid->setHorizontalHeaderLabels(labels);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->verticalHeader()->hide();
  return grid;
}

std::string CellText(QTableWidget *grid, int row, int col) {
  QTableWidgetItem *item = grid->item(row, col);
  return item ? gbk::FromQString(item->text()) : std::string();
}

void SetCell(QTableWidget *grid, int row, int col, const std::string &text, bool editable = true) {
  auto *item = new QTableWidgetItem(gbk::ToQString(text));
  if (!editable)
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  grid->setItem(row, col, item);
}

const taskmodel::TFXQMacros *SheetMacros(model::TRPForm &sheet) {
  return analysis::FormatCalMacros(&sheet.Report());
}

} // namespace

TFxqDefForm::TFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), definition_(compiler, sheet.Report()) {
  setWindowTitle(gbk::ToQString(sheet.SheetCode() + " 分析区定义"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Tabs = new QTabWidget(this);
  ConditionGrid = MakeGrid({"", "条件"}, Tabs);
  ZbGrid = MakeGrid({"", "指 标", "统计方法", "指标条件"}, Tabs);
  MacroGrid = MakeGrid({"名称", "公式", "注释"}, Tabs);
  Tabs->addTab(ConditionGrid, gbk::ToQString(" 条件"));
  Tabs->addTab(ZbGrid, gbk::ToQString(" 指标"));
  Tabs->addTab(MacroGrid, gbk::ToQString("宏定义"));
  auto *options = new QWidget(Tabs);
  auto *objectBox = new QGroupBox(gbk::ToQString("分析对象"), options);
  ObjectCombo = new QComboBox(objectBox);
  (new QVBoxLayout(objectBox))->addWidget(ObjectCombo);
  auto *choiceBox = new QGroupBox(gbk::ToQString("选项"), options);
  RowisConditionBox = new QCheckBox(gbk::ToQString("行条件列指标"), choiceBox);
  (new QVBoxLayout(choiceBox))->addWidget(RowisConditionBox);
  auto *rangeBox = new QGroupBox(gbk::ToQString("分析范围"), options);
  DefaultOptionBox = new QCheckBox(gbk::ToQString("采用和报表相同的分析范围"), rangeBox);
  (new QVBoxLayout(rangeBox))->addWidget(DefaultOptionBox);
  auto *optionLayout = new QVBoxLayout(options);
  optionLayout->addWidget(objectBox);
  optionLayout->addWidget(choiceBox);
  optionLayout->addWidget(rangeBox);
  optionLayout->addStretch();
  Tabs->addTab(options, gbk::ToQString("高级选项"));
  (new QVBoxLayout(this))->addWidget(Tabs);
  resize(560, 420);

  for (QTableWidget *grid : {ConditionGrid, ZbGrid, MacroGrid})
    connect(grid, &QTableWidget::itemChanged, this, [this] {
      if (initialised_)
        Modified = true;
    });
  connect(ObjectCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (initialised_)
      ObjectChanged();
  });
  connect(RowisConditionBox, &QCheckBox::clicked, this,
          [this](bool on) { OrientationClicked(on); });
  connect(DefaultOptionBox, &QCheckBox::clicked, this, [this] {
    if (initialised_)
      Modified = true;
  });
}

TFxqDefForm::~TFxqDefForm() = default;

void TFxqDefForm::SizeGrids(bool rowIsCondition) {
  const int width = model::AreaWidth(*area_), height = model::AreaHeight(*area_);
  ConditionGrid->setRowCount(rowIsCondition ? height : width);
  ZbGrid->setRowCount(rowIsCondition ? width : height);
}

void TFxqDefForm::PlaceTitles() {
  const bool rows = RowisConditionBox->isChecked();
  const std::vector<std::string> columnTitles = ColumnTitles(sheet_, *area_);
  const std::vector<std::string> rowTitles = RowTitles(sheet_, *area_);
  const auto place = [](QTableWidget *grid, const std::vector<std::string> &titles) {
    for (int i = 0; i < grid->rowCount(); ++i)
      SetCell(grid, i, 0,
              i < static_cast<int>(titles.size()) ? titles[static_cast<std::size_t>(i)]
                                                  : std::string(),
              false);
  };
  place(ZbGrid, rows ? columnTitles : rowTitles);
  place(ConditionGrid, rows ? rowTitles : columnTitles);
}

bool TFxqDefForm::InitArea() {
  choice_ = ChooseArea(sheet_, true);
  if (!choice_.Message.empty()) {
    compiler_.ShowError(choice_.Message);
    return false;
  }
  isNew_ = choice_.Fresh != nullptr;
  area_ = isNew_ ? choice_.Fresh.get() : choice_.Area;
  if (!isNew_)
    backup_ = model::CloneArea(*area_, &sheet_.Report(), nullptr);

  objects_ = ObjectEntries(sheet_);
  for (const TObjectEntry &entry : objects_)
    ObjectCombo->addItem(gbk::ToQString(entry.Text));
  int chosen = 0;
  for (std::size_t i = 1; i < objects_.size(); ++i)
    if (rtl::SameText(objects_[i].Sheet->Name, area_->exprpf))
      chosen = static_cast<int>(i);
  ObjectCombo->setCurrentIndex(chosen);
  definition_.ObjectSheet = objects_[static_cast<std::size_t>(chosen)].Sheet;
  DefaultOptionBox->setChecked(area_->DeaultOption);

  if (const taskmodel::TFXQMacros *macros = SheetMacros(sheet_)) {
    MacroGrid->setRowCount(static_cast<int>(macros->size()) + 1);
    for (std::size_t i = 0; i < macros->size(); ++i) {
      SetCell(MacroGrid, static_cast<int>(i), 0, (*macros)[i].name);
      SetCell(MacroGrid, static_cast<int>(i), 1, (*macros)[i].exp);
      SetCell(MacroGrid, static_cast<int>(i), 2, (*macros)[i].note);
    }
  } else {
    Tabs->setTabVisible(2, false);
  }
  RowisConditionBox->setChecked(area_->RowisCondition);
  SizeGrids(area_->RowisCondition);
  PlaceTitles();
  definition_.LoadFrom(*area_, static_cast<std::size_t>(ConditionGrid->rowCount()),
                       static_cast<std::size_t>(ZbGrid->rowCount()));
  for (std::size_t i = 0; i < definition_.Conditions.size(); ++i)
    SetCell(ConditionGrid, static_cast<int>(i), 1, definition_.Conditions[i].Formula);
  for (std::size_t i = 0; i < definition_.Indicators.size(); ++i) {
    const TAreaIndicatorRow &row = definition_.Indicators[i];
    SetCell(ZbGrid, static_cast<int>(i), 1, row.Formula);
    SetCell(ZbGrid, static_cast<int>(i), 2, row.Method);
    SetCell(ZbGrid, static_cast<int>(i), 3, row.Condition);
  }
  initialised_ = true;
  // An area on a basic table takes its indicators from a variable-length
  // table: choosing it counts as an edit.
  if (choice_.FromVarLenTable)
    ObjectChanged();
  Tabs->setCurrentIndex(1);
  return true;
}

void TFxqDefForm::ObjectChanged() {
  Modified = true;
  const int index = ObjectCombo->currentIndex();
  definition_.ObjectSheet = index >= 0 ? objects_[static_cast<std::size_t>(index)].Sheet : nullptr;
  const bool fromVarLen = definition_.FromVarLenTable();
  DefaultOptionBox->setEnabled(!fromVarLen);
  if (fromVarLen)
    DefaultOptionBox->setChecked(false);
}

void TFxqDefForm::OrientationClicked(bool on) {
  if (!initialised_)
    return;
  const char *question = on ? "您确定要将行指标列条件变为行条件列指标吗?"
                            : "您确定要将行条件列指标变为行指标列条件吗?";
  if (::common::widgets::ShowMessageBox(question, "", lib::MB_YESNO | lib::MB_ICONQUESTION, this) !=
      lib::IDYES) {
    RowisConditionBox->setChecked(!on);
    return;
  }
  initialised_ = false;
  SizeGrids(on);
  PlaceTitles();
  initialised_ = true;
  Modified = true;
}

void TFxqDefForm::ReadGrids() {
  definition_.Conditions.clear();
  for (int i = 0; i < ConditionGrid->rowCount(); ++i)
    definition_.Conditions.push_back(
        {CellText(ConditionGrid, i, 0), CellText(ConditionGrid, i, 1)});
  definition_.Indicators.clear();
  for (int i = 0; i < ZbGrid->rowCount(); ++i)
    definition_.Indicators.push_back({CellText(ZbGrid, i, 0), CellText(ZbGrid, i, 1),
                                      CellText(ZbGrid, i, 2), CellText(ZbGrid, i, 3)});
  definition_.MacroRows.clear();
  for (int i = 0; i < MacroGrid->rowCount(); ++i)
    definition_.MacroRows.push_back(
        {CellText(MacroGrid, i, 0), CellText(MacroGrid, i, 1), CellText(MacroGrid, i, 2)});
}

bool TFxqDefForm::StoreArea() {
  ReadGrids();
  if (!definition_.Validate())
    return false;
  taskmodel::TReport &report = sheet_.Report();
  area_->RowisCondition = RowisConditionBox->isChecked();
  definition_.StoreInto(*area_);
  area_->DeaultOption = DefaultOptionBox->isChecked();
  if (auto *analysis = dynamic_cast<taskmodel::TFormatCal *>(report.AnalyseObj.get()))
    analysis->Macros = definition_.CollectMacros();
  if (sheet_.SheetKind() == model::skStandardStat) {
    const std::vector<std::string> failed = WriteRankFormulas(compiler_, report, *area_);
    // Said, not silently dropped: the area is stored without them.
    for (const std::string &title : failed)
      compiler_.ShowError(title + "公式不合法,未写入排名公式!");
  }
  if (choice_.Fresh)
    report.AnalysisAreas.push_back(std::move(choice_.Fresh));
  sheet_.SetModified(true);
  Cancelled = false;
  return true;
}

bool TFxqDefForm::CloseQuery() {
  if (!Modified)
    return true;
  const int answer = ::common::widgets::ShowMessageBox(
      AreaModifiedText, AreaCaption, lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
  if (answer == lib::IDYES)
    return StoreArea();
  if (answer == lib::IDNO) {
    if (backup_)
      model::AssignArea(*area_, *backup_);
    return true;
  }
  return false;
}

void TFxqDefForm::closeEvent(QCloseEvent *event) {
  if (closing_ || CloseQuery()) {
    closing_ = true;
    event->accept();
    done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
  } else {
    event->ignore();
  }
}

void TFxqDefForm::reject() {
  if (closing_ || CloseQuery()) {
    closing_ = true;
    QDialog::done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
  }
}

bool ShowFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, QWidget *parent) {
  TFxqDefForm form(compiler, sheet, parent);
  if (!form.InitArea())
    return false;
  ::common::widgets::RunModelessDialog(form);
  return !form.Cancelled;
}

} // namespace designer::formula::forms
