/*
 * Edits one analysis area of a sheet: its conditions, indicators, macros, object sheet and range.
 * While the dialog is open the grids hold the working text; ReadGrids copies them into
 * definition_, which checks them, and StoreArea writes the result into area_. Two further pages
 * show the indicators or conditions as lines of text, which must be applied back to the grids
 * before they are stored. InitArea has to succeed first, because it sets area_. initialised_
 * separates filling by code from edits by the user, which set Modified; Modified makes CloseQuery
 * ask before closing.
 */
#include "designer/formula/forms/fxq_def_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/areas/fxq_area.h"
#include "analysis/filters/filter_option.h"
#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/area_template_form.h"
#include "designer/formula/forms/child_code_form.h"
#include "designer/formula/forms/fxq_grid_editors.h"
#include "designer/formula/forms/fxq_text_search.h"
#include "designer/model/analysis_areas.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"

namespace designer::formula::forms {

namespace {

// Starts without rows; InitArea and SizeGrids set the counts once the area is known.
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

// A cell that was never filled has no item and reads as empty text, so rows added by setRowCount
// need no items.
std::string CellText(QTableWidget *grid, int row, int col) {
  QTableWidgetItem *item = grid->item(row, col);
  return item ? gbk::FromQString(item->text()) : std::string();
}

// setItem deletes any former item and sends itemChanged, so a fill that is not an edit has to run
// with initialised_ off.
void SetCell(QTableWidget *grid, int row, int col, const std::string &text, bool editable = true) {
  auto *item = new QTableWidgetItem(gbk::ToQString(text));
  if (!editable)
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  grid->setItem(row, col, item);
}

// A null result makes InitArea hide the macro tab.
const taskmodel::TFXQMacros *SheetMacros(model::TRPForm &sheet) {
  return analysis::FormatCalMacros(&sheet.Report());
}

} // namespace

// Builds the widgets and connects the signals only; the area is chosen later in InitArea. The edit
// handlers test initialised_, so filling the controls there does not count as a change.
TFxqDefForm::TFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), definition_(compiler, sheet.Report()) {
  setWindowTitle(gbk::ToQString(sheet.SheetCode() + " 分析区定义"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Tabs = new QTabWidget(this);
  ConditionGrid = MakeGrid({"", "条件"}, Tabs);
  ZbGrid = MakeGrid({"", "指 标", "统计方法", "指标条件"}, Tabs);
  MacroGrid = MakeGrid({"名称", "公式", "注释"}, Tabs);
  auto *methods = new TMethodListDelegate(ZbGrid);
  ZbGrid->setItemDelegateForColumn(2, methods);
  for (QTableWidget *grid : {ConditionGrid, ZbGrid}) {
    // One delegate serves the formula column and, in the indicator grid, the condition column as
    // well. The grid is captured so that FormulaButton knows where the click came from.
    auto *buttons = new TFormulaButtonDelegate(grid);
    buttons->Clicked = [this, grid](int row, int column) { FormulaButton(grid, row, column); };
    grid->setItemDelegateForColumn(1, buttons);
    if (grid == ZbGrid)
      grid->setItemDelegateForColumn(3, buttons);
  }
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
  RangeButton = new QPushButton(gbk::ToQString("分析范围设定"), rangeBox);
  auto *rangeLayout = new QVBoxLayout(rangeBox);
  auto *rangeTop = new QHBoxLayout;
  rangeTop->addWidget(RangeButton);
  rangeTop->addWidget(DefaultOptionBox);
  rangeTop->addStretch();
  rangeLayout->addLayout(rangeTop);
  // Five labels for the five texts RangeTexts returns; RefreshRange relies on the equal counts.
  for (int i = 0; i < 5; ++i) {
    RangeLabels.push_back(new QLabel(rangeBox));
    rangeLayout->addWidget(RangeLabels.back());
  }
  auto *optionLayout = new QVBoxLayout(options);
  optionLayout->addWidget(objectBox);
  optionLayout->addWidget(choiceBox);
  optionLayout->addWidget(rangeBox);
  optionLayout->addStretch();
  Tabs->addTab(options, gbk::ToQString("高级选项"));
  Pages = new QStackedWidget(this);
  auto *gridPage = new QWidget(Pages);
  OperateButton = new QPushButton(gbk::ToQString("操 作"), gridPage);
  auto *gridLayout = new QVBoxLayout(gridPage);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->addWidget(Tabs);
  auto *operateRow = new QHBoxLayout;
  operateRow->addWidget(OperateButton);
  operateRow->addStretch();
  gridLayout->addLayout(operateRow);
  Tabs->setParent(gridPage);
  Pages->addWidget(gridPage);
  connect(OperateButton, &QPushButton::clicked, this,
          [this] { OperationMenu()->popup(OperateButton->mapToGlobal(QPoint(5, 5))); });
  // Builds one text page: a row of buttons, a read-only column of titles and the memo beside it.
  // Pages are added in call order, so the grids are page 0, the indicators page 1 and the
  // conditions page 2; other methods use these numbers.
  const auto textPage = [this](QPlainTextEdit *&titles, QPlainTextEdit *&memo,
                               const std::vector<const char *> &buttons) {
    auto *page = new QWidget(Pages);
    auto *bar = new QHBoxLayout;
    for (const char *caption : buttons) {
      auto *button = new QPushButton(gbk::ToQString(caption), page);
      // The caption doubles as the object name, by which the buttons are found again below.
      button->setObjectName(gbk::ToQString(caption));
      bar->addWidget(button);
    }
    bar->addStretch();
    titles = new QPlainTextEdit(page);
    titles->setReadOnly(true);
    titles->setMaximumWidth(180);
    memo = new QPlainTextEdit(page);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *memos = new QHBoxLayout;
    memos->addWidget(titles);
    memos->addWidget(memo);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addLayout(memos);
    Pages->addWidget(page);
    return page;
  };
  QWidget *zbPage = textPage(
      ZbTitleMemo, ZbMemo,
      {"求和", "最大值", "最小值", "百分比", "升序排名", "降序排名", "查找替换", "表格编辑"});
  QWidget *conditionPage = textPage(conditionTitleMemo, conditionMemo, {"表格编辑", "查找替换"});
  for (QWidget *page : {zbPage, conditionPage})
    connect(page->findChild<QPushButton *>(gbk::ToQString("查找替换")), &QPushButton::clicked, this,
            [this] { OpenReplaceDialog(); });
  LinkMemoScrolling(*ZbTitleMemo, *ZbMemo);
  LinkMemoScrolling(*conditionTitleMemo, *conditionMemo);
  // The two arrays run in parallel: the button named names[i] inserts codes[i] at the caret.
  const char *codes[] = {"SUM", "MAX", "MIN", "BFB", "PM1", "PM2"};
  const char *names[] = {"求和", "最大值", "最小值", "百分比", "升序排名", "降序排名"};
  for (int i = 0; i < 6; ++i)
    connect(zbPage->findChild<QPushButton *>(gbk::ToQString(names[i])), &QPushButton::clicked, this,
            [this, code = codes[i]] {
              ZbMemo->insertPlainText(QString::fromLatin1(code));
              Modified = true;
            });
  connect(zbPage->findChild<QPushButton *>(gbk::ToQString("表格编辑")), &QPushButton::clicked, this,
          [this] {
            // Lines that cannot be applied keep the user on the text page.
            if (ApplyIndicatorText(true)) {
              Pages->setCurrentIndex(0);
              Tabs->setCurrentIndex(1);
              UpdateCaption();
            }
          });
  connect(conditionPage->findChild<QPushButton *>(gbk::ToQString("表格编辑")),
          &QPushButton::clicked, this, [this] {
            // Applying conditions gives no result to test, so this page is left in any case.
            ApplyConditionText();
            Pages->setCurrentIndex(0);
            Tabs->setCurrentIndex(0);
            UpdateCaption();
          });
  for (QPlainTextEdit *memo : {ZbMemo, conditionMemo})
    connect(memo, &QPlainTextEdit::textChanged, this, [this] {
      if (initialised_)
        Modified = true;
    });
  (new QVBoxLayout(this))->addWidget(Pages);
  captionBase_ = sheet.SheetCode() + " 分析区定义";
  BuildMenus();
  resize(560, 420);

  // Clicks on the sheets come here while the dialog is open; the handler
  // found before goes back when it closes.
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // Has to be read before the new handler is set, or the dialog would save its own.
  previousPick_ = hub.OnCellsPicked;
  // Clicks on a sheet that gives no report are ignored.
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
    if (taskmodel::TReport *clicked = ReportOfHubSheet(sheet))
      CellPicked(*clicked, block);
  });

  for (QTableWidget *grid : {ConditionGrid, ZbGrid, MacroGrid}) {
    connect(grid, &QTableWidget::itemChanged, this, [this] {
      if (initialised_)
        Modified = true;
    });
    // Lets eventFilter see Ctrl+Insert and Ctrl+Delete before the grid does.
    grid->installEventFilter(this);
  }
  connect(ObjectCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (initialised_)
      ObjectChanged();
  });
  // clicked comes only from the user, unlike toggled, so setting the box from code does not bring
  // up the question.
  connect(RowisConditionBox, &QCheckBox::clicked, this,
          [this](bool on) { OrientationClicked(on); });
  connect(DefaultOptionBox, &QCheckBox::clicked, this, [this] {
    if (initialised_)
      Modified = true;
    RefreshRange();
  });
  connect(RangeButton, &QPushButton::clicked, this, [this] { EditAnalysisRange(); });
}

// The installed handler holds this, so it must not outlive the dialog. Dialogs that swap the
// handler in this way have to be destroyed in the reverse order of their creation.
TFxqDefForm::~TFxqDefForm() {
  taskmodel::Messenger().SetCellPickHandler(std::move(previousPick_));
}

// Takes a sheet click as the formula of the current indicator row, but only while the grid page
// shows the indicators and their formula column is current. The end of a block counts: Row 2 with
// RowSpan 3 gives row 5, and a span of 0 is taken as 1.
void TFxqDefForm::CellPicked(taskmodel::TReport &clicked, const taskmodel::TCellRange &block) {
  if (Pages->currentIndex() != 0 || Tabs->currentIndex() != 1 || ZbGrid->currentColumn() != 1 ||
      ZbGrid->currentRow() < 0)
    return;
  // A block gives its last cell.
  std::string name = model::CellNameOf(block.Row + std::max(block.RowSpan, 1),
                                       block.Col + std::max(block.ColSpan, 1));
  // A cell of a sheet other than the object sheet carries that sheet's name in front, as in
  // "S2->B5".
  if (&clicked != definition_.ObjectSheet)
    name = clicked.Name + "->" + name;
  // The check runs on definition_, so the grids are read into it first. A name that fails leaves
  // the cell unchanged.
  ReadGrids();
  std::string source;
  if (!definition_.CheckIndicator(name, source, taskmodel::cmSum))
    return;
  const int row = ZbGrid->currentRow();
  SetCell(ZbGrid, row, 1, name);
  // Moving on to the next row, and from the last back to the first, lets a series of clicks fill
  // the column.
  ZbGrid->setCurrentCell(row + 1 < ZbGrid->rowCount() ? row + 1 : 0, 1);
  Modified = true;
}

// One side of the area gives the conditions and the other the indicators: an area 5 wide and 8
// high has 8 conditions and 5 indicators when conditions are in rows, otherwise 5 and 8.
void TFxqDefForm::SizeGrids(bool rowIsCondition) {
  const int width = model::AreaWidth(*area_), height = model::AreaHeight(*area_);
  ConditionGrid->setRowCount(rowIsCondition ? height : width);
  ZbGrid->setRowCount(rowIsCondition ? width : height);
}

// Reads the orientation from the check box and the counts from the grids, so both must be up to
// date. Titles go into the read-only column 0; rows beyond the last title get an empty one.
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

// Chooses the area and fills the controls from it. After false no area is set and the dialog must
// not be shown.
bool TFxqDefForm::InitArea() {
  choice_ = ChooseArea(sheet_, true);
  if (!choice_.Message.empty()) {
    compiler_.ShowError(choice_.Message);
    return false;
  }
  isNew_ = choice_.Fresh != nullptr;
  // A new area belongs to choice_ until StoreArea hands it to the report. An existing one is
  // edited in place, which is why only that case takes a backup.
  area_ = isNew_ ? choice_.Fresh.get() : choice_.Area;
  if (!isNew_)
    backup_ = model::CloneArea(*area_, &sheet_.Report(), nullptr);

  if (const model::TRpProject *task = sheet_.Project())
    PeriodType = task->PeriodType();
  objects_ = ObjectEntries(sheet_);
  for (const TObjectEntry &entry : objects_)
    ObjectCombo->addItem(gbk::ToQString(entry.Text));
  // Entry 0 stands when no sheet name matches exprpf, so the search starts at 1. The list has to
  // hold at least one entry.
  int chosen = 0;
  for (std::size_t i = 1; i < objects_.size(); ++i)
    if (rtl::SameText(objects_[i].Sheet->Name, area_->exprpf))
      chosen = static_cast<int>(i);
  ObjectCombo->setCurrentIndex(chosen);
  definition_.ObjectSheet = objects_[static_cast<std::size_t>(chosen)].Sheet;
  DefaultOptionBox->setChecked(area_->DeaultOption);
  RefreshRange();

  if (const taskmodel::TFXQMacros *macros = SheetMacros(sheet_)) {
    // One row more than there are macros leaves room for a new one.
    MacroGrid->setRowCount(static_cast<int>(macros->size()) + 1);
    for (std::size_t i = 0; i < macros->size(); ++i) {
      SetCell(MacroGrid, static_cast<int>(i), 0, (*macros)[i].name);
      SetCell(MacroGrid, static_cast<int>(i), 1, (*macros)[i].exp);
      SetCell(MacroGrid, static_cast<int>(i), 2, (*macros)[i].note);
    }
  } else {
    Tabs->setTabVisible(2, false);
  }
  // The order matters: PlaceTitles reads the check box and the row counts, and LoadFrom is given
  // the counts of the sized grids.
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
  // From this point changes to the controls count as edits; everything above was filling.
  initialised_ = true;
  // An area on a basic table takes its indicators from a variable-length
  // table: choosing it counts as an edit.
  if (choice_.FromVarLenTable) {
    ObjectChanged();
    // Conditions of an area on a basic table are no formulas of one sheet.
    for (QAction *action : ConditionMenu->actions())
      if (action->objectName() == gbk::ToQString("公式编辑器"))
        action->setVisible(false);
  }
  Tabs->setCurrentIndex(1);
  return true;
}

// With a variable-length table as the object, the box for sharing the sheet's range is cleared and
// locked, so the area uses its own range. Another object unlocks the box but does not tick it
// again.
void TFxqDefForm::ObjectChanged() {
  Modified = true;
  const int index = ObjectCombo->currentIndex();
  definition_.ObjectSheet = index >= 0 ? objects_[static_cast<std::size_t>(index)].Sheet : nullptr;
  const bool fromVarLen = definition_.FromVarLenTable();
  DefaultOptionBox->setEnabled(!fromVarLen);
  if (fromVarLen)
    DefaultOptionBox->setChecked(false);
  // setChecked does not send clicked, so the range display is refreshed by hand.
  RefreshRange();
}

// Asks before swapping the sides and puts the box back on a no. Rows keep their index within their
// grid: for an area 5 wide and 8 high, moving the conditions to rows cuts the indicators from 8
// rows to 5, dropping the last 3, while the conditions grow from 5 to 8.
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
  // Resizing and new titles would otherwise be taken for edits; Modified is set once at the end
  // instead.
  initialised_ = false;
  SizeGrids(on);
  PlaceTitles();
  initialised_ = true;
  Modified = true;
}

// Rebuilds the three lists from scratch, entry i from grid row i, blank rows included. definition_
// does not follow the grids by itself, so this must run before current values are read from it.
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

// An open text page is applied first, since the grids do not yet hold its text. Validation comes
// before the first write to area_, so a refused definition overwrites nothing and false keeps the
// dialog open.
bool TFxqDefForm::StoreArea() {
  if (Pages->currentIndex() == 1 && !ApplyIndicatorText(true))
    return false;
  if (Pages->currentIndex() == 2)
    ApplyConditionText();
  ReadGrids();
  if (!definition_.Validate())
    return false;
  taskmodel::TReport &report = sheet_.Report();
  area_->RowisCondition = RowisConditionBox->isChecked();
  definition_.StoreInto(*area_);
  area_->DeaultOption = DefaultOptionBox->isChecked();
  ClearPercentUnitAdjust(report, *area_);
  // Macros go to the sheet's analysis object and not to the area; without an object of this type
  // they are not stored.
  if (auto *analysis = dynamic_cast<taskmodel::TFormatCal *>(report.AnalyseObj.get()))
    analysis->Macros = definition_.CollectMacros();
  if (sheet_.SheetKind() == model::skStandardStat) {
    const std::vector<std::string> failed = WriteRankFormulas(compiler_, report, *area_);
    // Said, not silently dropped: the area is stored without them.
    for (const std::string &title : failed)
      compiler_.ShowError(title + "公式不合法,未写入排名公式!");
  }
  // Moving empties choice_.Fresh, so a second store does not add the area again. area_ still
  // points to the same object.
  if (choice_.Fresh)
    report.AnalysisAreas.push_back(std::move(choice_.Fresh));
  sheet_.SetModified(true);
  // This line marks success: the result code on closing and the return value of ShowFxqDefForm
  // come from it.
  Cancelled = false;
  return true;
}

// A yes closes only if storing succeeds, a no closes without storing, and any other answer keeps
// the dialog open.
bool TFxqDefForm::CloseQuery() {
  if (!Modified)
    return true;
  const int answer = ::common::widgets::ShowMessageBox(
      AreaModifiedText, AreaCaption, lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
  if (answer == lib::IDYES)
    return StoreArea();
  if (answer == lib::IDNO) {
    // GrowArea and the range editor are given area_ itself while the dialog is open, so a no has
    // to copy the backup back. A new area has no backup and goes away with the dialog.
    if (backup_)
      model::AssignArea(*area_, *backup_);
    return true;
  }
  return false;
}

void TFxqDefForm::closeEvent(QCloseEvent *event) {
  if (closing_ || CloseQuery()) {
    // Set before done, which can bring another close event; that one then passes without a second
    // question.
    closing_ = true;
    event->accept();
    done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
  } else {
    event->ignore();
  }
}

// Escape takes the same route as the close button. The result is Accepted once the area has been
// stored, although the method is called reject.
void TFxqDefForm::reject() {
  if (closing_ || CloseQuery()) {
    closing_ = true;
    QDialog::done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
  }
}

// Together with SetRows this carries the row commands: copy the grid as text, change the copy,
// write it back. Each row gets columnCount cells, title included, so callers can index the columns
// without a test.
TGridRows TFxqDefForm::RowsOf(QTableWidget *grid) const {
  TGridRows rows(static_cast<std::size_t>(grid->rowCount()));
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      rows[static_cast<std::size_t>(r)].push_back(CellText(grid, r, c));
  return rows;
}

// The items are written with initialised_ off and Modified is set once afterwards. The flag gets
// its former value back rather than true, so a caller that had it off keeps it off. Column 0 stays
// read-only.
void TFxqDefForm::SetRows(QTableWidget *grid, const TGridRows &rows) {
  const bool was = initialised_;
  initialised_ = false;
  grid->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      SetCell(grid, static_cast<int>(r), static_cast<int>(c), rows[r][c], c > 0);
  initialised_ = was;
  Modified = true;
}

bool TFxqDefForm::Ask(const char *question) {
  return ::common::widgets::ShowMessageBox(question, "", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           this) == lib::IDYES;
}

// The area grows first, judged by the present row counts; if it cannot, a message appears and the
// grid keeps its rows. The new row starts empty in all columns.
bool TFxqDefForm::AddCondition() {
  if (!GrowArea(sheet_.Report(), *area_, true, static_cast<std::size_t>(ConditionGrid->rowCount()),
                static_cast<std::size_t>(ZbGrid->rowCount()))) {
    compiler_.ShowError(CannotAddConditionText);
    return false;
  }
  TGridRows rows = RowsOf(ConditionGrid);
  rows.emplace_back(static_cast<std::size_t>(ConditionGrid->columnCount()));
  SetRows(ConditionGrid, rows);
  return true;
}

// The same for the other side of the area, which the false argument of GrowArea selects.
bool TFxqDefForm::AddIndicator() {
  if (!GrowArea(sheet_.Report(), *area_, false, static_cast<std::size_t>(ConditionGrid->rowCount()),
                static_cast<std::size_t>(ZbGrid->rowCount()))) {
    compiler_.ShowError(CannotAddIndicatorText);
    return false;
  }
  TGridRows rows = RowsOf(ZbGrid);
  rows.emplace_back(static_cast<std::size_t>(ZbGrid->columnCount()));
  SetRows(ZbGrid, rows);
  return true;
}

// Without a current row (-1) the new row goes to the end. As when adding, the area has to grow
// before the grid does.
bool TFxqDefForm::InsertGridRow(QTableWidget *grid, int row) {
  const bool condition = grid == ConditionGrid;
  if (!GrowArea(sheet_.Report(), *area_, condition,
                static_cast<std::size_t>(ConditionGrid->rowCount()),
                static_cast<std::size_t>(ZbGrid->rowCount()))) {
    compiler_.ShowError(condition ? CannotAddConditionText : CannotAddIndicatorText);
    return false;
  }
  TGridRows rows = RowsOf(grid);
  formula::InsertGridRow(rows, row < 0 ? rows.size() : static_cast<std::size_t>(row),
                         static_cast<std::size_t>(grid->columnCount()));
  SetRows(grid, rows);
  return true;
}

// Without a current row the first one is deleted. When the helper refuses, KeepOneRowText is shown
// and the grid stays as it was.
bool TFxqDefForm::DeleteGridRow(QTableWidget *grid, int row) {
  if (!Ask(grid == ConditionGrid ? "确定要删除条件吗?" : "确定要删除指标吗?"))
    return false;
  TGridRows rows = RowsOf(grid);
  if (!formula::DeleteGridRow(rows, static_cast<std::size_t>(row < 0 ? 0 : row))) {
    compiler_.ShowError(KeepOneRowText);
    return false;
  }
  SetRows(grid, rows);
  return true;
}

bool TFxqDefForm::ClearGrid(QTableWidget *grid) {
  if (!Ask(grid == ConditionGrid ? "要清除所有条件吗?" : "要清除所有指标吗?"))
    return false;
  TGridRows rows = RowsOf(grid);
  ClearGridRows(rows);
  SetRows(grid, rows);
  return true;
}

// The success message follows Commit, so an exception while writing does not bring it up.
void TFxqDefForm::SaveGridToText(QTableWidget *grid, const std::string &path) {
  fs::AtomicFile file(path);
  file.Write(GridRowsText(RowsOf(grid)));
  file.Commit();
  ::common::widgets::ShowMessageBox("保存成功", "提示", lib::MB_OK | lib::MB_ICONINFORMATION, this);
}

// Reading by lines and joining with CR LF gives the parser one kind of line end, whichever the
// file used. The grid is written last, so an exception from loading leaves it untouched.
void TFxqDefForm::LoadGridFromText(QTableWidget *grid, const std::string &path) {
  rtl::TStringList lines;
  lines.LoadFromFile(path);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i)
    text += lines[i] + "\r\n";
  TGridRows rows = RowsOf(grid);
  LoadGridRowsText(rows, text);
  SetRows(grid, rows);
}

// Rewrites the formulas of rows first to last, both included. A current row of -1 gives a start of
// 0 and a last of -1, so no formula changes; a last beyond the grid is cut off. Blank formulas
// stay blank, and without an object sheet nothing happens.
void TFxqDefForm::ApplyPeriodTemplate(TPeriodTemplate kind, int first, int last) {
  if (!definition_.ObjectSheet)
    return;
  TGridRows rows = RowsOf(ZbGrid);
  for (int r = std::max(first, 0); r <= last && r < static_cast<int>(rows.size()); ++r) {
    std::vector<std::string> &row = rows[static_cast<std::size_t>(r)];
    if (rtl::Trim(row[1]).empty())
      continue;
    row[1] = PeriodTemplateFormula(compiler_, *definition_.ObjectSheet, row[1], kind,
                                   DesignPeriodsPerYear(PeriodType), row[2]);
  }
  SetRows(ZbGrid, rows);
}

// The menu passes 1 for right and -1 for left. Rows are limited as in ApplyPeriodTemplate, and
// blank formulas are skipped.
void TFxqDefForm::ShiftColumns(int direction, int first, int last) {
  if (!definition_.ObjectSheet)
    return;
  TGridRows rows = RowsOf(ZbGrid);
  for (int r = std::max(first, 0); r <= last && r < static_cast<int>(rows.size()); ++r) {
    std::string &formula = rows[static_cast<std::size_t>(r)][1];
    if (!rtl::Trim(formula).empty())
      formula = ShiftIndicatorColumn(compiler_, *definition_.ObjectSheet, formula, direction);
  }
  SetRows(ZbGrid, rows);
}

// Templates go into the formula (1) or the condition (3) column; any other current column, or
// none, falls back to the formula.
void TFxqDefForm::ApplyTemplate(int column, int first, int last, const std::string &model) {
  if (!definition_.ObjectSheet)
    return;
  const std::size_t c = column == 1 || column == 3 ? static_cast<std::size_t>(column) : 1;
  TGridRows rows = RowsOf(ZbGrid);
  for (int r = std::max(first, 0); r <= last && r < static_cast<int>(rows.size()); ++r) {
    std::string &text = rows[static_cast<std::size_t>(r)][c];
    if (!rtl::Trim(text).empty())
      text = formula::ApplyTemplateText(compiler_, *definition_.ObjectSheet, model, text,
                                        DesignPeriodsPerYear(PeriodType));
  }
  SetRows(ZbGrid, rows);
}

// Writes each indicator as one line beside its title and switches to the text page. The grid stays
// unchanged until ApplyIndicatorText.
void TFxqDefForm::ShowIndicatorText() {
  ReadGrids();
  QString titles, lines;
  for (const TAreaIndicatorRow &row : definition_.Indicators) {
    titles += gbk::ToQString(row.Title) + "\n";
    lines += gbk::ToQString(IndicatorLineText(row)) + "\n";
  }
  // Drops the last line break, so 3 rows give 3 lines when the text is split again; otherwise a
  // fourth, empty line would come back.
  lines.chop(1);
  const bool was = initialised_;
  // Loading the memos is no edit, so their textChanged must not set Modified.
  initialised_ = false;
  ZbTitleMemo->setPlainText(titles);
  ZbMemo->setPlainText(lines);
  initialised_ = was;
  Pages->setCurrentIndex(1);
  UpdateCaption();
}

// Reads the grids first, because the lines are applied to the indicators in definition_. On false
// the grid keeps its old rows.
bool TFxqDefForm::ApplyIndicatorText(bool messages) {
  ReadGrids();
  std::vector<std::string> lines;
  for (const QString &line : ZbMemo->toPlainText().split('\n'))
    lines.push_back(gbk::FromQString(line));
  if (!definition_.ApplyIndicatorLines(lines, messages))
    return false;
  TGridRows rows = RowsOf(ZbGrid);
  // Relies on ApplyIndicatorLines leaving at least one indicator for each grid row, since both are
  // indexed alike.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TAreaIndicatorRow &row = definition_.Indicators[i];
    rows[i] = {row.Title, row.Formula, row.Method, row.Condition};
  }
  SetRows(ZbGrid, rows);
  return true;
}

// Takes titles and conditions straight from the grid, so no ReadGrids is needed before it.
void TFxqDefForm::ShowConditionText() {
  QString titles, lines;
  for (int r = 0; r < ConditionGrid->rowCount(); ++r) {
    titles += gbk::ToQString(CellText(ConditionGrid, r, 0)) + "\n";
    lines += gbk::ToQString(CellText(ConditionGrid, r, 1)) + "\n";
  }
  lines.chop(1);
  const bool was = initialised_;
  initialised_ = false;
  conditionTitleMemo->setPlainText(titles);
  conditionMemo->setPlainText(lines);
  initialised_ = was;
  Pages->setCurrentIndex(2);
  UpdateCaption();
}

// Only column 1 is replaced and the titles stay. definition_.Conditions must still have an entry
// for each grid row when the loop indexes it.
void TFxqDefForm::ApplyConditionText() {
  ReadGrids();
  std::vector<std::string> lines;
  for (const QString &line : conditionMemo->toPlainText().split('\n'))
    lines.push_back(gbk::FromQString(line));
  definition_.ApplyConditionLines(lines);
  TGridRows rows = RowsOf(ConditionGrid);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i][1] = definition_.Conditions[i].Formula;
  SetRows(ConditionGrid, rows);
}

// Fills conditions downwards from the given row with codes of the lower units. A missing callback,
// an empty list or a cancelled choice changes nothing. The row must not be negative; the menu
// entry passes 0 when there is no current row.
void TFxqDefForm::FillLowerUnits(int row) {
  if (!LowerUnits)
    return;
  std::vector<std::string> lines = LowerUnits();
  if (lines.empty())
    return;
  const bool rows = RowisConditionBox->isChecked();
  // The limit is worked out along the side that holds the conditions: sheet rows and the area's
  // top edge when they are in rows, else columns and the left edge. The row is passed counted from
  // 1.
  int limit = ChildCodeFillLimit(lines.size(), rows ? sheet_.Grid().Rows() : sheet_.Grid().Cols(),
                                 rows ? area_->FxqRect.Top : area_->FxqRect.Left, row + 1);
  TChildCodeSplit split;
  if (!ChooseChildCodes(lines, split, this))
    return;
  const std::vector<std::string> conditions = ChildCodeConditions(UnitCodesOf(lines), split);
  // Cut again so that the loop cannot read past the conditions that were built.
  limit = std::min(limit, static_cast<int>(conditions.size()));
  TGridRows grid = RowsOf(ConditionGrid);
  for (int i = 0; i < limit; ++i) {
    const std::size_t at = static_cast<std::size_t>(row + i);
    // Rows beyond the grid are added with two cells, title and condition, like the other rows of
    // this grid.
    if (at >= grid.size())
      grid.resize(at + 1, std::vector<std::string>(2));
    grid[at][1] = conditions[static_cast<std::size_t>(i)];
  }
  SetRows(ConditionGrid, grid);
}

// Without a template store the new template is still applied, just not kept. It goes to the
// formula column of all rows, where ApplyTemplate skips blank formulas.
void TFxqDefForm::CustomTemplate() {
  Tfxqmodel model;
  bool autoSave = false;
  if (!NewTemplate(model, autoSave, this))
    return;
  if (Templates) {
    // Group 0 is also the one FillTemplateEntries lists, so the template appears when the menu
    // opens next.
    Templates->Add(0, model.Value, model.Caption);
    if (autoSave)
      Templates->SaveAll();
  }
  ApplyTemplate(1, 0, ZbGrid->rowCount() - 1, model.Value);
}

void TFxqDefForm::UpdateCaption() {
  const char *suffix = Pages->currentIndex() == 1   ? ">>定义指标"
                       : Pages->currentIndex() == 2 ? ">>定义条件"
                                                    : "";
  setWindowTitle(gbk::ToQString(captionBase_ + suffix));
}

// Runs in the constructor, before ShowFxqDefForm sets the options, so entries that depend on them
// are settled when a menu opens.
void TFxqDefForm::BuildMenus() {
  const auto add = [this](QMenu *menu, const char *caption, std::function<void()> work) {
    QAction *action = menu->addAction(gbk::ToQString(caption));
    // InitArea looks up an entry by this name to hide it.
    action->setObjectName(gbk::ToQString(caption));
    connect(action, &QAction::triggered, this, std::move(work));
    return action;
  };
  const auto current = [](QTableWidget *grid) { return grid->currentRow(); };
  const auto copy = [](QTableWidget *grid) {
    if (QTableWidgetItem *item = grid->currentItem())
      QApplication::clipboard()->setText(item->text());
  };
  const auto paste = [this](QTableWidget *grid) {
    // Column 0 holds the titles, which a paste must not overwrite.
    if (grid->currentRow() >= 0 && grid->currentColumn() > 0) {
      SetCell(grid, grid->currentRow(), grid->currentColumn(),
              gbk::FromQString(QApplication::clipboard()->text()));
      Modified = true;
    }
  };
  const auto exportTo = [this](QTableWidget *grid, const char *title) {
    const QString path = QFileDialog::getSaveFileName(this, gbk::ToQString(title), QString(),
                                                      QStringLiteral("*.TXT"));
    if (!path.isEmpty())
      SaveGridToText(grid, fs::FromNative(path.toStdString()));
  };
  const auto importFrom = [this](QTableWidget *grid, const char *title) {
    const QString path = QFileDialog::getOpenFileName(this, gbk::ToQString(title), QString(),
                                                      QStringLiteral("*.TXT"));
    if (!path.isEmpty())
      LoadGridFromText(grid, fs::FromNative(path.toStdString()));
  };

  ConditionMenu = new QMenu(this);
  add(ConditionMenu, "公式编辑器", [this] { ShowConditionText(); });
  add(ConditionMenu, "自定义填充", [this] { FillGrid(ConditionGrid); });
  QAction *lowerUnits = add(ConditionMenu, "下级单位列表",
                            [this] { FillLowerUnits(std::max(ConditionGrid->currentRow(), 0)); });
  connect(ConditionMenu, &QMenu::aboutToShow, this,
          [this, lowerUnits] { lowerUnits->setVisible(DbStructureFixed); });
  // The helpers are locals of this method, so the entries capture them by value and still have
  // them after it returns.
  add(ConditionMenu, "复制", [=, this] { copy(ConditionGrid); });
  add(ConditionMenu, "粘贴", [=, this] { paste(ConditionGrid); });
  add(ConditionMenu, "增加条件", [this] { AddCondition(); });
  add(ConditionMenu, "插入条件",
      [=, this] { InsertGridRow(ConditionGrid, current(ConditionGrid)); });
  add(ConditionMenu, "删除条件",
      [=, this] { DeleteGridRow(ConditionGrid, current(ConditionGrid)); });
  add(ConditionMenu, "全部清空", [this] { ClearGrid(ConditionGrid); });
  add(ConditionMenu, "导出到文本", [=, this] { exportTo(ConditionGrid, "保存条件到文本"); });
  add(ConditionMenu, "从文本导入", [=, this] { importFrom(ConditionGrid, "从文本导入条件"); });

  IndicatorMenu = new QMenu(this);
  add(IndicatorMenu, "公式编辑器", [this] { ShowIndicatorText(); });
  add(IndicatorMenu, "复制", [=, this] { copy(ZbGrid); });
  add(IndicatorMenu, "粘贴", [=, this] { paste(ZbGrid); });
  add(IndicatorMenu, "增加指标", [this] { AddIndicator(); });
  add(IndicatorMenu, "插入指标", [=, this] { InsertGridRow(ZbGrid, current(ZbGrid)); });
  add(IndicatorMenu, "删除指标", [=, this] { DeleteGridRow(ZbGrid, current(ZbGrid)); });
  add(IndicatorMenu, "清空指标", [this] { ClearGrid(ZbGrid); });
  add(IndicatorMenu, "自定义填充", [this] { FillGrid(ZbGrid); });
  const std::vector<std::pair<const char *, TPeriodTemplate>> periods = {
      {"比去年同期+-额", ptLastYearAmount},
      {"比去年同期+-%", ptLastYearPercent},
      {"比上期+-额", ptPriorAmount},
      {"比上期+-%", ptPriorPercent}};
  // Builds two submenus with the same comparisons and shifts, one for the current row and one for
  // all rows; only the latter offers a template of the user's own.
  for (bool single : {true, false}) {
    QMenu *sub = IndicatorMenu->addMenu(gbk::ToQString(single ? "单个指标模板" : "多个指标模板"));
    sub->setObjectName(gbk::ToQString(single ? "单个指标模板" : "多个指标模板"));
    if (!single) {
      add(sub, "自定义", [this] { CustomTemplate(); });
      sub->addSeparator();
    }
    // For a single row both ends are the current row; for all rows of a grid with 8 rows they are
    // 0 and 7.
    const auto range = [this, single](int &first, int &last) {
      first = single ? ZbGrid->currentRow() : 0;
      last = single ? ZbGrid->currentRow() : ZbGrid->rowCount() - 1;
    };
    for (const auto &[caption, kind] : periods)
      add(sub, caption, [=, this, kind = kind] {
        int first = 0, last = 0;
        range(first, last);
        ApplyPeriodTemplate(kind, first, last);
      });
    for (int direction : {1, -1})
      add(sub, direction > 0 ? "指标右移一列" : "指标左移一列", [=, this] {
        int first = 0, last = 0;
        range(first, last);
        ShiftColumns(direction, first, last);
      });
  }
  add(IndicatorMenu, "导出到文本", [=, this] { exportTo(ZbGrid, "保存指标到文本"); });
  add(IndicatorMenu, "从文本导入", [=, this] { importFrom(ZbGrid, "从文本导入指标"); });
  // The store can gain templates between two openings, for instance through CustomTemplate, so the
  // entries are rebuilt each time.
  connect(IndicatorMenu, &QMenu::aboutToShow, this, [this] { FillTemplateEntries(); });

  for (QTableWidget *grid : {ConditionGrid, ZbGrid}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, hence the mapping through the viewport and not
    // the grid.
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
      (grid == ZbGrid ? IndicatorMenu : ConditionMenu)->popup(grid->viewport()->mapToGlobal(at));
    });
  }
}

void TFxqDefForm::FillTemplateEntries() {
  const bool lastYear = DesignPeriodsPerYear(PeriodType) > 0;
  for (QMenu *sub : IndicatorMenu->findChildren<QMenu *>()) {
    const bool single = sub->objectName() == gbk::ToQString("单个指标模板");
    // After the fixed entries: "自定义" and a separator first in the menu of
    // all rows, then the four period comparisons and the two shifts.
    const int fixed = single ? 6 : 8;
    // A snapshot of the list, so removing entries from the menu does not shift the indices of the
    // loop.
    const QList<QAction *> actions = sub->actions();
    for (int i = fixed; i < actions.size(); ++i) {
      sub->removeAction(actions[i]);
      delete actions[i];
    }
    // At indices 2 and 3, behind "自定义" and the separator, stand the two comparisons with last
    // year. They show only when DesignPeriodsPerYear gives a number above 0.
    if (!single)
      for (int i = 2; i < 4 && i < actions.size(); ++i)
        actions[i]->setVisible(lastYear);
    for (std::size_t t = 0; Templates && t < Templates->Count(0); ++t) {
      // Copied into the entry's handler, so the entry does not depend on the store when it is
      // chosen.
      const Tfxqmodel model = Templates->At(t, 0);
      QAction *entry = sub->addAction(gbk::ToQString(model.DisplayName()));
      connect(entry, &QAction::triggered, this, [this, single, model] {
        // Column and rows are read when the entry is chosen, not when the menu is built.
        const int column = ZbGrid->currentColumn();
        ApplyTemplate(column, single ? ZbGrid->currentRow() : 0,
                      single ? ZbGrid->currentRow() : ZbGrid->rowCount() - 1, model.Value);
      });
    }
  }
}

// The button under the grids opens the indicator menu on tab 1 and the condition menu on the other
// tabs.
QMenu *TFxqDefForm::OperationMenu() const {
  return Tabs->currentIndex() == 1 ? IndicatorMenu : ConditionMenu;
}

// Handles Ctrl+Insert and Ctrl+Delete pressed in a grid; other keys and modifiers go on to the
// base class. Returning true keeps the table from acting on the key as well.
bool TFxqDefForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  auto *grid = qobject_cast<QTableWidget *>(watched);
  const auto *key = static_cast<QKeyEvent *>(event);
  if (!grid || key->modifiers() != Qt::ControlModifier)
    return QDialog::eventFilter(watched, event);
  if (key->key() == Qt::Key_Insert && grid != MacroGrid) {
    InsertGridRow(grid, grid->currentRow());
    return true;
  }
  if (key->key() == Qt::Key_Delete) {
    if (grid != MacroGrid) {
      DeleteGridRow(grid, grid->currentRow());
    } else if (grid->currentRow() >= 0 && Ask("确定要删除此行吗?")) {
      // Macros have no side of the area to keep in step, so the row is removed directly and
      // Modified set by hand.
      grid->removeRow(grid->currentRow());
      Modified = true;
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Hands the whole column to ColumnFill together with the start row and its text. The callback
// changes the texts in place, and they are written back only when it returns true.
void TFxqDefForm::FillGrid(QTableWidget *grid) {
  int row = grid->currentRow(), column = grid->currentColumn();
  // Row and column as the grid's header and title columns leave them.
  if (row < 0)
    row = 0;
  // Titles and statistic methods are not filled: column 0, no column, or column 2 of the indicator
  // grid becomes the formula column.
  if (column <= 0 || (grid == ZbGrid && column == 2))
    column = 1;
  if (!ColumnFill || row >= grid->rowCount())
    return;
  TGridRows rows = RowsOf(grid);
  std::vector<std::string> texts;
  for (const std::vector<std::string> &cells : rows)
    texts.push_back(cells[static_cast<std::size_t>(column)]);
  if (!ColumnFill(texts, row, texts[static_cast<std::size_t>(row)], "填充"))
    return;
  // Stops at the shorter list: surplus texts are dropped, and rows without a text keep theirs.
  for (std::size_t r = 0; r < rows.size() && r < texts.size(); ++r)
    rows[r][static_cast<std::size_t>(column)] = texts[r];
  SetRows(grid, rows);
  grid->setCurrentCell(row, column);
}

// Opens the formula editor on one cell, with the object sheet as its report. The cell's text is
// the starting formula, and the cell changes only when the editor is accepted.
void TFxqDefForm::FormulaButton(QTableWidget *grid, int row, int column) {
  if (row < 0 || row >= grid->rowCount())
    return;
  taskmodel::TReport *object = definition_.ObjectSheet;
  if (!object) {
    compiler_.ShowError(DefineIndicatorFirstText);
    return;
  }
  const std::string text = CellText(grid, row, column);
  calc::forms::TFormulaEditRequest request;
  request.Report = object;
  if (grid == ConditionGrid) {
    request.WindowText = "行条件";
    request.Caption = "定义行条件";
    request.ResultType = 'L';
  } else if (column == 1) {
    // Macro and indicator references are no formula the editor knows.
    if (text.find('$') != std::string::npos)
      return;
    request.WindowText = "指标";
    request.Caption = "定义指标";
    request.ResultType = 'F';
  } else {
    // A condition belongs to the indicator in its row, so that row's formula and method are
    // checked before the editor opens. The fresh read also makes sure that definition_ has an
    // entry for the row.
    ReadGrids();
    const TAreaIndicatorRow &indicator = definition_.Indicators[static_cast<std::size_t>(row)];
    int method = 0;
    std::string source;
    if (rtl::Trim(indicator.Formula).empty()) {
      compiler_.ShowError(DefineIndicatorFirstText);
      return;
    }
    if (!ParseStatMethod(indicator.Method, method)) {
      compiler_.ShowError(std::string(BadStatMethodText) + rtl::Trim(indicator.Method) + "!");
      return;
    }
    // Checked with the row's own method, unlike a picked cell, which is checked with cmSum.
    if (!definition_.CheckIndicator(rtl::Trim(indicator.Formula), source, method))
      return;
    request.WindowText = "指标条件";
    request.Caption = "定义指标条件";
    request.ResultType = 'L';
  }
  std::string formula = text;
  // The dialog stays on top of other windows, so it is hidden while the editor runs.
  bool accepted = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { accepted = calc::forms::ShowFormulaEditor(request, formula); });
  if (!accepted)
    return;
  SetCell(grid, row, column, formula);
  Modified = true;
}

// Describes the range in force: the sheet's when the box is ticked, otherwise the area's own. The
// result has five texts in each case, all empty when no filter option is found, and the fifth is
// filled only for a variable-length table.
std::vector<std::string> TFxqDefForm::RangeTexts() const {
  const taskmodel::TanalyseObj *owner =
      DefaultOptionBox->isChecked() ? sheet_.Report().AnalyseObj.get() : area_;
  const auto *option =
      owner ? dynamic_cast<const analysis::TFilterOption *>(owner->FilterOption()) : nullptr;
  if (!option)
    return std::vector<std::string>(5);
  return {"报表期    :" + option->PeriodText(PeriodType), "过滤条件  :" + option->FilterText(),
          "作用范围  :" + option->RangeText(), "报表户类型:" + option->UnitTypeText(),
          definition_.FromVarLenTable() ? "变长表数据选择:" + option->PlanarText() : std::string()};
}

// While the sheet's range is in use the area has none of its own to set, so the button is locked.
void TFxqDefForm::RefreshRange() {
  RangeButton->setEnabled(!DefaultOptionBox->isChecked());
  const std::vector<std::string> texts = RangeTexts();
  for (std::size_t i = 0; i < RangeLabels.size(); ++i)
    RangeLabels[i]->setText(gbk::ToQString(texts[i]));
}

// The range editor works on area_ itself and not on a copy. False means that nothing was
// confirmed: the sheet's range is in use, no editor is installed, or the user cancelled.
bool TFxqDefForm::EditAnalysisRange() {
  if (!area_ || DefaultOptionBox->isChecked())
    return false;
  if (!RangeEditor) {
    compiler_.ShowError(designer::common::MissingPartText("分析范围设定", "查询与分析"));
    return false;
  }
  // The range dialog reads the object sheet as the area's source while it
  // runs; the area keeps its own afterwards whatever happens.
  const std::string kept = area_->exprpf;
  if (definition_.ObjectSheet)
    area_->exprpf = definition_.ObjectSheet->Name;
  bool confirmed = false;
  try {
    ::common::widgets::RunWithWindowHidden(*this, [&] { confirmed = RangeEditor(*area_, this); });
  } catch (...) {
    area_->exprpf = kept;
    throw;
  }
  area_->exprpf = kept;
  if (confirmed) {
    // The range is not part of the grids, so their change signals do not report it.
    Modified = true;
    RefreshRange();
  }
  return confirmed;
}

// One dialog is created at first use and then given the memo of the page that is open. Its
// replacements set Modified through the callback.
void TFxqDefForm::OpenReplaceDialog() {
  QPlainTextEdit *memo = Pages->currentIndex() == 2 ? conditionMemo : ZbMemo;
  if (!ReplaceDialog) {
    ReplaceDialog = new TFxqReplaceDialog(this);
    ReplaceDialog->Replaced = [this] { Modified = true; };
  }
  ReplaceDialog->Start(*memo);
  ReplaceDialog->show();
}

bool ShowFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, const TFxqDefOptions &options,
                    QWidget *parent) {
  // The options are set before InitArea and before a menu can open. If InitArea fails, the form is
  // destroyed without being shown, and its destructor still gives the sheet click handler back.
  TFxqDefForm form(compiler, sheet, parent);
  form.Templates = options.Templates;
  form.LowerUnits = options.LowerUnits;
  form.DbStructureFixed = options.DbStructureFixed;
  form.ColumnFill = options.ColumnFill;
  form.RangeEditor = options.RangeEditor;
  if (!form.InitArea())
    return false;
  ::common::widgets::RunModelessDialog(form);
  return !form.Cancelled;
}

} // namespace designer::formula::forms
